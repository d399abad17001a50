#include <gtest/gtest.h>

#include "ProcessorTestRig.h"
#include "support/FuzzFindings.h"
#include "support/Mutations.h"
#include "plugin/HostState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Whatever a host hands back as saved state, restoring it never crashes, never leaves a tuning the
// oscillators cannot play, and never lets NaN or infinity reach the output.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

juce::MemoryBlock envelope (const std::string& xmlText)
{
    // The host envelope around arbitrary text: magic, length, the bytes, a terminating zero.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.size() + 1);
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string xmlText (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    return std::string (bytes + 8, (size_t) juce::ByteOrder::littleEndianInt (bytes + 4));
}

// Start and length of every attribute value in the text.
std::vector<std::pair<size_t, size_t>> attributeValues (const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (auto at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
        if (const auto end = text.find ('"', at + 2); end != std::string::npos)
            spans.emplace_back (at + 2, end - at - 2);
    return spans;
}

// Everything restoring may change, keyboard mapping included.
struct Snapshot
{
    std::vector<float> params;
    std::vector<double> intervals, table;
    juce::String name;
    int tonic, preset, degrees;
    std::vector<bool> flags;
    KeyboardMapping mapping;
    double reference;

    explicit Snapshot (TessalineAudioProcessor& p)
        : intervals (p.getTuningEngine().getIntervals()), name (p.getTuningEngine().getScaleName()), tonic (p.getTuningEngine().tonicNote),
          preset (p.getTuningEngine().currentPreset), degrees (p.getTuningEngine().numDegrees),
          flags (p.getEnabledDegrees().enabled), mapping (p.getTuningEngine().getKeyboardMapping()),
          reference (p.getTuningEngine().referenceFrequency)
    {
        for (auto* param : p.getParameters())
            params.push_back (param->getValue());
        for (int n = 0; n < 128; ++n)
            table.push_back (p.getTuningEngine().getFrequencyForNote (n));
    }

    bool operator== (const Snapshot& o) const
    {
        return params == o.params && intervals == o.intervals && table == o.table && name == o.name && tonic == o.tonic
               && preset == o.preset && degrees == o.degrees && flags == o.flags && mapping.mapSize == o.mapping.mapSize
               && mapping.firstNote == o.mapping.firstNote && mapping.lastNote == o.mapping.lastNote
               && mapping.middleNote == o.mapping.middleNote && mapping.referenceNote == o.mapping.referenceNote
               && mapping.octaveDegree == o.mapping.octaveDegree && mapping.mapping == o.mapping.mapping
               && mapping.active == o.mapping.active && juce::exactlyEqual (reference, o.reference);
    }
};

class PluginStateRobustness : public ::testing::Test
{
protected:
    ProcessorRig rig;
    juce::MemoryBlock valid;

    void SetUp() override
    {
        rig.prepare (sampleRate, blockSize);

        // A state that uses every part of the tuning element: a custom set, a tonic, flags and a mapping.
        auto& engine = rig.p.getTuningEngine();
        engine.setCustomIntervals ({ 0.0, 150.0, 350.0, 500.0, 700.0, 850.0, 1050.0, 1200.0 }, "Seven");
        engine.activateCustomTuning();
        engine.setTonicNote (3);
        rig.p.resetEnabledIntervalsIfDegreeCountChanged();
        engine.applyKeyboardMapping (7, 10, 120, 60, 69, 442.0, 7, { 0, 1, 2, -1, 4, 5, 6 });
        rig.set ("filterCutoff", 2500.0f);
        rig.p.getStateInformation (valid);
    }

    void restore (const juce::MemoryBlock& block) { rig.p.setStateInformation (block.getData(), (int) block.getSize()); }

    // The instrument must still play: a table of finite, non-negative frequencies and a clean block
    // with notes sounding.
    void expectPlayable (const juce::String& context)
    {
        for (int n = 0; n < 128; ++n)
        {
            const double hz = rig.p.getTuningEngine().getFrequencyForNote (n);
            ASSERT_TRUE (std::isfinite (hz) && hz >= 0.0) << context << ": note " << n << " at " << hz;
        }

        rig.noteOn (48, 100);
        rig.noteOn (60, 90, 5);
        rig.noteOn (67, 127, 17);
        const auto& out = rig.render (blockSize);
        rig.noteOff (48);
        rig.noteOff (60);
        rig.noteOff (67);
        rig.render (16);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << context << ": sample " << i;
    }
};
} // namespace

TEST_F (PluginStateRobustness, EveryTruncationChangesNothing)
{
    // Restore the saved state first so the reference is exactly what a whole restore gives.
    restore (valid);
    const Snapshot before (rig.p);

    for (size_t size = 0; size < valid.getSize(); ++size)
    {
        rig.p.setStateInformation (valid.getData(), (int) size);
        ASSERT_TRUE (Snapshot (rig.p) == before) << "truncated to " << size << " of " << valid.getSize() << " bytes";
    }

    // A cut inside the XML, re-wrapped in a well-formed envelope, is refused just the same.
    const auto text = xmlText (valid);
    for (size_t size = 0; size < text.size(); size += 11)
    {
        restore (envelope (text.substr (0, size)));
        ASSERT_TRUE (Snapshot (rig.p) == before) << "XML cut at " << size;
    }
}

TEST_F (PluginStateRobustness, RandomByteDamageLeavesThePluginPlayable)
{
    juce::Random random (0x5eed01);
    const auto text = xmlText (valid);
    const std::string raw (static_cast<const char*> (valid.getData()), valid.getSize());
    auto values = attributeValues (text);
    ASSERT_GT (values.size(), 50u);
    restore (valid);
    const Snapshot unchanged (rig.p);
    int changed = 0;
    rig.noteOn (60, 100);
    EXPECT_GT (rig.render (blockSize).getMagnitude (0, blockSize), 0.0f) << "the check below must hear notes";
    rig.noteOff (60);

    for (int i = 0; i < 300; ++i)
    {
        // Damage inside the XML (envelope intact, so the parser sees it) and, less often, anywhere.
        if (i % 4 == 3)
        {
            const auto bytes = Mutations::mutate (raw, random, 3);
            rig.p.setStateInformation (bytes.data(), (int) bytes.size());
        }
        else if (i % 4 == 2)
        {
            restore (envelope (Mutations::mutate (text, random, 6)));
        }
        else
        {
            // Most byte damage breaks the XML and is refused early; damage confined to attribute
            // values gets through to the restore itself.
            auto damaged = text;
            for (int edits = random.nextInt (3) + 1; --edits >= 0;)
            {
                const auto& [start, length] = values[(size_t) random.nextInt ((int) values.size())];
                const auto value = damaged.substr (start, length);
                auto replacement = random.nextBool() ? Mutations::junkValues()[random.nextInt (Mutations::junkValues().size())].toStdString()
                                                     : Mutations::mutate (value, random, 3);
                replacement.erase (std::remove_if (replacement.begin(), replacement.end(),
                                                   [] (char c) { return c == '"' || c == '<' || c == '&' || c == 0; }),
                                   replacement.end());
                damaged = damaged.substr (0, start) + replacement + damaged.substr (start + length);
                values = attributeValues (damaged);
            }
            values = attributeValues (text);
            restore (envelope (damaged));
        }
        changed += Snapshot (rig.p) == unchanged ? 0 : 1;
        expectPlayable ("mutation " + juce::String (i));
        restore (valid);
    }

    // The damage must reach the restore itself, not only the XML reader's refusals.
    EXPECT_GT (changed, 50);
}

TEST_F (PluginStateRobustness, JunkAttributeValuesLeaveThePluginPlayable)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
    ASSERT_NE (xml, nullptr);
    auto* tuning = xml->getChildByName ("tuningEngine");
    ASSERT_NE (tuning, nullptr);

    juce::StringArray junk (Mutations::junkValues());
    junk.add (Mutations::longString (100000));
    junk.add (Mutations::longString (100000, '9'));
    junk.add ("1e308,1e308,-1e308,1e-308,5e-324");
    junk.add ("0,0,0,0,0,0,0,0");
    junk.add ("-1200,-100,0,-5");
    junk.add ("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");

    // Every attribute of the tuning element, and a few parameters of each kind.
    for (int a = 0; a < tuning->getNumAttributes(); ++a)
    {
        for (const auto& value : junk)
        {
            juce::XmlElement copy (*xml);
            copy.getChildByName ("tuningEngine")->setAttribute (tuning->getAttributeName (a), value);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (copy, block);
            restore (block);
            expectPlayable (tuning->getAttributeName (a) + "=" + value.substring (0, 40));
            restore (valid);
        }
    }

    for (const char* id : { "filterCutoff", "masterVolume", "wavetableBank2", "tuning_temperamentPreset", "reverbMix" })
    {
        for (const auto& value : junk)
        {
            juce::XmlElement copy (*xml);
            auto* param = copy.getChildByAttribute ("id", id);
            ASSERT_NE (param, nullptr) << id;
            param->setAttribute ("value", value);
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (copy, block);
            restore (block);
            expectPlayable (juce::String (id) + "=" + value.substring (0, 40));
            restore (valid);
        }
    }
}

