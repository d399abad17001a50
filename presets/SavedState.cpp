#include "presets/SavedState.h"
#include "common/JsonHelper.h"
#include "common/Numbers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const juce::Identifier intervalsAttr ("intervals"), scaleNameAttr ("scaleName"), tonicAttr ("tonic"),
    presetAttr ("preset"), enabledAttr ("enabledIntervals");
const juce::Identifier paramType ("PARAM"), idAttr ("id"), valueAttr ("value");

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

int intAttribute (const juce::XmlElement& element, const juce::Identifier& name)
{
    return Numbers::leadingInt (element.getStringAttribute (name));
}

// The state's mapping, or none when the state carries no whole, playable one: the engine then plays
// without a mapping, as the state says (or as far as it can be read).
std::optional<KeyboardMapping> readKeyboardMapping (const juce::XmlElement& element)
{
    for (auto* attr : kbmAttrs)
        if (! element.hasAttribute (*attr))
            return std::nullopt;

    KeyboardMapping m;
    m.mapSize = intAttribute (element, kbmSizeAttr);
    m.firstNote = intAttribute (element, kbmFirstAttr);
    m.lastNote = intAttribute (element, kbmLastAttr);
    m.middleNote = intAttribute (element, kbmMiddleAttr);
    m.referenceNote = intAttribute (element, kbmReferenceAttr);
    m.referenceFrequency = Numbers::leadingDouble (element.getStringAttribute (kbmFrequencyAttr));
    m.octaveDegree = intAttribute (element, kbmOctaveAttr);

    // States written before linear mappings existed list twelve entries for a map size of 0;
    // a linear mapping has none.
    const auto mappingText = element.getStringAttribute (kbmMappingAttr);
    if (m.mapSize > 0 && mappingText.isNotEmpty())
    {
        const auto tokens = juce::StringArray::fromTokens (mappingText, ",", "");
        if (tokens.size() > m.mapSize || m.mapSize > TuningEngine::maxKeyboardMapSize)
            return std::nullopt;
        for (const auto& token : tokens)
            m.mapping.push_back (Numbers::leadingInt (token));
    }

    int field = 0;
    if (TuningEngine::checkKeyboardMapping (m, field).isNotEmpty())
        return std::nullopt;
    m.active = true;
    return m;
}

void writeKeyboardMapping (juce::ValueTree& element, const std::optional<KeyboardMapping>& mapping)
{
    if (! mapping.has_value())
    {
        for (auto* attr : kbmAttrs)
            element.removeProperty (*attr, nullptr);
        return;
    }

    juce::StringArray entries;
    for (int entry : mapping->mapping)
        entries.add (juce::String (entry));

    element.setProperty (kbmSizeAttr, mapping->mapSize, nullptr);
    element.setProperty (kbmFirstAttr, mapping->firstNote, nullptr);
    element.setProperty (kbmLastAttr, mapping->lastNote, nullptr);
    element.setProperty (kbmMiddleAttr, mapping->middleNote, nullptr);
    element.setProperty (kbmReferenceAttr, mapping->referenceNote, nullptr);
    element.setProperty (kbmFrequencyAttr, Numbers::exactDecimal (mapping->referenceFrequency), nullptr);
    element.setProperty (kbmOctaveAttr, mapping->octaveDegree, nullptr);
    element.setProperty (kbmMappingAttr, entries.joinIntoString (","), nullptr);
}

bool isMappingAttribute (const juce::Identifier& name)
{
    return std::any_of (std::begin (kbmAttrs), std::end (kbmAttrs), [&name] (const auto* attr) { return *attr == name; });
}

bool isTuningAttribute (const juce::Identifier& name)
{
    return name == intervalsAttr || name == scaleNameAttr || name == tonicAttr || name == presetAttr || name == enabledAttr
           || isMappingAttribute (name);
}

