/*
 * Holds the parameter rows as constexpr data. Each row is a ParameterSpec that a ParameterRows
 * maker starts and chained setters refine, each setter returning a changed copy, so a row reads
 * left to right as its description. The fifty rows sit in ParameterRows::all, exposed as
 * parameterTable with parameterCount. Two lookups map an id to its place: one for ids known at
 * compile time, which fails loudly, and one for ids from outside, which returns -1. The
 * enumerations name a row's kind, the page control that relays it and how the page prints its
 * value.
 */
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

// Everything the instrument knows about each host parameter, in the order hosts see them. The
// layout, the values a block reads, the tuning queue, the page's relays, the dice and the page's
// own description are all built from these rows, so a new knob is one row here plus its place on
// the page. What hosts see (ids, order, names, ranges, defaults, choice texts) is a contract with
// every saved project: rows are only ever appended.

enum class ParameterKind
{
    // A continuous value over start..end with the row's interval and skew; every maker starts from
    // this kind and replaces it for the others.
    floating,
    // Whole numbers from start to end, made with a step of 1.
    integer,
    // An index into choices, from 0 to numChoices - 1.
    choice,
    // Off or on, over 0..1 with a step of 1.
    toggle
};

// Which of the page's parameter objects carries it. `keyRoot` and `voiceCount` ride on sliders
// because the page steps them itself.
enum class RelayKind
{
    // Every row's relay unless a maker or relayAs changes it.
    slider,
    // Set by the choice maker.
    comboBox,
    // Set by the toggle maker.
    toggle
};

// How the page writes a value out; the page multiplies by `displayScale` first (seconds read in
// ms, fractions in percent). `gain` is a factor the page reads in decibels, silence at the bottom.
enum class PageDisplay
{
    // The plain value, printed with the row's decimals.
    number,
    // shown() forces the scale to 100 for this display, so 0.5 prints as 50.
    percent,
    // The value is already in decibels, as the EQ gains' -12..12 range is.
    decibels,
    // masterVolume uses it over 0..1.26, with a default factor of 1.
    gain,
    hertz,
    // Rows stored in seconds pass a scale of 1000, so attackTime's default of 0.5 prints as 500;
    // reverbPredelay is stored in ms and keeps a scale of 1.
    milliseconds,
    cents,
    semitones
};

// A default-built row is a floating 0..1 parameter with a step of 0.01, a default of 0, no skew, a
// slider relay, a plain number display and the full random range.
struct ParameterSpec
{
    // The key that hosts, saved projects and both lookups match on, compared by content.
    const char* id = "";
    const char* name = "";
    ParameterKind kind = ParameterKind::floating;
    // The layout builds a NormalisableRange from these: a skew of 1 is linear, and one below 1
    // gives the low end more of the travel, as filterCutoff's 0.25 does over 20..20000 Hz.
    float start = 0.0f, end = 1.0f, interval = 0.01f, skew = 1.0f;
    // In plain units: 440 for master tune, the index for a choice, 0 or 1 for a toggle.
    float defaultValue = 0.0f;
    const char* label = ""; // the unit hosts show

    const char* const* choices = nullptr;     // the host's texts
    const char* const* pageChoices = nullptr; // shorter texts where the page's selects need them
    // Set only by the choice maker, from the length of the host's text array.
    int numChoices = 0;

    bool reachesTuning = false; // applied off the audio thread by the tuning queue, not read per block

    RelayKind relay = RelayKind::slider;
    const char* group = "";     // the page's group of controls
    const char* pageLabel = ""; // the knob's own short label
    PageDisplay display = PageDisplay::number;
    // shown() sets it; the page multiplies by it before printing.
    float displayScale = 1.0f;
    int decimals = 0;
    const char* help = "";

    // The dice: a full roll draws from [randomLowest, randomHighest] of the normalised range;
    // "soundOnly" leaves `keptBySoundOnly` rows alone and "gentle" leaves `keptByGentle` rows alone.
    float randomLowest = 0.0f, randomHighest = 1.0f;
    bool keptBySoundOnly = false;
    bool keptByGentle = false;

