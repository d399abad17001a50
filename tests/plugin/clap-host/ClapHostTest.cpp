// Tessaline.clap as a CLAP host sees it: loaded from the build tree through the CLAP headers alone,
// played with note events, compared with tessaline-render, saved and restored, bent, shaped and
// stopped note by note.

#include "plugin/clap-host/ClapTestHost.h"
#include "support/AllocationCounter.h"
#include "support/WaitCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

using namespace ClapTestHost;

namespace
{
const char* const clapPath = TESSALINE_CLAP_PATH;
const char* const renderPath = TESSALINE_RENDER_PATH;

Module& module()
{
    static Module m (clapPath);
    return m;
}

//==============================================================================
// The state every comparison plays: nothing drawn at random is heard (no detune, timing, spread,
// layers or wave movement), a quick envelope, and no effects, so that two renders of the same notes
// agree sample for sample and the sum of two notes is the sum of each.
const char* const plainSoundXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>"
    "<PARAM id=\"detuneRandom\" value=\"0\"/><PARAM id=\"timingRandom\" value=\"0\"/>"
    "<PARAM id=\"spacing\" value=\"0\"/><PARAM id=\"inversion\" value=\"0\"/><PARAM id=\"stereoSpread\" value=\"0\"/>"
    "<PARAM id=\"lfoDepth\" value=\"0\"/><PARAM id=\"lfoDepth2\" value=\"0\"/>"
    "<PARAM id=\"attackTime\" value=\"0.01\"/><PARAM id=\"releaseTime\" value=\"0.05\"/>"
    "<PARAM id=\"chorusBypass\" value=\"1\"/><PARAM id=\"delayBypass\" value=\"1\"/>"
    "<PARAM id=\"eqBypass\" value=\"1\"/><PARAM id=\"reverbBypass\" value=\"1\"/>"
    "%EXTRA%</Parameters>";

// A saved state as the plug-in writes it: "VC2!", the text's length, the text and a zero.
std::vector<unsigned char> stateBlock (const std::string& extraParams = {})
{
    std::string xml = plainSoundXml;
    xml.replace (xml.find ("%EXTRA%"), 7, extraParams);
    std::vector<unsigned char> block { 'V', 'C', '2', '!' };
    const auto n = (uint32_t) xml.size();
    for (int i = 0; i < 4; ++i)
        block.push_back ((unsigned char) (n >> (8 * i)));
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

std::string textOf (const std::vector<unsigned char>& state)
{
    return state.size() > 8 ? std::string (state.begin() + 8, state.end()) : std::string();
}

// An instance playing the plain sound, with the wave banks built before the first note.
std::unique_ptr<Instance> plainInstance (const std::string& extraParams = {})
{
    auto instance = std::make_unique<Instance> (module());
    if (! instance->loadState (stateBlock (extraParams)))
        throw std::runtime_error ("the plain state did not load");
    InputEvents none;
    Audio warmUp;
    instance->process (none, warmUp);
    return instance;
}

//==============================================================================
// Measurements

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

double maxDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    double d = 0.0;
    for (size_t i = from; i < std::min ({ to, a.size(), b.size() }); ++i)
        d = std::max (d, (double) std::abs (a[i] - b[i]));
    return d;
}

double peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// The strongest spectral peaks of 2^14 samples from `from` on (Hann window, each peak refined
// between bins on the log magnitudes), ascending in frequency.
std::vector<double> strongestPeaks (const std::vector<float>& x, size_t from, size_t count)
{
    constexpr size_t n = 1 << 14;
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < n; ++i)
        a[i] = x[from + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n));

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto w = std::polar (1.0, -2.0 * M_PI / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> t (1.0);
            for (size_t k = 0; k < len / 2; ++k, t *= w)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }

    std::vector<double> m (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        m[i] = std::abs (a[i]) + 1.0e-20;
    const double binHz = sampleRate / (double) n;
    std::vector<size_t> peaks;
    for (auto i = (size_t) (20.0 / binHz); i < (size_t) (8000.0 / binHz); ++i)
        if (m[i] > m[i - 1] && m[i] >= m[i + 1])
            peaks.push_back (i);
    std::sort (peaks.begin(), peaks.end(), [&] (size_t p, size_t q) { return m[p] > m[q]; });
    peaks.resize (std::min (count, peaks.size()));

    std::vector<double> hz;
    for (auto i : peaks)
    {
        const double l = std::log (m[i - 1]), c = std::log (m[i]), r = std::log (m[i + 1]);
        const double d = l - 2.0 * c + r;
        hz.push_back (((double) i + (d < 0.0 ? 0.5 * (l - r) / d : 0.0)) * binHz);
    }
    std::sort (hz.begin(), hz.end());
    return hz;
}

double cents (double a, double b) { return 1200.0 * std::log2 (a / b); }

//==============================================================================
// tessaline-render: a MIDI file in, a 32-bit float WAV out.

void writeMidiFile (const std::string& path, int key, int velocity, double noteSeconds)
{
    // 480 ticks a beat at the default 120 beats a minute: 960 ticks a second.
    const auto ticks = (uint32_t) std::lround (noteSeconds * 960.0);
    std::vector<unsigned char> track { 0x00, 0x90, (unsigned char) key, (unsigned char) velocity };
    std::vector<unsigned char> delta;
    for (uint32_t v = ticks;; v >>= 7)
    {
        delta.insert (delta.begin(), (unsigned char) ((v & 0x7f) | (delta.empty() ? 0 : 0x80)));
        if (v < 0x80)
            break;
    }
    track.insert (track.end(), delta.begin(), delta.end());
    track.insert (track.end(), { 0x80, (unsigned char) key, 0x00, 0x00, 0xff, 0x2f, 0x00 });

    std::ofstream f (path, std::ios::binary);
    const unsigned char header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k' };
    f.write ((const char*) header, sizeof (header));
    const auto size = (uint32_t) track.size();
    const unsigned char sizeBytes[] = { (unsigned char) (size >> 24), (unsigned char) (size >> 16), (unsigned char) (size >> 8),
                                        (unsigned char) size };
    f.write ((const char*) sizeBytes, 4);
    f.write ((const char*) track.data(), (std::streamsize) track.size());
}

Audio readFloatWav (const std::string& path)
{
    std::ifstream f (path, std::ios::binary);
    std::vector<unsigned char> b ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    auto u32 = [&] (size_t at) { return (uint32_t) b[at] | (uint32_t) b[at + 1] << 8 | (uint32_t) b[at + 2] << 16 | (uint32_t) b[at + 3] << 24; };
    Audio audio;
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();)
    {
        const std::string id (b.begin() + (long) at, b.begin() + (long) at + 4);
        const uint32_t size = u32 (at + 4);
        if (id == "fmt ")
        {
            channels = b[at + 10] | b[at + 11] << 8;
            bits = b[at + 22] | b[at + 23] << 8;
        }
        else if (id == "data" && channels == 2 && bits == 32)
        {
            for (size_t i = 0; i + 8 <= size && at + 8 + i + 8 <= b.size(); i += 8)
            {
                float l, r;
                std::memcpy (&l, &b[at + 8 + i], 4);
                std::memcpy (&r, &b[at + 12 + i], 4);
                audio.left.push_back (l);
                audio.right.push_back (r);
            }
        }
        at += 8 + size + (size & 1);
    }
    return audio;
}

