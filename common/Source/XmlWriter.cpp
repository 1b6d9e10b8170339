/*
 * Writes an XmlElement tree as the bytes JUCE's XmlElement::writeTo gives, except that each
 * character XML cannot hold goes out as the lead's reference followed by hex digits. textOf builds
 * a Writer that recurses through the elements into one std::string, and appendValue writes each
 * value: runs of plain ASCII in one append, the rest as entities, decimal references or the
 * escape. escapedAfter is the one parser of an escape's digits, shared by unescape and
 * escapesHere, so a wide lead is escaped exactly where a reader would take it as an escape. The
 * public functions hand the finished string out as bytes, a String, a bounded block or the binary
 * state wrapper.
 */
#include "XmlWriter.h"

#include <cstring>
#include <limits>
#include <string>

namespace xmlwriter
{
    namespace
    {
        // The characters JUCE's writer writes as they are; every other one becomes an entity or a reference.
        bool isWrittenAsItIs (juce::juce_wchar c) noexcept
        {
            // Index 0 is excluded, so the table built from this never lets a run scan past the
            // terminator.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || (c != 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
        }

        // Uppercase only, and hexValue below accepts only these, so lowercase digits after a lead
        // never read as an escape.
        const char* const hexDigits = "0123456789ABCDEF";

        int hexValue (juce::juce_wchar c) noexcept
        {
            if (c >= '0' && c <= '9')
                return (int) (c - '0');

            return c >= 'A' && c <= 'F' ? (int) (c - 'A' + 10) : -1;
        }

        // The character the escape's digits after a lead at `p` (the pointer past the lead) carry, the pointer
        // moved past them; 0 where they carry none. The wide lead stands only before what the short one cannot
        // carry: six digits of a code point past U+10FFFF, the only ones the writer (and 5e8817e's) writes.
        juce::juce_wchar escapedAfter (juce::CharPointer_UTF8& p, bool wide) noexcept
        {
            const int length = wide ? 6 : 4;
            // Digits are read from a copy, so on failure the caller's pointer still stands just
            // past the lead. A terminator met early gives -1 and stops the loop before it reads
            // past the string's end.
            auto digits = p;
            juce::juce_wchar code = 0;

            for (int n = 0; n < length; ++n)
            {
                const auto digit = hexValue (digits.getAndAdvance());
                if (digit < 0)
                    return 0;
                code = (code << 4) | (juce::juce_wchar) digit;
            }

            // A code that needs no escape is refused, so a lead followed by ordinary digits stays
            // text: U+FDD0 "0041" decodes to 'A', which isEscaped rejects, so all five characters
            // are kept. "0000" is refused the same way, which keeps 0 free to mean failure.
            if (! isEscaped (code) || ! (wide ? code > 0x10ffff && code <= largestWideCharacter : code <= 0xffff))
                return 0;

            p = digits;
            return code;
        }

        // A U+FDD1 of the value is escaped only where the text after it would read as the wide escape: elsewhere
        // it is written as itself, as a3a83d8 wrote it and every release reads it, so the name reads back the same
        // in each of them.
        bool escapesHere (juce::juce_wchar c, juce::CharPointer_UTF8 after) noexcept
        {
            // `after` must already point past `c`, because escapedAfter reads the digits that
            // follow it.
            return c == wideEscapeLead ? escapedAfter (after, true) != 0 : isEscaped (c);
        }

        struct WrittenAsItIs
        {
            // Filled once per process through the function-local static in appendValue.
            bool table[128] {};

            WrittenAsItIs()
            {
                for (int c = 1; c < 128; ++c)
                    table[c] = isWrittenAsItIs ((juce::juce_wchar) c);
            }
        };

