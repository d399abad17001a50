#pragma once

#include "synth/ChordGenerator.h"

#include <array>
#include <cstddef>
#include <atomic>

// What a voice shows the editor of its chord: the key and frequency of every layer of every
// sub-voice, and the gains that decide how loud each sounds. Every field is a relaxed atomic
// written only by the audio thread, so reading never makes the audio thread wait; a read may mix
// values of different blocks.
class VoiceDisplay
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;
    static constexpr int numRecords = 3 * maxSubVoices; // main layers, then up, then down

    struct Record
    {
        int key = 0;
        float frequency = 0.0f;
    };

    struct Data
    {
        bool playing = false;
        int numSubVoices = 0;
        std::array<Record, numRecords> records {};
        std::array<float, maxSubVoices> complexityGain {};
        std::array<float, maxSubVoices> activeGain {};
        std::array<float, maxSubVoices> upWeight {};
        std::array<float, maxSubVoices> downWeight {};
    };

    //==============================================================================
    // Audio thread.
    void setPlaying (bool playing) noexcept { displayPlaying.store (playing, std::memory_order_relaxed); }
    void setNumSubVoices (int n) noexcept { displayNumSubVoices.store (n, std::memory_order_relaxed); }
    // layer 0 is the main layer, 1 the up and 2 the down layer.
    void setLayer (int layer, int subVoice, int key, float frequency) noexcept;
    void setFrequency (int layer, int subVoice, float frequency) noexcept;
    void setGains (const std::array<SubVoice, maxSubVoices>& subVoices) noexcept;

    //==============================================================================
    // Any thread.
    Data read() const noexcept;

private:
    struct AtomicRecord
    {
        std::atomic<int> key { 0 };
        std::atomic<float> frequency { 0.0f };
    };

    AtomicRecord& record (int layer, int subVoice) noexcept { return records[(size_t) (layer * maxSubVoices + subVoice)]; }

    std::atomic<bool> displayPlaying { false };
    std::atomic<int> displayNumSubVoices { 1 };
    std::array<AtomicRecord, numRecords> records;
    std::array<std::atomic<float>, maxSubVoices> complexityGain {};
    std::array<std::atomic<float>, maxSubVoices> activeGain {};
    std::array<std::atomic<float>, maxSubVoices> upWeight {};
    std::array<std::atomic<float>, maxSubVoices> downWeight {};
};
