// tessaline-tuning: frequency tables, documentation pages and generated scales from the command line,
// computed by the same tuning engine and Scala reader as the instrument.

#include "tools/cli/CommandLine.h"
#include "tools/tuning/TuningCommands.h"

#include <cstdio>

int main (int argc, char** argv)
{
    TuningCommands::Context ctx;
    juce::String error;
    const auto args = CommandLine::arguments (argc, argv, error);
    const int code = args.has_value() ? TuningCommands::run (*args, ctx) : ctx.fail (error, TuningCommands::badUsage);

    std::fputs (ctx.out.toRawUTF8(), stdout);
    std::fputs (ctx.err.toRawUTF8(), stderr);
    return code;
}