        // JUCE's escapeIllegalXmlChars, with the escaped characters in their escape. Runs of characters written as
        // they are go out in one append.
        void appendValue (std::string& out, const juce::String& text, bool changeNewLines)
        {
            static const WrittenAsItIs plain;

            for (auto t = text.getCharPointer();;)
            {
                const auto* run = t.getAddress();
                auto* end = run;
                // The run stops at the terminator or at the first byte the table does not mark.
                // That character is then decoded whole by getAndAdvance below.
                while (*end > 0 && plain.table[(unsigned char) *end])
                    ++end;

                if (end != run)
                {
                    out.append (run, (size_t) (end - run));
                    t = juce::CharPointer_UTF8 (end);
                }

                const auto c = t.getAndAdvance();

                if (c == 0)
                    break;

                switch (c)
                {
                    case '&':  out += "&amp;"; break;
                    case '"':  out += "&quot;"; break;
                    case '>':  out += "&gt;"; break;
                    case '<':  out += "&lt;"; break;

                    // In text children, line breaks stay as they are. In attribute values they
                    // fall through to the default branch, and because isEscaped excludes them,
                    // '\n' becomes "&#10;".
                    case '\n':
                    case '\r':
                        if (! changeNewLines)
                        {
                            out += (char) c;
                            break;
                        }
                        JUCE_FALLTHROUGH
                    default:
                        // Passing `t`, which is already past `c`, lets a wide lead be tested
                        // against the six characters that follow it.
                        if (escapesHere (c, t))
                        {
                            appendEscape (out, c);
                        }
                        else
                        {
                            // Digits are filled from the end backwards. For é (233) this gives
                            // "&#233;". A non-escaped character is at most U+10FFFF, which is
                            // seven digits, well inside the 16 bytes.
                            char reference[16] = { '&', '#' };
                            auto* p = reference + sizeof (reference);
                            *--p = ';';
                            for (auto n = (juce::uint32) c; n != 0 || p == reference + sizeof (reference) - 1; n /= 10)
                                *--p = (char) ('0' + n % 10);
                            *--p = '#';
                            *--p = '&';
                            out.append (p, (size_t) (reference + sizeof (reference) - p));
                        }
                        break;
                }
            }
        }

        void appendRaw (std::string& out, const juce::String& text)
        {
            // Tag and attribute names go out as they are, unescaped.
            out.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        struct Writer
        {
            std::string out;
            // The wrap is checked before each attribute against the length of those already on the
            // line, so a line may run past it by one attribute.
            int lineWrapLength;
            const char* newLine;
            size_t maxBytes = std::numeric_limits<size_t>::max();

            // Checked at the start of each element only, so the text can overrun the bound by one
            // element before the remaining elements are skipped.
            bool isPastBound() const noexcept { return out.size() > maxBytes; }

            void element (const juce::XmlElement& e, int indentation)
            {
                if (isPastBound())
                    return;

                // An indentation of -1 means single-line output: no newlines, no indents and no
                // wrapping.
                if (indentation >= 0)
                    out.append ((size_t) indentation, ' ');

                if (e.isTextElement())
                {
                    appendValue (out, e.getText(), false);
                    return;
                }

                out += '<';
                appendRaw (out, e.getTagName());

                // A wrapped attribute lines up after "<tag": at indentation 2 with tag "preset",
                // that is 2 + 6 + 1 = 9 spaces.
                const auto attributeIndent = (size_t) (indentation + e.getTagName().length() + 1);
                int lineLength = 0;

                for (int i = 0; i < e.getNumAttributes(); ++i)
                {
                    if (lineLength > lineWrapLength && indentation >= 0)
                    {
                        out += newLine;
                        out.append (attributeIndent, ' ');
                        lineLength = 0;
                    }

                    const auto start = out.size();
                    out += ' ';
                    appendRaw (out, e.getAttributeName (i));
                    out += "=\"";
                    appendValue (out, e.getAttributeValue (i), true);
                    out += '"';
                    lineLength += (int) (out.size() - start);
                }

                const auto* child = e.getFirstChildElement();

                if (child == nullptr)
                {
                    out += "/>";
                    return;
                }

                out += '>';
                bool lastWasText = false;

                for (; child != nullptr; child = child->getNextElement())
                {
                    if (child->isTextElement())
                    {
                        appendValue (out, child->getText(), false);
                        lastWasText = true;
                        continue;
                    }

                    // An element that follows text gets neither a newline nor an indent, so no
                    // whitespace is added to the text.
                    if (indentation >= 0 && ! lastWasText)
                        out += newLine;

                    element (*child, lastWasText ? 0 : indentation + (indentation >= 0 ? 2 : 0));
                    lastWasText = false;
                }

                // The closing tag gets its own indented line unless the last child was text, which
                // it must follow directly.
                if (indentation >= 0 && ! lastWasText)
                {
                    out += newLine;
                    out.append ((size_t) indentation, ' ');
                }

                out += "</";
                appendRaw (out, e.getTagName());
                out += '>';
            }
        };

        // JUCE's XmlElement::writeTo.
        std::string textOf (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format,
                            size_t maxBytes = std::numeric_limits<size_t>::max())
        {
            // A null newLineChars selects single-line output: the root is written at indentation
            // -1.
            Writer writer { {}, format.lineWrapLength, format.newLineChars, maxBytes };

            const auto endOfDeclaration = [&]
            {
                // In single-line output the declaration is followed by a space. Otherwise two
                // newlines leave one blank line.
                if (format.newLineChars == nullptr)
                    writer.out += ' ';
                else
                    (writer.out += format.newLineChars) += format.newLineChars;
            };

            // A custom header replaces the default declaration and is not combined with it.
            if (format.customHeader.isNotEmpty())
            {
                appendRaw (writer.out, format.customHeader);
                endOfDeclaration();
            }
            else if (format.addDefaultHeader)
            {
                writer.out += "<?xml version=\"1.0\" encoding=\"";
                appendRaw (writer.out, format.customEncoding.isNotEmpty() ? format.customEncoding : juce::String ("UTF-8"));
                writer.out += "\"?>";
                endOfDeclaration();
            }

            if (format.dtd.isNotEmpty())
            {
                appendRaw (writer.out, format.dtd);
                writer.out += format.newLineChars == nullptr ? " " : format.newLineChars;
            }

            writer.element (element, format.newLineChars == nullptr ? -1 : 0);

            if (format.newLineChars != nullptr)
                writer.out += format.newLineChars;

            return std::move (writer.out);
        }
    }

