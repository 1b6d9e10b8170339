#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/stat.h>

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

    // One start tag `root` of distinct attribute names, `bytes` long (at least 64): expat collects and hashes a tag
    // whole before any callback.
    inline juce::String oneStartTag (const juce::String& root, size_t bytes)
    {
        std::string text = "<" + root.toStdString();
        for (int i = 0; text.size() + 32 < bytes; ++i)
            text += " n" + std::to_string (i) + "=\"1\"";
        text.append (bytes - 2 - text.size(), ' ');
        text += "/>";
        return juce::String::fromUTF8 (text.data(), (int) text.size());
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

    // Settings files as JUCE's PropertiesFile reads them (PROPERTIES holding VALUE entries), each of which crashed,
    // froze or stalled a program at every start, and a FIFO in a settings file's place.
    namespace settings
    {
        // Text, then an element after it, in an XML value: JUCE's single-line writer crashes on the element.
        inline juce::String mixedContentInAValue()
        {
            return "<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE></PROPERTIES>";
        }

        // An instruction, then text, in a VALUE: JUCE's reader stops at the instruction for ever.
        inline juce::String instructionThenTextInAValue()
        {
            return "<PROPERTIES><VALUE name=\"x\"><?x?>y</VALUE></PROPERTIES>";
        }

        // `count` distinct keys: every insert into JUCE's set of values searches every earlier key.
        inline juce::String distinctKeys (int count)
        {
            juce::MemoryOutputStream text;
            text << "<PROPERTIES>";

            for (int i = 0; i < count; ++i)
                text << "<VALUE name=\"k" << i << "\" val=\"1\"/>";

            text << "</PROPERTIES>";
            return text.toString();
        }

        struct CraftedFile
        {
            const char* name;
            juce::String content;   // the text, unless it is a FIFO
            bool fifo = false;

            // Makes it at `file`, a free path.
            bool makeAt (const juce::File& file) const
            {
                return fifo ? ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0
                            : file.replaceWithData (content.toRawUTF8(), content.getNumBytesAsUTF8());
            }

            // Whether `file` is it, as made (a FIFO is never opened).
            bool isKeptAs (const juce::File& file) const
            {
                struct stat info {};
                if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
                    return false;

                return fifo ? S_ISFIFO (info.st_mode) : S_ISREG (info.st_mode) && file.loadFileAsString() == content;
            }
        };

        // Each of the above as a settings file.
        inline std::vector<CraftedFile> craftedFiles()
        {
            return {
                { "mixed content in a value", mixedContentInAValue() },
                { "an instruction then text in a value", instructionThenTextInAValue() },
                { "262,000 distinct keys", distinctKeys (262000) },
                { "a FIFO", {}, true },
            };
        }
    }
}
