#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/** One tuning of the compiled-in library. */
struct EmbeddedTuning
{
    const char* id;           // "category/short-name", matched byte for byte
    const char* name;         // becomes the scale name when loaded
    const char* category;     // one of EmbeddedTunings::getCategories()
    const char* description;  // one sentence, for people reading the table
    std::vector<double> intervals; // degrees in cents, 0.0 first, period not included
    double period;            // cents

    /** The number of stored degrees, which the list reports as the note count. */
    int getNoteCount() const noexcept { return (int) intervals.size(); }

    /** The degrees followed by the period: the form an interval set is installed in. */
    std::vector<double> getIntervalSet() const;
};

/** The process-wide library of named tunings the tuning panel offers for one-click loading.

    The table is filled on first use, exactly once even when threads race, and is read-only
    (and read without locks) from then on.
*/
class EmbeddedTunings
{
public:
    EmbeddedTunings() = delete;

    /** Every entry, in the order the panel lists them. */
    static const std::vector<EmbeddedTuning>& getTunings();

    /** The five category labels, in display order. Fixed, not gathered from the table. */
    static const std::vector<const char*>& getCategories();

    /** The entry whose id equals `id` exactly (case-sensitive), or nullptr when there is none.
        An entry without degrees counts as absent, since it could not be installed. */
    static const EmbeddedTuning* findById (const juce::String& id);

    /** Installs the entry with this id into `engine` through
        `setCustomIntervals (degrees followed by the period, name)`.
        Answers false, leaving the engine untouched, when no such entry exists. The caller
        then checks whether the degree count changed, as after any new interval set. */
    template <typename Engine>
    static bool loadInto (Engine& engine, const juce::String& id)
    {
        const auto* tuning = findById (id);

        if (tuning == nullptr)
            return false;

        engine.setCustomIntervals (tuning->getIntervalSet(), juce::String::fromUTF8 (tuning->name));
        return true;
    }

private:
    static void initializeTunings();

    static std::vector<EmbeddedTuning> tunings;
    static std::once_flag initFlag;
};
