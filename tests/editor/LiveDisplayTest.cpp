/*
 * Tests LiveDisplay. appendLayers turns a voice's display data into one note entry per audible
 * layer, and collectActiveNotes reads those layers from a running synthesiser. formatActiveNotes
 * and formatModulatedPositions render JSON text for the page. The cases cover the gain threshold,
 * layer order, repeated keys, pitch classes, octaves, cent offsets and a zero frequency.
 */
#include <gtest/gtest.h>

#include "editor/LiveDisplay.h"
#include "plugin/PluginProcessor.h"

using LiveDisplay::ActiveNoteInfo;

namespace
{
// One sub-voice on `key` with its up and down layers an octave away.
WavetableVoice::DisplayData oneSubVoice (float complexityGain, float activeGain, float up, float down, int key = 60)
{
    // Records sit in three blocks of maxSubVoices each, with main layers from 0, up layers from
    // maxSubVoices and down layers from twice that; only slot 0 of each block is filled here.
    WavetableVoice::DisplayData d;
    d.playing = true;
    d.numSubVoices = 1;
    d.records[0] = { key, 261.6256f };
    d.records[WavetableVoice::maxSubVoices] = { key + 12, 523.2511f };
    d.records[2 * WavetableVoice::maxSubVoices] = { key - 12, 130.8128f };
    d.complexityGain[0] = complexityGain;
    d.activeGain[0] = activeGain;
    d.upWeight[0] = up;
    d.downWeight[0] = down;
    return d;
}

std::vector<int> keysOf (const std::vector<ActiveNoteInfo>& notes)
{
    std::vector<int> keys;
    for (const auto& n : notes)
        keys.push_back (n.midi);
    return keys;
}
} // namespace

