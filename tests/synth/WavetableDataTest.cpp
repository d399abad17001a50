/*
 * Checks WavetableData's helpers on cached banks. It covers which mipmap level a frequency
 * selects, and how readBank blends two frames by position and two neighbouring samples by phase.
 * Positions and levels beyond the table are clamped to its edges.
 */
#include <gtest/gtest.h>

#include "synth/BankCache.h"
#include "synth/WavetableData.h"

#include <utility>

namespace
{
const float* bankData (int index) { return WavetableData::BankCache::getInstance().getBank (index); }
} // namespace

TEST (WavetableData, LevelForFrequency)
{
    // Level boundaries double from 40 Hz: below 40 is level 0, [40, 80) is level 1, and so on up
    // to level 9 at [10240, 20480). Everything from 20480 Hz up stays at level 10. For example,
    // 440 Hz lies in [320, 640) and so gives level 4.
    const std::pair<float, int> cases[] {
        { 0.0f, 0 }, { 39.9f, 0 }, { 40.0f, 1 }, { 79.99f, 1 }, { 80.0f, 2 }, { 440.0f, 4 },
        { 10239.0f, 8 }, { 10240.0f, 9 }, { 20479.0f, 9 }, { 20480.0f, 10 }, { 1.0e6f, 10 },
    };

    for (const auto& [frequency, level] : cases)
        EXPECT_EQ (WavetableData::levelForFrequency (frequency), level) << frequency << " Hz";
}

TEST (WavetableData, ReadBankInterpolatesPhaseAndFrames)
{
    const float* strings = bankData (3);
    const float* f127 = WavetableData::getFrame (strings, 0, 127);
    const float* f128 = WavetableData::getFrame (strings, 0, 128);
    const float* f255 = WavetableData::getFrame (strings, 0, 255);

    for (int i : { 0, 100, 1000, 2047 })
    {
        const float phase = (float) i / 2048.0f;
        // Position 0.5 spans 255 frame steps, giving 127.5: an equal blend of frames 127 and 128.
        // Position 1.0 lands exactly on frame 255, hence the exact comparison.
        EXPECT_FLOAT_EQ (WavetableData::readBank (strings, 0, 0.5f, phase), 0.5f * (f127[i] + f128[i])) << i;
        EXPECT_EQ (WavetableData::readBank (strings, 0, 1.0f, phase), f255[i]) << i;
    }

    // A quarter of the way from sample 2047 to sample 0 (the cycle wraps).
    const float phase = 2047.25f / 2048.0f;
    // The read interpolates linearly between a sample and the next, and the next after sample 2047
    // is sample 0.
    EXPECT_FLOAT_EQ (WavetableData::readBank (strings, 0, 1.0f, phase), f255[2047] + 0.25f * (f255[0] - f255[2047]));

    // Out-of-range positions and levels stay inside the bank.
    EXPECT_EQ (WavetableData::readBank (strings, 0, 3.0f, 0.0f), f255[0]);
    // Level 14 is read as level 10, the top level.
    EXPECT_EQ (WavetableData::readBank (strings, 14, 0.0f, 0.0f), WavetableData::getFrame (strings, 10, 0)[0]);
}
