#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace fixtures
{
    // A string of exactly these characters: controls, noncharacters and lone surrogates that no literal carries.
    inline juce::String textOf (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String s;
        for (const auto c : characters)
            s += c;
        return s;
    }
}
