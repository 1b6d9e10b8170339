#include "XmlNesting.h"

#include <gtest/gtest.h>

TEST (XmlNesting, FollowsTheParserAndRefusesWhatItCannotFollow)
{
    const auto nested = [] (int depth, const juce::String& open = "<a>", const juce::String& close = "</a>")
    {
        return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
    };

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
    };

    for (const auto& c : cases)
        EXPECT_EQ (xmlTextIsSafeToParse (c.text, 32), c.accepted) << c.name;

    // Whatever passes, JUCE's parser reads without trouble.
    for (const auto& c : cases)
        if (c.accepted)
        {
            EXPECT_NE (juce::parseXML (c.text), nullptr) << c.name;
        }
}
