#include <gtest/gtest.h>

#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"
#include "support/ClickDetector.h"
#include "synth/WavetableData.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int block = 256;
constexpr int settle = 960; // 20 ms: past any glide

double cents (double a, double b) { return 1200.0 * std::log2 (a / b); }

// The bend a 14-bit wheel value asks for at a range: full wheel either way is the whole range.
double bendOf (int wheel, double range)
{
    return (wheel >= 8192 ? (wheel - 8192) / 8191.0 : (wheel - 8192) / 8192.0) * range;
}

// Equal temperament, the tonic alone enabled (every chord voice on the played key), no detune,
// sine waves, nothing between the voices and the output but the open filter.
std::unique_ptr<ProcessorRig> makeRig (float bendRange, std::vector<std::pair<const char*, float>> extra = {})
{
    auto rig = std::make_unique<ProcessorRig>();
    auto& r = *rig;
    r.set ("tuning_temperamentPreset", 0.0f);
    r.p.resetEnabledIntervalsIfDegreeCountChanged();
    std::vector<bool> tonic (12, false);
    tonic[0] = true;
    inside (r.p).enabledIntervals.restore (tonic, 12);
    const std::pair<const char*, float> settings[] = {
        { "tuning_pitchBendRange", bendRange }, { "wavetableBank", (float) WavetableData::sineBankIndex },
        { "gainB", 0.0f }, { "lfoDepth", 0.0f }, { "lfoDepth2", 0.0f }, { "detuneRandom", 0.0f },
        { "timingRandom", 0.0f }, { "spacing", 0.0f }, { "inversion", 0.0f }, { "voiceCount", 2.0f },
        { "filterCutoff", 20000.0f }, { "filterLfoDepth", 0.0f }, { "velocityToFilter", 0.0f },
        { "chorusBypass", 1.0f }, { "delayBypass", 1.0f }, { "eqBypass", 1.0f }, { "reverbBypass", 1.0f },
        { "attackTime", 0.001f },
    };
    for (const auto& [id, value] : settings)
        r.set (id, value);
    for (const auto& [id, value] : extra)
        r.set (id, value);
    r.p.seedRandom (7);
    r.prepare (sampleRate, block);
    return rig;
}

void wheel (ProcessorRig& r, int channel, int value, int offset = 0)
{
    r.midi.addEvent (juce::MidiMessage::pitchWheel (channel, value), offset);
}

void note (ProcessorRig& r, int channel, int key, int offset = 0)
{
    r.midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100), offset);
}

void lowerZone (ProcessorRig& r, int members)
{
    r.midi.addEvents (members > 0 ? juce::MPEMessages::setLowerZone (members) : juce::MPEMessages::clearLowerZone(), 0, -1, 0);
}

void renderFor (ProcessorRig& r, int samples)
{
    for (int done = 0; done < samples; done += block)
        r.render (std::min (block, samples - done));
}

// Every oscillator of every layer of every chord voice against the tuning table's pitch of its key
// bent by `bend` semitones, in cents; the worst.
double worstLayerError (ProcessorRig& r, WavetableVoice& v, double bend)
{
    const auto display = v.getDisplayData();
    double worst = 0.0;
    for (int i = 0; i < v.getNumSubVoices(); ++i)
        for (int set = 0; set < WavetableVoice::numOscillatorSets; ++set)
        {
            const int layer = set % 3;
            const int key = display.records[(size_t) (layer * WavetableVoice::maxSubVoices + i)].key;
            const double expected = r.p.getTuningEngine().getFrequencyForNote (key) * std::exp2 (bend / 12.0);
            const auto& osc = v.getOscillator ((WavetableVoice::OscillatorSet) set, i);
            worst = std::max (worst, std::abs (cents (osc.phaseIncrement * sampleRate, expected)));
        }
    return worst;
}