std::string scratchPath (const std::string& name)
{
    const char* tmp = std::getenv ("TMPDIR");
    return std::string (tmp != nullptr ? tmp : "/tmp") + "/tessaline-clap-" + std::to_string (getpid()) + "-" + name;
}

//==============================================================================
// Shorthands for the note patterns the tests play.

constexpr int64_t second = (int64_t) sampleRate;

// `key` from the start for `seconds`, then released, rendered for `total` seconds.
Audio playNote (Instance& p, int16_t key, double noteSeconds, double totalSeconds, int32_t id = 1)
{
    Audio audio;
    InputEvents in;
    in.noteOn (0, id, key, 100.0 / 127.0);
    const auto offAt = (int64_t) (noteSeconds * sampleRate);
    const auto total = (int64_t) (totalSeconds * sampleRate);
    while ((int64_t) audio.size() < total)
    {
        const auto blockStart = (int64_t) audio.size();
        if (offAt >= blockStart && offAt < blockStart + (int64_t) blockSize)
            in.noteOff ((uint32_t) (offAt - blockStart), id, key);
        p.process (in, audio);
        in.clear();
    }
    return audio;
}

//==============================================================================
// The parameters as the params extension lists them.

std::vector<clap_param_info> parameterList (const Instance& p)
{
    std::vector<clap_param_info> infos;
    if (const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS))
    {
        for (uint32_t i = 0; i < params->count (p.plugin); ++i)
        {
            clap_param_info info {};
            if (params->get_info (p.plugin, i, &info))
                infos.push_back (info);
        }
    }
    return infos;
}

clap_param_info parameterNamed (const Instance& p, const std::string& name)
{
    for (const auto& info : parameterList (p))
        if (name == info.name)
            return info;
    throw std::runtime_error ("no parameter named " + name);
}

double valueOf (const Instance& p, clap_id id)
{
    double value = std::nan ("");
    const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr || ! params->get_value (p.plugin, id, &value))
        return std::nan ("");
    return value;
}

bool allFinite (const Audio& audio, size_t from)
{
    for (size_t i = from; i < audio.size(); ++i)
        if (! std::isfinite (audio.left[i]) || ! std::isfinite (audio.right[i]))
            return false;
    return true;
}

//==============================================================================
// Event lists put together event by event, for events InputEvents would not write.

class EventList
{
public:
    void add (const clap_event_header* e) { events.push_back (e); }

    const clap_input_events* list()
    {
        in.ctx = this;
        in.size = [] (const clap_input_events* l) { return (uint32_t) static_cast<EventList*> (l->ctx)->events.size(); };
        in.get = [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
        {
            const auto& e = static_cast<EventList*> (l->ctx)->events;
            return i < e.size() ? e[i] : nullptr;
        };
        return &in;
    }

private:
    std::vector<const clap_event_header*> events;
    clap_input_events in {};
};

template <typename Event>
std::vector<unsigned char> bytesOf (const Event& e)
{
    std::vector<unsigned char> bytes (sizeof (Event));
    std::memcpy (bytes.data(), &e, sizeof (Event));
    return bytes;
}

// The first `size` bytes of an event, its header saying `size`, placed to end where a page nobody
// may read begins: whoever reads past the size the header declares faults at once, instead of
// finding whatever happens to lie there.
class EventAtPageEnd
{
public:
    EventAtPageEnd (const std::vector<unsigned char>& event, uint32_t size)
    {
        pageSize = (size_t) sysconf (_SC_PAGESIZE);
        void* m = mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::runtime_error ("no memory for an event");
        memory = static_cast<unsigned char*> (m);
        if (mprotect (memory + pageSize, pageSize, PROT_NONE) != 0)
            throw std::runtime_error ("cannot guard an event");
        auto* at = memory + pageSize - size;
        std::memcpy (at, event.data(), std::min<size_t> (size, event.size()));
        std::memcpy (at, &size, sizeof (size)); // clap_event_header::size comes first
        header = reinterpret_cast<const clap_event_header*> (at);
    }
    ~EventAtPageEnd() { munmap (memory, 2 * pageSize); }
    EventAtPageEnd (const EventAtPageEnd&) = delete;
    EventAtPageEnd& operator= (const EventAtPageEnd&) = delete;

    const clap_event_header* header = nullptr;

private:
    unsigned char* memory = nullptr;
    size_t pageSize = 0;
};
} // namespace

//==============================================================================
TEST (ClapHost, DescribesAnInstrumentWithEveryExtensionItNeeds)
{
    auto& m = module();
    EXPECT_TRUE (clap_version_is_compatible (m.entry->clap_version));
    ASSERT_EQ (m.factory->get_plugin_count (m.factory), 1u);
    const auto* d = m.factory->get_plugin_descriptor (m.factory, 0);
    EXPECT_STREQ (d->id, "com.brenvale.tessaline");
    EXPECT_STREQ (d->name, "Tessaline");
    EXPECT_STREQ (d->vendor, "Brenvale");
    std::vector<std::string> features;
    for (auto f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "instrument", "synthesizer", "stereo" }));
    EXPECT_EQ (m.factory->create_plugin (m.factory, host(), "com.example.other"), nullptr);

    Instance p (m);
    const auto* audioPorts = p.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (audioPorts, nullptr);
    EXPECT_EQ (audioPorts->count (p.plugin, true), 0u);
    ASSERT_EQ (audioPorts->count (p.plugin, false), 1u);
    clap_audio_port_info port {};
    ASSERT_TRUE (audioPorts->get (p.plugin, 0, false, &port));
    EXPECT_EQ (port.channel_count, 2u);

    const auto* notePorts = p.extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notePorts, nullptr);
    ASSERT_EQ (notePorts->count (p.plugin, true), 1u);
    clap_note_port_info notes {};
    ASSERT_TRUE (notePorts->get (p.plugin, 0, true, &notes));
    EXPECT_NE (notes.supported_dialects & CLAP_NOTE_DIALECT_CLAP, 0u);
    EXPECT_NE (notes.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    EXPECT_EQ (notes.preferred_dialect, (uint32_t) CLAP_NOTE_DIALECT_CLAP);

    const auto* voices = p.extension<clap_plugin_voice_info> (CLAP_EXT_VOICE_INFO);
    ASSERT_NE (voices, nullptr);
    clap_voice_info info {};
    ASSERT_TRUE (voices->get (p.plugin, &info));
    EXPECT_EQ (info.voice_count, 8u);
    EXPECT_EQ (info.voice_capacity, 8u);

    // The editor is offered for X11, embedded; creating it needs a display and the web engine,
    // which the editor's own end-to-end run covers.
    const auto* gui = p.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (p.plugin, CLAP_WINDOW_API_X11, false));

    EXPECT_NE (p.extension<clap_plugin_state> (CLAP_EXT_STATE), nullptr);
    EXPECT_NE (p.extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD), nullptr);
}

