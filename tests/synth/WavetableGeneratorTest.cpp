#include <gtest/gtest.h>

#include "synth/BankCache.h"
#include "synth/BankStorage.h"
#include "synth/WavetableGenerator.h"
#include "synth/WavetableReference.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
constexpr double pi = 3.141592653589793;

double thetaAt (int i) { return 2.0 * pi * i / 2048.0; }

// The banks as the instrument builds them.
const float* frameOf (int bank, int level, int frame)
{
    return WavetableData::getFrame (WavetableData::BankCache::getInstance().getBank (bank), level, frame);
}

void expectFrameMatches (const float* frame, const std::function<double (double)>& shape, const char* what)
{
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (frame[i], shape (thetaAt (i)), 1.0e-6) << what << " at sample " << i;
}

// The first sample where two frames differ in their bits, or -1.
int firstDifference (const float* a, const float* b)
{
    for (int i = 0; i < 2048; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return i;

    return -1;
}

using WavetableReference::bandLimitTolerance;
using WavetableReference::largestDifference;
} // namespace

TEST (WavetableGenerator, FrameZeroShapes)
{
    // "JI Harmonic" starts as a pure sine of peak 1.
    expectFrameMatches (frameOf (0, 0, 0), [] (double t) { return std::sin (t); }, "JI Harmonic");
    EXPECT_FLOAT_EQ (frameOf (0, 0, 0)[512], 1.0f);

    // "Formant Vowel": two partials that never fade, divided by their total 1.75.
    expectFrameMatches (frameOf (14, 0, 0), [] (double t) { return (std::sin (t) + 0.75 * std::sin (2.0 * t)) / 1.75; },
                        "Formant Vowel");

    // "Whisper": total 0.8 is not scaled up.
    expectFrameMatches (frameOf (18, 0, 0), [] (double t) { return 0.8 * std::sin (t); }, "Whisper");

    // "Sine": the same sine everywhere below the top level.
    expectFrameMatches (frameOf (9, 9, 255), [] (double t) { return std::sin (t); }, "Sine");
}

TEST (WavetableGenerator, HighLevelsDropPartialsAboveTheCeiling)
{
    // "Square" keeps only its fundamental from level 8 on and nothing at level 10.
    expectFrameMatches (frameOf (10, 8, 255), [] (double t) { return std::sin (t); }, "Square level 8");
    expectFrameMatches (frameOf (10, 9, 255), [] (double t) { return std::sin (t); }, "Square level 9");
    // Level 7 still has the third harmonic.
    expectFrameMatches (frameOf (10, 7, 255),
                        [] (double t) { return (std::sin (t) + 0.3333 * std::sin (3.0 * t)) / 1.3333; }, "Square level 7");

    for (int f = 0; f < 256; ++f)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (frameOf (10, 10, f)[i], 0.0f) << "Square level 10 frame " << f;

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (frameOf (9, 10, 0)[i], 0.0f) << "Sine level 10";

    // At level 10 not even the fundamental fits below the ceiling: "Dark Matter" keeps its 0.5, 0.25,
    // 0.333 and 0.125 partials there, but a single-cycle frame can hold none of them, so it is silent.
    for (int bank = 0; bank < WavetableData::numBanks; ++bank)
        for (int f : { 0, 128, 255 })
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (frameOf (bank, 10, f)[i], 0.0f) << "bank " << bank << " level 10 frame " << f;

    // At level 9 only the fundamental fits: "Whisper", with its 1.004, 0.996 and 0.5 partials there, is a
    // single sinusoid a sin t + b cos t, fitted here over the frame.
    const float* whisper = frameOf (18, 9, 255);
    double a = 0.0, b = 0.0;
    for (int i = 0; i < 2048; ++i)
    {
        a += whisper[i] * std::sin (thetaAt (i)) / 1024.0;
        b += whisper[i] * std::cos (thetaAt (i)) / 1024.0;
    }
    EXPECT_GT (std::hypot (a, b), 0.3);
    expectFrameMatches (whisper, [&] (double t) { return a * std::sin (t) + b * std::cos (t); }, "Whisper level 9");
}

