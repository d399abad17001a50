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
    };
    const Case cases[] = {
        { 0.5f, 60, 48000.0 },
        { 1.0f, 108, 44100.0 },
    };

    for (int bank = 0; bank < WavetableData::numBanks; ++bank)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "bank " << bank << ", position " << c.position << ", key " << c.key << " at "
                                             << c.sampleRate << " Hz");
            const auto figures = ToneAnalysis::analyse (ToneAnalysis::renderTone (bank, c.position, c.key, c.sampleRate));
            EXPECT_GT (figures.rms, 0.01);
            EXPECT_LT (figures.nonHarmonicDb, -80.0);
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
