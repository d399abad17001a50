#include "plugin/BankBuilder.h"
#include "plugin/RawParameters.h"
#include "synth/BankCache.h"
#include "synth/WavetableData.h"

#include <algorithm>
#include <chrono>

namespace
{
// How often the idle builder looks for work: the audio thread asks for a bank without waking anyone
// (waking takes a lock or a system call), so a switch of bank waits up to this long before its build.
constexpr auto pollInterval = std::chrono::milliseconds (10);

// Offline, a block waits this long at most for a bank, then plays on with the one it had.
constexpr auto offlineWait = std::chrono::seconds (10);

constexpr int bankRows[] = { parameterIndex ("wavetableBank"), parameterIndex ("wavetableBank2") };

int clampBank (float value) { return std::clamp (BlockParameters::asInt (value), 0, WavetableData::numBanks - 1); }
} // namespace

void BankBuilder::start()
{
    if (! task.valid())
        task = std::async (std::launch::async, [this] { run(); });
}

void BankBuilder::stop()
{
    stopping = true;
    wake();
    if (task.valid())
        task.wait();
}

bool BankBuilder::areSelectedBanksReady() const
{
    const auto& cache = WavetableData::BankCache::getInstance();
    return std::all_of (std::begin (bankRows), std::end (bankRows),
                        [&] (int row) { return cache.isBankReady (clampBank (parameters.load (row))); });
}

void BankBuilder::run()
{
    auto& cache = WavetableData::BankCache::getInstance();
    bool lastBuildFailed = false;

    while (! stopping.load())
    {
        // After a failed allocation, try again only after a pause rather than spinning.
        const int next = lastBuildFailed ? -1 : nextBankToBuild();
        if (next >= 0)
        {
            lastBuildFailed = ! cache.buildBank (next);
            continue;
        }

        lastBuildFailed = false;
        std::unique_lock<std::mutex> lock (mutex);
        wakeUp.wait_for (lock, pollInterval, [this] { return stopping.load(); });
    }
}

int BankBuilder::nextBankToBuild()
{
    const auto& cache = WavetableData::BankCache::getInstance();

    // The bank a block is waiting for comes first, then the ones the parameters select (a preset,
    // a restored project or the page may have changed them while no block ran).
    const int requested = request.exchange (-1);
    if (requested >= 0 && ! cache.isBankReady (requested))
        return requested;

    for (const int row : bankRows)
        if (const int bank = clampBank (parameters.load (row)); ! cache.isBankReady (bank))
            return bank;

    return -1;
}

void BankBuilder::wake()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    wakeUp.notify_all();
}

std::pair<const float*, const float*> BankBuilder::banksForBlock (int bankA, int bankB, bool offline)
{
    auto& cache = WavetableData::BankCache::getInstance();
    bankA = std::clamp (bankA, 0, WavetableData::numBanks - 1);
    bankB = std::clamp (bankB, 0, WavetableData::numBanks - 1);

    // An offline render is not bound to the clock: there every block plays the banks it selects.
    if (offline)
    {
        for (int bank : { bankA, bankB })
        {
            if (cache.isBankReady (bank))
                continue;
            request = bank;
            wake();
            cache.waitUntilReady (bank, offlineWait);
        }
    }

    const float* a = cache.getBankIfReady (bankA);
    const float* b = cache.getBankIfReady (bankB);
    if (a == nullptr)
        request.store (bankA, std::memory_order_relaxed);
    else if (b == nullptr)
        request.store (bankB, std::memory_order_relaxed);
    return { a, b };
}
