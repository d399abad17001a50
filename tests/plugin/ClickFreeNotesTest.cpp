#include <gtest/gtest.h>

#include "plugin/ProcessorTestRig.h"
#include "support/ClickDetector.h"
#include "synth/WavetableData.h"

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

struct NoteEvent
{
    int sample, key;
    bool on;
};

// A fresh processor, seeded so that every render of the same phrase draws the same chords.
// `automate`, when given, moves parameters before each block on the rendering thread, as a host's
// automation does.
juce::AudioBuffer<float> renderPhrase (const Settings& settings, const std::vector<NoteEvent>& events, int length,
                                       int blockSize, juce::int64 seed,
                                       const std::function<void (ProcessorRig&, int)>& automate = {})
{
    ProcessorRig r;
    for (const auto& [id, value] : settings)
        r.set (id, value);
    r.p.seedRandom (seed);
    r.prepare (48000.0, blockSize);

    juce::AudioBuffer<float> out (2, length);
    size_t next = 0;
    for (int pos = 0; pos < length; pos += blockSize)
    {
        const int n = std::min (blockSize, length - pos);
        for (; next < events.size() && events[next].sample < pos + n; ++next)
        {
            const auto& e = events[next];
            if (e.on)
                r.noteOn (e.key, 100, e.sample - pos);
            else
                r.noteOff (e.key, e.sample - pos);
        }
        if (automate)
            automate (r, pos / blockSize);
        const auto& block = r.render (n);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);
    }
    return out;
}

// Sine chords on the main layers only, the filter open, the positions still, no effect.
Settings sineChords (Settings extra)
{
    Settings s { { "wavetableBank", (float) WavetableData::sineBankIndex }, { "gainB", 0.0f }, { "spacing", 0.0f },
                 { "inversion", 0.0f }, { "lfoDepth", 0.0f }, { "filterCutoff", 20000.0f } };
    s.insert (s.end(), extra.begin(), extra.end());
    return s;
}

// `count` keys, one every `apart` samples, each let go after `held` samples (0: held to the end).
std::vector<NoteEvent> phrase (int count, int apart, int held)
{
    std::vector<NoteEvent> events;
    for (int i = 0; i < count; ++i)
    {
        const int key = 48 + (i * 5) % 30, start = 1000 + i * apart;
        events.push_back ({ start, key, true });
        if (held > 0)
            events.push_back ({ start + held, key, false });
    }
    std::stable_sort (events.begin(), events.end(), [] (const NoteEvent& a, const NoteEvent& b) { return a.sample < b.sample; });
    return events;
}
} // namespace

// Eight voices and long releases: any phrase of more than eight notes steals voices, and every
// sub-voice but the first may come in late. Neither may click, whatever the attack, the chords
// drawn or the block size.
TEST (ClickFreeNotes, StolenVoicesAndLateSubVoicesStayBelowMinus65dB)
{
    struct Case
    {
        const char* name;
        Settings settings;
        std::vector<NoteEvent> events;
    };
    const Case cases[] = {
        { "twelve keys held 60 ms apart: four voices stolen", sineChords ({ { "timingRandom", 0.0f } }), phrase (12, 2880, 0) },
        { "twelve-note melody, default envelope: released voices stolen", sineChords ({}), phrase (12, 7200, 4800) },
        { "late sub-voices, 10 ms attack", sineChords ({ { "attackTime", 0.01f } }), phrase (4, 9600, 0) },
        { "late sub-voices, 50 ms attack", sineChords ({ { "attackTime", 0.05f } }), phrase (4, 9600, 0) },
        { "late sub-voices, default attack", sineChords ({ { "timingRandom", 30.0f } }), phrase (4, 9600, 0) },
    };

    for (const auto& c : cases)
        for (const auto& [seed, blockSize] : { std::pair { 1, 512 }, std::pair { 2, 512 }, std::pair { 3, 77 } })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", seed " << seed << ", blocks of " << blockSize);
            const int length = c.events.back().sample + 14400;
            const auto out = renderPhrase (c.settings, c.events, length, blockSize, seed);
            EXPECT_GT (out.getMagnitude (0, length), 0.05f);
            EXPECT_LT (clickLevelDb (out), -65.0);
        }
}

// Master tune and stretch automated on the audio thread reach the table through the tuning worker,
// a few milliseconds late and in steps; a sounding note keeps the pitch it started with, so the
// sweeps can only move the notes that start during them, and nothing may click.
TEST (ClickFreeNotes, TuningSweepsAutomatedOnTheAudioThreadStayBelowMinus65dB)
{
    using Sweep = std::function<void (ProcessorRig&, int)>;
    const auto tri = [] (int block, int period) { return std::abs ((block % period) / (period / 2.0f) - 1.0f); };
    const struct
    {
        const char* name;
        Sweep sweep;
    } cases[] = {
        { "master tune 400..480 Hz", [&] (ProcessorRig& r, int b) { r.set ("tuning_masterTune", 400.0f + 80.0f * tri (b, 60)); } },
        { "stretch 0.95..1.25", [&] (ProcessorRig& r, int b) { r.set ("tuning_octaveStretch", 0.95f + 0.3f * tri (b, 44)); } },
        { "both, and the temperament every 20 blocks", [&] (ProcessorRig& r, int b) {
              r.set ("tuning_masterTune", 400.0f + 80.0f * tri (b, 30));
              r.set ("tuning_octaveStretch", 0.95f + 0.3f * tri (b, 52));
              if (b % 20 == 0)
                  r.set ("tuning_temperamentPreset", (float) ((b / 20) % 10));
          } },
    };

    const auto events = phrase (12, 2880, 4800);
    const int length = events.back().sample + 14400;
    for (const auto& c : cases)
        for (const int blockSize : { 512, 64 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);
            juce::AudioBuffer<float> out;
            // Off the message thread, the changes wait for the worker as a host's automation does.
            std::thread audio ([&] { out = renderPhrase (sineChords ({}), events, length, blockSize, 1, c.sweep); });
            audio.join();
            EXPECT_GT (out.getMagnitude (0, length), 0.05f);
            EXPECT_LT (clickLevelDb (out), -65.0);
        }
}

// The detector against what it must catch: the stealing phrase cut dead in the middle.
TEST (ClickFreeNotes, DetectorHearsANoteCutDead)
{
    const auto events = phrase (12, 2880, 0);
    auto out = renderPhrase (sineChords ({}), events, 48000, 512, 1);
    ASSERT_LT (clickLevelDb (out), -65.0);
    for (int ch = 0; ch < 2; ++ch)
        out.clear (ch, 30000, 18000);
    EXPECT_GT (clickLevelDb (out), -40.0);
}
