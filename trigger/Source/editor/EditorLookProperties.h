#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Styling that travels as component properties: a key that is missing, of the wrong type or not a finite number
// reads as the caller's default, so no writer can break a look.
namespace lookproperties
{
    inline double readDouble (const juce::Component& component, const juce::Identifier& key, double fallback)
    {
        const auto* value = component.getProperties().getVarPointer (key);

        if (value == nullptr || ! (value->isDouble() || value->isInt() || value->isInt64()))
            return fallback;

        const auto number = (double) *value;
        return std::isfinite (number) ? number : fallback;
    }

    inline bool readBool (const juce::Component& component, const juce::Identifier& key, bool fallback)
    {
        const auto* value = component.getProperties().getVarPointer (key);
        return value != nullptr && value->isBool() ? (bool) *value : fallback;
    }

    // An ARGB colour stored as an int (or int64), 0 when missing.
    inline juce::uint32 readArgb (const juce::Component& component, const juce::Identifier& key)
    {
        const auto* value = component.getProperties().getVarPointer (key);

        if (value == nullptr || ! (value->isInt() || value->isInt64()))
            return 0;

        return (juce::uint32) (juce::int64) *value;
    }
}
