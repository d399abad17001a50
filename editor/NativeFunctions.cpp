/*
 * Builds the named functions the page calls and answers each with a var. Most are wrapped by
 * `immediate`, which checks the argument count and rejects non-finite numbers before running a
 * body. That body reads its arguments through the as* converters and calls the tuning bridge,
 * preset manager, scale generators or randomiser. The file and export functions instead pass their
 * completion on to the tuning bridge. Preset loads, saves and steps that succeed also tell the
 * host its state changed, and find looks a function up by name.
 */
#include "editor/NativeFunctions.h"

#include "common/JsonHelper.h"
#include "editor/ParameterRandomiser.h"
#include "plugin/EditorHost.h"
#include "plugin/TuningService.h"
#include "presets/PresetManager.h"
#include "synth/BankCache.h"
#include "synth/WavetableData.h"
#include "tuning/ScaleGenerators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Args = juce::Array<juce::var>;
using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
using NativeFunction = juce::WebBrowserComponent::NativeFunction;

// A number no function can work with: a page can send NaN or an infinity (say from a failed
// parse), and none of them means anything as a degree, a count or a value in cents.
bool isUnusableNumber (const juce::var& v)
{
    // Only double-typed vars are checked, so integers, booleans, text and void always pass.
    return v.isDouble() && ! std::isfinite ((double) v);
}

// A function that answers at once: its fallback when the page passed fewer than `needed`
// arguments or an unusable number, otherwise what `body` returns.
template <typename Body>
NativeFunction immediate (int needed, juce::var fallback, Body body)
{
    // Every argument is checked, not only the first `needed`, so a NaN in an extra argument also
    // yields the fallback. The body's result is wrapped in a var, so the body may return a bool, a
    // number, a String or a var.
    return [needed, fallback, body] (const Args& args, Completion done)
    {
        if (args.size() < needed || std::any_of (args.begin(), args.end(), isUnusableNumber))
            done (fallback);
        else
            done (juce::var (body (args)));
    };
}

// An empty optional becomes a void var, the same value the getters use as their `none` fallback.
juce::var optionalName (const std::optional<juce::String>& name)
{
    return name.has_value() ? juce::var (*name) : juce::var();
}

// Truncated towards zero; a number beyond the int range saturates instead of overflowing.
int asInt (const juce::var& v)
{
    // 3.9 gives 3, -3.9 gives -3 and 1e12 gives the int maximum. Every call sits inside an
    // `immediate` body, so a non-finite double has already been answered with the fallback. Other
    // types use var's own int conversion.
    if (v.isDouble())
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), (double) v);
    return (int) v;
}
double asDouble (const juce::var& v) { return (double) v; }
bool asBool (const juce::var& v) { return (bool) v; }
juce::String asText (const juce::var& v) { return v.toString(); }
} // namespace

juce::String NativeFunctions::getWavetableFrame (int bank, double position)
{
    // A bank number out of range shows the nearest bank, 0 or the last.
    const int clampedBank = juce::jlimit (0, WavetableData::numBanks - 1, bank);
    // A position that is not a number shows the first frame rather than an arbitrary one.
    const double clampedPosition = std::isnan (position) ? 0.0 : juce::jlimit (0.0, 1.0, position);
    // Positions 0..1 map onto frames 0..255 by truncation, so 0.5 gives 127 and 1.0 gives 255. The
    // outer clamp keeps the frame below numFrames.
    const int frame = juce::jlimit (0, WavetableData::numFrames - 1, (int) (clampedPosition * 255.0));

    // A bank's frames lie one after another, frameSize floats each, so this frame starts frame *
    // frameSize samples into the bank.
    const float* samples = WavetableData::BankCache::getInstance().getBank (clampedBank)
                           + (size_t) frame * WavetableData::frameSize;
    juce::StringArray values;
    values.ensureStorageAllocated (WavetableData::frameSize / 8);
    // Taking every eighth sample gives frameSize / 8 values, the count reserved above, each
    // printed with four decimals.
    for (int i = 0; i < WavetableData::frameSize; i += 8)
        values.add (JsonHelper::formatFixed ((double) samples[i], 4));
    return "[" + values.joinIntoString (",") + "]";
}

