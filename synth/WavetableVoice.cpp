#include "synth/WavetableVoice.h"

#include "synth/PitchExpression.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float outputScale = 0.083333336f; // 1/12: twelve sub-voices at full gain stay near unity

    // What a voice plays with before its first block: no chords, no banks.
    constexpr VoiceBlockSettings noSettings {};
}

WavetableVoice::WavetableVoice() : settings (&noSettings)
{
    envelope.setParameters (envelopeParameters);
}

WavetableVoice::~WavetableVoice() = default;

void WavetableVoice::prepare (double newSampleRate, int maximumBlockSize, const juce::ADSR::Parameters& env)
{
    capacity = std::max (0, maximumBlockSize);
    scratchLeft.assign ((size_t) capacity, 0.0f);
    scratchRight.assign ((size_t) capacity, 0.0f);

    cutFade.prepare (newSampleRate);
    oscillators.prepare (newSampleRate);
    arrivalFade.prepare (newSampleRate);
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
        arrivalFade.banksArrived (isVoiceActive());
    }
    if (hasBanks)
        oscillators.setBanks (s.bankA, s.bankB);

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

    oscillators.setPositions (s);
}

bool WavetableVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<WavetableSound*> (sound) != nullptr;
}

void WavetableVoice::startNote (int midiNoteNumber, float noteVelocity, juce::SynthesiserSound*, int)
{
    const VoiceBlockSettings& s = *settings;
    velocity = noteVelocity;
    const double hostRate = getSampleRate();
    sampleRate = hostRate > 0.0 && std::isfinite (hostRate) ? hostRate : 44100.0;

    // The synthesiser has set the channel before it starts the note.
    midiChannel = 1;
    for (int channel = 1; channel <= 16; ++channel)
        if (isPlayingChannel (channel))
            midiChannel = channel;

    ++notesStarted;
    releasing = false;
    shape.reset();

    if (ChordLayout::canLayOut (s))
    {
        retuning.startChord (s.keyTuning);
        oscillators.setNumSubVoices (layout.layOut (midiNoteNumber, s, sampleRate, oscillators.subVoicesToLayOut()));
        tuneChord();
    }
    else
    {
        retuning.startSingle();
        oscillators.setNumSubVoices (layout.layOutSingle (midiNoteNumber, oscillators.subVoicesToLayOut()));
        const double hz = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
        initializeSingleSubVoice (0, midiNoteNumber, hz, midiNoteNumber, hz, midiNoteNumber, hz);
    }

    // A note played on a bent wheel starts where the wheel is, with no glide from the unbent pitch.
    const double bend = s.expression != nullptr ? (double) s.expression->bendFor (midiChannel) : 0.0;
    glide.jumpTo (bend);
    if (! juce::exactlyEqual (bend, 0.0))
        oscillators.setBendSpan (bend, bend, 0, sampleRate);

    // The chord's sub-voices are new, so are their LFO offsets: they take the block's positions
    // now rather than keeping those of the previous note until the next block.
    oscillators.setPositions (s);

    const int attackSamples = (int) std::lround (std::max (0.0f, envelopeParameters.attack) * sampleRate);
    oscillators.startNote (sampleRate, attackSamples);

    display.setNumSubVoices (oscillators.getNumSubVoices());
    display.setGains (oscillators.getSubVoices());
    display.setPlaying (true);

    envelope.noteOn();
}

void WavetableVoice::tuneChord()
{
    const VoiceBlockSettings& s = *settings;
    auto frequencyOf = [&] (int key, double detuneRatio) { return retuning.frequencyOf (key, s, midiChannel) * detuneRatio; };

    for (int i = 0; i < oscillators.getNumSubVoices(); ++i)
    {
        const auto& [keys, detune] = layout.layers (i);
        initializeSingleSubVoice (i, keys[0], frequencyOf (keys[0], detune), keys[1], frequencyOf (keys[1], detune),
                                  keys[2], frequencyOf (keys[2], detune));
    }
}

void WavetableVoice::initializeSingleSubVoice (int index, int mainKey, double mainFrequency, int upKey,
                                               double upFrequency, int downKey, double downFrequency)
{
    if (index < 0 || index >= maxSubVoices)
        return;

    const int keys[3] = { mainKey, upKey, downKey };
    const double hz[3] = { mainFrequency, upFrequency, downFrequency };
    for (int layer = 0; layer < 3; ++layer)
        display.setLayer (layer, index, keys[layer], oscillators.tune (index, layer, hz[layer], sampleRate));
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
    cutFade.clear();
    if (isVoiceActive())
        releaseNote();
}

