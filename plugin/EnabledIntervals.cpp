/*
 * Every change to the set goes through publish: under the writer mutex it waits until the
 * unpublished slot has no readers, lets a fill callback build that slot, usually from the
 * published one, and then makes it active by compare-and-swap. ReadScope counts itself into the
 * active slot and then checks the index again, which is what the writer's wait relies on.
 * getPublished copies the slot inside such a scope.
 */
#include "plugin/EnabledIntervals.h"

#include <thread>

template <typename Fill>
void EnabledIntervalSet::publish (Fill&& fill)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    for (;;)
    {
        const int a = activeSnapshot.load();
        const int b = 1 - a;

        // A reader may still be inside slot b, published before the last switch.
        while (readers[b].load() != 0)
            std::this_thread::yield();

        // A fill that returns false ends the write with the active index untouched, so setFlag's
        // out-of-range case publishes nothing.
        if (! fill (intervalSnapshots[b], intervalSnapshots[a]))
            return;

        int expected = a;
        // If the index moved since it was read, the loop starts over with the other slot.
        if (activeSnapshot.compare_exchange_strong (expected, b))
            return;
    }
}

void EnabledIntervalSet::rebuildDegreeList (IntervalSnapshot& slot)
{
    slot.enabledDegrees.clear();
    for (size_t i = 0; i < slot.enabled.size(); ++i)
        if (slot.enabled[i])
            slot.enabledDegrees.push_back ((int) i);
    // An all-off mask still lists degree 0, so readers never get an empty list: flags {false,
    // false, false} give enabledDegrees {0}.
    if (slot.enabledDegrees.empty())
        slot.enabledDegrees.push_back (0);
}

void EnabledIntervalSet::reset (int numDegrees)
{
    publish ([numDegrees] (IntervalSnapshot& slot, const IntervalSnapshot&)
    {
        const int n = std::max (0, numDegrees);
        slot.numDegrees = numDegrees;
        slot.enabled.assign ((size_t) n, true);
        slot.enabledDegrees.clear();
        for (int i = 0; i < n; ++i)
            slot.enabledDegrees.push_back (i);
        return true;
    });
}

bool EnabledIntervalSet::setFlag (int degree, bool enabled)
{
    bool changed = false;
    publish ([&] (IntervalSnapshot& slot, const IntervalSnapshot& published)
    {
        if (degree < 0 || degree >= (int) published.enabled.size())
            return changed = false;
        // The whole published mask is copied first, because slot b still holds an older state.
        slot.enabled = published.enabled;
        slot.numDegrees = published.numDegrees;
        slot.enabled[(size_t) degree] = enabled;
        rebuildDegreeList (slot);
        return changed = true;
    });
    return changed;
}

void EnabledIntervalSet::restore (const std::vector<bool>& flags, int numDegrees)
{
    publish ([&] (IntervalSnapshot& slot, const IntervalSnapshot&)
    {
        slot.enabled = flags;
        slot.numDegrees = numDegrees;
        rebuildDegreeList (slot);
        return true;
    });
}

IntervalSnapshot EnabledIntervalSet::getPublished() const
{
    const ReadScope scope (*this);
    return *scope;
}

EnabledIntervalSet::ReadScope::ReadScope (const EnabledIntervalSet& set) noexcept : owner (set)
{
    for (;;)
    {
        index = owner.activeSnapshot.load();
        // Counting in before the second load matters: if a writer switched between the two loads,
        // the count is taken back and the loop reads the new index, so a held count always sits on
        // a slot the writer will wait for.
        owner.readers[index].fetch_add (1);
        if (owner.activeSnapshot.load() == index)
            break;
        owner.readers[index].fetch_sub (1);
    }
    slot = &owner.intervalSnapshots[index];
}

EnabledIntervalSet::ReadScope::~ReadScope() noexcept
{
    owner.readers[index].fetch_sub (1);
}
