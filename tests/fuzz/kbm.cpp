// fuzz-kbm: the bytes are a Scala keyboard-mapping file, applied the way the page's "Load KBM"
// does; a mapping that applies is saved again, and what was saved must read back to the same mapping.

#include "FuzzSupport.h"

#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"

namespace
{
void writeSeeds (const juce::File& folder)
{
    const auto write = [&folder] (const char* name, const TuningEngine& engine)
    { ScalaFiles::writeTextFile (folder.getChildFile (name), ScalaFiles::keyboardMappingText (engine)); };

    TuningEngine plain;
    write ("default.kbm", plain);

    // Unmapped keys, a pattern shorter than the scale and a reference away from A 440.
    TuningEngine mapped;
    mapped.applyKeyboardMapping (7, 12, 115, 62, 69, 432.0, 12, { 0, 2, -1, 5, 7, 9, 11 });
    write ("seven-keys.kbm", mapped);

    TuningEngine wide;
    wide.setCustomIntervals ({ 0.0, 100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 900.0, 1000.0,
                               1100.0, 1200.0, 1300.0, 1400.0, 1500.0, 1600.0, 1700.0, 1800.0, 1900.0 }, "Wide");
    wide.activateCustomTuning();
    wide.applyKeyboardMapping (0, 0, 127, 60, 60, 261.625565, 19, {});
    write ("empty-pattern.kbm", wide);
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
    const auto input = fuzz::scratchFolder().getChildFile ("fuzz.kbm");
    const auto copy = fuzz::scratchFolder().getChildFile ("copy.kbm");
    if (! input.replaceWithData (data, size))
        fuzz::finding ("could not write the input file");

    TuningEngine engine;
    if (! ScalaFiles::completeLoadKeyboardMapping (engine, input))
        return 0;

    ScalaFiles::scaleText (engine);

    const auto saved = ScalaFiles::keyboardMappingText (engine);
    if (! ScalaFiles::completeSaveKeyboardMapping (engine, copy))
        fuzz::finding ("Save KBM could not write the mapping");

    TuningEngine reread;
    if (! ScalaFiles::completeLoadKeyboardMapping (reread, copy))
        fuzz::finding ("a mapping written by Save KBM is refused when read back");
    if (ScalaFiles::keyboardMappingText (reread) != saved)
        fuzz::finding ("a mapping written by Save KBM reads back as another mapping");
    return 0;
}
