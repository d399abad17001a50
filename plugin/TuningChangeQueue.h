#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Carries the tuning parameters' changes off the thread that makes them. Hosts apply automation on
// their audio thread, inside the process call, and a temperament change builds an interval set and
// the frequency table (allocating, taking the tuning's lock). Recording here is wait-free and
// allocates nothing; the work runs on this object's worker, or on any other thread that asks for it,
// one at a time. Only the latest value of each parameter is kept: a burst of automation between two
// passes of the worker costs one rebuild.
class TuningChangeQueue
{
public:
    enum Parameter
    {
        masterTune = 0,
        octaveStretch,
        pitchBendRange,
        temperament,
        numParameters
    };

    // Does the work of one change; runs on the worker or on a thread calling applyPending.
    using Apply = std::function<void (Parameter, float)>;

    // How long a change recorded on the audio thread waits at most for the worker.
    static constexpr auto pollInterval = std::chrono::milliseconds (3);

    explicit TuningChangeQueue (Apply apply);
    ~TuningChangeQueue();

    // The worker runs from start() to stop(); stop() returns once it has finished, so the owner can
    // let go of what `apply` touches. Changes recorded while it is stopped wait for applyPending.
    void start();
    void stop();

    // The parameter behind an ID, or -1 for any other.
    static int indexOf (const juce::String& parameterID) noexcept;
    static const char* parameterID (Parameter) noexcept;

    // Any thread, the audio thread included: no lock, no allocation, no system call.
    void record (Parameter, float value) noexcept;

    // Applies every change recorded before the call on the caller's thread, which must not be the
    // audio thread (the work allocates and locks). Waits while another thread is applying.
    void applyPending();

    // True once every change recorded before the call has been applied.
    bool isSettled() const noexcept;
    // Wakes the worker and waits for it to apply what was recorded before the call, at most
    // `timeout`; for offline rendering, where a block may wait. False when the time ran out.
    bool waitUntilSettled (std::chrono::milliseconds timeout);

private:
    void run();

    const Apply apply;
    std::array<std::atomic<float>, numParameters> latest {};
    std::atomic<std::uint32_t> pendingMask { 0 };
    // Counts changes as recorded and as applied; equal when nothing waits.
    std::atomic<std::uint64_t> recorded { 0 }, applied { 0 };

    std::mutex applyMutex; // one thread applies at a time
    std::mutex wakeMutex;
    std::condition_variable wake, settled;
    bool stopRequested = false;
    std::thread worker;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free
                   && std::atomic<std::uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (TuningChangeQueue)
};
