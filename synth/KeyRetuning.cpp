/*
 * Gives each key its frequency: from the outside tuning while the chord follows one, otherwise
 * from the tuning engine, or from equal temperament with key 69 at 440 Hz when there is no engine.
 * The following flag is set when a chord starts and kept up to date each block by needsRetuning.
 */
#include "synth/KeyRetuning.h"

#include "synth/PitchExpression.h"
#include "synth/VoiceBlockSettings.h"
#include "tuning/KeyTuning.h"
#include "tuning/TuningEngine.h"

#include <cmath>

void KeyRetuning::startChord (const KeyTuning* outside) noexcept
{
    following = outside != nullptr && outside->isActive();
}

double KeyRetuning::frequencyOf (int key, const VoiceBlockSettings& s, int midiChannel) const noexcept
{
    key = juce::jlimit (0, 127, key);
    if (following && s.keyTuning != nullptr)
    {
        // In MPE a channel says which note it is, not which tuning table applies.
        const int channel = s.expression != nullptr && s.expression->isMpe() ? 0 : midiChannel;
        // A result of 0 or below falls back to the instrument's own table.
        if (const double hz = s.keyTuning->frequencyOf (key, channel); hz > 0.0)
            return hz;
    }
    return s.tuningEngine != nullptr ? s.tuningEngine->getFrequencyForNote (key) : 440.0 * std::exp2 ((key - 69) / 12.0);
}

bool KeyRetuning::needsRetuning (const KeyTuning* outside) noexcept
{
    const bool external = outside != nullptr && outside->isActive();
    if (! external && ! following)
        return false;
    following = external;
    return true;
}
