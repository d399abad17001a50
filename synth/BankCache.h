#pragma once

#include "synth/BankStorage.h"
#include "synth/WavetableData.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The process-wide store of generated banks. A ready bank is handed out without any lock; a bank is
// built only when somebody needs it, under that bank's own mutex, by whoever asks for it with getBank
// or buildBank. The audio thread only ever asks with getBankIfReady.
class WavetableData::BankCache
{
public:
    static BankCache& getInstance();

    // First float of the bank (index clamped into 0..19); builds it on the calling thread first when
    // needed, or waits while another thread builds it. Never null: should the memory for a bank be
    // unavailable, the silent bank stands in and the build is tried again on the next request.
    const float* getBank (int bankIndex) noexcept;

    // The bank when it is ready, else null; never builds, waits, locks or allocates.
    const float* getBankIfReady (int bankIndex) const noexcept;

    bool isBankReady (int bankIndex) const noexcept;

    // Builds the bank unless it is ready; true once it is. False when its memory is unavailable.
    bool buildBank (int bankIndex) noexcept;

    // Waits until the bank is ready (built by another thread) or the time is over; true when ready.
    bool waitUntilReady (int bankIndex, std::chrono::milliseconds timeout);

    // How many banks are built.
    int numBanksReady() const noexcept;

    BankCache (const BankCache&) = delete;
    BankCache& operator= (const BankCache&) = delete;

private:
    BankCache();
    ~BankCache();

    const float* build (int bankIndex); // throws std::bad_alloc

    std::array<BankStorage::Pointer, numBanks> banks;
    std::array<std::atomic<bool>, numBanks> ready;
    std::array<std::mutex, numBanks> mutexes;

    std::mutex readyMutex; // only for waitUntilReady
    std::condition_variable readyChanged;
};
