/*
 * Turns an interval set, a tonic, a reference pitch, an octave stretch and an optional keyboard
 * mapping into a 128-entry frequency table that the audio thread reads without locking. Setters
 * first check or clamp their input. They then change the guarded set or mapping under the mutex
 * and release it. After that they call rotateIntervalsForTonic and rebuildFrequencyTable, which
 * each take the mutex themselves, so neither may be called while it is held. A rebuild chooses per
 * key between the equal-tempered formula, the tonic-rooted scale walk and the mapped-degree path,
 * clamps each result and bumps the generation counter. Other threads read the set through an
 * immutable published copy, not the guarded vector.
 */
#include "tuning/TuningEngine.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
// Indexed directly by BuiltInPreset from EqualTemperament to BohlenPierce, so the rows must stay
// in the enum's order. Each row holds twelve degrees starting at 0, and a separate period that
// setBuiltInPreset appends.
const TuningEngine::BuiltInRow builtInRows[] = {
    { { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 }, 1200, "Equal 12-TET" },
    { { 0, 113.685, 203.91, 294.135, 407.82, 498.045, 611.73, 701.955, 815.64, 905.865, 996.09, 1109.775 }, 1200, "Pythagorean" },
    { { 0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 1017.6, 1088.27 }, 1200, "Zarlino (Just Major)" },
    { { 0, 76.05, 193.16, 310.26, 386.31, 503.42, 579.47, 696.58, 772.63, 889.74, 1006.84, 1082.89 }, 1200, "Meantone (1/4 comma)" },
    { { 0, 90.225, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18 }, 1200, "Werckmeister III" },
    { { 0, 90.18, 193.16, 294.13, 386.31, 498.04, 590.22, 696.58, 792.18, 889.74, 996.09, 1088.27 }, 1200, "Kirnberger III" },
    { { 0, 94.13, 196.09, 298.04, 392.18, 501.96, 592.18, 698.04, 796.09, 894.13, 1000, 1090.22 }, 1200, "Vallotti" },
    { { 0, 94.135, 196.09, 298.045, 392.18, 500, 594.135, 698.045, 796.09, 894.135, 1000, 1092.18 }, 1200, "Well Tempered" },
    { { 0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27 }, 1200, "Just Intonation" },
    { { 0, 146.3, 292.6, 438.9, 585.2, 731.5, 877.8, 1024.1, 1170.4, 1316.7, 1463.0, 1609.3 }, 1902, "Bohlen-Pierce" },
};

// Thirteen values, 0 to 1200 in steps of 100: twelve degrees followed by the period, the layout
// every interval set in this file uses.
std::vector<double> twelveToneEqual()
{
    std::vector<double> set;
    for (int i = 0; i <= 12; ++i)
        set.push_back (100.0 * i);
    return set;
}

// Quotient towards minus infinity and the matching non-negative remainder.
int floorDiv (int a, int b) noexcept { return (a >= 0) ? a / b : -((-a + b - 1) / b); }
// b must be positive. Example: floorDiv (-3, 12) is -((3 + 11) / 12) = -1, so floorMod (-3, 12) is
// -3 + 12 = 9. A key three below the origin thus lands on entry 9 of the period below.
int floorMod (int a, int b) noexcept { return a - floorDiv (a, b) * b; }
// The long long overload serves degreeCents, whose degrees are held in long long.
long long floorDiv (long long a, long long b) noexcept { return (a >= 0) ? a / b : -((-a + b - 1) / b); }

// While the temperament is plain 12-TET the set is not played, but a mapping still places its
// keys: on the 12-TET degrees.
const std::vector<double>& twelveToneEqualSet()
{
    // A function-local static, built on the first call; later calls only return the reference.
    static const std::vector<double> set = twelveToneEqual();
    return set;
}

// The key's scale degree under the mapping, or nothing for an unmapped key. Degrees run on past
// the pattern's entries and past the scale's size; the caller folds them into periods. Wide
// enough that no octave degree or entry a file can hold overflows it.
std::optional<long long> mappedDegree (int mapSize, int middleNote, int octaveDegree, const std::vector<int>& entries,
                                       int key) noexcept
{
    // k counts keys from the middle note; with mapSize 0 the mapping is linear and key middleNote
    // + k plays degree k.
    const int k = key - middleNote;
    if (mapSize == 0)
        return k;

    // Example with the default mapping (size 12, middle 60, octave degree 12, entries 0..11): key
    // 57 gives k = -3, entry 9 and floorDiv -1, so degree -12 + 9 = -3. Key 69 gives degree 9.
    const int i = floorMod (k, mapSize);
    // An entry index past the listed pattern, or an entry of -1 (an x), leaves the key unmapped.
    if (i >= (int) entries.size() || entries[(size_t) i] < 0)
        return std::nullopt;
    // The product is formed in long long, so a large octave degree times many pattern repetitions
    // is not computed in int.
    return (long long) floorDiv (k, mapSize) * octaveDegree + entries[(size_t) i];
}