TEST_F (PluginStateRobustness, HugeListsAndDeepNesting)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tokens = Mutations::commaTokens (1000000);

    for (const char* attribute : { "intervals", "enabledIntervals", "kbmMapping" })
    {
        juce::XmlElement copy (*xml);
        copy.getChildByName ("tuningEngine")->setAttribute (attribute, tokens);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (copy, block);
        restore (block);
        expectPlayable (attribute + juce::String (" with a million entries"));
        restore (valid);
    }

    // Nesting far deeper than any state has; a recursive reader must not run out of stack.
    const Snapshot before (rig.p);
    const int depth = 200000;
    std::string nested = "<Parameters>";
    for (int i = 0; i < depth; ++i)
        nested += "<a>";
    for (int i = 0; i < depth; ++i)
        nested += "</a>";
    nested += "</Parameters>";
    restore (envelope (nested));
    EXPECT_TRUE (Snapshot (rig.p) == before);
    expectPlayable ("deep nesting");

    std::string unclosed (xmlText (valid));
    unclosed.insert (unclosed.find ("<PARAM"), std::string ((size_t) depth, '<'));
    restore (envelope (unclosed));
    EXPECT_TRUE (Snapshot (rig.p) == before);
    expectPlayable ("unclosed tags");
}

TEST_F (PluginStateRobustness, FuzzFoundStatesAreRefusedAndChangeNothing)
{
    restore (valid);
    const Snapshot before (rig.p);

    const struct { const char* path; const char* reason; } cases[] = {
        { "dtd-recursion.bin", "declaration" },         // a recursive entity: stack overflow in the reader
        { "pi-text.bin", "processing instruction" },    // the reader looped forever
        { "utf8-token.bin", "UTF-8" },                  // a lone continuation byte: heap corruption
        { "oob-read.bin", "UTF-8" },                    // a cut sequence at the end: heap over-read
    };
    for (const auto& c : cases)
    {
        const auto& bytes = FuzzFindings::get (c.path);
        ASSERT_FALSE (bytes.empty()) << c.path;
        juce::String reason;
        EXPECT_EQ (HostState::readXml (bytes.data(), bytes.size(), &reason), nullptr) << c.path;
        EXPECT_TRUE (reason.contains (c.reason)) << c.path << ": " << reason;

        rig.p.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_TRUE (Snapshot (rig.p) == before) << c.path;
        expectPlayable (c.path);
    }
}