    void appendEscape (std::string& out, juce::juce_wchar c)
    {
        // The lead, as JUCE writes every character past ASCII.
        const bool wide = c > 0xffff;
        // The leads go out as decimal references (64976 is 0xFDD0, 64977 is 0xFDD1), as JUCE
        // writes every character past ASCII. U+0001 becomes "&#64976;0001".
        out += wide ? "&#64977;" : "&#64976;";
        // Four digits up to U+FFFF and six beyond: the shift runs 12, 8, 4, 0 or 20 down to 0.
        for (int shift = wide ? 20 : 12; shift >= 0; shift -= 4)
            out += hexDigits[(c >> shift) & 0xf];
    }

    bool isEscaped (juce::juce_wchar c) noexcept
    {
        // NUL is never escaped: it ends a juce::String and never reaches here as a value's
        // character.
        return (c < 0x20 && c != 0 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xd800 && c <= 0xdfff)
            || c == 0xfffe || c == 0xffff || c == escapeLead || c == wideEscapeLead || c > 0x10ffff;
    }

    juce::String escape (const juce::String& value)
    {
        // The first pass only looks for work, so a value with nothing to escape is returned as it
        // came.
        bool any = false;
        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            any = escapesHere (c, p) || any;
        }

        if (! any)
            return value;

        juce::String escaped;
        escaped.preallocateBytes (value.getNumBytesAsUTF8() + 16);

        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (! escapesHere (c, p))
            {
                escaped += c;
                continue;
            }

            const bool wide = c > 0xffff;
            // Unlike appendEscape, the lead is added as a character here, not as a reference,
            // because the result stays a juce::String.
            escaped += wide ? wideEscapeLead : escapeLead;
            for (int shift = wide ? 20 : 12; shift >= 0; shift -= 4)
                escaped += (juce::juce_wchar) hexDigits[(c >> shift) & 0xf];
        }

        return escaped;
    }

    juce::String unescape (const juce::String& value)
    {
        // Returns at once unless a lead is present.
        if (! value.containsChar (escapeLead) && ! value.containsChar (wideEscapeLead))
            return value;

        juce::String plain;
        plain.preallocateBytes (value.getNumBytesAsUTF8());

        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c == escapeLead || c == wideEscapeLead)
            {
                // A lone lead, or one followed by digits escapedAfter refuses, falls through and
                // is kept as itself. U+FDD0 "FDD0" reads back as a single U+FDD0.
                if (const auto code = escapedAfter (p, c == wideEscapeLead); code != 0)
                {
                    plain += code;
                    continue;
                }
            }

            plain += c;
        }

        return plain;
    }

    bool toBytesWithin (const juce::XmlElement& element, size_t maxBytes, juce::MemoryBlock& destination,
                        const juce::XmlElement::TextFormat& format)
    {
        const auto text = textOf (element, format, maxBytes);
        // Reset before the size test, so a refusal leaves `destination` empty.
        destination.reset();

        if (text.size() > maxBytes)
            return false;

        destination.append (text.data(), text.size());
        return true;
    }

    juce::MemoryBlock toBytes (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
    {
        const auto text = textOf (element, format);
        return juce::MemoryBlock (text.data(), text.size());
    }

    juce::String toString (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
    {
        const auto text = textOf (element, format);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    void toBinaryState (const juce::XmlElement& element, juce::MemoryBlock& destination)
    {
        // singleLine gives the indentation -1 path, so the text holds no newline.
        const auto text = textOf (element, juce::XmlElement::TextFormat().singleLine());
        // With false the stream starts at the start of `destination` and replaces what it held
        // instead of appending.
        juce::MemoryOutputStream out (destination, false);
        // writeInt writes little-endian, so these bytes read "VC2!" in order.
        out.writeInt (0x21324356);   // "VC2!"
        // The length excludes the zero byte written after the text.
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
}