bool sameMapping (const KeyboardMapping& a, const KeyboardMapping& b)
{
    return a.mapSize == b.mapSize && a.firstNote == b.firstNote && a.lastNote == b.lastNote && a.middleNote == b.middleNote
           && a.referenceNote == b.referenceNote && juce::exactlyEqual (a.referenceFrequency, b.referenceFrequency)
           && a.octaveDegree == b.octaveDegree && a.mapping == b.mapping && a.active == b.active;
}
} // namespace

//==============================================================================
juce::String StateText::formatIntervals (const std::vector<double>& cents)
{
    juce::StringArray parts;
    for (double c : cents)
        parts.add (formatSixDecimals (c));
    return parts.joinIntoString (",");
}

std::vector<double> StateText::parseIntervals (const juce::String& text)
{
    std::vector<double> values;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        values.push_back (Numbers::leadingDouble (token));
    return values;
}

juce::String StateText::formatFlags (const std::vector<bool>& flags)
{
    juce::StringArray parts;
    for (bool f : flags)
        parts.add (f ? "1" : "0");
    return parts.joinIntoString (",");
}

std::vector<bool> StateText::parseFlags (const juce::String& text)
{
    std::vector<bool> flags;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        flags.push_back (token == "1");
    return flags;
}

//==============================================================================
StateParameters::StateParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>> ps)
    : parameters (std::move (ps))
{
    for (int i = 0; i < size(); ++i)
    {
        indices.emplace (parameters[(size_t) i]->getParameterID(), i);
        savedOrder.push_back (i);
    }
    std::sort (savedOrder.begin(), savedOrder.end(),
               [this] (int a, int b) { return getID (a).compare (getID (b)) < 0; });
}

StateParameters::~StateParameters() = default;

int StateParameters::indexOf (const juce::String& id) const
{
    const auto found = indices.find (id);
    return found != indices.end() ? found->second : -1;
}

juce::String StateParameters::getID (int index) const
{
    return parameters[(size_t) index]->getParameterID();
}

float StateParameters::hold (int index, double value) const
{
    if (! (std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max()))
        return getDefault (index);
    const auto& p = *parameters[(size_t) index];
    return p.convertFrom0to1 (p.convertTo0to1 ((float) value));
}

float StateParameters::getDefault (int index) const
{
    const auto& p = *parameters[(size_t) index];
    return p.convertFrom0to1 (p.getDefaultValue());
}

//==============================================================================
bool TuningState::operator== (const TuningState& other) const
{
    return intervals == other.intervals && scaleName == other.scaleName && tonic == other.tonic
           && enabledDegrees == other.enabledDegrees && builtInPreset == other.builtInPreset
           && attributeOrder == other.attributeOrder
           && keyboardMapping.has_value() == other.keyboardMapping.has_value()
           && (! keyboardMapping.has_value() || sameMapping (*keyboardMapping, *other.keyboardMapping));
}

TuningState TuningState::read (const juce::XmlElement& element)
{
    TuningState tuning;
    if (const auto intervalsText = element.getStringAttribute (intervalsAttr); intervalsText.isNotEmpty())
    {
        // A list the engine refuses changes nothing: the tuning stays as the parameters select it.
        if (auto cents = StateText::parseIntervals (intervalsText); TuningEngine::isInstallable (cents))
            tuning.intervals = std::move (cents);
    }
    if (element.hasAttribute (scaleNameAttr))
        tuning.scaleName = element.getStringAttribute (scaleNameAttr);
    tuning.tonic = juce::jlimit (0, TuningEngine::highestTonic, intAttribute (element, tonicAttr));
    tuning.keyboardMapping = readKeyboardMapping (element);
    if (const auto flags = element.getStringAttribute (enabledAttr); flags.isNotEmpty())
        tuning.enabledDegrees = StateText::parseFlags (flags);
    if (element.hasAttribute (presetAttr))
        tuning.builtInPreset = intAttribute (element, presetAttr);

    // A mapping that is not read is not written either, so its attributes have no place to keep.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (const juce::Identifier name (element.getAttributeName (i)); isTuningAttribute (name)
                                                                         && (tuning.keyboardMapping.has_value() || ! isMappingAttribute (name)))
            tuning.attributeOrder.push_back (name);
    return tuning;
}

