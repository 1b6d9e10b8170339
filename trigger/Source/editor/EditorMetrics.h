#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/RealtimeMath.h"

// The plug-in editor's pixel arithmetic: every size is a base value times the UI scale s (1.0, 1.5 or 2.0),
// formed in single precision and rounded with halves to the even neighbour.
namespace editormetrics
{
    // r(x): nearest integer, halves to even (r(1.5) = 2, r(4.5) = 4).
    inline int r (float x) noexcept { return realtime::roundHalfEven (x); }

    // A base constant at scale s, rounded on its own.
    inline int scaled (float base, float s) noexcept { return r (base * s); }

    // Rounding with halves away from zero, where a drawing rule asks for it instead of r().
    inline float roundHalfAway (float x) noexcept { return x < 0.0f ? -std::floor (0.5f - x) : std::floor (x + 0.5f); }

    // The line unit k: 1 at 100 %, 2 at 150 % and 200 %.
    inline int lineUnit (float s) noexcept { return juce::jmax (1, r (s)); }

    // The value written a/b/c: a at 100 % (and any other scale), b at 150 %, c at 200 %.
    template <typename T>
    T byScale (float s, T a, T b, T c) noexcept { return s == 1.5f ? b : (s == 2.0f ? c : a); }

    // Limited to 0..1, with NaN read as 0 (levels and fades that reach painting unchecked).
    inline float unitClamp (float value) noexcept { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

    // An alpha worked out as a number: min(255, round(x)), never below 0.
    inline juce::uint8 alphaByte (double x) noexcept { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (x)); }

    // The editor's gold: knob arcs, button labels, matrix outlines.
    inline const juce::Colour gold (0xffd5bf7a);

    // "X at f": X with its alpha byte replaced by min(255, r(f x A)).
    inline juce::Colour atAlpha (juce::Colour colour, float factor) noexcept
    {
        const auto alpha = r (juce::jmax (0.0f, factor) * (float) colour.getAlpha());
        return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
    }
}
