/*
 * Follows UTF-8 text as JUCE's XML parser reads it and refuses what that parser could not read
 * within bounds: unterminated comments, processing instructions or character data, other `<!`
 * declarations, unknown entities, start tags it cannot follow, and too much depth, too many
 * elements or too much attribute copying. Scan walks the text once, byte by byte, with helpers
 * that skip names, whitespace and skipped markup and decode entities. Without an output stream it
 * only checks. With one, it copies the text into the stream with each plain-character entity in an
 * attribute value replaced, and that copy is parsed only when something was replaced. Both text
 * entry points check the byte size before scanning, and the byte entry point goes through the text
 * one.
 */
#include "XmlNesting.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
    bool startsWith (const char* at, const char* literal)
    {
        // Compares only the literal's length; a text that ends sooner differs at its zero byte, so
        // nothing past the end is read.
        return std::strncmp (at, literal, std::strlen (literal)) == 0;
    }

    // Moves past the next `terminator` that starts at or after `from`; false when there is none.
    bool skipPast (const char*& at, const char* from, const char* terminator)
    {
        // Leaves `at` where it was when no terminator follows.
        const auto* found = std::strstr (from, terminator);
        if (found == nullptr)
            return false;
        at = found + std::strlen (terminator);
        return true;
    }

    struct SkippedMarkup
    {
        const char* opener;
        const char* end;
    };

    const SkippedMarkup* skippedMarkupAt (const char* at)
    {
        // Static, so the pointer returned stays valid after the call; no opener is a prefix of
        // another, so their order does not matter.
        static constexpr SkippedMarkup kinds[] { { "<!--", "-->" }, { "<?", "?>" }, { "<![CDATA[", "]]>" } };

        for (const auto& kind : kinds)
            if (startsWith (at, kind.opener))
                return &kind;

        return nullptr;
    }

    // The characters JUCE's XML parser takes for element and attribute names, by its own rule; false at the end.
    bool isXmlNameCharacter (const char* at)
    {
        // Decodes one whole UTF-8 character; at the end of the text this gives 0, which matches
        // nothing below 160, so the result is false.
        const auto c = juce::CharPointer_UTF8 (at).operator*();
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    void skipXmlName (const char*& at)
    {
        while (isXmlNameCharacter (at))
        {
            // Steps over the whole UTF-8 sequence, not one byte.
            auto p = juce::CharPointer_UTF8 (at);
            ++p;
            at = p.getAddress();
        }
    }

    void skipWhitespace (const char*& at)
    {
        while (juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *at))
            ++at;
    }

    struct Entity
    {
        const char* end;
        juce::int64 character;
    };

    // Only the entity forms the writer uses, read as JUCE reads them; JUCE reads other forms past the characters
    // that follow them.
    std::optional<Entity> readEntity (const char* at)
    {
        // The name starts after the `&`.
        const auto* next = at + 1;
        const struct { const char* name; char character; } named[] {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };

        for (const auto& n : named)
        {
            const auto length = std::strlen (n.name);
            // Case-insensitive, so `&AMP;` reads as `&`, ending just past its `;`.
            if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (next),
                                                                 juce::CharPointer_ASCII (n.name), (int) length) == 0)
                return Entity { next + length, n.character };
        }

        if (*next != '#')
            return std::nullopt;

        ++next;
        const auto hex = *next == 'x' || *next == 'X';
        if (hex)
            ++next;

        juce::int64 character = 0;
        int digits = 0;
        // Example: `&#x41;` sets hex, reads one digit, and gives 65 with its end just past `;`;
        // `&#;` reads no digit and is refused below.
        for (;; ++next, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *next)
                                   : (*next >= '0' && *next <= '9' ? *next - '0' : -1);
            if (value < 0)
                break;
            character = character * (hex ? 16 : 10) + value;
        }

        // An accepted code has at most 8 hex or 12 decimal digits, which fits in int64.
        if (digits < 1 || digits > (hex ? 8 : 12) || *next != ';')
            return std::nullopt;

        return Entity { next + 1, character };
    }

    // Follows the text the way JUCE's parser reads it. With `plainOut`, attribute entities that stand for a
    // character the value may hold as it is are written as that character, and the cost counts what is left.
    class Scan
    {
    public:
        Scan (const char* text, int depthLimit, juce::MemoryOutputStream* plainOut)
            : at (text), copiedUpTo (text), maxDepth (depthLimit), out (plainOut)
        {
        }

        bool run()
        {
            for (;;)
            {
                const auto c = *at;
                if (c == 0)
                {
                    // The stream holds anything only once a replacement was made; without one the
                    // caller parses the original text, so the tail is not needed.
                    if (out != nullptr && replaced)
                        out->write (copiedUpTo, (size_t) (at - copiedUpTo));
                    return true;
                }

                // Entities of character data: JUCE collects that text in a stream, at linear cost.
                if (c == '&')
                {
                    const auto entity = readEntity (at);
                    if (! entity)
                        return false;
                    at = entity->end;
                    continue;
                }

                // Any other byte, `>` in text included, moves on by one.
                if (c != '<')
                {
                    ++at;
                    continue;
                }

                // Comments, processing instructions and character data: JUCE looks for each end after its opener,
                // so "<!-->" and "<?>" open what only a later end closes.
                if (const auto* skipped = skippedMarkupAt (at))
                {
                    if (! skipPast (at, at + std::strlen (skipped->opener), skipped->end))
                        return false;
                    continue;
                }

                // A `<!` that opens none of the skipped kinds, such as a document type, is
                // refused.
                if (at[1] == '!')
                    return false;

                if (at[1] == '/')
                {
                    // End tag names are not matched to open elements; the floor at 0 keeps stray
                    // end tags from lowering the depth below the top level.
                    depth = std::max (0, depth - 1);
                    if (! skipPast (at, at, ">"))
                        return false;
                    continue;
                }

                if (! readTag())
                    return false;
            }
        }

        bool replacedAny() const noexcept { return replaced; }

    private:
        bool readTag()
        {
            ++at;
            // Depth is counted when an element opens. With maxDepth 1, one element passes and a
            // child inside it fails; every start tag counts toward the element limit.
            if (! isXmlNameCharacter (at) || ++depth > maxDepth || ++elements > xmlguard::maxElements)
                return false;
            skipXmlName (at);

            for (;;)
            {
                skipWhitespace (at);

                if (at[0] == '/' && at[1] == '>')
                {
                    // A self-closing element gives its level back but still counts as an element.
                    at += 2;
                    --depth;
                    return true;
                }

                if (*at == '>')
                {
                    ++at;
                    return true;
                }

                // An attribute without a name, or one without `=`, is refused.
                if (! isXmlNameCharacter (at))
                    return false;
                skipXmlName (at);
                skipWhitespace (at);
                if (*at != '=')
                    return false;
                ++at;
                skipWhitespace (at);

                if (! readAttributeValue())
                    return false;
            }
        }

        bool readAttributeValue()
        {
            // The value ends only at the same quote that opened it.
            const auto quote = *at;
            if (quote != '"' && quote != '\'')
                return false;

            // JUCE appends each entity and each run of plain text to the value, copying all of it every time.
            juce::int64 valueBytes = 0;

            for (++at; *at != quote;)
            {
                if (*at == 0)
                    return false;

                if (*at != '&')
                {
                    ++at;
                    ++valueBytes;
                    continue;
                }

                const auto* start = at;
                const auto entity = readEntity (at);
                if (! entity)
                    return false;
                at = entity->end;

                const auto c = entity->character;
                // Only in the rewriting pass, and only for a valid scalar value other than 0 and
                // the surrogates. `&` is kept as an entity because it would start a new one, and
                // the quote because it would end the value.
                const auto plain = out != nullptr && c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff)
                                   && c != '&' && c != quote;

                if (plain)
                {
                    // A UTF-8 character takes at most 4 bytes, so the zeroed buffer always keeps a
                    // terminator for strlen.
                    char utf8[8] = {};
                    juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) c);
                    const auto length = std::strlen (utf8);
                    // Copies the text since the last replacement up to the entity, then the
                    // character; the next copy starts past the entity.
                    out->write (copiedUpTo, (size_t) (start - copiedUpTo));
                    out->write (utf8, length);
                    copiedUpTo = at;
                    replaced = true;
                    valueBytes += (juce::int64) length;
                    continue;
                }

                // Two copies at most: the run of text before it and the entity itself.
                copyCost += 2 * valueBytes + 64;
                // The value grows by the character's UTF-8 size, or by 4 for a code out of range.
                // Example: 1000 plain bytes then `&amp;` add 2*1000+64 = 2064 to the cost.
                valueBytes += c > 0 && c <= 0x10ffff ? (juce::int64) juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c) : 4;
                if (copyCost > xmlguard::maxAttributeCopyBytes)
                    return false;
            }

            ++at;
            return true;
        }

        const char* at;
        const char* copiedUpTo;
        const int maxDepth;
        juce::MemoryOutputStream* out;
        int depth = 0;
        int elements = 0;
        juce::int64 copyCost = 0;
        bool replaced = false;
    };
}

