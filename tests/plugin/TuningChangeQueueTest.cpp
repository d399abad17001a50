#include <gtest/gtest.h>

#include "plugin/TuningChangeQueue.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

// IDs map to their parameter and back; any other ID, however close, is no tuning parameter.
TEST (TuningChangeQueue, KnowsTheFourTuningParametersByID)
{
    const std::pair<const char*, int> cases[] = {
        { "tuning_masterTune", TuningChangeQueue::masterTune },
        { "tuning_octaveStretch", TuningChangeQueue::octaveStretch },
        { "tuning_pitchBendRange", TuningChangeQueue::pitchBendRange },
        { "tuning_temperamentPreset", TuningChangeQueue::temperament },
        { "tuning_masterTun", -1 }, { "masterTune", -1 }, { "filterCutoff", -1 }, { "", -1 },
    };
    for (const auto& [id, index] : cases)
    {
        EXPECT_EQ (TuningChangeQueue::indexOf (id), index) << id;
        if (index >= 0)
        {
            EXPECT_STREQ (TuningChangeQueue::parameterID ((TuningChangeQueue::Parameter) index), id);
        }
    }
}

// A burst of changes costs one application per parameter, with the last value recorded; nothing
// is applied twice, and nothing without a change.
TEST (TuningChangeQueue, AppliesTheLatestValueOfEachParameterOnce)
{
    std::vector<std::pair<int, float>> applied;
    TuningChangeQueue queue ([&] (TuningChangeQueue::Parameter p, float v) { applied.emplace_back ((int) p, v); });

    EXPECT_TRUE (queue.isSettled());
    queue.applyPending();
    EXPECT_TRUE (applied.empty());

    for (float v : { 430.0f, 435.0f, 442.0f })
        queue.record (TuningChangeQueue::masterTune, v);
    queue.record (TuningChangeQueue::temperament, 3.0f);
    queue.record (TuningChangeQueue::temperament, 9.0f);
    EXPECT_FALSE (queue.isSettled());

    queue.applyPending();
    EXPECT_TRUE (queue.isSettled());
    const std::vector<std::pair<int, float>> expected { { TuningChangeQueue::masterTune, 442.0f }, { TuningChangeQueue::temperament, 9.0f } };
    EXPECT_EQ (applied, expected);

    queue.applyPending();
    EXPECT_EQ (applied, expected);
}

// Changes recorded on several threads at once reach the worker; once it has settled, each
// parameter was last applied with the last value its thread recorded.
TEST (TuningChangeQueue, WorkerSettlesChangesRecordedOnManyThreads)
{
    std::map<int, float> last;
    std::mutex lastMutex;
    TuningChangeQueue queue ([&] (TuningChangeQueue::Parameter p, float v) {
        const std::lock_guard<std::mutex> guard (lastMutex);
        last[(int) p] = v;
    });
    queue.start();

    std::vector<std::thread> threads;
    for (int p = 0; p < TuningChangeQueue::numParameters; ++p)
        threads.emplace_back ([&queue, p] {
            for (int i = 1; i <= 5000; ++i)
                queue.record ((TuningChangeQueue::Parameter) p, (float) (p * 10000 + i));
        });
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (queue.waitUntilSettled (std::chrono::seconds (10)));
    queue.stop();
    for (int p = 0; p < TuningChangeQueue::numParameters; ++p)
        EXPECT_EQ (last[p], (float) (p * 10000 + 5000)) << p;
}
