#include "XmlNesting.h"

#include <algorithm>
#include <cstring>

namespace
{
    using CharPointer = juce::String::CharPointerType;

    bool startsWith (CharPointer at, const char* literal)
    {
        return juce::CharacterFunctions::compareUpTo (at, juce::CharPointer_ASCII (literal), (int) std::strlen (literal)) == 0;
    }

    // Moves past the next `terminator`; false when there is none.
    bool skipPast (CharPointer& at, const char* terminator)
    {
        const auto found = at.indexOf (juce::CharPointer_ASCII (terminator));
        if (found < 0)
            return false;
        at += found + (int) std::strlen (terminator);
        return true;
    }

    // The characters JUCE's XML parser takes for element and attribute names, by its own rule.
    bool isXmlNameCharacter (juce::juce_wchar c)
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    void skipXmlName (CharPointer& at)
    {
        while (isXmlNameCharacter (*at))
            ++at;
    }

    // Only the entity forms the writer uses: JUCE reads other forms past the characters that follow them.
    bool skipEntity (CharPointer& at)
    {
        auto next = at + 1;
        for (const auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (named);
            if (next.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), length) == 0)
            {
                at = next + length;
                return true;
            }
        }

        if (*next != '#')
            return false;

        ++next;
        const auto hex = *next == 'x' || *next == 'X';
        if (hex)
            ++next;

        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (*next) >= 0 : (*next >= '0' && *next <= '9'))
        {
            ++next;
            ++digits;
        }

        if (digits < 1 || digits > (hex ? 8 : 12) || *next != ';')
            return false;

        at = next + 1;
        return true;
    }

    void skipWhitespace (CharPointer& at)
    {
        while (juce::CharacterFunctions::isWhitespace (*at))
            ++at;
    }

}

bool xmlTextNestsWithin (const juce::String& text, int maxDepth)
{
    // Follows the elements the way JUCE's parser reads them; anything the writer never writes (a document type,
    // another entity form, an element or attribute the parser would read as an error, unterminated markup) is
    // refused rather than followed, so no text can nest deeper than the count says.
    auto at = text.getCharPointer();
    int depth = 0;

    for (;;)
    {
        const auto c = *at;
        if (c == 0)
            return true;

        if (c == '&')
        {
            if (! skipEntity (at))
                return false;
            continue;
        }

        if (c != '<')
        {
            ++at;
            continue;
        }

        if (startsWith (at, "<!--") || startsWith (at, "<?") || startsWith (at, "<![CDATA["))
        {
            const auto* end = startsWith (at, "<!--") ? "-->" : (startsWith (at, "<?") ? "?>" : "]]>");
            if (! skipPast (at, end))
                return false;
            continue;
        }

        if (at[1] == '!')
            return false;

        if (at[1] == '/')
        {
            depth = std::max (0, depth - 1);
            if (! skipPast (at, ">"))
                return false;
            continue;
        }

        ++at;
        if (! isXmlNameCharacter (*at) || ++depth > maxDepth)
            return false;
        skipXmlName (at);

        // Attributes up to the end of the tag.
        for (;;)
        {
            skipWhitespace (at);

            if (at[0] == '/' && at[1] == '>')
            {
                at += 2;
                --depth;
                break;
            }

            if (*at == '>')
            {
                ++at;
                break;
            }

            if (! isXmlNameCharacter (*at))
                return false;
            skipXmlName (at);
            skipWhitespace (at);
            if (*at != '=')
                return false;
            ++at;
            skipWhitespace (at);

            const auto quote = *at;
            if (quote != '"' && quote != '\'')
                return false;

            for (++at; *at != quote;)
            {
                if (*at == 0)
                    return false;

                if (*at != '&')
                    ++at;
                else if (! skipEntity (at))
                    return false;
            }
            ++at;
        }
    }
}
