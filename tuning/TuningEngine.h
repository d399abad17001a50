#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Index of the built-in temperaments; the "tuning_temperamentPreset" parameter carries the same value.
enum BuiltInPreset
{
    EqualTemperament = 0,
    Pythagorean,
    Zarlino,
    Meantone,
    WerckmeisterIII,
    KirnbergerIII,
    Vallotti,
    WellTempered,
    JustIntonation,
    BohlenPierce,
    Custom
};

// A Scala keyboard mapping as its file states it, and (from getKeyboardMapping) whether it is active.
struct KeyboardMapping
{
    int mapSize = 12;                  // keys in one repetition of the pattern; 0: linear, each key the next degree
    int firstNote = 0;                 // keys below firstNote and above lastNote keep their 12-TET pitch
    int lastNote = 127;
    int middleNote = 60;               // the key of pattern entry 0 (and of degree 0 in a linear mapping)
    int referenceNote = 69;
    double referenceFrequency = 440.0; // the mapping's own, at a master tune of 440 Hz
    int octaveDegree = 12;             // degrees from one repetition of the pattern to the next
    std::vector<int> mapping;          // one degree per listed key, -1 for "x"; keys past the list are unmapped
    bool active = false;
};

// Decides the pitch of every MIDI note. The slow side (interval sets, names, keyboard mapping)
// lives under a mutex; the audio thread only ever reads the 128-entry frequency table, lock-free.
class TuningEngine
{
public:
    static constexpr int numNotes = 128;
    // Interval values beyond this many cents (or not finite) are refused: they can only come from
    // damaged input and would push note frequencies out of any meaningful range.
    static constexpr double maxIntervalMagnitudeCents = 1.0e6;
    // The tonic is a pitch class of the twelve keys of an octave.
    static constexpr int highestTonic = 11;
    // Ceiling for a table entry, so a wide period multiplied over many keys stays finite.
    static constexpr double maxNoteFrequency = 1.0e6;
    // Keys in one repetition of a keyboard pattern; a longer pattern is no real mapping.
    static constexpr int maxKeyboardMapSize = 1024;

    // The values of a keyboard mapping in the order of its file's data lines; entry i is
    // firstEntryField + i. Names the value a refusal is about.
    enum MappingField
    {
        mapSizeField = 0,
        firstNoteField,
        lastNoteField,
        middleNoteField,
        referenceNoteField,
        referenceFrequencyField,
        octaveDegreeField,
        firstEntryField
    };

    // Why this mapping cannot be played (empty when it can), and the value at fault.
    static juce::String checkKeyboardMapping (const KeyboardMapping& mapping, int& field);
    // True when every value is finite and within maxIntervalMagnitudeCents: a set the engine takes.
    static bool isInstallable (const std::vector<double>& cents) noexcept;

    TuningEngine();

    void setBuiltInPreset (int preset);
    // False, changing nothing, for a set holding a value that is not finite or too large.
    bool setCustomIntervals (const std::vector<double>& cents, const juce::String& name);
    // Replaces one value of the set (any index, tonic and period included, nothing sorted) and plays
    // the set. A set of at most one value becomes 12-TET named "Custom" first. An index outside the
    // set changes no value but still plays the set. False, changing nothing, for cents the engine
    // refuses.
    bool setSingleInterval (int index, double cents);
    void setTonicNote (int tonic);
    void rotateIntervalsForTonic (int tonic);
    std::vector<double> getIntervals() const;
    void rebuildFrequencyTable();
    double getFrequencyForNote (int midiNote) const noexcept;
    // Counts the table's rebuilds: whoever tunes keys from outside the instrument can tell from it
    // whether the instrument's own tuning has changed since. Any thread.
    std::uint32_t getTableGeneration() const noexcept { return tableGeneration.load (std::memory_order_acquire); }
    void setReferenceFrequency (double hz);
    void setOctaveStretch (float stretch);
    void setPitchBendRange (float semitones);
    // Installs and activates a mapping; false, changing nothing, for one checkKeyboardMapping refuses.
    bool applyKeyboardMapping (int mapSize, int firstNote, int lastNote, int middleNote, int referenceNote,
                               double referenceHz, int octaveDegree, const std::vector<int>& mapping);
    bool applyKeyboardMapping (const KeyboardMapping& mapping);
    // Every key plays the scale again (tonic rule); the mapping fields return to their defaults.
    void removeKeyboardMapping();
    void activateCustomTuning();

    juce::String getScaleName() const;
    KeyboardMapping getKeyboardMapping() const;
    bool isKeyboardMappingActive() const;

    // Row of a built-in temperament: twelve cents values, the period and the stored name.
    struct BuiltInRow
    {
        std::array<double, 12> cents;
        double period;
        const char* name;
    };
    static const BuiltInRow* getBuiltInRow (int preset) noexcept;

    // Scalars are written without the lock and read from any thread.
    std::atomic<double> referenceFrequency { 440.0 };
    std::atomic<float> pitchBendRange { 2.0f };
    std::atomic<float> octaveStretch { 1.0f };
    std::atomic<int> currentPreset { EqualTemperament };
    std::atomic<int> customTuningActive { 0 };
    std::atomic<int> tonicNote { 0 };
    std::atomic<int> numDegrees { 12 };

private:
    void ensureIntervalsInitialized();
    void publishIntervalsSnapshot();
    double calculateCustomFrequencyUnlocked (int midiNote) const;
    double mappedFrequencyUnlocked (int midiNote) const;
    void resetKeyboardMappingUnlocked();
    double equalTemperedFrequency (int midiNote) const noexcept;

    juce::String scaleName { "12-TET Standard" };
    std::vector<double> intervals;
    std::shared_ptr<const std::vector<double>> intervalsSnapshot;
    std::vector<double> rotatedIntervals;
    mutable std::mutex lock;

    std::array<std::atomic<double>, numNotes> frequencyTable {};
    std::array<std::atomic<float>, numNotes> noteBend {};
    std::atomic<std::uint32_t> tableGeneration { 0 };

    int kbmMapSize = 12;
    int kbmFirstNote = 0;
    int kbmLastNote = 127;
    int kbmMiddleNote = 60;
    int kbmReferenceNote = 69;
    double kbmReferenceFrequency = 440.0;
    int kbmOctaveDegree = 12;
    std::vector<int> kbmMapping;
    std::atomic<bool> kbmActive { false };

    JUCE_DECLARE_NON_COPYABLE (TuningEngine)
};
