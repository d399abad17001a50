/*
 * Hosts a CLAP plug-in for tests: Module opens the shared library and its factory, Instance
 * creates, activates and starts the first plug-in the factory describes, and its process calls run
 * one block at a time. Each call takes an InputEvents list built by the test, writes stereo audio
 * into scratch buffers that are appended to an Audio, and gathers the note-end events the plug-in
 * sends into OutputEvents. Instance keeps a running sample position that serves as steady time and
 * turns block-relative event times into run-relative ones. An Instance must not outlive the Module
 * it was created from, as every call goes through that module's code.
 */
#pragma once

// A small CLAP host, written against the CLAP headers alone: it loads a .clap module, creates the
// plug-in, plays note events through it and collects the audio and the events it sends back.

#include <clap/clap.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ClapTestHost
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;

// The module, loaded once for the whole run: init and deinit pair up around every use.
class Module
{
public:
    explicit Module (const std::string& path)
    {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than partway
        // through a test.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error ("cannot load " + path + ": " + dlerror());
        entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
        // init runs only when clap_entry was found, thanks to the short-circuit, and a failed init
        // throws before any factory is asked for.
        if (entry == nullptr || ! entry->init (path.c_str()))
            throw std::runtime_error ("no usable clap_entry in " + path);
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            throw std::runtime_error ("no plug-in factory in " + path);
    }

    ~Module()
    {
        // Runs only for a Module whose constructor finished, so deinit is paired with exactly one
        // successful init.
        entry->deinit();
        // The module stays mapped: the framework inside keeps threads and singletons for the process.
    }

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;

private:
    void* handle = nullptr;
};

// The host side the plug-in sees: every request is accepted and ignored.
inline const clap_host* host()
{
    // Built once on first call; the four lambdas answer get_extension with no extension and do
    // nothing for restart, process and callback requests.
    static const clap_host h {
        CLAP_VERSION,
        nullptr,
        "Tessaline test host",
        "Brenvale",
        "",
        "1.0",
        [] (const clap_host*, const char*) -> const void* { return nullptr; },
        [] (const clap_host*) {},
        [] (const clap_host*) {},
        [] (const clap_host*) {},
    };
    return &h;
}

