#pragma once

// tessaline-render: a Standard MIDI File rendered through the instrument to a WAV file. The pieces
// (the options, the MIDI schedule, the instrument's settings, the rendering loop) each have a header
// of their own, so the tests use every piece on its own; this one brings them together.

#include "tools/render/MidiFileReader.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/ProcessorSettings.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderOptions.h"

#include <ostream>

namespace render
{
// Runs tessaline-render with the given arguments (without the program name). Answers the
// exit code: 0 on success, 1 for a failed render, 2 for bad arguments or input files.
int runRender (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool allowProgress = true);
} // namespace render
