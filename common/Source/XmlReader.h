#pragma once

#include "XmlWriter.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

// The XML texts that come from outside the program (the presets and settings files, a host's state) are read here:
// by expat, a parser made for hostile input, with every bound checked in its callbacks as it parses, so nothing is
// built past them, and with a schema per kind of file that names the elements and attributes it may hold. What is
// refused: a document type (so no entity but the five predefined ones and character references), processing
// instructions (the XML declaration is not one), text in an element (no format of ours writes any), and anything
// the schema or the bounds do not admit. JUCE's own parser never sees outside bytes: it loops for ever, recurses
// per level and costs quadratic time on crafted text. Pendrel's export journal, a format of one fixed shape, has a
// writer and reader of its own (capture/Source/engine/KitSwapJournal).
namespace xmlreader
{
    // What one text may cost. Each kind's schema sets them to admit everything the programs write themselves.
    struct Limits
    {
        size_t maxBytes = 1 << 20;
        int maxDepth = 16;                      // the root is at depth 1
        int maxElements = 4096;
        int maxAttributesPerElement = 64;
        int maxAttributes = std::numeric_limits<int>::max();   // of all elements together: each costs as much as an element
        size_t maxAttributeBytes = 64 * 1024;   // one attribute value, decoded
        int maxDistinctNames = 256;             // element and attribute names together (each is pooled by JUCE)
    };

    // One kind of element: where it may stand, what it may carry and how many of it one parent may hold.
    struct Element
    {
        juce::String tag;                       // "*": an element of any name (a newer version's entry)
        juce::StringArray parents;              // tags of the elements it may stand in; empty for the root
        juce::StringArray attributes;           // the attribute names it carries (others are a later version's)
        bool anyAttributes = false;             // any attribute names, within the limits
        bool anyContent = false;                // any elements below it, within the limits
        int maxPerParent = std::numeric_limits<int>::max();
    };

    struct Schema
    {
        juce::String kind;                      // what the text is, for messages: "presets file"
        Limits limits;
        std::vector<Element> elements;          // tags compare ignoring case; a named rule comes before "*"
    };

    struct Result
    {
        std::unique_ptr<juce::XmlElement> xml;  // null unless the text is XML that the schema admits
        juce::String error;                     // why not, in a line ("line 3: processing instruction")

        explicit operator bool() const { return xml != nullptr; }
    };

    // Reads `size` bytes as UTF-8, whatever the text declares: expat's name characters differ between its encodings,
    // so a name read in another would not read again from what the programs write. The writer's escape of the
    // characters XML cannot carry is undone in attribute values, and an earlier file's references to them (JUCE's
    // writer wrote `&#1;`) read as those characters. An attribute a rule does not name, and an element no rule names
    // standing in a named one, are a later version's: kept as they stand, within the bounds.
    // A reference to a character past U+10FFFF is read as that character. The wide lead (U+FDD1) starts an escape
    // only before the six digits the writer writes after it (those of a code point past U+10FFFF): elsewhere it is
    // the character itself, as a3a83d8 (which had no wide escape) wrote it.
    Result read (const void* data, size_t size, const Schema&);

    // Text JUCE's writer wrote in this process (a value a JUCE class hands over), read as JUCE reads it: its
    // references to characters XML cannot carry are those characters, and no character stands for the escape.
    Result readWrittenByJuce (const juce::String& text, const Schema&);

    // The XML of JUCE's binary state wrapper (AudioProcessor::copyXmlToBinary: "VC2!", the text's length, the text,
    // a zero byte), as JUCE reads it: the text ends at its length, at the bytes present or at a zero byte.
    Result readBinaryState (const void* data, size_t size, const Schema&);

    // Where such a wrapper ends (its text's length and zero byte after the header); 0 when the bytes hold no whole one.
    size_t binaryStateEnd (const void* data, size_t size);

    // What a file held.
    struct FileResult : Result
    {
        enum class Status
        {
            read,        // `xml` holds it
            absent,      // no such file
            empty,       // a regular file of no bytes
            refused,     // not a regular file, too large, or text the schema or bounds refuse: `error` says which
            unreadable   // could not be opened or read (permissions, I/O): `error` says which
        };

        Status status = Status::absent;
    };

    // Reads a file opened without blocking (a FIFO or a device never blocks the reader), accepted only when fstat on
    // the open descriptor says regular file within `schema.limits.maxBytes`. A link is followed: the user's own
    // file may be one.
    FileResult readFile (const juce::File&, const Schema&);

    // The same for a file the caller has opened (e.g. with openat and O_NOFOLLOW|O_NONBLOCK); it stays open.
    FileResult readDescriptor (int fd, const Schema&);
}