TEST (LiveDisplay, LayersAboveTheThresholdAreReported)
{
    struct Case
    {
        const char* what;
        float complexityGain, activeGain, up, down;
        std::vector<int> keys;
    };
    // The gains expected below give main = complexity × active × (1 − up) × (1 − down), up =
    // complexity × active × up, and down likewise; a layer is listed only when its gain is
    // strictly above 0.01.
    const Case cases[] = {
        { "main only", 1.0f, 0.85f, 0.0f, 0.0f, { 60 } },
        { "up weight 1 leaves only the up layer", 1.0f, 1.0f, 1.0f, 0.0f, { 72 } },
        { "all three, in main-up-down order", 1.0f, 1.0f, 0.3f, 0.3f, { 60, 72, 48 } },
        { "gain exactly at the threshold is hidden", 0.01f, 1.0f, 0.0f, 0.0f, {} },
        { "just above is shown", 0.0101f, 1.0f, 0.0f, 0.0f, { 60 } },
        { "a silent sub-voice", 0.0f, 1.0f, 0.5f, 0.5f, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<ActiveNoteInfo> notes;
        LiveDisplay::appendLayers (oneSubVoice (c.complexityGain, c.activeGain, c.up, c.down), notes);
        EXPECT_EQ (keysOf (notes), c.keys) << c.what;
    }

    std::vector<ActiveNoteInfo> notes;
    LiveDisplay::appendLayers (oneSubVoice (1.0f, 0.5f, 0.25f, 0.5f), notes);
    ASSERT_EQ (notes.size(), 3u);
    // Traced with active 0.5, up 0.25 and down 0.5: main is 0.5 × 0.75 × 0.5 = 0.1875, up is 0.125
    // and down is 0.25, all above the threshold and listed in main, up, down order.
    EXPECT_FLOAT_EQ (notes[0].gain, 0.5f * 0.75f * 0.5f);
    EXPECT_FLOAT_EQ (notes[1].gain, 0.5f * 0.25f);
    EXPECT_FLOAT_EQ (notes[2].gain, 0.5f * 0.5f);
}

TEST (LiveDisplay, SubVoicesOnTheSameKeyStayApart)
{
    auto d = oneSubVoice (1.0f, 1.0f, 0.0f, 0.0f);
    d.numSubVoices = 2;
    // The second sub-voice copies the first one's key and frequency, so two entries on key 60 show
    // that layers are not merged by key.
    d.records[1] = d.records[0];
    d.complexityGain[1] = d.activeGain[1] = 1.0f;
    std::vector<ActiveNoteInfo> notes;
    LiveDisplay::appendLayers (d, notes);
    EXPECT_EQ (keysOf (notes), (std::vector<int> { 60, 60 }));
}

TEST (LiveDisplay, ActiveNotesText)
{
    struct Case
    {
        std::vector<ActiveNoteInfo> notes;
        const char* text;
    };
    // Cents compare the frequency with 12-TET at A4 = 440 Hz for the given key: 442 Hz on key 69
    // is about +7.9, and middle C's frequency on key 61 is −100. A frequency of 0 reports 0.0
    // cents. pc is key mod 12 and oct is key / 12 − 1, so key 0 gives octave −1.
    const Case cases[] = {
        { {}, "[]" },
        { { { 60, 261.6256f, 0.85f } }, R"([{"midi":60,"pc":0,"oct":4,"hz":261.63,"cents":0.0,"gain":0.850}])" },
        { { { 69, 442.0f, 1.0f } }, R"([{"midi":69,"pc":9,"oct":4,"hz":442.00,"cents":7.9,"gain":1.000}])" },
        { { { 69, 440.0f, 0.5f }, { 0, 8.1758f, 0.02f } },
          R"([{"midi":69,"pc":9,"oct":4,"hz":440.00,"cents":0.0,"gain":0.500},{"midi":0,"pc":0,"oct":-1,"hz":8.18,"cents":0.0,"gain":0.020}])" },
        { { { 61, 261.6256f, 1.0f } }, R"([{"midi":61,"pc":1,"oct":4,"hz":261.63,"cents":-100.0,"gain":1.000}])" },
        { { { 60, 0.0f, 1.0f } }, R"([{"midi":60,"pc":0,"oct":4,"hz":0.00,"cents":0.0,"gain":1.000}])" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LiveDisplay::formatActiveNotes (c.notes), c.text);
}

TEST (LiveDisplay, ModulatedPositionsText)
{
    EXPECT_EQ (LiveDisplay::formatModulatedPositions (0.5f, 0.75f), R"({"posA":0.5000,"posB":0.7500})");
    EXPECT_EQ (LiveDisplay::formatModulatedPositions (0.0f, 1.0f), R"({"posA":0.0000,"posB":1.0000})");
}

TEST (LiveDisplay, CollectsTheSoundingLayersOfAPlayingProcessor)
{
    TessalineAudioProcessor p;
    auto set = [&p] (const char* id, float plain)
    {
        auto* parameter = p.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    // Both the parameters and the engine are set to the same preset and 442 Hz, so key 69 is
    // expected at 442 Hz.
    set ("tuning_temperamentPreset", 0.0f);
    set ("tuning_masterTune", 442.0f);
    p.getTuningEngine().setBuiltInPreset (EqualTemperament);
    p.getTuningEngine().setReferenceFrequency (442.0);
    // Every chord voice starts at once, in tune, on its own layer.
    for (const auto* id : { "timingRandom", "detuneRandom", "spacing", "inversion" })
        set (id, 0.0f);
    // A very short attack lets the note reach display gain within the single 512-sample block that
    // follows.
    set ("attackTime", 0.001f);

    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::vector<ActiveNoteInfo> notes;

    p.processBlock (buffer, midi);
    LiveDisplay::collectActiveNotes (p.getSynthesiser(), notes);
    EXPECT_EQ (LiveDisplay::formatActiveNotes (notes), "[]");

    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    LiveDisplay::collectActiveNotes (p.getSynthesiser(), notes);
    ASSERT_FALSE (notes.empty());
    EXPECT_EQ (notes[0].midi, 69);
    EXPECT_NEAR (notes[0].hz, 442.0f, 0.01f);
    EXPECT_TRUE (LiveDisplay::formatActiveNotes (notes).startsWith (R"([{"midi":69,"pc":9,"oct":4,"hz":442.00,"cents":7.9,)"));
    // Every reported layer, octave layers included, must sound within 1 percent of the engine's
    // frequency for its own key.
    for (const auto& note : notes)
        EXPECT_NEAR (note.hz, p.getTuningEngine().getFrequencyForNote (note.midi), 0.01 * note.hz);
}
