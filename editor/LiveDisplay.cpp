/*
 * Gathers the sounding layers of the synthesiser's playing wavetable voices and writes them, and
 * the two modulated wavetable positions, as JSON text for the page. collectActiveNotes hands each
 * playing voice to appendLayers, which splits each sub-voice's gain over three layers.
 * formatActiveNotes then adds pitch class, octave and cents for each layer.
 */
#include "editor/LiveDisplay.h"

#include "common/JsonHelper.h"

#include <cmath>

namespace LiveDisplay
{
void appendLayers (const WavetableVoice::DisplayData& voice, std::vector<ActiveNoteInfo>& notes)
{
    // The clamp keeps a count outside 0..maxSubVoices from indexing past the per-sub-voice arrays.
    const int count = juce::jlimit (0, WavetableVoice::maxSubVoices, voice.numSubVoices);
    for (int s = 0; s < count; ++s)
    {
        const auto i = (size_t) s;
        const float base = voice.complexityGain[i] * voice.activeGain[i];
        const float up = voice.upWeight[i], down = voice.downWeight[i];
        const auto add = [&notes] (const WavetableVoice::DisplayRecord& record, float gain)
        {
            if (gain > minimumDisplayGain)
                notes.push_back ({ record.key, record.frequency, gain });
        };
        // Records sit in three blocks of maxSubVoices: main, then up, then down. With base 0.8, up
        // 0.25 and down 0, the main layer gets 0.6, the up layer 0.2 and the down layer 0, which
        // the threshold drops.
        add (voice.records[i], base * (1.0f - up) * (1.0f - down));
        add (voice.records[i + WavetableVoice::maxSubVoices], base * up);
        add (voice.records[i + 2 * WavetableVoice::maxSubVoices], base * down);
    }
}

void collectActiveNotes (juce::Synthesiser& synth, std::vector<ActiveNoteInfo>& notes)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        // The data itself is read without the lock: each value is a single word the audio thread
        // writes, so the audio thread never waits for the display.
        auto* voice = dynamic_cast<WavetableVoice*> (synth.getVoice (i));
        if (voice == nullptr)
            continue;
        const auto data = voice->getDisplayData();
        if (data.playing)
            appendLayers (data, notes);
    }
}

double centsFromStandardPitch (int midi, double hz)
{
    // A4 is MIDI 69 at 440 Hz. MIDI 60 at 261.63 Hz comes out near 0.0 cents, and a pitch one
    // equal-tempered semitone higher gives 100.
    const double standard = 440.0 * std::pow (2.0, (midi - 69) / 12.0);
    return 1200.0 * std::log2 (hz / standard);
}

juce::String formatActiveNotes (const std::vector<ActiveNoteInfo>& notes)
{
    JsonHelper::JsonArrayBuilder array;
    for (const auto& note : notes)
    {
        // A layer at 0 Hz has no pitch; the writer prints its infinite cents as 0.0.
        const double cents = centsFromStandardPitch (note.midi, (double) note.hz);
        JsonHelper::JsonObjectBuilder object;
        object.add ("midi", note.midi)
            .add ("pc", note.midi % 12)
            .add ("oct", note.midi / 12 - 1)
            .add ("hz", (double) note.hz, 2)
            .add ("cents", cents, 1)
            .add ("gain", (double) note.gain, 3);
        array.add (object);
    }
    return "[" + array.str() + "]";
}

juce::String formatModulatedPositions (float positionA, float positionB)
{
    JsonHelper::JsonObjectBuilder object;
    object.add ("posA", (double) positionA, 4).add ("posB", (double) positionB, 4);
    return "{" + object.str() + "}";
}
} // namespace LiveDisplay
