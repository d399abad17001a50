#include <gtest/gtest.h>

#include "plugin/MtsEspTestRig.h"
#include "support/AllocationCounter.h"
#include "support/SpectrumPeaks.h"

#include "third_party/mts-esp/libMTSMaster.h"

#include <array>
#include <cmath>
#include <cstdlib>

// A tuning master registered with the real MTS-ESP library, as a master plug-in elsewhere in the
// host would be, and the instrument following it: the master's frequencies in the spectrum of a
// chord, live changes heard on a held note, filtered keys, the master's scale size and name, and the
// instrument's own tuning back when following is off or the master leaves.
//
// The library shares a master with every process on the machine, so these tests run alone (see
// tests/CMakeLists.txt), and they leave no master behind.

namespace
{
using namespace SpectrumPeaks;

constexpr double sampleRate = 48000.0;
constexpr int block = 256;
constexpr int fftOrder = 16; // 1.37 s, 0.73 Hz per bin
constexpr int fftSize = 1 << fftOrder;
constexpr const char* libraryPath = "/usr/local/lib/libMTS.so";

bool underCi()
{
    const char* ci = std::getenv ("CI");
    return ci != nullptr && juce::String (ci).equalsIgnoreCase ("true");
}

// The client looks for the library once, when the process starts: one installed now serves only the
// next run. Says what happened.
juce::String installLibrary()
{
    const juce::File installed (libraryPath);
    if (installed.existsAsFile())
        return "the MTS-ESP library at " + installed.getFullPathName() + " did not load into this process";

    const char* shared = std::getenv ("TESSALINE_SHARED_DIR");
    const auto sharedDir = shared != nullptr ? juce::File (shared) : juce::File (TESSALINE_SOURCE_DIR).getSiblingFile ("shared");
    const auto source = sharedDir.getChildFile ("mts-esp/libMTS/Linux/x86_64/libMTS.so");
    if (! source.existsAsFile())
        return "no MTS-ESP library at " + installed.getFullPathName() + " and none at " + source.getFullPathName();
    if (! installed.getParentDirectory().createDirectory() || ! source.copyFileTo (installed))
        return "cannot install the MTS-ESP library at " + installed.getFullPathName() + " (scripts/setup.sh does, as root)";
    return "installed the MTS-ESP library at " + installed.getFullPathName() + "; the client finds it from the next run on";
}

// 19 equal steps from 12-TET middle C on keys 60..79, shifted by `cents`; 12-TET elsewhere.
std::array<double, 128> nineteenEdo (double cents = 0.0)
{
    std::array<double, 128> hz {};
    for (int k = 0; k < 128; ++k)
        hz[(size_t) k] = k >= 60 && k <= 79 ? 261.6255653005986 * std::pow (2.0, (k - 60) / 19.0 + cents / 1200.0)
                                            : 440.0 * std::pow (2.0, (k - 69) / 12.0);
    return hz;
}

class MtsEspMaster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! MtsEspTuning::isLibraryLoaded())
        {
            const auto why = installLibrary();
            if (underCi())
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        if (! MTS_CanRegisterMaster())
        {
            // Under CI nothing else runs a master: one left by a crashed run is cleared.
            if (! underCi() || ! MTS_HasIPC())
                GTEST_SKIP() << "another MTS-ESP master is registered on this machine";
            MTS_Reinitialize();
        }
        MTS_RegisterMaster();
        registered = true;
        MTS_ClearNoteFilter();
        setTable (nineteenEdo());
        MTS_SetScaleName ("19-EDO from C");
        MTS_SetMapSize (19);
        MTS_SetMapStartKey (60);
    }

    void TearDown() override { leave(); }

    void leave()
    {
        if (! registered)
            return;
        MTS_ClearNoteFilter();
        MTS_DeregisterMaster();
        registered = false;
    }

    static void setTable (const std::array<double, 128>& hz) { MTS_SetNoteTunings (hz.data()); }

    bool registered = false;
};

// The mono mix of the next fftSize samples, its blocks rendered without touching the heap.
std::vector<float> renderWindow (ProcessorRig& r, size_t& allocations)
{
    std::vector<float> mono;
    mono.reserve (fftSize);
    while ((int) mono.size() < fftSize)
    {
        r.buffer.setSize (2, block, false, false, true);
        {
            const AllocationCounter::Scope scope;
            r.p.processBlock (r.buffer, r.midi);
            allocations += scope.count();
        }
        r.midi.clear();
        for (int i = 0; i < block && (int) mono.size() < fftSize; ++i)
            mono.push_back (0.5f * (r.buffer.getSample (0, i) + r.buffer.getSample (1, i)));
    }
    return mono;
}
} // namespace