// The pitch the output plays, from the upward zero crossings of `samples` samples of the left channel.
double measuredFrequency (ProcessorRig& r, int samples)
{
    double first = -1.0, last = -1.0, previous = 0.0;
    int crossings = 0;
    long position = 0;
    for (int done = 0; done < samples; done += block)
    {
        const auto& out = r.render (block);
        for (int i = 0; i < block; ++i, ++position)
        {
            const double x = out.getSample (0, i);
            if (position > 0 && previous < 0.0 && x >= 0.0)
            {
                const double t = (double) position - 1.0 + previous / (previous - x);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
            }
            previous = x;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace

// The wheel swept slowly up from the bottom through rest points: at each, every layer plays its
// table pitch bent by exactly the wheel's share of the range. The output is measured too: every chord
// voice there plays the same key (complexity 0 still leaves the second voice at about 0.29 of its gain).
TEST (PitchExpression, WheelSweepBendsEveryLayerByItsShareOfTheRange)
{
    for (const float range : { 2.0f, 48.0f })
        for (const bool layers : { true, false })
        {
            const float share = layers ? 0.5f : 0.0f;
            auto rig = makeRig (range, { { "spacing", share }, { "inversion", share }, { "complexity", share } });
            auto& r = *rig;
            constexpr int key = 60;
            wheel (r, 1, 0);
            note (r, 1, key, 10);
            r.render (block);
            WavetableVoice* v = r.voicePlaying (key);
            ASSERT_NE (v, nullptr);

            int at = 0;
            for (const int rest : { 0, 1000, 6000, 8192, 9000, 12288, 16383 })
            {
                SCOPED_TRACE (testing::Message() << "range " << range << (layers ? ", all layers" : ", root alone")
                                                 << ", wheel " << rest);
                // A controller's stream: a new value every 64 samples on the way.
                for (; at != rest; r.render (64))
                {
                    at = at < rest ? std::min (rest, at + 300) : std::max (rest, at - 300);
                    wheel (r, 1, at);
                }
                renderFor (r, settle);

                const double bend = bendOf (rest, range);
                EXPECT_NEAR (v->getBend(), bend, 1.0e-9);
                EXPECT_LT (worstLayerError (r, *v, bend), 0.05);
                if (! layers)
                {
                    const double expected = r.p.getTuningEngine().getFrequencyForNote (key) * std::exp2 (bend / 12.0);
                    EXPECT_NEAR (cents (measuredFrequency (r, 9600), expected), 0.0, 0.05);
                }
            }
        }
}

// Steps of the wheel in the middle of held chords glide instead of jumping: the detector of the
// voice's own click tests hears nothing, at any block size.
TEST (PitchExpression, WheelStepsDoNotClick)
{
    struct Case
    {
        float range;
        int from, to;
    };
    const Case cases[] = { { 2.0f, 8192, 16383 }, { 2.0f, 16383, 0 }, { 48.0f, 8192, 10240 }, { 48.0f, 12288, 6144 } };
    for (const auto& c : cases)
        for (const int blockSize : { 512, 77 })
        {
            SCOPED_TRACE (testing::Message() << "range " << c.range << ", " << c.from << " to " << c.to << ", blocks of " << blockSize);
            ProcessorRig r;
            for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                     { "tuning_pitchBendRange", c.range }, { "wavetableBank", (float) WavetableData::sineBankIndex },
                     { "gainB", 0.0f }, { "spacing", 0.0f }, { "inversion", 0.0f }, { "lfoDepth", 0.0f },
                     { "filterCutoff", 20000.0f }, { "timingRandom", 0.0f }, { "attackTime", 0.01f } })
                r.set (id, value);
            r.p.seedRandom (3);
            r.prepare (sampleRate, blockSize);

            constexpr int length = 48000, step = 24000;
            juce::AudioBuffer<float> out (2, length);
            for (int pos = 0; pos < length; pos += blockSize)
            {
                const int n = std::min (blockSize, length - pos);
                if (pos == 0)
                {
                    wheel (r, 1, c.from);
                    for (const int key : { 48, 55 })
                        note (r, 1, key);
                }
                if (pos <= step && step < pos + n)
                    wheel (r, 1, c.to, step - pos);
                const auto& b = r.render (n);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, pos, b, ch, 0, n);
            }
            EXPECT_GT (out.getMagnitude (0, length), 0.05f);
            EXPECT_LT (clickLevelDb (out), -65.0);
        }
}

