#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

TEST (ParameterSet, Smoke)
{
    TessalineAudioProcessor p;
    EXPECT_EQ (p.getParameters().size(), 50);
}