bool xmlTextIsSafeToParse (const juce::String& text, int maxDepth)
{
    // The size is checked before any scanning.
    if (text.getNumBytesAsUTF8() > (size_t) xmlguard::maxTextBytes)
        return false;

    // Checking pass only: with no stream, nothing is rewritten and every attribute entity counts
    // toward the copy cost.
    return Scan (text.toRawUTF8(), maxDepth, nullptr).run();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxDepth)
{
    if (text.getNumBytesAsUTF8() > (size_t) xmlguard::maxTextBytes)
        return {};

    juce::MemoryOutputStream plain;
    Scan scan (text.toRawUTF8(), maxDepth, &plain);
    if (! scan.run())
        return {};

    // Nothing was rewritten, so the original text is parsed without a copy.
    if (! scan.replacedAny())
        return juce::parseXML (text);

    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) plain.getDataSize()));
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const char* utf8, size_t numBytes, int maxDepth)
{
    if (utf8 == nullptr)
        return {};

    // The text ends at the first zero byte, or after numBytes when there is none.
    const auto length = (size_t) (std::find (utf8, utf8 + numBytes, '\0') - utf8);
    // Empty text is refused, as are bytes that are not valid UTF-8 within that length.
    if (length == 0 || length > (size_t) xmlguard::maxTextBytes || ! juce::CharPointer_UTF8::isValidString (utf8, (int) length))
        return {};

    // The text overload repeats the size check and runs the rewriting scan.
    return parseXmlSafely (juce::String::fromUTF8 (utf8, (int) length), maxDepth);
}
