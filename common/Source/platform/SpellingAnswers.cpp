#include "SpellingAnswers.h"

namespace platform
{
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

    bool SpellingAnswers::knowsNoneOf (const juce::String& name, const std::unordered_set<juce::String>& listing) const
    {
        for (const auto& listed : listing)
            if (find (name, listed) != std::optional<bool> (false))
                return false;

        return true;
    }

    void SpellingAnswers::keepOneName (const juce::String& name, const juce::String& listed, const std::unordered_set<juce::String>& listing)
    {
        pairs[keyOf (name, listed)] = true;
        oneNames[name].insert (listed);
        oneNames[listed].insert (name);

        for (const auto& other : listing)
            if (other != listed && other != name)
                pairs.emplace (keyOf (name, other), false);
    }

    void SpellingAnswers::keepOtherName (const juce::String& a, const juce::String& b)
    {
        pairs[keyOf (a, b)] = false;
    }

    bool SpellingAnswers::tidiedBefore (const juce::String& name)
    {
        return ! tidied.insert (name).second;
    }
}
