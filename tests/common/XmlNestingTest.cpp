/*
 * Checks xmlTextIsSafeToParse and parseXmlSafely against JUCE's own parser with a depth bound of
 * 32. A table of crafted texts fixes which texts the check accepts, and each accepted one must
 * also parse with juce::parseXML within the depth and give the same tree, compared as text,
 * through the guarded parse. A second test expects attribute entities to be decoded before
 * parsing, with some texts refused outright. A third passes raw byte buffers with a length,
 * expecting reading to stop at the first zero byte and anything that is not UTF-8 to be refused.
 */
#include "XmlNesting.h"
#include "CraftedXml.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using craftedxml::nested;

    // Passes its arguments to craftedxml::commentRounds and wraps the result in a root element
    // "r", so each case is one document whose nesting depends on where the opener and end markers
    // are taken to close.
    juce::String commentRounds (int rounds, const juce::String& opener, const juce::String& end)
    {
        return craftedxml::inside ("r", craftedxml::commentRounds (rounds, opener, end));
    }

    // Builds one empty element "r" whose attribute "a" holds craftedxml::entities (entity, count);
    // the second test's expected values read this as `count` copies of `entity`, e.g. 10,000
    // copies of a path and "&#10;" decode to 10,000 lines.
    juce::String attributeOf (const juce::String& entity, int count)
    {
        return "<r a=\"" + craftedxml::entities (entity, count) + "\"/>";
    }

    // Counts levels, with a leaf counting as 1: each element is one more than its deepest child.
    // For <a><b/><c><d/></c></a> the result is 3. The recursion is as deep as the tree itself.
    int depthOf (const juce::XmlElement& element)
    {
        int deepest = 0;
        for (const auto* child : element.getChildIterator())
            deepest = std::max (deepest, depthOf (*child));
        return deepest + 1;
    }

    // Turns a refused guarded parse into "(none)", so comparing it with JUCE's text fails with a
    // readable message instead of dereferencing null.
    juce::String textOf (const std::unique_ptr<juce::XmlElement>& element)
    {
        return element != nullptr ? element->toString() : juce::String ("(none)");
    }
}

TEST (XmlNesting, FollowsTheParserAndRefusesWhatItCannotFollow)
{
    // Each case gives a name for the trace, the text, and whether xmlTextIsSafeToParse with depth
    // 32 must accept it; the 32/33 pair marks the exact bound.
    const struct { const char* name; juce::String text; bool accepted; } cases[] {
        { "32 levels", nested (32), true },
        { "33 levels", nested (33), false },
        { "siblings do not add up", juce::String::repeatedString ("<a><b/><c x=\"1\"/></a>", 1000), true },
        { "empty elements close themselves", "<r>" + juce::String::repeatedString ("<a/><b />", 500) + "</r>", true },
        { "header, comments and character data",
          "<?xml version=\"1.0\"?><!-- <a><a><a> --><r><![CDATA[<a><a><a>]]><s a=\"&lt;&amp;&#10;&#x41;&quot;\"/>text</r>", true },
        { "markup inside attribute values is text", "<r a=\"<b><b><b>\" c='</r></r>'>" + nested (30) + "</r>", true },
        { "self-closing marks inside attribute values do not close",
          juce::String::repeatedString ("<a x=\"/>/>\">", 33) + juce::String::repeatedString ("</a>", 33), false },
        { "closing tags inside attribute values do not close",
          juce::String::repeatedString ("<a x=\"</a></a>\">", 33), false },
        { "an entity that would swallow a closing tag", juce::String::repeatedString ("<a>&#x</a>", 40), false },
        { "an entity without its semicolon", "<r a=\"&amp\"/>", false },
        { "an unknown entity", "<r>&nbsp;</r>", false },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"<a><a>\">]><r>&e;</r>", false },
        { "a stray quote in a tag", juce::String::repeatedString ("<a \">", 40), false },
        { "an attribute without a value", "<r a/>", false },
        { "a gap after the bracket", "< r/>", false },
        { "unterminated comment", "<r><!-- </r>", false },
        { "unterminated attribute", "<r a=\"1/>", false },
        // Where comments, processing instructions and character data end, as JUCE reads them.
        { "\"<!-->\" opens a comment only a later end closes", commentRounds (2000, "<!-->", "-->"), false },
        { "\"<?>\" opens an instruction only a later end closes", commentRounds (2000, "<?>", "?>"), false },
        { "\"<!-->\" inside a comment", "<r><!--> <a><a> --><b/></r>", true },
        { "\"<?>\" inside an instruction", "<r><?> <a><a> ?><b/></r>", true },
        { "\"<![CDATA[]]>\" is empty character data", "<r><![CDATA[]]><a/></r>", true },
        { "an instruction after character data", "<r>text<?> <a> ?><b/></r>", true },
        // The work: entities in one attribute cost JUCE the square of their number, in character data linear.
        { "400,000 entities in an attribute", attributeOf ("&lt;", 400000), false },
        { "a few thousand entities in an attribute", attributeOf ("&#1078;", 3000), true },
        { "400,000 entities in character data", "<r>" + juce::String::repeatedString ("&lt;", 400000) + "</r>", true },
        { "more elements than any list holds", "<r>" + juce::String::repeatedString ("<a/>", xmlguard::maxElements) + "</r>", false },
        { "more text than any list holds", "<r>" + juce::String::repeatedString (" ", xmlguard::maxTextBytes) + "</r>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case checks the verdict; only the accepted ones go on to be compared with JUCE's
        // parse below.
        EXPECT_EQ (xmlTextIsSafeToParse (c.text, 32), c.accepted);

        // What passes, JUCE's parser reads within the depth, and the guarded parse reads the same.
        if (c.accepted)
        {
            const auto parsed = juce::parseXML (c.text);
            ASSERT_NE (parsed, nullptr);
            EXPECT_LE (depthOf (*parsed), 32);
            // Comparing whole trees as text also covers attributes, their values after entity
            // decoding, and the order of children.
            EXPECT_EQ (textOf (parseXmlSafely (c.text, 32)), parsed->toString());
        }
    }

    // The rounds that fool a check ending comments at their openers: JUCE nests 30 levels deeper each round.
    const auto threeRounds = commentRounds (3, "<!-->", "-->").replace ("</r>", juce::String::repeatedString ("</a>", 90) + "</r>");
    // Each round accounts for 30 of the 90 closing tags that replace "</r>", so three rounds give
    // 90 levels; JUCE must read this text, or the depth check below would prove nothing.
    ASSERT_NE (juce::parseXML (threeRounds), nullptr);
    // JUCE goes past 32 levels here, so the check on the next line must refuse the text even
    // though a scan that ended comments at their openers would count far fewer levels.
    EXPECT_GT (depthOf (*juce::parseXML (threeRounds)), 32);
    EXPECT_FALSE (xmlTextIsSafeToParse (threeRounds, 32));
}

