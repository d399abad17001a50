// fuzz-events: the bytes are a script of what a host hands the processor between blocks: MIDI of
// every kind (system-exclusive messages of any length, MIDI Tuning Standard retunings, RPN and NRPN,
// MPE configuration, floods of bends and pressure), a CLAP host's note events and parameter values,
// NaN and infinity among them, and blocks of any size. Every sample must be finite, and once every
// key on every channel is let go and the pedals are up, every voice must be free or releasing.

#include "FuzzProcessor.h"

#include "plugin/PluginProcessor.h"
#include "../support/ProcessorProbe.h"

#include <limits>
#include <vector>

namespace
{
using fuzz::processor;

constexpr int maxBlock = 1100; // past the prepared size too: such blocks are rendered in slices
constexpr int preparedBlock = 512;

class Script
{
public:
    Script (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool done() const noexcept { return position >= size; }
    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }
    int u16() noexcept { return byte() | (byte() << 8); }

    // A value a host might send: one of the troublesome ones, or any bit pattern.
    float value() noexcept
    {
        static const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), 0.0f, 1.0f, -1.0f, 1.0e30f, 0.5f };
        const uint8_t k = byte();
        if (k < 8)
            return special[k];
        uint32_t bits = (uint32_t) byte() | ((uint32_t) byte() << 8) | ((uint32_t) byte() << 16) | ((uint32_t) byte() << 24);
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* data;
    size_t size, position = 0;
};

// Builds the scripts the seeds hold, in the reader's own terms.
struct ScriptWriter
{
    std::vector<uint8_t> bytes;
    void op (uint8_t code) { bytes.push_back (code); }
    void b (int v) { bytes.push_back ((uint8_t) v); }
    void u16 (int v) { b (v & 0xff); b (v >> 8); }
    void midi (int status, int d1, int d2, int offset) { op (0); b (status); b (d1); b (d2); u16 (offset); }
    void render (int samples) { op (6); u16 (samples); }
    void param (int index, uint8_t special) { op (5); b (index); b (special); b (0); }
    void note (int type, int id, int key, int channel) { op (4); b (type); b (0); b (id + 1); b (key + 1); b (channel + 1); b (4); u16 (0); }
};

juce::MidiBuffer& midi()
{
    static juce::MidiBuffer buffer;
    return buffer;
}

juce::AudioBuffer<float>& audio()
{
    static juce::AudioBuffer<float> buffer (2, maxBlock);
    return buffer;
}

void render (int samples)
{
    auto& p = processor();
    auto& b = audio();
    b.setSize (2, samples, false, false, true);
    p.processBlock (b, midi());
    midi().clear();
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < samples; ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                fuzz::finding ("a sample that is not finite reached the output");
}

void addSysEx (const std::vector<uint8_t>& body, int offset)
{
    std::vector<uint8_t> message { 0xf0 };
    message.insert (message.end(), body.begin(), body.end());
    message.push_back (0xf7);
    midi().addEvent (message.data(), (int) message.size(), offset);
}

void play (Script& s)
{
    auto& p = processor();
    const auto& params = p.getParameters();
    while (! s.done())
    {
        switch (s.byte() % 9)
        {
            case 0: // any short message
            {
                const uint8_t bytes[] = { (uint8_t) (s.byte() | 0x80), s.byte(), s.byte() };
                midi().addEvent (bytes, 3, s.u16() % maxBlock);
                break;
            }
            case 1: // a system-exclusive message of any length and content
            {
                std::vector<uint8_t> body ((size_t) (s.u16() % 600));
                for (auto& x : body)
                    x = s.byte();
                addSysEx (body, s.u16() % maxBlock);
                break;
            }
            case 2: // a single-note retuning, well formed but for its values
            {
                const int count = s.byte() % 8;
                std::vector<uint8_t> body { 0x7f, (uint8_t) (s.byte() & 0x7f), 0x08, 0x02, (uint8_t) (s.byte() & 0x7f), (uint8_t) count };
                for (int i = 0; i < count * 4; ++i)
                    body.push_back (s.byte() & 0x7f);
                addSysEx (body, s.u16() % maxBlock);
                break;
            }
            case 3: // a flood of bends or pressure
            {
                const int kind = s.byte() % 3, channel = s.byte() % 16, count = s.byte();
                for (int i = 0; i < count; ++i)
                {
                    const int v = s.byte();
                    const auto m = kind == 0 ? juce::MidiMessage::pitchWheel (channel + 1, (v * 129) & 0x3fff)
                                 : kind == 1 ? juce::MidiMessage::channelPressureChange (channel + 1, v & 0x7f)
                                             : juce::MidiMessage::aftertouchChange (channel + 1, s.byte() & 0x7f, v & 0x7f);
                    midi().addEvent (m, i % maxBlock);
                }
                break;
            }
            case 4: // a CLAP host's note event
            {
                HostNoteEvent e;
                e.type = (HostNoteEvent::Type) (s.byte() % 4);
                e.expression = (NoteExpression) (s.byte() % 3);
                e.noteId = (int32_t) s.byte() - 1;
                e.key = (int16_t) ((int) s.byte() - 1);
                e.channel = (int16_t) ((int) s.byte() % 18 - 1);
                e.value = s.value();
                e.time = s.u16() % maxBlock;
                inside (p).synth.pendingNotes.add (e);
                break;
            }
            case 5: // a parameter value, stored as VST3 and LV2 do or with the host told
            {
                auto* param = params[s.byte() % params.size()];
                const float v = s.value();
                if (s.byte() & 1)
                {
                    param->setValue (v);
                    param->sendValueChangedMessageToListeners (v);
                }
                else
                {
                    param->setValueNotifyingHost (v);
                }
                break;
            }
            case 6:
                render (s.u16() % maxBlock);
                break;
            case 7: // an MPE zone, from the state's side or as its configuration message
            {
                const int members = s.byte() % 17;
                if (s.byte() & 1)
                    p.setMpeLowerZone (members);
                else
                    midi().addEvents (juce::MPEMessages::setLowerZone (members), 0, -1, 0);
                break;
            }
            case 8: // an RPN or NRPN with a data entry
            {
                const int channel = s.byte() % 16 + 1;
                const bool nrpn = s.byte() & 1;
                const int numbers[] = { nrpn ? 99 : 101, nrpn ? 98 : 100, 6, 38 };
                for (const int cc : numbers)
                    midi().addEvent (juce::MidiMessage::controllerEvent (channel, cc, s.byte() & 0x7f), 0);
                break;
            }
            default:
                break;
        }
    }
}

