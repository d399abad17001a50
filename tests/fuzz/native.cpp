// fuzz-native: the bytes are a short session of the page: calls of its native functions by index,
// each with an argument list of any shape the page's bridge can deliver (strings, numbers of every
// size, NaN and infinities, booleans, objects, nested arrays). Every call must answer exactly once,
// and a call that answers false must leave everything as it was. The file dialogs answer from the
// input too: cancelled, a file holding some of its bytes, or a place to save.
//
// Input layout: a dialog byte, a two-byte length and that many bytes for the file the dialogs offer,
// then calls until the bytes run out: a function byte, an argument-count byte, the arguments. Each
// argument is a tag byte and its payload (see Reader::value).

#include "FuzzProcessor.h"

#include "editor/NativeFunctions.h"
#include "plugin/PluginProcessor.h"

#include <cstring>
#include <vector>

namespace
{
using fuzz::processor;
using fuzz::presetFolder;

const juce::File& dialogFile()
{
    static const auto file = fuzz::scratchFolder().getChildFile ("dialog").getChildFile ("chosen.file");
    return file;
}

// What the page sends as text, beside arbitrary characters: names the instrument knows and the
// interval lists the generators write.
const char* const knownTexts[] = {
    "", "Init", "Deep Space", "Drones", "Mine", "Custom", "[0,100,200,300,400,500,600,700,800,900,1000,1100,1200]",
    "[0,240,480,720,960,1200]", "[100,200,300]", "[]", "[1e308,-1e308]", "[\"a\",null,{}]", "historical/young1799",
    "HISTORICAL/YOUNG1799", "all", "synth", "filter", "effects", "tuning", "../escape", "a/b", "CON", ".xml",
};

struct Reader
{
    const uint8_t* data;
    size_t size, pos = 0;

    bool atEnd() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }

    template <typename T>
    T raw()
    {
        T value {};
        unsigned char bytes[sizeof (T)] {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy (&value, bytes, sizeof (T));
        return value;
    }

    // Any character, one byte for the common ones and three for the rest of the basic plane
    // (surrogates excluded: a page string reaches the bridge as valid text).
    juce::String text()
    {
        juce::String s;
        const int length = byte() % 40;
        for (int i = 0; i < length && ! atEnd(); ++i)
        {
            juce::juce_wchar c = byte();
            if (c == 0xff)
            {
                c = raw<uint16_t>();
                if (c == 0 || (c >= 0xd800 && c <= 0xdfff))
                    c = '?';
            }
            s += juce::String::charToString (c == 0 ? (juce::juce_wchar) ' ' : c);
        }
        return s;
    }

    juce::var value (int depth)
    {
        switch (byte() % 10)
        {
            case 0: return {};
            case 1: return (bool) (byte() & 1);
            case 2: return (int) raw<int32_t>();
            case 3: return (int) (int8_t) byte(); // small counts and indices are the common case
            case 4: return raw<double>();          // every bit pattern: NaN, infinities, huge, tiny
            case 5: return (juce::int64) raw<int64_t>();
            case 6: return text();
            case 7: return juce::String (knownTexts[byte() % std::size (knownTexts)]);
            case 8:
            {
                juce::Array<juce::var> items;
                const int count = depth < 4 ? byte() % 6 : 0;
                for (int i = 0; i < count && ! atEnd(); ++i)
                    items.add (value (depth + 1));
                return items;
            }
            default:
            {
                auto* object = new juce::DynamicObject();
                const juce::var holder (object);
                const int count = depth < 4 ? byte() % 4 : 0;
                for (int i = 0; i < count && ! atEnd(); ++i)
                {
                    const auto name = text();
                    object->setProperty (name.isEmpty() ? juce::String ("k") : name, value (depth + 1));
                }
                return holder;
            }
        }
    }
};

// Answers every dialog at once, as the input says.
struct InputDialogs : FileDialogs
{
    int mode = 0; // 0 cancel, 1 the file written from the input, 2 a file in a folder that is not there