// Names the framework's reader takes but its elements refuse (a Debug build stops at them): the
// state is refused before the reader sees it.
TEST_F (PluginStateRobustness, NamesThatAreNotXmlNamesAreRefusedAndChangeNothing)
{
    restore (valid);
    const Snapshot before (rig.p);
    for (const std::string text : { "<Parameters 1a=\"x\"/>", "<Parameters><PARAM id=\"filterCutoff\" -value=\"500\"/></Parameters>",
                                    "<Parameters><9tuningEngine tonic=\"7\"/></Parameters>" })
    {
        std::string bytes = "VC2!";
        const auto length = (uint32_t) text.size() + 1;
        for (int i = 0; i < 4; ++i)
            bytes += (char) ((length >> (8 * i)) & 0xff);
        bytes += text;
        bytes += '\0';

        juce::String reason;
        EXPECT_EQ (HostState::readXml (bytes.data(), bytes.size(), &reason), nullptr) << text;
        EXPECT_TRUE (reason.contains ("not an XML name")) << text << ": " << reason;
        rig.p.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_TRUE (Snapshot (rig.p) == before) << text;
    }
}

TEST_F (PluginStateRobustness, ALengthThatCountsTheFinalZeroStillRestores)
{
    // Some writers count the terminating zero in the length; the framework's reader stops at it.
    restore (valid);
    const Snapshot saved (rig.p);
    rig.set ("filterCutoff", 500.0f);
    rig.p.getTuningEngine().setTonicNote (7);

    juce::MemoryBlock counted (valid);
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (counted.getData()) + 4);
    const auto withZero = juce::ByteOrder::swapIfBigEndian ((uint32_t) (length + 1));
    std::memcpy (static_cast<char*> (counted.getData()) + 4, &withZero, 4);
    restore (counted);
    EXPECT_TRUE (Snapshot (rig.p) == saved);
}

