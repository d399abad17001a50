#include "plugin/ParameterLayout.h"
#include "plugin/GuardedParameter.h"
#include "plugin/SwitchParameter.h"

namespace
{
constexpr int parameterVersionHint = 1;

juce::ParameterID pid (const char* id) { return { id, parameterVersionHint }; }

struct LayoutBuilder
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    void addFloat (const char* id, const char* name, float start, float end, float step, float skew,
                   float defaultValue, const char* label = "")
    {
        params.push_back (std::make_unique<GuardedParameter<juce::AudioParameterFloat>> (
            pid (id), name, juce::NormalisableRange<float> (start, end, step, skew), defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (label)));
    }

    void addInt (const char* id, const char* name, int start, int end, int defaultValue)
    {
        params.push_back (std::make_unique<GuardedParameter<juce::AudioParameterInt>> (pid (id), name, start, end, defaultValue));
    }

    void addChoice (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
    {
        params.push_back (std::make_unique<GuardedParameter<juce::AudioParameterChoice>> (pid (id), name, choices, defaultIndex));
    }

    void addBool (const char* id, const char* name, bool defaultValue)
    {
        params.push_back (std::make_unique<SwitchParameter> (pid (id), name, defaultValue));
    }
};

const juce::StringArray& keyRootChoices()
{
    static const juce::StringArray choices { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return choices;
}

const juce::StringArray& voicingModeChoices()
{
    static const juce::StringArray choices { "Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal" };
    return choices;
}

const juce::StringArray& temperamentChoices()
{
    static const juce::StringArray choices { "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)",
                                             "Werckmeister III", "Kirnberger III", "Vallotti", "Well Tempered",
                                             "Just Intonation", "Bohlen-Pierce", "Custom" };
    return choices;
}

const juce::StringArray& wavetableBankChoices()
{
    static const juce::StringArray choices { "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass",
                                             "Evolving", "Organ", "Ethereal", "Dark Matter", "Sine",
                                             "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
                                             "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad",
                                             "Whisper", "Deep Haze" };
    return choices;
}

const juce::StringArray& delayModeChoices()
{
    static const juce::StringArray choices { "Normal", "PingPong" };
    return choices;
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    auto params = buildParameters();
    return { params.begin(), params.end() };
}

std::vector<std::unique_ptr<juce::RangedAudioParameter>> buildParameters()
{
    LayoutBuilder b;
    b.addInt ("voiceCount", "Voice Count", 2, 12, 5);
    b.addFloat ("complexity", "Complexity", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    b.addChoice ("keyRoot", "Key Root", keyRootChoices(), 0);
    b.addChoice ("voicingMode", "Voicing Mode", voicingModeChoices(), 0);
    b.addFloat ("tuning_masterTune", "Master Tune", 400.0f, 480.0f, 0.1f, 1.0f, 440.0f, "Hz");
    b.addFloat ("tuning_octaveStretch", "Octave Stretch", 0.95f, 1.25f, 0.001f, 1.0f, 1.0f);
    b.addFloat ("tuning_pitchBendRange", "Pitch Bend Range", 1.0f, 48.0f, 1.0f, 1.0f, 2.0f, "st");
    b.addChoice ("tuning_temperamentPreset", "Temperament", temperamentChoices(), 8);
    b.addFloat ("stereoSpread", "Stereo Spread", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    b.addFloat ("spacing", "Spacing", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    b.addFloat ("inversion", "Inversion", 0.0f, 1.0f, 0.01f, 1.0f, 0.3f);
    b.addFloat ("timingRandom", "Timing Random", 0.0f, 100.0f, 0.1f, 1.0f, 10.0f, "ms");
    b.addFloat ("detuneRandom", "Detune Random", 0.0f, 50.0f, 0.1f, 1.0f, 5.0f, "cents");
    b.addChoice ("wavetableBank", "Wavetable A", wavetableBankChoices(), 0);
    b.addFloat ("wavetablePos", "Position A", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    b.addChoice ("wavetableBank2", "Wavetable B", wavetableBankChoices(), 1);
    b.addFloat ("wavetablePos2", "Position B", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    b.addFloat ("gainA", "Gain A", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f);
    b.addFloat ("gainB", "Gain B", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    b.addFloat ("lfoRate", "LFO Rate A", 0.01f, 20.0f, 0.01f, 0.3f, 0.5f, "Hz");
    b.addFloat ("lfoRate2", "LFO Rate B", 0.01f, 20.0f, 0.01f, 0.3f, 0.5f, "Hz");
    b.addFloat ("lfoDepth", "LFO Depth A", 0.0f, 1.0f, 0.01f, 1.0f, 0.25f);
    b.addFloat ("lfoDepth2", "LFO Depth B", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    b.addFloat ("attackTime", "Attack", 0.001f, 5.0f, 0.001f, 0.3f, 0.5f, "s");
    b.addFloat ("releaseTime", "Release", 0.01f, 10.0f, 0.01f, 0.4f, 2.0f, "s");
    b.addFloat ("decayTime", "Decay", 0.01f, 5.0f, 0.001f, 0.3f, 0.1f, "s");
    b.addFloat ("sustainLevel", "Sustain", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f);
    b.addFloat ("filterCutoff", "Filter Cutoff", 20.0f, 20000.0f, 1.0f, 0.25f, 8000.0f, "Hz");
    b.addFloat ("filterLfoDepth", "Filter LFO Depth", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    b.addFloat ("velocityToFilter", "Velocity to Filter", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    b.addFloat ("masterVolume", "Master Volume", 0.0f, 1.26f, 0.01f, 1.0f, 1.0f);
    b.addBool ("chorusBypass", "Chorus Bypass", false);
    b.addFloat ("chorusRate", "Chorus Rate", 0.1f, 10.0f, 0.01f, 0.4f, 1.0f);
    b.addFloat ("chorusDepth", "Chorus Depth", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    b.addFloat ("chorusMix", "Chorus Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f);
    b.addBool ("delayBypass", "Delay Bypass", false);
    b.addFloat ("delayTime", "Delay Time", 0.001f, 2.0f, 0.001f, 0.35f, 0.375f);
    b.addFloat ("delayFeedback", "Delay Feedback", 0.0f, 0.95f, 0.001f, 1.0f, 0.3f);
    b.addChoice ("delayMode", "Delay Mode", delayModeChoices(), 0);
    b.addFloat ("delayMix", "Delay Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f);
    b.addBool ("eqBypass", "EQ Bypass", false);
    b.addFloat ("eqLowGain", "EQ Low Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    b.addFloat ("eqMidGain", "EQ Mid Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    b.addFloat ("eqMidFreq", "EQ Mid Freq", 200.0f, 8000.0f, 0.1f, 0.35f, 1000.0f);
    b.addFloat ("eqHighGain", "EQ High Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    b.addBool ("reverbBypass", "Reverb Bypass", false);
    b.addFloat ("reverbSize", "Reverb Size", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    b.addFloat ("reverbDamp", "Reverb Damping", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    b.addFloat ("reverbPredelay", "Reverb Pre-delay", 0.0f, 200.0f, 0.1f, 0.5f, 20.0f);
    b.addFloat ("reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f);
    return std::move (b.params);
}

