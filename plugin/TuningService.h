#pragma once

#include "plugin/EnabledIntervals.h"
#include "tuning/MtsEspTuning.h"
#include "tuning/TuningEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The one way the tuning the instrument plays changes. Every change the page or a file makes goes
// through a method here, which applies it, keeps the enabled degrees in step with the degree count,
// moves the generation and tells the host its state changed. Changes made elsewhere (a tuning
// parameter's automation, a restored state or preset, MIDI Tuning Standard messages, an MTS-ESP
// master coming or going, which its library reports through no callback) are taken by `poll` on the
// message thread, which moves the generation too. Whoever shows the tuning redraws when the
// generation moves, from `snapshot` alone.
class TuningService
{
public:
    TuningService (TuningEngine& engine, EnabledIntervalSet& enabled, MtsEspTuning& mts, std::function<void()> tellHost);

    //==============================================================================
    // Message thread. False (or void) changes nothing.
    bool setIntervals (const std::vector<double>& cents, const juce::String& name);
    bool setSingleInterval (int index, double cents);
    void setTonic (int tonic);
    bool setTemperament (int preset);
    bool loadEmbedded (const juce::String& id);
    // The scale's name, or void when the file was refused.
    juce::var loadScala (const juce::File& file);
    bool loadKeyboardMapping (const juce::File& file);
    // False when no mapping was active.
    bool removeKeyboardMapping();
    bool setDegreeEnabled (int degree, bool enabled);
    void enableEveryDegree();
    // Every degree but the root switched off.
    void disableEveryDegree();
    void setFollowMtsEsp (bool follow);

    // Every degree of the current tuning enabled; the degree count remembered.
    void resetEnabledDegrees();
    // The flags a restored state holds, for the current tuning's degrees.
    void restoreEnabledDegrees (const std::vector<bool>& flags);
    // The degree count the enabled set was last made for.
    int getEnabledDegreeCount() const noexcept { return enabledDegreeCount.load(); }
    // The same, only when the tuning's degree count is no longer the enabled set's.
    void resetEnabledDegreesIfCountChanged();

    //==============================================================================
    // Any thread, the audio thread included (no lock, no allocation): the tuning changed elsewhere.
    void changedElsewhere() noexcept { pending.store (true, std::memory_order_release); }

    // Message thread: takes the changes made elsewhere and looks at the MTS-ESP master and the
    // tuning messages; true when the generation moved.
    bool poll();
    std::uint64_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    // Message thread: the whole tuning as it is shown: { generation, name, intervals (cents, the
    // period last), degrees, period, names, tonic, enabled, temperament, keyboardMapping,
    // mtsEsp { connected, following } }.
    juce::var snapshot() const;

private:
    // After a change made here: the enabled degrees follow the degree count when `intervalsChanged`,
    // the generation moves and the host hears of it.
    void changed (bool intervalsChanged);

    struct Seen
    {
        std::uint32_t table = 0;
        bool connected = false, following = false, messages = false;
        bool operator!= (const Seen& o) const noexcept
        {
            return table != o.table || connected != o.connected || following != o.following || messages != o.messages;
        }
    };
    Seen look() const;

    TuningEngine& engine;
    EnabledIntervalSet& enabled;
    MtsEspTuning& mts;
    std::function<void()> tellHost;

    std::atomic<int> enabledDegreeCount { 0 };
    std::atomic<bool> pending { false };
    std::atomic<std::uint64_t> generation { 1 };
    Seen seen; // message thread
};
