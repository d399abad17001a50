#pragma once

// The pieces of tessaline-soak: a long offline render under everything a host and a user throw at
// the instrument at once. An audio thread renders blocks of random sizes and, inside each block's
// counted scope, moves random parameters (all 50 now and then) the way a host applies automation,
// and plays random notes on random channels, more than there are voices, with wheels, pedals and
// MPE zone changes. Meanwhile the message thread loads factory presets, switches temperaments,
// loads Scala scales and keyboard mappings, and saves and restores the state. At the end every
// note is let go; no voice may still sound once the longest release has passed.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <ostream>

namespace soak
{
struct Options
{
    double minutes = 60.0;          // of audio
    unsigned seed = 1;
    double sampleRate = 48000.0;
    int maxBlock = 512;
    float maxPeak = 16.0f;          // +24 dBFS: far above any sound, far below a blow-up
    double eventsPerSecond = 4.0;   // message-thread actions per second of audio
    bool realtime = false;          // live blocks (no waiting for banks or the tuning worker)
};

struct Report
{
    double secondsRendered = 0.0;
    long long blocks = 0, parameterMoves = 0, noteOns = 0;
    int presetLoads = 0, temperamentChanges = 0, scalaLoads = 0, mappingLoads = 0, stateRestores = 0;
    long long nonFinite = 0, denormals = 0;
    float peak = 0.0f;
    size_t audioAllocations = 0;
    long long firstAllocatingBlock = -1;
    int voicesStillSounding = 0;
    double wallSeconds = 0.0;
    juce::StringArray failures;

    bool passed() const { return failures.isEmpty(); }
};

std::ostream& operator<< (std::ostream& out, const Report& r);

// Counts the heap allocations of the thread that opens it, so that each block on the audio thread
// is counted by whichever counter the program links (the test suite's, or the sanitizer's hooks).
// Neither call may allocate.
class AllocationProbe
{
public:
    virtual ~AllocationProbe() = default;
    virtual void open() noexcept = 0;
    // The allocations since open().
    virtual size_t close() noexcept = 0;
};

// Runs the soak on the calling thread as the message thread.
Report run (const Options& options, AllocationProbe& probe, std::ostream* progress = nullptr);

// The same with a counter whose scope counts the allocations of the thread that opens it (count()).
template <typename AllocationScope>
Report run (const Options& options, std::ostream* progress = nullptr)
{
    struct ScopeProbe final : AllocationProbe
    {
        std::optional<AllocationScope> scope;
        void open() noexcept override { scope.emplace(); }
        size_t close() noexcept override
        {
            const size_t count = scope->count();
            scope.reset();
            return count;
        }
    } probe;
    return run (options, probe, progress);
}
} // namespace soak
