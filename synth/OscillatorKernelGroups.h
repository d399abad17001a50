#pragma once

#include "synth/OscillatorKernelLoops.h"

#include <cstddef>
#include <cstdint>

// Vector loops: several oscillators side by side, one per lane. Each lane's phase goes
// through exactly the scalar steps, so phases stay bit-identical to the plain loop; only
// the order in which contributions are summed (and fused multiply-adds) differ.
//
// Lanes of one group read through one base pointer with 32-bit indices, so oscillators on
// different banks share a group when the banks lie within reach of each other.
//
// The read groups run in passes of up to passLength samples: each group (two at a time, so
// that two sets of gathers are in flight) runs through the whole pass before the next, and
// its lanes' products are summed per lane into a small buffer that is folded to the left and
// right sums once per sample at the end of the pass. Compared with taking every group for
// each sample in turn, a group's state stays in registers, its gathers queue back to back,
// and the horizontal folding is shared by all groups. A lane's sum still takes the groups in
// order, so the result is the same as summing group by group for each sample.
//
// What follows has internal linkage: each vector loop's source compiles its own copy, so that
// the compiler fits it to that loop alone.
namespace OscillatorKernel::Loops
{
namespace
{
    template <std::size_t Lanes>
    struct alignas (64) Group
    {
        float phase[Lanes];
        float inc[Lanes];
        float step[Lanes];
        float fy[Lanes];
        float cl[Lanes];
        float cr[Lanes];
        int f0[Lanes];
        int f1[Lanes];
        float* target[Lanes];
        const float* base;
        int used;
        bool ramps; // some lane's increment moves within the block
    };

    // Groups kept on the stack: a voice's 72 oscillators fill at most 72 / Lanes, plus one
    // part-filled group per bank and kind.
    template <std::size_t Lanes>
    constexpr int maxGroupsFor = 72 / (int) Lanes + 3;

    // Samples per pass: the per-lane sums take passLength * Lanes * 8 bytes of stack.
    constexpr int passLength = 64;

    // Largest bank distance (in floats) that still leaves room for the frame offsets in a
    // signed 32-bit index.
    constexpr std::ptrdiff_t maxBankDistance = std::ptrdiff_t (1) << 30;

    template <std::size_t Lanes>
    bool addToGroup (Group<Lanes>* groups, int& count, const Job& job, bool needsBase) noexcept
    {
        // In floats; both banks are float arrays, so the byte distance divides evenly.
        auto distanceFrom = [&job] (const Group<Lanes>& g)
        {
            return (std::ptrdiff_t) (((std::intptr_t) job.bank - (std::intptr_t) g.base) / (std::intptr_t) sizeof (float));
        };

        Group<Lanes>* grp = nullptr;
        for (int g = 0; g < count && grp == nullptr; ++g)
        {
            if (groups[g].used == (int) Lanes)
                continue;
            if (! needsBase)
            {
                grp = &groups[g];
                break;
            }
            const std::ptrdiff_t d = distanceFrom (groups[g]);
            if (d > -maxBankDistance && d < maxBankDistance)
                grp = &groups[g];
        }

        if (grp == nullptr)
        {
            if (count == maxGroupsFor<Lanes>)
                return false;

            grp = &groups[count++];
            for (std::size_t l = 0; l < Lanes; ++l)
            {
                grp->phase[l] = 0.0f; grp->inc[l] = 0.0f; grp->step[l] = 0.0f; grp->fy[l] = 0.0f;
                grp->cl[l] = 0.0f;    grp->cr[l] = 0.0f;
                grp->f0[l] = 0;       grp->f1[l] = 0;
                grp->target[l] = nullptr;
            }
            grp->base = job.bank;
            grp->used = 0;
            grp->ramps = false;
        }

        const int delta = needsBase ? (int) distanceFrom (*grp) : 0;
        const auto l = (std::size_t) grp->used++;
        grp->phase[l] = *job.phase;
        grp->inc[l] = job.increment;
        grp->step[l] = job.incrementStep;
        grp->ramps = grp->ramps || ! isZero (job.incrementStep);
        grp->fy[l] = job.frameMix;
        grp->cl[l] = job.left;
        grp->cr[l] = job.right;
        grp->f0[l] = needsBase ? delta + job.frame0 : 0;
        grp->f1[l] = needsBase ? delta + job.frame1 : 0;
        grp->target[l] = job.phase;
        return true;
    }

    // Sorts the jobs into read groups and phase-only groups; what fits no group (entries
    // part-way through the block, after a start delay) is rendered by the scalar loop.
    template <std::size_t Lanes>
    void groupJobs (const Job* jobs, int numJobs, float* left, float* right, int n,
                    Group<Lanes>* readGroups, int& numRead, Group<Lanes>* phaseGroups, int& numPhase) noexcept
    {
        numRead = numPhase = 0;
        for (int j = 0; j < numJobs; ++j)
        {
            const Job& job = jobs[j];
            const bool wholeBlock = job.offset == 0 && job.count == n;
            const bool phaseOnly = isZero (job.left) && isZero (job.right);

            if (wholeBlock && phaseOnly && addToGroup (phaseGroups, numPhase, job, false))
                continue;
            if (wholeBlock && ! phaseOnly && addToGroup (readGroups, numRead, job, true))
                continue;

            renderJobScalar (job, left, right);
        }
    }

    template <std::size_t Lanes>
    void writeBack (const Group<Lanes>* groups, int count) noexcept
    {
        for (int g = 0; g < count; ++g)
            for (std::size_t l = 0; l < (std::size_t) groups[g].used; ++l)
                *groups[g].target[l] = groups[g].phase[l];
    }
} // namespace
} // namespace OscillatorKernel::Loops