    void chooseFile (const Request&, Completion done) override
    {
        switch (mode % 3)
        {
            case 0: done (juce::File()); break;
            case 1: done (dialogFile()); break;
            default: done (fuzz::scratchFolder().getChildFile ("missing").getChildFile ("x.scl")); break;
        }
    }
};

// Everything a page function could change.
struct Snapshot
{
    std::vector<double> intervals;
    juce::String name;
    int tonic, preset, active;
    bool mapping;
    std::vector<bool> flags;
    std::vector<float> parameters;
    juce::String presetName;
    juce::StringArray files;

    explicit Snapshot (TessalineAudioProcessor& p)
        : intervals (p.getTuningEngine().getIntervals()), name (p.getTuningEngine().getScaleName()), tonic (p.getTuningEngine().tonicNote),
          preset (p.getTuningEngine().currentPreset), active (p.getTuningEngine().customTuningActive),
          mapping (p.getTuningEngine().isKeyboardMappingActive()), flags (p.getEnabledDegrees().enabled),
          presetName (p.getPresetManager().getCurrentPresetName())
    {
        for (auto* parameter : p.getParameters())
            parameters.push_back (parameter->getValue());
        for (const auto& file : presetFolder().findChildFiles (juce::File::findFiles, true))
            files.add (file.getRelativePathFrom (presetFolder()));
        files.sort (false);
    }

