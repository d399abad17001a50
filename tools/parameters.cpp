// tessaline-parameters: the parameter table as the page reads it, for the page's tests and for
// anyone who wants the instrument's parameters in a machine-readable form.
//
//   tessaline-parameters [--module] [OUT]
//
// Writes the description as JSON (with --module, as the page's module) to OUT or standard output.

#include "editor/ParameterDescription.h"

#include <cstdio>

int main (int argc, char** argv)
{
    bool module = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--module")
            module = true;
        else if (arg == "--help")
        {
            std::fputs ("Usage: tessaline-parameters [--module] [OUT]\n"
                        "Writes every parameter with its range, default, texts and how the page shows it, as JSON\n"
                        "(--module: as the page's JavaScript module) to OUT or standard output.\n",
                        stdout);
            return 0;
        }
        else if (! arg.startsWith ("-") && out == nullptr)
            out = argv[i];
        else
        {
            std::fprintf (stderr, "tessaline-parameters: unexpected argument \"%s\" (see --help)\n", argv[i]);
            return 2;
        }
    }

    const auto text = module ? ParameterDescription::pageModule()
                             : juce::JSON::toString (ParameterDescription::describe()) + "\n";
    if (out == nullptr)
    {
        std::fputs (text.toRawUTF8(), stdout);
        return 0;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (out)));
    if (! file.replaceWithText (text, false, false, "\n"))
    {
        std::fprintf (stderr, "tessaline-parameters: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