// Events the host hands a process call, in time order.
class InputEvents
{
public:
    // Events must be added in non-decreasing time order, as nothing here sorts them.
    void noteOn (uint32_t time, int32_t id, int16_t key, double velocity, int16_t channel = 0)
    {
        add (note (CLAP_EVENT_NOTE_ON, time, id, key, channel, velocity));
    }
    void noteOff (uint32_t time, int32_t id, int16_t key, int16_t channel = 0)
    {
        add (note (CLAP_EVENT_NOTE_OFF, time, id, key, channel, 0.0));
    }
    void choke (uint32_t time, int32_t id, int16_t key, int16_t channel = 0)
    {
        add (note (CLAP_EVENT_NOTE_CHOKE, time, id, key, channel, 0.0));
    }
    void expression (uint32_t time, clap_note_expression which, int32_t id, int16_t key, double value, int16_t channel = 0)
    {
        clap_event_note_expression e {};
        e.header = header (CLAP_EVENT_NOTE_EXPRESSION, sizeof (e), time);
        e.expression_id = which;
        e.note_id = id;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.value = value;
        add (e);
    }
    void midi (uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
    {
        clap_event_midi e {};
        e.header = header (CLAP_EVENT_MIDI, sizeof (e), time);
        e.port_index = 0;
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        add (e);
    }
    void parameter (uint32_t time, clap_id id, double value, void* cookie = nullptr)
    {
        clap_event_param_value e {};
        e.header = header (CLAP_EVENT_PARAM_VALUE, sizeof (e), time);
        e.param_id = id;
        e.cookie = cookie;
        // The -1 fields match any note, port, channel and key, so the value applies to the
        // parameter as a whole.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        add (e);
    }

    void modulation (uint32_t time, clap_id id, double amount, void* cookie = nullptr)
    {
        clap_event_param_mod e {};
        e.header = header (CLAP_EVENT_PARAM_MOD, sizeof (e), time);
        e.param_id = id;
        e.cookie = cookie;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.amount = amount;
        add (e);
    }

    void clear() { storage.clear(); offsets.clear(); }
    // Sets ctx on every call, so the list always points at this object even after it has been
    // moved or copied.
    const clap_input_events* list()
    {
        events.ctx = this;
        events.size = [] (const clap_input_events* l) { return (uint32_t) static_cast<InputEvents*> (l->ctx)->offsets.size(); };
        events.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
        {
            auto* self = static_cast<InputEvents*> (l->ctx);
            // An index past the end yields nullptr instead of reading outside storage.
            return i < self->offsets.size() ? reinterpret_cast<const clap_event_header*> (self->storage.data() + self->offsets[i])
                                            : nullptr;
        };
        return &events;
    }

private:
    static clap_event_header header (uint16_t type, size_t size, uint32_t time)
    {
        // Fields in header order: byte size, sample time within the block, core event space, type,
        // and no flags.
        return { (uint32_t) size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }
    static clap_event_note note (uint16_t type, uint32_t time, int32_t id, int16_t key, int16_t channel, double velocity)
    {
        clap_event_note e {};
        e.header = header (type, sizeof (e), time);
        e.note_id = id;
        e.port_index = 0;
        e.channel = channel;
        e.key = key;
        e.velocity = velocity;
        return e;
    }
    template <typename Event>
    void add (const Event& e)
    {
        // Every event on an 8-byte boundary, as the plug-in reads doubles from them.
        const size_t at = (storage.size() + 7) & ~size_t (7);
        // Growing storage can move it, so headers handed out by an earlier list get are invalid
        // after another add.
        storage.resize (at + sizeof (Event));
        std::memcpy (storage.data() + at, &e, sizeof (Event));
        offsets.push_back (at);
    }

    std::vector<unsigned char> storage;
    // Byte offset of each event in storage, in the order added; its size is the event count the
    // plug-in sees.
    std::vector<size_t> offsets;
    clap_input_events events {};
};

// The note-end events the plug-in sends, with the block they came in.
struct NoteEnd
{
    int64_t sample = 0; // from the start of the run
    int32_t noteId = -1;
    // Channel and key as the plug-in reported them, -1 when it gave no specific one.
    int16_t channel = -1, key = -1;
};

class OutputEvents
{
public:
    // Reserved ahead, so that collecting events allocates nothing while a block is measured.
    OutputEvents() { ends.reserve (1024); }

    // blockStart is the run position of the block about to be processed, used to turn each event's
    // block time into a run sample.
    const clap_output_events* list (int64_t blockStart)
    {
        start = blockStart;
        events.ctx = this;
        events.try_push = [] (const clap_output_events* l, const clap_event_header* e)
        {
            auto* self = static_cast<OutputEvents*> (l->ctx);
            // Only core-space note ends are kept, and once capacity is reached further ones are
            // dropped, so push_back never reallocates.
            if (e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_NOTE_END && self->ends.size() < self->ends.capacity())
            {
                const auto* n = reinterpret_cast<const clap_event_note*> (e);
                self->ends.push_back ({ self->start + e->time, n->note_id, n->channel, n->key });
            }
            // Reports success for every event, collected or not, so the plug-in never sees a
            // failed push.
            return true;
        };
        return &events;
    }

    std::vector<NoteEnd> ends;

private:
    int64_t start = 0;
    clap_output_events events {};
};

// Stereo audio, one vector per channel.
struct Audio
{
    std::vector<float> left, right;
    // Counts frames from the left channel; process always appends the same number to both
    // channels.
    size_t size() const { return left.size(); }
};

// One plug-in instance, active and processing from construction to destruction.
class Instance
{
public:
    explicit Instance (const Module& module, bool offline = true)
    {
        // Always instantiates the factory's first descriptor.
        const auto* descriptor = module.factory->get_plugin_descriptor (module.factory, 0);
        plugin = module.factory->create_plugin (module.factory, host(), descriptor->id);
        if (plugin == nullptr || ! plugin->init (plugin))
            throw std::runtime_error ("the plug-in did not initialise");
        if (offline)
            if (const auto* render = extension<clap_plugin_render> (CLAP_EXT_RENDER))
                render->set (plugin, CLAP_RENDER_OFFLINE);
        // Activated for blocks of 1 to blockSize frames, so every process call must pass frames no
        // larger than blockSize.
        if (! plugin->activate (plugin, sampleRate, 1, blockSize) || ! plugin->start_processing (plugin))
            throw std::runtime_error ("the plug-in did not start");
        // Scratch buffers the plug-in writes into; their size matches the maximum block given to
        // activate.
        left.resize (blockSize);
        right.resize (blockSize);
    }

    ~Instance()
    {
        // Shuts down in the reverse order of construction: stop processing, deactivate, then
        // destroy.
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        // Returns nullptr when the plug-in lacks the extension; callers check before use.
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // One block of `frames` samples with `in`'s events, appended to `audio`; the note ends to `out`.
    clap_process_status process (InputEvents& in, Audio& audio, uint32_t frames = blockSize)
    {
        // in.list() is taken fresh here, so its ctx points at `in` as it is now.
        return process (in.list(), audio, frames);
    }

    // The same with events from any list, such as one a test builds event by event.
    clap_process_status process (const clap_input_events* in, Audio& audio, uint32_t frames = blockSize)
    {
        float* channels[2] = { left.data(), right.data() };
        clap_audio_buffer output {};
        // Output only: the block has no audio inputs, and the plug-in writes both channels into
        // the scratch buffers.
        output.data32 = channels;
        output.channel_count = 2;

        clap_process p {};
        p.steady_time = position;
        p.frames_count = frames;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = in;
        // Position is read before it advances, so note ends are stamped with this block's start.
        p.out_events = out.list (position);
        p.transport = transport;
        const auto status = plugin->process (plugin, &p);
        // Only the first `frames` samples are copied, whatever the plug-in left in the rest of the
        // buffer.
        audio.left.insert (audio.left.end(), left.begin(), left.begin() + frames);
        audio.right.insert (audio.right.end(), right.begin(), right.begin() + frames);
        position += frames;
        return status;
    }

    // Whole blocks until `samples` more have been rendered, the first block with `in`'s events.
    void render (InputEvents& in, Audio& audio, int64_t samples)
    {
        // Rounds up to whole blocks: 1000 samples run blocks at 0 and 512, rendering 1024; zero or
        // negative renders nothing.
        for (int64_t done = 0; done < samples; done += blockSize)
        {
            process (in, audio);
            // Cleared after the first block, so later blocks get an empty list and `in` is empty
            // on return.
            in.clear();
        }
    }

    std::vector<unsigned char> saveState() const
    {
        std::vector<unsigned char> bytes;
        clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                              {
                                  auto* b = static_cast<std::vector<unsigned char>*> (s->ctx);
                                  // Takes every byte offered and reports the full size, so the
                                  // plug-in never sees a short write.
                                  b->insert (b->end(), (const unsigned char*) data, (const unsigned char*) data + size);
                                  return (int64_t) size;
                              } };
        const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
        // Throws when the plug-in has no state extension as well as when its save fails.
        if (state == nullptr || ! state->save (plugin, &stream))
            throw std::runtime_error ("the plug-in did not save its state");
        return bytes;
    }

    bool loadState (const std::vector<unsigned char>& bytes) const
    {
        struct Reader
        {
            const std::vector<unsigned char>* bytes;
            size_t at = 0;
        } reader { &bytes };
        clap_istream stream { &reader, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                              {
                                  auto* r = static_cast<Reader*> (s->ctx);
                                  // Gives at most what remains: with 10 bytes and 8 read, a
                                  // request for 4 returns 2, and once all are read it returns 0.
                                  const auto n = std::min<uint64_t> (size, r->bytes->size() - r->at);
                                  std::memcpy (buffer, r->bytes->data() + r->at, n);
                                  r->at += n;
                                  return (int64_t) n;
                              } };
        const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
        // False when the plug-in has no state extension or rejects the data.
        return state != nullptr && state->load (plugin, &stream);
    }

    const clap_plugin* plugin = nullptr;
    OutputEvents out;
    // Frames processed so far; passed as steady time and as the base for note-end samples.
    int64_t position = 0;
    const clap_event_transport* transport = nullptr; // handed to every process call

private:
    // Per-channel scratch of blockSize samples, reused by every process call.
    std::vector<float> left, right;
};
} // namespace ClapTestHost
