#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>

// The bend every channel asks for, in semitones above the tuning table's pitch.
//
// Without MPE each channel's pitch wheel bends the notes on that channel by the Pitch Bend Range.
// With an MPE lower zone (channel 1 the master, channels 2 up to 1 + members the member channels)
// a member channel's wheel is the per-note bend of the note on it, at the zone's per-note range
// (48 semitones until an RPN 0 on a member channel sets another), and the master channel's wheel
// bends every note of the zone at the Pitch Bend Range: the parameter is what a player sets for the
// whole instrument, so it keeps that meaning in both modes and an RPN 0 on the master channel does
// not override it.
//
// Lives on the audio thread; only the zone request and the published member count cross threads.
class PitchExpression
{
public:
    static constexpr int centre = 8192;
    static constexpr float defaultPerNoteRange = 48.0f;
    static constexpr int masterChannel = 1;

    PitchExpression() { reset(); }

    // Back to no bend on any channel; the zone stays.
    void reset() noexcept
    {
        wheels.fill (centre);
        rpn.reset();
    }

    // Semitones for a full wheel on a plain channel and on the zone's master channel.
    void setWheelRange (float semitones) noexcept { wheelRange = semitones >= 1.0f ? std::min (semitones, 48.0f) : 1.0f; }
    float getWheelRange() const noexcept { return wheelRange; }

    // The configuration messages (RPN 6 and RPN 0) and the wheels; other messages pass unseen.
    void handleMidiEvent (const juce::MidiMessage& m) noexcept
    {
        const int channel = m.getChannel();
        if (channel < 1 || channel > 16)
            return;

        if (m.isPitchWheel())
        {
            wheels[(size_t) channel - 1] = m.getPitchWheelValue();
        }
        else if (m.isResetAllControllers())
        {
            wheels[(size_t) channel - 1] = centre;
        }
        else if (m.isController())
        {
            if (const auto message = rpn.tryParse (channel, m.getControllerNumber(), m.getControllerValue());
                message.has_value() && ! message->isNRPN)
                handleRpn (*message);
        }
    }

    // 0 switches MPE off; 1..15 member channels form the lower zone. A new zone starts with the
    // default per-note range, as MPE controllers expect.
    void setLowerZone (int memberChannels) noexcept
    {
        members = std::clamp (memberChannels, 0, 15);
        perNoteRange = defaultPerNoteRange;
        publishedMembers.store (members, std::memory_order_relaxed);
    }

    int getLowerZoneMembers() const noexcept { return members; }
    bool isMpe() const noexcept { return members > 0; }
    float getPerNoteRange() const noexcept { return perNoteRange; }

    // The bend of notes on a channel (1..16) in semitones.
    double bendFor (int channel) const noexcept
    {
        if (channel < 1 || channel > 16)
            return 0.0;
        const double own = normalised (wheels[(size_t) channel - 1]);
        if (members > 0 && channel > masterChannel && channel <= masterChannel + members)
            return own * perNoteRange + normalised (wheels[masterChannel - 1]) * wheelRange;
        return own * wheelRange;
    }

    //==============================================================================
    // Across threads: the saved state asks for a zone, the next block takes it; the member count
    // in force is readable from any thread.
    void requestLowerZone (int memberChannels) noexcept
    {
        // Published at once, so that a state saved before the next block keeps the request.
        const int count = std::clamp (memberChannels, 0, 15);
        requestedMembers.store (count, std::memory_order_relaxed);
        publishedMembers.store (count, std::memory_order_relaxed);
    }
    void takeRequest() noexcept
    {
        if (const int requested = requestedMembers.exchange (-1, std::memory_order_relaxed); requested >= 0)
            setLowerZone (requested);
    }
    int getPublishedLowerZoneMembers() const noexcept { return publishedMembers.load (std::memory_order_relaxed); }

private:
    // Full wheel either way is exactly the range: 0 gives -1 and 16383 gives +1.
    static double normalised (int wheel) noexcept
    {
        const int d = wheel - centre;
        return d >= 0 ? d / 8191.0 : d / 8192.0;
    }

    void handleRpn (const juce::MidiRPNMessage& message) noexcept
    {
        // A 7-bit value is the data-entry MSB alone; a 14-bit one carries the LSB as well.
        const int msb = message.is14BitValue ? message.value >> 7 : message.value;
        const int lsb = message.is14BitValue ? message.value & 0x7f : 0;

        if (message.parameterNumber == 6 && message.channel == masterChannel)
        {
            setLowerZone (msb);
        }
        else if (message.parameterNumber == 0 && members > 0 && message.channel > masterChannel
                 && message.channel <= masterChannel + members)
        {
            // Semitones and cents; MPE allows per-note ranges up to 96 semitones.
            perNoteRange = std::clamp ((float) msb + (float) std::min (lsb, 99) / 100.0f, 0.0f, 96.0f);
        }
    }

    std::array<int, 16> wheels {};
    float wheelRange = 2.0f;
    float perNoteRange = defaultPerNoteRange;
    int members = 0;
    juce::MidiRPNDetector rpn;

    std::atomic<int> requestedMembers { -1 };
    std::atomic<int> publishedMembers { 0 };
};
