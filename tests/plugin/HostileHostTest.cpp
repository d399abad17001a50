#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <limits>

// What careless and hostile hosts send: values no parameter can hold, notes that end where they
// start, channel-mode messages, bypass, transport stops and restores while notes sound.
namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

double dbfs (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-15)); }

double peakOf (const juce::AudioBuffer<float>& b) { return (double) b.getMagnitude (0, b.getNumSamples()); }

int activeVoices (ProcessorRig& r)
{
    int n = 0;
    for (int i = 0; i < inside (r.p).synth.getNumVoices(); ++i)
        n += r.voice (i).isVoiceActive() ? 1 : 0;
    return n;
}

// Every effect working, the repeats and the room as long as they go.
void effectsOn (ProcessorRig& r)
{
    r.set ("chorusMix", 1.0f);
    r.set ("delayMix", 1.0f);
    r.set ("delayFeedback", 0.95f);
    r.set ("reverbMix", 1.0f);
    r.set ("reverbSize", 1.0f);
    r.set ("eqLowGain", 12.0f);
    r.set ("eqMidGain", 12.0f);
    r.set ("eqHighGain", 12.0f);
}

// Renders `seconds` in blocks of `blockSize`; the loudest sample.
double renderFor (ProcessorRig& r, double seconds, int blockSize, bool* finite = nullptr)
{
    double peak = 0.0;
    for (int done = 0; done < (int) (seconds * 48000.0); done += blockSize)
    {
        const auto& b = r.render (blockSize);
        peak = std::max (peak, peakOf (b));
        if (finite != nullptr)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    *finite = *finite && std::isfinite (b.getSample (ch, i));
    }
    return peak;
}

struct PlayingHead final : juce::AudioPlayHead
{
    bool playing = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
};
} // namespace

// However a host hands a value over (stored directly, as VST3 and LV2 do, or with the listeners
// told), a value that is not a number leaves the parameter as it was and any other lands in range.
TEST (HostileHost, EveryParameterKeepsItsValueForNonNumbersAndClampsTheRest)
{
    struct Value { float normalised; float expected; }; // expected < 0: unchanged
    const Value values[] = { { notANumber, -1.0f }, { infinity, -1.0f }, { -infinity, -1.0f },
                             { -1.0e9f, 0.0f }, { -0.5f, 0.0f }, { 1.5f, 1.0f }, { 1.0e9f, 1.0f } };

    ProcessorRig r;
    r.prepare (48000.0, 512);
    for (auto* param : r.p.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (p, nullptr);
        const auto* raw = r.p.getParameterTree().getRawParameterValue (p->getParameterID());
        for (const bool notify : { false, true })
            for (const auto& v : values)
            {
                SCOPED_TRACE (p->getParameterID() + " <- " + juce::String (v.normalised) + (notify ? " notifying" : " stored"));
                p->setValueNotifyingHost (0.37f);
                const float before = p->getValue();
                if (notify)
                {
                    p->setValueNotifyingHost (v.normalised);
                }
                else
                {
                    p->setValue (v.normalised);
                    p->sendValueChangedMessageToListeners (v.normalised);
                }
                const float want = v.expected < 0.0f ? before : p->convertTo0to1 (p->convertFrom0to1 (v.expected));
                EXPECT_EQ (p->getValue(), want);
                EXPECT_EQ (raw->load(), p->convertFrom0to1 (want));
            }
    }
}

