/*
 * Checks what the processor reports to a host, its default tuning and enabled-degree state, and
 * how tuning parameter changes are clamped, ignored or applied. It also covers how temperament
 * changes keep or reset the enabled-degree mask. The last two tests drive EnabledIntervalSet
 * directly: first its flags and derived degree list, then whether a reader always sees one
 * consistent slot while two threads keep publishing new ones.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/ProcessorProbe.h"

#include <thread>

namespace
{
// Converts a plain value to the parameter's 0..1 range, so the parameter itself snaps it as a host
// change would; the ID must exist, since the lookup result is used unchecked.
void setPlain (TessalineAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

TEST (ProcessorFrame, HostFacingAnswers)
{
    TessalineAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tessaline");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    // The default sound: a 2 s release and no effect working.
    EXPECT_GE (p.getTailLengthSeconds(), 2.0);
    EXPECT_LE (p.getTailLengthSeconds(), 2.2);
    // The programs are the factory presets; a fresh instance stands on the first, "Init".
    EXPECT_EQ (p.getNumPrograms(), 12);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorFrame, FreshInstancePlaysJustIntonationWithEveryDegreeEnabled)
{
    TessalineAudioProcessor p;
    EXPECT_EQ (p.getTuningEngine().currentPreset, JustIntonation);
    EXPECT_EQ (p.getTuningEngine().customTuningActive, 1);
    EXPECT_EQ (p.getTuningEngine().getScaleName(), "Just Intonation");

    const auto s = p.getEnabledDegrees();
    EXPECT_EQ (s.numDegrees, 12);
    EXPECT_EQ (s.enabled, std::vector<bool> (12, true));
    EXPECT_EQ (s.enabledDegrees, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (p.getTuningService().getEnabledDegreeCount(), 12);
}

TEST (ProcessorFrame, MasterTuneIsClampedAndThresholded)
{
    TessalineAudioProcessor p;
    // 399 Hz is below the range, and the engine reads 400, so the low end is clamped rather than
    // rejected.
    p.parameterChanged ("tuning_masterTune", 399.0f);
    EXPECT_DOUBLE_EQ (p.getTuningEngine().referenceFrequency, 400.0);

    p.parameterChanged ("tuning_masterTune", 440.0f);
    const double before = p.getTuningEngine().getFrequencyForNote (60);
    // A 0.005 Hz move leaves both the reference and note 60's frequency unchanged, so a change
    // this small is not applied.
    p.parameterChanged ("tuning_masterTune", 440.005f);
    EXPECT_DOUBLE_EQ (p.getTuningEngine().referenceFrequency, 440.0);
    EXPECT_DOUBLE_EQ (p.getTuningEngine().getFrequencyForNote (60), before);

    // 2.0 lands on 1.25 and a bend range of 0 lands on 1, so both are clamped to their ends.
    p.parameterChanged ("tuning_octaveStretch", 2.0f);
    EXPECT_FLOAT_EQ (p.getTuningEngine().octaveStretch, 1.25f);
    p.parameterChanged ("tuning_pitchBendRange", 0.0f);
    EXPECT_FLOAT_EQ (p.getTuningEngine().pitchBendRange, 1.0f);
    // An unknown ID must simply return; nothing is checked afterwards.
    p.parameterChanged ("somethingElse", 1.0f);
}

TEST (ProcessorFrame, TemperamentChangesResetTheEnabledSetOnlyWhenTheDegreeCountChanges)
{
    TessalineAudioProcessor p;
    ASSERT_TRUE (inside (p).enabledIntervals.setFlag (3, false));

    setPlain (p, "tuning_temperamentPreset", (float) Pythagorean);   // still 12 degrees: flags kept
    EXPECT_EQ (p.getTuningEngine().currentPreset, Pythagorean);
    EXPECT_FALSE (p.getEnabledDegrees().enabled[3]);

    // A 19-degree set, then back to a 12-degree temperament: the mask follows the count.
    std::vector<double> nineteen;
    // The loop runs i = 0..19, giving 20 cents values from 0 to 1200, and the set reports 19
    // degrees.
    for (int i = 0; i <= 19; ++i)
        nineteen.push_back (1200.0 * i / 19.0);
    p.getTuningEngine().setCustomIntervals (nineteen, "19-EDO");
    // The intervals were set on the engine directly, so the test calls the mask check itself.
    p.resetEnabledIntervalsIfDegreeCountChanged();
    EXPECT_EQ (p.getEnabledDegrees().numDegrees, 19);

    // Vallotti has 12 degrees against the current 19, so the mask is rebuilt all true and degree
    // 3, cleared before, is enabled again.
    setPlain (p, "tuning_temperamentPreset", (float) Vallotti);
    const auto s = p.getEnabledDegrees();
    EXPECT_EQ (s.numDegrees, 12);
    EXPECT_EQ (s.enabled, std::vector<bool> (12, true));
}

TEST (EnabledIntervalSet, FlagsAndTheirDegreeList)
{
    EnabledIntervalSet set;
    set.reset (5);
    EXPECT_TRUE (set.setFlag (1, false));
    EXPECT_TRUE (set.setFlag (4, false));
    // reset (5) enables all five, so clearing 1 and 4 leaves 0, 2 and 3.
    EXPECT_EQ (set.getPublished().enabledDegrees, (std::vector<int> { 0, 2, 3 }));

    // Outside the mask: nothing changes.
    const int active = set.activeSnapshot;
    EXPECT_FALSE (set.setFlag (5, true));
    EXPECT_FALSE (set.setFlag (-1, true));
    EXPECT_EQ (set.activeSnapshot, active);

    // No flag left: the list falls back to degree 0.
    for (int d : { 0, 2, 3 })
        set.setFlag (d, false);
    const auto s = set.getPublished();
    EXPECT_EQ (s.enabled, std::vector<bool> (5, false));
    EXPECT_EQ (s.enabledDegrees, std::vector<int> { 0 });

    // With zero degrees the lists stay empty; the degree-0 fallback does not apply.
    set.reset (0);
    const auto empty = set.getPublished();
    EXPECT_EQ (empty.numDegrees, 0);
    EXPECT_TRUE (empty.enabled.empty());
    EXPECT_TRUE (empty.enabledDegrees.empty());
}

TEST (EnabledIntervalSet, ReaderNeverSeesAHalfWrittenSlot)
{
    // Two writers publish different, internally consistent masks as fast as they can while a reader
    // checks every slot it holds: flags, degree list and count must always agree.
    EnabledIntervalSet set;
    set.reset (7);
    std::atomic<bool> stop { false };
    std::atomic<long> inconsistencies { 0 }, reads { 0 };

    // Each pass publishes a full reset, then clears one degree in turn: with 7 degrees, 0 through
    // 6 and round again.
    auto writer = [&] (int numDegrees)
    {
        int i = 0;
        while (! stop)
        {
            set.reset (numDegrees);
            set.setFlag (i++ % numDegrees, false);
        }
    };

    // The two counts differ, so a mix of two writes would show as a size or list mismatch.
    std::thread w1 (writer, 7), w2 (writer, 31);
    std::thread reader ([&]
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 400;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // The slot is held for the whole check, so the flags, list and count all come from one
            // publication.
            const EnabledIntervalSet::ReadScope slot (set);
            std::vector<int> degrees;
            for (size_t d = 0; d < slot->enabled.size(); ++d)
                if (slot->enabled[d])
                    degrees.push_back ((int) d);
            if ((int) slot->enabled.size() != slot->numDegrees || degrees != slot->enabledDegrees)
                ++inconsistencies;
            ++reads;
        }
        // Only the reader stops the writers, after about 400 ms, so they must be joined after it.
        stop = true;
    });

    reader.join();
    w1.join();
    w2.join();
    // Ensures the consistency check ran often enough to mean something.
    EXPECT_GT (reads.load(), 100);
    EXPECT_EQ (inconsistencies.load(), 0);
}