TEST_F (MtsEspMaster, ChordSoundsTheMastersFrequenciesAndFollowsTheirChanges)
{
    auto rig = makeChordRig (3, sampleRate, block);
    auto& r = *rig;
    ASSERT_TRUE (r.p.isMtsEspConnected());

    // The master's 19 keys per period replace the own twelve, so Close plays three neighbouring keys.
    constexpr int key = 67;
    const int chordKeys[] = { key, key + 1, key + 2 };
    r.noteOn (key, 100);
    size_t allocations = 0;
    r.render (block);
    for (int i = 0; i < (int) (0.2 * sampleRate) / block; ++i)
        r.render (block); // past the attack

    struct Phase
    {
        const char* name;
        double shiftCents;      // of the master's table, just before the window
        double otherShiftCents; // of the other phase's table, which must not sound
    };
    const Phase phases[] = { { "as registered", 0.0, 37.0 }, { "after the master's change, same note", 37.0, 0.0 } };
    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.name);
        const auto table = nineteenEdo (phase.shiftCents);
        setTable (table);
        for (int i = 0; i < 4; ++i)
            r.render (block);

        const auto mono = renderWindow (r, allocations);
        const auto spectrum = spectrumOf (mono.data(), fftOrder, sampleRate);
        const auto found = spectrum.strongest (3);
        ASSERT_EQ (found.size(), 3u);
        float weakest = 1.0e9f;
        for (size_t i = 0; i < 3; ++i)
        {
            const double hz = table[(size_t) chordKeys[i]];
            EXPECT_NEAR (centsBetween (found[i], hz), 0.0, 1.0) << "found " << found[i] << " Hz, the master gives " << hz;
            weakest = std::min (weakest, spectrum.at (hz));
        }

        // Nothing at the pitches the instrument's own tuning (Just Intonation) gives these keys,
        // nor at the master's previous ones.
        for (int k : chordKeys)
            for (double hz : { r.p.getTuningEngine().getFrequencyForNote (k), nineteenEdo (phase.otherShiftCents)[(size_t) k] })
            {
                for (int sounding : chordKeys)
                    ASSERT_GT (std::abs (centsBetween (hz, table[(size_t) sounding])), 20.0) << "the case does not separate the tunings";
                EXPECT_LT (dB (spectrum.at (hz) / weakest), -40.0) << "energy at " << hz << " Hz";
            }
    }
    EXPECT_EQ (allocations, 0u);
}

TEST_F (MtsEspMaster, KeysTheMasterFiltersStartNoChord)
{
    // 61 everywhere, 63 on MIDI channel 3 only (the library counts channels from 0).
    MTS_FilterNote (true, 61, -1);
    MTS_FilterNote (true, 63, 2);

    struct Case
    {
        bool follow;
        int channel, key;
        bool plays;
    };
    const Case cases[] = {
        { true, 1, 61, false }, { true, 5, 61, false }, { true, 3, 63, false }, { true, 1, 63, true },
        { true, 1, 62, true },  { false, 1, 61, true }, { false, 3, 63, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "follow " << c.follow << ", channel " << c.channel << ", key " << c.key);
        auto rig = makeChordRig (3, sampleRate, block);
        auto& r = *rig;
        r.p.setFollowMtsEsp (c.follow);
        r.midi.addEvent (juce::MidiMessage::noteOn (c.channel, c.key, (juce::uint8) 100), 10);
        r.render (block);
        EXPECT_EQ (r.voicePlaying (c.key) != nullptr, c.plays);
        EXPECT_EQ (r.buffer.getMagnitude (0, block) > 1.0e-4f, c.plays);
    }
}

TEST_F (MtsEspMaster, FollowingDecidesTheTableAndTheNameAndTheMasterLeavingEndsIt)
{
    auto rig = makeChordRig (3, sampleRate, block);
    auto& r = *rig;
    const auto table = nineteenEdo();
    const auto& engine = r.p.getTuningEngine();
    const auto expectChord = [&] (bool master)
    {
        for (int i = 0; i < 3; ++i)
        {
            const double hz = master ? table[(size_t) (60 + i)] : engine.getFrequencyForNote (60 + i);
            EXPECT_NEAR (soundingFrequency (r, 60, i), hz, hz * 1.0e-6) << "chord voice " << i;
        }
    };

    r.noteOn (60, 100);
    r.render (block);
    expectChord (true);
    EXPECT_EQ (r.p.getTuningName(), "19-EDO from C");

    // Off: the sounding note returns to the own table at the next block, and the name with it.
    r.p.setFollowMtsEsp (false);
    r.render (block);
    expectChord (false);
    EXPECT_EQ (r.p.getTuningName(), "Just Intonation");
    EXPECT_TRUE (r.p.isMtsEspConnected());

    r.p.setFollowMtsEsp (true);
    r.render (block);
    expectChord (true);

    // The master goes: the instrument plays its own tuning again, and its own name.
    leave();
    EXPECT_FALSE (r.p.isMtsEspConnected());
    r.render (block);
    expectChord (false);
    EXPECT_EQ (r.p.getTuningName(), "Just Intonation");
}

TEST_F (MtsEspMaster, ChordStepsCountTheMastersKeysPerPeriod)
{
    // Thirds steps by the whole number of keys nearest to a third of the period: with the master's
    // map size where it gives one, else with twelve.
    struct Case
    {
        int mapSize, step;
    };
    const Case cases[] = { { 19, 6 }, { 7, 2 }, { 31, 10 }, { -1, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mapSize);
        MTS_SetMapSize ((signed char) c.mapSize);
        auto rig = makeChordRig (3, sampleRate, block, { { "voicingMode", 4.0f } });
        auto& r = *rig;
        r.noteOn (60, 100);
        r.render (block);
        ASSERT_NE (r.voicePlaying (60), nullptr);
        const auto display = r.voicePlaying (60)->getDisplayData();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (display.records[(size_t) i].key, 60 + c.step * i);
            const double hz = nineteenEdo()[(size_t) (60 + c.step * i)];
            EXPECT_NEAR (display.records[(size_t) i].frequency, hz, hz * 1.0e-6);
        }
    }
}