void TuningState::write (juce::ValueTree& element) const
{
    if (intervals.has_value())
        element.setProperty (intervalsAttr, StateText::formatIntervals (*intervals), nullptr);
    if (scaleName.has_value())
        element.setProperty (scaleNameAttr, *scaleName, nullptr);
    element.setProperty (tonicAttr, tonic, nullptr);
    if (builtInPreset.has_value())
        element.setProperty (presetAttr, *builtInPreset, nullptr);
    if (enabledDegrees.has_value() && ! enabledDegrees->empty())
        element.setProperty (enabledAttr, StateText::formatFlags (*enabledDegrees), nullptr);
    writeKeyboardMapping (element, keyboardMapping);
}

juce::ValueTree TuningState::createElement() const
{
    // An attribute this tuning leaves unset stays empty in its place, which reads as not given.
    juce::ValueTree element (elementType);
    for (const auto& name : attributeOrder)
        element.setProperty (name, juce::String(), nullptr);
    write (element);
    return element;
}

//==============================================================================
bool SavedState::operator== (const SavedState& other) const
{
    return parameters == other.parameters && tuning == other.tuning && mpeLowerZone == other.mpeLowerZone
           && followMtsEsp == other.followMtsEsp;
}

Decoded<SavedState> SavedState::read (const juce::XmlElement& element, const StateParameters& parameters)
{
    if (! element.getTagName().equalsIgnoreCase (elementType))
        return Decoded<SavedState>::refuse ("not a saved state: the element is <" + element.getTagName() + ">, not <" + elementType + ">");

    SavedState state;
    state.parameters.resize ((size_t) parameters.size());
    for (auto* child : element.getChildIterator())
    {
        // Listed twice, the later value is the one the framework's parameter tree took.
        if (child->getTagName().equalsIgnoreCase (paramType.toString()))
        {
            const int index = parameters.indexOf (child->getStringAttribute (idAttr));
            if (index < 0)
                continue;
            state.parameters[(size_t) index] = child->hasAttribute (valueAttr)
                                                   ? parameters.hold (index, Numbers::leadingDouble (child->getStringAttribute (valueAttr)))
                                                   : parameters.getDefault (index);
        }
        else if (! state.tuning.has_value() && child->getTagName() == TuningState::elementType)
        {
            state.tuning = TuningState::read (*child);
        }
    }

    if (element.hasAttribute (mpeLowerZoneAttribute))
        state.mpeLowerZone = std::clamp (Numbers::leadingInt (element.getStringAttribute (mpeLowerZoneAttribute)), 0,
                                         maxMpeMemberChannels);
    // A value that is neither "1" nor "0" leaves the choice as it is.
    if (const auto follow = element.getStringAttribute (followMtsEspAttribute); follow == "1" || follow == "0")
        state.followMtsEsp = follow == "1";
    return { std::move (state), {} };
}

std::unique_ptr<juce::XmlElement> SavedState::write (const StateParameters& table) const
{
    juce::ValueTree tree (elementType);
    for (int i : table.getSavedOrder())
        if (const auto& value = i < (int) parameters.size() ? parameters[(size_t) i] : std::nullopt)
            tree.appendChild (juce::ValueTree (paramType, { { idAttr, table.getID (i) }, { valueAttr, (double) *value } }), nullptr);

    if (tuning.has_value())
    {
        tree.appendChild (tuning->createElement(), nullptr);
    }
    if (mpeLowerZone.has_value())
        tree.setProperty (mpeLowerZoneAttribute, *mpeLowerZone, nullptr);
    if (followMtsEsp.has_value())
        tree.setProperty (followMtsEspAttribute, *followMtsEsp ? 1 : 0, nullptr);
    return tree.createXml();
}
