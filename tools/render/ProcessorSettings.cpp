/*
 * Turns the render tool's options into processor settings. plainValueFor converts a typed value to
 * the parameter's plain value and is shared by the checking pass and setParameter, so both accept
 * exactly the same text. applySettings first reads and checks every file and value, then applies
 * the saved state, preset, parameters, temperament, scale and mapping in that order, so each later
 * step overrides what an earlier one set.
 */
#include "tools/render/ProcessorSettings.h"

#include "plugin/PluginProcessor.h"
#include "plugin/HostState.h"
#include "tuning/ScalaFiles.h"

#include <optional>

namespace render
{
// Builds one of three forms: a choice lists its indices and names, a boolean reads as a switch,
// and anything else shows its plain range.
juce::String describeParameter (const juce::RangedAudioParameter& p)
{
    const auto& r = p.getNormalisableRange();
    juce::String s = p.getParameterID() + "  \"" + p.getName (64) + "\"  ";
    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        s << "choice 0.." << (c->choices.size() - 1) << ":";
        for (int i = 0; i < c->choices.size(); ++i)
            s << " " << i << "=" << c->choices[i].quoted();
    }
    else if (p.isBoolean())
    {
        s << "switch 0/1";
    }
    else
    {
        s << r.start << " .. " << r.end;
    }
    // The default is held normalised, 0 to 1, so it is converted back to plain units to match the
    // range printed before it.
    s << "  default " << p.convertFrom0to1 (p.getDefaultValue());
    return s;
}

juce::String plainValueFor (const juce::RangedAudioParameter& p, const juce::String& text, float& plain)
{
    const auto& r = p.getNormalisableRange();

    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        // A name is tried first, ignoring case, and only then an integer, so "2" picks a choice
        // literally named "2" before index 2.
        int index = c->choices.indexOf (text, true);
        if (index < 0 && ! parseInteger (text, index))
            return p.getParameterID() + " takes a choice index 0.." + juce::String (c->choices.size() - 1)
                   + " or one of its names, not \"" + text + "\"";
        // A name found by indexOf is always in range; this catches a parsed integer such as 7 for
        // a four-choice list.
        if (index < 0 || index >= c->choices.size())
            return p.getParameterID() + " takes a choice index 0.." + juce::String (c->choices.size() - 1)
                   + ", not " + text;
        plain = (float) index;
        return {};
    }

    if (p.isBoolean())
    {
        // Lower-cased first, so "ON", "True" and "off" are accepted as well.
        const auto t = text.toLowerCase();
        if (t == "1" || t == "true" || t == "on") { plain = 1.0f; return {}; }
        if (t == "0" || t == "false" || t == "off") { plain = 0.0f; return {}; }
        return p.getParameterID() + " is a switch: 0 or 1, not \"" + text + "\"";
    }

    double v = 0.0;
    if (! parseNumber (text, v))
        return p.getParameterID() + " needs a number, not \"" + text + "\"";
    // Compared as the parameter holds it: the ends of a range are floats, and a typed end such as
    // 0.95 lies a rounding error outside its float 0.95f.
    const auto f = (float) v;
    // Written as a negation so that a NaN, for which every comparison is false, is refused too.
    if (! (f >= r.start && f <= r.end))
        return p.getParameterID() + " must lie within " + juce::String (r.start) + " .. " + juce::String (r.end)
               + ", not " + text;
    plain = f;
    return {};
}

juce::String setParameter (TessalineAudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        return "unknown parameter \"" + id + "\" (--list-params prints the IDs)";

    float plain = 0.0f;
    if (auto error = plainValueFor (*p, text, plain); error.isNotEmpty())
        return error;

    // The host-facing setter takes the normalised value, so the plain value is mapped back into 0
    // to 1 first.
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
    return {};
}

juce::String readStateFile (const juce::File& file, juce::MemoryBlock& data)
{
    if (! file.existsAsFile())
        return "state file not found: " + file.getFullPathName();
    if (file.getSize() > 64 * 1024 * 1024)
        return "state file too large: " + file.getFullPathName();
    if (! file.loadFileAsData (data))
        return "cannot read state file " + file.getFullPathName();

    juce::String reason;
    // On failure readXml leaves its reason in `reason`, which is quoted in the message.
    auto xml = HostState::readXml (data.getData(), data.getSize(), &reason);
    if (xml == nullptr)
        return "not a saved Tessaline state: " + file.getFullPathName() + " (" + reason + ")";
    // Only a root element named Parameters, in any case, counts as a saved state.
    if (! xml->getTagName().equalsIgnoreCase ("Parameters"))
        return "not a saved Tessaline state: " + file.getFullPathName() + " (its root element is <"
               + xml->getTagName() + ">)";
    return {};
}