TEST (ClapHost, ParametersAreTheSameAsTheOtherFormats)
{
    // tessaline-render lists the processor's parameters as every format presents them: ID, quoted
    // name, range and default, in the host's order.
    const auto listing = scratchPath ("params.txt");
    ASSERT_EQ (std::system ((std::string ("\"") + renderPath + "\" --list-params > \"" + listing + "\"").c_str()), 0);
    std::ifstream f (listing);
    std::vector<std::pair<std::string, std::string>> expected; // ID, name
    std::map<std::string, double> defaults;
    for (std::string line; std::getline (f, line);)
    {
        const auto q1 = line.find ('"'), q2 = line.find ('"', q1 + 1), d = line.rfind ("default ");
        if (q1 == std::string::npos || q2 == std::string::npos || d == std::string::npos)
            continue;
        auto id = line.substr (0, line.find (' '));
        defaults[id] = std::atof (line.c_str() + d + 8);
        expected.emplace_back (id, line.substr (q1 + 1, q2 - q1 - 1));
    }
    std::remove (listing.c_str());
    ASSERT_EQ (expected.size(), 50u);

    Instance p (module());
    const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    ASSERT_EQ (params->count (p.plugin), 50u);
    std::vector<clap_id> ids;
    for (uint32_t i = 0; i < 50; ++i)
    {
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (p.plugin, i, &info));
        EXPECT_EQ (std::string (info.name), expected[i].second) << "parameter " << i;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << info.name;
        double value = -1.0;
        ASSERT_TRUE (params->get_value (p.plugin, info.id, &value));
        EXPECT_DOUBLE_EQ (value, info.default_value) << info.name;
        ids.push_back (info.id);
    }
    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end()) << "two parameters share a CLAP id";

    // A fresh instance saves every default in its own units, as the other formats do.
    auto savedValue = [&p] (const std::string& id)
    {
        const auto text = textOf (p.saveState());
        const auto at = text.find ("id=\"" + id + "\" value=\"");
        return at == std::string::npos ? std::nan ("") : std::atof (text.c_str() + at + id.size() + 13);
    };
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (savedValue (id), value, 1.0e-4 * std::max (1.0, std::abs (value))) << id;

    // Automation arrives normalised, as in VST3, and lands in the parameter in its own units: Master
    // Volume runs from 0 to 1.26, Filter Cutoff from 20 Hz to 20 kHz with a skew of 0.25.
    const auto idOf = [&] (const std::string& name)
    {
        for (uint32_t i = 0; i < 50; ++i)
        {
            clap_param_info info {};
            params->get_info (p.plugin, i, &info);
            if (name == info.name)
                return info.id;
        }
        return CLAP_INVALID_ID;
    };
    InputEvents in;
    Audio audio;
    in.parameter (0, idOf ("Master Volume"), 0.5);
    in.parameter (0, idOf ("Filter Cutoff"), 0.5);
    p.process (in, audio);
    double value = 0.0;
    ASSERT_TRUE (params->get_value (p.plugin, idOf ("Master Volume"), &value));
    EXPECT_NEAR (value, 0.5, 1.0e-6);
    EXPECT_NEAR (savedValue ("masterVolume"), 0.63, 1.0e-4);
    EXPECT_NEAR (savedValue ("filterCutoff"), 20.0 + 19980.0 * std::pow (0.5, 1.0 / 0.25), 1.0);
}

TEST (ClapHost, PlaysTheSameSoundAsTessalineRender)
{
    const std::string state = scratchPath ("state.bin"), midi = scratchPath ("note.mid"), wav = scratchPath ("note.wav");
    {
        const auto block = stateBlock();
        std::ofstream (state, std::ios::binary).write ((const char*) block.data(), (std::streamsize) block.size());
    }
    writeMidiFile (midi, 60, 100, 0.8);
    const auto command = std::string ("\"") + renderPath + "\" \"" + midi + "\" \"" + wav + "\" --bits 32f --tail 0.4 --state \""
                         + state + "\" --sample-rate 48000 --block-size 512 > /dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0);
    const auto reference = readFloatWav (wav);
    for (const auto& path : { state, midi, wav })
        std::remove (path.c_str());
    ASSERT_GE (reference.size(), (size_t) (1.1 * sampleRate));

    auto p = plainInstance();
    const auto played = playNote (*p, 60, 0.8, 1.2);

    // Level over the held note, within a tenth of a decibel.
    const size_t from = second / 10, to = second * 3 / 4;
    const double level = rms (played.left, from, to) + rms (played.right, from, to);
    const double referenceLevel = rms (reference.left, from, to) + rms (reference.right, from, to);
    ASSERT_GT (referenceLevel, 1.0e-3);
    EXPECT_NEAR (20.0 * std::log10 (level / referenceLevel), 0.0, 0.1);

    // The same partials, within a cent.
    const auto peaks = strongestPeaks (played.left, second / 10, 12);
    const auto referencePeaks = strongestPeaks (reference.left, second / 10, 12);
    ASSERT_EQ (peaks.size(), referencePeaks.size());
    for (size_t i = 0; i < peaks.size(); ++i)
        EXPECT_NEAR (cents (peaks[i], referencePeaks[i]), 0.0, 1.0) << referencePeaks[i] << " Hz";

    // Released, the note is gone by the end as it is in the file.
    EXPECT_LT (peakOf (played.left, (size_t) second * 11 / 10, played.size()), 1.0e-4);
}

