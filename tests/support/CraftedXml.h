#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// XML texts built to crash or stall JUCE's parser, as a damaged or hostile file or state may hold them.
namespace craftedxml
{
    // `depth` elements, each inside the one before.
    inline juce::String nested (int depth, const juce::String& open = "<a>", const juce::String& close = "</a>")
    {
        return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
    }

    // Rounds of 30 elements opened, a comment or instruction opened by `opener` ("<!-->" or "<?>"), 31 closed and
    // `end`. A check that ends the comment at its own opener counts 31 levels at most; JUCE's parser reads on to
    // `end` and 30 levels deeper each round: 2,000 rounds overflow its stack.
    inline juce::String commentRounds (int rounds, const juce::String& opener, const juce::String& end)
    {
        return juce::String::repeatedString (juce::String::repeatedString ("<a>", 30) + opener
                                                 + juce::String::repeatedString ("</a>", 31) + end,
                                             rounds);
    }

    // `text` inside the element `root` written as <root`attributes`>…</root>.
    inline juce::String inside (const juce::String& root, const juce::String& text, const juce::String& attributes = {})
    {
        return "<" + root + attributes + ">" + text + "</" + root + ">";
    }

    // One entity `count` times, as an attribute's value text.
    inline juce::String entities (const juce::String& entity, int count)
    {
        return juce::String::repeatedString (entity, count);
    }

    // `count` attributes of distinct names on one element `root`.
    inline juce::String distinctNames (const juce::String& root, int count)
    {
        juce::MemoryOutputStream text;
        text << "<" << root;
        for (int i = 0; i < count; ++i)
            text << " n" << i << "=\"1\"";
        text << "/>";
        return text.toString();
    }

    struct Hostile
    {
        const char* name;
        juce::String text;
    };

    // Texts that froze, crashed or stalled a reader of outside XML, each with `root` as its outermost element so that
    // a check of the root's name alone lets them through. Every entry point must refuse them at once.
    inline std::vector<Hostile> hostileTexts (const juce::String& root)
    {
        return {
            { "an instruction followed by text", inside (root, "<?x?>y") },
            { "mixed content", inside (root, "<a>t<b><c/></b></a>") },
            { "100,000 distinct attribute names", distinctNames (root, 100000) },
            { "a character reference of 17 hex digits", inside (root, "", " a=\"&#x" + juce::String::repeatedString ("f", 17) + ";\"") },
            { "a character reference of 20 decimal digits", inside (root, "", " a=\"&#" + juce::String::repeatedString ("9", 20) + ";\"") },
            { "200,000 levels", "<" + root + ">" + nested (200000) + "</" + root + ">" },
            { "comment rounds", inside (root, commentRounds (2000, "<!-->", "-->")) },
            { "an entity declared in a document type",
              "<!DOCTYPE " + root + " [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                  + inside (root, "", " a=\"&d;&d;&d;&d;&d;&d;&d;\"") },
            { "an external entity", "<!DOCTYPE " + root + " [<!ENTITY x SYSTEM \"/etc/passwd\">]>" + inside (root, "", " a=\"&x;\"") },
            { "an unknown entity", inside (root, "", " a=\"&nbsp;\"") },
            { "an unclosed root", "<" + root + "><a>" },
            { "a second root", inside (root, "") + inside (root, "") },
        };
    }
}
