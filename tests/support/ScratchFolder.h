#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

// A folder path of its own for one test: ctest runs tests in parallel processes, so a name that
// is merely unused at the moment of asking could be taken by another process a moment later.
inline juce::File uniqueScratchFolder (const juce::String& prefix)
{
    juce::Random random;
    random.setSeedRandomly();
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + "-" + juce::String ((int) ::getpid()) + "-" + juce::String::toHexString (random.nextInt64()));
}
