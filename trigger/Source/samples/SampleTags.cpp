/*
 * Reads the velocity and round-robin numbers that sample file names carry, such as "Kick_V3_RR2".
 * The name is lower-cased character by character. Each prefix of a list is then searched, in list
 * order, at every position. The first occurrence that qualifies as a tag supplies the value, so an
 * earlier prefix wins over a later one wherever it sits. A missing velocity gives -1 and a missing
 * round robin gives 0.
 */
#include "PluginProcessor.h"

#include <climits>

namespace
{
    // Letter and digit classes are ASCII on purpose: names must parse the same under every locale, and
    // every other character (dots, spaces, "_", "-", anything beyond ASCII) separates.
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
    bool isAsciiLetter (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isAsciiLetterOrDigit (juce::juce_wchar c) noexcept { return isAsciiLetter (c) || isAsciiDigit (c); }
    bool isSeparator (juce::juce_wchar c) noexcept { return ! isAsciiLetterOrDigit (c); }

    juce::juce_wchar asciiLowerCase (juce::juce_wchar c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }

    // One entry per character (not per byte), lower-cased in ASCII only.
    std::vector<juce::juce_wchar> lowerCaseCharacters (const juce::String& text)
    {
        std::vector<juce::juce_wchar> characters;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            characters.push_back (asciiLowerCase (p.getAndAdvance()));
        return characters;
    }

    bool matchesAt (const std::vector<juce::juce_wchar>& text, size_t index, const std::vector<juce::juce_wchar>& prefix)
    {
        if (prefix.empty() || index + prefix.size() > text.size())
            return false;

        for (size_t k = 0; k < prefix.size(); ++k)
            if (text[index + k] != prefix[k])
                return false;

        return true;
    }

    // The value of the occurrence of `prefix` at `index`, or -1 when the occurrence is not a tag.
    int tagValueAt (const std::vector<juce::juce_wchar>& text, size_t index, const std::vector<juce::juce_wchar>& prefix)
    {
        // A prefix that begins with a letter or digit must not continue a word: in "level3", "vel"
        // at index 2 follows "e" and is refused. Prefixes that begin with "_", "-" or a space
        // bring their own boundary.
        if (index > 0 && isAsciiLetterOrDigit (prefix.front()) && isAsciiLetterOrDigit (text[index - 1]))
            return -1;

        auto q = index + prefix.size();
        // Separators between the prefix and the number are skipped, so "vel_ 7" reads 7.
        while (q < text.size() && isSeparator (text[q]))
            ++q;

        if (q >= text.size())
            return -1;

        auto e = q;
        while (e < text.size() && isAsciiDigit (text[e]))
            ++e;

        // After the digits the name must end, reach a separator, or have one letter a to h that is
        // last or followed by a separator: "_v3b" reads 3, while "_v3x" and "_v3bb" are no tag.
        const bool endsHere = e == text.size()
                           || isSeparator (text[e])
                           || (text[e] >= 'a' && text[e] <= 'h' && (e + 1 == text.size() || isSeparator (text[e + 1])));
        if (! endsHere)
            return -1;

        // Leading zeros are fine; a value too large for an int saturates.
        long long value = 0;
        for (auto k = q; k < e; ++k)
            value = std::min<long long> ((long long) INT_MAX, value * 10 + (text[k] - '0'));

        return (int) value;
    }
}

const juce::StringArray& NewProjectAudioProcessor::velocityTagPrefixes()
{
    // Prefix order beats position: in "a_v2 vel5", "vel" is tried before "_v", so the result is 5.
    static const juce::StringArray prefixes { "velocity", "vel", "_v", "-v", " v" };
    return prefixes;
}

const juce::StringArray& NewProjectAudioProcessor::roundRobinTagPrefixes()
{
    static const juce::StringArray prefixes { "roundrobin", "round_robin", "round-robin", "rr", "_r", "-r", " r" };
    return prefixes;
}

int NewProjectAudioProcessor::parseSampleFileTagValue (const juce::String& text, const juce::StringArray& prefixes)
{
    const auto characters = lowerCaseCharacters (text);

    for (const auto& prefixText : prefixes)
    {
        const auto prefix = lowerCaseCharacters (prefixText);

        // Every position is tried, so a prefix that fails as a tag in one place can still match
        // later in the name.
        for (size_t index = 0; index < characters.size(); ++index)
        {
            if (! matchesAt (characters, index, prefix))
                continue;

            const auto value = tagValueAt (characters, index, prefix);
            if (value >= 0)
                return value;
        }
    }

    return -1;
}

NewProjectAudioProcessor::ParsedTags NewProjectAudioProcessor::parseSampleFileNameTags (const juce::String& nameWithoutExtension)
{
    ParsedTags tags;
    tags.velocityTag = parseSampleFileTagValue (nameWithoutExtension, velocityTagPrefixes());
    // A missing round-robin tag is stored as 0, the same as "rr0". A missing velocity stays -1,
    // apart from "v0".
    tags.roundRobinTag = std::max (0, parseSampleFileTagValue (nameWithoutExtension, roundRobinTagPrefixes()));
    return tags;
}

NewProjectAudioProcessor::ParsedTags NewProjectAudioProcessor::parseSampleFileTags (const juce::File& file)
{
    return parseSampleFileNameTags (file.getFileNameWithoutExtension());
}
