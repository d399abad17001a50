/*
 * Checks that the shared bank cache clamps bank indices, gives one stable pointer per bank, and
 * builds a bank only once when four threads ask for it at the same time.
 */
#include <gtest/gtest.h>

#include "synth/BankCache.h"
#include "synth/WavetableReference.h"

#include <thread>
#include <vector>

using WavetableReference::bandLimitTolerance;
using WavetableReference::largestDifference;

TEST (BankCache, ClampsIndicesAndHandsOutOneBankPerIndex)
{
    auto& cache = WavetableData::BankCache::getInstance();
    EXPECT_EQ (&cache, &WavetableData::BankCache::getInstance());

    // Indices below 0 clamp to bank 0 and indices above 19 clamp to bank 19.
    EXPECT_EQ (cache.getBank (-5), cache.getBank (0));
    EXPECT_EQ (cache.getBank (25), cache.getBank (19));
    EXPECT_EQ (cache.getBank (19), cache.getBank (19));
    EXPECT_NE (cache.getBank (0), cache.getBank (19));
    EXPECT_TRUE (cache.isBankReady (0));
    EXPECT_TRUE (cache.isBankReady (19));
}

TEST (BankCache, ConcurrentFirstRequestsBuildTheBankOnce)
{
    auto& cache = WavetableData::BankCache::getInstance();
    const float* seen[4] {};
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&cache, &seen, t] { seen[t] = cache.getBank (7); });

    for (auto& thread : threads)
        thread.join();

    for (auto* pointer : seen)
        EXPECT_EQ (pointer, seen[0]);

    // Equal pointers would also pass if every thread got the same wrong data, so frame contents
    // are checked against the reference as well.
    const auto expected = WavetableReference::bankFrame (7, 0, 200);
    EXPECT_LE (largestDifference (WavetableData::getFrame (seen[0], 0, 200), expected.data()), bandLimitTolerance);
}
