#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace platform
{
    // What a file system answered about spellings in one folder: whether it takes two names for one there, each
    // pair asked once and kept. Which names a file system takes for one does not change while a folder lives (what
    // lies under them does, and is asked each time), so the answers hold for as long as one keeper looks at that
    // folder: one recovery, or one export's replacement. The answers are the file system's; nothing here folds a
    // letter.
    class SpellingAnswers
    {
    public:
        // The kept answer for the pair, when it was asked.
        std::optional<bool> find (const juce::String& a, const juce::String& b) const;

        // A listed name the file system took for `name`, when one was.
        std::optional<juce::String> listedOneName (const juce::String& name, const std::unordered_set<juce::String>& listing) const;

        // What the file system answered for the pair: one name, or two.
        void keep (const juce::String& a, const juce::String& b, bool oneName);

        // Whether the probe folders a kill left in the folder under `name` (empty: this folder itself) have been
        // removed for this keeper already; marks them so.
        bool tidiedBefore (const juce::String& name);

    private:
        std::unordered_map<juce::String, bool> pairs;
        std::unordered_map<juce::String, std::unordered_set<juce::String>> oneNames;
        std::unordered_set<juce::String> tidied;

        static juce::String keyOf (const juce::String& a, const juce::String& b);
    };
}