// Cents of a degree above degree 0: whole periods plus the degree's place in the set.
double degreeCents (const std::vector<double>& set, long long degree) noexcept
{
    // set must hold at least two values, so that the degree count is above zero. Example with the
    // 12-TET set: degree -3 gives periods = -1 and index 9, so the result is -1200 + 900 = -300
    // cents.
    const long long degrees = (long long) set.size() - 1;
    const long long periods = floorDiv (degree, degrees);
    return (double) periods * set.back() + set[(size_t) (degree - periods * degrees)];
}
} // namespace

const TuningEngine::BuiltInRow* TuningEngine::getBuiltInRow (int preset) noexcept
{
    // Custom has no row and yields nullptr, as does any value outside the enum.
    if (preset < EqualTemperament || preset >= Custom)
        return nullptr;
    return &builtInRows[preset];
}

TuningEngine::TuningEngine()
{
    // A bend of 2.0 lies outside the -1..1 window that getFrequencyForNote applies, so no key
    // starts out bent.
    for (auto& bend : noteBend)
        bend.store (2.0f, std::memory_order_relaxed);

    // Made here rather than on first use: a rebuild may run on the audio thread during automation.
    twelveToneEqualSet();

    {
        // Starting state: 12-TET, unrotated, snapshot published, and the mapping at its defaults
        // and inactive.
        const std::lock_guard<std::mutex> guard (lock);
        intervals = twelveToneEqual();
        numDegrees = 12;
        rotatedIntervals = intervals;
        publishIntervalsSnapshot();

        resetKeyboardMappingUnlocked();
    }
    // Called after the lock's scope ends, because a rebuild may take the same non-recursive mutex.
    rebuildFrequencyTable();
}

void TuningEngine::resetKeyboardMappingUnlocked()
{
    // What a mapping file saved before any was loaded holds: twelve keys, one degree each, A4 at 440 Hz.
    const KeyboardMapping defaults;
    // The caller must hold the lock. The pattern is refilled as the identity 0..mapSize-1, so
    // getKeyboardMapping reports a complete default pattern.
    kbmMapSize = defaults.mapSize;
    kbmFirstNote = defaults.firstNote;
    kbmLastNote = defaults.lastNote;
    kbmMiddleNote = defaults.middleNote;
    kbmReferenceNote = defaults.referenceNote;
    kbmReferenceFrequency = defaults.referenceFrequency;
    kbmOctaveDegree = defaults.octaveDegree;
    kbmMapping.clear();
    for (int i = 0; i < kbmMapSize; ++i)
        kbmMapping.push_back (i);
    kbmActive = false;
}

bool TuningEngine::isInstallable (const std::vector<double>& cents) noexcept
{
    // An empty vector passes, since all_of holds for no elements; setCustomIntervals then turns it
    // into the one-value set {0}.
    return std::all_of (cents.begin(), cents.end(), [] (double c)
                        { return std::isfinite (c) && std::abs (c) <= maxIntervalMagnitudeCents; });
}

void TuningEngine::setBuiltInPreset (int preset)
{
    // Custom is accepted but only recorded as the current preset; the installed set stays as it
    // is.
    if (preset < EqualTemperament || preset > Custom)
        return;

    currentPreset = preset;
    if (preset == Custom)
        return;

    const auto& row = builtInRows[preset];
    std::vector<double> values (row.cents.begin(), row.cents.end());
    values.push_back (row.period);
    // Set before installing. Equal temperament is then rebuilt through the plain formula, while
    // every other row takes the scale path.
    customTuningActive = (preset == EqualTemperament) ? 0 : 1;
    setCustomIntervals (values, row.name);
}

