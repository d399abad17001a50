#include "synth/WavetableVoice.h"

#include "synth/OscillatorKernel.h"
#include "synth/PitchExpression.h"
#include "synth/WavetableData.h"
#include "tuning/KeyTuning.h"
#include "tuning/TuningEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    constexpr float halfPi = 1.5707964f;
    constexpr float silenceThreshold = 0.0001f;
    constexpr float outputScale = 0.083333336f; // 1/12: twelve sub-voices at full gain stay near unity
    constexpr double maxOscillatorFrequency = 1.0e6;

    // A stolen note fades out over this time while the new one starts, instead of stopping dead.
    constexpr double cutFadeSeconds = 0.003;
    // A sub-voice that comes in after its start delay fades in over this time, or over the
    // attack time when that is shorter, so it never enters more softly than the note itself.
    constexpr double entryFadeSeconds = 0.003;
    // A note that began while its banks were still being built sounds from the moment they arrive,
    // already at its envelope's level: it fades in over this time instead of jumping in.
    constexpr double bankArrivalFadeSeconds = 0.01;
    // A bend glides to each new wheel value over this time: wheels move in steps (and a 7-bit
    // controller in coarse ones), which played as steps would buzz; any longer and the bend lags
    // behind the hand.
    constexpr double bendGlideSeconds = 0.005;
    // A note's volume and pan move this fast to a new value.
    constexpr double noteGainGlideSeconds = 0.005;

    int samplesFor (double seconds, double rate) noexcept
    {
        return std::max (1, (int) std::lround (seconds * (rate > 0.0 ? rate : 44100.0)));
    }

    // Rises from 0 to 1 over x in [0, 1] with level first and second derivatives at both ends:
    // a fade with this shape leaves no corner for the ear to catch as a click.
    float smoothStep (float x) noexcept
    {
        return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f);
    }

    // Gain of sample k (from 0) of a fade of `length` samples that rises from silence.
    float fadeInGain (int k, int length) noexcept
    {
        return smoothStep ((float) (k + 1) / (float) (length + 1));
    }

    // Rational sine approximation (Bhaskara) of x in [0, 2pi): once per sub-voice and
    // wave each block, where the library sine would be needlessly slow.
    float approximateSine (float x) noexcept
    {
        bool negate = false;
        if (x >= pi)
        {
            x -= pi;
            negate = true;
        }
        const float q = x * (pi - x);
        const float s = 16.0f * q / (49.348026f - 4.0f * q);
        return negate ? -s : s;
    }

    // Clamp into 0..1; anything that is not a number lands on 0.
    float clampUnit (float v) noexcept
    {
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }

    float subVoicePan (int index, float basePan, float spread) noexcept
    {
        float pan = basePan * spread;
        if (index == 1)
            pan = juce::jlimit (-0.15f, 0.15f, pan); // keeps the voice next to the root near the centre
        return juce::jlimit (-1.0f, 1.0f, pan);
    }

    int octavesFromDraw (float u) noexcept
    {
        return u < 0.6f ? 1 : (u < 0.9f ? 2 : 3);
    }

    float safeFrequency (double hz) noexcept
    {
        if (! (hz >= 0.0)) // negative or NaN
            return 0.0f;
        return (float) std::min (hz, maxOscillatorFrequency); // also catches +inf
    }

    // What a voice plays with before its first block: no chords, no banks.
    constexpr VoiceBlockSettings noSettings {};
}

WavetableVoice::WavetableVoice() : settings (&noSettings)
{
    // Silent until the first block hands over a bank that is built: constructing an instrument (a host
    // scanning its plug-ins does it often) builds nothing, and a project pays only for the banks it uses.
    const float* silence = WavetableData::silentBank();
    for (auto& set : oscillators)
        for (auto& osc : set)
            osc.bank = silence;
    envelope.setParameters (envelopeParameters);
}

WavetableVoice::~WavetableVoice() = default;

void WavetableVoice::prepare (double newSampleRate, int maximumBlockSize, const juce::ADSR::Parameters& env)
{
    capacity = std::max (0, maximumBlockSize);
    scratchLeft.assign ((size_t) capacity, 0.0f);
    scratchRight.assign ((size_t) capacity, 0.0f);

    const auto fadeCapacity = (size_t) samplesFor (cutFadeSeconds, newSampleRate);
    for (auto* v : { &fadeLeft, &fadeRight, &fadeDryLeft, &fadeDryRight })
        v->assign (fadeCapacity, 0.0f);
    fadeRead = fadeRemaining = 0;

    const auto entryCapacity = (size_t) samplesFor (entryFadeSeconds, newSampleRate);
    entryLeft.assign (entryCapacity, 0.0f);
    entryRight.assign (entryCapacity, 0.0f);
    entryFadeLength = std::min (entryFadeLength, (int) entryCapacity); // a note playing on keeps within the new buffers
    arrivalFadeLength = samplesFor (bankArrivalFadeSeconds, newSampleRate);
    arrivalProgress = std::min (arrivalProgress, arrivalFadeLength);
    envelopeParameters = env;
    if (newSampleRate > 0.0)
        envelope.setSampleRate (newSampleRate);
    envelope.setParameters (envelopeParameters);
}

