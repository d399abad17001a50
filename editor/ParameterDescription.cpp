/*
 * Turns each parameter table row into a var tree for the page. The tree holds a relays array in
 * table order, pairing each id with its relay kind, and a parameters object keyed by id with the
 * row's range, default, texts and read-out facts. pageModule writes that tree once, without
 * spacing, as a module text that later calls reuse.
 */
#include "editor/ParameterDescription.h"
#include "plugin/ParameterTable.h"

#include <charconv>

namespace ParameterDescription
{
namespace
{
// The shortest text that reads back as the same float, so 0.01f is written 0.01, not
// 0.009999999776482582.
juce::var number (float value)
{
    // 32 characters hold any float's shortest form, so to_chars has room. The text is read back as
    // the nearest double, which the var stores.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return juce::String (text, (size_t) (end - text)).getDoubleValue();
}

const char* kindName (ParameterKind kind)
{
    switch (kind)
    {
        case ParameterKind::integer: return "int";
        case ParameterKind::choice: return "choice";
        case ParameterKind::toggle: return "bool";
        case ParameterKind::floating: break;
    }
    // The floating kind and any value outside the enumerators share this return.
    return "float";
}

const char* relayName (RelayKind kind)
{
    switch (kind)
    {
        case RelayKind::comboBox: return "comboBox";
        case RelayKind::toggle: return "toggle";
        case RelayKind::slider: break;
    }
    // The slider kind and any value outside the enumerators share this return.
    return "slider";
}

// The read-out's name and the unit written after the number.
std::pair<const char*, const char*> displayNames (PageDisplay display)
{
    switch (display)
    {
        case PageDisplay::percent: return { "percent", "%" };
        case PageDisplay::decibels: return { "decibels", " dB" };
        // Gain and decibels share a unit but keep separate names, so the page can tell the two
        // read-outs apart.
        case PageDisplay::gain: return { "gain", " dB" };
        case PageDisplay::hertz: return { "hertz", " Hz" };
        case PageDisplay::milliseconds: return { "milliseconds", " ms" };
        case PageDisplay::cents: return { "cents", "\xc2\xa2" };
        case PageDisplay::semitones: return { "semitones", " st" };
        case PageDisplay::number: break;
    }
    return { "number", "" };
}

// Reads exactly `count` entries, so the list must hold at least that many.
juce::var texts (const char* const* list, int count)
{
    juce::Array<juce::var> out;
    for (int i = 0; i < count; ++i)
        out.add (juce::String::fromUTF8 (list[i]));
    return out;
}

juce::var describeRow (const ParameterSpec& row, int index)
{
    // The var returned takes a reference to the new object, which keeps it alive.
    auto* o = new juce::DynamicObject();
    o->setProperty ("parameterIndex", index);
    o->setProperty ("name", row.name);
    o->setProperty ("kind", kindName (row.kind));
    o->setProperty ("start", number (row.start));
    o->setProperty ("end", number (row.end));
    o->setProperty ("interval", number (row.interval));
    o->setProperty ("skew", number (row.skew));
    // The default's JSON type follows the kind. A toggle becomes true above 0.5, a float keeps its
    // shortest form, and integer and choice rows are truncated, so 2.7 gives 2.
    if (row.kind == ParameterKind::toggle)
        o->setProperty ("default", row.defaultValue > 0.5f);
    else if (row.kind == ParameterKind::floating)
        o->setProperty ("default", number (row.defaultValue));
    else
        o->setProperty ("default", (int) row.defaultValue);
    o->setProperty ("label", row.label);
    if (row.choices != nullptr)
    {
        o->setProperty ("choices", texts (row.choices, row.numChoices));
        // pageChoices falls back to the host texts and uses the same count, so both lists have
        // equal length.
        o->setProperty ("pageChoices", texts (row.pageChoices != nullptr ? row.pageChoices : row.choices, row.numChoices));
    }
    o->setProperty ("tuning", row.reachesTuning);
    o->setProperty ("group", row.group);
    o->setProperty ("pageLabel", row.pageLabel);
    const auto [display, unit] = displayNames (row.display);
    o->setProperty ("display", display);
    o->setProperty ("unit", juce::String::fromUTF8 (unit));
    o->setProperty ("scale", number (row.displayScale));
    o->setProperty ("decimals", row.decimals);
    o->setProperty ("help", juce::String::fromUTF8 (row.help));
    return o;
}
} // namespace

juce::var describe()
{
    juce::Array<juce::var> relays;
    auto* parameters = new juce::DynamicObject();
    // parameterIndex is the row's table index, which matches the position of its entry in relays.
    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& row = parameterTable[(size_t) i];
        auto* relay = new juce::DynamicObject();
        relay->setProperty ("id", row.id);
        relay->setProperty ("relay", relayName (row.relay));
        relays.add (relay);
        parameters->setProperty (row.id, describeRow (row, i));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty ("relays", relays);
    root->setProperty ("parameters", parameters);
    return root;
}

juce::String pageModule()
{
    // Built on the first call only, and every later call returns the same text.
    static const juce::String text = "export const PARAMETERS = "
                                     + juce::JSON::toString (describe(), juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none))
                                     + ";\n";
    return text;
}
} // namespace ParameterDescription
