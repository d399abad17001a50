#include <gtest/gtest.h>

#include "synth/ChordGenerator.h"

#include <string>
#include <vector>

namespace
{
    struct VoicingCase
    {
        const char* name;
        int key;
        int keyRoot;
        std::vector<int> degrees;
        int numDegrees;
        int mode; // raw choice index, so out-of-range values can be tried too
        std::vector<int> expected;
    };

    std::vector<int> notesOf (const std::vector<ChordVoice>& voices)
    {
        std::vector<int> notes;
        for (const auto& v : voices)
            notes.push_back (v.note);
        return notes;
    }

    const std::vector<int> allOf19 { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 };
    const std::vector<int> allOf13 { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
}

TEST (ChordGenerator, VoicingModesPlaceEveryVoice)
{
    const std::vector<VoicingCase> cases {
        // The played key's degree is enabled: the set is heard as the inversion starting there.
        { "close on enabled degree", 64, 0, { 0, 4, 7 }, 12, 1, { 64, 67, 72, 64, 67, 72, 64, 67, 72, 64, 67, 72 } },
        // Degree 2 is equally far from 0 and 4: the earlier one in the list is the root.
        { "close tie takes lower", 62, 0, { 0, 4, 7 }, 12, 1, { 62, 66, 69, 62, 66, 69, 62, 66, 69, 62, 66, 69 } },
        { "close single degree", 60, 0, { 0 }, 12, 1, { 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60 } },
        { "free single degree", 60, 0, { 0 }, 12, 0, { 60, 72, 84, 96, 108, 120, 132, 144, 156, 168, 180, 192 } },
        { "open single degree", 60, 0, { 0 }, 12, 2, { 60, 72, 60, 72, 60, 72, 60, 72, 60, 72, 60, 72 } },
        // Degree index and period number advance at different rates.
        { "free triad", 60, 0, { 0, 4, 7 }, 12, 0, { 60, 60, 60, 72, 76, 76, 88, 88, 91, 103, 103, 103 } },
        { "open triad", 60, 0, { 0, 4, 7 }, 12, 2, { 60, 76, 67, 72, 64, 79, 60, 76, 67, 72, 64, 79 } },
        // Sorted 60x4 64x4 67x4, then the second highest drops twelve keys.
        { "drop2 triad", 60, 0, { 0, 4, 7 }, 12, 3, { 60, 60, 60, 60, 64, 64, 64, 64, 67, 67, 55, 67 } },
        // Drop2 lowers by 12 keys even when the period is 19 keys (Open would add 19).
        { "drop2 in 19", 60, 0, { 0, 6, 11 }, 19, 3, { 60, 60, 60, 60, 66, 66, 66, 66, 71, 71, 59, 71 } },
        { "open in 19", 60, 0, { 0, 6, 11 }, 19, 2, { 60, 85, 71, 79, 66, 90, 60, 85, 71, 79, 66, 90 } },
        { "thirds 12", 60, 0, { 0 }, 12, 4, { 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104 } },
        { "quartal 12", 60, 0, { 0 }, 12, 5, { 60, 65, 70, 75, 80, 85, 90, 95, 100, 105, 110, 115 } },
        // Runs past key 127; the voice keeps the key, the frequency lookup clamps it.
        { "quintal 12", 60, 0, { 0 }, 12, 6, { 60, 67, 74, 81, 88, 95, 102, 109, 116, 123, 130, 137 } },
        { "thirds 19", 60, 0, { 0, 5 }, 19, 4, { 60, 66, 72, 78, 84, 90, 96, 102, 108, 114, 120, 126 } },
        { "quartal 19", 60, 0, { 0, 5 }, 19, 5, { 60, 68, 76, 84, 92, 100, 108, 116, 124, 132, 140, 148 } },
        { "quintal 19", 60, 0, { 0, 5 }, 19, 6, { 60, 71, 82, 93, 104, 115, 126, 137, 148, 159, 170, 181 } },
        // One key per period: the nearest-twelfth step would be 0, it is at least 1.
        { "thirds single key period", 60, 0, { 0 }, 1, 4, { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 } },
        // Key 0 in 19 keys per period lies on degree 16 (mathematical modulo of 0 - 60).
        { "far below in 19", 0, 0, { 0, 5, 11, 16 }, 19, 1, { 0, 3, 8, 14, 0, 3, 8, 14, 0, 3, 8, 14 } },
        // Key 5 with root G: (5 - 7 - 60) mod 12 = 10, nearest enabled degree is 11 of {0, 4, 7, 11}.
        { "far below with key root", 5, 7, { 0, 4, 7, 11 }, 12, 1, { 5, 6, 10, 13, 5, 6, 10, 13, 5, 6, 10, 13 } },
        // Thirteen or more degrees: Free uses the twelve smallest offsets.
        { "free all of 13", 60, 0, allOf13, 13, 0, { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 } },
        // Rooted on degree 17 of 19: offsets 0, 1, 2 (18, 0), 3 (1) ...; still the twelve smallest.
        { "free all of 19 rerooted", 77, 0, allOf19, 19, 0, { 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88 } },
        { "close 13 of 19", 60, 0, allOf13, 19, 1, { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 } },
        { "unknown mode is free", 60, 0, { 0, 4, 7 }, 12, 42, { 60, 60, 60, 72, 76, 76, 88, 88, 91, 103, 103, 103 } },
        // A nonsensical period length: keys are bounded instead of overflowing.
        { "absurd period", 60, 0, { 0 }, 1000000000, 2,
          { 60, 1 << 20, 60, 1 << 20, 60, 1 << 20, 60, 1 << 20, 60, 1 << 20, 60, 1 << 20 } },
        // An empty list sounds the played key alone, as the single degree 0 would.
        { "empty list", 61, 0, {}, 12, 1, { 61, 61, 61, 61, 61, 61, 61, 61, 61, 61, 61, 61 } },
    };

    ChordGenerator generator;
    for (const auto& c : cases)
    {
        const auto voices = generator.distributeVoices (c.key, c.keyRoot, c.degrees, c.numDegrees,
                                                        static_cast<VoicingMode> (c.mode));
        ASSERT_EQ (voices.size(), 12u) << c.name;
        EXPECT_EQ (notesOf (voices), c.expected) << c.name;
    }
}

TEST (ChordGenerator, ThresholdsFollowGenerationOrder)
{
    ChordGenerator generator;
    const auto close = generator.distributeVoices (60, 0, { 0, 4, 7 }, 12, VoicingMode::Close);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (close[(size_t) i].complexityThreshold, ((float) i / 12.0f) * 0.85f) << i;
    EXPECT_NEAR (close[11].complexityThreshold, 0.7792f, 1.0e-4f);

    // Drop2 sorts the voices; each keeps the threshold of the voice it was generated as.
    // Voices 0,3,6,9 are the roots, 1,4,7,10 the thirds, 2,5,8,11 the fifths.
    const auto drop2 = generator.distributeVoices (60, 0, { 0, 4, 7 }, 12, VoicingMode::Drop2);
    const int generatedAs[12] = { 0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (drop2[(size_t) i].complexityThreshold, ((float) generatedAs[i] / 12.0f) * 0.85f) << i;
}

TEST (ChordGenerator, ComplexityGainFadesInBelowThreshold)
{
    struct Case { float threshold, complexity, expected; };
    const Case cases[] {
        { 0.0f, 0.0f, 1.0f },   // the first voice is always audible
        { 0.5f, 0.5f, 1.0f },   // at the threshold
        { 0.5f, 0.9f, 1.0f },
        { 0.5f, 0.4f, 0.0f },   // 0.1 below: silent
        { 0.5f, 0.1f, 0.0f },
        { 0.5f, 0.45f, 0.5f },  // half way through the fade
        { 0.5f, 0.475f, 0.75f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ChordGenerator::complexityGain (c.threshold, c.complexity), c.expected, 1.0e-5f)
            << c.threshold << " at " << c.complexity;
}
