#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

class PresetManager;
class TuningEngine;
class TuningService;
struct IntervalSnapshot;

// What the editor reaches of the instrument, all on the message thread: the parameters the page's
// controls attach to, the presets and the tuning the page drives, and what the audio thread leaves
// for the page to show. Nothing else of the processor is reachable from the editor.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // The processor the parameters belong to: the editor is its editor, and a roll of the dice moves
    // the parameters through it, as the host sees any change.
    virtual juce::AudioProcessor& getAudioProcessor() noexcept = 0;
    virtual juce::AudioProcessorValueTreeState& getParameterTree() noexcept = 0;
    virtual PresetManager& getPresetManager() noexcept = 0;

    // Every change of the tuning goes through the service; the engine and the enabled degrees are
    // only read.
    virtual TuningService& getTuningService() noexcept = 0;
    virtual const TuningEngine& getTuning() const noexcept = 0;
    virtual IntervalSnapshot getEnabledDegrees() const = 0;
    virtual bool isMtsEspConnected() const = 0;
    virtual bool getFollowMtsEsp() const = 0;

    // Tells the host that something it saves changed without any parameter moving.
    virtual void notifyHostOfStateChange() = 0;

    // The voices, for the keys that sound.
    virtual juce::Synthesiser& getSynthesiser() noexcept = 0;
    // The two wavetable positions the last block played, after the LFOs.
    virtual std::pair<float, float> getModulatedPositions() const noexcept = 0;
};
