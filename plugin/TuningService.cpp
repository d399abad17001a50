/*
 * Applies every change to the tuning made from the page or a file, then calls `changed`, which
 * keeps the enabled-degree flags sized to the degree count, records what `look` sees, moves the
 * generation and tells the host. Changes made on other threads only raise `pending`; `poll` on the
 * message thread turns those, and any difference in what `look` reports, into a generation move
 * without telling the host. `snapshot` builds the view a display redraws from, stamped with the
 * current generation.
 */
#include "plugin/TuningService.h"

#include "tuning/EmbeddedTunings.h"
#include "tuning/ScalaFiles.h"

TuningService::TuningService (TuningEngine& e, EnabledIntervalSet& en, MtsEspTuning& m, std::function<void()> host)
    : engine (e), enabled (en), mts (m), tellHost (std::move (host))
{
    // Taking the first view here keeps the first `poll` from reporting a state that already held
    // at construction.
    seen = look();
}

// The order matters: the degree flags are fixed before `look`, so `seen` matches the finished
// change and the next `poll` does not count it a second time; the generation moves before the host
// hears, so anything it reads already carries the new number.
void TuningService::changed (bool intervalsChanged)
{
    if (intervalsChanged)
        resetEnabledDegreesIfCountChanged();
    seen = look();
    generation.fetch_add (1, std::memory_order_acq_rel);
    if (tellHost)
        tellHost();
}

bool TuningService::setIntervals (const std::vector<double>& cents, const juce::String& name)
{
    if (! engine.setCustomIntervals (cents, name))
        return false;
    changed (true);
    return true;
}

bool TuningService::setSingleInterval (int index, double cents)
{
    if (! engine.setSingleInterval (index, cents))
        return false;
    // Only a set that had to be filled first changes its size, but the check costs nothing.
    changed (true);
    return true;
}

void TuningService::setTonic (int tonic)
{
    // A new tonic keeps the degree count, so the enabled flags are left alone.
    engine.setTonicNote (tonic);
    changed (false);
}

bool TuningService::setTemperament (int preset)
{
    // Preset numbers outside EqualTemperament..Custom are refused before the engine sees them.
    if (preset < EqualTemperament || preset > Custom)
        return false;
    engine.setBuiltInPreset (preset);
    changed (true);
    return true;
}

bool TuningService::loadEmbedded (const juce::String& id)
{
    if (! EmbeddedTunings::loadInto (engine, id))
        return false;
    changed (true);
    return true;
}

juce::var TuningService::loadScala (const juce::File& file)
{
    auto name = ScalaFiles::completeLoadScala (engine, file);
    // A void name means the file was refused and nothing changed, so no generation move.
    if (! name.isVoid())
        changed (true);
    return name;
}

bool TuningService::loadKeyboardMapping (const juce::File& file)
{
    if (! ScalaFiles::completeLoadKeyboardMapping (engine, file))
        return false;
    changed (false);
    return true;
}

bool TuningService::removeKeyboardMapping()
{
    // Returning false with no active mapping keeps the generation from moving for a no-op.
    if (! engine.isKeyboardMappingActive())
        return false;
    engine.removeKeyboardMapping();
    changed (false);
    return true;
}

bool TuningService::setDegreeEnabled (int degree, bool enable)
{
    // Refused flags (the root, a degree the tuning lacks) change nothing and answer as before.
    if (enabled.setFlag (degree, enable))
        changed (false);
    return true;
}

void TuningService::enableEveryDegree()
{
    resetEnabledDegrees();
    changed (false);
}

void TuningService::disableEveryDegree()
{
    // For 12 degrees the flags are one true and eleven false, so only the root stays on; a count
    // of zero or less gives an empty list.
    const int n = engine.numDegrees;
    std::vector<bool> flags ((size_t) std::max (0, n), false);
    if (! flags.empty())
        flags.front() = true;
    enabled.restore (flags, n);
    enabledDegreeCount = n;
    changed (false);
}

void TuningService::setFollowMtsEsp (bool follow)
{
    // Asking for the current setting changes nothing and does not move the generation.
    if (mts.getFollowMaster() == follow)
        return;
    mts.setFollowMaster (follow);
    changed (false);
}

void TuningService::resetEnabledDegrees()
{
    const int n = engine.numDegrees;
    enabled.reset (n);
    enabledDegreeCount = n;
}

void TuningService::restoreEnabledDegrees (const std::vector<bool>& flags)
{
    const int n = engine.numDegrees;
    enabled.restore (flags, n);
    enabledDegreeCount = n;
}

void TuningService::resetEnabledDegreesIfCountChanged()
{
    // Flags survive a change that keeps the count, for example retuning a 12-note scale to another
    // 12-note one.
    if (engine.numDegrees != enabledDegreeCount)
        resetEnabledDegrees();
}

TuningService::Seen TuningService::look() const
{
    return { engine.getTableGeneration(), mts.isMasterConnected(), mts.getFollowMaster(), mts.isFollowingTuningMessages() };
}

bool TuningService::poll()
{
    const bool elsewhere = pending.exchange (false, std::memory_order_acq_rel);
    const auto now = look();
    // `Seen` defines only !=, hence the negation; `pending` is cleared even when nothing else
    // differs.
    if (! elsewhere && ! (now != seen))
        return false;
    seen = now;
    generation.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

juce::var TuningService::snapshot() const
{
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto intervals = engine.getIntervals();
    // The last interval is the period, not a degree: 13 intervals give 12 degrees, and an empty
    // list gives 0.
    const int degrees = std::max (0, (int) intervals.size() - 1);
    // With 12 degrees and tonic 9, degree 0 is named "A" and degree 3 "C", wrapping through the
    // twelve names.
    const int tonic = engine.tonicNote.load();

    juce::Array<juce::var> cents, names, flags;
    for (const double c : intervals)
        cents.add (c);
    // Twelve degrees are named from the tonic as the keys are; any other count by number.
    for (int i = 0; i < degrees; ++i)
        names.add (degrees == 12 ? juce::String (noteNames[(tonic + i) % 12]) : juce::String (i));
    const auto published = enabled.getPublished();
    for (int i = 0; i < degrees; ++i)
        flags.add (i == 0 || (i < (int) published.enabled.size() && published.enabled[(size_t) i]));

    auto* mtsState = new juce::DynamicObject();
    mtsState->setProperty ("connected", mts.isMasterConnected());
    mtsState->setProperty ("following", mts.getFollowMaster());

    auto* o = new juce::DynamicObject();
    o->setProperty ("generation", (juce::int64) getGeneration());
    o->setProperty ("name", ScalaFiles::displayName (engine));
    o->setProperty ("intervals", cents);
    o->setProperty ("degrees", degrees);
    // An empty interval list reports a period of 1200 cents.
    o->setProperty ("period", intervals.empty() ? 1200.0 : intervals.back());
    o->setProperty ("names", names);
    o->setProperty ("tonic", tonic);
    o->setProperty ("enabled", flags);
    o->setProperty ("temperament", engine.currentPreset.load());
    o->setProperty ("keyboardMapping", engine.isKeyboardMappingActive());
    o->setProperty ("mtsEsp", mtsState);
    return o;
}
