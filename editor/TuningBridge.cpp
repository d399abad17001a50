#include "editor/TuningBridge.h"

#include "common/JsonHelper.h"
#include "plugin/PluginProcessor.h"
#include "tuning/EmbeddedTunings.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningExporter.h"

namespace
{
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

TuningBridge::TuningBridge (TessalineAudioProcessor& p, FileDialogs& d) : processor (p), dialogs (d) {}

void TuningBridge::tuningChanged()
{
    processor.resetEnabledIntervalsIfDegreeCountChanged();
    processor.notifyHostOfStateChange();
}

juce::String TuningBridge::getTuningIntervals() const
{
    return JsonHelper::arrayToJSON (processor.tuningEngine.getIntervals());
}

bool TuningBridge::parseAndApplyIntervals (const juce::String& json, const juce::String& name)
{
    const auto parsed = juce::JSON::parse (json);
    const auto* array = parsed.getArray();
    if (array == nullptr)
        return false;

    std::vector<double> cents;
    cents.reserve ((size_t) array->size());
    for (const auto& value : *array)
        cents.push_back ((double) value);

    if (! processor.tuningEngine.setCustomIntervals (cents, name))
        return false;
    tuningChanged();
    return true;
}

juce::String TuningBridge::getTuningName() const
{
    return ScalaFiles::displayName (processor.tuningEngine);
}

bool TuningBridge::setSingleInterval (int index, double cents)
{
    if (! processor.tuningEngine.setSingleInterval (index, cents))
        return false;
    // Only a set that had to be filled first changes its size, but the check costs nothing.
    tuningChanged();
    return true;
}

bool TuningBridge::setTonicNote (int tonic)
{
    processor.tuningEngine.setTonicNote (tonic);
    processor.notifyHostOfStateChange();
    return true;
}

int TuningBridge::getTonicNote() const
{
    return processor.tuningEngine.tonicNote;
}

bool TuningBridge::setTemperamentPreset (int preset)
{
    if (preset < EqualTemperament || preset > Custom)
        return false;
    processor.tuningEngine.setBuiltInPreset (preset);
    tuningChanged();
    return true;
}

int TuningBridge::getTemperamentPreset() const
{
    return processor.tuningEngine.currentPreset;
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
    return "[" + array.str() + "]";
}

juce::String TuningBridge::getEmbeddedTuningCategories()
{
    juce::StringArray quoted;
    for (const auto* category : EmbeddedTunings::getCategories())
        quoted.add (JsonHelper::quote (juce::String::fromUTF8 (category)));
    return "[" + quoted.joinIntoString (",") + "]";
}

bool TuningBridge::loadEmbeddedTuning (const juce::String& id)
{
    if (! EmbeddedTunings::loadInto (processor.tuningEngine, id))
        return false;
    tuningChanged();
    return true;
}

juce::String TuningBridge::getEnabledIntervals() const
{
    juce::StringArray flags;
    for (const bool enabled : processor.enabledIntervals.getPublished().enabled)
        flags.add (enabled ? "true" : "false");
    return "[" + flags.joinIntoString (",") + "]";
}

bool TuningBridge::setIntervalEnabled (int index, bool enabled)
{
    if (processor.enabledIntervals.setFlag (index, enabled))
        processor.notifyHostOfStateChange();
    return true;
}

bool TuningBridge::resetEnabledIntervals()
{
    processor.resetEnabledIntervals();
    processor.notifyHostOfStateChange();
    return true;
}

void TuningBridge::loadScalaFile (Answer answer)
{
    dialogs.chooseFile ({ "Load Scala File", documentsFolder(), "*.scl", false },
                        [this, answer] (const juce::File& chosen)
                        {
                            auto name = ScalaFiles::completeLoadScala (processor.tuningEngine, chosen);
                            if (! name.isVoid())
                                tuningChanged();
                            answer (name);
                        });
}

void TuningBridge::saveScalaFile (Answer answer)
{
    dialogs.chooseFile ({ "Save Scala File", documentsFolder().getChildFile ("scale.scl"), "*.scl", true },
                        [this, answer] (const juce::File& chosen)
                        { answer (ScalaFiles::completeSaveScala (processor.tuningEngine, chosen)); });
}

void TuningBridge::loadKBMFile (Answer answer)
{
    dialogs.chooseFile ({ "Load Keyboard Mapping", documentsFolder(), "*.kbm", false },
                        [this, answer] (const juce::File& chosen)
                        {
                            const bool loaded = ScalaFiles::completeLoadKeyboardMapping (processor.tuningEngine, chosen);
                            if (loaded)
                                processor.notifyHostOfStateChange();
                            answer (loaded);
                        });
}

void TuningBridge::saveKBMFile (Answer answer)
{
    dialogs.chooseFile ({ "Save Keyboard Mapping", documentsFolder().getChildFile ("mapping.kbm"), "*.kbm", true },
                        [this, answer] (const juce::File& chosen)
                        { answer (ScalaFiles::completeSaveKeyboardMapping (processor.tuningEngine, chosen)); });
}

void TuningBridge::exportTuningHTML (Answer answer)
{
    dialogs.chooseFile ({ "Export Tuning Documentation", documentsFolder().getChildFile ("tuning-export.html"),
                          "*.html", true },
                        [this, answer] (const juce::File& chosen)
                        {
                            if (chosen == juce::File() || chosen.isDirectory())
                            {
                                answer (false);
                                return;
                            }
                            auto& engine = processor.tuningEngine;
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

bool TuningBridge::removeKeyboardMapping()
{
    auto& engine = processor.tuningEngine;
    if (! engine.isKeyboardMappingActive())
        return false;
    engine.removeKeyboardMapping();
    processor.notifyHostOfStateChange();
    return true;
}

bool TuningBridge::isKeyboardMappingActive() const
{
    return processor.tuningEngine.isKeyboardMappingActive();
}
