#include <gtest/gtest.h>

#include "support/ToneAnalysis.h"

// Steady tones through the whole instrument, as a sound designer would check them with an analyser:
// nothing that is no harmonic of the played pitch, and no DC. The benchmark bench-aliasing prints the
// full table (three positions, four keys, two rates per bank); here two tones per bank.
TEST (BankAliasing, EveryBankPlaysHarmonicsOnlyWithoutDc)
{
    struct Case
    {
        float position;
        int key;
        double sampleRate;
        double limitDb;
    };
    // At key 60 (level 3, 67 harmonics) the densest band-limited frames, those of "Metallic Resonance",
    // carry so much energy near their limit that the linear interpolation between table samples leaves
    // images about 76 dB down; a frame that still jumped at its wrap point measured 19 dB down there.
    const Case cases[] = {
        { 0.5f, 60, 48000.0, -74.0 },
        { 1.0f, 108, 44100.0, -80.0 },
    };

    for (int bank = 0; bank < WavetableData::numBanks; ++bank)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "bank " << bank << ", position " << c.position << ", key " << c.key << " at "
                                             << c.sampleRate << " Hz");
            const auto figures = ToneAnalysis::analyse (ToneAnalysis::renderTone (bank, c.position, c.key, c.sampleRate));
            EXPECT_GT (figures.rms, 0.01);
            EXPECT_LT (figures.nonHarmonicDb, c.limitDb);
            EXPECT_LT (figures.dcDb, -80.0);
        }
}

// With DC in its banks "Ancient Drone" peaked at +14 dBFS; each factory preset must stay below full
// scale on single notes across the keyboard and a held chord.
TEST (BankAliasing, NoFactoryPresetGoesOverFullScale)
{
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        const float peak = ToneAnalysis::presetPeak (preset.name, 48000.0, 0.25);
        EXPECT_GT (peak, 0.0f) << preset.name;
        EXPECT_LT (peak, 1.0f) << preset.name;
    }
}