juce::String applySettings (TessalineAudioProcessor& processor, const Options& options)
{
    // Every file and value is checked before the first change.
    juce::MemoryBlock state;
    // A default-constructed File means the option was not given.
    if (options.stateFile != juce::File())
        if (auto error = readStateFile (options.stateFile, state); error.isNotEmpty())
            return error;

    // Checking pass only: the converted value is discarded here and computed again by setParameter
    // once every check has passed.
    for (const auto& s : options.params)
    {
        auto* p = processor.getParameterTree().getParameter (s.id);
        if (p == nullptr)
            return "unknown parameter \"" + s.id + "\" (--list-params prints the IDs)";
        float plain = 0.0f;
        if (auto error = plainValueFor (*p, s.value, plain); error.isNotEmpty())
            return error;
    }

    if (options.temperament.has_value())
    {
        float plain = 0.0f;
        // The temperament is checked as a value of the temperament parameter, so it takes an index
        // or a choice name like any other choice.
        if (auto error = plainValueFor (*processor.getParameterTree().getParameter ("tuning_temperamentPreset"),
                                        *options.temperament, plain);
            error.isNotEmpty())
            return "--temperament: " + error;
    }

    // Factory presets win over user presets of the same name, as in the instrument's own list;
    // a name the list does not show may still be a user file with a foreign root.
    std::optional<bool> presetIsFactory;
    // The folder is checked even when no preset is named.
    if (options.presetsDir != juce::File() && ! options.presetsDir.isDirectory())
        return "--presets-dir: not a folder: " + options.presetsDir.getFullPathName();
    if (options.preset.has_value())
    {
        auto& manager = processor.getPresetManager();
        // The folder is set before the list is built, so the list includes the presets it holds.
        if (options.presetsDir != juce::File())
            manager.setPresetFolder (options.presetsDir);
        // Only the first entry with the name is kept, which gives a factory preset precedence over
        // a user preset of the same name.
        for (const auto& info : manager.buildFlatList())
            if (info.name == *options.preset && ! presetIsFactory.has_value())
                presetIsFactory = info.isFactory;
        // A name missing from the list is still accepted when a user file of that name exists;
        // presetIsFactory then stays empty.
        if (! presetIsFactory.has_value() && ! manager.getPresetFile (*options.preset).existsAsFile())
            return "--preset: no factory or user preset named \"" + *options.preset + "\"";
    }

    if (options.sclFile != juce::File())
    {
        // Parsed only to check the file; the scale is loaded again from the file further down.
        ScalaFiles::Scale scale;
        if (auto error = ScalaFiles::readScaleFile (options.sclFile, scale); error.isNotEmpty())
            return "--scl: " + error;
    }

    if (options.kbmFile != juce::File())
    {
        ScalaFiles::KeyboardMappingFile mapping;
        if (auto error = ScalaFiles::readKeyboardMappingFile (options.kbmFile, mapping); error.isNotEmpty())
            return "--kbm: " + error;
    }

    // Applied first, so the preset, parameters and tuning options below override what the state
    // holds.
    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());

    // A name that was accepted only as a user file loads as a user preset through value_or
    // (false).
    if (options.preset.has_value()
        && ! processor.getPresetManager().loadPreset (*options.preset, presetIsFactory.value_or (false)))
        return "--preset: cannot load \"" + *options.preset + "\"";

    // These values already passed the same checks above, so an error here returns only what
    // setParameter itself refuses.
    for (const auto& s : options.params)
        if (auto error = setParameter (processor, s.id, s.value); error.isNotEmpty())
            return error;

    if (options.temperament.has_value())
        if (auto error = setParameter (processor, "tuning_temperamentPreset", *options.temperament); error.isNotEmpty())
            return error;

    // A scale file replaces the temperament; the mapping then places it on the keys.
    if (options.sclFile != juce::File())
    {
        juce::String name;
        if (auto error = ScalaFiles::loadScale (processor.getTuningEngine(), options.sclFile, name); error.isNotEmpty())
            return "--scl: " + error;
        processor.resetEnabledIntervalsIfDegreeCountChanged();
    }

    // Loaded after the scale so that the mapping places the new scale on the keys.
    if (options.kbmFile != juce::File())
        if (auto error = ScalaFiles::loadKeyboardMapping (processor.getTuningEngine(), options.kbmFile); error.isNotEmpty())
            return "--kbm: " + error;

    return {};
}
} // namespace render
