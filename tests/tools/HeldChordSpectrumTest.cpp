#include <gtest/gtest.h>

#include "tools/render/RenderTool.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"
#include "support/ScratchFolder.h"
#include "support/SpectrumPeaks.h"
#include "support/TuningMessages.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <sstream>

// The whole road of a note, as a user hears it: a MIDI file with one held key goes through
// tessaline-render into a WAV file, and the spectrum of that file must show the chord's
// tuned pitches and nothing at the 12-TET pitches a mistuned instrument would play.

namespace
{
using SpectrumPeaks::centsBetween;
using SpectrumPeaks::dB;

constexpr double sampleRate = 48000.0;
constexpr int fftOrder = 16;                 // 65536 samples: 1.37 s, 0.73 Hz per bin
constexpr int fftSize = 1 << fftOrder;
constexpr double analysisStartSeconds = 0.2; // past the short attack
constexpr double holdSeconds = 1.6;          // the window ends before the key is released

double nearestTwelveTet (double hz) { return 440.0 * std::pow (2.0, std::round (12.0 * std::log2 (hz / 440.0)) / 12.0); }

// One key held from 0 to holdSeconds, after a system-exclusive message when one is given; 960
// ticks are one second at 60 bpm.
juce::MidiFile heldKeyFile (int key, const TuningMessages::Bytes& sysEx = {})
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
    if (! sysEx.empty())
        track.addEvent (juce::MidiMessage (sysEx.data(), (int) sysEx.size()), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, key), 960.0 * holdSeconds);
    track.addEvent (juce::MidiMessage::endOfTrack(), 960.0 * holdSeconds);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    return file;
}

// Every chord pitch of the tuning messages' cases lies 25 cents or more from any 12-TET pitch.
constexpr double pitchClassCents[12] = { 40, -35, 30, 45, -40, 35, -30, 25, -45, 38, -28, 33 };

SpectrumPeaks::Spectrum spectrumOf (const float* monoSignal) { return SpectrumPeaks::spectrumOf (monoSignal, fftOrder, sampleRate); }

