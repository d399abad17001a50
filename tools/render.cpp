// tessaline-render: renders a Standard MIDI File through the instrument to a WAV file.

#include "tools/cli/CommandLine.h"
#include "tools/render/RenderTool.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    // The processor's parameter tree expects a message manager, as it has in a host.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::String error;
    const auto args = CommandLine::arguments (argc, argv, error);
    if (! args.has_value())
    {
        std::cerr << "tessaline-render: " << error << "\n";
        return 2;
    }

    return render::runRender (*args, std::cout, std::cerr);
}
