#pragma once

#include "plugin/PluginProcessor.h"
#include "synth/BankCache.h"
#include "support/ProcessorProbe.h"
#include "synth/WavetableData.h"

#include <cmath>
#include <limits>

// A processor with its own buffers, driven the way a host drives it.
struct ProcessorRig
{
    TessalineAudioProcessor p;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int maxBlock = 0;

    // Plain (unnormalised) value, as the host would send it; the parameter snaps it to its step.
    void set (const char* id, float value)
    {
        auto* param = p.getParameterTree().getParameter (id);
        jassert (param != nullptr);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The value the audio thread reads for a parameter.
    float raw (const char* id) { return p.getParameterTree().getRawParameterValue (id)->load(); }

    // Prepares with every bank built, so timing never decides what a test sees (the processor's own
    // builder would build each only as its blocks first ask for it).
    void prepare (double sampleRate, int maximumBlockSize)
    {
        maxBlock = maximumBlockSize;
        p.prepareToPlay (sampleRate, maximumBlockSize);
        buffer.setSize (2, maximumBlockSize);
        midi.ensureSize (8192);
        for (int bank = 0; bank < WavetableData::numBanks; ++bank)
            WavetableData::BankCache::getInstance().getBank (bank);
    }

    void noteOn (int key, int velocity, int offset = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), offset);
    }

    void noteOff (int key, int offset = 0) { midi.addEvent (juce::MidiMessage::noteOff (1, key), offset); }

    // Renders numSamples with whatever MIDI was queued; the MIDI is consumed.
    juce::AudioBuffer<float>& render (int numSamples)
    {
        buffer.setSize (2, numSamples, false, false, true);
        p.processBlock (buffer, midi);
        midi.clear();
        return buffer;
    }

    WavetableVoice& voice (int i) { return *static_cast<WavetableVoice*> (inside (p).synth.getVoice (i)); }

    WavetableVoice* voicePlaying (int key)
    {
        for (int i = 0; i < inside (p).synth.getNumVoices(); ++i)
            if (voice (i).getCurrentlyPlayingNote() == key)
                return &voice (i);
        return nullptr;
    }
};

// A sample the host can take: finite and, unless zero, a normal number.
inline bool isCleanSample (float x)
{
    return std::isfinite (x) && (juce::exactlyEqual (x, 0.0f) || std::abs (x) >= std::numeric_limits<float>::min());
}
