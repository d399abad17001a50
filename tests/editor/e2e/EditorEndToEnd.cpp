// Opens the real editor in WebKitGTK and drives the page through the framework's page-side
// library: native calls and their answers, relays in both directions, the live events. Clicks
// through every tab and tuning view as a user would, with a round trip to the native side from
// each, and saves a screenshot of each under screenshots/webkit-*.png. Prints how long the page
// took to answer its first native call and to be ready after the editor was shown, and fails on
// any console error or warning or uncaught error in the page.
//
// Without a display it starts its own Xvfb. When no web engine can run at all it says so and
// exits with 77 (skipped), or fails when CI=true.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
// Exit status that main returns through cannotRun outside CI, so a run on a machine without the
// web engine or an X server reports a skip instead of a pass or a failure.
constexpr int skippedExitCode = 77;
// Each step gets this long, counted from stepStarted, which is reset whenever a step passes, so
// the limit applies per step and not to the whole run.
constexpr double stepTimeoutMs = 20000.0;

// The comparison ignores case, so "TRUE" also counts as CI; an unset variable or any other value
// does not.
bool runningInCI()
{
    const auto* ci = std::getenv ("CI");
    return ci != nullptr && juce::String (ci).equalsIgnoreCase ("true");
}

// "Cannot run here": a skip for people, a failure for CI.
int cannotRun (const juce::String& why)
{
    std::cout << "editor end-to-end: WebKitGTK cannot start: " << why << std::endl;
    // In CI a missing engine or display is an error (exit 1), because the run would otherwise pass
    // without testing anything.
    return runningInCI() ? 1 : skippedExitCode;
}

// Zero means this program started no Xvfb; stopXvfb acts only on a positive pid, so main can call
// it whether or not one was started.
pid_t xvfbPid = 0;

void stopXvfb()
{
    // SIGTERM, then waitpid reaps the child so it does not stay as a zombie; resetting to 0 makes
    // a second call do nothing.
    if (xvfbPid > 0)
    {
        kill (xvfbPid, SIGTERM);
        waitpid (xvfbPid, nullptr, 0);
        xvfbPid = 0;
    }
}

// Starts Xvfb on a free display it picks itself and points DISPLAY at it.
juce::String startXvfb()
{
    // Xvfb's -displayfd option writes the display number it picked to this pipe, ending with a
    // newline, which is how the parent learns which display is free.
    int fds[2];
    if (pipe (fds) != 0)
        return "no pipe for Xvfb";

    const auto pid = fork();
    // The child closes the read end and passes the write end's descriptor number as text; if exec
    // fails, _exit(127) ends the forked copy without running the parent's exit handlers or
    // flushing its copied stdio buffers.
    if (pid == 0)
    {
        close (fds[0]);
        const auto fd = std::to_string (fds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*) nullptr);
        _exit (127);
    }
    // The parent must drop its own write end before reading; otherwise, if Xvfb died without
    // writing, read would never see end-of-file and the loop would hang.
    close (fds[1]);
    if (pid < 0)
    {
        close (fds[0]);
        return "cannot fork for Xvfb";
    }
    // The pid is recorded before reading so that stopXvfb can kill and reap the child if no number
    // arrives.
    xvfbPid = pid;

    std::string number;
    char c = 0;
    // One byte at a time until a newline, end-of-file or error: for example, "99\n" gives number
    // "99" and DISPLAY becomes ":99".
    while (read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    // Empty when exec failed (the child exits and its write end closes) or when Xvfb closed the
    // pipe without writing; the child is then stopped and reaped.
    if (number.empty())
    {
        stopXvfb();
        return "no DISPLAY and Xvfb did not start (is it installed?)";
    }
    // Set before the JUCE application starts, so the X connections opened later and the web
    // engine's child process, which inherits the environment, all use this display.
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    // An empty string means success; main checks with isNotEmpty.
    return {};
}

// The window's pixels as the X server shows them, web view included (it lives in another process,
// so no component snapshot can see it).
juce::Image grabScreen (juce::Rectangle<int> area)
{
    // A separate connection, found through DISPLAY; if it cannot be opened, the null Image makes
    // the calling step retry on the next tick.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    juce::Image result;
    // Reads the root window at the area's screen coordinates, so it captures whatever is visible
    // there; if XGetImage returns null, result stays a null Image.
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The shifts take red from bits 16–23, green from 8–15 and blue from 0–7, the
                // layout of a 24-bit TrueColor visual like the one startXvfb asks Xvfb for.
                const auto p = XGetPixel (image, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                           (juce::uint8) (p & 0xff)));
            }
        }
        // The XImage is freed before its display connection is closed.
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

