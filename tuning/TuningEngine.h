#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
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

// A copy of the keyboard-mapping fields, taken under the engine's lock.
struct KeyboardMapping
{
    int mapSize = 12;
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int referenceNote = 69;
    int octaveDegree = 12;
    std::vector<int> mapping;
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
    // Ceiling for a table entry, so a wide period multiplied over many keys stays finite.
    static constexpr double maxNoteFrequency = 1.0e6;

    TuningEngine();

    void setBuiltInPreset (int preset);
    void setCustomIntervals (const std::vector<double>& cents, const juce::String& name);
    void setTonicNote (int tonic);
    void rotateIntervalsForTonic (int tonic);
    std::vector<double> getIntervals() const;
    void rebuildFrequencyTable();
    double getFrequencyForNote (int midiNote) const noexcept;
    void setReferenceFrequency (double hz);
    void setOctaveStretch (float stretch);
    void setPitchBendRange (float semitones);
    void applyKeyboardMapping (int mapSize, int firstNote, int lastNote, int middleNote, int referenceNote,
                               double referenceHz, int octaveDegree, const std::vector<int>& mapping);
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
    double equalTemperedFrequency (int midiNote) const noexcept;
    static bool isInstallable (const std::vector<double>& cents) noexcept;

    juce::String scaleName { "12-TET Standard" };
    std::vector<double> intervals;
    std::shared_ptr<const std::vector<double>> intervalsSnapshot;
    std::vector<double> rotatedIntervals;
    mutable std::mutex lock;

    std::array<std::atomic<double>, numNotes> frequencyTable {};
    std::array<std::atomic<float>, numNotes> noteBend {};

    int kbmMapSize = 12;
    int kbmFirstNote = 0;
    int kbmLastNote = 127;
    int kbmMiddleNote = 60;
    int kbmReferenceNote = 69;
    int kbmOctaveDegree = 12;
    std::vector<int> kbmMapping;
    std::atomic<bool> kbmActive { false };

    JUCE_DECLARE_NON_COPYABLE (TuningEngine)
};