TEST (ClapHost, SavedStateRestoresIntoASecondInstanceAndRendersIdentically)
{
    // A sound far from the defaults in every section the state carries.
    auto first = plainInstance ("<PARAM id=\"wavetableBank\" value=\"10\"/><PARAM id=\"filterCutoff\" value=\"900\"/>"
                                "<PARAM id=\"masterVolume\" value=\"0.6\"/><PARAM id=\"voicingMode\" value=\"4\"/>"
                                "<PARAM id=\"tuning_temperamentPreset\" value=\"0\"/>");
    const auto saved = first->saveState();
    ASSERT_EQ (textOf (saved).substr (0, 5), "<?xml");

    auto second = std::make_unique<Instance> (module());
    ASSERT_TRUE (second->loadState (saved));
    EXPECT_EQ (second->saveState(), saved);
    InputEvents none;
    Audio warmUp;
    second->process (none, warmUp);

    const auto a = playNote (*first, 57, 0.5, 0.7);
    const auto b = playNote (*second, 57, 0.5, 0.7);
    ASSERT_GT (rms (a.left, 0, a.size()), 1.0e-3);
    EXPECT_EQ (maxDifference (a.left, b.left, 0, a.size()), 0.0);
    EXPECT_EQ (maxDifference (a.right, b.right, 0, a.size()), 0.0);

    // Against the plain sound the difference is plain to hear.
    auto plain = plainInstance();
    const auto c = playNote (*plain, 57, 0.5, 0.7);
    EXPECT_GT (maxDifference (a.left, c.left, 0, a.size()), 1.0e-2);

    // Bytes that are not a state change nothing.
    EXPECT_FALSE (second->loadState ({}));
    second->loadState ({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' });
    EXPECT_EQ (second->saveState(), saved);
}

TEST (ClapHost, TuningExpressionBendsTheWholeChordByTheAskedAmount)
{
    auto plain = plainInstance();
    const auto unbent = playNote (*plain, 60, 1.0, 0.6);
    const auto partials = strongestPeaks (unbent.left, second / 5, 24);
    ASSERT_EQ (partials.size(), 24u);

    for (double semitones : { 1.0, -0.5, 2.25, -7.0 })
    {
        auto p = plainInstance();
        InputEvents in;
        Audio audio;
        in.noteOn (0, 5, 60, 100.0 / 127.0);
        in.expression (0, CLAP_NOTE_EXPRESSION_TUNING, 5, 60, semitones);
        // Aimed at another note, an expression changes nothing here.
        in.expression (0, CLAP_NOTE_EXPRESSION_TUNING, 6, 60, 12.0);
        p->render (in, audio, second * 6 / 10);

        // Every strong partial of the bent chord is one of the unbent chord's, moved by the amount
        // asked. (Which partials are strongest shifts a little as the tables' band limits move.)
        const auto bent = strongestPeaks (audio.left, second / 5, 8);
        ASSERT_EQ (bent.size(), 8u);
        for (double hz : bent)
        {
            double nearest = 1.0e9;
            for (double r : partials)
                nearest = std::min (nearest, std::abs (cents (hz, r) - 100.0 * semitones));
            EXPECT_LT (nearest, 1.0) << semitones << " semitones: a partial at " << hz << " Hz";
        }
    }
}

TEST (ClapHost, VolumeAndPanExpressionsShapeTheirOwnNoteOnly)
{
    // Two notes, each played alone and both together; the sum of two notes is the sum of each, so a
    // note's expression shows as exactly its own share changing.
    constexpr int16_t low = 48, high = 67;
    auto playBoth = [&] (const std::function<void (InputEvents&)>& shape)
    {
        auto p = plainInstance();
        InputEvents in;
        Audio audio;
        in.noteOn (0, 1, low, 100.0 / 127.0);
        in.noteOn (0, 2, high, 100.0 / 127.0);
        shape (in);
        p->render (in, audio, second / 2);
        return audio;
    };
    const auto lowAlone = [&] { auto p = plainInstance(); return playNote (*p, low, 1.0, 0.5); }();
    const auto both = playBoth ([] (InputEvents&) {});
    const size_t from = second / 20, to = second / 2;
    ASSERT_GT (maxDifference (both.left, lowAlone.left, from, to), 1.0e-2);

    struct Case
    {
        const char* what;
        clap_note_expression expression;
        double value;
        bool leftIsLowAlone, rightIsLowAlone; // else that side is both notes as they are
    };
    const Case cases[] = {
        { "high note silenced", CLAP_NOTE_EXPRESSION_VOLUME, 0.0, true, true },
        { "high note at unity", CLAP_NOTE_EXPRESSION_VOLUME, 1.0, false, false },
        { "high note hard left", CLAP_NOTE_EXPRESSION_PAN, 0.0, false, true },
        { "high note hard right", CLAP_NOTE_EXPRESSION_PAN, 1.0, true, false },
        { "high note centred", CLAP_NOTE_EXPRESSION_PAN, 0.5, false, false },
    };
    for (const auto& c : cases)
    {
        const auto shaped = playBoth ([&] (InputEvents& in) { in.expression (0, c.expression, 2, high, c.value); });
        const auto& left = c.leftIsLowAlone ? lowAlone.left : both.left;
        const auto& right = c.rightIsLowAlone ? lowAlone.right : both.right;
        EXPECT_LT (maxDifference (shaped.left, left, from, to), 1.0e-5) << c.what;
        EXPECT_LT (maxDifference (shaped.right, right, from, to), 1.0e-5) << c.what;
    }

    // Half the volume is half the note's share, with the other note untouched.
    const auto half = playBoth ([] (InputEvents& in) { in.expression (0, CLAP_NOTE_EXPRESSION_VOLUME, 2, high, 0.5); });
    std::vector<float> highShare (to), halfShare (to);
    for (size_t i = from; i < to; ++i)
    {
        highShare[i] = both.left[i] - lowAlone.left[i];
        halfShare[i] = half.left[i] - lowAlone.left[i];
    }
    EXPECT_NEAR (20.0 * std::log10 (rms (halfShare, from, to) / rms (highShare, from, to)), -6.02, 0.05);
}

TEST (ClapHost, EveryNoteThatStopsSoundingIsReportedOnceWithItsId)
{
    auto p = plainInstance();
    const int64_t start = p->position;
    InputEvents in;
    Audio audio;
    // Note 11 released at 0.1 s (50 ms release), note 12 choked at 0.1 s, note 13 never released; a
    // MIDI note on channel 2 released with note 11 ends without an id.
    in.noteOn (0, 11, 60, 0.8);
    in.noteOn (0, 12, 64, 0.8, 3);
    in.noteOn (0, 13, 67, 0.8);
    in.midi (0, 0x91, 72, 100);
    p->process (in, audio);
    in.clear();
    p->render (in, audio, second / 10 - blockSize);
    in.noteOff (0, 11, 60);
    in.midi (0, 0x81, 72, 0);
    in.choke (0, 12, -1, -1);
    const int64_t stopAt = p->position;
    p->render (in, audio, second / 5);

    std::map<int32_t, std::vector<NoteEnd>> ends;
    for (const auto& e : p->out.ends)
        ends[e.noteId].push_back (e);
    ASSERT_EQ (ends.count (13), 0u) << "a held note was reported as ended";
    ASSERT_EQ (ends[-1].size(), 1u);
    EXPECT_EQ (ends[-1][0].key, 72);
    EXPECT_EQ (ends[-1][0].channel, 1);
    ASSERT_EQ (ends[11].size(), 1u);
    ASSERT_EQ (ends[12].size(), 1u);
    EXPECT_EQ (ends[11][0].key, 60);
    EXPECT_EQ (ends[11][0].channel, 0);
    EXPECT_EQ (ends[12][0].key, 64);
    EXPECT_EQ (ends[12][0].channel, 3);
    // The choke ends its note in its own block; the release lasts its 50 ms.
    EXPECT_LT (ends[12][0].sample, stopAt + (int64_t) blockSize);
    EXPECT_GE (ends[11][0].sample, stopAt + second / 25);
    EXPECT_LT (ends[11][0].sample, stopAt + second / 10);
    EXPECT_GT (start, 0);

    // With note 13 and seven more every voice is busy: a ninth note takes one of them over, and the
    // note that voice played ends there.
    p->out.ends.clear();
    for (int16_t i = 0; i < 7; ++i)
        in.noteOn (0, 20 + i, (int16_t) (40 + i), 0.8);
    p->process (in, audio);
    in.clear();
    ASSERT_TRUE (p->out.ends.empty());
    in.noteOn (100, 30, 80, 0.8);
    const int64_t ninthAt = p->position + 100;
    p->process (in, audio);
    ASSERT_EQ (p->out.ends.size(), 1u);
    const auto stolen = p->out.ends[0];
    EXPECT_TRUE (stolen.noteId == 13 || (stolen.noteId >= 20 && stolen.noteId < 27)) << stolen.noteId;
    EXPECT_EQ (stolen.key, stolen.noteId == 13 ? 67 : 40 + stolen.noteId - 20);
    EXPECT_LE (stolen.sample, ninthAt);
    EXPECT_GE (stolen.sample, ninthAt - (int64_t) blockSize + 1);
}

TEST (ClapHost, EveryNoteOfACrowdedBlockIsPlayedAndItsEndReported)
{
    // Every key on every channel, each note with its id: started a few hundred to a call or all in
    // one, and then all released in one call, at one sample or spread over the block. More note
    // events than the processor holds for one block, and more ends than it keeps for one.
    constexpr int numNotes = 16 * 128;
    struct Case
    {
        const char* what;
        int onsPerCall;
        bool spread;
    };
    const Case cases[] = {
        { "256 note-ons a call, every note-off at one sample", 256, false },
        { "256 note-ons a call, the note-offs spread over the block", 256, true },
        { "every note-on in one call and every note-off in one call, each at one sample", numNotes, false },
        { "every note-on in one call and every note-off in one call, spread over the block", numNotes, true },
    };
    for (const auto& c : cases)
    {
        auto p = plainInstance();
        p->out.ends.reserve (4 * numNotes);
        InputEvents in;
        Audio audio;
        std::vector<std::string> misplacedEnds;
        auto process = [&]
        {
            const auto before = p->out.ends.size();
            const int64_t start = p->position;
            p->process (in, audio);
            in.clear();
            for (size_t i = before; i < p->out.ends.size(); ++i)
            {
                const auto at = p->out.ends[i].sample;
                if (at < start || at >= start + (int64_t) blockSize || (i > 0 && at < p->out.ends[i - 1].sample))
                    misplacedEnds.push_back ("note " + std::to_string (p->out.ends[i].noteId) + " at " + std::to_string (at)
                                             + " in the call from " + std::to_string (start));
            }
        };
        auto timeOf = [&] (int i, int perCall) { return c.spread ? (uint32_t) ((i % perCall) * (int) blockSize / perCall) : 0u; };

        for (int i = 0; i < numNotes; ++i)
        {
            in.noteOn (timeOf (i, c.onsPerCall), i, (int16_t) (i % 128), 0.8, (int16_t) (i / 128));
            if ((i + 1) % c.onsPerCall == 0)
                process();
        }
        for (int b = 0; b < 10; ++b)
            process();
        ASSERT_GT (peakOf (audio.left, audio.size() - blockSize, audio.size()), 1.0e-3) << c.what;

        for (int i = 0; i < numNotes; ++i)
            in.noteOff (timeOf (i, numNotes), i, (int16_t) (i % 128), (int16_t) (i / 128));
        const size_t released = audio.size();
        process();
        while (audio.size() < released + (size_t) second / 2)
            process();

        std::vector<int> endsOf (numNotes);
        for (const auto& e : p->out.ends)
        {
            ASSERT_TRUE (e.noteId >= 0 && e.noteId < numNotes) << c.what << ": an end for note " << e.noteId;
            EXPECT_EQ (e.key, e.noteId % 128) << c.what;
            EXPECT_EQ (e.channel, e.noteId / 128) << c.what;
            ++endsOf[(size_t) e.noteId];
        }
        EXPECT_EQ (std::count (endsOf.begin(), endsOf.end(), 0), 0) << c.what << ": notes never reported ended";
        EXPECT_EQ (std::count_if (endsOf.begin(), endsOf.end(), [] (int n) { return n > 1; }), 0)
            << c.what << ": notes reported ended more than once";
        EXPECT_TRUE (misplacedEnds.empty()) << c.what << ": ends outside their call or out of order, the first "
                                            << (misplacedEnds.empty() ? std::string() : misplacedEnds.front());
        // The release lasts 50 ms.
        EXPECT_EQ (peakOf (audio.left, released + (size_t) second / 5, audio.size()), 0.0) << c.what;
        EXPECT_EQ (peakOf (audio.right, released + (size_t) second / 5, audio.size()), 0.0) << c.what;
    }
}

TEST (ClapHost, NotesOfACrowdedBlockStartAtTheirOwnSamples)
{
    // Two notes among thousands of expressions aimed at no note: the block is played in parts, and the
    // notes must sound exactly as they do alone, at samples 300 and 450. The first part ends at the
    // first note, which is the event after a full block's worth, and the second part at the second.
    constexpr uint32_t firstAt = 300, secondAt = 450;
    auto reference = plainInstance();
    InputEvents in;
    Audio alone;
    in.noteOn (firstAt, 1, 60, 0.8);
    in.noteOn (secondAt, 2, 67, 0.8);
    reference->render (in, alone, second / 5);
    ASSERT_GT (rms (alone.left, 0, alone.size()), 1.0e-3);

    auto p = plainInstance();
    auto nothing = [&] (uint32_t time) { in.expression (time, CLAP_NOTE_EXPRESSION_VOLUME, 999, -1, 0.0, -1); };
    constexpr int full = 1024;
    for (int i = 0; i < full; ++i)
        nothing ((uint32_t) i * firstAt / full);
    in.noteOn (firstAt, 1, 60, 0.8);
    for (int i = 0; i < full - 1; ++i)
        nothing (firstAt + (uint32_t) i * (secondAt - firstAt) / full);
    in.noteOn (secondAt, 2, 67, 0.8);
    for (int i = 0; i < full / 2; ++i)
        nothing (secondAt + (uint32_t) i * (blockSize - secondAt) / (full / 2));
    Audio crowded;
    p->render (in, crowded, second / 5);

    ASSERT_EQ (crowded.size(), alone.size());
    EXPECT_LT (maxDifference (crowded.left, alone.left, 0, alone.size()), 1.0e-6);
    EXPECT_LT (maxDifference (crowded.right, alone.right, 0, alone.size()), 1.0e-6);
}

TEST (ClapHost, ACallWithoutSamplesPlaysItsEvents)
{
    // A note started and later released by calls of no samples sounds as it does with both at the
    // start of the next block, and its end is reported.
    auto reference = plainInstance();
    InputEvents in;
    Audio expected;
    in.noteOn (0, 7, 62, 0.8);
    reference->render (in, expected, second / 5);
    in.noteOff (0, 7, 62);
    reference->render (in, expected, second / 5);

    auto p = plainInstance();
    Audio audio;
    in.noteOn (0, 7, 62, 0.8);
    p->process (in, audio, 0);
    in.clear();
    p->render (in, audio, second / 5);
    in.noteOff (0, 7, 62);
    p->process (in, audio, 0);
    in.clear();
    p->render (in, audio, second / 5);

    ASSERT_EQ (audio.size(), expected.size());
    ASSERT_GT (rms (expected.left, 0, expected.size() / 2), 1.0e-3);
    EXPECT_LT (maxDifference (audio.left, expected.left, 0, expected.size()), 1.0e-6);
    EXPECT_LT (maxDifference (audio.right, expected.right, 0, expected.size()), 1.0e-6);
    ASSERT_EQ (p->out.ends.size(), 1u);
    EXPECT_EQ (p->out.ends[0].noteId, 7);
}

TEST (ClapHost, EventsShorterThanTheirTypeAreIgnored)
{
    // A held note, then one event whose header declares fewer bytes than its type needs. Read in
    // full, each would be heard (the note released, silenced or joined by another, the volume
    // dropped); its missing bytes lie on a page nobody may read, so reading past the declared size
    // crashes. Each must leave the sound as it is without the event.
    auto probe = plainInstance();
    const auto volume = parameterNamed (*probe, "Master Volume").id;
    probe.reset();

    auto noteEvent = [] (uint16_t type, int32_t id, int16_t key)
    {
        clap_event_note e {};
        e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        e.note_id = id;
        e.channel = 0;
        e.key = key;
        e.velocity = 0.8;
        return bytesOf (e);
    };
    clap_event_note_expression silence {};
    silence.header = { sizeof (silence), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION, 0 };
    silence.expression_id = CLAP_NOTE_EXPRESSION_VOLUME;
    silence.note_id = 1;
    silence.key = 60;
    silence.value = 0.0;
    clap_event_param_value value {};
    value.header = { sizeof (value), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    value.param_id = volume;
    value.note_id = -1;
    value.port_index = value.channel = value.key = -1;
    value.value = 0.0;
    clap_event_param_mod mod {};
    mod.header = { sizeof (mod), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
    mod.param_id = volume;
    mod.note_id = -1;
    mod.port_index = mod.channel = mod.key = -1;
    mod.amount = -1.0;
    clap_event_param_gesture gesture {};
    gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0 };
    gesture.param_id = volume;
    clap_event_transport transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 120.0;
    clap_event_midi midiOff {};
    midiOff.header = { sizeof (midiOff), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
    midiOff.data[0] = 0x80;
    midiOff.data[1] = 60;
    // A real-time single-note retuning of key 60 a semitone up.
    static const uint8_t retune[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 61, 0x00, 0x00, 0xf7 };
    clap_event_midi_sysex sysex {};
    sysex.header = { sizeof (sysex), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 };
    sysex.buffer = retune;
    sysex.size = sizeof (retune);
    clap_event_midi2 midi2 {};
    midi2.header = { sizeof (midi2), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI2, 0 };
    midi2.data[0] = 0x40806000; // note-off, channel 1, key 60
    auto sysexWith = [&] (const uint8_t* buffer, uint32_t size)
    {
        auto e = sysex;
        e.buffer = buffer;
        e.size = size;
        return bytesOf (e);
    };

    struct Kind
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool asCallTransport = false; // the process call's transport rather than an event in its list
    };
    const Kind kinds[] = {
        { "note-off of the held note", noteEvent (CLAP_EVENT_NOTE_OFF, 1, 60) },
        { "note-on of another key", noteEvent (CLAP_EVENT_NOTE_ON, 2, 67) },
        { "choke of the held note", noteEvent (CLAP_EVENT_NOTE_CHOKE, 1, 60) },
        { "volume expression of nothing for the held note", bytesOf (silence) },
        { "master volume 0", bytesOf (value) },
        { "master volume modulated down", bytesOf (mod) },
        { "gesture on master volume", bytesOf (gesture) },
        { "transport among the events", bytesOf (transport) },
        { "transport of the call", bytesOf (transport), true },
        { "MIDI note-off of the held key", bytesOf (midiOff) },
        { "MIDI retuning of the held key", bytesOf (sysex) },
        { "MIDI 2 note-off of the held key", bytesOf (midi2) },
    };

    auto play = [] (const clap_event_header* event, bool asCallTransport)
    {
        auto p = plainInstance();
        InputEvents in;
        Audio audio;
        in.noteOn (0, 1, 60, 0.8);
        p->render (in, audio, second / 10);
        EventList list;
        if (asCallTransport)
            p->transport = reinterpret_cast<const clap_event_transport*> (event);
        else if (event != nullptr)
            list.add (event);
        p->process (list.list(), audio);
        p->transport = nullptr;
        p->render (in, audio, second / 5);
        return std::pair { audio, p->saveState() };
    };
    const auto [expected, expectedState] = play (nullptr, false);
    ASSERT_GT (rms (expected.left, expected.size() - blockSize, expected.size()), 1.0e-3);

    auto check = [&, &expected = expected, &expectedState = expectedState] (const std::string& what, const EventAtPageEnd& event, bool asCallTransport)
    {
        const auto [audio, state] = play (event.header, asCallTransport);
        EXPECT_EQ (maxDifference (audio.left, expected.left, 0, expected.size()), 0.0) << what;
        EXPECT_EQ (maxDifference (audio.right, expected.right, 0, expected.size()), 0.0) << what;
        EXPECT_EQ (state, expectedState) << what;
    };
    for (const auto& k : kinds)
    {
        const auto full = (uint32_t) k.bytes.size();
        // Shorter than a header, a bare header, and all but the last eight bytes (the event stays
        // aligned as hosts lay events out).
        for (uint32_t size : { 8u, (uint32_t) sizeof (clap_event_header), (full - 1) & ~7u })
            if (size < full)
                check (std::string (k.what) + ", " + std::to_string (size) + " of " + std::to_string (full) + " bytes",
                       EventAtPageEnd (k.bytes, size), k.asCallTransport);
    }

    // A system-exclusive event of full size with no bytes to take.
    const std::pair<const char*, std::vector<unsigned char>> emptySysex[] = {
        { "system exclusive without a buffer", sysexWith (nullptr, sizeof (retune)) },
        { "system exclusive of no bytes", sysexWith (retune, 0) },
    };
    for (const auto& [what, bytes] : emptySysex)
        check (what, EventAtPageEnd (bytes, (uint32_t) bytes.size()), false);
}

TEST (ClapHost, ParameterValuesThatAreNoNumbersOrOutOfRangeChangeNothingOrClamp)
{
    // Every parameter, while a note plays through every effect, sent values that are no numbers
    // (which must leave it as it was) and values far outside its range (which must land on the
    // nearer end); every sample that comes out must be a number.
    Instance p (module());
    const auto infos = parameterList (p);
    ASSERT_EQ (infos.size(), 50u);
    InputEvents in;
    Audio audio;
    for (const char* name : { "Delay Mix", "Reverb Mix", "Chorus Mix" })
    {
        const auto info = parameterNamed (p, name);
        in.parameter (0, info.id, info.max_value);
    }
    in.noteOn (0, 1, 60, 0.8);
    p.render (in, audio, second / 2);
    ASSERT_GT (rms (audio.left, audio.size() - blockSize, audio.size()), 1.0e-3);

    enum class Expect { unchanged, lowest, highest };
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, Expect> sent[] = {
        { std::nan (""), Expect::unchanged }, { inf, Expect::unchanged }, { -inf, Expect::unchanged },
        { -1.0e9, Expect::lowest },           { std::nan (""), Expect::unchanged },
        { 1.0e9, Expect::highest },           { inf, Expect::unchanged },
        { -inf, Expect::unchanged },
    };
    std::string firstNonFinite;
    for (const auto& info : infos)
    {
        const double original = valueOf (p, info.id);
        for (const auto& [value, expect] : sent)
        {
            const double before = valueOf (p, info.id);
            in.parameter (100, info.id, value);
            const size_t from = audio.size();
            p.process (in, audio);
            in.clear();
            const double after = valueOf (p, info.id);
            const double wanted = expect == Expect::unchanged ? before : expect == Expect::lowest ? info.min_value : info.max_value;
            EXPECT_EQ (after, wanted) << info.name << " sent " << value << " after " << before;
            if (firstNonFinite.empty() && ! allFinite (audio, from))
                firstNonFinite = std::string (info.name) + " sent " + std::to_string (value);
        }
        in.parameter (0, info.id, original);
        p.process (in, audio);
        in.clear();
    }
    EXPECT_TRUE (firstNonFinite.empty()) << "output not a number, first after " << firstNonFinite;

    const size_t from = audio.size();
    p.render (in, audio, second / 5);
    EXPECT_TRUE (allFinite (audio, from));
    EXPECT_GT (rms (audio.left, from, audio.size()), 1.0e-3) << "the held note no longer sounds";
}

TEST (ClapHost, ParameterEventsAreReadByTheirIdWhateverCookieTheyCarry)
{
    // A cookie is the host's to hand back as the plug-in gave it; one that is not (a stale or made-up
    // pointer) must not be followed: the event's id says which parameter it is, and an unknown id
    // with any cookie changes nothing.
    Instance p (module());
    const auto mix = parameterNamed (p, "Delay Mix");
    InputEvents in;
    Audio audio;
    void* const bogus = reinterpret_cast<void*> (uintptr_t { 0x10 });
    in.parameter (0, mix.id, mix.max_value, bogus);
    in.parameter (1, 0xfffffff0u, 0.5, bogus);
    in.modulation (2, mix.id, 0.25, bogus);
    in.modulation (3, 0xfffffff0u, 0.25, bogus);
    in.modulation (4, mix.id, std::numeric_limits<double>::infinity());
    in.noteOn (5, 1, 60, 0.8);
    p.process (in, audio);
    in.clear();
    EXPECT_EQ (valueOf (p, mix.id), mix.max_value);
    p.render (in, audio, second / 5);
    EXPECT_TRUE (allFinite (audio, 0));
}

TEST (ClapHost, EqMidFreqJumpingDownIsNoLouderThanItsSteadyState)
{
    // A loud chord through an EQ with every band at +12 dB (and the note's volume +12 dB), the mid
    // band's frequency jumping from 8000 Hz to 200 Hz in one automation step once the note has
    // settled. The 0.3 s after the jump may peak no more than 3 dB above the highest peak of the
    // same chord with the band at 200 Hz all along. How loud a jump rings depends on where in its
    // cycle the chord is, so it jumps at several moments with nothing drawn at random (both runs
    // then play the same voices), and once with random detune and timing.
    constexpr int settled = (int) (second / blockSize) + 1; // blocks of the note before the first jump
    constexpr int window = (int) (second * 3 / 10 / blockSize) + 1;
    // The chord's audio from its first block on; the band moves at the start of block `jumpBlock`.
    auto play = [] (int jumpBlock, bool random, int blocks)
    {
        Instance p (module());
        InputEvents in;
        Audio audio;
        for (const char* name : { "EQ Mid Gain", "EQ Low Gain", "EQ High Gain", "Master Volume", "Gain B", "Voice Count",
                                  "Complexity", "Filter Cutoff" })
        {
            const auto info = parameterNamed (p, name);
            in.parameter (0, info.id, info.max_value);
        }
        const auto midFreq = parameterNamed (p, "EQ Mid Freq");
        in.parameter (0, midFreq.id, jumpBlock >= 0 ? midFreq.max_value : midFreq.min_value);
        if (! random)
            for (const char* name : { "Timing Random", "Detune Random", "Spacing", "Inversion", "Stereo Spread", "LFO Depth A",
                                      "LFO Depth B" })
                in.parameter (0, parameterNamed (p, name).id, parameterNamed (p, name).min_value);
        Audio before;
        p.process (in, before);
        in.clear();

        in.noteOn (0, 1, 60, 0.8);
        for (int b = 0; b < blocks; ++b)
        {
            if (b == 1)
                in.expression (0, CLAP_NOTE_EXPRESSION_VOLUME, 1, 60, 4.0);
            if (b == jumpBlock)
                in.parameter (0, midFreq.id, midFreq.min_value);
            p.process (in, audio);
            in.clear();
        }
        return audio;
    };
    auto peakFrom = [] (const Audio& audio, int block, int blocks)
    {
        const auto from = (size_t) block * blockSize, to = from + (size_t) blocks * blockSize;
        return std::max (peakOf (audio.left, from, to), peakOf (audio.right, from, to));
    };
    auto expectNoLouder = [&] (double steadyPeak, const Audio& jumped, int jumpBlock, const char* what)
    {
        const double jumpedPeak = peakFrom (jumped, jumpBlock, window);
        EXPECT_LE (20.0 * std::log10 (jumpedPeak / steadyPeak), 3.0)
            << what << ", jump at block " << jumpBlock << ": steady peak " << steadyPeak << ", after the jump " << jumpedPeak;
    };

    constexpr int jumps = 6, apart = 7;
    const int steadyBlocks = jumps * apart + window;
    const double steady = peakFrom (play (-1, false, settled + steadyBlocks), settled, steadyBlocks);
    ASSERT_GT (steady, 0.1);
    for (int k = 0; k < jumps; ++k)
    {
        const int at = settled + k * apart;
        expectNoLouder (steady, play (at, false, at + window), at, "nothing random");
    }
    // Drawn at random, the voices are another chord in another instance: the steady state is the
    // same run's once the jump is long past, over two seconds (the slowest beat and the wave's
    // movement each come round in that time).
    const int settledAgain = settled + window + settled / 2, steadyRandomBlocks = 2 * settled;
    const auto random = play (settled, true, settledAgain + steadyRandomBlocks);
    const double steadyRandom = peakFrom (random, settledAgain, steadyRandomBlocks);
    ASSERT_GT (steadyRandom, 0.1);
    expectNoLouder (steadyRandom, random, settled, "random detune and timing");
}

TEST (ClapHost, ProcessAllocatesNothingAndNeverWaits)
{
    // Played live, as a host plays it: process on an audio thread of its own, not the thread that
    // created the plug-in (the framework treats that one as its message thread).
    Instance p (module(), false);
    ASSERT_TRUE (p.loadState (stateBlock()));
    const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);

    // The counter sees the module's allocations too: creating an instance makes plenty.
    {
        AllocationCounter::Scope creating;
        Instance other (module());
        EXPECT_GT (creating.count(), 0u);
    }

    // Everything a block may carry, prepared before the counting starts: notes with ids, every
    // expression the instrument takes, releases and chokes by id and by wildcard, automation of
    // every parameter (the tuning ones too) to two values in turn, and a crowd of events.
    std::vector<InputEvents> blocks (10);
    for (int16_t i = 0; i < 10; ++i)
        blocks[0].noteOn ((uint32_t) i * 40, 100 + i, (int16_t) (50 + i), 0.7);
    blocks[1].expression (10, CLAP_NOTE_EXPRESSION_TUNING, 105, 55, 0.75);
    blocks[1].expression (20, CLAP_NOTE_EXPRESSION_VOLUME, 106, 56, 0.5);
    blocks[1].expression (30, CLAP_NOTE_EXPRESSION_PAN, 107, 57, 0.1);
    blocks[2].noteOff (5, 105, 55);
    blocks[2].choke (6, 106, 56);
    blocks[3].noteOff (0, -1, -1, -1);
    for (uint32_t i = 0; i < params->count (p.plugin); ++i)
    {
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (p.plugin, i, &info));
        blocks[4].parameter (i, info.id, 0.3);
        blocks[6].parameter (i, info.id, 0.7);
    }
    blocks[5].noteOn (0, 200, 60, 0.9);
    // More note events than one block holds, so that the block is played in parts.
    for (int i = 0; i < 1500; ++i)
        blocks[7].expression ((uint32_t) i / 3, CLAP_NOTE_EXPRESSION_PAN, 999, -1, 0.5, -1);
    for (auto& b : blocks)
        b.list();

    size_t allocations = 0, waits = 0;
    std::thread audioThread ([&]
    {
        Audio audio;
        audio.left.reserve (256 * blockSize);
        audio.right.reserve (256 * blockSize);
        // Every path once before counting: a note, its release, a change of every parameter.
        for (int round = 0; round < 2; ++round)
            for (auto& b : blocks)
                p.process (b, audio);

        p.out.ends.clear();
        AllocationCounter::Scope allocating;
        WaitCounter::Scope waiting;
        for (auto& b : blocks)
            p.process (b, audio);
        for (int i = 0; i < 100; ++i)
            p.process (blocks[9], audio);
        allocations = allocating.count();
        waits = waiting.count();
    });
    audioThread.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (waits, 0u);
    EXPECT_GE (p.out.ends.size(), 10u) << "the notes played in the counted blocks";
}

TEST (ClapHost, FactoryPresetsAreDiscoveredAndLoadedByTheirKeys)
{
    // The host's side of preset discovery: it records the locations declared and the presets listed.
    struct Listing
    {
        std::vector<clap_preset_discovery_location> locations;
        std::vector<std::string> names, keys, pluginIds;
        std::vector<uint32_t> flags;
    } listing;

    const auto* discovery = static_cast<const clap_preset_discovery_factory*> (
        module().entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (discovery, nullptr);
    ASSERT_EQ (discovery->count (discovery), 1u);
    const auto* descriptor = discovery->get_descriptor (discovery, 0);
    ASSERT_NE (descriptor, nullptr);

    clap_preset_discovery_indexer indexer {};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "Tessaline test host";
    indexer.indexer_data = &listing;
    indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
    indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
    {
        static_cast<Listing*> (i->indexer_data)->locations.push_back (*l);
        return true;
    };
    indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
    indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

    EXPECT_EQ (discovery->create (discovery, &indexer, "com.example.other"), nullptr);
    const auto* provider = discovery->create (discovery, &indexer, descriptor->id);
    ASSERT_NE (provider, nullptr);
    ASSERT_TRUE (provider->init (provider));
    ASSERT_EQ (listing.locations.size(), 1u);
    EXPECT_EQ (listing.locations[0].kind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
    EXPECT_EQ (listing.locations[0].location, nullptr);
    EXPECT_NE (listing.locations[0].flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, 0u);

    clap_preset_discovery_metadata_receiver receiver {};
    receiver.receiver_data = &listing;
    receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, int32_t, const char* message) { ADD_FAILURE() << message; };
    receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key)
    {
        auto* l = static_cast<Listing*> (r->receiver_data);
        l->names.emplace_back (name);
        l->keys.emplace_back (key);
        return true;
    };
    receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
    {
        static_cast<Listing*> (r->receiver_data)->pluginIds.push_back (std::string (id->abi) + ":" + id->id);
    };
    receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* r, uint32_t flags)
    {
        static_cast<Listing*> (r->receiver_data)->flags.push_back (flags);
    };
    receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_description = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
    receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    ASSERT_TRUE (provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
    provider->destroy (provider);

    // The twelve factory presets, each for this plug-in.
    ASSERT_EQ (listing.names.size(), 12u);
    EXPECT_EQ (listing.pluginIds, std::vector<std::string> (12, "clap:com.brenvale.tessaline"));
    EXPECT_EQ (listing.flags, std::vector<uint32_t> (12, (uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));

    // Each key loads a sound of its own; the host is told which preset is in force.
    Instance p (module());
    const auto* presets = p.extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD);
    ASSERT_NE (presets, nullptr);
    std::vector<std::vector<unsigned char>> states;
    for (const auto& key : listing.keys)
    {
        ASSERT_TRUE (presets->from_location (p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str())) << key;
        states.push_back (p.saveState());
    }
    std::sort (states.begin(), states.end());
    EXPECT_EQ (std::unique (states.begin(), states.end()), states.end()) << "two presets left the same state";

    // A key it does not know, or a location it does not keep presets in, changes nothing.
    const auto before = p.saveState();
    EXPECT_FALSE (presets->from_location (p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "No Such Preset"));
    EXPECT_FALSE (presets->from_location (p.plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/nonexistent.xml", nullptr));
    EXPECT_EQ (p.saveState(), before);
}