// LV2 hands over values in the parameter's own units, which the framework's wrapper converts with
// the parameter's range before the parameter sees them: a NaN passes a continuous range (and the
// parameter keeps its value) but comes out of a whole-number or choice range as its start, and an
// infinity is held at the range's end. Either way the parameter lands on a value it can hold. The
// framework's range asserts on such values, so this path is only taken where its assertions are off.
#if ! JUCE_DEBUG
TEST (HostileHost, PlainValuesThatAreNoNumbersNeverLand)
{
    ProcessorRig r;
    for (auto* param : r.p.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
        SCOPED_TRACE (p->getParameterID());
        p->setValueNotifyingHost (0.37f);
        const float before = p->getValue();
        p->setValueNotifyingHost (p->convertTo0to1 (notANumber));
        const bool wholeNumbers = dynamic_cast<juce::AudioParameterInt*> (p) != nullptr || dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr;
        EXPECT_EQ (p->getValue(), wholeNumbers ? 0.0f : before);
        p->setValueNotifyingHost (p->convertTo0to1 (infinity));
        EXPECT_EQ (p->getValue(), 1.0f);
        p->setValueNotifyingHost (p->convertTo0to1 (-infinity));
        EXPECT_EQ (p->getValue(), 0.0f);
    }
}
#endif

// A saved project whose every value was damaged: no number gives the default, a number outside
// the range its nearer end.
TEST (HostileHost, RestoredStatesGiveEveryParameterADefaultOrAValueInRange)
{
    struct Case { const char* text; float expectedNormalised; }; // < 0: the default
    const Case cases[] = { { "nan", -1.0f }, { "inf", -1.0f }, { "-inf", -1.0f }, { "1e30", 1.0f }, { "-1e30", 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ProcessorRig r;
        juce::String xml ("<Parameters>");
        for (auto* param : r.p.getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
            xml << "<PARAM id=\"" << p->getParameterID() << "\" value=\"" << c.text << "\"/>";
            p->setValueNotifyingHost (0.37f); // not the default, so that keeping it would show
        }
        xml << "</Parameters>";
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), state);
        r.p.setStateInformation (state.getData(), (int) state.getSize());
        for (auto* param : r.p.getParameters())
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
            const float want = c.expectedNormalised < 0.0f ? p->getDefaultValue() : c.expectedNormalised;
            EXPECT_FLOAT_EQ (p->getValue(), p->convertTo0to1 (p->convertFrom0to1 (want))) << p->getParameterID();
        }
    }
}

// The crash a host found: Delay Time NaN with the repeats fully up. Every parameter set to every
// bad value in turn, with every effect working, plays on with every sample finite.
TEST (HostileHost, NonNumbersEverywhereNeverReachTheOutput)
{
    ProcessorRig r;
    r.prepare (48000.0, 256);
    effectsOn (r);
    r.noteOn (60, 127);
    r.noteOn (40, 127);
    bool finite = true;
    renderFor (r, 0.2, 256, &finite);
    for (const float bad : { notANumber, infinity, -infinity })
        for (auto* param : r.p.getParameters())
        {
            param->setValue (bad);
            param->sendValueChangedMessageToListeners (bad);
            renderFor (r, 0.01, 256, &finite);
        }
    EXPECT_TRUE (finite);
    EXPECT_GT (renderFor (r, 0.1, 256), 0.0) << "the notes still play";
}

// A note that ends where it starts (step sequencers, quantised MIDI), or before a sub-voice held back
// by Timing Random has entered, ends all of itself, whatever the block size, as MIDI or as a host's
// note events.
TEST (HostileHost, NotesEndingBeforeTheyStartedLeaveNothingSounding)
{
    for (const int blockSize : { 1, 64, 512 })
        for (const float timing : { 0.0f, 100.0f })
            for (const int offAfter : { 0, 48 })
                for (const int how : { 0, 1, 2 }) // MIDI, a host's note-off, a host's choke
                {
                    const bool asMidi = how == 0;
                    SCOPED_TRACE (testing::Message() << "blocks of " << blockSize << ", timing " << timing << " ms, off "
                                                     << offAfter << " samples after, " << (asMidi ? "MIDI" : how == 1 ? "note-off" : "choke"));
                    ProcessorRig r;
                    r.prepare (48000.0, 512);
                    r.set ("timingRandom", timing);
                    r.set ("voiceCount", 12.0f);
                    r.set ("attackTime", 0.001f);
                    r.set ("releaseTime", 0.05f);
                    if (asMidi)
                    {
                        r.noteOn (60, 100, 0);
                        r.noteOff (60, offAfter);
                    }
                    else
                    {
                        HostNoteEvent on, off;
                        on.key = off.key = 60;
                        on.value = 0.8;
                        off.type = how == 1 ? HostNoteEvent::Type::off : HostNoteEvent::Type::choke;
                        off.time = offAfter;
                        on.noteId = off.noteId = 7;
                        inside (r.p).synth.pendingNotes.add (on);
                        inside (r.p).synth.pendingNotes.add (off);
                    }
                    // Both events reach the first block, however short it is.
                    r.render (std::max (blockSize, offAfter + 1));
                    renderFor (r, 0.5, blockSize);
                    EXPECT_EQ (activeVoices (r), 0);
                    EXPECT_LT (dbfs (renderFor (r, 0.05, blockSize)), -90.0);
                }
}