// The third constructor argument asks for no title-bar buttons, and closeButtonPressed does
// nothing, so the window cannot end the run; only finish or a system quit request ends it.
class HarnessWindow : public juce::DocumentWindow
{
public:
    HarnessWindow() : juce::DocumentWindow ("Tessaline", juce::Colours::black, 0) { setUsingNativeTitleBar (false); }
    void closeButtonPressed() override {}
};

// One check after another, each waiting (by polling the page) until it holds or times out.
class Harness : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "tessaline-editor-e2e"; }
    const juce::String getApplicationVersion() override { return "1"; }
    // Allows the application to start even if another instance is already running.
    bool moreThanOneInstanceAllowed() override { return true; }

    // Order matters: the preset folder is set before the editor can read presets, prepareToPlay
    // comes before any processBlock in playBlocks, and shownAtMs is taken only after the window is
    // visible.
    void initialise (const juce::String&) override
    {
        // A fresh temporary path, so the run neither reads nor writes the user's presets; shutdown
        // deletes it.
        presetFolder = juce::File::createTempFile ("tessaline-e2e-presets");
        processor = std::make_unique<TessalineAudioProcessor>();
        processor->getPresetManager().setPresetFolder (presetFolder);
        processor->prepareToPlay (48000.0, blockSize);

        // The harness owns the editor, and the window holds it without owning it; createEditor's
        // result is cast on the assumption that it is this plugin's editor.
        editor.reset (static_cast<TessalineAudioProcessorEditor*> (processor->createEditor()));
        window = std::make_unique<HarnessWindow>();
        // Passing true resizes the window to the editor's size.
        window->setContentNonOwned (editor.get(), true);
        // Placed at the screen's top-left, where grabScreen reads the root window using the
        // editor's screen bounds.
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        // Wall-clock epoch milliseconds, the same clock as the page's performance.timeOrigin, so
        // the differences printed by the readiness step compare like with like.
        shownAtMs = (double) juce::Time::currentTimeMillis();

        buildSteps();
        // Starts the first step's timeout; each 20 ms tick polls only the current step.
        stepStarted = juce::Time::getMillisecondCounterHiRes();
        startTimer (20);
    }

    void shutdown() override
    {
        // The timer stops first so that no tick touches objects while they are destroyed; the
        // window goes before the editor it shows, and the editor before the processor it refers
        // to.
        stopTimer();
        window = nullptr;
        editor = nullptr;
        processor = nullptr;
        presetFolder.deleteRecursively();
    }

    // Quits without going through finish, so the pass/fail summary is not printed.
    void systemRequestedQuit() override { quit(); }

