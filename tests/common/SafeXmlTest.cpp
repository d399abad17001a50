#include <gtest/gtest.h>

#include "common/SafeXml.h"

#include <string>

namespace
{
struct Case
{
    const char* what;
    std::string text;
    const char* refusal; // part of the reason, or nullptr when the text is accepted
};

const Case cases[] = {
    { "a plain element", "<a b=\"1\"/>", nullptr },
    { "the declaration and line ends we write",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a b=\"x\"/>\r\n", nullptr },
    { "a byte-order mark", "\xef\xbb\xbf<a/>", nullptr },
    { "predefined and numeric references", "<a b=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F3B9;&#9;\"/>", nullptr },
    { "a comment holding markup", "<a><!-- <!DOCTYPE x> & --><b/></a>", nullptr },
    { "a CDATA section holding markup", "<a><![CDATA[<!ENTITY & <b>]]></a>", nullptr },
    // The reader can be led to take either for markup (found by fuzzing), and then a processing
    // instruction loops it for ever.
    { "a processing instruction in a comment", "<a><!-- <?p?> --><b/></a>", "processing instruction" },
    { "a processing instruction in a CDATA section", "<a><![CDATA[<?p?>]]></a>", "processing instruction" },
    { "a processing instruction in a value", "<a b=\"<?p?>\"/>", "processing instruction" },
    { "a document type", "<!DOCTYPE x [<!ENTITY e \"x&e;\">]><x>&e;</x>", "declaration" },
    { "an entity declaration alone", "<a><!ENTITY e \"x\"></a>", "declaration" },
    { "a processing instruction inside", "<a><?p?>x</a>", "processing instruction" },
    { "a processing instruction before the root", "<?php x?><a/>", "processing instruction" },
    { "a second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", "processing instruction" },
    { "an undeclared entity", "<a b=\"&e;\"/>", "reference" },
    { "a reference to zero", "<a b=\"&#0;\"/>", "reference" },
    { "a reference to a surrogate", "<a b=\"&#xD800;\"/>", "reference" },
    { "a reference past U+10FFFF", "<a b=\"&#x110000;\"/>", "reference" },
    { "a decimal reference with letters", "<a b=\"&#12a;\"/>", "reference" },
    { "an empty reference", "<a b=\"&#;\"/>", "reference" },
    { "a bare ampersand", "<a b=\"x & y\"/>", "'&'" },
    { "malformed UTF-8 at the end", "<Parameters>x\xf3", "UTF-8" },
    { "a lone continuation byte in a value", "<a b=\"1\xac\"/>", "UTF-8" },
    { "an unterminated comment", "<a><!-- x", "comment" },
    { "an unterminated CDATA section", "<a><![CDATA[ x", "CDATA" },
    { "a repeated attribute", "<a><b id=\"x\" value=\"0\" value=\"7000\"/></a>", "repeated attribute" },
    { "not XML at all", "hello", "not readable" },
    { "an unclosed element", "<a><b></a>", "not readable" },
    { "a document cut inside an attribute value", "<a b=\"1\" c=\"", "cut short" },
    { "a document cut inside a tag", "<a><b c=\"1\"", "cut short" },
    { "white space after the last tag", "<a/>\r\n \t", nullptr },
    { "every kind of character a name may hold", "<a_1 b-c.d=\"1\" e:f='2' _g=\"3\"><h.i-2/></a_1>", nullptr },
    { "an element name starting with a digit", "<a><1b/></a>", "element name" },
    { "a root name starting with a dash after a gap", "< -a/>", "element name" },
    { "an attribute name starting with a digit", "<Parameters><PARAM id=\"x\" 9value=\"1\"/></Parameters>", "attribute name" },
    { "an attribute name starting with a dot", "<a .b='1'/>", "attribute name" },
    { "an attribute name starting with a middle dot", "<a \xc2\xb7" "b=\"1\"/>", "attribute name" },
    { "an attribute name holding a character no name may", "<a b%c=\"1\"/>", "attribute name" },
    // After a malformed tag the framework's reader no longer sees where a CDATA section or comment
    // starts, and a processing instruction in one then loops it for ever (found by fuzzing).
    { "an attribute without a value before a CDATA section", "<?xml?><e e=\"\"><s m<![CDATA[x]]>", "malformed tag" },
    { "an attribute without a value before a comment", "<a><b c<!-- x --></b></a>", "malformed tag" },
    { "an attribute value without quotes", "<a b=1/>", "malformed tag" },
    { "attributes with no space between them", "<a b=\"1\"c=\"2\"/>", "malformed tag" },
    { "a slash inside a tag", "<a / b=\"1\">", "malformed tag" },
    { "a '<' alone", "<a>< </a>", "starts no tag" },
    { "white space around '=' and a single-quoted value", "<a b = '1'\n c\t=\"2\" />", nullptr },
    // The reader skips from "</" to the next '>', which may end a CDATA section: what follows is
    // then markup to it and text to this check (found by fuzzing).
    { "an end tag opening a CDATA section", "<a><b/></<![CDATA[>]]><c 1d=\"x\"/></a>", "malformed end tag" },
    { "an end tag holding more than its name", "<a></a b>", "malformed end tag" },
    { "an end tag with white space before '>'", "<a><b></b \r\n></a>", nullptr },
    // An attribute value is text to the reader, whatever it holds (found by fuzzing).
    { "markup in an attribute value", "<a b=\"x<![CDATA[y\"><c 1d=\"z\"/>]]></a>", "attribute name" },
    { "a reference in an attribute value", "<a b=\"&e;\"/>", "reference" },
    { "a '<' and a '>' in an attribute value", "<a b=\"1 < 2 > 0\"/>", nullptr },
};

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST (SafeXml, RefusesWhatTheFrameworkReaderMishandles)
{
    for (const auto& c : cases)
    {
        juce::String error;
        const auto xml = SafeXml::parse (c.text.data(), c.text.size(), &error);
        if (c.refusal == nullptr)
        {
            EXPECT_NE (xml, nullptr) << c.what << ": " << error;
            EXPECT_TRUE (error.isEmpty()) << c.what;
        }
        else
        {
            EXPECT_EQ (xml, nullptr) << c.what;
            EXPECT_TRUE (error.contains (c.refusal)) << c.what << ": " << error;
        }
    }
}

TEST (SafeXml, KeepsAttributesAndDropsText)
{
    const std::string text = "<a n=\"caf&#233; &amp; b\">t<b x=\"1\">u<c/></b>v</a>";
    const auto xml = SafeXml::parse (text.data(), text.size());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("n"), juce::CharPointer_UTF8 ("caf\xc3\xa9 & b"));
    EXPECT_EQ (xml->getNumChildElements(), 1);
    auto* b = xml->getChildByName ("b");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->getNumChildElements(), 1);
    EXPECT_FALSE (b->getFirstChildElement()->isTextElement());
    EXPECT_EQ (b->getFirstChildElement()->getTagName(), "c");
}

