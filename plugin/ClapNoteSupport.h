#pragma once

#include <clap-juce-extensions/clap-juce-extensions.h>

class TessalineSynthesiser;
namespace juce { class AudioProcessor; }

// What the instrument offers a CLAP host beyond the framework's model: note events with ids and
// per-note expressions (tuning, volume, pan) that reach one note's voice, note-end reports for the
// voices that finish, its voice count, and loading a factory preset by name. The other formats never
// call any of this; their notes come as MIDI.
//
// The wrapper calls canTakeEvent and handleDirectEvent for each of a block's note events before the
// block and addOutboundEventsToQueue after it, all on the audio thread: none allocates or locks.
class ClapNoteSupport : public clap_juce_extensions::clap_juce_audio_processor_capabilities
{
public:
    // Neither is used before the first call from the wrapper, so both may still be under construction.
    ClapNoteSupport (juce::AudioProcessor& processor, TessalineSynthesiser& synth) noexcept
        : owner (processor), noteSynth (synth) {}

    bool supportsNoteExpressions() override { return true; }
    bool supportsDirectEvent (uint16_t spaceId, uint16_t type) override;
    void handleDirectEvent (const clap_event_header_t* event, int sampleOffset) override;
    // False when the coming block's note events or the ends it may report could outgrow their lists,
    // so that the wrapper plays a crowded block in parts instead of losing notes or their ends.
    bool canTakeEvent (const clap_event_header_t* event, uint32_t eventsTaken) override;
    bool supportsOutboundEvents() override { return true; }
    void addOutboundEventsToQueue (const clap_output_events* out, const juce::MidiBuffer&, int sampleOffset) override;

    bool supportsVoiceInfo() override { return true; }
    bool voiceInfoGet (clap_voice_info* info) override;

    bool supportsPresetLoad() const noexcept override { return true; }
    // The factory presets, from the plug-in itself: the load key is the preset's name.
    bool presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept override;

private:
    juce::AudioProcessor& owner;
    TessalineSynthesiser& noteSynth;
};