TEST (HostileHost, ChannelModeMessagesDoWhatTheMidiRecommendationsSay)
{
    const auto cc = [] (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); };

    // Reset All Controllers lifts the sustain pedal (and the wheel), so sustained notes end.
    {
        ProcessorRig r;
        r.prepare (48000.0, 512);
        r.set ("releaseTime", 0.05f);
        r.midi.addEvent (cc (64, 127), 0);
        r.midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
        r.noteOn (60, 100, 1);
        r.noteOff (60, 100);
        renderFor (r, 0.3, 512);
        ASSERT_EQ (activeVoices (r), 1) << "the pedal holds the note";
        r.midi.addEvent (cc (121, 0), 0);
        r.render (512);
        EXPECT_EQ (r.voice (0).getBendTarget(), 0.0);
        renderFor (r, 0.5, 512);
        EXPECT_EQ (activeVoices (r), 0);
    }
    // All Notes Off lets go of the keys, but a held pedal keeps sustaining until it is lifted.
    {
        ProcessorRig r;
        r.prepare (48000.0, 512);
        r.set ("releaseTime", 0.05f);
        r.midi.addEvent (cc (64, 127), 0);
        r.noteOn (60, 100, 1);
        r.noteOn (64, 100, 1);
        r.midi.addEvent (cc (123, 0), 200);
        renderFor (r, 0.5, 512);
        EXPECT_EQ (activeVoices (r), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE (r.voice (i).isKeyDown());
        r.midi.addEvent (cc (64, 0), 0);
        renderFor (r, 0.5, 512);
        EXPECT_EQ (activeVoices (r), 0);
    }
    // All Sound Off silences at once, the effects' tails with the notes, pedal or not.
    {
        ProcessorRig r;
        r.prepare (48000.0, 512);
        effectsOn (r);
        r.set ("releaseTime", 10.0f);
        r.midi.addEvent (cc (64, 127), 0);
        r.noteOn (60, 127, 0);
        ASSERT_GT (dbfs (renderFor (r, 1.0, 512)), -40.0);
        r.midi.addEvent (cc (120, 0), 100);
        r.render (512);
        EXPECT_EQ (activeVoices (r), 0);
        EXPECT_LT (dbfs (renderFor (r, 0.5, 512)), -90.0);
    }
}

// Hosts that pass raw bytes (CLAP, LV2) may pass a status byte where a data byte belongs: such a
// message is no message, and above all no note-on for a key above 127 that no note-off can name.
TEST (HostileHost, MessagesWithAStatusByteForDataAreIgnored)
{
    ProcessorRig r;
    r.prepare (48000.0, 512);
    const uint8_t broken[][3] = { { 0x90, 0x90, 0x90 }, { 0x90, 60, 0xff }, { 0xb0, 0xc0, 127 }, { 0xe0, 0x80, 0x80 } };
    for (const auto& bytes : broken)
        r.midi.addEvent (bytes, 3, 0);
    r.render (512);
    EXPECT_EQ (activeVoices (r), 0);
    EXPECT_EQ (r.voice (0).getBendTarget(), 0.0);
}