private:
    // A step passes the first time poll answers true; state that must be set up only once is
    // guarded inside poll with started(key).
    struct Step
    {
        juce::String what;
        // Called every tick until it answers true.
        std::function<bool()> poll;
        // What was seen, printed when the step times out.
        std::function<juce::String()> diagnose = [] { return juce::String(); };
    };

    // Used both for prepareToPlay and for each buffer in playBlocks, so processBlock never gets
    // more samples than it was prepared for.
    static constexpr int blockSize = 512;

    // Steps run strictly in order, and later ones rely on earlier state: the first two wait for
    // the page before anything is clicked, and the kinds step expects five degrees only because it
    // applies 5-EDO itself.
    void buildSteps()
    {
        steps.push_back ({ "the page answers its first native call", [this]
                           {
                               // Stays empty until the page has made its first native call; the
                               // value is printed with one decimal.
                               if (const auto ms = editor->getMillisecondsToFirstAnswer())
                               {
                                   std::cout << "editor end-to-end: page answered its first native call "
                                             << juce::String (*ms, 1) << " ms after the editor was constructed" << std::endl;
                                   return true;
                               }
                               return false;
                           } });

        steps.push_back ({ "the page is ready", [this]
                           {
                               // pageText answers from the previous tick, so the first ticks give
                               // "" or "undefined", both of which read as 0 and keep the step
                               // waiting.
                               const auto readyAt = pageText ("String(window.__pageReadyAt)").getDoubleValue();
                               if (readyAt <= 0.0)
                                   return false;
                               // The page's own text (an arrow, a cent sign) must read as written.
                               const auto decoded = pageText ("JSON.stringify([document.characterSet,"
                                                              " [...document.getElementById('preset-prev').textContent].map(c => c.codePointAt(0))])");
                               // Empty until the page has answered this second expression.
                               if (decoded.isEmpty())
                                   return false;
                               // Spreading textContent splits it into code points, so a correctly
                               // decoded single character gives a one-entry array; mis-decoded
                               // bytes would give several entries or different numbers.
                               check (decoded == "[\"UTF-8\",[9664]]", "the page's text is decoded as UTF-8: " + decoded);
                               // Where the time went: starting the web engine and asking for the page, or
                               // the page building itself once it arrived.
                               const auto navigationAt = pageText ("String(performance.timeOrigin)").getDoubleValue();
                               const auto marks = pageText ("performance.getEntriesByType('mark').map(m => m.name + ' at '"
                                                            " + m.startTime.toFixed(0) + ' ms').join(', ')");
                               // Both answers must have arrived; if the page recorded no
                               // performance marks, marks stays empty and this step times out.
                               if (navigationAt <= 0.0 || marks.isEmpty())
                                   return false;
                               // Example: shown at 1000, timeOrigin 1250 and ready 1600 print 600
                               // ms in total, made up of 250 ms until the request and 350 ms from
                               // there to ready.
                               std::cout << "editor end-to-end: page ready " << juce::String (readyAt - shownAtMs, 1)
                                         << " ms after the editor was shown (goal: under 500 ms): "
                                         << juce::String (navigationAt - shownAtMs, 1) << " ms until the page was requested, "
                                         << juce::String (readyAt - navigationAt, 1) << " ms from there to ready ("
                                         << marks
                                         << ")" << std::endl;
                               return true;
                           } });

        // The tab tour runs only after the page is ready, and before the native-call steps, which
        // overwrite the tuning it changed.
        addTabTour();

        // Native calls from the page, through the framework's library as the page uses it.
        steps.push_back ({ "native calls from the page", [this]
                           {
                               // Four intervals sent as JSON text; the check expects them back
                               // with a leading 0 and six decimals, and setSingleInterval gets one
                               // argument where it needs two.
                               return pageScript ("calls", R"(
const f = (n) => Juce.getNativeFunction(n);
const r = {};
r.set = await f("setTuningIntervals")("[100,200,300,1200]");
r.intervals = await f("getTuningIntervals")();
r.name = await f("getTuningName")();
r.presets = JSON.parse(await f("getPresetList")()).map(p => p.name);
r.frame = JSON.parse(await f("getWavetableFrameForPosition")(3, 0.5));
r.short = await f("setSingleInterval")(1);
return r;)",
                                                  [this] (const juce::var& r)
                                                  {
                                                      // A failed check marks the run as failed but does
                                                      // not stop this step; it still passes, and the
                                                      // failure shows in finish's result.
                                                      check ((bool) r["set"], "setTuningIntervals answered true");
                                                      check (r["intervals"].toString()
                                                                 == "[0.000000,100.000000,200.000000,300.000000,1200.000000]",
                                                             "the interval set came back: " + r["intervals"].toString());
                                                      // Four intervals make four degrees; the leading 0 in
                                                      // the returned list is not counted, which is also
                                                      // why the kinds step subtracts one.
                                                      check (processor->getTuningEngine().numDegrees == 4, "the engine has four degrees");
                                                      check (r["name"].toString() == "Custom", "the tuning is named Custom");
                                                      check (r["presets"].size() == 12 && r["presets"][0].toString() == "Init",
                                                             "twelve factory presets listed");
                                                      check (r["frame"].size() == 256, "a frame of 256 of its 2048 samples");
                                                      check (r["short"].isBool() && ! (bool) r["short"],
                                                             "a call with too few arguments answered false");
                                                  });
                           } });

        steps.push_back ({ "a page relay moves its parameter", [this]
                           {
                               // The script runs only on the first tick; the drag start and end
                               // around setNormalisedValue mirror a user gesture. After that, each
                               // tick compares the processor's value with 0.75 using a tolerance
                               // instead of an exact match.
                               if (! started ("relay"))
                                   run (R"(import("./js/juce/index.js").then(J => {
  const s = J.getSliderState("gainB"); s.sliderDragStarted(); s.setNormalisedValue(0.75); s.sliderDragEnded(); });)");
                               return std::abs (processor->getParameterTree().getParameter ("gainB")->getValue() - 0.75f) < 0.006f;
                           } });

        steps.push_back ({ "a native change reaches the page-side state", [this]
                           {
                               // Set once on the native side; each later tick asks the page for
                               // its slider state until it reads 0.25.
                               if (! started ("native"))
                                   processor->getParameterTree().getParameter ("gainA")->setValueNotifyingHost (0.25f);
                               return pageValue ("gainA", 0.25);
                           } });

        steps.push_back ({ "the page receives activeNotes while a note plays, and wavetableModPos", [this]
                           {
                               if (! started ("notes"))
                               {
                                   // The listeners are installed once; the notes listener ignores
                                   // "[]", so a later empty list cannot erase a note already seen.
                                   run (R"(window.__tessalineNotes = ""; window.__tessalinePositions = "";
window.__JUCE__.backend.addEventListener("activeNotes", (p) => { if (p !== "[]") window.__tessalineNotes = p; });
window.__JUCE__.backend.addEventListener("wavetableModPos", (p) => { window.__tessalinePositions = p; });)");
                                   // A note-on for channel 1, note 60, velocity 100 at sample 0,
                                   // queued for the next playBlocks.
                                   midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                               }
                               // Audio is processed on every tick, so the voice keeps sounding and
                               // the processor keeps producing live events while the page is
                               // polled.
                               playBlocks();
                               const auto positions = juce::JSON::parse (pageText ("window.__tessalinePositions"));
                               // Parsing an empty answer gives a void var with no properties, so
                               // the step waits until both event kinds have reached the page.
                               return pageText ("window.__tessalineNotes").contains ("\"midi\":60")
                                      && positions.hasProperty ("posA") && positions.hasProperty ("posB");
                           },
                           [this]
                           {
                               // On timeout, prints the native active-note list beside what the
                               // page received, each cut to 120 characters.
                               std::vector<LiveDisplay::ActiveNoteInfo> notes;
                               LiveDisplay::collectActiveNotes (processor->getSynthesiser(), notes);
                               return "native: " + LiveDisplay::formatActiveNotes (notes).substring (0, 120) + " page: "
                                      + pageText ("window.__tessalineNotes").substring (0, 120) + " "
                                      + pageText ("window.__tessalinePositions");
                           } });

        steps.push_back ({ "hiding and showing the editor keeps the page", [this]
                           {
                               // The first tick plants a marker in the page and then hides the
                               // window; the window's visibility then records which phase the step
                               // is in.
                               if (! started ("hide"))
                               {
                                   run ("window.__tessalineMarker = 'still here';");
                                   window->setVisible (false);
                                   hiddenAt = juce::Time::getMillisecondCounterHiRes();
                                   return false;
                               }
                               // Long enough for a reload to have replaced the page.
                               if (juce::Time::getMillisecondCounterHiRes() - hiddenAt < 500.0)
                                   return false;
                               // After 500 ms hidden, the window is shown again and the clock
                               // restarts, so the marker is read only after another 500 ms.
                               if (! window->isVisible())
                               {
                                   window->setVisible (true);
                                   hiddenAt = juce::Time::getMillisecondCounterHiRes();
                                   return false;
                               }
                               // Matches only if the same page instance survived; a reload would
                               // have dropped the window variable.
                               return pageText ("window.__tessalineMarker") == "still here";
                           } });

        // What the page relies on in each answer, called with the argument shapes the page sends:
        // JSON text it parses, plain names, numbers, true/false, and null for "no value".
        steps.push_back ({ "every answer has the kind the page expects", [this]
                           {
                               // kind maps null and undefined to "none", non-strings to their
                               // typeof, and strings by whether they parse to an array: for
                               // example "[1,2]" is json-array, while "3" parses to a number and
                               // so counts as "string".
                               return pageScript ("kinds", R"(
const f = (n) => Juce.getNativeFunction(n);
const kind = (v) => {
  if (v === null || v === undefined) return "none";
  if (typeof v !== "string") return typeof v;
  try { const p = JSON.parse(v); return Array.isArray(p) ? "json-array" : "string"; } catch { return "string"; }
};
const cases = [
  ["getTuningIntervals", [], "json-array"],
  ["getTuningName", [], "string"],
  ["getTonicNote", [], "number"],
  ["setTonicNote", [0], "boolean"],
  ["setSingleInterval", [4, 400], "boolean"],
  ["getEnabledIntervals", [], "json-array"],
  ["setIntervalEnabled", [2, true], "boolean"],
  ["resetEnabledIntervals", [], "boolean"],
  ["generateEDO", [19, 1200], "json-array"],
  ["generateEDO", [19], "none"],
  ["generateHarmonicSeries", [8, 16], "json-array"],
  ["generateRank2", [696.6, 1200, 12], "json-array"],
  ["getEmbeddedTuningList", [], "json-array"],
  ["loadEmbeddedTuning", ["edo/19"], "boolean"],
  ["loadEmbeddedTuning", ["no/such"], "boolean"],
  ["getWavetableFrameForPosition", [2, 0.25], "json-array"],
  ["getPresetList", [], "json-array"],
  ["getCurrentPresetName", [], "string"],
  ["loadPreset", ["Deep Space", 1], "boolean"],
  ["loadNextPreset", [], "string"],
  ["loadPrevPreset", [], "string"],
  ["randomizeParameters", ["gentle"], "boolean"],
  ["isKeyboardMappingActive", [], "boolean"],
  ["removeKeyboardMapping", [], "boolean"],
];
const wrong = [];
for (const [name, args, expected] of cases) {
  const seen = kind(await f(name)(...args));
  if (seen !== expected) wrong.push(`${name}(${args.join(", ")}): ${seen}, not ${expected}`);
}
const generated = await f("generateEDO")(5, 1200);
const applied = await f("applyGeneratedScale")(generated, "Five");
const presets = JSON.parse(await f("getPresetList")());
const list = JSON.parse(await f("getEmbeddedTuningList")());
return { wrong, applied, degrees: JSON.parse(await f("getTuningIntervals")()).length - 1,
         presetKeys: Object.keys(presets[0]).join(","), factoryFlag: presets[0].isFactory,
         libraryKeys: Object.keys(list[0]).join(","), enabled: JSON.parse(await f("getEnabledIntervals")()) };)",
                                                  [this] (const juce::var& r)
                                                  {
                                                      // Each mismatch is printed as its own failure,
                                                      // followed by one summary check.
                                                      const auto wrong = r["wrong"];
                                                      for (const auto& w : *wrong.getArray())
                                                          check (false, "answer kind: " + w.toString());
                                                      check (wrong.size() == 0, "every answer has its kind");
                                                      check (r["applied"].isBool() && (bool) r["applied"], "a generated scale applies");
                                                      // The 5-EDO generated just before is applied, so the
                                                      // interval list has six entries, minus the leading
                                                      // 0.
                                                      check ((int) r["degrees"] == 5, "five degrees after applying 5-EDO");
                                                      check (r["presetKeys"].toString() == "name,category,isFactory", "preset entries: " + r["presetKeys"].toString());
                                                      // Casting a var to int turns true into 1 as well, so
                                                      // either a boolean true or the number 1 passes.
                                                      check ((int) r["factoryFlag"] == 1, "a factory preset is flagged 1");
                                                      check (r["libraryKeys"].toString() == "id,name,category,noteCount", "library entries: " + r["libraryKeys"].toString());
                                                      // Five flags, one per degree of the 5-EDO just
                                                      // applied, and the first must be on.
                                                      check (r["enabled"].size() == 5 && (bool) r["enabled"][0],
                                                             "one enabled flag per degree, as booleans");
                                                  });
                           } });

        steps.push_back ({ "a screenshot of the window", [this]
                           {
                               // Audio keeps running so the page's live displays have fresh data
                               // before the capture.
                               playBlocks();
                               const auto area = editor->getScreenBounds();
                               const auto image = grabScreen (area);
                               if (! image.isValid())
                                   return false;
                               const auto file = juce::File (TESSALINE_BINARY_DIR).getChildFile ("editor-e2e.png");
                               // The old file is deleted first because FileOutputStream appends to
                               // an existing file instead of replacing it.
                               file.deleteFile();
                               juce::FileOutputStream out (file);
                               juce::PNGImageFormat().writeImageToStream (image, out);
                               std::cout << "editor end-to-end: screenshot " << file.getFullPathName() << " ("
                                         << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
                               return true;
                           } });

        steps.push_back ({ "no console error or warning and no uncaught error in the page", [this]
                           {
                               // Empty until the page answers; the step then passes whatever was
                               // found, and any problems count only through check.
                               const auto text = pageText ("JSON.stringify(window.__pageProblems)");
                               if (text.isEmpty())
                                   return false;
                               const auto problems = juce::JSON::parse (text);
                               check (problems.isArray() && problems.size() == 0, "the page reported no problem: " + text);
                               return true;
                           } });
    }

    // Every tab and tuning view, as a user clicks them, each with a round trip to the native side
    // and a screenshot.
    void addTabTour()
    {
        // The script switches tabs and then clicks the toggle; the done test needs both the
        // processor's flag for degree 3 and the page's class to show it off, and the size test
        // keeps index 3 in range.
        steps.push_back (action ("Voice tab: an interval toggle switches its degree off in the processor",
                                 "document.getElementById('tab-btn-voice').click();"
                                 "document.querySelector(\".interval-toggle[data-degree='3']\").click();",
                                 [this]
                                 {
                                     const auto flags = processor->getEnabledDegrees().enabled;
                                     return flags.size() > 3 && ! flags[3]
                                            && pageText ("String(document.querySelector(\".interval-toggle[data-degree='3']\")"
                                                         ".classList.contains('enabled'))")
                                                   == "false";
                                 }));
        // Taken right after the check, so the image shows the state just verified.
        steps.push_back (screenshot ("voice"));

        steps.push_back (action ("Tuning tab: the next-tonic button moves the engine's tonic",
                                 "document.getElementById('tab-btn-tuning').click();"
                                 "document.querySelector('.tp-tonic-btn[aria-label=\"Next tonic\"]').click();",
                                 [this]
                                 {
                                     // Passing expects the tonic to have been 0 before the click,
                                     // one step below 1.
                                     return processor->getTuningEngine().tonicNote == 1
                                            && pageText ("document.querySelector('.tp-tonic-name').textContent") == "C#";
                                 }));
        // name is a copy captured by value, because the lambdas run on later ticks, long after
        // this iteration has ended.
        for (const auto* view : { "circle", "polar", "matrix", "truekeys", "rotation" })
        {
            const juce::String name (view);
            steps.push_back (action ("Tuning view " + name, "document.querySelector('.tp-view-btn[data-view=" + name + "]').click();",
                                     [this, name]
                                     {
                                         return pageText ("document.querySelector('.tp-view-btn[data-view=" + name
                                                          + "]').getAttribute('aria-pressed')")
                                                == "true";
                                     }));
            steps.push_back (screenshot ("tuning-" + name));
        }

        // The waveform is fetched from the native side when the tab opens; its stroke colour shows
        // that a frame arrived and was drawn.
        steps.push_back (action ("Synth tab: both waveform displays draw a frame fetched from the native side",
                                 "document.getElementById('tab-btn-synth').click();",
                                 [this] { return pageText ("String(" + waveformDrawn ("wave-a") + " && " + waveformDrawn ("wave-b") + ")") == "true"; }));
        // Taken only after both canvases have drawn their frames.
        steps.push_back (screenshot ("synth"));

        steps.push_back (action ("Effects tab: a bypass button switches its parameter",
                                 "document.getElementById('tab-btn-effects').click();"
                                 "document.querySelector('.bypass-btn[data-param=reverbBypass]').click();",
                                 [this]
                                 {
                                     // Needs both the processor's parameter to be on and the
                                     // button's text to have changed to "Off".
                                     return processor->getParameterTree().getParameter ("reverbBypass")->getValue() > 0.5f
                                            && pageText ("document.querySelector('.bypass-btn[data-param=reverbBypass]').textContent")
                                                   == "Off";
                                 }));
        steps.push_back (screenshot ("effects"));
    }

    // Builds a self-calling expression that returns false for a zero-sized canvas and otherwise
    // scans the RGBA bytes four at a time for a pixel within 24 of the given colour in each
    // channel.
    static juce::String waveformDrawn (const juce::String& canvasId)
    {
        return "(() => { const c = document.getElementById('" + canvasId + "'); if (!c.width || !c.height) return false;"
               " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
               " for (let i = 0; i < d.length; i += 4)"
               "   if (Math.abs(d[i] - 0x8B) < 24 && Math.abs(d[i + 1] - 0xC3) < 24 && Math.abs(d[i + 2] - 0x4A) < 24) return true;"
               " return false; })()";
    }

    // Runs `script` in the page once, then polls `done`.
    Step action (const juce::String& what, const juce::String& script, std::function<bool()> done)
    {
        // started is keyed on the description, so every action needs a unique description, or a
        // later one would never run its script. The values are captured by copy because the Step
        // outlives this call.
        return { what, [this, what, script, done]
                 {
                     if (! started (what))
                         run (script);
                     return done();
                 } };
    }

    // Saves the window as screenshots/webkit-<name>.png once the web view has had time to paint.
    Step screenshot (const juce::String& name)
    {
        // The first tick only records the time; the capture waits 300 ms so the web view can
        // paint. The return value is the PNG write's success, so a failed capture or write is
        // retried until the timeout.
        return { "screenshot webkit-" + name, [this, name]
                 {
                     const auto key = "shot " + name;
                     if (! started (key))
                     {
                         shotRequestedAt = juce::Time::getMillisecondCounterHiRes();
                         return false;
                     }
                     if (juce::Time::getMillisecondCounterHiRes() - shotRequestedAt < 300.0)
                         return false;
                     const auto image = grabScreen (editor->getScreenBounds());
                     if (! image.isValid())
                         return false;
                     const auto folder = juce::File (TESSALINE_BINARY_DIR).getChildFile ("screenshots");
                     folder.createDirectory();
                     const auto file = folder.getChildFile ("webkit-" + name + ".png");
                     file.deleteFile();
                     juce::FileOutputStream out (file);
                     return juce::PNGImageFormat().writeImageToStream (image, out);
                 } };
    }

    // Runs `body` (an async function body with `Juce` in scope) once in the page; polls until it
    // has finished, then hands its result to `verify`.
    bool pageScript (const juce::String& key, const juce::String& body, std::function<void (const juce::var&)> verify)
    {
        // The global is set to null before the module import, so a value left over from earlier
        // cannot be read as this run's result; the outcome is wrapped as JSON with ok plus either
        // v or e.
        if (! started (key))
            run ("window.__tessaline_" + key + " = null; import(\"./js/juce/index.js\").then(async (Juce) => {"
                 "try { const v = await (async () => {" + body + "})(); window.__tessaline_" + key
                 + " = JSON.stringify({ ok: true, v }); } catch (e) { window.__tessaline_" + key
                 + " = JSON.stringify({ ok: false, e: String(e) }); } });");

        // Until the script has finished the value is null (or, before it started, undefined).
        const auto text = pageText ("window.__tessaline_" + key);
        const auto result = juce::JSON::parse (text);
        // "null", "undefined" or an empty answer has no ok property, so polling continues until
        // the script has stored its result.
        if (! result.hasProperty ("ok"))
            return false;
        check ((bool) result["ok"], "the page script ran " + text.substring (0, 200));
        // Once a result exists the step always ends, even if the page threw, in which case v is
        // void and the checks on it fail.
        verify (result["v"]);
        return true;
    }

    bool pageValue (const juce::String& slider, double expected)
    {
        // Reads the answer fetched on an earlier tick before asking the page again, so the value
        // seen lags by at least one tick; "undefined" reads as 0.
        const auto text = pageText ("String(window.__tessaline_value)");
        run ("import(\"./js/juce/index.js\").then(J => { window.__tessaline_value = J.getSliderState(\"" + slider
             + "\").getNormalisedValue(); });");
        // Compares with a tolerance of 0.006 instead of requiring exact equality.
        return text.isNotEmpty() && std::abs (text.getDoubleValue() - expected) < 0.006;
    }

    // The latest value of a page expression (asked for now, read on a later tick).
    juce::String pageText (const juce::String& expression)
    {
        // Each call starts a new evaluation; the callback later stores the answer under the
        // expression text, and an evaluation without a result leaves the previous answer in place.
        editor->getWebView()->evaluateJavascript (expression, [this, expression] (juce::WebBrowserComponent::EvaluationResult r)
                                                  {
                                                      if (const auto* v = r.getResult())
                                                          lastAnswers.set (expression, v->toString());
                                                  });
        // A missing key gives an empty string, which is how callers tell that no answer has
        // arrived yet.
        return lastAnswers[expression];
    }

    // Fire and forget: no result is read.
    void run (const juce::String& script) { editor->getWebView()->evaluateJavascript (script); }

    // Returns false only the first time a key is seen; keys are never removed, so whatever it
    // guards runs once per run.
    bool started (const juce::String& key)
    {
        if (startedKeys.contains (key))
            return true;
        startedKeys.add (key);
        return false;
    }

    // Plays the audio the host would, from the message thread, so the voices sound for the timer.
    void playBlocks()
    {
        // Four 512-sample blocks at 48 kHz are about 42.7 ms of audio per call; clearing midi
        // after the first block delivers a queued note-on only once.
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < 4; ++i)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    }

    void check (bool condition, const juce::String& what)
    {
        // Never stops the run; it only sets failed, which finish turns into the exit status.
        std::cout << (condition ? "  ok   " : "  FAIL ") << what << std::endl;
        if (! condition)
            failed = true;
    }

    void timerCallback() override
    {
        // When every step has passed, the next tick ends the run.
        if (current >= steps.size())
            return finish();

        const auto& step = steps[current];
        // Only the current step is polled; a pass moves to the next step and restarts its timeout
        // clock.
        if (step.poll())
        {
            std::cout << "  ok   " << step.what << std::endl;
            ++current;
            stepStarted = juce::Time::getMillisecondCounterHiRes();
        }
        else if (juce::Time::getMillisecondCounterHiRes() - stepStarted > stepTimeoutMs)
        {
            std::cout << "  FAIL " << step.what << " (timed out) " << step.diagnose() << std::endl;
            failed = true;
            // A timeout ends the run at once; the remaining steps do not run.
            finish();
        }
    }

    void finish()
    {
        // The timer stops before quit so that no further tick polls while the application shuts
        // down.
        stopTimer();
        setApplicationReturnValue (failed ? 1 : 0);
        std::cout << "editor end-to-end: " << (failed ? "FAILED" : "passed") << std::endl;
        quit();
    }

    std::unique_ptr<TessalineAudioProcessor> processor;
    std::unique_ptr<TessalineAudioProcessorEditor> editor;
    std::unique_ptr<HarnessWindow> window;
    juce::File presetFolder;
    juce::MidiBuffer midi;
    std::vector<Step> steps;
    size_t current = 0;
    double stepStarted = 0.0;
    double hiddenAt = 0.0;
    double shownAtMs = 0.0;
    double shotRequestedAt = 0.0;
    bool failed = false;
    juce::StringArray startedKeys;
    // Keyed by the exact expression text, so two calls with the same text share one cached answer.
    juce::StringPairArray lastAnswers;
};

