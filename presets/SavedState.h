#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "tuning/TuningEngine.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
class RangedAudioParameter;
}

// A saved state (the host's block or a preset file) is read into a plain value before anything of
// the instrument changes: every number checked, every list parsed, nothing left for the restore to
// interpret. Reading needs no processor, so whatever a host or a file hands over can be tried by the
// thousand, and the restore that plays it applies exactly that value.

// A value read from outside, or why it was refused.
template <typename Value>
struct Decoded
{
    std::optional<Value> value;
    juce::String refusal;

    explicit operator bool() const noexcept { return value.has_value(); }
    const Value& operator*() const { return *value; }
    const Value* operator->() const { return &*value; }

    static Decoded refuse (const juce::String& reason) { return { std::nullopt, reason }; }
};

// The parameters a state may set, each holding a value as the instrument's parameter of that ID
// holds it. The instrument builds this from its own parameter layout (HostState::parameters), so
// reading and playing agree on every range, step and default.
class StateParameters
{
public:
    explicit StateParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters);
    ~StateParameters();

    int size() const noexcept { return (int) parameters.size(); }
    // The indices in the order a state lists its parameters: the framework's parameter tree keeps
    // them sorted by ID, and a state written in any other order would not be the bytes hosts save.
    const std::vector<int>& getSavedOrder() const noexcept { return savedOrder; }
    // The index of the parameter with this ID, or -1 for none.
    int indexOf (const juce::String& id) const;
    juce::String getID (int index) const;

    // A value from outside as the parameter holds it: clamped to its range and snapped to its steps.
    // A value no parameter can hold (NaN, infinity, beyond a float) says nothing of what the state
    // wanted, so it gives the default, as in a new instance.
    float hold (int index, double value) const;
    float getDefault (int index) const;

private:
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    std::map<juce::String, int> indices;
    std::vector<int> savedOrder;

    JUCE_DECLARE_NON_COPYABLE (StateParameters)
};

// The tuning element ("tuningEngine") as a restore applies it.
struct TuningState
{
    static constexpr const char* elementType = "tuningEngine";

    // In cents, as listed (the engine puts a 0 in front when the list has none there). Absent when
    // the element lists none, or values the engine refuses: the temperament the parameters select
    // then plays on.
    std::optional<std::vector<double>> intervals;
    // The name the intervals play under ("Custom" when the element gives none); without intervals
    // it changes nothing.
    std::optional<juce::String> scaleName;
    int tonic = 0; // 0..TuningEngine::highestTonic
    // Present only when the element carries a whole mapping the engine can play; absent, the
    // restore leaves the keys unmapped.
    std::optional<KeyboardMapping> keyboardMapping;
    // As listed, whatever the scale's size; absent, the enabled degrees stay as they are.
    std::optional<std::vector<bool>> enabledDegrees;
    // The built-in temperament the writer had selected, for readers of the file: a restore takes
    // the temperament from its parameter, never from here.
    std::optional<int> builtInPreset;
    // The order the element listed its attributes in. The instrument has always saved a restored
    // element with its attributes where they were, so a project saves the bytes it was opened from.
    std::vector<juce::Identifier> attributeOrder;

    bool operator== (const TuningState& other) const;
    bool operator!= (const TuningState& other) const { return ! (*this == other); }

    static TuningState read (const juce::XmlElement& element);
    // Sets the element's attributes to say this tuning: those it has keep their places, new ones
    // follow in the order of a new instance's state.
    void write (juce::ValueTree& element) const;
    // A new element saying this tuning, with the attributes in attributeOrder first and in that order.
    juce::ValueTree createElement() const;
};

// What a "Parameters" element sets: the shape of both the host's state and a preset file's.
struct SavedState
{
    static constexpr const char* elementType = "Parameters";
    // On the root: the member channels of the MPE lower zone, 0 for none.
    static constexpr const char* mpeLowerZoneAttribute = "mpeLowerZone";
    // On the root: "1" while the keys follow an MTS-ESP master when one is connected, "0" when not.
    static constexpr const char* followMtsEspAttribute = "followMtsEsp";
    static constexpr int maxMpeMemberChannels = 15;

    // One entry per index of the StateParameters it was read with: the value the parameter takes,
    // or nothing for a parameter the state does not list, which keeps its value.
    std::vector<std::optional<float>> parameters;
    // Absent for a state from before the tuning element, which carries no mapping either.
    std::optional<TuningState> tuning;
    // The project's choices, not the sound's; absent, they stay as they are.
    std::optional<int> mpeLowerZone; // 0..maxMpeMemberChannels
    std::optional<bool> followMtsEsp;

    bool operator== (const SavedState& other) const;
    bool operator!= (const SavedState& other) const { return ! (*this == other); }

    // Refused only for an element of another kind (its name is compared without case).
    static Decoded<SavedState> read (const juce::XmlElement& element, const StateParameters& parameters);
    // The element the instrument would write for this state: every listed parameter, the tuning
    // element, the project's choices.
    std::unique_ptr<juce::XmlElement> write (const StateParameters& parameters) const;
};

// The list forms inside the tuning element.
namespace StateText
{
// Six decimals each, exact halves away from zero, joined by "," without spaces.
juce::String formatIntervals (const std::vector<double>& cents);
// Splits at every ","; empty tokens stay, each token is read leniently (0 when no number).
std::vector<double> parseIntervals (const juce::String& text);
juce::String formatFlags (const std::vector<bool>& flags);
// A flag is on exactly when its token is the text "1".
std::vector<bool> parseFlags (const juce::String& text);
} // namespace StateText
