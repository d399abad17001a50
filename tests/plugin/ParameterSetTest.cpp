/*
 * Checks the processor's published parameters against a fixed table, in host order: ID, name, unit
 * label, range, default and concrete JUCE parameter class. A second test writes automation values
 * and reads what the audio path's raw parameter block holds. A third writes arbitrary normalised
 * values to the four bypass switches. It then checks that readback, raw value, display text and a
 * save/restore cycle all agree on exactly 0 or 1. Each test builds its own
 * TessalineAudioProcessor, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/ProcessorProbe.h"

namespace
{
// Chooses which check the switch in HostSeesEveryRowInOrder applies to a row: a class cast for
// Float, Int and Choice, behaviour for Bool.
enum class Kind { Float, Int, Choice, Bool };

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // Plain-unit range as NormalisableRange stores it (start, end, interval, skew), plus the
    // default in plain units; skew 1 is linear, below 1 gives more of the normalised travel to low
    // values.
    float start, end, step, skew, def;
    const char* label;
};

// What the host must see, in order.
const Row expected[] = {
    { "voiceCount", "Voice Count", Kind::Int, 2, 12, 1, 1, 5, "" },
    { "complexity", "Complexity", Kind::Float, 0, 1, 0.01f, 1, 0.5f, "" },
    { "keyRoot", "Key Root", Kind::Choice, 0, 11, 1, 1, 0, "" },
    { "voicingMode", "Voicing Mode", Kind::Choice, 0, 6, 1, 1, 0, "" },
    { "tuning_masterTune", "Master Tune", Kind::Float, 400, 480, 0.1f, 1, 440, "Hz" },
    { "tuning_octaveStretch", "Octave Stretch", Kind::Float, 0.95f, 1.25f, 0.001f, 1, 1, "" },
    { "tuning_pitchBendRange", "Pitch Bend Range", Kind::Float, 1, 48, 1, 1, 2, "st" },
    { "tuning_temperamentPreset", "Temperament", Kind::Choice, 0, 10, 1, 1, 8, "" },
    { "stereoSpread", "Stereo Spread", Kind::Float, 0, 1, 0.01f, 1, 0.5f, "" },
    { "spacing", "Spacing", Kind::Float, 0, 1, 0.01f, 1, 0, "" },
    { "inversion", "Inversion", Kind::Float, 0, 1, 0.01f, 1, 0.3f, "" },
    { "timingRandom", "Timing Random", Kind::Float, 0, 100, 0.1f, 1, 10, "ms" },
    { "detuneRandom", "Detune Random", Kind::Float, 0, 50, 0.1f, 1, 5, "cents" },
    { "wavetableBank", "Wavetable A", Kind::Choice, 0, 19, 1, 1, 0, "" },
    { "wavetablePos", "Position A", Kind::Float, 0, 1, 0.01f, 1, 0.5f, "" },
    { "wavetableBank2", "Wavetable B", Kind::Choice, 0, 19, 1, 1, 1, "" },
    { "wavetablePos2", "Position B", Kind::Float, 0, 1, 0.01f, 1, 0.5f, "" },
    { "gainA", "Gain A", Kind::Float, 0, 1, 0.01f, 1, 1, "" },
    { "gainB", "Gain B", Kind::Float, 0, 1, 0.01f, 1, 0, "" },
    { "lfoRate", "LFO Rate A", Kind::Float, 0.01f, 20, 0.01f, 0.3f, 0.5f, "Hz" },
    { "lfoRate2", "LFO Rate B", Kind::Float, 0.01f, 20, 0.01f, 0.3f, 0.5f, "Hz" },
    { "lfoDepth", "LFO Depth A", Kind::Float, 0, 1, 0.01f, 1, 0.25f, "" },
    { "lfoDepth2", "LFO Depth B", Kind::Float, 0, 1, 0.01f, 1, 0, "" },
    { "attackTime", "Attack", Kind::Float, 0.001f, 5, 0.001f, 0.3f, 0.5f, "s" },
    { "releaseTime", "Release", Kind::Float, 0.01f, 10, 0.01f, 0.4f, 2, "s" },
    { "decayTime", "Decay", Kind::Float, 0.01f, 5, 0.001f, 0.3f, 0.1f, "s" },
    { "sustainLevel", "Sustain", Kind::Float, 0, 1, 0.01f, 1, 1, "" },
    { "filterCutoff", "Filter Cutoff", Kind::Float, 20, 20000, 1, 0.25f, 8000, "Hz" },
    { "filterLfoDepth", "Filter LFO Depth", Kind::Float, 0, 1, 0.01f, 1, 0, "" },
    { "velocityToFilter", "Velocity to Filter", Kind::Float, 0, 1, 0.01f, 1, 0, "" },
    { "masterVolume", "Master Volume", Kind::Float, 0, 1.26f, 0.01f, 1, 1, "" },
    { "chorusBypass", "Chorus Bypass", Kind::Bool, 0, 1, 1, 1, 0, "" },
    { "chorusRate", "Chorus Rate", Kind::Float, 0.1f, 10, 0.01f, 0.4f, 1, "" },
    { "chorusDepth", "Chorus Depth", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "" },
    { "chorusMix", "Chorus Mix", Kind::Float, 0, 1, 0.001f, 1, 0, "" },
    { "delayBypass", "Delay Bypass", Kind::Bool, 0, 1, 1, 1, 0, "" },
    { "delayTime", "Delay Time", Kind::Float, 0.001f, 2, 0.001f, 0.35f, 0.375f, "" },
    { "delayFeedback", "Delay Feedback", Kind::Float, 0, 0.95f, 0.001f, 1, 0.3f, "" },
    { "delayMode", "Delay Mode", Kind::Choice, 0, 1, 1, 1, 0, "" },
    { "delayMix", "Delay Mix", Kind::Float, 0, 1, 0.001f, 1, 0, "" },
    { "eqBypass", "EQ Bypass", Kind::Bool, 0, 1, 1, 1, 0, "" },
    { "eqLowGain", "EQ Low Gain", Kind::Float, -12, 12, 0.1f, 1, 0, "" },
    { "eqMidGain", "EQ Mid Gain", Kind::Float, -12, 12, 0.1f, 1, 0, "" },
    { "eqMidFreq", "EQ Mid Freq", Kind::Float, 200, 8000, 0.1f, 0.35f, 1000, "" },
    { "eqHighGain", "EQ High Gain", Kind::Float, -12, 12, 0.1f, 1, 0, "" },
    { "reverbBypass", "Reverb Bypass", Kind::Bool, 0, 1, 1, 1, 0, "" },
    { "reverbSize", "Reverb Size", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "" },
    { "reverbDamp", "Reverb Damping", Kind::Float, 0, 1, 0.001f, 1, 0.5f, "" },
    { "reverbPredelay", "Reverb Pre-delay", Kind::Float, 0, 200, 0.1f, 0.5f, 20, "" },
    { "reverbMix", "Reverb Mix", Kind::Float, 0, 1, 0.001f, 1, 0, "" },
};

// Choice lists keyed by parameter ID; wavetableBank2 has no entry of its own and is looked up
// under wavetableBank.
const std::map<juce::String, juce::StringArray> expectedChoices = {
    { "keyRoot", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
    { "voicingMode", { "Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal" } },
    { "tuning_temperamentPreset", { "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)", "Werckmeister III",
                                    "Kirnberger III", "Vallotti", "Well Tempered", "Just Intonation", "Bohlen-Pierce",
                                    "Custom" } },
    { "wavetableBank", { "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass", "Evolving", "Organ", "Ethereal",
                         "Dark Matter", "Sine", "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
                         "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad", "Whisper", "Deep Haze" } },
    { "delayMode", { "Normal", "PingPong" } },
};
} // namespace

TEST (ParameterSet, HostSeesEveryRowInOrder)
{
    TessalineAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Asserting the count first keeps expected[i] in bounds if the processor publishes more
    // parameters than the table lists.
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const Row& row = expected[i];
        SCOPED_TRACE (row.id);
        // The ranged base class is needed for the ID and range checks; a parameter that is not one
        // fails here instead of crashing below.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), juce::String (row.id));
        // Asking for up to 100 characters keeps getName from shortening any expected name.
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_EQ (p->getLabel(), juce::String (row.label));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // Defaults are compared in plain units. For example, Master Tune's normalised default (440
        // - 400) / 80 = 0.5 maps back to 440. The 1e-4 tolerance absorbs float rounding through
        // the skewed ranges.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.def, 1.0e-4f);
        // Nothing has been written to a freshly built processor, so every current value must still
        // equal its default.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), row.def, 1.0e-4f);

        switch (row.kind)
        {
            case Kind::Float: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::Int: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
            // Switches are recognised by behaviour rather than by class: boolean, discrete and
            // exactly two steps.
            case Kind::Bool: EXPECT_TRUE (p->isBoolean() && p->isDiscrete() && p->getNumSteps() == 2); break;
            case Kind::Choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (choice, nullptr);
                // Both wavetable choices must offer the same bank list.
                const auto key = juce::String (row.id) == "wavetableBank2" ? juce::String ("wavetableBank") : juce::String (row.id);
                EXPECT_EQ (choice->choices, expectedChoices.at (key));
                break;
            }
        }
    }
}

TEST (ParameterSet, AutomationValuesAreSnappedAndTruncatedOnTheAudioPath)
{
    TessalineAudioProcessor processor;
    auto* voiceCount = processor.getParameterTree().getParameter ("voiceCount");
    // 12.7 lies past the range end of 12, so its normalised value is clamped to 1. The integer the
    // audio path reads back must then be exactly 12.
    voiceCount->setValueNotifyingHost (voiceCount->convertTo0to1 (12.7f));
    EXPECT_EQ (BlockParameters::asInt (inside (processor).rawParameters.read()[parameterIndex ("voiceCount")]), 12);

    auto* volume = processor.getParameterTree().getParameter ("masterVolume");
    volume->setValueNotifyingHost (volume->convertTo0to1 (1.26f));
    // The top of Master Volume's range must reach the audio path within 1e-6, not pulled back
    // below 1.26.
    EXPECT_NEAR (inside (processor).rawParameters.read()[parameterIndex ("masterVolume")], 1.26f, 1.0e-6f);
}

TEST (ParameterSet, SwitchesHoldOnlyOffOrOnSoARestoreBringsBackWhatTheHostWrote)
{
    // A host may write any normalised value to a switch; what it reads back, and what a state
    // saved before the write restores, must be the exact off or on the state can hold.
    struct Case
    {
        float written, held;
    };
    // Writes below 0.5 hold off and writes of 0.5 or more hold on. Out-of-range writes such as -3
    // and 7 end at the nearer end.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.2f, 0.0f }, { 0.4999f, 0.0f }, { 0.5f, 1.0f },
                           { 0.758f, 1.0f }, { 1.0f, 1.0f }, { -3.0f, 0.0f }, { 7.0f, 1.0f } };

    TessalineAudioProcessor processor;
    for (const auto* id : { "chorusBypass", "delayBypass", "eqBypass", "reverbBypass" })
    {
        auto* param = processor.getParameterTree().getParameter (id);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " written " + juce::String (c.written));
            // Setting the expected value before saving makes the saved state hold exactly what the
            // following write should leave behind.
            param->setValueNotifyingHost (c.held);
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            // The raw value an audio thread reads must match what the parameter reports to the
            // host.
            param->setValueNotifyingHost (c.written);
            EXPECT_EQ (param->getValue(), c.held);
            EXPECT_EQ (processor.getParameterTree().getRawParameterValue (id)->load(), c.held);
            // The text is asked for with the written value rather than the held one, so it must
            // apply the same 0.5 threshold.
            EXPECT_EQ (param->getText (c.written, 16), c.held > 0.0f ? "On" : "Off");

            // Moving the switch to the opposite state first means the restore below has to change
            // it back, not merely leave it alone.
            param->setValueNotifyingHost (1.0f - c.held);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (param->getValue(), c.held);
        }

        // Text parsing must map each spelling, in either case, to the exact normalised end.
        const std::pair<const char*, float> texts[] = { { "On", 1.0f }, { "off", 0.0f }, { "yes", 1.0f },
                                                        { "False", 0.0f }, { "1", 1.0f }, { "0", 0.0f } };
        for (const auto& [text, normalised] : texts)
            EXPECT_EQ (param->getValueForText (text), normalised) << text;
    }
}
