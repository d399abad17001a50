#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"

#include <cmath>
#include <thread>

namespace
{
struct HostSpy : juce::AudioProcessorListener
{
    int stateChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
};

class TuningServiceTest : public ::testing::Test
{
protected:
    TuningServiceTest()
    {
        processor.addListener (&host);
        service.poll(); // what the processor's own set-up changed
    }
    ~TuningServiceTest() override { processor.removeListener (&host); }

    TessalineAudioProcessor processor;
    TuningService& service = processor.getTuningService();
    HostSpy host;
};
} // namespace

// Every change made through the service moves the generation once and tells the host once; one it
// refuses does neither.
TEST_F (TuningServiceTest, EveryChangeMovesTheGenerationAndTellsTheHost)
{
    struct Case
    {
        const char* what;
        std::function<bool (TuningService&)> change;
        bool accepted;
    };
    const Case cases[] = {
        { "a set of intervals", [] (TuningService& s) { return s.setIntervals ({ 0, 300, 700, 1200 }, "Three"); }, true },
        { "a set holding no number", [] (TuningService& s) { return s.setIntervals ({ 0, std::nan (""), 1200 }, "None"); }, false },
        { "one interval", [] (TuningService& s) { return s.setSingleInterval (1, 310.0); }, true },
        { "an interval of no number", [] (TuningService& s) { return s.setSingleInterval (1, std::nan ("")); }, false },
        { "the tonic", [] (TuningService& s) { s.setTonic (4); return true; }, true },
        { "a temperament", [] (TuningService& s) { return s.setTemperament (1); }, true },
        { "no temperament", [] (TuningService& s) { return s.setTemperament (99); }, false },
        { "a degree switched off", [] (TuningService& s) { return s.setDegreeEnabled (3, false) && true; }, true },
        { "every degree on", [] (TuningService& s) { s.enableEveryDegree(); return true; }, true },
        { "no mapping to remove", [] (TuningService& s) { return s.removeKeyboardMapping(); }, false },
        { "an unknown library entry", [] (TuningService& s) { return s.loadEmbedded ("no-such-tuning"); }, false },
        { "a missing Scala file", [] (TuningService& s) { return ! s.loadScala (juce::File()).isVoid(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto generation = service.getGeneration();
        const int told = host.stateChanges;
        EXPECT_EQ (c.change (service), c.accepted);
        EXPECT_EQ (service.getGeneration(), generation + (c.accepted ? 1u : 0u));
        EXPECT_EQ (host.stateChanges, told + (c.accepted ? 1 : 0));
        EXPECT_FALSE (service.poll()); // a change made here is not seen a second time
    }
}

// A new degree count brings every degree back; a new set of the same size keeps the choice.
TEST_F (TuningServiceTest, TheEnabledDegreesFollowTheDegreeCount)
{
    service.setDegreeEnabled (5, false);
    ASSERT_TRUE (service.setIntervals ({ 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 }, "Same size"));
    EXPECT_FALSE (processor.getEnabledDegrees().enabled[5]);
    ASSERT_TRUE (service.setIntervals ({ 0, 400, 800, 1200 }, "Augmented"));
    EXPECT_EQ (service.getEnabledDegreeCount(), 3);
    EXPECT_EQ (processor.getEnabledDegrees().enabled, std::vector<bool> (3, true));
}

// What changes elsewhere (automation on the audio thread, a restored state, tuning messages) is
// taken on the message thread by poll, once.
TEST_F (TuningServiceTest, ChangesMadeElsewhereAreTakenByPollOnce)
{
    EXPECT_FALSE (service.poll());
    const auto generation = service.getGeneration();

    std::thread audio ([this] { service.changedElsewhere(); });
    audio.join();
    EXPECT_TRUE (service.poll());
    EXPECT_FALSE (service.poll());
    EXPECT_EQ (service.getGeneration(), generation + 1);

    // The temperament parameter, as a host's automation moves it.
    auto* temperament = processor.getParameterTree().getParameter ("tuning_temperamentPreset");
    temperament->setValueNotifyingHost (temperament->convertTo0to1 (9.0f));
    processor.applyPendingTuningChanges();
    EXPECT_TRUE (service.poll());
    EXPECT_NEAR ((double) service.snapshot()["period"], 1902.0, 0.5); // Bohlen-Pierce repeats at the tritave

    // A restored state.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto before = service.getGeneration();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (service.poll());
    EXPECT_GT (service.getGeneration(), before);
}
