// tessaline-soak: renders a long stretch of audio offline while everything moves at once (automation
// of every parameter on the audio thread, notes, presets, temperaments, Scala scales, keyboard
// mappings, state save and restore), and fails when a sample is not clean, the peak runs away, the
// audio thread allocates or a note is left sounding.
//
//   tessaline-soak [--minutes M] [--seed N] [--block-size B] [--realtime]

#include "support/AllocationCounter.h"
#include "tools/cli/CommandLine.h"
#include "tools/soak/SoakTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::String error;
    const auto args = CommandLine::arguments (argc, argv, error);
    if (! args.has_value())
    {
        std::cerr << "tessaline-soak: " << error << "\n";
        return 2;
    }

    soak::Options options;
    for (int i = 0; i < args->size(); ++i)
    {
        const auto& arg = (*args)[i];
        const bool hasValue = i + 1 < args->size();
        const auto value = hasValue ? (*args)[i + 1] : juce::String();
        if (arg == "--realtime")
            options.realtime = true;
        else if (arg == "--minutes" && hasValue && value.getDoubleValue() > 0.0)
            options.minutes = value.getDoubleValue(), ++i;
        else if (arg == "--seed" && hasValue && value.containsOnly ("0123456789") && value.isNotEmpty())
            options.seed = (unsigned) value.getLargeIntValue(), ++i;
        else if (arg == "--block-size" && hasValue && value.getIntValue() >= 1 && value.getIntValue() <= 8192)
            options.maxBlock = value.getIntValue(), ++i;
        else
        {
            std::cerr << "tessaline-soak: unknown or incomplete argument \"" << arg << "\"\n"
                      << "usage: tessaline-soak [--minutes M] [--seed N] [--block-size 1..8192] [--realtime]\n";
            return 2;
        }
    }

    std::cout << "tessaline-soak: " << options.minutes << " min of audio, seed " << options.seed << ", blocks up to "
              << options.maxBlock << (options.realtime ? ", live" : ", offline") << "\n" << std::flush;
    const auto report = soak::run<AllocationCounter::Scope> (options, &std::cout);
    std::cout << report;
    return report.passed() ? 0 : 1;
}