void WavetableVoice::beginBlock (const VoiceBlockSettings& s)
{
    settings = &s;

    // Until its first banks arrive the voice reads silence. It takes them both at once: one
    // arriving alone would start a note whose other half jumps in later.
    if (! hasBanks && s.bankA != nullptr && s.bankB != nullptr)
    {
        hasBanks = true;
        arrivalProgress = isVoiceActive() ? 0 : arrivalFadeLength;
    }

    // Each wave's oscillators all read one bank, so the first says whether it changed.
    if (hasBanks && s.bankA != nullptr && oscillators[aMain][0].bank != s.bankA)
        for (int i = aMain; i <= aDown; ++i)
            for (auto& osc : oscillators[(size_t) i])
                osc.bank = s.bankA;

    if (hasBanks && s.bankB != nullptr && oscillators[bMain][0].bank != s.bankB)
        for (int i = bMain; i <= bDown; ++i)
            for (auto& osc : oscillators[(size_t) i])
                osc.bank = s.bankB;

    // Only real changes reach the envelope. Setting unchanged parameters is not neutral: the
    // envelope would recompute its release rate from the sustain level, so a note let go during
    // attack or decay would jump to another release speed at the next block (and, with sustain 0,
    // stop dead with a click).
    const juce::ADSR::Parameters env { s.attackTime, s.decayTime, s.sustainLevel, s.releaseTime };
    if (! (juce::exactlyEqual (env.attack, envelopeParameters.attack)
           && juce::exactlyEqual (env.decay, envelopeParameters.decay)
           && juce::exactlyEqual (env.sustain, envelopeParameters.sustain)
           && juce::exactlyEqual (env.release, envelopeParameters.release)))
    {
        envelopeParameters = env;
        envelope.setParameters (envelopeParameters);
    }

    updatePositions();
}

void WavetableVoice::updatePositions()
{
    const VoiceBlockSettings& s = *settings;
    auto position = [] (float offset, double lfoPhase, float depth, float centre)
    {
        float x = offset + (float) lfoPhase;
        // Both terms normally lie in [0, 2pi): one subtraction is then exactly what fmod gives.
        if (x >= 0.0f && x < 2.0f * twoPi)
            x = x >= twoPi ? x - twoPi : x;
        else
            x = std::fmod (x, twoPi);
        if (x < 0.0f)
            x += twoPi;
        return clampUnit (approximateSine (x) * depth + centre);
    };

    for (int i = 0; i < numSubVoices; ++i)
    {
        const float offset = subVoices[(size_t) i].lfoPhaseOffset;
        const float a = position (offset, s.lfoPhaseA, s.lfoDepth, s.wavetablePos);
        const float bPos = position (offset, s.lfoPhaseB, s.lfoDepth2, s.wavetablePos2);
        for (int layer = 0; layer < 3; ++layer)
        {
            oscillators[(size_t) (aMain + layer)][(size_t) i].position = a;
            oscillators[(size_t) (bMain + layer)][(size_t) i].position = bPos;
        }
    }
}

bool WavetableVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<WavetableSound*> (sound) != nullptr;
}

void WavetableVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int)
{
    velocity = noteVelocity;
    const double hostRate = getSampleRate();
    sampleRate = hostRate > 0.0 && std::isfinite (hostRate) ? hostRate : 44100.0;
    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));

    // The synthesiser has set the channel before it starts the note.
    midiChannel = 1;
    for (int channel = 1; channel <= 16; ++channel)
        if (isPlayingChannel (channel))
            midiChannel = channel;

    // A new note starts unshaped: expressions belong to the note they were sent for.
    ++notesStarted;
    releasing = false;
    noteTuning = 0.0;
    noteVolume = 1.0f;
    notePan = 0.5f;
    aimNoteGains (false);

    const VoiceBlockSettings& s = *settings;
    followsKeyTuning = false;
    if (s.chordGenerator != nullptr && s.tuningEngine != nullptr && s.random != nullptr && s.enabledDegrees != nullptr
        && ! s.enabledDegrees->empty())
        setUpChord (midiNoteNumber);
    else
        setUpFallback (midiNoteNumber);

    // A note played on a bent wheel starts where the wheel is, with no glide from the unbent pitch.
    bend = bendTarget = s.expression != nullptr ? (double) s.expression->bendFor (midiChannel) : 0.0;
    bendStep = 0.0;
    bendRemaining = 0;
    if (! juce::exactlyEqual (bend, 0.0))
        setBendSpan (bend, bend, 0);

    // The chord's sub-voices are new, so are their LFO offsets: they take the block's positions
    // now rather than keeping those of the previous note until the next block.
    updatePositions();

    // Sub-voices that sound from the first sample rise with the envelope; the delayed ones get
    // their own fade when they come in.
    const int attackSamples = (int) std::lround (std::max (0.0f, envelopeParameters.attack) * sampleRate);
    entryFadeLength = std::min ({ samplesFor (entryFadeSeconds, sampleRate), attackSamples, (int) entryLeft.size() });
    for (int i = 0; i < maxSubVoices; ++i)
        entryProgress[(size_t) i] = i < numSubVoices && subVoices[(size_t) i].startDelaySamples > 0 ? 0 : entryFadeLength;

    displayNumSubVoices.store (numSubVoices, std::memory_order_relaxed);
    publishGains();
    displayPlaying.store (true, std::memory_order_relaxed);

    envelope.noteOn();
}

void WavetableVoice::setUpChord (int k)
{
    const VoiceBlockSettings& s = *settings;
    const std::vector<int>& degrees = *s.enabledDegrees;
    ChordGenerator::Chord chord;
    s.chordGenerator->distributeVoices (k, s.keyRoot, degrees.data(), (int) degrees.size(), s.numDegrees,
                                        static_cast<VoicingMode> (s.voicingMode), chord);
    numSubVoices = std::min (maxSubVoices, (int) chord.size());

    juce::Random& r = *s.random;
    followsKeyTuning = s.keyTuning != nullptr && s.keyTuning->isActive();
    // Truncated to whole samples; a range that is not a positive number means no delays.
    const double delayLimit = s.timingRandom > 0.0f ? s.timingRandom / 1000.0 * sampleRate : 0.0;
    const int maxDelay = (int) std::min (delayLimit, (double) (std::numeric_limits<int>::max() - 1));

    for (int i = 0; i < numSubVoices; ++i)
    {
        const int note = chord[(size_t) i].note;

        const float detune = s.detuneRandom > 0.0f ? s.detuneRandom * (2.0f * r.nextFloat() - 1.0f) : 0.0f;
        const int upKey = std::min (127, note + 12 * octavesFromDraw (r.nextFloat()));
        const int downKey = std::max (0, note - 12 * octavesFromDraw (r.nextFloat()));

        const double detuneRatio = ! juce::exactlyEqual (detune, 0.0f) ? std::pow (2.0, (double) detune / 1200.0) : 1.0;
        auto frequencyOf = [&] (int key)
        {
            const double f = keyFrequency (key);
            return ! juce::exactlyEqual (detune, 0.0f) ? f * detuneRatio : f;
        };
        initializeSingleSubVoice (i, note, frequencyOf (note), upKey, frequencyOf (upKey), downKey, frequencyOf (downKey));
        layerKeys[(size_t) i] = { note, upKey, downKey };
        detuneRatios[(size_t) i] = ! juce::exactlyEqual (detune, 0.0f) ? detuneRatio : 1.0;

        SubVoice& sv = subVoices[(size_t) i];
        sv.spacingDraw = r.nextFloat();
        sv.inversionDraw = r.nextFloat();
        sv.upWeight = sv.spacingDraw <= s.spacing ? 1.0f : 0.0f;
        sv.downWeight = sv.inversionDraw <= s.inversion ? 1.0f : 0.0f;
        sv.complexityThreshold = chord[(size_t) i].complexityThreshold;
        sv.complexityGain = ChordGenerator::complexityGain (sv.complexityThreshold, s.complexity);
        sv.activeGain = i < s.voiceCount ? 1.0f : 0.0f;

        if (i >= 1)
        {
            sv.startDelaySamples = maxDelay > 0 ? r.nextInt (maxDelay + 1) : 0;
            sv.delayCounter = 0;
            const float side = (i % 2 == 1) ? 1.0f : -1.0f;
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

        sv.pan = subVoicePan (i, sv.basePan, s.stereoSpread);
    }
}

void WavetableVoice::setUpFallback (int k)
{
    numSubVoices = 1;
    const double hz = 440.0 * std::pow (2.0, (k - 69) / 12.0);
    initializeSingleSubVoice (0, k, hz, k, hz, k, hz);
    layerKeys[0] = { k, k, k };
    detuneRatios[0] = 1.0;

    SubVoice& sv = subVoices[0];
    sv.complexityThreshold = 0.0f;
    sv.complexityGain = 1.0f;
    sv.activeGain = 1.0f;
    sv.upWeight = 0.0f;
    sv.downWeight = 0.0f;
    sv.spacingDraw = 1.0f;
    sv.inversionDraw = 1.0f;
    sv.startDelaySamples = 0;
    sv.delayCounter = 0;
    sv.basePan = 0.0f;
    sv.pan = 0.0f;
    sv.lfoPhaseOffset = 0.0f;
}

void WavetableVoice::initializeSingleSubVoice (int index, int mainKey, double mainFrequency, int upKey,
                                               double upFrequency, int downKey, double downFrequency)
{
    if (index < 0 || index >= maxSubVoices)
        return;

    const int keys[3] = { mainKey, upKey, downKey };
    const double hz[3] = { mainFrequency, upFrequency, downFrequency };

    for (int layer = 0; layer < 3; ++layer)
    {
        const float f = safeFrequency (hz[layer]);
        const float increment = (float) ((double) f / sampleRate);
        const int level = WavetableData::levelForFrequency (f);

        for (int set : { aMain + layer, bMain + layer })
        {
            auto& osc = oscillators[(size_t) set][(size_t) index];
            osc.frequency = f;
            osc.phaseIncrement = increment;
            osc.incrementStep = 0.0f;
            osc.mipLevel = level;
            osc.phase = 0.0f;
        }

        auto& record = displayRecords[(size_t) (layer * maxSubVoices + index)];
        record.key.store (keys[layer], std::memory_order_relaxed);
        record.frequency.store (f, std::memory_order_relaxed);
    }
}

void WavetableVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        envelope.noteOff();
        releasing = true;
    }
    else
    {
        // The synthesiser cuts a voice this way when it steals it for a new note.
        fadeOutCutNote();
        releaseNote();
        envelope.reset();
    }
}