void WavetableVoice::fadeOutCutNote()
{
    if (! isVoiceActive() || ! envelope.isActive() || ! cutFade.canCapture())
        return;

    // The note carries on as it would have; the voice-wide gains are the next note's, so this
    // look ahead must not move them.
    const int length = cutFade.beginCapture (sampleRate);
    oscillators.renderDryAhead (length, cutFade.dryLeft(), cutFade.dryRight(), *settings);

    for (int k = 0; k < length; ++k)
    {
        const float scale = envelope.getNextSample() * velocity * outputScale * (1.0f - VoiceFade::inGain (k, length));
        cutFade.addCaptured (k, arrivalFade.at (k, scale), shape.gainLeft(), shape.gainRight());
        if (! envelope.isActive())
            break;
    }

    cutFade.endCapture (length);
    // The next note starts with the banks in place.
    arrivalFade.finish();
}

void WavetableVoice::releaseNote()
{
    clearCurrentNote();
    display.setPlaying (false);
}

void WavetableVoice::followKeyTuning() noexcept
{
    const VoiceBlockSettings& s = *settings;
    if (! retuning.needsRetuning (s.keyTuning))
        return;

    bool changed = false;
    for (int i = 0; i < oscillators.getNumSubVoices(); ++i)
    {
        const auto& [keys, detune] = layout.layers (i);
        for (int layer = 0; layer < 3; ++layer)
        {
            const float f = ChordOscillators::safeFrequency (retuning.frequencyOf (keys[(size_t) layer], s, midiChannel) * detune);
            if (oscillators.retune (i, layer, f))
            {
                display.setFrequency (layer, i, f);
                changed = true;
            }
        }
    }

    // The increments and levels follow the new frequencies under the bend; a glide under way
    // recomputes them itself for each of its spans.
    if (changed)
        oscillators.setBendSpan (glide.current(), glide.current(), 0, sampleRate);
}

// The wheel's value reaches the voice through the expression, which also hears the master
// channel and the configuration; the voice only takes the new target.
void WavetableVoice::pitchWheelMoved (int) { followBend(); }
void WavetableVoice::controllerMoved (int, int) {}

void WavetableVoice::followBend() noexcept
{
    if (! isVoiceActive())
        return;

    // The note's own tuning rides on the wheels' bend, so both glide the same way.
    const PitchExpression* expression = settings->expression;
    glide.aim ((expression != nullptr ? expression->bendFor (midiChannel) : 0.0) + shape.tuning(), sampleRate);
}

void WavetableVoice::setNoteExpression (NoteExpression which, double value) noexcept
{
    if (shape.set (which, value, isVoiceActive(), sampleRate))
        followBend();
}

void WavetableVoice::renderBent (int n, float* left, float* right)
{
    for (int done = 0; done < n;)
    {
        if (! glide.isGliding())
        {
            oscillators.renderDry (n - done, left + done, right + done, *settings);
            return;
        }

        // A glide moves the increments linearly within the span; the span ends by holding its end.
        const auto span = glide.nextSpan (n - done);
        oscillators.setBendSpan (span.from, span.to, span.samples, sampleRate);
        oscillators.renderDry (span.samples, left + done, right + done, *settings);
        oscillators.setBendSpan (span.to, span.to, 0, sampleRate);
        done += span.samples;
    }
}

void WavetableVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if ((! isVoiceActive() && ! cutFade.isPlaying()) || capacity < 1)
        return;

    // Never past the prepared size, nor past the end of the buffer handed in.
    const int n = std::min ({ capacity, numSamples, output.getNumSamples() - startSample });
    if (n < 1 || startSample < 0)
        return;

    const int numChannels = output.getNumChannels();
    float* out0 = numChannels > 0 ? output.getWritePointer (0, startSample) : nullptr;
    float* out1 = numChannels > 1 ? output.getWritePointer (1, startSample) : nullptr;

    if (cutFade.isPlaying())
        cutFade.addTo (out0, out1, n);
    if (! isVoiceActive())
        return;

    std::fill_n (scratchLeft.data(), n, 0.0f);
    std::fill_n (scratchRight.data(), n, 0.0f);
    followKeyTuning();
    followBend(); // the master channel and the range reach the voice only this way
    renderBent (n, scratchLeft.data(), scratchRight.data());

    display.setGains (oscillators.getSubVoices());
    const float* l = scratchLeft.data();
    const float* r = scratchRight.data();

    for (int k = 0; k < n; ++k)
    {
        const float scale = arrivalFade.next (envelope.getNextSample() * velocity * outputScale);
        shape.advance();

        if (out1 != nullptr)
        {
            out0[k] += l[k] * scale * shape.gainLeft();
            out1[k] += r[k] * scale * shape.gainRight();
        }
        else if (out0 != nullptr)
        {
            out0[k] += (l[k] * shape.gainLeft() + r[k] * shape.gainRight()) * 0.5f * scale;
        }

        if (! envelope.isActive())
        {
            releaseNote();
            break;
        }
    }
}
