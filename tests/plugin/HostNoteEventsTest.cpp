#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"

#include <gtest/gtest.h>

// Notes that the host names and shapes (CLAP's note events), played by the processor beside MIDI.
namespace
{
// Nothing drawn at random is heard, so two renders of the same notes agree sample for sample.
void makePlain (ProcessorRig& r)
{
    for (const char* id : { "detuneRandom", "timingRandom", "spacing", "inversion", "stereoSpread", "lfoDepth", "lfoDepth2",
                            "filterLfoDepth" })
        r.set (id, 0.0f);
    r.set ("attackTime", 0.01f);
    r.set ("releaseTime", 0.02f);
}

HostNoteEvent note (HostNoteEvent::Type type, int time, int32_t id, int16_t key, double value = 100.0 / 127.0)
{
    HostNoteEvent e;
    e.type = type;
    e.time = time;
    e.noteId = id;
    e.channel = 0;
    e.key = key;
    e.value = value;
    return e;
}

// Blocks of `blockSize` until `total` samples; `events` go with the first, as host note events or MIDI.
std::vector<float> play (int preparedSize, int blockSize, int total, const std::vector<HostNoteEvent>& events, bool asMidi,
                         std::vector<HostNoteEnd>* ends = nullptr)
{
    ProcessorRig r;
    makePlain (r);
    r.prepare (48000.0, preparedSize);
    std::vector<float> out;
    for (int done = 0; done < total; done += blockSize)
    {
        if (done == 0)
        {
            for (const auto& e : events)
            {
                if (! asMidi)
                    inside (r.p).synth.pendingNotes.add (e);
                else if (e.type == HostNoteEvent::Type::on)
                    r.noteOn (e.key, juce::roundToInt (e.value * 127.0), e.time);
                else
                    r.noteOff (e.key, e.time);
            }
        }
        const auto& b = r.render (blockSize);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        if (ends != nullptr)
            for (const auto& e : inside (r.p).synth.noteEnds)
                ends->push_back ({ e.time + done, e.noteId, e.port, e.channel, e.key });
        EXPECT_TRUE (inside (r.p).synth.pendingNotes.empty()) << "a block left its note events for the next";
    }
    return out;
}
} // namespace

TEST (HostNoteEvents, PlayAtTheirSampleAsMidiNotesDoInAnyBlockSize)
{
    using T = HostNoteEvent::Type;
    const std::vector<HostNoteEvent> events { note (T::on, 37, 1, 60), note (T::on, 300, 2, 64, 0.5), note (T::off, 700, 1, 60),
                                              note (T::off, 900, 2, 64) };
    const auto reference = play (1024, 1024, 4096, events, true);
    ASSERT_GT (*std::max_element (reference.begin(), reference.end()), 1.0e-3f);

    // Within one block, and in a block larger than the prepared size, which renders in slices.
    for (const auto& [prepared, block] : { std::pair { 1024, 1024 }, std::pair { 256, 1024 }, std::pair { 100, 1024 } })
    {
        const auto played = play (prepared, block, 4096, events, false);
        float worst = 0.0f;
        for (size_t i = 0; i < played.size(); ++i)
            worst = std::max (worst, std::abs (played[i] - reference[i]));
        EXPECT_LT (worst, 1.0e-5f) << "prepared for " << prepared; // slices may round differently
    }
}

TEST (HostNoteEvents, EndsCarryTheNoteAndTheirTimeAcrossSlices)
{
    using T = HostNoteEvent::Type;
    std::vector<HostNoteEnd> ends;
    play (100, 1024, 4096, { note (T::on, 0, 41, 60), note (T::on, 0, 42, 62), note (T::choke, 650, 42, 62), note (T::off, 10, 41, -1) },
          false, &ends);
    ASSERT_EQ (ends.size(), 2u);
    std::sort (ends.begin(), ends.end(), [] (const auto& a, const auto& b) { return a.noteId < b.noteId; });
    EXPECT_EQ (ends[0].noteId, 41);
    EXPECT_EQ (ends[0].key, 60);
    EXPECT_GT (ends[0].time, 10 + 48000 / 100); // after most of its 20 ms release
    EXPECT_EQ (ends[1].noteId, 42);
    EXPECT_EQ (ends[1].key, 62);
    // The choke ends its note in the slice it falls in.
    EXPECT_GE (ends[1].time, 650);
    EXPECT_LT (ends[1].time, 700);
}

TEST (HostNoteEvents, UnplayableEventsChangeNothing)
{
    using T = HostNoteEvent::Type;
    const auto silent = play (512, 512, 2048, {}, false);
    for (const auto& e : { note (T::on, 0, 1, -1), note (T::on, 0, 1, 128), note (T::on, 0, 1, 60, std::nan ("")),
                           [] { auto n = note (T::on, 0, 1, 60); n.channel = 16; return n; }() })
        EXPECT_EQ (play (512, 512, 2048, { e }, false), silent);
}

TEST (HostNoteEvents, VolumeAndPanGlideRatherThanStep)
{
    using T = HostNoteEvent::Type;
    auto shaped = [] (NoteExpression which, double value)
    {
        auto e = note (T::expression, 2000, 1, 60, value);
        e.expression = which;
        return e;
    };
    // Silenced at sample 2000, as volume 0 or as a pan away from the left channel measured here.
    for (const auto& e : { shaped (NoteExpression::volume, 0.0), shaped (NoteExpression::pan, 1.0) })
    {
        const auto out = play (4096, 4096, 4096, { note (T::on, 0, 1, 60), e }, false);
        auto loudest = [&out] (int from, int to) { return *std::max_element (out.begin() + from, out.begin() + to,
                                                                           [] (float a, float b) { return std::abs (a) < std::abs (b); }); };
        const float before = std::abs (loudest (1700, 2000));
        ASSERT_GT (before, 1.0e-3f);
        // Over the next 5 ms (240 samples) the level falls away, not at once.
        EXPECT_GT (std::abs (loudest (2060, 2120)), 0.2f * before);
        EXPECT_LT (std::abs (loudest (2300, 4096)), 1.0e-4f * before);
    }
}
