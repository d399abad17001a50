/*
 * Turns the page's tuning calls into instrument calls and JSON text replies. Reads go through
 * `instrument.getTuning()` and changes through `getTuningService()`, so the service decides what
 * is accepted. The file functions hand a callback to `dialogs.chooseFile`. That callback captures
 * `this` and the page's `answer`, and it reads the tuning when the dialog closes rather than when
 * it opens. Every JSON reply is assembled by hand from strings or by `JsonHelper`, except the
 * snapshot.
 */
#include "editor/TuningBridge.h"

#include "common/JsonHelper.h"
#include "plugin/EditorHost.h"
#include "plugin/EnabledIntervals.h"
#include "plugin/TuningService.h"
#include "tuning/EmbeddedTunings.h"
#include "tuning/ScalaFiles.h"
#include "tuning/ScaleGenerators.h"
#include "tuning/TuningExporter.h"

#include <cmath>

namespace
{
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

TuningBridge::TuningBridge (EditorHost& i, FileDialogs& d) : instrument (i), dialogs (d) {}

juce::String TuningBridge::getTuningIntervals() const
{
    return JsonHelper::arrayToJSON (instrument.getTuning().getIntervals());
}

bool TuningBridge::parseAndApplyIntervals (const juce::String& json, const juce::String& name)
{
    // Text that does not parse to an array returns false before the service is touched. Each
    // element is cast to double as it stands, and `setIntervals` decides whether the values are
    // acceptable.
    const auto parsed = juce::JSON::parse (json);
    const auto* array = parsed.getArray();
    if (array == nullptr)
        return false;

    std::vector<double> cents;
    cents.reserve ((size_t) array->size());
    for (const auto& value : *array)
        cents.push_back ((double) value);

    return instrument.getTuningService().setIntervals (cents, name);
}

juce::String TuningBridge::getTuningName() const
{
    return ScalaFiles::displayName (instrument.getTuning());
}

bool TuningBridge::setSingleInterval (int index, double cents) { return instrument.getTuningService().setSingleInterval (index, cents); }

bool TuningBridge::setTonicNote (int tonic)
{
    // `setTonic` reports nothing back, so the page is always answered true.
    instrument.getTuningService().setTonic (tonic);
    return true;
}

int TuningBridge::getTonicNote() const
{
    return instrument.getTuning().tonicNote;
}

bool TuningBridge::setTemperamentPreset (int preset) { return instrument.getTuningService().setTemperament (preset); }

int TuningBridge::getTemperamentPreset() const
{
    return instrument.getTuning().currentPreset;
}

juce::String TuningBridge::getEmbeddedTuningList()
{
    JsonHelper::JsonArrayBuilder array;
    for (const auto& tuning : EmbeddedTunings::getTunings())
    {
        JsonHelper::JsonObjectBuilder object;
        object.add ("id", juce::String::fromUTF8 (tuning.id))
            .add ("name", juce::String::fromUTF8 (tuning.name))
            .add ("category", juce::String::fromUTF8 (tuning.category))
            .add ("noteCount", tuning.getNoteCount());
        array.add (object);
    }
    // The builder yields only the comma-joined objects; the brackets are added here to make a JSON
    // array.
    return "[" + array.str() + "]";
}

juce::String TuningBridge::getEmbeddedTuningCategories()
{
    juce::StringArray quoted;
    // Each name goes through `JsonHelper::quote`, so quotes inside a name cannot break the array.
    for (const auto* category : EmbeddedTunings::getCategories())
        quoted.add (JsonHelper::quote (juce::String::fromUTF8 (category)));
    return "[" + quoted.joinIntoString (",") + "]";
}

bool TuningBridge::loadEmbeddedTuning (const juce::String& id) { return instrument.getTuningService().loadEmbedded (id); }

juce::String TuningBridge::getEnabledIntervals() const
{
    juce::StringArray flags;
    // One flag per degree, in degree order, e.g. three degrees with the second off gives
    // [true,false,true].
    for (const bool enabled : instrument.getEnabledDegrees().enabled)
        flags.add (enabled ? "true" : "false");
    return "[" + flags.joinIntoString (",") + "]";
}

bool TuningBridge::setIntervalEnabled (int index, bool enabled) { return instrument.getTuningService().setDegreeEnabled (index, enabled); }

bool TuningBridge::resetEnabledIntervals()
{
    // Always answers true, because the service call reports nothing back.
    instrument.getTuningService().enableEveryDegree();
    return true;
}

void TuningBridge::loadScalaFile (Answer answer)
{
    dialogs.chooseFile ({ "Load Scala File", documentsFolder(), "*.scl", false },
                        [this, answer] (const juce::File& chosen) { answer (instrument.getTuningService().loadScala (chosen)); });
}

void TuningBridge::saveScalaFile (Answer answer)
{
    dialogs.chooseFile ({ "Save Scala File", documentsFolder().getChildFile ("scale.scl"), "*.scl", true },
                        [this, answer] (const juce::File& chosen)
                        { answer (ScalaFiles::completeSaveScala (instrument.getTuning(), chosen)); });
}

void TuningBridge::loadKBMFile (Answer answer)
{
    dialogs.chooseFile ({ "Load Keyboard Mapping", documentsFolder(), "*.kbm", false },
                        [this, answer] (const juce::File& chosen) { answer (instrument.getTuningService().loadKeyboardMapping (chosen)); });
}

void TuningBridge::saveKBMFile (Answer answer)
{
    dialogs.chooseFile ({ "Save Keyboard Mapping", documentsFolder().getChildFile ("mapping.kbm"), "*.kbm", true },
                        [this, answer] (const juce::File& chosen)
                        { answer (ScalaFiles::completeSaveKeyboardMapping (instrument.getTuning(), chosen)); });
}

void TuningBridge::exportTuningHTML (Answer answer)
{
    dialogs.chooseFile ({ "Export Tuning Documentation", documentsFolder().getChildFile ("tuning-export.html"),
                          "*.html", true },
                        [this, answer] (const juce::File& chosen)
                        {
                            // An empty path or a directory answers false before any document is
                            // generated or written.
                            if (chosen == juce::File() || chosen.isDirectory())
                            {
                                answer (false);
                                return;
                            }
                            // These values are read when the dialog closes, so edits made while it
                            // was open are exported.
                            auto& engine = instrument.getTuning();
                            TuningExporter::DocumentValues values;
                            values.name = engine.getScaleName();
                            values.intervals = engine.getIntervals();
                            values.numDegrees = engine.numDegrees;
                            values.referenceFrequency = engine.referenceFrequency;
                            values.octaveStretch = engine.octaveStretch;
                            values.date = TuningExporter::formatDate (juce::Time::getCurrentTime());
                            // A write that fails answers false: the page must not report a file
                            // that does not exist.
                            answer (TuningExporter::writeDocument (chosen, TuningExporter::generateDocument (values)));
                        });
}

bool TuningBridge::removeKeyboardMapping() { return instrument.getTuningService().removeKeyboardMapping(); }

bool TuningBridge::isKeyboardMappingActive() const
{
    return instrument.getTuning().isKeyboardMappingActive();
}

bool TuningBridge::generateScale (const juce::String& kind, const juce::Array<juce::var>& values)
{
    // Gives NaN for an index past the supplied values. Each branch below checks `values.size()`
    // before it reads, so the NaN is only a fallback.
    const auto number = [&values] (int i) { return i < values.size() ? (double) values[i] : std::nan (""); };
    // A single non-finite value rejects the whole call, even one that the chosen kind would never
    // read.
    for (int i = 0; i < values.size(); ++i)
        if (! std::isfinite ((double) values[i]))
            return false;
    const auto whole = [&number] (int i)
    { return (int) juce::jlimit (-1.0e6, 1.0e6, std::trunc (number (i))); };

    std::vector<double> cents;
    juce::String name;
    if (kind == "edo" && values.size() >= 2)
    {
        const int divisions = whole (0);
        const double period = number (1);
        cents = ScaleGenerator::generateEDO (divisions, period);
        // The period is named only when it differs from 1200 cents by more than 0.1. For example,
        // 19 and 1200 give "19-EDO", and 13 and 1901.955 give "13-EDO (1902c)".
        name = juce::String (divisions) + "-EDO"
               + (std::abs (period - 1200.0) > 0.1 ? " (" + juce::String (juce::roundToInt (period)) + "c)" : juce::String());
    }
    else if (kind == "harmonic" && values.size() >= 2)
    {
        const int start = whole (0), end = whole (1);
        cents = ScaleGenerator::generateHarmonicSeries (start, end);
        // For example, 8 and 16 give "Harmonics 8-16".
        name = "Harmonics " + juce::String (start) + "-" + juce::String (end);
    }
    else if (kind == "rank2" && values.size() >= 3)
    {
        const double generator = number (0);
        const int notes = whole (2);
        cents = ScaleGenerator::generateRank2 (generator, number (1), notes);
        // The generator is shown with one decimal place. For example, 696.578 with 12 notes gives
        // "Rank-2 (696.6c, 12 notes)".
        name = "Rank-2 (" + juce::String (generator, 1) + "c, " + juce::String (notes) + " notes)";
    }
    // An unknown kind, too few values or an empty generator result leaves `cents` empty. Because
    // of the short-circuit, that answers false without calling `setIntervals`.
    return ! cents.empty() && instrument.getTuningService().setIntervals (cents, name);
}

juce::String TuningBridge::getTuningSnapshot() const
{
    // Compact JSON with no whitespace, so the reply stays on one line.
    return juce::JSON::toString (instrument.getTuningService().snapshot(), juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none));
}