void releaseEverything()
{
    auto& p = processor();
    render (16); // whatever the script left queued
    // A note-off for every key a voice plays, on every channel (as a host lets go of what it
    // holds), and every pedal up.
    for (int channel = 1; channel <= 16; ++channel)
        for (const int pedal : { 64, 66, 67 })
            midi().addEvent (juce::MidiMessage::controllerEvent (channel, pedal, 0), 0);
    for (int i = 0; i < inside (p).synth.getNumVoices(); ++i)
        if (const int key = inside (p).synth.getVoice (i)->getCurrentlyPlayingNote(); key >= 0 && key < 128)
            for (int channel = 1; channel <= 16; ++channel)
                midi().addEvent (juce::MidiMessage::noteOff (channel, key), 0);
    HostNoteEvent off;
    off.type = HostNoteEvent::Type::off;
    off.noteId = -1;
    off.port = off.channel = off.key = -1;
    inside (p).synth.pendingNotes.add (off);
    render (64);

    for (int i = 0; i < inside (p).synth.getNumVoices(); ++i)
    {
        const auto* v = dynamic_cast<const WavetableVoice*> (inside (p).synth.getVoice (i));
        if (v != nullptr && v->isVoiceActive()
            && (v->isKeyDown() || v->isSustainPedalDown() || v->isSostenutoPedalDown() || ! v->isReleasing()))
            fuzz::finding ("a voice still sounds with every key and pedal let go: a stuck note");
    }
}

// Back to the fresh instrument, so that a finding replays alone.
void reset()
{
    auto& p = processor();
    inside (p).synth.pendingNotes.clear();
    midi().clear();
    auto& b = audio();
    b.setSize (2, 16, false, false, true);
    p.processBlockBypassed (b, midi());
    // Only what the input moved: every tuning parameter set sends the tuning worker to work.
    for (auto* param : p.getParameters())
        if (! juce::exactlyEqual (param->getValue(), param->getDefaultValue()))
            param->setValueNotifyingHost (param->getDefaultValue());
    p.applyPendingTuningChanges();
    if (inside (p).mtsEsp.isActive())
    {
        // Only a change of the instrument's own tuning ends what tuning messages retuned.
        p.getTuningEngine().setBuiltInPreset (EqualTemperament);
        p.getTuningEngine().setBuiltInPreset (JustIntonation);
        p.resetEnabledIntervals();
    }
    p.setMpeLowerZone (0);
    inside (p).synth.expression.reset();
    render (16);
}

void writeSeeds (const juce::File& folder)
{
    const auto save = [&folder] (const char* name, const ScriptWriter& w)
    { folder.getChildFile (name).replaceWithData (w.bytes.data(), w.bytes.size()); };

    ScriptWriter chord;
    for (int key : { 48, 52, 55, 60 })
        chord.midi (0x90, key, 100, 10);
    chord.render (512);
    for (int key : { 48, 52, 55, 60 })
        chord.midi (0x80, key, 0, 100);
    chord.render (256);
    save ("chord.bin", chord);

    ScriptWriter zeroLength;
    zeroLength.midi (0xb0, 64, 127, 0);
    zeroLength.midi (0x90, 60, 100, 5);
    zeroLength.midi (0x80, 60, 0, 5);
    zeroLength.note (0, 3, 64, 0);
    zeroLength.note (1, 3, 64, 0);
    zeroLength.midi (0xb0, 121, 0, 9);
    zeroLength.render (1);
    zeroLength.render (64);
    save ("zero-length.bin", zeroLength);

    ScriptWriter hostile;
    hostile.param (39, 4); // Delay Mix 1
    hostile.param (36, 0); // Delay Time NaN
    hostile.midi (0x90, 0, 127, 0);
    hostile.midi (0xe0, 0, 0, 100);
    hostile.render (1024);
    hostile.param (42, 2); // EQ Mid Gain -inf
    hostile.render (33);
    save ("hostile-values.bin", hostile);

    ScriptWriter retune;
    retune.op (2);
    retune.b (2);
    retune.b (0x7f);
    retune.b (0);
    for (int v : { 60, 61, 0x20, 0, 69, 69, 0x7f, 0x7f })
        retune.b (v);
    retune.u16 (0);
    retune.op (7);
    retune.b (15);
    retune.b (0);
    retune.midi (0x91, 60, 90, 3);
    retune.render (300);
    save ("retune-mpe.bin", retune);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    auto& p = processor();
    // Offline, every block waits for the tuning worker and the banks, so an input plays the same
    // whenever it runs.
    p.setNonRealtime (true);
    p.setRateAndBufferSizeDetails (48000.0, preparedBlock);
    p.prepareToPlay (48000.0, preparedBlock);
    midi().ensureSize (65536);
    reset();
    fuzz::writeSeedsIfAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    Script script (data, size);
    play (script);
    releaseEverything();
    reset();
    return 0;
}