class HeldChordSpectrum : public ::testing::Test
{
protected:
    juce::File dir = uniqueScratchFolder ("tessaline-spectrum-test");

    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace

TEST_F (HeldChordSpectrum, RenderSoundsTheTunedChordAndNotItsTwelveTetNeighbours)
{
    // Both tunings put every chord pitch 22 cents or more away from any 12-TET pitch, and each
    // case checks the other road to a chord: Close draws on the enabled degrees (here all of
    // them), Quintal stacks fixed steps of the nearest whole number of degrees to 7/12 period.
    const auto sevenEdo = dir.getChildFile ("7edo.scl");
    ASSERT_TRUE (sevenEdo.replaceWithText ("! 7edo.scl\n7 equal divisions of the octave\n 7\n!\n"
                                           " 171.428571\n 342.857143\n 514.285714\n 685.714286\n"
                                           " 857.142857\n 1028.571429\n 2/1\n"));
    struct Case
    {
        const char* name;
        juce::StringArray tuningArgs;
        const char* voicingMode;
        int key;
        std::vector<int> chordKeys; // the first three chord voices of that key
        TuningMessages::Bytes sysEx = {}; // sent before the key
    };
    const Case cases[] = {
        // 12 degrees of 146.3 cents in a 1902-cent period; key 65 is degree 5, so Close sounds
        // degrees 5, 6, 7: 731.5, 877.8 and 1024.1 cents above the tonic C.
        { "Bohlen-Pierce, Close", { "--temperament", "Bohlen-Pierce" }, "Close", 65, { 65, 66, 67 } },
        // Seven degrees per octave, steps of 4 keys: 171.4, 857.1 and 1542.9 cents.
        { "7-EDO, Quintal", { "--scl", sevenEdo.getFullPathName() }, "Quintal", 61, { 61, 65, 69 } },
        // A MIDI Tuning Standard message in the file retunes the keys (all twelve degrees enabled,
        // so Close sounds three neighbouring keys), in any host that passes system-exclusive data.
        { "MTS scale/octave 1-byte", {}, "Close", 60, { 60, 61, 62 }, TuningMessages::scaleOctave (pitchClassCents) },
        { "MTS scale/octave 2-byte", {}, "Close", 64, { 64, 65, 66 }, TuningMessages::scaleOctave (pitchClassCents, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto midiFile = dir.getChildFile ("held.mid");
        const auto wavFile = dir.getChildFile ("held.wav");
        {
            midiFile.deleteFile();
            juce::FileOutputStream out (midiFile);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (heldKeyFile (c.key, c.sysEx).writeTo (out));
        }

        // Everything that could smear or add pitches is off: no random detune or delay, no
        // up/down layers, a pure sine on A only, no LFO, filter wide open, no effects.
        juce::StringArray args { midiFile.getFullPathName(), wavFile.getFullPathName(), "--bits", "32f",
                                 "--sample-rate", juce::String ((int) sampleRate), "--tail", "0" };
        args.addArray (c.tuningArgs);
        for (const auto* setting : { "detuneRandom=0", "timingRandom=0", "spacing=0", "inversion=0",
                                     "wavetableBank=Sine", "gainA=1", "gainB=0", "lfoDepth=0", "lfoDepth2=0",
                                     "filterCutoff=20000", "filterLfoDepth=0", "velocityToFilter=0",
                                     "chorusMix=0", "delayMix=0", "reverbMix=0", "eqLowGain=0", "eqMidGain=0",
                                     "eqHighGain=0", "attackTime=0.01", "sustainLevel=1", "complexity=1",
                                     "voiceCount=3" })
            args.addArray ({ "--param", setting });
        args.addArray ({ "--param", juce::String ("voicingMode=") + c.voicingMode });

        std::ostringstream out, err;
        ASSERT_EQ (render::runRender (args, out, err, false), 0) << err.str();

        // The expected pitches: from the message, or from a tuning engine given the same tuning.
        std::vector<double> expected;
        if (! c.sysEx.empty())
        {
            for (int k : c.chordKeys)
                expected.push_back (TuningMessages::retuned (k, pitchClassCents[k % 12]));
        }
        else
        {
            TuningEngine engine;
            if (c.tuningArgs[0] == "--scl")
            {
                juce::String name;
                ASSERT_TRUE (ScalaFiles::loadScale (engine, sevenEdo, name).isEmpty());
            }
            else
            {
                engine.setBuiltInPreset (BohlenPierce);
            }
            for (int k : c.chordKeys)
                expected.push_back (engine.getFrequencyForNote (k));
        }

        // Read the file back.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->sampleRate, sampleRate);
        ASSERT_EQ (reader->lengthInSamples, (juce::int64) std::ceil (holdSeconds * sampleRate));
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));

        // Finite everywhere, and clearly audible while the key is held.
        int nonFinite = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                nonFinite += std::isfinite (audio.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (nonFinite, 0);

        const int start = (int) (analysisStartSeconds * sampleRate);
        ASSERT_LE (start + fftSize, audio.getNumSamples());
        std::vector<float> mono ((size_t) fftSize);
        double sumSquares = 0.0;
        for (int i = 0; i < fftSize; ++i)
        {
            const float l = audio.getSample (0, start + i), r = audio.getSample (1, start + i);
            mono[(size_t) i] = 0.5f * (l + r);
            sumSquares += 0.5 * ((double) l * l + (double) r * r);
        }
        const double rms = std::sqrt (sumSquares / fftSize);
        EXPECT_GT (dB (rms), -35.0);
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);

        // The three strongest peaks are the three chord pitches, each within a cent.
        const auto spectrum = spectrumOf (mono.data());
        const auto peaks = spectrum.peaks();
        ASSERT_GE (peaks.size(), expected.size());
        std::vector<double> found;
        for (size_t i = 0; i < expected.size(); ++i)
            found.push_back (spectrum.peakFrequency (peaks[i]));
        std::sort (found.begin(), found.end());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (centsBetween (found[i], expected[i]), 0.0, 1.0)
                << "found " << found[i] << " Hz, the tuning gives " << expected[i] << " Hz";

        const float weakestChordPeak = spectrum.magnitude[peaks[expected.size() - 1]];

        // Nothing sounds at the 12-TET pitch nearest each chord pitch, nor at the 12-TET pitch
        // of its key (what the chord would be if the tuning were ignored).
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const double neighbours[] = { nearestTwelveTet (expected[i]),
                                          440.0 * std::pow (2.0, (c.chordKeys[i] - 69) / 12.0) };
            for (double hz : neighbours)
            {
                ASSERT_GT (std::abs (centsBetween (hz, expected[i])), 20.0) << "the case does not separate the tunings";
                EXPECT_LT (dB (spectrum.at (hz) / weakestChordPeak), -40.0) << "energy at 12-TET " << hz << " Hz";
            }
        }

        // And nothing else of note: no up or down layer, no fourth voice, no stray partial.
        // Peaks within 10 bins of a chord pitch are its window's side lobes.
        for (size_t p : peaks)
        {
            const double hz = (double) p * spectrum.binHz;
            const bool nearChordPitch = std::any_of (expected.begin(), expected.end(), [&] (double e)
                                                     { return std::abs (hz - e) <= 10.0 * spectrum.binHz; });
            if (! nearChordPitch)
            {
                EXPECT_LT (dB (spectrum.magnitude[p] / weakestChordPeak), -40.0) << "stray peak at " << hz << " Hz";
                break; // the strongest of them decides
            }
        }
    }
}
