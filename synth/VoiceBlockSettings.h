#pragma once

#include <vector>

namespace juce { class Random; }
class ChordGenerator;
class TuningEngine;
class PitchExpression;
class KeyTuning;

// What every voice plays a block with: raw parameter values (the integer ones truncated), the LFO
// phases at the start of the block, the banks, the enabled degrees and the shared helpers.
//
// The processor fills one object before each block and hands it to every voice, which reads it in
// place until the next block's: all of it on the audio thread, so the object is whole by the time a
// voice first looks at it and stays unchanged while the voices play. The pointers it holds stay
// valid for as long as the object is in use.
struct VoiceBlockSettings
{
    const float* bankA = nullptr; // null: the oscillators keep the bank they have
    const float* bankB = nullptr;
    double lfoPhaseA = 0.0; // radians
    double lfoPhaseB = 0.0;
    float lfoDepth = 0.0f;
    float lfoDepth2 = 0.0f;
    float wavetablePos = 0.5f;
    float wavetablePos2 = 0.5f;
    float gainA = 1.0f;
    float gainB = 0.0f;
    float stereoSpread = 0.5f;
    float attackTime = 0.5f;   // s
    float decayTime = 0.1f;    // s
    float sustainLevel = 1.0f;
    float releaseTime = 2.0f;  // s
    int voiceCount = 5;
    int keyRoot = 0;
    int voicingMode = 0;
    float complexity = 0.5f;
    const std::vector<int>* enabledDegrees = nullptr; // ascending; null or empty: no chords
    int numDegrees = 12;
    float spacing = 0.0f;
    float inversion = 0.3f;
    float detuneRandom = 5.0f;  // cents
    float timingRandom = 10.0f; // ms
    const ChordGenerator* chordGenerator = nullptr;
    const TuningEngine* tuningEngine = nullptr;
    juce::Random* random = nullptr;
    const PitchExpression* expression = nullptr; // the bends the wheels ask for; null: none
    const KeyTuning* keyTuning = nullptr;        // pitches from outside, while it is active; null: none
};
