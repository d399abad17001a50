#pragma once

// What every state the instrument reads must be, whether a host or a preset file handed it over.

#include "FuzzSupport.h"

#include "presets/SavedState.h"

#include <algorithm>
#include <cmath>

namespace fuzz
{
// A value the instrument can play as it is: each parameter value one its parameter holds exactly,
// cents the engine takes, a tonic within the octave, a mapping the engine plays, an MPE zone that
// exists.
inline void checkPlayable (const SavedState& state, const StateParameters& parameters)
{
    if ((int) state.parameters.size() != parameters.size())
        finding ("a state read with a value slot per parameter has another count");
    for (int i = 0; i < parameters.size(); ++i)
        if (const auto& value = state.parameters[(size_t) i])
            if (! std::isfinite (*value) || ! juce::exactlyEqual (parameters.hold (i, *value), *value))
                finding ("a parameter value read that its parameter does not hold as it is");

    if (state.mpeLowerZone.has_value() && (*state.mpeLowerZone < 0 || *state.mpeLowerZone > SavedState::maxMpeMemberChannels))
        finding ("an MPE zone read that no controller has");

    if (! state.tuning.has_value())
        return;
    const auto& tuning = *state.tuning;
    if (tuning.intervals.has_value())
        for (double c : *tuning.intervals)
            if (! std::isfinite (c) || std::abs (c) > TuningEngine::maxIntervalMagnitudeCents)
                finding ("cents read that the engine refuses");
    if (tuning.tonic < 0 || tuning.tonic > TuningEngine::highestTonic)
        finding ("a tonic read outside the octave");
    int field = 0;
    if (tuning.keyboardMapping.has_value() && TuningEngine::checkKeyboardMapping (*tuning.keyboardMapping, field).isNotEmpty())
        finding ("a keyboard mapping read that the engine refuses");
}

// The same state once written and read again: cents are written with six decimals, everything else
// exactly; the tuning element's attributes come in the order they were read in, any it lacked after them.
inline bool sameOnceWritten (const SavedState& read, const SavedState& reread)
{
    auto expected = read;
    if (expected.tuning.has_value() && reread.tuning.has_value())
    {
        const auto& order = expected.tuning->attributeOrder;
        const auto& written = reread.tuning->attributeOrder;
        if (written.size() < order.size() || ! std::equal (order.begin(), order.end(), written.begin()))
            return false;
        expected.tuning->attributeOrder = written;
    }
    if (expected.tuning.has_value() && expected.tuning->intervals.has_value() && reread.tuning.has_value()
        && reread.tuning->intervals.has_value())
    {
        auto& cents = *expected.tuning->intervals;
        const auto& written = *reread.tuning->intervals;
        if (cents.size() != written.size())
            return false;
        for (size_t i = 0; i < cents.size(); ++i)
        {
            if (std::abs (cents[i] - written[i]) > 5.0e-7 + 1.0e-9)
                return false;
            cents[i] = written[i];
        }
    }
    return expected == reread;
}
} // namespace fuzz