TEST (SafeXml, BoundsElementsAndSize)
{
    EXPECT_NE (SafeXml::parse (juce::String (nested (SafeXml::maxElements))), nullptr);

    juce::String error;
    EXPECT_EQ (SafeXml::parse (juce::String (nested (SafeXml::maxElements + 1)), &error), nullptr);
    EXPECT_TRUE (error.contains ("elements")) << error;

    // Unclosed starts count too: the reader recurses before it finds the missing end.
    EXPECT_EQ (SafeXml::parse (juce::String (std::string (200000, '<'))), nullptr);

    const std::string big = "<a b=\"" + std::string (SafeXml::maxBytes, 'x') + "\"/>";
    EXPECT_EQ (SafeXml::parse (big.data(), big.size(), &error), nullptr);
    EXPECT_TRUE (error.contains ("larger")) << error;
}

TEST (SafeXml, ReadsFilesWithinTheBound)
{
    const auto file = juce::File::createTempFile (".xml");
    ASSERT_TRUE (file.replaceWithText ("<a x=\"1\"/>"));
    EXPECT_NE (SafeXml::parseFile (file), nullptr);

    // Found by fuzzing: a file of nothing but a byte-order mark was read one byte past its end.
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    EXPECT_EQ (SafeXml::parseFile (file), nullptr);

    juce::String error;
    EXPECT_EQ (SafeXml::parseFile (file.getSiblingFile ("no-such-file.xml"), &error), nullptr);
    EXPECT_TRUE (error.contains ("cannot be read")) << error;
    file.deleteFile();
}
