#pragma once

#include <atomic>
#include <mutex>
#include <vector>

// One slot of the enabled-interval set: which scale degrees chords may use.
struct IntervalSnapshot
{
    std::vector<bool> enabled;
    std::vector<int> enabledDegrees;
    int numDegrees = 0;
};

// The double-buffered enabled-interval set. Writers fill the unpublished slot and publish it by
// compare-and-swap; the audio thread reads the published slot without waiting.
//
// Two publications can land within one audio block, so a writer could otherwise refill the slot the
// audio thread is still reading. Each slot therefore counts its readers, and a writer waits for
// the slot it is about to fill to have none. Writers (never the audio thread) are serialised among
// themselves, so two of them never fill the same slot at once.
class EnabledIntervalSet
{
public:
    // Publishes n flags all on (none when n < 1).
    void reset (int numDegrees);

    // Turns one degree on or off; an index outside the published mask changes nothing.
    // Returns false when nothing changed for that reason.
    bool setFlag (int degree, bool enabled);

    // Publishes the given flags as they are (a restored state).
    void restore (const std::vector<bool>& flags, int numDegrees);

    // A copy of the published slot, for the editor and the state writer.
    IntervalSnapshot getPublished() const;

    // Lock-free, allocation-free access for the audio thread. The slot stays valid and unchanged
    // until the ReadScope is destroyed.
    class ReadScope
    {
    public:
        explicit ReadScope (const EnabledIntervalSet& set) noexcept;
        ~ReadScope() noexcept;
        const IntervalSnapshot& operator*() const noexcept { return *slot; }
        const IntervalSnapshot* operator->() const noexcept { return slot; }

    private:
        const EnabledIntervalSet& owner;
        int index = 0;
        const IntervalSnapshot* slot = nullptr;
    };

    IntervalSnapshot intervalSnapshots[2];
    std::atomic<int> activeSnapshot { 0 };

private:
    template <typename Fill>
    void publish (Fill&& fill);
    static void rebuildDegreeList (IntervalSnapshot& slot);

    mutable std::atomic<int> readers[2] {};
    std::mutex writerLock;
};
