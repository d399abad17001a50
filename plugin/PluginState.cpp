#include "plugin/PluginState.h"
#include "plugin/PluginProcessor.h"
#include "common/JsonHelper.h"
#include "common/Numbers.h"
#include "common/SafeXml.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const juce::Identifier intervalsAttr ("intervals"), scaleNameAttr ("scaleName"), tonicAttr ("tonic"),
    presetAttr ("preset"), enabledAttr ("enabledIntervals");
// On the root: the member channels of the MPE lower zone, 0 for none.
const juce::Identifier mpeLowerZoneAttr ("mpeLowerZone");
const juce::Identifier hostProgramAttr (PresetManager::hostProgramAttribute);
// On the root: "1" while the keys follow an MTS-ESP master when one is connected, "0" when not.
const juce::Identifier followMtsEspAttr ("followMtsEsp");

// The keyboard mapping travels with the tuning, so a project that used a .kbm file plays the same
// after reopening. Written only while a mapping is active: a state without them has no mapping, and
// restoring it removes one. Unmapped entries are written as -1, as states always have been.
const juce::Identifier kbmSizeAttr ("kbmMapSize"), kbmFirstAttr ("kbmFirstNote"), kbmLastAttr ("kbmLastNote"),
    kbmMiddleAttr ("kbmMiddleNote"), kbmReferenceAttr ("kbmReferenceNote"),
    kbmFrequencyAttr ("kbmReferenceFrequency"), kbmOctaveAttr ("kbmOctaveDegree"), kbmMappingAttr ("kbmMapping");
const juce::Identifier* const kbmAttrs[] = { &kbmSizeAttr, &kbmFirstAttr, &kbmLastAttr, &kbmMiddleAttr,
                                             &kbmReferenceAttr, &kbmFrequencyAttr, &kbmOctaveAttr, &kbmMappingAttr };

// Six decimals, exact halves rounded away from zero (the fixed formatter rounds them to even). In
// binary the exact halves are the odd multiples of 1/128 (x * 10^6 is then odd * 15625 / 2); such a
// value prints exactly with seven decimals, the last being 5 and the one before it 2 or 7, so dropping
// the 5 and raising its neighbour by one never carries.
// Not printf: a host that switched the C number locale would turn the point into a comma.
juce::String formatSixDecimals (double v)
{
    if (const double scaled = std::abs (v) * 128.0; std::isfinite (scaled) && juce::exactlyEqual (std::fmod (scaled, 2.0), 1.0))
    {
        auto text = JsonHelper::formatFixed (v, 7);
        const auto last = (juce::juce_wchar) text[text.length() - 2];
        return text.dropLastCharacters (2) + juce::String::charToString (last + 1);
    }
    return JsonHelper::formatFixed (v, 6);
}

void writeKeyboardMapping (juce::ValueTree& element, const TuningEngine& engine)
{
    const auto mapping = engine.getKeyboardMapping();
    if (! mapping.active)
    {
        for (auto* attr : kbmAttrs)
            element.removeProperty (*attr, nullptr);
        return;
    }

    juce::StringArray entries;
    for (int entry : mapping.mapping)
        entries.add (juce::String (entry));

    element.setProperty (kbmSizeAttr, mapping.mapSize, nullptr);
    element.setProperty (kbmFirstAttr, mapping.firstNote, nullptr);
    element.setProperty (kbmLastAttr, mapping.lastNote, nullptr);
    element.setProperty (kbmMiddleAttr, mapping.middleNote, nullptr);
    element.setProperty (kbmReferenceAttr, mapping.referenceNote, nullptr);
    element.setProperty (kbmFrequencyAttr, Numbers::exactDecimal (mapping.referenceFrequency), nullptr);
    element.setProperty (kbmOctaveAttr, mapping.octaveDegree, nullptr);
    element.setProperty (kbmMappingAttr, entries.joinIntoString (","), nullptr);
}

// The state's mapping, or none when the state carries no whole, playable one; the engine then
// plays without a mapping, as the state says (or as far as it can be read).
void restoreKeyboardMapping (const juce::ValueTree& element, TuningEngine& engine)
{
    const auto restore = [&]
    {
        for (auto* attr : kbmAttrs)
            if (! element.hasProperty (*attr))
                return false;

        KeyboardMapping m;
        m.mapSize = Numbers::leadingInt (element[kbmSizeAttr].toString());
        m.firstNote = Numbers::leadingInt (element[kbmFirstAttr].toString());
        m.lastNote = Numbers::leadingInt (element[kbmLastAttr].toString());
        m.middleNote = Numbers::leadingInt (element[kbmMiddleAttr].toString());
        m.referenceNote = Numbers::leadingInt (element[kbmReferenceAttr].toString());
        m.referenceFrequency = Numbers::leadingDouble (element[kbmFrequencyAttr].toString());
        m.octaveDegree = Numbers::leadingInt (element[kbmOctaveAttr].toString());

        // States written before linear mappings existed list twelve entries for a map size of 0;
        // a linear mapping has none.
        const auto mappingText = element[kbmMappingAttr].toString();
        if (m.mapSize > 0 && mappingText.isNotEmpty())
        {
            const auto tokens = juce::StringArray::fromTokens (mappingText, ",", "");
            if (tokens.size() > m.mapSize || m.mapSize > TuningEngine::maxKeyboardMapSize)
                return false;
            for (const auto& token : tokens)
                m.mapping.push_back (Numbers::leadingInt (token));
        }
        return engine.applyKeyboardMapping (m);
    };

    if (! restore())
        engine.removeKeyboardMapping();
}