bool TuningEngine::setCustomIntervals (const std::vector<double>& cents, const juce::String& name)
{
    if (! isInstallable (cents))
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        intervals = cents;
        // An empty set becomes {0} with zero degrees. A set not starting exactly at 0 gets a 0
        // tonic prepended, so {100, 200} becomes {0, 100, 200} with two degrees. Values are not
        // sorted.
        if (intervals.empty())
            intervals.push_back (0.0);
        else if (! juce::exactlyEqual (intervals.front(), 0.0))
            intervals.insert (intervals.begin(), 0.0);
        numDegrees = (int) intervals.size() - 1;
        scaleName = name;
        // The rotated copy is reset to the new set at once, so while the lock is free it never
        // holds a set of a different size.
        rotatedIntervals = intervals;
        publishIntervalsSnapshot();
    }

    // tonicNote is read once into a local. The rotation runs only after the lock is released,
    // because rotateIntervalsForTonic locks on its own.
    if (const int tonic = tonicNote; tonic != 0)
        rotateIntervalsForTonic (tonic);
    rebuildFrequencyTable();
    return true;
}

bool TuningEngine::setSingleInterval (int index, double cents)
{
    if (! isInstallable ({ cents }))
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // A set of twelve values is a real eleven-note scale, so only an empty or tonic-only set is
        // replaced before the edit.
        if (intervals.size() <= 1)
            ensureIntervalsInitialized();
        // An out-of-range index changes nothing, yet the set is still republished, rotated and
        // rebuilt below.
        if (index >= 0 && index < (int) intervals.size())
            intervals[(size_t) index] = cents;
        publishIntervalsSnapshot();
    }

    // Either branch brings rotatedIntervals back in line with the edited set before the rebuild
    // reads it.
    if (const int tonic = tonicNote; tonic != 0)
        rotateIntervalsForTonic (tonic);
    else
    {
        const std::lock_guard<std::mutex> guard (lock);
        rotatedIntervals = intervals;
    }
    // Any single edit switches the engine onto the scale path, even from equal temperament.
    customTuningActive = 1;
    rebuildFrequencyTable();
    return true;
}

void TuningEngine::setTonicNote (int tonic)
{
    // Clamped to 0..11; an unchanged tonic skips both the rotation and the rebuild.
    tonic = juce::jlimit (0, highestTonic, tonic);
    if (tonic == tonicNote)
        return;
    tonicNote = tonic;
    rotateIntervalsForTonic (tonic);
    rebuildFrequencyTable();
}

void TuningEngine::rotateIntervalsForTonic (int tonic)
{
    const std::lock_guard<std::mutex> guard (lock);
    // With no tonic, or fewer than two values, the rotated set is a plain copy.
    if (tonic == 0 || intervals.size() < 2)
    {
        rotatedIntervals = intervals;
        return;
    }

    const double period = intervals.back();
    const int n = (int) intervals.size() - 1;
    // The tonic counts degrees of the set, folded into its degree count: with five degrees, a
    // tonic of 7 starts on degree 2.
    const int a = floorMod (tonic, n);

    rotatedIntervals.assign (1, 0.0);
    // A one-degree set has no inner degrees, so it rotates to just 0 and the period.
    if (intervals.size() > 2)
    {
        // Each later degree is measured from degree a and wraps past the period. Example with
        // 12-TET and tonic 2: j runs 3..11 giving 100..900, then j = 0 gives 0 - 200 + 1200 = 1000
        // and j = 1 gives 1100. The rotated set is again 0..1200 in steps of 100.
        for (int i = 1; i <= n - 1; ++i)
        {
            const int j = (a + i) % n;
            rotatedIntervals.push_back (intervals[(size_t) j] - intervals[(size_t) a] + (j < a ? period : 0.0));
        }
    }
    rotatedIntervals.push_back (period);
}

void TuningEngine::ensureIntervalsInitialized()
{
    // The caller must hold the lock. numDegrees and the snapshot follow the replaced set, but
    // rotatedIntervals does not, so callers bring it up to date afterwards.
    intervals = twelveToneEqual();
    numDegrees = 12;
    scaleName = "Custom";
    publishIntervalsSnapshot();
}

void TuningEngine::publishIntervalsSnapshot()
{
    // A fresh immutable copy is swapped in atomically, so getIntervals on any thread sees either
    // the whole old set or the whole new one. Callers hold the lock, so intervals is not changing
    // while it is copied.
    std::atomic_store (&intervalsSnapshot, std::shared_ptr<const std::vector<double>> (
                                               std::make_shared<const std::vector<double>> (intervals)));
}

std::vector<double> TuningEngine::getIntervals() const
{
    // Returns the unrotated set as last published, or an empty vector if nothing was ever
    // published.
    if (const auto snapshot = std::atomic_load (&intervalsSnapshot))
        return *snapshot;
    return {};
}

