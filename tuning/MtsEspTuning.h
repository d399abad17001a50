#pragma once

#include <juce_core/juce_core.h>

#include "tuning/KeyTuning.h"

#include <atomic>
#include <cstdint>

class TuningEngine;
struct MTSClient;

// The instrument as an MTS-ESP client. While a master plug-in is connected somewhere in the host and
// following it is on, every key sounds at the master's frequency and the master may filter keys out.
// Without a master, MIDI Tuning Standard messages (single-note and scale/octave tuning, bulk dumps)
// retune the keys instead, until the instrument's own tuning changes again: whichever was set last
// is heard. With a master connected and following off, the instrument plays its own tuning.
//
// Construction registers with the MTS-ESP library and destruction leaves it, both on the message
// thread; when the library is not installed the client does nothing and this never takes over.
class MtsEspTuning : public KeyTuning
{
public:
    // Keys per period when the tuning in force says nothing about it.
    static constexpr int defaultDegreesPerPeriod = 12;

    explicit MtsEspTuning (const TuningEngine& ownTuning);
    ~MtsEspTuning() override;

    //==============================================================================
    // Any thread.
    void setFollowMaster (bool shouldFollow) noexcept { follow.store (shouldFollow, std::memory_order_relaxed); }
    bool getFollowMaster() const noexcept { return follow.load (std::memory_order_relaxed); }
    bool isMasterConnected() const noexcept;
    bool isFollowingMaster() const noexcept { return getFollowMaster() && isMasterConnected(); }
    // Keys follow the tuning messages received last (no master, and nothing retuned since).
    bool isFollowingTuningMessages() const noexcept;

    //==============================================================================
    // Audio thread.
    bool isActive() const noexcept override;
    double frequencyOf (int key, int midiChannel) const noexcept override;

    // True for a key the master being followed leaves unplayed.
    bool shouldFilterNote (int key, int midiChannel) const noexcept;

    // Hands a system-exclusive message (F0 .. F7) to the client's tuning parser; false, changing
    // nothing, for anything that is not a MIDI Tuning Standard retuning.
    bool handleSysEx (const void* data, int size) noexcept;

    // Keys per period of the tuning in force while this is active: the master's (or the tuning
    // message's) map size where it gives one, else 12. Also updates the figures below.
    int degreesPerPeriod() noexcept;

    //==============================================================================
    // Message thread: the master's scale name while one is connected, else empty.
    juce::String getMasterScaleName() const;
    // The period in semitones and the map size the last block saw (-1: not given).
    double getPeriodSemitones() const noexcept { return periodSemitones.load (std::memory_order_relaxed); }
    int getMapSize() const noexcept { return mapSize.load (std::memory_order_relaxed); }

    // True when the MTS-ESP library was found and loaded into this process.
    static bool isLibraryLoaded();

private:
    static int channelArgument (int midiChannel) noexcept;

    const TuningEngine& engine;
    MTSClient* client = nullptr;
    std::atomic<bool> follow { true };

    // The own table's generation when tuning messages last retuned keys; they are in force while
    // it is still the table's.
    std::atomic<bool> messagesReceived { false };
    std::atomic<std::uint32_t> messagesGeneration { 0 };

    std::atomic<double> periodSemitones { 12.0 };
    std::atomic<int> mapSize { -1 };

    JUCE_DECLARE_NON_COPYABLE (MtsEspTuning)
};