// A frame whose partials are all whole-number harmonics is stored exactly as summed (above, "Square");
// any other frame loses its mean and everything above its level's limit, and the top of what it keeps
// is rolled off.
TEST (WavetableGenerator, FramesWithOtherPartialsAreBandLimitedAndDcFree)
{
    const struct { int bank, level, frame; } cases[] {
        { 4, 0, 255 },  // "Glass": 2.76, 5.404 ... 14.07
        { 8, 0, 255 },  // "Dark Matter": mostly below the fundamental
        { 13, 5, 200 }, // "Metallic Resonance" where the limit is 16 harmonics
        { 13, 3, 255 }, // and where it is 67, rolled off from harmonic 21
        { 15, 2, 100 }, // "Warm Sub"
        { 0, 8, 255 },  // "JI Harmonic" with 1.25, 1.5, 1.2 ... at a limit of 2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bank " << c.bank << " level " << c.level << " frame " << c.frame);
        ASSERT_FALSE (WavetableReference::isPlainFrame (c.bank, c.level, c.frame));
        const auto [partials, count] = WavetablePartials::forBank (c.bank);
        const auto plain = WavetableReference::plainFrame (partials, count, c.frame, c.level).samples;
        const float* stored = frameOf (c.bank, c.level, c.frame);

        double plainMean = 0.0, mean = 0.0, power = 0.0;
        for (int i = 0; i < 2048; ++i)
        {
            plainMean += plain[(size_t) i] / 2048.0;
            mean += stored[i] / 2048.0;
            power += (double) stored[i] * stored[i] / 2048.0;
        }
        EXPECT_LT (std::abs (mean), 1.0e-6 * std::sqrt (power)) << "the plain frame's mean is " << plainMean;

        // Whatever the stored frame holds beyond the limit, a band limit in double takes away.
        const auto expected = WavetableReference::generateFrame (partials, count, c.frame, c.level);
        std::array<double, 2048> storedAsDouble;
        for (int i = 0; i < 2048; ++i)
            storedAsDouble[(size_t) i] = stored[i];
        const auto storedLimited = WavetableReference::bandLimit (storedAsDouble, c.level);
        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_NEAR (storedLimited[(size_t) i], stored[i], 1.0e-6) << "sample " << i;
            ASSERT_NEAR (expected[(size_t) i], stored[i], bandLimitTolerance) << "sample " << i;
        }
    }
}

// Every sample of every bank, from both fill paths, against the frame rule: exact bits for frames of
// whole-number harmonics, which need no band limit, and for the two paths against each other; a sample
// of the band-limited frames (the reference's transform is slow) within single precision.
class BankBitIdentity : public ::testing::TestWithParam<int> {};

TEST_P (BankBitIdentity, FillMatchesTheFrameRule)
{
    const int bank = GetParam();
    auto automatic = BankStorage::allocate();
    auto baseline = BankStorage::allocate();
    WavetableGenerator::fillBank (bank, *automatic, WavetableGenerator::FillPath::automatic);
    WavetableGenerator::fillBank (bank, *baseline, WavetableGenerator::FillPath::baseline);

    const auto [partials, count] = WavetablePartials::forBank (bank);

    for (int level = 0; level < WavetableData::numLevels; ++level)
    {
        for (int f = 0; f < WavetableData::numFrames; ++f)
        {
            const auto where = ::testing::Message() << "level " << level << " frame " << f;
            const float* filled = (*automatic)[(size_t) level][(size_t) f].data();
            ASSERT_EQ (firstDifference ((*baseline)[(size_t) level][(size_t) f].data(), filled), -1) << where << " (baseline)";

            const bool plain = WavetableReference::isPlainFrame (bank, level, f);
            if (! plain && f % 15 != 0)
                continue;

            const auto expected = WavetableReference::bankFrame (bank, level, f);
            if (plain)
                ASSERT_EQ (firstDifference (filled, expected.data()), -1) << where;
            else
                ASSERT_LE (largestDifference (filled, expected.data()), bandLimitTolerance) << where;

            if (partials != nullptr && f % 51 == 0)
            {
                ASSERT_EQ (firstDifference (WavetableGenerator::generateFrame (partials, count, f, level).data(), filled), -1)
                    << where << " (generateFrame)";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllBanks, BankBitIdentity, ::testing::Range (0, WavetableData::numBanks));

// Pairs of partials in antiphase cancel down to their rounding errors, so a deviation of one double
// rounding step in the sums (a fused multiply-add, another summation order) shows in the float output
// here, where in the real banks the conversion to float almost always hides it.
TEST (WavetableGenerator, CancellingPartialsPinTheRoundingOfEveryStep)
{
    const std::array<WavetablePartials::Partial, 6> partials {{
        { 1.0, 0.0, 0.0, 0.7, 0.0 },       { 1.0, 0.0, 0.0, 0.7, pi },
        { 3.0, 0.2, 0.8, 0.45, 0.3 },      { 3.0, 0.2, 0.8, 0.45, 0.3 + pi },
        { 1500.0, 0.1, 0.9, 0.3, 0.0 },    { 1500.0, 0.1, 0.9, 0.3, pi },
    }};

    for (auto path : { WavetableGenerator::FillPath::automatic, WavetableGenerator::FillPath::baseline })
    {
        auto bank = BankStorage::allocate();
        WavetableGenerator::fillBankMipmapTable (partials.data(), partials.size(), *bank, path);

        for (int level : { 0, 2, 9 })
            for (int f = 0; f < WavetableData::numFrames; f += 3)
                ASSERT_EQ (firstDifference ((*bank)[(size_t) level][(size_t) f].data(),
                                            WavetableReference::generateFrame (partials.data(), partials.size(), f, level).data()), -1)
                    << "level " << level << " frame " << f << (path == WavetableGenerator::FillPath::baseline ? " (baseline)" : "");
    }
}
