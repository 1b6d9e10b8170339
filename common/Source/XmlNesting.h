#pragma once

#include <juce_core/juce_core.h>

// The one guard in front of every XML parse of text from disk or a host. JUCE's parser recurses once per element
// level, so text nested deep enough exhausts the stack of the thread that parses it; and it decodes an attribute
// value by growing a String piece by piece, copying it whole at every entity, so the time grows with the square of
// the entities in one value. The guard follows the text as that parser reads it (where comments, processing
// instructions and character data end included) and refuses text it cannot follow safely: a document type, entity
// forms the writers never write, unterminated markup, too deep a nesting, too many elements, too large a text, or
// too much copying in attribute values.
namespace xmlguard
{
    constexpr int maxTextBytes = 16 * 1024 * 1024;
    constexpr int maxElements = 1 << 18;
    // Bytes JUCE's parser may copy while it grows attribute values: a quarter of a second at most here
    // (bench/capture/XmlGuardBench.cpp), and room for the longest lists of paths outside ASCII a user keeps.
    constexpr juce::int64 maxAttributeCopyBytes = (juce::int64) 1 << 33;
}

// Whether JUCE's parser reads `text` as it stands within the bounds above and at most `maxDepth` elements deep. For
// text that JUCE reads itself (a PropertiesFile, a value read with getXmlValue).
bool xmlTextIsSafeToParse (const juce::String& text, int maxDepth);

// The element `text` holds, or null when the guard refuses it or it is no XML. Entities in attribute values that
// stand for plain characters (as JUCE writes every character outside ASCII) are turned into those characters
// before the parser sees the text, so a long value costs linear time; what remains is bounded as above.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxDepth);

// The same for UTF-8 bytes from a host or a stream: the text ends at the first zero byte or after `numBytes`; bytes
// that are not UTF-8 are refused.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const char* utf8, size_t numBytes, int maxDepth);