double TuningEngine::equalTemperedFrequency (int n) const noexcept
{
    // Key 69 sounds the reference, and the stretch scales every exponent. Example: with stretch
    // 1.01, key 81 gives 440 × 2^1.01 ≈ 886 Hz instead of 880.
    return referenceFrequency.load() * std::pow (2.0, (double) octaveStretch.load() * (n - 69) / 12.0);
}

double TuningEngine::calculateCustomFrequencyUnlocked (int n) const
{
    // The caller holds the lock. An active mapping takes precedence over both the scale path and
    // equal temperament.
    if (kbmActive.load())
        return mappedFrequencyUnlocked (n);

    if (customTuningActive != 1 || intervals.size() < 2)
        return equalTemperedFrequency (n);

    const int tonic = tonicNote;
    const double stretch = octaveStretch.load();
    const double reference = referenceFrequency.load();
    const int degrees = (int) intervals.size() - 1;
    const double period = intervals.back();
    // Degree 0 of the unrotated set falls on key 60 + tonic and sounds that key's 12-TET pitch.
    // Keys then step through the degrees, one period per full pass. Example: tonic 2 and key 62
    // give k = 0 and a base of 440 × 2^(-7/12) ≈ 293.7 Hz; key 62 plus the degree count is one
    // period higher.
    const int k = n - tonic - 60;
    const int q = floorDiv (k, degrees);
    const int d = floorMod (k, degrees);
    const double base = reference * std::pow (2.0, stretch * (tonic - 9) / 12.0);
    return base * std::pow (2.0, stretch * (q * period + intervals[(size_t) d]) / 1200.0);
}

double TuningEngine::mappedFrequencyUnlocked (int n) const
{
    // Keys the mapping leaves alone keep their 12-TET pitch, so the rest of the keyboard stays usable.
    if (n < kbmFirstNote || n > kbmLastNote)
        return equalTemperedFrequency (n);

    // plain means the set is not being played, so the mapping lays out the 12-TET degrees instead.
    const bool plain = customTuningActive != 1;
    if (! plain && intervals.size() < 2)
        return equalTemperedFrequency (n);

    // A tonic other than C plays the mode that starts on its degree: degree g sounds as degree
    // g + tonic of the scale, measured from the tonic's degree (the rotated set is exactly that).
    const int tonic = tonicNote;
    // The rotated set is used only when its size matches the current set, so a rotation that lags
    // behind an edit is not read.
    const auto& set = plain ? twelveToneEqualSet()
                            : (tonic != 0 && rotatedIntervals.size() == intervals.size() ? rotatedIntervals : intervals);

    const auto degree = [this] (int key)
    { return mappedDegree (kbmMapSize, kbmMiddleNote, kbmOctaveDegree, kbmMapping, key); };
    // Example with the default mapping and plain 12-TET: key 60 is degree 0 and reference key 69
    // is degree 9. So cents = 0 - 900, and the key sounds 440 × 2^(-0.75) ≈ 261.6 Hz.
    const auto g = degree (n);
    const auto reference = degree (kbmReferenceNote);
    if (! g.has_value() || ! reference.has_value()) // an unmapped reference is refused on installing
        return equalTemperedFrequency (n);

    // The mapping's reference frequency is stated for A4 = 440 Hz; the master tune moves the mapped
    // keys with the unmapped ones, so one knob still retunes the whole instrument.
    const double masterTune = referenceFrequency.load() / 440.0;
    const double cents = degreeCents (set, *g) - degreeCents (set, *reference);
    return kbmReferenceFrequency * masterTune * std::pow (2.0, (double) octaveStretch.load() * cents / 1200.0);
}

void TuningEngine::rebuildFrequencyTable()
{
    // Entries stay finite and non-negative whatever the set, so the oscillators can trust them.
    const auto store = [this] (int n, double hz)
    {
        // This also catches NaN, because every comparison with NaN is false. Infinity is cut to
        // maxNoteFrequency by the min.
        if (! (hz >= 0.0))
            hz = 0.0;
        frequencyTable[(size_t) n].store (std::min (hz, maxNoteFrequency), std::memory_order_relaxed);
    };

    // The lock is taken only when the chosen path reads the guarded set or mapping.
    if (customTuningActive == 1 || kbmActive.load())
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (int n = 0; n < numNotes; ++n)
            store (n, calculateCustomFrequencyUnlocked (n));
    }
    else
    {
        for (int n = 0; n < numNotes; ++n)
            store (n, equalTemperedFrequency (n));
    }
    // Released after the relaxed stores, so a thread that reads the new count with acquire also
    // sees the new entries.
    tableGeneration.fetch_add (1, std::memory_order_release);
}