void WavetableVoice::silence() noexcept
{
    envelope.reset();
    fadeRead = 0;
    fadeRemaining = 0;
    if (isVoiceActive())
        releaseNote();
}

void WavetableVoice::fadeOutCutNote()
{
    if (! isVoiceActive() || ! envelope.isActive() || fadeLeft.empty())
        return;

    const int length = std::min ((int) fadeLeft.size(), samplesFor (cutFadeSeconds, sampleRate));

    // A voice cut again before its last fade-out ended plays both.
    float* l = fadeLeft.data();
    float* r = fadeRight.data();
    if (fadeRemaining > 0 && fadeRead > 0)
    {
        std::copy (l + fadeRead, l + fadeRead + fadeRemaining, l);
        std::copy (r + fadeRead, r + fadeRead + fadeRemaining, r);
    }
    std::fill (l + fadeRemaining, l + fadeLeft.size(), 0.0f);
    std::fill (r + fadeRemaining, r + fadeRight.size(), 0.0f);

    // The note carries on as it would have; the voice-wide gains are the next note's, so this
    // look ahead must not move them.
    const float keptGainA = gainA, keptGainB = gainB;
    std::fill_n (fadeDryLeft.data(), length, 0.0f);
    std::fill_n (fadeDryRight.data(), length, 0.0f);
    renderDry (length, fadeDryLeft.data(), fadeDryRight.data());
    gainA = keptGainA;
    gainB = keptGainB;

    for (int k = 0; k < length; ++k)
    {
        float scale = envelope.getNextSample() * velocity * outputScale * (1.0f - fadeInGain (k, length));
        if (arrivalProgress + k < arrivalFadeLength)
            scale *= fadeInGain (arrivalProgress + k, arrivalFadeLength);
        l[k] += fadeDryLeft[(size_t) k] * scale * noteGainLeft;
        r[k] += fadeDryRight[(size_t) k] * scale * noteGainRight;
        if (! envelope.isActive())
            break;
    }

    fadeRead = 0;
    fadeRemaining = std::max (fadeRemaining, length);
    // The next note starts with the banks in place.
    arrivalProgress = arrivalFadeLength;
}

