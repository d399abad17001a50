#include <gtest/gtest.h>

#include "synth/WavetableData.h"
#include "synth/WavetableReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
constexpr double pi = 3.141592653589793;

double thetaAt (int i) { return 2.0 * pi * i / 2048.0; }

const float* bankData (int index) { return WavetableData::BankCache::getInstance().getBank (index); }

const float* frameOf (int bank, int level, int frame) { return WavetableData::getFrame (bankData (bank), level, frame); }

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

// How far a band-limited frame may lie from the reference's double-precision one: its samples are floats
// and its harmonics pass a single-precision FFT. A wrong harmonic limit moves samples by 1e-4 or more.
constexpr float bandLimitTolerance = 1.0e-6f;

float largestDifference (const float* a, const float* b)
{
    float largest = 0.0f;
    for (int i = 0; i < 2048; ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

TEST (BankCache, ClampsIndicesAndHandsOutOneBankPerIndex)
{
    auto& cache = WavetableData::BankCache::getInstance();
    EXPECT_EQ (&cache, &WavetableData::BankCache::getInstance());

    EXPECT_EQ (cache.getBank (-5), cache.getBank (0));
    EXPECT_EQ (cache.getBank (25), cache.getBank (19));
    EXPECT_EQ (cache.getBank (19), cache.getBank (19));
    EXPECT_NE (cache.getBank (0), cache.getBank (19));
    EXPECT_TRUE (cache.isBankReady (0));
    EXPECT_TRUE (cache.isBankReady (19));
}

TEST (BankCache, ConcurrentFirstRequestsBuildTheBankOnce)
{
    auto& cache = WavetableData::BankCache::getInstance();
    const float* seen[4] {};
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&cache, &seen, t] { seen[t] = cache.getBank (7); });

    for (auto& thread : threads)
        thread.join();

    for (auto* pointer : seen)
        EXPECT_EQ (pointer, seen[0]);

    const auto expected = WavetableReference::bankFrame (7, 0, 200);
    EXPECT_LE (largestDifference (WavetableData::getFrame (seen[0], 0, 200), expected.data()), bandLimitTolerance);
}

TEST (WavetableData, FrameZeroShapes)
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

TEST (WavetableData, HighLevelsDropPartialsAboveTheCeiling)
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
TEST (WavetableData, FramesWithOtherPartialsAreBandLimitedAndDcFree)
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
        const auto [partials, count] = WavetableData::getBankPartials (c.bank);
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

TEST (WavetableData, LevelForFrequency)
{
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
        EXPECT_FLOAT_EQ (WavetableData::readBank (strings, 0, 0.5f, phase), 0.5f * (f127[i] + f128[i])) << i;
        EXPECT_EQ (WavetableData::readBank (strings, 0, 1.0f, phase), f255[i]) << i;
    }

    // A quarter of the way from sample 2047 to sample 0 (the cycle wraps).
    const float phase = 2047.25f / 2048.0f;
    EXPECT_FLOAT_EQ (WavetableData::readBank (strings, 0, 1.0f, phase), f255[2047] + 0.25f * (f255[0] - f255[2047]));

    // Out-of-range positions and levels stay inside the bank.
    EXPECT_EQ (WavetableData::readBank (strings, 0, 3.0f, 0.0f), f255[0]);
    EXPECT_EQ (WavetableData::readBank (strings, 14, 0.0f, 0.0f), WavetableData::getFrame (strings, 10, 0)[0]);
}

TEST (WavetableData, FrameJsonForTheWaveformDisplay)
{
    const auto expectedJson = [] (int bank, int frame) {
        const float* samples = frameOf (bank, 0, frame);
        juce::StringArray values;
        for (int i = 0; i < 2048; i += 8)
            values.add (juce::String ((double) samples[i], 4));
        return "[" + values.joinIntoString (",") + "]";
    };

    const struct { int bank; double position; int expectedBank; int expectedFrame; } cases[] {
        { 3, 0.5, 3, 127 }, { 3, 2.0, 3, 255 }, { 3, -1.0, 3, 0 }, { 3, std::nan (""), 3, 0 }, { 25, 1.0, 19, 255 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WavetableData::getWavetableFrameJson (c.bank, c.position), expectedJson (c.expectedBank, c.expectedFrame))
            << c.bank << " @ " << c.position;

    const auto json = WavetableData::getWavetableFrameJson (3, 0.5);
    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed.size(), 256);
    EXPECT_FALSE (json.containsChar (' '));
    EXPECT_TRUE (json.startsWith ("[0.0000,")); // sample 0 of a zero-phase bank
}

// Every sample of every bank, from both fill paths, against the frame rule: exact bits for frames of
// whole-number harmonics, which need no band limit, and for the two paths against each other; a sample
// of the band-limited frames (the reference's transform is slow) within single precision.
class BankBitIdentity : public ::testing::TestWithParam<int> {};

TEST_P (BankBitIdentity, FillMatchesTheFrameRule)
{
    const int bank = GetParam();
    auto automatic = WavetableData::allocateBank();
    auto baseline = WavetableData::allocateBank();
    WavetableData::fillBank (bank, *automatic, WavetableData::FillPath::automatic);
    WavetableData::fillBank (bank, *baseline, WavetableData::FillPath::baseline);

    const auto [partials, count] = WavetableData::getBankPartials (bank);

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
                ASSERT_EQ (firstDifference (WavetableData::generateFrame (partials, count, f, level).data(), filled), -1)
                    << where << " (generateFrame)";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllBanks, BankBitIdentity, ::testing::Range (0, WavetableData::numBanks));

// Pairs of partials in antiphase cancel down to their rounding errors, so a deviation of one double
// rounding step in the sums (a fused multiply-add, another summation order) shows in the float output
// here, where in the real banks the conversion to float almost always hides it.
TEST (WavetableData, CancellingPartialsPinTheRoundingOfEveryStep)
{
    const std::array<WavetableData::Partial, 6> partials {{
        { 1.0, 0.0, 0.0, 0.7, 0.0 },       { 1.0, 0.0, 0.0, 0.7, pi },
        { 3.0, 0.2, 0.8, 0.45, 0.3 },      { 3.0, 0.2, 0.8, 0.45, 0.3 + pi },
        { 1500.0, 0.1, 0.9, 0.3, 0.0 },    { 1500.0, 0.1, 0.9, 0.3, pi },
    }};

    for (auto path : { WavetableData::FillPath::automatic, WavetableData::FillPath::baseline })
    {
        auto bank = WavetableData::allocateBank();
        WavetableData::fillBankMipmapTable (partials.data(), partials.size(), *bank, path);

        for (int level : { 0, 2, 9 })
            for (int f = 0; f < WavetableData::numFrames; f += 3)
                ASSERT_EQ (firstDifference ((*bank)[(size_t) level][(size_t) f].data(),
                                            WavetableReference::generateFrame (partials.data(), partials.size(), f, level).data()), -1)
                    << "level " << level << " frame " << f << (path == WavetableData::FillPath::baseline ? " (baseline)" : "");
    }
}
