#pragma once

#include "synth/WavetableData.h"
#include "synth/WavetablePartials.h"

#include <cstddef>

// Turns partial tables into banks. Every frame is a weighted sum of the partials, in double, stored as
// float; the fill is deterministic to the bit, whichever code path and machine runs it.
namespace WavetableGenerator
{
    using Partial = WavetablePartials::Partial;

    // Which code fills banks: the widest the processor offers, or baseline x86-64 only.
    // Both give the same bits; the choice exists so that both can be checked.
    enum class FillPath { automatic, baseline };

    // One frame (0..255) of one level (0..10), generated from the partials. Partials beyond maxPartials are ignored.
    WavetableData::Frame generateFrame (const Partial* partials, std::size_t numPartials, int frameIndex, int level);

    // A whole bank from the partials: every level 0..10, every frame 0..255, each exactly as generateFrame
    // makes it. With bankStartsZeroed (fresh memory from BankStorage::allocate) silent frames are left
    // unwritten, so their pages are never touched.
    void fillBankMipmapTable (const Partial* partials, std::size_t numPartials, Bank& bank,
                              FillPath path = FillPath::automatic, bool bankStartsZeroed = false);

    // The Sine bank: sin(2 pi i / 2048) in every frame of levels 0..9, silence at level 10.
    void fillSineBank (Bank& bank, bool bankStartsZeroed = false);

    // Fills a bank by its index (clamped into 0..19) from its table.
    void fillBank (int bankIndex, Bank& bank, FillPath path = FillPath::automatic, bool bankStartsZeroed = false);
}