void WavetableVoice::addFadeOut (float* out0, float* out1, int n) noexcept
{
    const int count = std::min (n, fadeRemaining);
    const float* l = fadeLeft.data() + fadeRead;
    const float* r = fadeRight.data() + fadeRead;
    for (int k = 0; k < count; ++k)
    {
        if (out1 != nullptr)
        {
            out0[k] += l[k];
            out1[k] += r[k];
        }
        else if (out0 != nullptr)
        {
            out0[k] += (l[k] + r[k]) * 0.5f;
        }
    }
    fadeRead += count;
    fadeRemaining -= count;
}

void WavetableVoice::releaseNote()
{
    clearCurrentNote();
    displayPlaying.store (false, std::memory_order_relaxed);
}

double WavetableVoice::keyFrequency (int key) const noexcept
{
    const VoiceBlockSettings& s = *settings;
    key = juce::jlimit (0, 127, key);
    if (followsKeyTuning && s.keyTuning != nullptr)
    {
        // In MPE a channel says which note it is, not which tuning table applies.
        const int channel = s.expression != nullptr && s.expression->isMpe() ? 0 : midiChannel;
        if (const double hz = s.keyTuning->frequencyOf (key, channel); hz > 0.0)
            return hz;
    }
    return s.tuningEngine != nullptr ? s.tuningEngine->getFrequencyForNote (key) : 440.0 * std::exp2 ((key - 69) / 12.0);
}

void WavetableVoice::followKeyTuning() noexcept
{
    // The instrument's own table holds its pitches for the life of a note; an outside tuning may
    // change its pitches at any time, and the keys sounding move with it.
    const bool external = settings->keyTuning != nullptr && settings->keyTuning->isActive();
    if (! external && ! followsKeyTuning)
        return;
    followsKeyTuning = external;

    bool changed = false;
    for (int i = 0; i < numSubVoices; ++i)
        for (int layer = 0; layer < 3; ++layer)
        {
            const int key = layerKeys[(size_t) i][(size_t) layer];
            const float f = safeFrequency (keyFrequency (key) * detuneRatios[(size_t) i]);
            auto& a = oscillators[(size_t) (aMain + layer)][(size_t) i];
            if (juce::exactlyEqual (a.frequency, f))
                continue;
            a.frequency = f;
            oscillators[(size_t) (bMain + layer)][(size_t) i].frequency = f;
            displayRecords[(size_t) (layer * maxSubVoices + i)].frequency.store (f, std::memory_order_relaxed);
            changed = true;
        }

    // The increments and levels follow the new frequencies under the bend; a glide under way
    // recomputes them itself for each of its spans.
    if (changed)
        setBendSpan (bend, bend, 0);
}

// The wheel's value reaches the voice through the expression, which also hears the master
// channel and the configuration; the voice only takes the new target.
void WavetableVoice::pitchWheelMoved (int) { followBend(); }
void WavetableVoice::controllerMoved (int, int) {}

void WavetableVoice::advance (WavetableOscillator& osc, int samples, int from) noexcept
{
    float x = osc.phase + incrementAt (osc, from) * (float) samples;
    if (! juce::exactlyEqual (osc.incrementStep, 0.0f))
        x += osc.incrementStep * 0.5f * (float) samples * (float) (samples - 1);
    osc.phase = x - std::floor (x);
}

void WavetableVoice::followBend() noexcept
{
    if (! isVoiceActive())
        return;

    // The note's own tuning rides on the wheels' bend, so both glide the same way.
    const PitchExpression* expression = settings->expression;
    const double target = (expression != nullptr ? expression->bendFor (midiChannel) : 0.0) + noteTuning;
    if (juce::exactlyEqual (target, bendTarget))
        return;

    // Each new value glides on from wherever the last glide has got to.
    bendTarget = target;
    bendRemaining = samplesFor (bendGlideSeconds, sampleRate);
    bendStep = (bendTarget - bend) / bendRemaining;
}

void WavetableVoice::setNoteExpression (NoteExpression which, double value) noexcept
{
    if (! std::isfinite (value))
        return;

    switch (which)
    {
        case NoteExpression::tuning:
            noteTuning = std::clamp (value, -120.0, 120.0);
            followBend();
            return;
        case NoteExpression::volume:
            noteVolume = (float) std::clamp (value, 0.0, 4.0);
            break;
        case NoteExpression::pan:
            notePan = (float) std::clamp (value, 0.0, 1.0);
            break;
    }
    aimNoteGains (isVoiceActive());
}

