// tessaline-render: renders a Standard MIDI File through the instrument to a WAV file.

#include "tools/RenderTool.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The processor's parameter tree expects a message manager, as it has in a host.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return render::runRender (args, std::cout, std::cerr);
}
