#pragma once

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <utility>

struct RawParameters;

// The wavetable banks' builder: a thread of its own, started by the first prepareToPlay, that builds
// the banks the parameters select and the ones blocks ask for, each as it is first needed, until it
// is stopped. A live block never waits for it; an offline block waits for the banks it plays.
class BankBuilder
{
public:
    explicit BankBuilder (const RawParameters& selection) noexcept : parameters (selection) {}
    ~BankBuilder() { stop(); }

    // Message thread. Starts the thread when it is not running yet.
    void start();
    bool isStarted() const noexcept { return task.valid(); }
    // A build under way finishes (the bank is shared by the whole process); no other starts.
    void stop();

    // True when both banks the parameters select are built. Any thread.
    bool areSelectedBanksReady() const;

    // Audio thread: the two banks when they are built, else null (the voices then keep theirs) after
    // asking the builder for them; offline, it waits for them instead.
    std::pair<const float*, const float*> banksForBlock (int bankA, int bankB, bool offline);

private:
    void run();
    int nextBankToBuild();
    void wake();

    const RawParameters& parameters;
    // Written by the audio thread without a lock: the bank a block needed and did not find built.
    std::atomic<int> request { -1 };
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::future<void> task;
};
