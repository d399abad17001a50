// tessaline-tuning: frequency tables, documentation pages and generated scales from the command line,
// computed by the same tuning engine and Scala reader as the instrument.

#include "tools/TuningCommands.h"

#include <cstdio>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    TuningCommands::Context ctx;
    const int code = TuningCommands::run (args, ctx);

    std::fputs (ctx.out.toRawUTF8(), stdout);
    std::fputs (ctx.err.toRawUTF8(), stderr);
    return code;
}
