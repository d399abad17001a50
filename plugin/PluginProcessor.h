#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/ChorusStage.h"
#include "dsp/DelayProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/ReverbProcessor.h"
#include "plugin/BankBuilder.h"
#include "plugin/ClapNoteSupport.h"
#include "plugin/EditorHost.h"
#include "plugin/EnabledIntervals.h"
#include "plugin/RawParameters.h"
#include "plugin/TuningChangeQueue.h"
#include "plugin/TuningService.h"
#include "presets/PresetManager.h"
#include "synth/ChordGenerator.h"
#include "synth/TessalineSynthesiser.h"
#include "synth/WavetableVoice.h"
#include "tuning/MtsEspTuning.h"
#include "tuning/TuningEngine.h"

#include <atomic>
#include <thread>
#include <utility>

struct HostState;

class TessalineAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener,
                                public PresetHost,
                                public EditorHost,
                                public ClapNoteSupport
{
public:
    static constexpr int numVoices = 8;
    static constexpr int filterStepSamples = 32;

    TessalineAudioProcessor();
    ~TessalineAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // Silence, and nothing left sounding when the host brings the instrument back: the note-offs
    // of a bypassed stretch never arrive.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Publishes every degree of the current tuning as enabled and remembers the degree count.
    void resetEnabledIntervals();
    // Resets the enabled set when the tuning's degree count no longer matches it.
    void resetEnabledIntervalsIfDegreeCountChanged() override;
    void presetLoaded() override;
    // Applies the tuning parameters' changes still waiting for the worker, on the caller's thread
    // (never the audio thread). Changes made on the message thread need no call: they apply at once.
    void applyPendingTuningChanges();
    // Makes a read state the instrument's: every parameter it lists, the tuning, the project's choices.
    void applyState (const SavedState& state) override;
    // Restores a "Parameters" element (the XML of a saved state or of a preset file) as the host's
    // state restore does. False, changing nothing, for an element of any other kind.
    bool restoreStateFromXml (const juce::XmlElement& xml);
    // The state as getStateInformation writes it, less the project's own choices (following a
    // tuning master, the host's program), as XML: what a preset saves.
    std::unique_ptr<juce::XmlElement> createStateXml() override;

    // Tells the host that something it saves changed without any parameter moving (the tuning, the
    // enabled degrees, a loaded preset), so it marks the project as modified.
    void notifyHostOfStateChange() override;

    // MPE from the saved state's side: 0 plays every channel as a plain wheel channel, 1..15 forms a
    // lower zone with that many member channels. Taken by the next block; any thread.
    void setMpeLowerZone (int memberChannels);
    int getMpeLowerZone() const;

    // Following an MTS-ESP master (saved with the project, on by default); any thread.
    void setFollowMtsEsp (bool shouldFollow) { mtsEsp.setFollowMaster (shouldFollow); }
    bool getFollowMtsEsp() const override { return mtsEsp.getFollowMaster(); }
    bool isMtsEspConnected() const override { return mtsEsp.isMasterConnected(); }
    // The name of the tuning the keys play: the master's while it is followed, else the instrument's
    // own ("12-TET Standard" while the table is plain 12-TET). Message thread.
    juce::String getTuningName() const;

    // True when both banks the parameters select are built.
    bool areSelectedBanksReady() const { return bankBuilder.areSelectedBanksReady(); }

    //==============================================================================
    // What the editor reaches (EditorHost); the tools and the tests drive the instrument through the
    // same, as a user would. Message thread.
    juce::AudioProcessor& getAudioProcessor() noexcept override { return *this; }
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return parameters; }
    PresetManager& getPresetManager() noexcept override { return presetManager; }
    TuningService& getTuningService() noexcept override { return tuningService; }
    const TuningEngine& getTuning() const noexcept override { return tuningEngine; }
    IntervalSnapshot getEnabledDegrees() const override { return enabledIntervals.getPublished(); }
    juce::Synthesiser& getSynthesiser() noexcept override { return synth; }
    std::pair<float, float> getModulatedPositions() const noexcept override
    {
        return { modulatedPositionA.load (std::memory_order_relaxed), modulatedPositionB.load (std::memory_order_relaxed) };
    }

    //==============================================================================
    // For the tools, which set the instrument up offline: the engine Scala files load into (the
    // presets select temperaments on it too), and the seed of the chords' random timing, detuning,
    // octave layers and panning, so that the same settings render the same audio to the bit.
    TuningEngine& getTuningEngine() override { return tuningEngine; }
    void seedRandom (juce::int64 seed) { random.setSeed (seed); }