void WavetableVoice::aimNoteGains (bool glide) noexcept
{
    // A balance: the chord is already spread in stereo, so pan turns the far side down and leaves
    // the near side as it is; the centre is the note unchanged.
    noteTargetLeft = noteVolume * std::min (1.0f, 2.0f * (1.0f - notePan));
    noteTargetRight = noteVolume * std::min (1.0f, 2.0f * notePan);

    const int n = glide ? samplesFor (noteGainGlideSeconds, sampleRate) : 0;
    if (n <= 1)
    {
        noteGainLeft = noteTargetLeft;
        noteGainRight = noteTargetRight;
        noteGainRemaining = 0;
        return;
    }
    noteStepLeft = (noteTargetLeft - noteGainLeft) / (float) n;
    noteStepRight = (noteTargetRight - noteGainRight) / (float) n;
    noteGainRemaining = n;
}

void WavetableVoice::setBendSpan (double b0, double b1, int samples) noexcept
{
    const double r0 = std::exp2 (b0 / 12.0);
    const double r1 = samples > 0 ? std::exp2 (b1 / 12.0) : r0;
    const double top = std::max (r0, r1);

    for (int i = 0; i < numSubVoices; ++i)
        for (auto& set : oscillators)
        {
            WavetableOscillator& osc = set[(size_t) i];
            const double f = osc.frequency;
            const float start = (float) (f * r0 / sampleRate);
            osc.phaseIncrement = start;
            osc.incrementStep = samples > 0 ? ((float) (f * r1 / sampleRate) - start) / (float) samples : 0.0f;
            // The level of the higher end: a glide never reads partials above the Nyquist frequency.
            osc.mipLevel = WavetableData::levelForFrequency (safeFrequency (f * top));
        }
}

void WavetableVoice::renderBent (int n, float* left, float* right)
{
    for (int done = 0; done < n;)
    {
        if (bendRemaining <= 0)
        {
            renderDry (n - done, left + done, right + done);
            return;
        }

        // A glide moves the increments linearly within the span; spans end where the glide does,
        // so the rest of the block holds the target exactly.
        const int m = std::min (n - done, bendRemaining);
        bendRemaining -= m;
        const double next = bendRemaining == 0 ? bendTarget : bend + bendStep * m;
        setBendSpan (bend, next, m);
        renderDry (m, left + done, right + done);
        bend = next;
        setBendSpan (bend, bend, 0);
        done += m;
    }
}

void WavetableVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if ((! isVoiceActive() && fadeRemaining == 0) || capacity < 1)
        return;

    // Never past the prepared size, nor past the end of the buffer handed in.
    const int n = std::min ({ capacity, numSamples, output.getNumSamples() - startSample });
    if (n < 1 || startSample < 0)
        return;

    const int numChannels = output.getNumChannels();
    float* out0 = numChannels > 0 ? output.getWritePointer (0, startSample) : nullptr;
    float* out1 = numChannels > 1 ? output.getWritePointer (1, startSample) : nullptr;

    if (fadeRemaining > 0)
        addFadeOut (out0, out1, n);
    if (! isVoiceActive())
        return;

    std::fill_n (scratchLeft.data(), n, 0.0f);
    std::fill_n (scratchRight.data(), n, 0.0f);
    followKeyTuning();
    followBend(); // the master channel and the range reach the voice only this way
    renderBent (n, scratchLeft.data(), scratchRight.data());

    publishGains();
    const float* l = scratchLeft.data();
    const float* r = scratchRight.data();

    for (int k = 0; k < n; ++k)
    {
        float scale = envelope.getNextSample() * velocity * outputScale;
        if (arrivalProgress < arrivalFadeLength)
            scale *= fadeInGain (arrivalProgress++, arrivalFadeLength);
        advanceNoteGains();

        if (out1 != nullptr)
        {
            out0[k] += l[k] * scale * noteGainLeft;
            out1[k] += r[k] * scale * noteGainRight;
        }
        else if (out0 != nullptr)
        {
            out0[k] += (l[k] * noteGainLeft + r[k] * noteGainRight) * 0.5f * scale;
        }

        if (! envelope.isActive())
        {
            releaseNote();
            break;
        }
    }
}

