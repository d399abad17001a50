#include "plugin/TuningChangeQueue.h"
#include "plugin/ParameterTable.h"

#include <algorithm>

namespace
{
// The table's tuning rows, in its order.
constexpr auto tuningRows()
{
    std::array<const char*, (size_t) TuningChangeQueue::numParameters> found {};
    size_t n = 0;
    for (const auto& row : parameterTable)
        if (row.reachesTuning)
            found[n++] = row.id; // a fifth tuning row stops the build here
    return n == found.size() ? found : throw std::logic_error ("the queue has a slot for every tuning row");
}

constexpr auto ids = tuningRows();

static_assert (std::string_view (ids[TuningChangeQueue::masterTune]) == "tuning_masterTune"
               && std::string_view (ids[TuningChangeQueue::octaveStretch]) == "tuning_octaveStretch"
               && std::string_view (ids[TuningChangeQueue::pitchBendRange]) == "tuning_pitchBendRange"
               && std::string_view (ids[TuningChangeQueue::temperament]) == "tuning_temperamentPreset");
} // namespace

TuningChangeQueue::TuningChangeQueue (Apply applyChange) : apply (std::move (applyChange)) {}

TuningChangeQueue::~TuningChangeQueue() { stop(); }

int TuningChangeQueue::indexOf (const juce::String& id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (id == ids[(size_t) i])
            return i;
    return -1;
}

const char* TuningChangeQueue::parameterID (Parameter p) noexcept
{
    return p >= 0 && p < numParameters ? ids[p] : "";
}

void TuningChangeQueue::start()
{
    const std::lock_guard<std::mutex> guard (wakeMutex);
    if (worker.joinable())
        return;
    stopRequested = false;
    worker = std::thread ([this] { run(); });
}

void TuningChangeQueue::stop()
{
    {
        const std::lock_guard<std::mutex> guard (wakeMutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
}

void TuningChangeQueue::record (Parameter p, float value) noexcept
{
    if (p < 0 || p >= numParameters)
        return;
    // The value first, then its flag, then the count: whoever sees the count sees the flag, and
    // whoever takes the flag reads this value or a later one.
    latest[(size_t) p].store (value);
    pendingMask.fetch_or (1u << p);
    recorded.fetch_add (1);
}

void TuningChangeQueue::applyPending()
{
    {
        const std::lock_guard<std::mutex> guard (applyMutex);
        const auto upTo = recorded.load();
        const auto mask = pendingMask.exchange (0);
        for (int p = 0; p < numParameters; ++p)
            if ((mask & (1u << p)) != 0)
                apply ((Parameter) p, latest[(size_t) p].load());

        // A change recorded after `upTo` may already have been taken with this mask; counting it
        // only later merely applies it twice.
        auto done = applied.load();
        while (done < upTo && ! applied.compare_exchange_weak (done, upTo)) {}
    }
    {
        const std::lock_guard<std::mutex> guard (wakeMutex);
    }
    settled.notify_all();
}

bool TuningChangeQueue::isSettled() const noexcept { return applied.load() >= recorded.load(); }

bool TuningChangeQueue::waitUntilSettled (std::chrono::milliseconds timeout)
{
    const auto target = recorded.load();
    if (applied.load() >= target)
        return true;

    std::unique_lock<std::mutex> lock (wakeMutex);
    if (! worker.joinable() || stopRequested)
    {
        lock.unlock();
        applyPending();
        return true;
    }
    wake.notify_all();
    return settled.wait_for (lock, timeout, [&] { return applied.load() >= target; });
}

void TuningChangeQueue::run()
{
    std::unique_lock<std::mutex> lock (wakeMutex);
    while (! stopRequested)
    {
        if (pendingMask.load() != 0)
        {
            lock.unlock();
            applyPending();
            lock.lock();
            continue;
        }
        // The audio thread records without waking anyone (waking may take a lock or a system call),
        // so the worker looks by itself every few milliseconds: cheap, and well inside a block.
        wake.wait_for (lock, pollInterval, [this] { return stopRequested || pendingMask.load() != 0; });
    }
}
