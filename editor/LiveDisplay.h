#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/WavetableVoice.h"

#include <vector>

// The two events the page's live displays are drawn from, collected and written as the JSON texts
// the page parses.
namespace LiveDisplay
{
// One sounding layer of a chord voice.
struct ActiveNoteInfo
{
    int midi = 0;
    float hz = 0.0f;
    float gain = 0.0f;
};

// Layers quieter than this are not shown.
constexpr float minimumDisplayGain = 0.01f;

// Appends the layers of one playing voice: for each sub-voice its main, up and down layer, each
// only when its display gain is above the threshold.
void appendLayers (const WavetableVoice::DisplayData& voice, std::vector<ActiveNoteInfo>& notes);

// Every sounding layer of every voice that plays a note, in voice order. The synthesiser's lock is
// held only while each voice pointer is fetched.
void collectActiveNotes (juce::Synthesiser& synth, std::vector<ActiveNoteInfo>& notes);

// Cents from the 440 Hz twelve-tone pitch of `midi`, whatever the master tune.
double centsFromStandardPitch (int midi, double hz);

// "[{"midi":60,"pc":0,"oct":4,"hz":261.63,"cents":0.0,"gain":0.850},...]"; "[]" when silent.
juce::String formatActiveNotes (const std::vector<ActiveNoteInfo>& notes);

// {"posA":0.5000,"posB":0.7500}
juce::String formatModulatedPositions (float positionA, float positionB);
} // namespace LiveDisplay
