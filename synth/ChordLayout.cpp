/*
 * Turns a played key into the per-note layout of a voice. layOut asks the chord generator for the
 * twelve chord voices. For each sub-voice it then draws detune, up and down octave keys, spacing
 * and inversion choices, start delay, pan jitter and LFO phase from the shared random source,
 * writing chordLayers and the SubVoice records. Because the draws happen in a fixed order per
 * sub-voice, a given random state always gives the same layout. layOutSingle sets up one plain
 * sub-voice on the played key. canLayOut must hold before layOut is called.
 */
#include "synth/ChordLayout.h"

#include "synth/VoiceBlockSettings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float twoPi = 6.2831855f;

    int octavesFromDraw (float u) noexcept
    {
        // On a uniform draw, one octave comes 60% of the time, two octaves 30% and three octaves
        // 10%.
        return u < 0.6f ? 1 : (u < 0.9f ? 2 : 3);
    }
}

bool ChordLayout::canLayOut (const VoiceBlockSettings& s) noexcept
{
    // layOut dereferences every one of these pointers and the degree list without checking them.
    return s.chordGenerator != nullptr && s.tuningEngine != nullptr && s.random != nullptr
        && s.enabledDegrees != nullptr && ! s.enabledDegrees->empty();
}

float ChordLayout::panFor (int index, float basePan, float spread) noexcept
{
    // For example, basePan 0.9 with spread 0.5 gives 0.45; at index 1 that is clamped to 0.15.
    float pan = basePan * spread;
    if (index == 1)
        pan = juce::jlimit (-0.15f, 0.15f, pan); // keeps the voice next to the root near the centre
    return juce::jlimit (-1.0f, 1.0f, pan);
}

int ChordLayout::layOut (int playedKey, const VoiceBlockSettings& s, double sampleRate, SubVoices& subVoices) noexcept
{
    const std::vector<int>& degrees = *s.enabledDegrees;
    ChordGenerator::Chord chord;
    s.chordGenerator->distributeVoices (playedKey, s.keyRoot, degrees.data(), (int) degrees.size(), s.numDegrees,
                                        static_cast<VoicingMode> (s.voicingMode), chord);
    // This bound keeps the loop inside both chordLayers and the SubVoices array.
    const int numSubVoices = std::min (maxSubVoices, (int) chord.size());

    juce::Random& r = *s.random;
    // Truncated to whole samples; a range that is not a positive number means no delays.
    const double delayLimit = s.timingRandom > 0.0f ? s.timingRandom / 1000.0 * sampleRate : 0.0;
    // For example, 20 ms at 48000 Hz gives 960 samples. The cap keeps maxDelay + 1 from
    // overflowing an int.
    const int maxDelay = (int) std::min (delayLimit, (double) (std::numeric_limits<int>::max() - 1));

    for (int i = 0; i < numSubVoices; ++i)
    {
        const int note = chord[(size_t) i].note;

        // The detune is uniform in cents within ±detuneRandom and becomes the ratio
        // 2^(cents/1200); for example, 12 cents gives about 1.00696.
        const float detune = s.detuneRandom > 0.0f ? s.detuneRandom * (2.0f * r.nextFloat() - 1.0f) : 0.0f;
        // The octave keys are clamped into 0..127, so near either end the up or down key can sit
        // closer than the drawn octaves.
        const int upKey = std::min (127, note + 12 * octavesFromDraw (r.nextFloat()));
        const int downKey = std::max (0, note - 12 * octavesFromDraw (r.nextFloat()));
        chordLayers[(size_t) i] = { { note, upKey, downKey },
                                    ! juce::exactlyEqual (detune, 0.0f) ? std::pow (2.0, (double) detune / 1200.0) : 1.0 };

        SubVoice& sv = subVoices[(size_t) i];
        sv.spacingDraw = r.nextFloat();
        sv.inversionDraw = r.nextFloat();
        // A weight is on when its draw is at or below the setting, so a spacing of 0.3 turns on
        // about 30% of the up layers.
        sv.upWeight = sv.spacingDraw <= s.spacing ? 1.0f : 0.0f;
        sv.downWeight = sv.inversionDraw <= s.inversion ? 1.0f : 0.0f;
        sv.complexityThreshold = chord[(size_t) i].complexityThreshold;
        sv.complexityGain = ChordGenerator::complexityGain (sv.complexityThreshold, s.complexity);
        // Sub-voices beyond voiceCount are still laid out but start silent.
        sv.activeGain = i < s.voiceCount ? 1.0f : 0.0f;

        // Sub-voice 0 is the root: it gets no delay, a centred pan and LFO phase 0, and it uses no
        // random draws for these.
        if (i >= 1)
        {
            sv.startDelaySamples = maxDelay > 0 ? r.nextInt (maxDelay + 1) : 0;
            sv.delayCounter = 0;
            const float side = (i % 2 == 1) ? 1.0f : -1.0f;
            // Sub-voices alternate sides, with the pan growing with the index, plus up to ±0.05 of
            // jitter. For example, i = 3 lands near 0.27 and i = 4 near -0.36.
            sv.basePan = juce::jlimit (-1.0f, 1.0f, side * ((float) i / 11.0f) + 0.05f * (2.0f * r.nextFloat() - 1.0f));
            sv.lfoPhaseOffset = r.nextFloat() * twoPi;
        }
        else
        {
            sv.startDelaySamples = 0;
            sv.delayCounter = 0;
            sv.basePan = 0.0f;
            sv.lfoPhaseOffset = 0.0f;
        }

        sv.pan = panFor (i, sv.basePan, s.stereoSpread);
    }
    return numSubVoices;
}

int ChordLayout::layOutSingle (int playedKey, SubVoices& subVoices) noexcept
{
    // All three layer keys are the played key and the detune ratio is 1, so the note sounds
    // untransposed.
    chordLayers[0] = { { playedKey, playedKey, playedKey }, 1.0 };

    SubVoice& sv = subVoices[0];
    sv.complexityThreshold = 0.0f;
    sv.complexityGain = 1.0f;
    sv.activeGain = 1.0f;
    // Both octave weights are off, so only the played key's layer is heard.
    sv.upWeight = 0.0f;
    sv.downWeight = 0.0f;
    sv.spacingDraw = 1.0f;
    sv.inversionDraw = 1.0f;
    sv.startDelaySamples = 0;
    sv.delayCounter = 0;
    sv.basePan = 0.0f;
    sv.pan = 0.0f;
    sv.lfoPhaseOffset = 0.0f;
    return 1;
}
