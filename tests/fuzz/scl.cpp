// fuzz-scl: the bytes are a Scala scale file, loaded the way the page's "Load Scala" does; a scale
// that loads is saved again, and what was saved must load back to the same scale.

#include "FuzzSupport.h"

#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"

namespace
{
void writeSeeds (const juce::File& folder)
{
    for (int preset = EqualTemperament; preset < Custom; ++preset)
    {
        TuningEngine engine;
        engine.setBuiltInPreset (preset);
        ScalaFiles::writeTextFile (folder.getChildFile ("builtin-" + juce::String (preset) + ".scl"), ScalaFiles::scaleText (engine));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fuzz::writeSeedsIfAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    const auto input = fuzz::scratchFolder().getChildFile ("fuzz.scl");
    const auto copy = fuzz::scratchFolder().getChildFile ("copy.scl");
    if (! input.replaceWithData (data, size))
        fuzz::finding ("could not write the input file");

    TuningEngine engine;
    if (ScalaFiles::completeLoadScala (engine, input).isVoid())
        return 0;

    // The mapping's writer reads the scale too (its octave degree follows the degree count).
    ScalaFiles::keyboardMappingText (engine);

    const auto saved = ScalaFiles::scaleText (engine);
    if (! ScalaFiles::completeSaveScala (engine, copy))
        fuzz::finding ("Save Scala could not write the scale");

    TuningEngine reread;
    if (ScalaFiles::completeLoadScala (reread, copy).isVoid())
        fuzz::finding ("a scale written by Save Scala is refused when read back");
    if (ScalaFiles::scaleText (reread) != saved)
        fuzz::finding ("a scale written by Save Scala reads back as another scale");
    return 0;
}