// A key played while the wheel is off centre starts at the bent pitch, whether the wheel moved in
// an earlier block or just before the key in the same one.
TEST (PitchExpression, NoteStartedUnderABentWheelStartsBent)
{
    for (const bool sameBlock : { false, true })
    {
        SCOPED_TRACE (sameBlock ? "wheel in the note's block" : "wheel in an earlier block");
        auto rig = makeRig (12.0f, { { "complexity", 0.0f } });
        auto& r = *rig;
        wheel (r, 1, 12288);
        if (! sameBlock)
            r.render (block);
        note (r, 1, 64, sameBlock ? 20 : 0);
        r.render (block);
        WavetableVoice* v = r.voicePlaying (64);
        ASSERT_NE (v, nullptr);
        const double bend = bendOf (12288, 12.0);
        EXPECT_DOUBLE_EQ (v->getBend(), bend);
        EXPECT_LT (worstLayerError (r, *v, bend), 0.05);
        renderFor (r, settle);
        const double expected = r.p.getTuningEngine().getFrequencyForNote (64) * std::exp2 (bend / 12.0);
        EXPECT_NEAR (cents (measuredFrequency (r, 9600), expected), 0.0, 0.05);
    }
}

// MPE, switched on by the controller's configuration message or by the saved state: each member
// channel's wheel bends its own note's whole chord over 48 semitones, the master channel's bends
// every note over the Pitch Bend Range. Switched off again, or never on, every channel is a plain
// wheel channel at the Pitch Bend Range.
TEST (PitchExpression, MpeBendsNotesApartAndTheMasterChannelBendsThemAll)
{
    struct Case
    {
        const char* name;
        int zone; // member channels the configuration message sets; -1: set through the state option
        bool offAgain;
    };
    const Case cases[] = { { "zone from RPN 6", 15, false }, { "zone from the state option", -1, false },
                           { "zone of three channels", 3, false }, { "zone cleared again", 15, true },
                           { "no MPE", 0, false } };
    constexpr float range = 3.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rig = makeRig (range);
        auto& r = *rig;
        if (c.zone < 0)
            r.p.setMpeLowerZone (15);
        else if (c.zone > 0)
            lowerZone (r, c.zone);
        if (c.offAgain)
            lowerZone (r, 0);
        const bool mpe = c.zone != 0 && ! c.offAgain;

        note (r, 2, 60);
        note (r, 3, 67, 5);
        r.render (block);
        EXPECT_EQ (r.p.getMpeLowerZone(), mpe ? (c.zone < 0 ? 15 : c.zone) : 0);
        WavetableVoice* a = r.voicePlaying (60);
        WavetableVoice* b = r.voicePlaying (67);
        ASSERT_TRUE (a != nullptr && b != nullptr);

        const double perNote = mpe ? 48.0 : range;
        const struct
        {
            int channel, value;
            double bendA, bendB;
        } steps[] = {
            { 2, 16383, perNote, 0.0 },
            { 3, 4096, perNote, bendOf (4096, perNote) },
            { 1, 16383, perNote + (mpe ? range : 0.0), bendOf (4096, perNote) + (mpe ? range : 0.0) },
            { 2, 8192, mpe ? range : 0.0, bendOf (4096, perNote) + (mpe ? range : 0.0) },
        };
        for (const auto& s : steps)
        {
            SCOPED_TRACE (testing::Message() << "wheel " << s.value << " on channel " << s.channel);
            wheel (r, s.channel, s.value, 30);
            renderFor (r, settle);
            EXPECT_NEAR (a->getBend(), s.bendA, 1.0e-5);
            EXPECT_NEAR (b->getBend(), s.bendB, 1.0e-5);
            EXPECT_LT (worstLayerError (r, *a, s.bendA), 0.05);
            EXPECT_LT (worstLayerError (r, *b, s.bendB), 0.05);
        }
    }
}

// The MPE set-up a project had comes back with it; a state without one leaves the current alone,
// and presets (written from the parameter tree) never carry it.
TEST (PitchExpression, MpeSetUpTravelsWithTheProjectState)
{
    ProcessorRig r;
    r.prepare (sampleRate, block);
    lowerZone (r, 7);
    r.render (block);
    ASSERT_EQ (r.p.getMpeLowerZone(), 7);

    juce::MemoryBlock saved;
    r.p.getStateInformation (saved);
    EXPECT_FALSE (r.p.getParameterTree().copyState().hasProperty ("mpeLowerZone"));

    ProcessorRig restored;
    restored.prepare (sampleRate, block);
    restored.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.p.getMpeLowerZone(), 7);
    EXPECT_FALSE (restored.p.getParameterTree().copyState().hasProperty ("mpeLowerZone"));

    auto xml = restored.p.getParameterTree().copyState().createXml(); // a state with no MPE attribute
    ASSERT_TRUE (restored.p.restoreStateFromXml (*xml));
    EXPECT_EQ (restored.p.getMpeLowerZone(), 7);
}
