#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The XML texts the programs write for outside (the presets and settings files, a host's state) are written here,
// and read back by the reader (XmlReader); Pendrel's export journal has a writer of its own (KitSwapJournal). The bytes are those JUCE's writer writes (XmlElement::writeTo), so earlier versions read them,
// except for the characters XML 1.0 cannot carry (C0 controls other than tab, LF and CR, the surrogates, U+FFFE and
// U+FFFF, and the code points past U+10FFFF that JUCE makes of a file name's bytes F4-FF): JUCE writes them as
// references no XML reader accepts. In an attribute value each up to U+FFFF is written as U+FDD0 (a noncharacter:
// no text holds one by accident) followed by the four uppercase hex digits of the character, each past U+10FFFF
// as U+FDD1 followed by six, a U+FDD0 of the value itself as U+FDD0 "FDD0", and a U+FDD1 of the value as U+FDD0
// "FDD1" where the six characters after it would read as the wide escape, elsewhere as itself (as a3a83d8, which
// had no wide escape, wrote and reads it); the reader turns them back.
namespace xmlwriter
{
    // The escape's lead characters: four hex digits follow the first, six the second.
    constexpr juce::juce_wchar escapeLead = 0xfdd0;
    constexpr juce::juce_wchar wideEscapeLead = 0xfdd1;

    // The largest code point a juce::String holds as it came (JUCE reads bytes F8-FF as leads of four, too).
    constexpr juce::juce_wchar largestWideCharacter = 0x3fffff;

    // A character the escape carries: one XML cannot hold, or one of the escape's leads (a value's wide lead is
    // written in it only before what would read as the wide escape).
    bool isEscaped (juce::juce_wchar) noexcept;

    // Appends the escape of `c` as it stands in XML text: the lead's reference, then the hex digits.
    void appendEscape (std::string& out, juce::juce_wchar c);

    // `value` with every escaped character in its escape.
    juce::String escape (const juce::String& value);

    // `value` with every escape turned back into its character; other text, a lone lead too, stays as it is.
    juce::String unescape (const juce::String& value);

    // The text of `element` as JUCE's writer writes it with `format`, its values escaped.
    juce::MemoryBlock toBytes (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format = {});
    juce::String toString (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format = {});

    // The same into `destination`, stopped as soon as the text is past `maxBytes`: false then, and `destination`
    // is empty.
    bool toBytesWithin (const juce::XmlElement& element, size_t maxBytes, juce::MemoryBlock& destination,
                        const juce::XmlElement::TextFormat& format = {});

    // JUCE's binary state wrapper (AudioProcessor::copyXmlToBinary: "VC2!", the text's length, the single-line text,
    // a zero byte) around the escaped text.
    void toBinaryState (const juce::XmlElement& element, juce::MemoryBlock& destination);
}