    bool operator== (const Snapshot& o) const
    {
        // Bit for bit: a NaN interval written by a refused call is as much a change as any other.
        const auto sameIntervals = intervals.size() == o.intervals.size()
                                   && std::memcmp (intervals.data(), o.intervals.data(), intervals.size() * sizeof (double)) == 0;
        return sameIntervals && name == o.name && tonic == o.tonic && preset == o.preset && active == o.active
               && mapping == o.mapping && flags == o.flags && parameters == o.parameters && presetName == o.presetName
               && files == o.files;
    }
};

juce::MemoryBlock initialState;

// An argument as Reader reads it back.
void writeValue (juce::MemoryOutputStream& out, const juce::var& a)
{
    if (a.isBool())
    {
        out.writeByte (1);
        out.writeByte ((bool) a ? 1 : 0);
    }
    else if (a.isInt())
    {
        out.writeByte (2);
        out.writeInt ((int) a);
    }
    else if (a.isDouble())
    {
        out.writeByte (4);
        out.writeDouble ((double) a);
    }
    else
    {
        const auto text = a.toString();
        out.writeByte (6);
        out.writeByte ((char) text.length());
        for (auto c : text)
            out.writeByte ((char) c); // the seeds' texts are ASCII
    }
}

int indexOf (const NativeFunctions& functions, const char* name)
{
    const auto& entries = functions.getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return (int) i;
    fuzz::finding ("a seed names a function that is not registered");
}

// Sessions as the page runs them, with the argument shapes it uses.
void writeSeeds (const juce::File& folder)
{
    InputDialogs dialogs;
    const NativeFunctions functions (processor(), dialogs);
    const auto f = [&functions] (const char* name) { return indexOf (functions, name); };

    struct Seed
    {
        const char* name;
        int dialog;
        const char* file;
        std::vector<std::pair<const char*, std::vector<juce::var>>> calls;
    };
    const Seed seeds[] = {
        { "tuning", 0, "", { { "setTuningIntervals", { "[0,100,200,300,400,500,600,700,800,900,1000,1100,1200]" } },
                             { "setSingleInterval", { 4, 386.31 } }, { "setTonicNote", { 2 } },
                             { "setIntervalEnabled", { 1, false } }, { "getEnabledIntervals", {} },
                             { "getTuningIntervals", {} }, { "getTuningName", {} } } },
        { "generators", 0, "", { { "generateEDO", { 19, 1200.0 } }, { "generateHarmonicSeries", { 8, 16 } },
                                 { "generateRank2", { 701.955, 1200.0, 7 } },
                                 { "applyGeneratedScale", { "[0,240,480,720,960,1200]", "Five" } },
                                 { "resetEnabledIntervals", {} } } },
        { "temperaments", 0, "", { { "setTemperamentPreset", { 10 } }, { "getTemperamentPreset", {} },
                                   { "loadEmbeddedTuning", { "historical/young1799" } },
                                   { "getEmbeddedTuningCategories", {} }, { "setTemperamentPreset", { 0 } } } },
        { "presets", 0, "", { { "getPresetList", {} }, { "loadPreset", { "Deep Space", 1 } },
                              { "savePreset", { "Mine", "Drones" } }, { "renamePreset", { "Mine", "Renamed" } },
                              { "loadNextPreset", {} }, { "loadPrevPreset", {} }, { "deletePreset", { "Renamed" } },
                              { "getCurrentPresetName", {} }, { "randomizeParameters", { "all" } } } },
        { "scala-load", 1, "! x.scl\nFive\n 5\n!\n 240.0\n 480.0\n 720.0\n 960.0\n 2/1\n",
          { { "loadScalaFile", {} }, { "getTuningIntervals", {} }, { "saveScalaFile", {} } } },
        { "kbm-load", 1, "! x.kbm\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\nx\n8\n9\n10\n11\n",
          { { "loadKBMFile", {} }, { "isKeyboardMappingActive", {} }, { "saveKBMFile", {} },
            { "removeKeyboardMapping", {} } } },
        { "exports", 2, "", { { "exportTuningHTML", {} }, { "saveScalaFile", {} }, { "getWavetableFrameForPosition", { 3, 0.25 } } } },
    };

    for (const auto& seed : seeds)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) seed.dialog);
        const auto length = (uint16_t) std::strlen (seed.file);
        out.write (&length, sizeof (length));
        out.write (seed.file, length);
        for (const auto& [name, args] : seed.calls)
        {
            out.writeByte ((char) f (name));
            out.writeByte ((char) args.size());
            for (const auto& a : args)
                writeValue (out, a);
        }
        folder.getChildFile (juce::String ("seed-") + seed.name).replaceWithData (out.getData(), out.getDataSize());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    processor().getPresetManager().setPresetFolder (presetFolder());
    fuzz::writeSeedsIfAsked (writeSeeds);
    processor().getStateInformation (initialState);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    auto& p = processor();

    // Each input starts from the same instrument: fresh state, no mapping, an empty preset folder.
    presetFolder().deleteRecursively();
    p.getPresetManager().setPresetFolder (presetFolder());
    p.setStateInformation (initialState.getData(), (int) initialState.getSize());
    p.getTuningEngine().removeKeyboardMapping();

    Reader in { data, size };
    InputDialogs dialogs;
    dialogs.mode = in.byte();
    const auto fileLength = std::min<size_t> (in.raw<uint16_t>(), size - std::min (size, in.pos));
    dialogFile().getParentDirectory().createDirectory();
    if (! dialogFile().replaceWithData (data + in.pos, fileLength))
        fuzz::finding ("could not write the dialog's file");
    in.pos += fileLength;

    const NativeFunctions functions (p, dialogs);
    const auto& entries = functions.getEntries();
    while (! in.atEnd())
    {
        const auto& entry = entries[in.byte() % entries.size()];
        juce::Array<juce::var> args;
        const int count = in.byte() % 6;
        for (int i = 0; i < count; ++i)
            args.add (in.value (0));

        const Snapshot before (p);
        int answers = 0;
        juce::var answer;
        entry.function (args, [&] (juce::var v)
                        {
                            ++answers;
                            answer = std::move (v);
                        });
        if (answers != 1)
            fuzz::finding ("a native function did not answer exactly once");
        if (answer.isBool() && ! (bool) answer && ! (Snapshot (p) == before))
            fuzz::finding ("a native function answered false but changed something");
    }
    return 0;
}
