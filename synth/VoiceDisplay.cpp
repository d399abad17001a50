/*
 * Audio-thread setters store chord display values in relaxed atomics, and read copies them all
 * into a plain Data value for any thread. Layer records are stored layer by layer, with
 * maxSubVoices slots per layer.
 */
#include "synth/VoiceDisplay.h"

void VoiceDisplay::setLayer (int layer, int subVoice, int key, float frequency) noexcept
{
    // The slot is layer * maxSubVoices + subVoice, so layer must be 0 to 2 and subVoice below
    // maxSubVoices to stay inside records.
    auto& r = record (layer, subVoice);
    r.key.store (key, std::memory_order_relaxed);
    r.frequency.store (frequency, std::memory_order_relaxed);
}

void VoiceDisplay::setFrequency (int layer, int subVoice, float frequency) noexcept
{
    // Only the frequency changes; the key stored by setLayer stays as it was.
    record (layer, subVoice).frequency.store (frequency, std::memory_order_relaxed);
}

void VoiceDisplay::setGains (const std::array<SubVoice, maxSubVoices>& subVoices) noexcept
{
    // All maxSubVoices slots are copied, whatever setNumSubVoices last stored.
    for (size_t i = 0; i < (size_t) maxSubVoices; ++i)
    {
        const SubVoice& sv = subVoices[i];
        complexityGain[i].store (sv.complexityGain, std::memory_order_relaxed);
        activeGain[i].store (sv.activeGain, std::memory_order_relaxed);
        upWeight[i].store (sv.upWeight, std::memory_order_relaxed);
        downWeight[i].store (sv.downWeight, std::memory_order_relaxed);
    }
}

VoiceDisplay::Data VoiceDisplay::read() const noexcept
{
    Data d;
    d.playing = displayPlaying.load (std::memory_order_relaxed);
    d.numSubVoices = displayNumSubVoices.load (std::memory_order_relaxed);
    // The copy keeps record's layer-major order, so Data.records uses the same index as record.
    for (size_t i = 0; i < (size_t) numRecords; ++i)
        d.records[i] = { records[i].key.load (std::memory_order_relaxed), records[i].frequency.load (std::memory_order_relaxed) };
    for (size_t i = 0; i < (size_t) maxSubVoices; ++i)
    {
        d.complexityGain[i] = complexityGain[i].load (std::memory_order_relaxed);
        d.activeGain[i] = activeGain[i].load (std::memory_order_relaxed);
        d.upWeight[i] = upWeight[i].load (std::memory_order_relaxed);
        d.downWeight[i] = downWeight[i].load (std::memory_order_relaxed);
    }
    return d;
}