//==============================================================================
// The per-block part shared by all render loops: smoothing of gains, gates and pans, and the
// equal-power pan gains of every sub-voice.
void WavetableVoice::smoothForBlock (int n) noexcept
{
    // n one-pole steps at once.
    const float lambda = 1.0f - std::pow (1.0f - smoothingCoefficient, (float) n);
    auto smooth = [lambda] (float& v, float target) { v += lambda * (target - v); };

    const VoiceBlockSettings& s = *settings;
    smooth (gainA, s.gainA);
    smooth (gainB, s.gainB);

    for (int i = 0; i < numSubVoices; ++i)
    {
        SubVoice& sv = subVoices[(size_t) i];
        smooth (sv.complexityGain, ChordGenerator::complexityGain (sv.complexityThreshold, s.complexity));
        smooth (sv.activeGain, i < s.voiceCount ? 1.0f : 0.0f);
        smooth (sv.upWeight, sv.spacingDraw <= s.spacing ? 1.0f : 0.0f);
        smooth (sv.downWeight, sv.inversionDraw <= s.inversion ? 1.0f : 0.0f);
        smooth (sv.pan, subVoicePan (i, sv.basePan, s.stereoSpread));

        // The pan settles and then stays put, so its gains are usually those of the last block.
        PanGains& p = panGains[(size_t) i];
        if (! juce::exactlyEqual (p.pan, sv.pan))
        {
            const float angle = (sv.pan + 1.0f) * 0.5f * halfPi;
            p = { sv.pan, std::cos (angle), std::sin (angle) };
        }
    }
}

int WavetableVoice::soundingStart (int i, int n)
{
    // A silent or still-delayed sub-voice keeps its oscillators' phases moving, so that it comes
    // in exactly where it would have been.
    SubVoice& sv = subVoices[(size_t) i];
    const auto advanceAll = [this, i] (int samples)
    {
        for (auto& set : oscillators)
            advance (set[(size_t) i], samples);
    };

    const int held = std::min (n, std::max (0, sv.startDelaySamples - sv.delayCounter));
    sv.delayCounter += held;

    if (sv.complexityGain * sv.activeGain < silenceThreshold)
    {
        // Its entry passes unheard; when its gain comes back it fades in with that gain.
        advanceAll (n);
        int& progress = entryProgress[(size_t) i];
        progress = std::min (entryFadeLength, progress + (n - held));
        return n;
    }

    if (held > 0)
        advanceAll (held);
    return held;
}

void WavetableVoice::renderDry (int n, float* left, float* right)
{
    smoothForBlock (n);
    const bool plain = kernel == RenderKernel::plain;

    OscillatorKernel::Job jobs[maxSubVoices * numOscillatorSets];
    int numJobs = 0;

    for (int i = 0; i < numSubVoices; ++i)
    {
        int offset = soundingStart (i, n);
        const int fading = std::min (n - offset, entryFadeLength - entryProgress[(size_t) i]);
        if (fading > 0)
        {
            renderEntryFade (i, offset, fading, left, right);
            offset += fading;
        }
        if (offset >= n)
            continue;

        if (plain)
            renderSubVoicePlain (i, offset, n - offset, offset, left, right);
        else
            numJobs += subVoiceJobs (i, offset, n - offset, offset, jobs + numJobs);
    }

    if (numJobs > 0)
        OscillatorKernel::render (jobs, numJobs, left, right, n, kernelVariant());
}

void WavetableVoice::renderEntryFade (int i, int offset, int count, float* left, float* right)
{
    // The stretch is rendered on its own and faded here, so the render loops keep one gain per
    // oscillator and block.
    float* l = entryLeft.data();
    float* r = entryRight.data();
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);

    if (kernel == RenderKernel::plain)
    {
        renderSubVoicePlain (i, 0, count, offset, l, r);
    }
    else
    {
        OscillatorKernel::Job jobs[numOscillatorSets];
        const int numJobs = subVoiceJobs (i, 0, count, offset, jobs);
        OscillatorKernel::render (jobs, numJobs, l, r, count, kernelVariant());
    }

    int& progress = entryProgress[(size_t) i];
    for (int k = 0; k < count; ++k)
    {
        const float gain = fadeInGain (progress + k, entryFadeLength);
        left[offset + k] += l[k] * gain;
        right[offset + k] += r[k] * gain;
    }
    progress += count;
}

OscillatorKernel::Variant WavetableVoice::kernelVariant() const noexcept
{
    using V = OscillatorKernel::Variant;
    return kernel == RenderKernel::baseline ? V::baseline
         : kernel == RenderKernel::avx2     ? V::avx2
         : kernel == RenderKernel::avx512   ? V::avx512
         : kernel == RenderKernel::neon     ? V::neon
                                            : V::automatic;
}

