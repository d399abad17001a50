#pragma once

#include "tuning/TuningEngine.h"

#include <juce_core/juce_core.h>

#include <vector>

// Reading and writing of Scala scale (.scl) and keyboard-mapping (.kbm) files.
//
// The readers take a file path (or an empty juce::File when a dialog was cancelled) and never throw;
// every refusal comes back as a readable message and leaves the engine untouched. The writers build
// the whole file text with CR LF line endings; the caller saves it (juce::File::replaceWithText keeps
// CR LF as it is).
namespace ScalaFiles
{
    // Anything bigger is not a tuning file; refusing it bounds what a read can allocate.
    constexpr juce::int64 maxFileBytes = 1024 * 1024;

    // Keys in one repetition of a keyboard pattern; a file asking for more is refused.
    constexpr int maxKeyboardMapSize = TuningEngine::maxKeyboardMapSize;

    //==============================================================================
    struct Scale
    {
        juce::String description;      // first non-comment line, trimmed (may be empty)
        int declaredCount = 0;         // the count line as C atoi reads it
        std::vector<double> intervals; // 0.0, then every accepted pitch in file order; the last is the period
        juce::String name;             // description, or the file name without extension when that is empty

        int numDegrees() const noexcept { return intervals.empty() ? 0 : (int) intervals.size() - 1; }
    };

    // What a .kbm file states, value for value (see KeyboardMapping); a file that parses is one the
    // engine accepts.
    using KeyboardMappingFile = KeyboardMapping;

    //==============================================================================
    // Parsing of file text. Each answers an empty string on success, else the reason for refusing.
    juce::String parseScale (const juce::String& text, Scale& result);
    juce::String parseKeyboardMapping (const juce::String& text, KeyboardMappingFile& result);

    // One pitch line of a scale file, in cents. False when the line carries no usable pitch.
    bool parsePitchLine (const juce::String& line, double& cents);

    // C atoi on a juce::String, but saturating instead of overflowing.
    int leadingInt (const juce::String& text) noexcept;

    // The text of a file's bytes: UTF-8 (with or without a byte-order mark), UTF-16 with its mark,
    // or, for bytes that are not UTF-8, the legacy Windows Western code page most old Scala files
    // use. Malformed UTF-8 or UTF-16 behind a mark and binary data (a zero byte) are refused.
    // Answers an empty string on success, else the reason.
    juce::String decodeText (const void* data, size_t numBytes, juce::String& text);

    // Reads a whole text file, refusing missing paths, folders, unreadable and oversized files.
    juce::String readTextFile (const juce::File& file, juce::String& text);

    juce::String readScaleFile (const juce::File& file, Scale& result);
    juce::String readKeyboardMappingFile (const juce::File& file, KeyboardMappingFile& result);

    //==============================================================================
    // File texts (CR LF, numbers with six decimals).
    juce::String scaleText (const juce::String& name, const std::vector<double>& intervals);
    juce::String keyboardMappingText (const juce::String& scaleName, const KeyboardMappingFile& mapping);

    // Six digits after the decimal point, whatever the size of the value.
    juce::String sixDecimals (double value);

    //==============================================================================
    // Working on the engine. After a successful scale load the caller runs the enabled-interval check
    // (the engine's numDegrees may have changed).

    // Reads the file and installs it as the active custom tuning (preset Custom). Answers an empty
    // string and sets `answer` to the engine's name on success; otherwise the reason, engine untouched.
    juce::String loadScale (TuningEngine& engine, const juce::File& file, juce::String& answer);

    // Reads the mapping file and applies it. Answers an empty string on success, else the reason,
    // engine untouched.
    juce::String loadKeyboardMapping (TuningEngine& engine, const juce::File& file);

    // The engine's name as the page shows it: "12-TET Standard" while the table is plain 12-TET.
    juce::String displayName (const TuningEngine& engine);

    juce::String scaleText (const TuningEngine& engine);
    juce::String keyboardMappingText (const TuningEngine& engine);

    // Writes the text (UTF-8, no byte-order mark; line ends as given, or as they are when lineFeed
    // is nullptr), replacing the file. False when nothing was written.
    bool writeTextFile (const juce::File& file, const juce::String& text, const char* lineFeed = nullptr);

    // Dialog completions: the chosen file, or juce::File() when the dialog was cancelled.
    juce::var completeLoadScala (TuningEngine& engine, const juce::File& chosen);   // name, or void
    bool completeLoadKeyboardMapping (TuningEngine& engine, const juce::File& chosen);
    bool completeSaveScala (const TuningEngine& engine, const juce::File& chosen);
    bool completeSaveKeyboardMapping (const TuningEngine& engine, const juce::File& chosen);
}