TEST (XmlNesting, AttributeEntitiesForPlainCharactersAreDecodedBeforeTheParser)
{
    struct Case
    {
        const char* name;
        juce::String text;
        // A callable rather than a plain value, so one case can leave it null to mean refusal and
        // the large expected strings are only built for the cases that are read.
        std::function<juce::String()> expectedValue;   // null: refused
    };

    const Case cases[] {
        { "400,000 \"&lt;\"", attributeOf ("&lt;", 400000),
          [] { return juce::String::repeatedString ("<", 400000); } },
        { "a long list of lines", attributeOf ("/home/user/kit/snare.wav&#10;", 10000),
          [] { return juce::String::repeatedString ("/home/user/kit/snare.wav\n", 10000); } },
        { "letters outside ASCII, as JUCE writes them",
          attributeOf ("&#1078;&#x4E2D;&#128512;", 50000),
          [] { return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xd0\xb6\xe4\xb8\xad\xf0\x9f\x98\x80")), 50000); } },
        { "the value's own quote and \"&\" stay entities", "<r a=\"&quot;&amp;&apos;&gt;\" b='&apos;&quot;'/>",
          [] { return juce::String ("\"&'>"); } },
        { "400,000 \"&amp;\"", attributeOf ("&amp;", 400000), nullptr },
        { "400,000 of the value's quote", attributeOf ("&quot;", 400000), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parseXmlSafely (c.text, 32);

        // A null expectation means the guarded parse must give no tree at all; nothing else of
        // that case is checked.
        if (c.expectedValue == nullptr)
        {
            EXPECT_EQ (parsed, nullptr);
            continue;
        }

        ASSERT_NE (parsed, nullptr);
        // The decoded value must match exactly: "&lt;" 400,000 times becomes 400,000 "<"
        // characters.
        EXPECT_EQ (parsed->getStringAttribute ("a"), c.expectedValue());
    }

    // Where JUCE reads the text cheaply, both give the same element, rare characters included.
    for (const auto* text : { "<r a=\"x&#10;y&#13;&#9;&#x20AC;z\" b=\"&#0;&#xD800;&#xFFFFFFFF;&#1114112;\">&lt;t&#10;</r>",
                              "<r a='&#39;&#34;'/>" })
    {
        SCOPED_TRACE (text);
        // Where JUCE reads the text cheaply, its own result is the reference, including references
        // to rare or out-of-range characters, which both readers must treat the same way.
        const auto expected = juce::parseXML (juce::String (text));
        ASSERT_NE (expected, nullptr);
        EXPECT_EQ (textOf (parseXmlSafely (juce::String (text), 32)), expected->toString());
    }
}

TEST (XmlNesting, BytesFromAHostAreReadUpToTheirFirstZeroAndOnlyAsUtf8)
{
    // The buffer has a zero after the document and garbage behind it; sizeof counts all of it plus
    // the final terminator, so the document can only be read if reading stops at the first zero.
    const char good[] = "<r a=\"1\"/>\0<garbage";
    const auto parsed = parseXmlSafely (good, sizeof (good), 32);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getIntAttribute ("a"), 1);

    // sizeof - 1 drops the terminator, so the length covers only the document with a byte inside
    // the attribute value that is not valid UTF-8, which must refuse the whole text.
    const char notUtf8[] = "<r a=\"\xf0\"/>";
    EXPECT_EQ (parseXmlSafely (notUtf8, sizeof (notUtf8) - 1, 32), nullptr);
    // An empty buffer gives no tree, and a null pointer with a nonzero length must be refused
    // without being read.
    EXPECT_EQ (parseXmlSafely ("", 0, 32), nullptr);
    EXPECT_EQ (parseXmlSafely (nullptr, 10, 32), nullptr);
}
