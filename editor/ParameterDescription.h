#pragma once

#include <juce_core/juce_core.h>

// The parameter table as the page reads it: every row's host facts (range, default, choice texts)
// with the page's own (group, knob label, read-out, help), so the page builds its knobs, selects
// and read-outs from the rows rather than from copies of them.
namespace ParameterDescription
{
// { "relays": [ { "id", "relay" } ... ] in host order,
//   "parameters": { id: { "parameterIndex", "name", "kind", "start", "end", "interval", "skew",
//                         "default", "label", ["choices", "pageChoices"], "tuning", "group",
//                         "pageLabel", "display", "unit", "scale", "decimals", "help" } } }
juce::var describe();

// The same as a module the page imports: `export const PARAMETERS = {...};`.
juce::String pageModule();

// Where the page imports it from.
inline constexpr const char* pagePath = "/js/parameters.js";
} // namespace ParameterDescription
