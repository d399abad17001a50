// What the wavetable banks sound like under a spectrum analyser: for every bank, one steady tone at
// morph positions 0, 0.5 and 1, keys 60, 84, 96 and 108, at 44.1 and 48 kHz, the energy that is no
// harmonic of the played pitch (aliasing) and the DC; then the peak of every factory preset.

#include "support/ToneAnalysis.h"

#include <cstdio>

int main()
{
    // The initialiser lives until main returns, so every processor and tone render below runs with
    // JUCE set up.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray bankNames;
    {
        // This processor exists only to read the bank names from its "wavetableBank" choice
        // parameter; the names are copied out and it is destroyed at the closing brace. The
        // reference dynamic_cast throws std::bad_cast if that parameter is not a choice.
        TessalineAudioProcessor names;
        bankNames = dynamic_cast<juce::AudioParameterChoice&> (*names.getParameterTree().getParameter ("wavetableBank")).choices;
    }

    const float positions[] = { 0.0f, 0.5f, 1.0f };
    const int keys[] = { 60, 84, 96, 108 };
    const double rates[] = { 44100.0, 48000.0 };

    std::printf ("Non-harmonic energy in 20 Hz - 20 kHz relative to the fundamental, worst of 24 tones per bank (dB)\n");
    std::printf ("%-20s %9s %9s %9s %9s   %-26s %9s\n", "bank", "key 60", "key 84", "key 96", "key 108", "worst at", "DC/RMS");

    // The -1000 dB starting values lie below any real figure, so the first std::max or comparison
    // always replaces them.
    double worstOfAll = -1000.0, worstDc = -1000.0;
    for (int bank = 0; bank < WavetableData::numBanks; ++bank)
    {
        double perKey[4] = { -1000.0, -1000.0, -1000.0, -1000.0 };
        double worst = -1000.0, dc = -1000.0;
        char where[64] = "";
        // Each bank gets 4 keys × 3 positions × 2 rates = 24 renders. perKey keeps the worst of
        // the 6 renders for each key, and worst keeps the worst of all 24.
        for (size_t k = 0; k < std::size (keys); ++k)
            for (float position : positions)
                for (double rate : rates)
                {
                    const auto figures = ToneAnalysis::analyse (ToneAnalysis::renderTone (bank, position, keys[k], rate));
                    perKey[k] = std::max (perKey[k], figures.nonHarmonicDb);
                    dc = std::max (dc, figures.dcDb);
                    // The strict > keeps the first of two tied tones, so "where" names the
                    // earliest one in key, position and rate order.
                    if (figures.nonHarmonicDb > worst)
                    {
                        worst = figures.nonHarmonicDb;
                        std::snprintf (where, sizeof (where), "key %d, pos %.1f, %.1f kHz", keys[k], (double) position, rate / 1000.0);
                    }
                }
        // StringArray's operator[] returns an empty string for an index past the end, so a bank
        // without a name prints blank rather than failing.
        std::printf ("%2d %-17s %9.1f %9.1f %9.1f %9.1f   %-26s %9.1f\n", bank,
                     bankNames[bank].toRawUTF8(), perKey[0], perKey[1], perKey[2], perKey[3], where, dc);
        worstOfAll = std::max (worstOfAll, worst);
        worstDc = std::max (worstDc, dc);
    }
    std::printf ("worst of all banks: %.1f dB (target -80 dB); worst DC relative to RMS: %.1f dB (target -80 dB)\n\n",
                 worstOfAll, worstDc);

    std::printf ("Factory presets at 48 kHz: peak over single notes on keys 36..96 (0.5 s each), then a held four-note chord (2 s)\n");
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        const float peak = ToneAnalysis::presetPeak (preset.name, 48000.0, 0.5);
        // The peak is floored at 1e-9, so a silent preset prints -180 dBFS instead of taking the
        // log of zero.
        std::printf ("  %-22s %7.1f dBFS\n", preset.name, 20.0 * std::log10 (std::max (peak, 1.0e-9f)));
    }
    return 0;
}
