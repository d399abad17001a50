#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Damaging inputs found by coverage-guided fuzzing, byte for byte, so the suite keeps them without
// the shared folder they were published in. A ".bin" input is a host-state block.
namespace FuzzFindings
{
struct Input
{
    const char* path; // relative to the findings folder
    std::string bytes;
};

inline std::string bytes (const char* text, size_t size) { return std::string (text, size); }

// A Scala file of 4000 degrees, which took 36 s to document while texts were built by copying.
inline std::string bigScale (int degrees = 4000)
{
    std::string text = "big\n" + std::to_string (degrees) + "\n";
    for (int j = 0; j < degrees; ++j)
        text += std::to_string (j % 99 + 1) + ".\n";
    return text;
}

inline const std::vector<Input>& all()
{
    static const std::vector<Input> inputs {
        { "dtd-recursion.bin", bytes ("VC2!G\x00\x00\x00<!DOCTYPE Parameters [<!ENTITY e \"x&e;\">]><Parameters>&e;</Parameters>\x00", 79) },
        { "pi-text.bin", bytes ("VC2! \x00\x00\x00<Parameters><?p?>x</Parameters>\x00", 40) },
        { "utf8-token.bin", bytes ("VC2!?\x00\x00\x00<Parameters><tuningEngine enabledIntervals=\"1\xac\"/></Parameters>\x00", 71) },
        { "oob-read.bin", bytes ("VC2!\x0f\x00\x00\x00<Parameters>x\xf3\x00", 23) },
        { "e9-utf8.scl", bytes ("x\n1\n\xe9\xedJ", 7) },
        { "min-kbm-utf8.kbm", bytes ("\xe9\xedJ", 3) },
        { "neg-ratio.scl", bytes ("x\n2\n1/2\n2/1\n", 12) },
        { "big-4000.scl", bigScale() },
        { "presets-dtd/evil.xml", bytes ("<!DOCTYPE x [<!ENTITY e \"x&e;\">]><TessalinePreset name=\"&e;\"/>", 62) },
        { "presets-pi/pi.xml", bytes ("<a><?p?>x</a>", 13) },
        { "presets-text/t.xml", bytes ("<a><Parameters>t<b><c/></b></Parameters></a>", 44) },
    };
    return inputs;
}

inline const std::string& get (const char* path)
{
    for (const auto& input : all())
        if (std::string (input.path) == path)
            return input.bytes;
    static const std::string none;
    return none;
}

inline juce::File write (const juce::File& folder, const char* path)
{
    const auto file = folder.getChildFile (path);
    file.getParentDirectory().createDirectory();
    const auto& content = get (path);
    file.replaceWithData (content.data(), content.size());
    return file;
}
} // namespace FuzzFindings
