#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "tools/soak/SoakTool.h"

#include <sstream>

// Two minutes of the soak: automation of every parameter on the audio thread, notes beyond the
// voice count, presets, temperaments, Scala scales, keyboard mappings and state restores from the
// message thread, all while rendering. `make soak` runs the hour.
TEST (Soak, TwoMinutesOfEverythingAtOnce)
{
    soak::Options options;
    options.minutes = 2.0;
    options.seed = 20261213;
    const auto report = soak::run<AllocationCounter::Scope> (options);

    std::ostringstream text;
    text << report;
    EXPECT_TRUE (report.passed()) << text.str();
    // Every kind of event happened, or the run proves less than it says.
    for (const auto count : { (long long) report.presetLoads, (long long) report.temperamentChanges,
                              (long long) report.scalaLoads, (long long) report.mappingLoads,
                              (long long) report.stateRestores, report.noteOns, report.parameterMoves })
        EXPECT_GT (count, 0) << text.str();
    EXPECT_GT (report.peak, 0.01f) << text.str();
}
