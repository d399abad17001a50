/*
 * Soak-tests the processor: an audio thread renders randomly sized blocks with random MIDI and
 * parameter automation. Meanwhile the calling thread loads presets, temperaments, Scala scales and
 * keyboard mappings and saves and restores state at random points in the render. The threads share
 * the processor and the report, each writing its own fields. The samplesDone atomic paces the
 * calling thread's actions, and audioFinished ends its loop. The allocation probe brackets each
 * block's automation and processing, and every block's output is scanned for bad samples and the
 * peak. After a release tail, the tallies are turned into failure lines.
 */
#include "tools/soak/SoakTool.h"

#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "tuning/ScalaFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace soak
{
// One summary paragraph, then one FAIL line for each failure.
std::ostream& operator<< (std::ostream& out, const Report& r)
{
    out << "rendered " << r.secondsRendered << " s of audio in " << r.wallSeconds << " s (" << r.blocks << " blocks, "
        << r.parameterMoves << " parameter moves, " << r.noteOns << " notes; " << r.presetLoads << " presets, "
        << r.temperamentChanges << " temperaments, " << r.scalaLoads << " scales, " << r.mappingLoads
        << " keyboard mappings, " << r.stateRestores << " state restores)\n"
        << "peak " << r.peak << ", non-finite " << r.nonFinite << ", denormal " << r.denormals << ", audio-thread allocations "
        << r.audioAllocations << ", voices sounding at the end " << r.voicesStillSounding << "\n";
    for (const auto& f : r.failures)
        out << "FAIL: " << f << "\n";
    return out;
}

namespace
{
// A scale of 1 to 40 rising degrees in some period, as a Scala file holds it; now and then an
// ugly one (equal steps, a tiny period, a long one).
juce::String randomScaleText (std::mt19937& rng)
{
    std::uniform_int_distribution<int> degreesOf (1, 40);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const int degrees = degreesOf (rng);
    // One period in ten is 1 to 51 cents; the rest are 600 to 2400 cents, so a draw of 0.5 gives
    // 1500.
    const double period = unit (rng) < 0.1 ? 1.0 + 50.0 * unit (rng) : 600.0 + 1800.0 * unit (rng);
    std::vector<double> cents { 0.0 };
    for (int d = 1; d < degrees; ++d)
        cents.push_back (unit (rng) < 0.2 ? period * d / degrees : period * unit (rng));
    std::sort (cents.begin(), cents.end());
    // The period closes the list, so one degree gives just {0, period}.
    cents.push_back (period);
    return ScalaFiles::scaleText ("soak " + juce::String (degrees), cents);
}

// A mapping the engine accepts: a pattern of up to 24 keys, some unmapped, the reference key mapped.
juce::String randomMappingText (std::mt19937& rng)
{
    std::uniform_int_distribution<int> note (0, 127), size (0, 24), degree (-1, 30);
    KeyboardMapping m;
    m.mapSize = size (rng);
    // This yields a first note of 0 to 31, a last note of 96 to 127, a middle note of 40 to 71 and
    // a reference frequency of 200 to 581 Hz.
    m.firstNote = note (rng) / 4;
    m.lastNote = 127 - note (rng) / 4;
    m.middleNote = 40 + note (rng) / 4;
    m.referenceNote = m.middleNote;
    m.referenceFrequency = 200.0 + note (rng) * 3.0;
    m.octaveDegree = size (rng);
    for (int i = 0; i < m.mapSize; ++i)
        m.mapping.push_back (i == 0 ? 0 : degree (rng));
    return ScalaFiles::keyboardMappingText ("soak", m);
}

// A non-zero magnitude below the smallest normal float.
bool isDenormal (float x) { return std::abs (x) > 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }
} // namespace

Report run (const Options& options, AllocationProbe& probe, std::ostream* progress)
{
    Report report;
    const auto wallStart = std::chrono::steady_clock::now();
    // The temporary file's path is used as a folder for the scale and mapping files, which is
    // deleted after the render.
    const auto scratch = juce::File::createTempFile ("soak");
    scratch.createDirectory();

    TessalineAudioProcessor processor;
    processor.setNonRealtime (! options.realtime);
    processor.prepareToPlay (options.sampleRate, options.maxBlock);
    const auto& params = processor.getParameters();
    const auto& presets = PresetManager::getFactoryPresetData();

    // 10 minutes at 48000 Hz gives 28,800,000 samples; the release tail comes on top of these.
    const auto totalSamples = (long long) (options.minutes * 60.0 * options.sampleRate);
    std::atomic<long long> samplesDone { 0 };
    std::atomic<bool> audioFinished { false };

    std::thread audio ([&] {
        std::mt19937 rng (options.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, options.maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        // Tracks keys still down so note-offs and the final release can find them. A repeated
        // channel and key pair is stored once.
        std::set<std::pair<int, int>> held; // channel, key
        std::vector<int> order ((size_t) params.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;

        // Scans only the first n samples of both channels. Non-finite samples are counted apart
        // and never reach the peak.
        const auto scan = [&] (int n) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                        ++report.nonFinite;
                    else
                    {
                        report.denormals += isDenormal (x) ? 1 : 0;
                        report.peak = std::max (report.peak, std::abs (x));
                    }
                }
        };

        long long done = 0;
        long long lastReport = 0;
        while (done < totalSamples)
        {
            // 2% of blocks are empty; the rest hold 1 to maxBlock samples, cut to what remains.
            // With maxBlock 512, rng() % 512 gives 0..511, and the +1 makes 1..512.
            const int n = (int) std::min<long long> (totalSamples - done,
                                                     unit (rng) < 0.02f ? 0 : 1 + (int) (rng() % (unsigned) options.maxBlock));
            midi.clear();
            // A random offset inside the block; every event lands at 0 in an empty block.
            const auto at = [&] { return n > 0 ? (int) (rng() % (unsigned) n) : 0; };
            // Notes: keys come faster than eight voices can hold them.
            for (int k = (int) (rng() % 3); k > 0; --k)
            {
                // Zero to two note-ons per block, on any channel and key, with velocity 1 to 127.
                const int channel = 1 + (int) (rng() % 16), key = (int) (rng() % 128);
                midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) (1 + rng() % 127)), at());
                held.insert ({ channel, key });
                ++report.noteOns;
            }
            // In 60% of blocks, one held key chosen at random is let go.
            if (! held.empty() && unit (rng) < 0.6f)
            {
                auto it = held.begin();
                std::advance (it, (long) (rng() % held.size()));
                midi.addEvent (juce::MidiMessage::noteOff (it->first, it->second), at());
                held.erase (it);
            }
            if (unit (rng) < 0.3f)
                midi.addEvent (juce::MidiMessage::pitchWheel (1 + (int) (rng() % 16), (int) (rng() % 16384)), at());
            if (unit (rng) < 0.05f)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + (int) (rng() % 16), 64, unit (rng) < 0.5f ? 127 : 0), at());
            if (unit (rng) < 0.005f)
                midi.addEvents (unit (rng) < 0.5f ? juce::MPEMessages::setLowerZone (1 + (int) (rng() % 15), 1 + (int) (rng() % 96))
                                                  : juce::MPEMessages::clearAllZones(),
                                0, -1, at());

            // Automation: a few parameters most blocks, every one of them now and then, in random order.
            std::shuffle (order.begin(), order.end(), rng);
            // 5% of blocks move every parameter; the others move 0 to 3 from the shuffled order.
            const size_t moves = unit (rng) < 0.05f ? order.size() : (size_t) (rng() % 4);

            // Reallocation is avoided because n never exceeds the maxBlock samples the buffer was
            // built with.
            buffer.setSize (2, n, false, false, true);
            // Only the automation calls and processBlock are counted. Building the MIDI above is
            // outside the probe.
            probe.open();
            for (size_t i = 0; i < moves; ++i)
                params[order[i]]->setValueNotifyingHost (unit (rng));
            processor.processBlock (buffer, midi);
            const size_t allocations = probe.close();
            // blocks is raised afterwards, so the recorded index counts from 0.
            if (allocations > 0 && report.firstAllocatingBlock < 0)
                report.firstAllocatingBlock = report.blocks;
            report.audioAllocations += allocations;
            report.parameterMoves += (long long) moves;
            ++report.blocks;
            scan (n);
            done += n;
            // Published so the other thread can place its actions.
            samplesDone.store (done);

            // A progress line for each minute of audio rendered.
            if (progress != nullptr && done - lastReport >= (long long) (60.0 * options.sampleRate))
            {
                lastReport = done;
                *progress << "soak: " << (int) (done / options.sampleRate) << " s of audio\n" << std::flush;
            }
        }

        // The end: every key and pedal let go, then the longest release and more.
        midi.clear();
        // All held keys and the sustain pedal on every channel are released at the start of the
        // first tail block. The buffer is cleared after that block, so later tail blocks get no
        // MIDI.
        for (const auto& [channel, key] : held)
            midi.addEvent (juce::MidiMessage::noteOff (channel, key), 0);
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
        // Twelve seconds of full blocks: 12 × 48000 / 512 = 1125 blocks. These are scanned but not
        // probed or counted in samplesDone.
        const int tailBlocks = (int) std::ceil (12.0 * options.sampleRate / options.maxBlock);
        for (int b = 0; b < tailBlocks; ++b)
        {
            buffer.setSize (2, options.maxBlock, false, false, true);
            processor.processBlock (buffer, midi);
            midi.clear();
            scan (options.maxBlock);
        }
        // Set only after the tail, so the other loop keeps waiting through it.
        audioFinished = true;
    });

    // The message thread: an action every so often, at random points of the render.
    std::mt19937 rng (options.seed * 7919u + 1u);
    // This thread's generator has a seed derived from options.seed but different from it, so its
    // draws do not mirror the audio thread's.
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<juce::MemoryBlock> states;
    long long nextEvent = 0;
    while (! audioFinished.load())
    {
        const long long done = samplesDone.load();
        // Waits while the render has not reached the next action point. Once the main render is
        // done, no more actions run, so the tail plays undisturbed.
        if (done < nextEvent || done >= totalSamples)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }
        // The gap is uniform from 0 to twice the mean, so on average there is one action per 1 /
        // eventsPerSecond seconds of audio.
        nextEvent = done + (long long) (2.0 * unit (rng) * options.sampleRate / options.eventsPerSecond);

        // The shares are 20% presets, 20% temperaments, 20% scales, 15% mappings and 25% state.
        // With no factory presets, the preset share falls through to temperaments.
        const double pick = unit (rng);
        if (pick < 0.2 && ! presets.empty())
        {
            processor.getPresetManager().loadPreset (presets[(size_t) (rng() % presets.size())].name, true);
            ++report.presetLoads;
        }
        else if (pick < 0.4)
        {
            auto* temperament = processor.getParameterTree().getParameter ("tuning_temperamentPreset");
            // One of the 11 temperaments 0 to 10, turned into the parameter's 0..1 value.
            temperament->setValueNotifyingHost (temperament->convertTo0to1 ((float) (rng() % 11)));
            ++report.temperamentChanges;
        }
        else if (pick < 0.6)
        {
            const auto file = scratch.getChildFile ("soak.scl");
            file.replaceWithText (randomScaleText (rng));
            juce::String name;
            // Counted, and the enabled intervals reset, only when the load reports no error.
            if (ScalaFiles::loadScale (processor.getTuningEngine(), file, name).isEmpty())
            {
                processor.resetEnabledIntervalsIfDegreeCountChanged();
                ++report.scalaLoads;
            }
        }
        else if (pick < 0.75)
        {
            // One mapping action in five removes the mapping instead of loading one.
            if (unit (rng) < 0.2)
                processor.getTuningEngine().removeKeyboardMapping();
            else
            {
                const auto file = scratch.getChildFile ("soak.kbm");
                file.replaceWithText (randomMappingText (rng));
                if (ScalaFiles::loadKeyboardMapping (processor.getTuningEngine(), file).isEmpty())
                    ++report.mappingLoads;
            }
        }
        else
        {
            // Saves the current state, keeps only the last 16, then restores one of them at
            // random, possibly the one just saved.
            states.emplace_back();
            processor.getStateInformation (states.back());
            if (states.size() > 16)
                states.erase (states.begin());
            const auto& state = states[(size_t) (rng() % states.size())];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            ++report.stateRestores;
        }
    }
    audio.join();
    scratch.deleteRecursively();

    // Read after join, so the audio thread is no longer running when the voices are counted.
    for (int i = 0; i < processor.getSynthesiser().getNumVoices(); ++i)
        if (processor.getSynthesiser().getVoice (i)->isVoiceActive())
            ++report.voicesStillSounding;

    report.secondsRendered = (double) totalSamples / options.sampleRate;
    report.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    if (report.nonFinite > 0)
        report.failures.add (juce::String (report.nonFinite) + " samples were not finite");
    if (report.denormals > 0)
        report.failures.add (juce::String (report.denormals) + " samples were denormal");
    // Written as a negation, so a NaN in either value also counts as a failure.
    if (! (report.peak <= options.maxPeak))
        report.failures.add ("the peak " + juce::String (report.peak) + " passed " + juce::String (options.maxPeak));
    if (report.audioAllocations > 0)
        report.failures.add (juce::String ((juce::int64) report.audioAllocations) + " allocations on the audio thread, the first in block "
                             + juce::String (report.firstAllocatingBlock));
    if (report.voicesStillSounding > 0)
        report.failures.add (juce::String (report.voicesStillSounding) + " voices still sounding after every note was let go");
    return report;
}
} // namespace soak