private:
    // Only the tests look further in (tests/support/ProcessorProbe.h).
    friend struct ProcessorProbe;

    PresetManager presetManager;
    TessalineSynthesiser synth;
    ChordGenerator chordGenerator;
    TuningEngine tuningEngine;
    MtsEspTuning mtsEsp { tuningEngine };

    double lfoPhaseA = 0.0, lfoIncrementA = 0.0, lfoPhaseB = 0.0, lfoIncrementB = 0.0;
    juce::dsp::StateVariableTPTFilter<float> filter;
    ChorusStage chorus;
    DelayProcessor delay;
    EQProcessor eq;
    ReverbProcessor reverb;
    juce::Random random;

    juce::AudioProcessorValueTreeState parameters;
    EnabledIntervalSet enabledIntervals;
    // Every change of the tuning goes through it; it tells the host and whoever shows the tuning.
    TuningService tuningService { tuningEngine, enabledIntervals, mtsEsp, [this] { notifyHostOfStateChange(); } };
    RawParameters rawParameters;
    // Builds the banks the parameters select and the blocks ask for, from the first prepareToPlay on.
    BankBuilder bankBuilder { rawParameters };
    // The Pitch Bend Range as the tree holds it: the voices' bends read it every block, whatever the
    // tuning listener does with it.
    std::atomic<float>* pitchBendRangeValue = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterVolumeSmoothed { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> cutoffSmoothed { 8000.0f };

    // Written by the audio thread, read by the editor.
    std::atomic<float> lastVelocity { 1.0f };
    std::atomic<float> modulatedPositionA { 0.5f }, modulatedPositionB { 0.5f };

    // The tuning parameters' changes, carried to the worker (or applied at once on the message thread).
    TuningChangeQueue tuningChanges { [this] (TuningChangeQueue::Parameter p, float v) { applyTuningParameter (p, v); } };

    const StateParameters& getStateParameters() override;
    // Everything a state saved now says, as the value the codec writes.
    HostState currentState();

    void applyTuningParameter (TuningChangeQueue::Parameter parameter, float newValue);
    // One block of at most the prepared size: the whole pipeline.
    // `notes` (the host's note events, times less `noteTimeOffset`) play at their samples too.
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, const HostNoteEvent* notes,
                      const HostNoteEvent* notesEnd, int noteTimeOffset);
    void renderBlocks (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);
    void updateVoices (const BlockParameters& p, double startA, double startB, const IntervalSnapshot& slot);
    void applyFilter (juce::dsp::AudioBlock<float> block, const BlockParameters& p, double startA);
    void applyEffects (juce::dsp::AudioBlock<float> block, const BlockParameters& p);
    void applyMasterVolume (juce::AudioBuffer<float>& buffer, float target);
    // Every voice, tail and filter state gone at once (bypass, a restored state).
    void silenceEverything();
    // The filter's and every effect's state cleared at once; their settings stay.
    void resetEffects();
    // An All Sound Off at `from`: the effects' tails fade out over a moment and are cleared.
    void clearTailsFrom (juce::AudioBuffer<float>& buffer, int from);
    // Lets go of the held keys when the host's transport stops (hosts do not always send the
    // note-offs of notes cut by the stop).
    void followTransport();

    // Hands the voices' update the two banks when they are built, else null (the voices then keep
    // theirs) after asking the builder for them; offline, it waits for them instead.
    std::pair<const float*, const float*> banksForBlock (int bankA, int bankB)
    {
        return bankBuilder.banksForBlock (bankA, bankB, isNonRealtime());
    }

    // Set by a state restore on any thread, taken by the next block.
    std::atomic<bool> silenceRequested { false };
    bool bypassed = false, transportPlaying = false;

    double currentSampleRate = 44100.0;
    int preparedBlockSize = 0;
    juce::MidiBuffer sliceMidi; // the events of one slice of an oversized block
    const std::vector<int> fallbackDegrees { 0 };
    std::thread::id messageThread; // the thread that built the processor, when it was the message thread
    std::vector<int> everyDegree; // 0 .. n-1 for an outside tuning's n keys per period; room for 128
    // What every voice plays the block with, and the enabled degrees it points at.
    VoiceBlockSettings voiceSettings;
    std::vector<int> blockDegrees;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessalineAudioProcessor)
};