NativeFunctions::NativeFunctions (EditorHost& i, FileDialogs& dialogs)
    : instrument (i), tuning (i, dialogs)
{
    // The preset lambdas capture this manager by reference, so it must outlive these entries.
    auto& presets = instrument.getPresetManager();
    // The void fallback for getters and generators, so the page gets no value when arguments are
    // short or unusable.
    const juce::var none;
    // Tells the host its state changed only after a successful load or save, and passes the
    // success flag on as the answer.
    const auto presetLoaded = [this] (bool loaded)
    {
        if (loaded)
            instrument.notifyHostOfStateChange();
        return loaded;
    };
    // A name means the step loaded a preset, so the host is told then. The page gets the name, or
    // a void var when nothing was loaded.
    const auto presetStepped = [this] (std::optional<juce::String> name)
    {
        if (name.has_value())
            instrument.notifyHostOfStateChange();
        return optionalName (name);
    };

    // Entries are listed in registration order. Setters fall back to false, and getters and
    // generators to void. The five file and export functions take no arguments and skip the check,
    // handing the completion to the tuning bridge, which is left to give the single answer.
    entries = {
        { "getTuningIntervals", immediate (0, none, [this] (const Args&) { return tuning.getTuningIntervals(); }) },
        { "setTuningIntervals",
          immediate (1, false, [this] (const Args& a) { return tuning.parseAndApplyIntervals (asText (a[0]), "Custom"); }) },
        { "getTuningName", immediate (0, none, [this] (const Args&) { return tuning.getTuningName(); }) },
        { "setSingleInterval", immediate (2, false, [this] (const Args& a)
                                          { return tuning.setSingleInterval (asInt (a[0]), asDouble (a[1])); }) },
        { "setTonicNote", immediate (1, false, [this] (const Args& a) { return tuning.setTonicNote (asInt (a[0])); }) },
        { "getTonicNote", immediate (0, none, [this] (const Args&) { return tuning.getTonicNote(); }) },
        { "setTemperamentPreset",
          immediate (1, false, [this] (const Args& a) { return tuning.setTemperamentPreset (asInt (a[0])); }) },
        { "getTemperamentPreset", immediate (0, none, [this] (const Args&) { return tuning.getTemperamentPreset(); }) },
        { "loadScalaFile", [this] (const Args&, Completion done) { tuning.loadScalaFile (std::move (done)); } },
        { "saveScalaFile", [this] (const Args&, Completion done) { tuning.saveScalaFile (std::move (done)); } },
        { "loadKBMFile", [this] (const Args&, Completion done) { tuning.loadKBMFile (std::move (done)); } },
        { "saveKBMFile", [this] (const Args&, Completion done) { tuning.saveKBMFile (std::move (done)); } },
        { "generateEDO", immediate (2, none, [] (const Args& a)
                                    { return JsonHelper::arrayToJSON (ScaleGenerator::generateEDO (asInt (a[0]), asDouble (a[1]))); }) },
        { "generateHarmonicSeries",
          immediate (2, none, [] (const Args& a)
                     { return JsonHelper::arrayToJSON (ScaleGenerator::generateHarmonicSeries (asInt (a[0]), asInt (a[1]))); }) },
        { "generateRank2", immediate (3, none, [] (const Args& a)
                                      {
                                          // Takes two doubles then an int count, and the resulting
                                          // array goes back as JSON text.
                                          return JsonHelper::arrayToJSON (ScaleGenerator::generateRank2 (
                                              asDouble (a[0]), asDouble (a[1]), asInt (a[2])));
                                      }) },
        { "applyGeneratedScale", immediate (2, false, [this] (const Args& a)
                                            { return tuning.parseAndApplyIntervals (asText (a[0]), asText (a[1])); }) },
        { "getEmbeddedTuningList", immediate (0, none, [] (const Args&) { return TuningBridge::getEmbeddedTuningList(); }) },
        { "getEmbeddedTuningCategories",
          immediate (0, none, [] (const Args&) { return TuningBridge::getEmbeddedTuningCategories(); }) },
        { "loadEmbeddedTuning",
          immediate (1, false, [this] (const Args& a) { return tuning.loadEmbeddedTuning (asText (a[0])); }) },
        { "getEnabledIntervals", immediate (0, none, [this] (const Args&) { return tuning.getEnabledIntervals(); }) },
        { "setIntervalEnabled", immediate (2, false, [this] (const Args& a)
                                           { return tuning.setIntervalEnabled (asInt (a[0]), asBool (a[1])); }) },
        { "resetEnabledIntervals", immediate (0, false, [this] (const Args&) { return tuning.resetEnabledIntervals(); }) },
        { "getWavetableFrameForPosition",
          immediate (2, none, [] (const Args& a) { return getWavetableFrame (asInt (a[0]), asDouble (a[1])); }) },
        { "exportTuningHTML", [this] (const Args&, Completion done) { tuning.exportTuningHTML (std::move (done)); } },
        { "randomizeParameters", immediate (1, false, [this] (const Args& a)
                                            {
                                                // A fresh generator is seeded on each call, so each
                                                // roll starts from a new seed.
                                                juce::Random random;
                                                random.setSeedRandomly();
                                                // The mode text goes through unchecked. "gentle" and
                                                // "soundOnly" are special, anything else rolls every
                                                // parameter, and the answer is true either way.
                                                ParameterRandomiser::randomise (instrument.getAudioProcessor(), instrument.getParameterTree(),
                                                                                asText (a[0]), random);
                                                return true;
                                            }) },
        { "getPresetList", immediate (0, none, [&presets] (const Args&) { return presets.getPresetListJSON(); }) },
        { "getPresetCategories",
          immediate (0, none, [] (const Args&) { return PresetManager::getPresetCategoriesJSON(); }) },
        { "loadPreset", immediate (2, false, [&presets, presetLoaded] (const Args& a)
                                   { return presetLoaded (presets.loadPreset (asText (a[0]), asInt (a[1]) != 0)); }) },
        { "savePreset", immediate (2, false, [&presets, presetLoaded] (const Args& a)
                                   { return presetLoaded (presets.savePreset (asText (a[0]), asText (a[1]))); }) },
        { "deletePreset", immediate (1, false, [&presets] (const Args& a) { return presets.deletePreset (asText (a[0])); }) },
        { "renamePreset", immediate (2, false, [&presets] (const Args& a)
                                     { return presets.renamePreset (asText (a[0]), asText (a[1])); }) },
        { "loadNextPreset",
          immediate (0, none, [&presets, presetStepped] (const Args&) { return presetStepped (presets.loadNextPreset()); }) },
        { "loadPrevPreset",
          immediate (0, none, [&presets, presetStepped] (const Args&) { return presetStepped (presets.loadPrevPreset()); }) },
        { "getCurrentPresetName", immediate (0, none, [&presets] (const Args&) { return presets.getCurrentPresetName(); }) },
        // The page enables its mapping removal from the second and calls the first.
        { "removeKeyboardMapping", immediate (0, false, [this] (const Args&) { return tuning.removeKeyboardMapping(); }) },
        { "isKeyboardMappingActive",
          immediate (0, false, [this] (const Args&) { return tuning.isKeyboardMappingActive(); }) },
        // Whether an MTS-ESP master is running and whether this instance follows it: a musician
        // whose Scala file seems to do nothing needs to see that a master is in charge, and a way out.
        { "getMtsEspState", immediate (0, none, [this] (const Args&)
                                       {
                                           // Built by hand as
                                           // {"connected":true,"following":false}, with both
                                           // values as bare JSON booleans.
                                           return juce::String ("{\"connected\":") + (instrument.isMtsEspConnected() ? "true" : "false")
                                                  + ",\"following\":" + (instrument.getFollowMtsEsp() ? "true" : "false") + "}";
                                       }) },
        // Only a true or false is an answer; anything else (a number, a text) changes nothing.
        { "setFollowMtsEsp", immediate (1, false, [this] (const Args& a)
                                        {
                                            if (! a[0].isBool())
                                                return false;
                                            // Goes straight to the tuning service rather than
                                            // through the bridge.
                                            instrument.getTuningService().setFollowMtsEsp ((bool) a[0]);
                                            return true;
                                        }) },
        // One call for one generator click: the scale is made and installed here, and the page
        // redraws from the tuning event that follows.
        { "generateScale", immediate (1, false, [this] (const Args& a)
                                      {
                                          // Everything after the generator name is passed on
                                          // unconverted, and `immediate` has already rejected any
                                          // NaN or infinity among these values.
                                          Args values;
                                          for (int i = 1; i < a.size(); ++i)
                                              values.add (a[i]);
                                          return tuning.generateScale (asText (a[0]), values);
                                      }) },
        { "getTuningSnapshot", immediate (0, none, [this] (const Args&) { return tuning.getTuningSnapshot(); }) },
        // The degree selector's "None" in one call: every degree but the root off.
        { "clearEnabledIntervals", immediate (0, false, [this] (const Args&)
                                              {
                                                  // Goes straight to the tuning service and always
                                                  // answers true.
                                                  instrument.getTuningService().disableEveryDegree();
                                                  return true;
                                              }) },
    };
}

// A linear search on the exact name. With duplicate names the first entry wins, and nullptr comes
// back when none matches.
const juce::WebBrowserComponent::NativeFunction* NativeFunctions::find (const juce::String& name) const
{
    for (const auto& entry : entries)
        if (entry.name == name)
            return &entry.function;
    return nullptr;
}
