/*
 * Keeps a file system's answers on whether two spellings name one entry. Each pair is stored under
 * a key that ignores its order. A pair answered as one name is also indexed from both of its
 * names, so either name can be matched against a listing. A separate set records the names whose
 * probe folders have already been tidied.
 */
#include "SpellingAnswers.h"

namespace platform
{
    // keyOf ("b", "a") and keyOf ("a", "b") both give "a/b", so a pair asked in either order finds
    // one answer.
    juce::String SpellingAnswers::keyOf (const juce::String& a, const juce::String& b)
    {
        // (no entry name holds a slash)
        return a < b ? a + "/" + b : b + "/" + a;
    }

    std::optional<bool> SpellingAnswers::find (const juce::String& a, const juce::String& b) const
    {
        if (const auto known = pairs.find (keyOf (a, b)); known != pairs.end())
            return known->second;

        return {};
    }

    std::optional<juce::String> SpellingAnswers::listedOneName (const juce::String& name, const std::unordered_set<juce::String>& listing) const
    {
        if (const auto known = oneNames.find (name); known != oneNames.end())
            for (const auto& other : known->second)
                if (listing.count (other) != 0)
                    return other;

        return {};
    }

    void SpellingAnswers::keep (const juce::String& a, const juce::String& b, bool oneName)
    {
        pairs[keyOf (a, b)] = oneName;

        if (oneName)
        {
            oneNames[a].insert (b);
            oneNames[b].insert (a);
        }
    }

    bool SpellingAnswers::tidiedBefore (const juce::String& name)
    {
        return ! tidied.insert (name).second;
    }
}
