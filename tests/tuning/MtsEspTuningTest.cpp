#include <gtest/gtest.h>

#include "tuning/MtsEspTuning.h"
#include "tuning/TuningEngine.h"
#include "support/TuningMessages.h"

#include <cmath>
#include <vector>

// MIDI Tuning Standard messages without a master: which messages retune which keys, and that the
// instrument's own tuning takes over again once it changes. (A master on this machine would answer
// every query instead; the master tests never run beside these.)

namespace
{
using namespace TuningMessages;

double et (double semitonesFromA4) { return 440.0 * std::pow (2.0, semitonesFromA4 / 12.0); }

constexpr double pattern[12] = { 10, -20, 30, -40, 50, -60, 5, -5, 15, -15, 25, -25 };
} // namespace

TEST (MtsEspTuning, RetuningMessagesRetuneTheirKeysAndNothingElseDoes)
{
    struct Case
    {
        const char* name;
        Bytes message;
        bool retunes;
        std::vector<std::pair<int, double>> keys; // key, its frequency afterwards (when it retunes)
    };
    const Case cases[] = {
        { "scale/octave, 2 bytes", scaleOctave (pattern, true), true,
          { { 60, et (-9 + twoByteSemitones (pattern[0])) }, { 65, et (-4 + twoByteSemitones (pattern[5])) },
            { 126, et (57 + twoByteSemitones (pattern[6])) }, { 11, et (-58 + twoByteSemitones (pattern[11])) } } },
        { "scale/octave", scaleOctave (pattern), true,
          { { 60, et (-9 + 0.10) }, { 61, et (-8 - 0.20) }, { 69, et (0 - 0.15) }, { 0, et (-69 + 0.10) }, { 127, et (58 - 0.05) } } },
        { "single note", singleNote (60, 61, 8192), true, { { 60, et (61 - 69 + 8192.0 / 16383.0) }, { 61, et (-8) } } },
        { "single note, non-real-time", singleNote (62, 50, 0, false), true,
          { { 62, et (50 - 69) } } },
        { "GM system on", { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }, false, {} },
        { "bulk dump request", { 0xf0, 0x7e, 0x00, 0x08, 0x00, 0x00, 0xf7 }, false, {} },
        { "another maker's message", { 0xf0, 0x41, 0x10, 0x08, 0x02, 0x00, 0xf7 }, false, {} },
        { "cut short", { 0xf0, 0x7f, 0x7f, 0x08 }, false, {} },
        { "a note-on", { 0x90, 0x3c, 0x64 }, false, {} },
        { "nothing", {}, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TuningEngine engine;
        MtsEspTuning tuning (engine);
        ASSERT_FALSE (tuning.isMasterConnected()) << "a tuning master is running on this machine";
        EXPECT_FALSE (tuning.isActive());

        EXPECT_EQ (tuning.handleSysEx (c.message.data(), (int) c.message.size()), c.retunes);
        EXPECT_EQ (tuning.isActive(), c.retunes);
        EXPECT_EQ (tuning.isFollowingTuningMessages(), c.retunes);
        for (const auto& [key, hz] : c.keys)
            for (int channel : { 0, 1, 16 })
                EXPECT_NEAR (tuning.frequencyOf (key, channel), hz, hz * 1.0e-12) << "key " << key;
        // Scale/octave tuning repeats every twelve keys; the keys keep twelve per period.
        EXPECT_EQ (tuning.degreesPerPeriod(), 12);
    }

    TuningEngine engine;
    MtsEspTuning tuning (engine);
    EXPECT_FALSE (tuning.handleSysEx (nullptr, 12));
    for (int key : { -1, 128 })
        EXPECT_EQ (tuning.frequencyOf (key, 1), 0.0) << key;
}

TEST (MtsEspTuning, WhicheverTuningChangedLastIsHeard)
{
    TuningEngine engine;
    MtsEspTuning tuning (engine);
    const auto message = singleNote (69, 70, 0);

    ASSERT_TRUE (tuning.handleSysEx (message.data(), (int) message.size()));
    EXPECT_TRUE (tuning.isActive());
    EXPECT_NEAR (tuning.frequencyOf (69, 1), et (1), 1.0e-9);

    // The instrument's own tuning changes: its table is heard again, whatever the message set.
    engine.setBuiltInPreset (WerckmeisterIII);
    EXPECT_FALSE (tuning.isActive());

    // A new message takes over again, and the client's table still holds the first one's key.
    const auto another = singleNote (70, 72, 0);
    ASSERT_TRUE (tuning.handleSysEx (another.data(), (int) another.size()));
    EXPECT_TRUE (tuning.isActive());
    EXPECT_NEAR (tuning.frequencyOf (69, 1), et (1), 1.0e-9);
    EXPECT_NEAR (tuning.frequencyOf (70, 1), et (3), 1.0e-9);

    // Following a master is a separate choice: it does not silence the messages.
    tuning.setFollowMaster (false);
    EXPECT_TRUE (tuning.isActive());
    EXPECT_FALSE (tuning.shouldFilterNote (70, 1));
}