// Handed to JUCE through createInstance in main.
juce::JUCEApplicationBase* createHarness() { return new Harness(); }
} // namespace

int main (int argc, char* argv[])
{
    // The web engine runs in a child copy of this program; it must not start a display of its own.
    const bool webEngineChild = argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child";

    if (! webEngineChild)
    {
        // Checks whether the engine can be loaded at all; the handle is not closed, so the library
        // stays loaded for the rest of the run.
        if (dlopen ("libwebkit2gtk-4.1.so.0", RTLD_LAZY) == nullptr)
            return cannotRun ("libwebkit2gtk-4.1.so.0 is not installed (scripts/setup.sh installs it)");

        const auto* display = std::getenv ("DISPLAY");
        // An empty DISPLAY is treated the same as an unset one.
        if (display == nullptr || *display == 0)
        {
            if (const auto why = startXvfb(); why.isNotEmpty())
                return cannotRun (why);
            std::cout << "editor end-to-end: started Xvfb on " << std::getenv ("DISPLAY") << std::endl;
        }
    }

    // Must be set before JUCEApplicationBase::main, which creates the Harness through it, runs the
    // message loop until quit and returns the application's return value.
    juce::JUCEApplicationBase::createInstance = &createHarness;
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    // Runs after the application has returned; it does nothing if no Xvfb was started.
    stopXvfb();
    return result;
}