    // Each setter copies the row, changes its fields and returns the copy; being constexpr, the
    // whole table's chains are evaluated at compile time. An omitted skew means linear.
    constexpr ParameterSpec range (float s, float e, float step, float sk = 1.0f) const
    {
        auto r = *this;
        r.start = s, r.end = e, r.interval = step, r.skew = sk;
        return r;
    }
    // Plain units, not normalised.
    constexpr ParameterSpec byDefault (float v) const { auto r = *this; r.defaultValue = v; return r; }
    constexpr ParameterSpec unit (const char* hostLabel) const { auto r = *this; r.label = hostLabel; return r; }
    // The knob label may stay empty, as keyRoot's and voicingMode's do.
    constexpr ParameterSpec onPage (const char* pageGroup, const char* knobLabel = "") const
    {
        auto r = *this;
        r.group = pageGroup, r.pageLabel = knobLabel;
        return r;
    }
    // The scale argument is ignored for percent, which always uses 100; any other display takes
    // the scale as given.
    constexpr ParameterSpec shown (PageDisplay d, int places = 0, float scale = 1.0f) const
    {
        auto r = *this;
        r.display = d, r.decimals = places, r.displayScale = d == PageDisplay::percent ? 100.0f : scale;
        return r;
    }
    constexpr ParameterSpec helpText (const char* text) const { auto r = *this; r.help = text; return r; }
    // Bounds on the normalised range, so with a skew they are not plain units: lfoRate's
    // 0.05..0.55 covers part of the skewed 0.01..20 Hz travel, not Hz values.
    constexpr ParameterSpec randomWithin (float lowest, float highest) const
    {
        auto r = *this;
        r.randomLowest = lowest, r.randomHighest = highest;
        return r;
    }
    // Marks rows that a "soundOnly" roll leaves alone.
    constexpr ParameterSpec keptWhenSoundOnly() const { auto r = *this; r.keptBySoundOnly = true; return r; }
    // Marks rows that a "gentle" roll leaves alone.
    constexpr ParameterSpec keptWhenGentle() const { auto r = *this; r.keptByGentle = true; return r; }
    // Marks rows that the tuning queue applies instead of being read per block.
    constexpr ParameterSpec tuning() const { auto r = *this; r.reachesTuning = true; return r; }
    // Stores only the pointer; numChoices keeps the host list's count, so the short list has to be
    // at least that long, as wavetableBankShortNames' 20 entries are.
    template <size_t N>
    constexpr ParameterSpec pageTexts (const char* const (&texts)[N]) const
    {
        auto r = *this;
        r.pageChoices = texts;
        return r;
    }
    // keyRoot uses it to go back to a slider after the choice maker set a combo box.
    constexpr ParameterSpec relayAs (RelayKind relayKind) const { auto r = *this; r.relay = relayKind; return r; }
};

