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
#include <map>
#include <sstream>
#include <thread>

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
    // expression the instrument takes, releases and chokes by id and by wildcard, and automation of
    // every parameter (the tuning ones too) to two values in turn.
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