// Bypass, the transport stopping and a restored state: the note-offs of what was playing may never
// come, and nothing may sound on.
TEST (HostileHost, BypassTransportStopAndRestoreLeaveNothingSounding)
{
    const auto start = [] (ProcessorRig& r)
    {
        r.prepare (48000.0, 512);
        r.set ("releaseTime", 0.05f);
        r.set ("delayMix", 1.0f);
        r.set ("delayFeedback", 0.9f);
        r.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        r.noteOn (60, 100);
        r.noteOn (67, 100);
        ASSERT_GT (dbfs (renderFor (r, 0.5, 512)), -40.0);
    };

    {
        SCOPED_TRACE ("bypass");
        ProcessorRig r;
        start (r);
        r.noteOff (60); // lost in the bypass, as hosts do
        for (int i = 0; i < 10; ++i)
        {
            r.buffer.setSize (2, 512, false, false, true);
            r.p.processBlockBypassed (r.buffer, r.midi);
            EXPECT_EQ (peakOf (r.buffer), 0.0);
        }
        r.midi.clear();
        EXPECT_EQ (activeVoices (r), 0);
        EXPECT_LT (dbfs (renderFor (r, 0.1, 512)), -90.0);
    }
    {
        SCOPED_TRACE ("transport stop");
        ProcessorRig r;
        PlayingHead head;
        r.p.setPlayHead (&head);
        start (r);
        head.playing = false;
        renderFor (r, 0.3, 512);
        EXPECT_EQ (activeVoices (r), 0) << "keys and pedal let go";
        r.p.setPlayHead (nullptr);
    }
    {
        SCOPED_TRACE ("state restore");
        ProcessorRig r;
        juce::MemoryBlock state;
        r.p.getStateInformation (state);
        start (r);
        r.p.setStateInformation (state.getData(), (int) state.getSize());
        r.render (512);
        EXPECT_EQ (activeVoices (r), 0);
        EXPECT_LT (dbfs (renderFor (r, 0.1, 512)), -90.0);
    }
}

// A note bent to a fraction of a hertz into long repeats and a large room: the offset the repeats
// used to gather (-20 dBFS for seconds) is gone. The tail still carries the key's own harmonics at
// 15 to 30 Hz, so the offset is measured over its four seconds, where they average out.
TEST (HostileHost, InfrasonicNotesLeaveNoOffsetInTheTails)
{
    ProcessorRig r;
    r.prepare (48000.0, 512);
    effectsOn (r);
    r.set ("eqLowGain", 0.0f);
    r.set ("eqMidGain", 0.0f);
    r.set ("filterCutoff", 20000.0f);
    r.set ("masterVolume", 1.26f);
    r.set ("tuning_masterTune", 400.0f);
    r.set ("tuning_pitchBendRange", 48.0f);
    r.p.applyPendingTuningChanges();
    r.noteOn (0, 127);
    r.noteOn (127, 127);
    renderFor (r, 0.5, 512);
    r.midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0); // key 0 four octaves down: 0.5 Hz
    renderFor (r, 0.5, 512);
    r.midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    r.noteOff (0);
    r.noteOff (127);
    renderFor (r, 2.5, 512); // the release

    double sum[2] = {}, squares = 0.0;
    for (int done = 0; done < 4 * 48000; done += 480)
    {
        const auto& b = r.render (480);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
            {
                sum[ch] += b.getSample (ch, i);
                squares += (double) b.getSample (ch, i) * b.getSample (ch, i);
            }
    }
    ASSERT_GT (dbfs (std::sqrt (squares / (8 * 48000))), -40.0) << "the tail is there";
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (dbfs (std::abs (sum[ch]) / (4 * 48000)), -60.0) << "channel " << ch;
}