// The restored tree says exactly what every parameter will hold, so the next save writes what plays
// and saving and restoring again changes nothing. Each value is read here (the framework's reader
// overflows on huge exponents) and written back as the parameter holds it: clamped to its range and
// snapped to its steps. A value no parameter can hold (NaN, infinity) says nothing of what the
// project wanted, so the parameter starts from its default, as in a new instance; a parameter the
// state does not list at all keeps its current value, which the framework leaves as it is but
// would save without a value.
void sanitiseParameterValues (juce::XmlElement& root, TessalineAudioProcessor& processor)
{
    const auto heldValue = [] (const juce::RangedAudioParameter& p, float value)
    { return p.convertFrom0to1 (p.convertTo0to1 (value)); };

    juce::StringArray listed;
    for (auto* param : root.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* p = processor.parameters.getParameter (id);
        const double read = param->hasAttribute ("value") ? Numbers::leadingDouble (param->getStringAttribute ("value"))
                          : p != nullptr              ? (double) p->convertFrom0to1 (p->getDefaultValue())
                                                      : 0.0;
        if (p == nullptr)
        {
            if (! param->hasAttribute ("value"))
                continue;
            if (std::isfinite (read))
                param->setAttribute ("value", read);
            else
                param->removeAttribute ("value");
            continue;
        }

        listed.add (id);
        const float value = std::isfinite (read) && std::abs (read) <= std::numeric_limits<float>::max()
                                ? heldValue (*p, (float) read)
                                : p->convertFrom0to1 (p->getDefaultValue());
        param->setAttribute ("value", (double) value);
    }

    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (p == nullptr || listed.contains (p->getParameterID()))
            continue;
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", p->getParameterID());
        param->setAttribute ("value", (double) p->convertFrom0to1 (p->getValue()));
    }
}

} // namespace

std::unique_ptr<juce::XmlElement> PluginState::readStateBlock (const void* data, size_t sizeInBytes, juce::String* error)
{
    const auto fail = [error] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement>
    {
        if (error != nullptr)
            *error = reason;
        return {};
    };

    constexpr uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return fail ("not a saved state: no state header");

    // The framework's reader accepts a block cut short; a state is only taken whole.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (length == 0 || length > sizeInBytes - 8)
        return fail ("not a saved state: the block is cut short");

    // The framework's own reader stops at a zero byte, and some writers count the final zero in the
    // length, so the text ends at the first zero inside it.
    const auto* text = static_cast<const char*> (data) + 8;
    return SafeXml::parse (text, strnlen (text, length), error);
}

juce::String PluginState::formatIntervals (const std::vector<double>& cents)
{
    juce::StringArray parts;
    for (double c : cents)
        parts.add (formatSixDecimals (c));
    return parts.joinIntoString (",");
}

std::vector<double> PluginState::parseIntervals (const juce::String& text)
{
    std::vector<double> values;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (Numbers::leadingDouble (token));
    return values;
}

juce::String PluginState::formatFlags (const std::vector<bool>& flags)
{
    juce::StringArray parts;
    for (bool f : flags)
        parts.add (f ? "1" : "0");
    return parts.joinIntoString (",");
}

std::vector<bool> PluginState::parseFlags (const juce::String& text)
{
    std::vector<bool> flags;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        flags.push_back (token == "1");
    return flags;
}

const juce::Identifier TuningStateElement::type (PresetHost::tuningElementType);

void TuningStateElement::write (juce::ValueTree& element, const TuningEngine& engine, const EnabledIntervalSet& enabled)
{
    element.setProperty (intervalsAttr, PluginState::formatIntervals (engine.getIntervals()), nullptr);
    element.setProperty (scaleNameAttr, engine.customTuningActive != 0 ? engine.getScaleName() : juce::String ("12-TET Standard"), nullptr);
    element.setProperty (tonicAttr, engine.tonicNote.load(), nullptr);
    element.setProperty (presetAttr, engine.currentPreset.load(), nullptr);

    const auto published = enabled.getPublished();
    if (! published.enabled.empty())
        element.setProperty (enabledAttr, PluginState::formatFlags (published.enabled), nullptr);

    writeKeyboardMapping (element, engine);
}

