#pragma once

#include "plugin/PluginProcessor.h"

// The processor's workings, for the tests that pin how a block is made and what a restore leaves
// behind. Everything else reaches the processor through its interfaces (its public methods,
// EditorHost, PresetHost); this way in is the tests' alone.
struct ProcessorProbe
{
    explicit ProcessorProbe (TessalineAudioProcessor& p) noexcept
        : synth (p.synth), chordGenerator (p.chordGenerator), mtsEsp (p.mtsEsp), enabledIntervals (p.enabledIntervals),
          rawParameters (p.rawParameters), tuningChanges (p.tuningChanges), bankBuilder (p.bankBuilder), filter (p.filter),
          masterVolumeSmoothed (p.masterVolumeSmoothed), cutoffSmoothed (p.cutoffSmoothed), lfoPhaseA (p.lfoPhaseA),
          lfoIncrementA (p.lfoIncrementA), lfoPhaseB (p.lfoPhaseB), lfoIncrementB (p.lfoIncrementB),
          lastVelocity (p.lastVelocity), modulatedPositionA (p.modulatedPositionA), modulatedPositionB (p.modulatedPositionB)
    {
    }

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    TessalineSynthesiser& synth;
    ChordGenerator& chordGenerator;
    MtsEspTuning& mtsEsp;
    EnabledIntervalSet& enabledIntervals;
    RawParameters& rawParameters;
    TuningChangeQueue& tuningChanges;
    BankBuilder& bankBuilder;
    juce::dsp::StateVariableTPTFilter<float>& filter;
    Smoothed& masterVolumeSmoothed;
    Smoothed& cutoffSmoothed;
    double& lfoPhaseA;
    double& lfoIncrementA;
    double& lfoPhaseB;
    double& lfoIncrementB;
    std::atomic<float>& lastVelocity;
    std::atomic<float>& modulatedPositionA;
    std::atomic<float>& modulatedPositionB;
};

// `inside (p).synth`: the tests say where they look.
inline ProcessorProbe inside (TessalineAudioProcessor& p) noexcept { return ProcessorProbe (p); }