// Found by fuzzing: a state whose values the parameters cannot hold as written (out of range, between
// steps, missing) was saved again with the written text, not with what was playing, so saving and
// restoring changed the project. The restored state now says what the parameters hold.
TEST_F (PluginStateRobustness, WhatIsSavedAfterARestoreIsWhatPlaysAndRestoresToItself)
{
    auto text = xmlText (valid);
    const auto replaceValue = [&text] (const std::string& id, const std::string& value)
    {
        const auto at = text.find ("id=\"" + id + "\"");
        const auto start = text.find ("value=\"", at) + 7;
        text.replace (start, text.find ('"', start) - start, value);
    };
    replaceValue ("lfoRate", "7000");         // above the range
    replaceValue ("chorusDepth", "-440");      // below it
    replaceValue ("voicingMode", "0.8");       // between the choices
    replaceValue ("eqMidGain", "0.800000011920929");
    replaceValue ("delayTime", "nan");         // no value at all: the default
    replaceValue ("reverbMix", "-inf");
    const auto release = text.find ("<PARAM id=\"releaseTime\"");
    text.erase (release, text.find ("/>", release) + 2 - release); // not listed: keeps its value

    rig.set ("releaseTime", 3.5f);
    rig.set ("delayTime", 1.5f);
    rig.set ("reverbMix", 0.5f);
    restore (envelope (text));
    juce::MemoryBlock saved;
    rig.p.getStateInformation (saved);
    const auto xml = HostState::readXml (saved.getData(), saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto valueOf = [&xml] (const char* id) { return xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };
    EXPECT_EQ (valueOf ("lfoRate"), 20.0);
    EXPECT_EQ (valueOf ("chorusDepth"), 0.0);
    EXPECT_EQ (valueOf ("voicingMode"), 1.0);
    EXPECT_EQ ((float) valueOf ("delayTime"), 0.375f);
    EXPECT_EQ (valueOf ("reverbMix"), 0.0);
    ASSERT_NE (xml->getChildByAttribute ("id", "releaseTime"), nullptr);
    EXPECT_EQ (valueOf ("releaseTime"), 3.5);
    for (auto* param : rig.p.getParameters())
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            EXPECT_EQ ((float) valueOf (p->getParameterID().toRawUTF8()), p->convertFrom0to1 (p->getValue())) << p->getParameterID();
        }
    }

    restore (saved);
    juce::MemoryBlock again;
    rig.p.getStateInformation (again);
    EXPECT_TRUE (again == saved) << "saving after restoring a saved state must give the same state";

    // An attribute given twice is not XML; which copy would count differed between readers.
    const Snapshot before (rig.p);
    auto twice = xmlText (saved);
    twice.insert (twice.find ("value=", twice.find ("id=\"lfoRate\"")), "value=\"1.0\" ");
    restore (envelope (twice));
    EXPECT_TRUE (Snapshot (rig.p) == before);
}