namespace ParameterRows
{
// Sets only the id and name, so every other field keeps the defaults above.
constexpr ParameterSpec floating (const char* id, const char* name)
{
    ParameterSpec r;
    r.id = id, r.name = name;
    return r;
}

// Fixes the interval at 1 and stores the bounds and default as floats, to be cut back to ints by
// the layout.
constexpr ParameterSpec integer (const char* id, const char* name, int start, int end, int defaultValue)
{
    auto r = floating (id, name).range ((float) start, (float) end, 1.0f).byDefault ((float) defaultValue);
    r.kind = ParameterKind::integer;
    return r;
}

// The array's length fixes both the range and the count: keyRoots has 12 texts, giving 0..11 with
// numChoices 12.
template <size_t N>
constexpr ParameterSpec choice (const char* id, const char* name, const char* const (&texts)[N], int defaultIndex)
{
    auto r = floating (id, name).range (0.0f, (float) (N - 1), 1.0f).byDefault ((float) defaultIndex);
    r.kind = ParameterKind::choice;
    r.relay = RelayKind::comboBox;
    r.choices = texts;
    r.numChoices = (int) N;
    return r;
}

// The range 0..1 with a step of 1 leaves only the two values, and the default becomes 1 or 0.
constexpr ParameterSpec toggle (const char* id, const char* name, bool defaultValue)
{
    auto r = floating (id, name).range (0.0f, 1.0f, 1.0f).byDefault (defaultValue ? 1.0f : 0.0f);
    r.kind = ParameterKind::toggle;
    r.relay = RelayKind::toggle;
    return r;
}

// Index 0 is C, the keyRoot default.
inline constexpr const char* keyRoots[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
inline constexpr const char* voicingModes[] = { "Free", "Close", "Open", "Drop-2", "Thirds", "Quartal", "Quintal" };
// Eleven texts; tuning_temperamentPreset defaults to index 8, "Just Intonation".
inline constexpr const char* temperaments[] = { "Equal 12-TET", "Pythagorean", "Zarlino", "Meantone (1/4)",
                                                "Werckmeister III", "Kirnberger III", "Vallotti", "Well Tempered",
                                                "Just Intonation", "Bohlen-Pierce", "Custom" };
// Twenty banks shared by both oscillators; Wavetable A defaults to index 0 and Wavetable B to
// index 1, "Warm Analog".
inline constexpr const char* wavetableBanks[] = { "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass",
                                                  "Evolving", "Organ", "Ethereal", "Dark Matter", "Sine",
                                                  "Square", "Triangle", "Spectral Cloud", "Metallic Resonance",
                                                  "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad",
                                                  "Whisper", "Deep Haze" };
// The oscillator's select is narrow; only the longest name is shortened.
inline constexpr const char* wavetableBankShortNames[] = { "JI Harmonic", "Warm Analog", "Choir", "Strings", "Glass",
                                                           "Evolving", "Organ", "Ethereal", "Dark Matter", "Sine",
                                                           "Square", "Triangle", "Spectral Cloud", "Metallic Res.",
                                                           "Formant Vowel", "Warm Sub", "Soft Flute", "Velvet Pad",
                                                           "Whisper", "Deep Haze" };
// Index 0 is the delayMode default, "Normal".
inline constexpr const char* delayModes[] = { "Normal", "PingPong" };

using D = PageDisplay;

// The rows in host order, each written as one maker call followed by setters. Four rows go through
// the tuning queue, the four bypass toggles are kept by gentle rolls, and ten rows, covering
// voice, tuning, spread and master volume, are kept by sound-only rolls. A new row goes at the
// end, and a row beyond the fiftieth does not compile until the array's size is raised.
inline constexpr std::array<ParameterSpec, 50> all { {
    integer ("voiceCount", "Voice Count", 2, 12, 5).onPage ("voice", "Voices").keptWhenSoundOnly()
        .helpText ("Number of chord voices generated from a single MIDI note (2-12)"),
    floating ("complexity", "Complexity").byDefault (0.5f).onPage ("voice", "Complexity").shown (D::percent).keptWhenSoundOnly()
        .helpText ("How many chord extensions (7th, 9th, 11th, 13th) are added to the basic triad"),
    choice ("keyRoot", "Key Root", keyRoots, 0).relayAs (RelayKind::slider).onPage ("voice").keptWhenSoundOnly()
        .helpText ("Root note for chord scale mapping"),
    choice ("voicingMode", "Voicing Mode", voicingModes, 0).onPage ("voice").keptWhenSoundOnly()
        .helpText ("Chord voicing strategy: how sub-voices are distributed across octaves"),
    floating ("tuning_masterTune", "Master Tune").range (400.0f, 480.0f, 0.1f).byDefault (440.0f).unit ("Hz").tuning()
        .onPage ("tuning", "A4 REF").shown (D::hertz, 1).keptWhenSoundOnly()
        .helpText ("A4 reference frequency (400-480 Hz). Drag up/down to adjust. Default: 440 Hz"),
    floating ("tuning_octaveStretch", "Octave Stretch").range (0.95f, 1.25f, 0.001f).byDefault (1.0f).tuning()
        .onPage ("tuning", "Stretch").shown (D::number, 2).keptWhenSoundOnly()
        .helpText ("Stretch or compress the octave ratio. 1.00 = pure octave (1200 cents)"),
    floating ("tuning_pitchBendRange", "Pitch Bend Range").range (1.0f, 48.0f, 1.0f).byDefault (2.0f).unit ("st").tuning()
        .onPage ("tuning", "PB Range").shown (D::semitones).keptWhenSoundOnly()
        .helpText ("Pitch bend range in semitones (1-48 st). Controls how far the pitch wheel bends notes"),
    choice ("tuning_temperamentPreset", "Temperament", temperaments, 8).tuning().onPage ("tuning").keptWhenSoundOnly()
        .helpText ("Built-in temperament the scale is drawn from"),
    floating ("stereoSpread", "Stereo Spread").byDefault (0.5f).onPage ("voice", "Spread").shown (D::percent).keptWhenSoundOnly()
        .helpText ("Distributes chord voices across the stereo field. 0% = mono, 100% = full width"),
    floating ("spacing", "Spacing").byDefault (0.0f).onPage ("voice", "Spacing").shown (D::percent)
        .helpText ("Octave displacement of chord voices for wider/tighter voicings"),
    floating ("inversion", "Inversion").byDefault (0.3f).onPage ("voice", "Inversion").shown (D::percent)
        .helpText ("Randomly shifts voices to different octaves for varied chord inversions"),
    floating ("timingRandom", "Timing Random").range (0.0f, 100.0f, 0.1f).byDefault (10.0f).unit ("ms")
        .onPage ("random", "Timing").shown (D::milliseconds)
        .helpText ("Random delay offset per chord voice — adds organic strum feel (0-100 ms)"),
    floating ("detuneRandom", "Detune Random").range (0.0f, 50.0f, 0.1f).byDefault (5.0f).unit ("cents")
        .onPage ("random", "Detune").shown (D::cents)
        .helpText ("Random pitch deviation per chord voice — creates ensemble/unison width (0-50 cents)"),
    choice ("wavetableBank", "Wavetable A", wavetableBanks, 0).pageTexts (wavetableBankShortNames).onPage ("osca")
        .helpText ("Wavetable bank for oscillator A — 20 banks from analog to spectral"),
    floating ("wavetablePos", "Position A").byDefault (0.5f).onPage ("osca", "Pos").shown (D::percent)
        .helpText ("Morph position within the wavetable bank (0-100%)"),
    choice ("wavetableBank2", "Wavetable B", wavetableBanks, 1).pageTexts (wavetableBankShortNames).onPage ("oscb")
        .helpText ("Wavetable bank for oscillator B — 20 banks from analog to spectral"),
    floating ("wavetablePos2", "Position B").byDefault (0.5f).onPage ("oscb", "Pos").shown (D::percent)
        .helpText ("Morph position within the wavetable bank (0-100%)"),
    floating ("gainA", "Gain A").byDefault (1.0f).onPage ("osca", "Gain").shown (D::percent)
        .helpText ("Volume level for oscillator A"),
    floating ("gainB", "Gain B").byDefault (0.0f).onPage ("oscb", "Gain").shown (D::percent)
        .helpText ("Volume level for oscillator B"),
    floating ("lfoRate", "LFO Rate A").range (0.01f, 20.0f, 0.01f, 0.3f).byDefault (0.5f).unit ("Hz")
        .onPage ("osca", "Rate").shown (D::hertz, 2).randomWithin (0.05f, 0.55f)
        .helpText ("LFO speed for wavetable position modulation"),
    floating ("lfoRate2", "LFO Rate B").range (0.01f, 20.0f, 0.01f, 0.3f).byDefault (0.5f).unit ("Hz")
        .onPage ("oscb", "Rate").shown (D::hertz, 2).randomWithin (0.05f, 0.55f)
        .helpText ("LFO speed for wavetable position modulation"),
    floating ("lfoDepth", "LFO Depth A").byDefault (0.25f).onPage ("osca", "Depth").shown (D::percent)
        .helpText ("LFO modulation depth for wavetable position"),
    floating ("lfoDepth2", "LFO Depth B").byDefault (0.0f).onPage ("oscb", "Depth").shown (D::percent)
        .helpText ("LFO modulation depth for wavetable position"),
    floating ("attackTime", "Attack").range (0.001f, 5.0f, 0.001f, 0.3f).byDefault (0.5f).unit ("s")
        .onPage ("env", "Attack").shown (D::milliseconds, 0, 1000.0f).randomWithin (0.05f, 0.70f)
        .helpText ("Envelope attack time — how quickly the sound fades in (1-5000 ms)"),
    floating ("releaseTime", "Release").range (0.01f, 10.0f, 0.01f, 0.4f).byDefault (2.0f).unit ("s")
        .onPage ("env", "Release").shown (D::milliseconds, 0, 1000.0f).randomWithin (0.10f, 0.75f)
        .helpText ("Envelope release time — how long the sound fades out after note off (10-10000 ms)"),
    floating ("decayTime", "Decay").range (0.01f, 5.0f, 0.001f, 0.3f).byDefault (0.1f).unit ("s")
        .onPage ("env", "Decay").shown (D::milliseconds, 0, 1000.0f).randomWithin (0.05f, 0.60f)
        .helpText ("Envelope decay time — how quickly the sound drops from peak to sustain level (10-5000 ms)"),
    floating ("sustainLevel", "Sustain").byDefault (1.0f).onPage ("env", "Sustain").shown (D::percent).randomWithin (0.20f, 1.00f)
        .helpText ("Envelope sustain level — volume held while note is on after decay (0-100%)"),
    floating ("filterCutoff", "Filter Cutoff").range (20.0f, 20000.0f, 1.0f, 0.25f).byDefault (8000.0f).unit ("Hz")
        .onPage ("env", "Filter").shown (D::hertz).randomWithin (0.15f, 0.85f)
        .helpText ("Low-pass filter cutoff frequency (20-20000 Hz)"),
    floating ("filterLfoDepth", "Filter LFO Depth").byDefault (0.0f).onPage ("env", "Flt LFO").shown (D::percent)
        .helpText ("Filter LFO depth — modulates cutoff using LFO A phase for sweeping filter effects (0-100%)"),
    floating ("velocityToFilter", "Velocity to Filter").byDefault (0.0f).onPage ("env", "Vel>Flt").shown (D::percent)
        .helpText ("Velocity to filter — MIDI velocity modulates filter cutoff. Low velocity = darker, high velocity = brighter (0-100%)"),
    floating ("masterVolume", "Master Volume").range (0.0f, 1.26f, 0.01f).byDefault (1.0f).keptWhenSoundOnly()
        .onPage ("env", "Volume").shown (D::gain, 1).helpText ("Master output volume in dB"),
    toggle ("chorusBypass", "Chorus Bypass", false).onPage ("chorus").keptWhenGentle()
        .helpText ("Enable/disable chorus processing"),
    floating ("chorusRate", "Chorus Rate").range (0.1f, 10.0f, 0.01f, 0.4f).byDefault (1.0f)
        .onPage ("chorus", "Rate").shown (D::hertz, 2).randomWithin (0.10f, 0.60f).helpText ("Chorus LFO rate (0.1-10 Hz)"),
    floating ("chorusDepth", "Chorus Depth").range (0.0f, 1.0f, 0.001f).byDefault (0.5f)
        .onPage ("chorus", "Depth").shown (D::percent).helpText ("Chorus modulation depth"),
    floating ("chorusMix", "Chorus Mix").range (0.0f, 1.0f, 0.001f).byDefault (0.0f)
        .onPage ("chorus", "Mix").shown (D::percent).randomWithin (0.0f, 0.60f).helpText ("Chorus dry/wet mix"),
    toggle ("delayBypass", "Delay Bypass", false).onPage ("delay").keptWhenGentle()
        .helpText ("Enable/disable delay processing"),
    floating ("delayTime", "Delay Time").range (0.001f, 2.0f, 0.001f, 0.35f).byDefault (0.375f)
        .onPage ("delay", "Time").shown (D::milliseconds, 0, 1000.0f).helpText ("Delay time (1-2000 ms)"),
    floating ("delayFeedback", "Delay Feedback").range (0.0f, 0.95f, 0.001f).byDefault (0.3f)
        .onPage ("delay", "Feedback").shown (D::percent).randomWithin (0.0f, 0.65f).helpText ("Delay feedback amount (0-95%)"),
    choice ("delayMode", "Delay Mode", delayModes, 0).onPage ("delay", "Mode")
        .helpText ("Normal: mono delay. PingPong: alternating stereo bounces"),
    floating ("delayMix", "Delay Mix").range (0.0f, 1.0f, 0.001f).byDefault (0.0f)
        .onPage ("delay", "Mix").shown (D::percent).randomWithin (0.0f, 0.50f).helpText ("Delay dry/wet mix"),
    toggle ("eqBypass", "EQ Bypass", false).onPage ("eq").keptWhenGentle().helpText ("Enable/disable EQ processing"),
    floating ("eqLowGain", "EQ Low Gain").range (-12.0f, 12.0f, 0.1f).byDefault (0.0f)
        .onPage ("eq", "Low").shown (D::decibels, 1).helpText ("Low shelf gain at 200 Hz (+/-12 dB)"),
    floating ("eqMidGain", "EQ Mid Gain").range (-12.0f, 12.0f, 0.1f).byDefault (0.0f)
        .onPage ("eq", "Mid").shown (D::decibels, 1).helpText ("Mid peak gain (+/-12 dB)"),
    floating ("eqMidFreq", "EQ Mid Freq").range (200.0f, 8000.0f, 0.1f, 0.35f).byDefault (1000.0f)
        .onPage ("eq", "Mid Freq").shown (D::hertz).helpText ("Mid peak center frequency (200-8000 Hz)"),
    floating ("eqHighGain", "EQ High Gain").range (-12.0f, 12.0f, 0.1f).byDefault (0.0f)
        .onPage ("eq", "High").shown (D::decibels, 1).helpText ("High shelf gain at 8 kHz (+/-12 dB)"),
    toggle ("reverbBypass", "Reverb Bypass", false).onPage ("reverb").keptWhenGentle()
        .helpText ("Enable/disable reverb processing"),
    floating ("reverbSize", "Reverb Size").range (0.0f, 1.0f, 0.001f).byDefault (0.5f)
        .onPage ("reverb", "Size").shown (D::percent).helpText ("Reverb room size (0-100%)"),
    floating ("reverbDamp", "Reverb Damping").range (0.0f, 1.0f, 0.001f).byDefault (0.5f)
        .onPage ("reverb", "Damp").shown (D::percent).helpText ("Reverb high-frequency damping (0-100%)"),
    floating ("reverbPredelay", "Reverb Pre-delay").range (0.0f, 200.0f, 0.1f, 0.5f).byDefault (20.0f)
        .onPage ("reverb", "Pre-dly").shown (D::milliseconds).randomWithin (0.0f, 0.50f)
        .helpText ("Time before reverb onset (0-200 ms)"),
    floating ("reverbMix", "Reverb Mix").range (0.0f, 1.0f, 0.001f).byDefault (0.0f)
        .onPage ("reverb", "Mix").shown (D::percent).randomWithin (0.0f, 0.65f).helpText ("Reverb dry/wet mix"),
} };
} // namespace ParameterRows

// A reference to the rows, so a caller indexes them directly.
inline constexpr const auto& parameterTable = ParameterRows::all;
// Fifty, the array's size.
inline constexpr int parameterCount = (int) parameterTable.size();

// A row's place by its id. Used to initialise a constexpr value, an id no row has does not compile;
// at run time it throws.
constexpr int parameterIndex (std::string_view id)
{
    // A linear scan over the fifty rows, comparing ids by content.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (std::string_view (parameterTable[i].id) == id)
            return (int) i;
    // In a constant expression, reaching the throw makes the expression invalid, so an unknown id
    // fails to compile; at run time it throws std::invalid_argument.
    throw std::invalid_argument ("no parameter has this id");
}

// The same for ids that arrive from outside: -1 for any other.
constexpr int findParameter (std::string_view id) noexcept
{
    // The same scan, but noexcept, so an id from a host or a file that matches no row yields -1
    // and never throws; the match is exact and case-sensitive.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (std::string_view (parameterTable[i].id) == id)
            return (int) i;
    return -1;
}