void TuningStateElement::applyTuning (const juce::ValueTree& element, TuningEngine& engine)
{
    const auto intervalsText = element[intervalsAttr].toString();
    if (intervalsText.isNotEmpty())
    {
        const auto name = element.hasProperty (scaleNameAttr) ? element[scaleNameAttr].toString() : juce::String ("Custom");
        engine.setCustomIntervals (PluginState::parseIntervals (intervalsText), name);
    }
    engine.setTonicNote (Numbers::leadingInt (element[tonicAttr].toString()));
    restoreKeyboardMapping (element, engine);
}

bool TuningStateElement::hasFlags (const juce::ValueTree& element)
{
    return element[enabledAttr].toString().isNotEmpty();
}

std::vector<bool> TuningStateElement::readFlags (const juce::ValueTree& element)
{
    return PluginState::parseFlags (element[enabledAttr].toString());
}

std::unique_ptr<juce::XmlElement> TessalineAudioProcessor::createStateXml()
{
    // The tuning element must say what the tuning parameters say, even if the worker has not got
    // to their last change yet.
    tuningChanges.applyPending();
    auto state = parameters.copyState();
    auto element = state.getOrCreateChildWithName (TuningStateElement::type, nullptr);
    TuningStateElement::write (element, tuningEngine, enabledIntervals);
    state.setProperty (mpeLowerZoneAttr, getMpeLowerZone(), nullptr);
    return state.createXml();
}

void TessalineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createStateXml();
    if (xml == nullptr)
        return;
    // Project choices, not part of a sound: a preset leaves them out. Following the project's tuning
    // master is the project's decision, and the host's program travels with its project so that a host
    // setting its saved program again after the restore finds it already current, instead of loading
    // that preset over the sound.
    xml->setAttribute (followMtsEspAttr, getFollowMtsEsp() ? 1 : 0);
    xml->setAttribute (hostProgramAttr, presetManager.getCurrentFactoryIndex());
    copyXmlToBinary (*xml, destData);
}

void TessalineAudioProcessor::notifyHostOfStateChange()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TessalineAudioProcessor::presetLoaded()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void TessalineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    if (auto xml = PluginState::readStateBlock (data, (size_t) sizeInBytes))
    {
        // Only a plain whole number names a program; anything else means none.
        const auto text = xml->getStringAttribute (hostProgramAttr.toString()).trim();
        const auto number = text.isNotEmpty() && text.containsOnly ("-0123456789") && text.length() <= 9
                                ? text.getIntValue()
                                : -1;
        if (restoreStateFromXml (*xml))
        {
            presetManager.restoreFactoryIndex (number);
            // A project reopened, or another one's state taken: nothing of the last one may sound on.
            silenceRequested.store (true, std::memory_order_release);
        }
    }
}

bool TessalineAudioProcessor::restoreStateFromXml (const juce::XmlElement& xml)
{
    if (! xml.getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    // A value tree has no text content; what there is of it in a foreign document is dropped here
    // rather than reaching the framework's converter.
    juce::XmlElement copy (xml);
    SafeXml::dropText (copy);
    sanitiseParameterValues (copy, *this);
    auto tree = juce::ValueTree::fromXml (copy);
    if (! tree.isValid())
        return false;

    restoreState (tree);
    return true;
}

void TessalineAudioProcessor::restoreState (const juce::ValueTree& tree)
{
    parameters.replaceState (tree);
    // Off the message thread the tuning parameters' changes only wait for the worker; applied later,
    // a temperament would overwrite the tuning restored below.
    tuningChanges.applyPending();

    // The controller's MPE set-up belongs to the project, not to the sound: presets, which are
    // written from the parameter tree, must not carry it, and a state without it leaves it alone.
    if (tree.hasProperty (mpeLowerZoneAttr))
    {
        setMpeLowerZone (Numbers::leadingInt (tree[mpeLowerZoneAttr].toString()));
        parameters.state.removeProperty (mpeLowerZoneAttr, nullptr);
    }
    // Following the project's tuning master is the project's choice too; a value that is neither
    // "1" nor "0" leaves it as it is.
    if (tree.hasProperty (followMtsEspAttr))
    {
        const auto follow = tree[followMtsEspAttr].toString();
        if (follow == "1" || follow == "0")
            setFollowMtsEsp (follow == "1");
        parameters.state.removeProperty (followMtsEspAttr, nullptr);
    }

    // Only the host's own restore reads the program (setStateInformation); the tree never keeps it.
    parameters.state.removeProperty (hostProgramAttr, nullptr);

    const auto element = tree.getChildWithName (TuningStateElement::type);
    if (! element.isValid())
    {
        // A state from before the tuning element carries no mapping either.
        tuningEngine.removeKeyboardMapping();
        return;
    }

    TuningStateElement::applyTuning (element, tuningEngine);
    if (TuningStateElement::hasFlags (element))
    {
        const int n = tuningEngine.numDegrees;
        enabledIntervals.restore (TuningStateElement::readFlags (element), n);
        enabledMaskDegrees = n;
    }
}
