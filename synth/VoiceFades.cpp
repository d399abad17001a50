/*
 * Click-free fades for one voice. For CutNoteFade, beginCapture moves any unplayed tail to the
 * front and clears the dry buffers. The caller then renders into those buffers and adds each
 * sample through addCaptured, endCapture starts playback, and addTo drains the tail block by
 * block. EntryFades sets each sub-voice's progress at startNote, and addFaded applies the rising
 * gain from there.
 */
#include "synth/VoiceFades.h"

void CutNoteFade::prepare (double sampleRate)
{
    const auto capacity = (size_t) VoiceFade::samplesFor (VoiceFade::cutSeconds, sampleRate);
    for (auto* v : { &left, &right, &fadeDryLeft, &fadeDryRight })
        v->assign (capacity, 0.0f);
    read = remaining = 0;
}

int CutNoteFade::beginCapture (double sampleRate) noexcept
{
    // The length is clamped to the buffers. For example, buffers prepared at 48000 Hz hold 144
    // samples, so a call at 96000 Hz, which would want 288, gets 144.
    const int length = std::min ((int) left.size(), VoiceFade::samplesFor (VoiceFade::cutSeconds, sampleRate));

    // What is left of the last fade-out moves to the front, and the new one adds to it.
    float* l = left.data();
    float* r = right.data();
    // When read is 0, the tail already starts at the front.
    if (remaining > 0 && read > 0)
    {
        std::copy (l + read, l + read + remaining, l);
        std::copy (r + read, r + read + remaining, r);
    }
    // Everything past the tail is zeroed, so the new capture adds onto silence.
    std::fill (l + remaining, l + left.size(), 0.0f);
    std::fill (r + remaining, r + right.size(), 0.0f);

    std::fill_n (fadeDryLeft.data(), length, 0.0f);
    std::fill_n (fadeDryRight.data(), length, 0.0f);
    return length;
}

void CutNoteFade::addTo (float* out0, float* out1, int n) noexcept
{
    // For example, n 512 with 100 samples left plays 100 and leaves remaining at 0.
    const int count = std::min (n, remaining);
    const float* l = left.data() + read;
    const float* r = right.data() + read;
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
    read += count;
    remaining -= count;
}

//==============================================================================
void EntryFades::prepare (double sampleRate)
{
    const auto capacity = (size_t) VoiceFade::samplesFor (VoiceFade::entrySeconds, sampleRate);
    left.assign (capacity, 0.0f);
    right.assign (capacity, 0.0f);
    length = std::min (length, (int) capacity);
}

void EntryFades::startNote (double sampleRate, int attackSamples, const std::array<SubVoice, maxSubVoices>& subVoices,
                            int numSubVoices) noexcept
{
    length = std::min ({ VoiceFade::samplesFor (VoiceFade::entrySeconds, sampleRate), attackSamples, (int) left.size() });
    for (int i = 0; i < maxSubVoices; ++i)
        progress[(size_t) i] = i < numSubVoices && subVoices[(size_t) i].startDelaySamples > 0 ? 0 : length;
}

void EntryFades::addFaded (int i, int offset, int count, float* outL, float* outR) noexcept
{
    int& p = progress[(size_t) i];
    for (int k = 0; k < count; ++k)
    {
        // The scratch pair is read from 0 but the gain follows progress, so a fade split over
        // several blocks carries on where it stopped.
        const float gain = VoiceFade::inGain (p + k, length);
        outL[offset + k] += left[(size_t) k] * gain;
        outR[offset + k] += right[(size_t) k] * gain;
    }
    p += count;
}