double TuningEngine::getFrequencyForNote (int midiNote) const noexcept
{
    // Out-of-range notes read the nearest end of the table.
    const int n = juce::jlimit (0, numNotes - 1, midiNote);
    const double hz = frequencyTable[(size_t) n].load (std::memory_order_relaxed);
    const float bend = noteBend[(size_t) n].load (std::memory_order_relaxed);
    // A stored bend outside -1..1, such as the constructor's 2.0, is not applied. Example: a bend
    // of 0.5 with a 2-semitone range multiplies by 2^(1/12), one semitone up.
    if (bend >= -1.0f && bend <= 1.0f)
        return hz * std::pow (2.0, (double) bend * pitchBendRange.load (std::memory_order_relaxed) / 12.0);
    return hz;
}

void TuningEngine::setReferenceFrequency (double hz)
{
    if (! std::isfinite (hz))
        return;
    // NaN and infinity are refused above, before clamping. Changes of 0.01 Hz or less are dropped
    // without a rebuild.
    hz = juce::jlimit (400.0, 480.0, hz);
    if (std::abs (hz - referenceFrequency.load()) <= 0.01)
        return;
    referenceFrequency = hz;
    rebuildFrequencyTable();
}

void TuningEngine::setOctaveStretch (float stretch)
{
    if (! std::isfinite (stretch))
        return;
    // Same pattern as the reference: clamp to 0.95..1.25 and ignore changes of up to 0.001.
    stretch = juce::jlimit (0.95f, 1.25f, stretch);
    if (std::abs (stretch - octaveStretch.load()) <= 0.001f)
        return;
    octaveStretch = stretch;
    rebuildFrequencyTable();
}

void TuningEngine::setPitchBendRange (float semitones)
{
    // No rebuild is needed: the range is applied on each read in getFrequencyForNote, not stored
    // in the table.
    if (std::isfinite (semitones))
        pitchBendRange = juce::jlimit (1.0f, 48.0f, semitones);
}

juce::String TuningEngine::checkKeyboardMapping (const KeyboardMapping& m, int& field)
{
    // The checks run in a fixed order and only the first failure is reported, with field set to
    // the MappingField of the value at fault.
    const auto refuse = [&field] (int at, const juce::String& reason)
    {
        field = at;
        return reason;
    };

    if (m.mapSize < 0 || m.mapSize > maxKeyboardMapSize)
        return refuse (mapSizeField, "the map size must be from 0 to " + juce::String (maxKeyboardMapSize)
                                         + " keys, not " + juce::String (m.mapSize) + ".");

    const std::pair<int, const char*> notes[] = { { m.firstNote, "first note" }, { m.lastNote, "last note" },
                                                  { m.middleNote, "middle note" }, { m.referenceNote, "reference note" } };
    // Index i maps onto firstNoteField + i, which relies on the array listing first, last, middle
    // and reference note in the enum's order.
    for (int i = 0; i < 4; ++i)
        if (notes[i].first < 0 || notes[i].first >= numNotes)
            return refuse (firstNoteField + i, juce::String ("the ") + notes[i].second
                                                   + " must be a MIDI note from 0 to 127, not " + juce::String (notes[i].first) + ".");

    if (! (std::isfinite (m.referenceFrequency) && m.referenceFrequency > 0.0 && m.referenceFrequency <= maxNoteFrequency))
        return refuse (referenceFrequencyField, "the reference frequency must be above 0 and at most "
                                                    + juce::String ((int) maxNoteFrequency) + " Hz.");

    if (m.octaveDegree < 0)
        return refuse (octaveDegreeField, "the formal octave degree must be 0 or more, not " + juce::String (m.octaveDegree) + ".");

    // The field points at the first surplus entry. A linear mapping (size 0) may list any number
    // of entries.
    if (m.mapSize > 0 && (int) m.mapping.size() > m.mapSize)
        return refuse (firstEntryField + m.mapSize, "the pattern lists more entries than its map size of "
                                                        + juce::String (m.mapSize) + ".");

    for (size_t i = 0; i < m.mapping.size(); ++i)
        if (m.mapping[i] < -1)
            return refuse (firstEntryField + (int) i, "a mapping entry must be a scale degree of 0 or more, or x, not "
                                                          + juce::String (m.mapping[i]) + ".");

    // Every mapped pitch is measured from the reference key: without a degree of its own there is
    // nothing to measure from.
    if (m.mapSize > 0 && ! mappedDegree (m.mapSize, m.middleNote, m.octaveDegree, m.mapping, m.referenceNote).has_value())
    {
        // Example: size 12, middle 60, reference 69 and a five-entry pattern give entry 9, past
        // the list, so the reference note itself is named. An x at entry 9 of a longer list names
        // that entry instead. A linear mapping never reaches here, since every key has a degree.
        const int entry = floorMod (m.referenceNote - m.middleNote, m.mapSize);
        const bool listed = entry < (int) m.mapping.size();
        return refuse (listed ? firstEntryField + entry : referenceNoteField,
                       "the reference note " + juce::String (m.referenceNote) + " falls on entry " + juce::String (entry)
                           + " of the pattern, which is " + (listed ? "x (unmapped)" : "not listed (unmapped)")
                           + "; the reference note must be mapped.");
    }

    // An empty string means the mapping can be played.
    return {};
}