int WavetableVoice::subVoiceJobs (int i, int offset, int count, int from, OscillatorKernel::Job* jobs) noexcept
{
    const SubVoice& sv = subVoices[(size_t) i];
    const PanGains& pan = panGains[(size_t) i];
    const float g = sv.complexityGain * sv.activeGain;
    const float weights[3] = { (1.0f - sv.downWeight) * (1.0f - sv.upWeight), sv.upWeight, sv.downWeight };
    int numJobs = 0;

    for (int layer = 0; layer < 3; ++layer)
    {
        const float w = weights[layer];
        for (int wave = 0; wave < 2; ++wave)
        {
            WavetableOscillator& osc = oscillators[(size_t) (wave == 0 ? aMain + layer : bMain + layer)][(size_t) i];
            if (w < silenceThreshold)
            {
                advance (osc, count, from);
                continue;
            }

            const float gain = w * g * (wave == 0 ? gainA : gainB);

            // The frame pair and mix, as the bank read computes them for this position.
            const float y = osc.position * 255.0f;
            const int f0 = juce::jlimit (0, WavetableData::numFrames - 1, (int) y);
            const int f1 = std::min (f0, WavetableData::numFrames - 2) + 1;
            const int level = juce::jlimit (0, WavetableData::numLevels - 1, osc.mipLevel);

            OscillatorKernel::Job& job = jobs[numJobs++];
            job.phase = &osc.phase;
            job.increment = incrementAt (osc, from);
            job.incrementStep = osc.incrementStep;
            job.bank = osc.bank;
            job.frame0 = (level * WavetableData::numFrames + f0) * WavetableData::frameSize;
            job.frame1 = (level * WavetableData::numFrames + f1) * WavetableData::frameSize;
            job.frameMix = y - (float) f0;
            job.left = gain * pan.left;
            job.right = gain * pan.right;
            job.offset = offset;
            job.count = count;
        }
    }
    return numJobs;
}

void WavetableVoice::renderSubVoicePlain (int i, int offset, int count, int from, float* outL, float* outR) noexcept
{
    const SubVoice& sv = subVoices[(size_t) i];
    const float left = panGains[(size_t) i].left, right = panGains[(size_t) i].right;
    const float g = sv.complexityGain * sv.activeGain;
    const float weights[3] = { (1.0f - sv.downWeight) * (1.0f - sv.upWeight), sv.upWeight, sv.downWeight };
    const int end = offset + count;

    for (int layer = 0; layer < 3; ++layer)
    {
        const float w = weights[layer];
        WavetableOscillator& a = oscillators[(size_t) (aMain + layer)][(size_t) i];
        WavetableOscillator& b = oscillators[(size_t) (bMain + layer)][(size_t) i];

        if (w < silenceThreshold)
        {
            advance (a, count, from);
            advance (b, count, from);
            continue;
        }

        float incA = incrementAt (a, from), incB = incrementAt (b, from);
        for (int k = offset; k < end; ++k)
        {
            const float va = WavetableData::readBank (a.bank, a.mipLevel, a.position, a.phase);
            outL[k] += va * w * g * gainA * left;
            outR[k] += va * w * g * gainA * right;
            const float xa = a.phase + incA;
            a.phase = xa - std::floor (xa);
            incA += a.incrementStep;

            const float vb = WavetableData::readBank (b.bank, b.mipLevel, b.position, b.phase);
            outL[k] += vb * w * g * gainB * left;
            outR[k] += vb * w * g * gainB * right;
            const float xb = b.phase + incB;
            b.phase = xb - std::floor (xb);
            incB += b.incrementStep;
        }
    }
}

void WavetableVoice::publishGains() noexcept
{
    for (int i = 0; i < maxSubVoices; ++i)
    {
        const SubVoice& sv = subVoices[(size_t) i];
        displayComplexityGain[(size_t) i].store (sv.complexityGain, std::memory_order_relaxed);
        displayActiveGain[(size_t) i].store (sv.activeGain, std::memory_order_relaxed);
        displayUpWeight[(size_t) i].store (sv.upWeight, std::memory_order_relaxed);
        displayDownWeight[(size_t) i].store (sv.downWeight, std::memory_order_relaxed);
    }
}

WavetableVoice::DisplayData WavetableVoice::getDisplayData() const noexcept
{
    DisplayData d;
    d.playing = displayPlaying.load (std::memory_order_relaxed);
    d.numSubVoices = displayNumSubVoices.load (std::memory_order_relaxed);
    for (size_t i = 0; i < (size_t) numDisplayRecords; ++i)
        d.records[i] = { displayRecords[i].key.load (std::memory_order_relaxed),
                         displayRecords[i].frequency.load (std::memory_order_relaxed) };
    for (size_t i = 0; i < (size_t) maxSubVoices; ++i)
    {
        d.complexityGain[i] = displayComplexityGain[i].load (std::memory_order_relaxed);
        d.activeGain[i] = displayActiveGain[i].load (std::memory_order_relaxed);
        d.upWeight[i] = displayUpWeight[i].load (std::memory_order_relaxed);
        d.downWeight[i] = displayDownWeight[i].load (std::memory_order_relaxed);
    }
    return d;
}