bool TuningEngine::applyKeyboardMapping (int mapSize, int firstNote, int lastNote, int middleNote, int referenceNote,
                                         double referenceHz, int octaveDegree, const std::vector<int>& mapping)
{
    KeyboardMapping m;
    m.mapSize = mapSize;
    m.firstNote = firstNote;
    m.lastNote = lastNote;
    m.middleNote = middleNote;
    m.referenceNote = referenceNote;
    m.referenceFrequency = referenceHz;
    m.octaveDegree = octaveDegree;
    m.mapping = mapping;
    return applyKeyboardMapping (m);
}

bool TuningEngine::applyKeyboardMapping (const KeyboardMapping& m)
{
    int field = 0;
    // The message is dropped here; callers that want it call checkKeyboardMapping themselves.
    if (checkKeyboardMapping (m, field).isNotEmpty())
        return false;

    {
        // Kept as given, so that saving writes back exactly what was read. The master tune stays
        // where it is: the reference frequency belongs to the mapping.
        const std::lock_guard<std::mutex> guard (lock);
        kbmMapSize = m.mapSize;
        kbmFirstNote = m.firstNote;
        kbmLastNote = m.lastNote;
        kbmMiddleNote = m.middleNote;
        kbmReferenceNote = m.referenceNote;
        kbmReferenceFrequency = m.referenceFrequency;
        kbmOctaveDegree = m.octaveDegree;
        // A linear mapping stores no pattern.
        kbmMapping = m.mapSize > 0 ? m.mapping : std::vector<int>();
        kbmActive = true;
    }
    rebuildFrequencyTable();
    return true;
}

void TuningEngine::removeKeyboardMapping()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Reset under the lock, then rebuilt after the lock is released.
        resetKeyboardMappingUnlocked();
    }
    rebuildFrequencyTable();
}

void TuningEngine::activateCustomTuning()
{
    if (customTuningActive == 1)
        return;
    bool recovered = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A set of fewer than two values cannot be played as a scale, so it is replaced by 12-TET
        // named Custom.
        if (intervals.size() < 2)
        {
            ensureIntervalsInitialized();
            recovered = true;
        }
        customTuningActive = 1;
    }
    // The rotated copy still holds the unusable set; a keyboard mapping would read it (and divide
    // by its zero degree count), so it follows the recovered set.
    if (recovered)
        rotateIntervalsForTonic (tonicNote);
    rebuildFrequencyTable();
}

juce::String TuningEngine::getScaleName() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return scaleName;
}

KeyboardMapping TuningEngine::getKeyboardMapping() const
{
    // Copied under the lock, so every field comes from the same installed mapping.
    const std::lock_guard<std::mutex> guard (lock);
    KeyboardMapping m;
    m.mapSize = kbmMapSize;
    m.firstNote = kbmFirstNote;
    m.lastNote = kbmLastNote;
    m.middleNote = kbmMiddleNote;
    m.referenceNote = kbmReferenceNote;
    m.referenceFrequency = kbmReferenceFrequency;
    m.octaveDegree = kbmOctaveDegree;
    m.mapping = kbmMapping;
    m.active = kbmActive;
    return m;
}

bool TuningEngine::isKeyboardMappingActive() const
{
    // An atomic read without the lock, so during a change it can differ from what
    // getKeyboardMapping returns.
    return kbmActive;
}
