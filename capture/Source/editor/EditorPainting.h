#pragma once

#include "EditorFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The capture editor's painting vocabulary, written once for the header display, the slot rows and the matrix.
// Every length is a logical pixel of the 700 x 304 canvas; the paint pass scales the context.
namespace panelpaint
{
    // Limited to 0..1; NaN reads as 0.
    inline float clamp01 (float value) noexcept { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

    inline float smoothstep (float t) noexcept
    {
        t = clamp01 (t);
        return t * t * (3.0f - 2.0f * t);
    }

    // "X at alpha a": the colour with its alpha replaced by round(255 a), limited to 0..255.
    inline juce::Colour atAlpha (juce::Colour colour, float alpha) noexcept
    {
        const auto value = std::isfinite (alpha) ? juce::roundToInt (255.0f * alpha) : 0;
        return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, value));
    }

    // "X toward Y by t": all four components blended; t <= 0 gives X, t >= 1 gives Y.
    inline juce::Colour toward (juce::Colour from, juce::Colour to, float t) noexcept
    {
        if (! (t > 0.0f))
            return from;

        return t >= 1.0f ? to : from.interpolatedWith (to, t);
    }

    // Red, green and blue times 1 / (1 + amount), truncated; opaque.
    inline juce::Colour darkened (juce::Colour colour, float amount) noexcept
    {
        const auto f = 1.0f / (1.0f + amount);
        return juce::Colour ((juce::uint8) (colour.getRed() * f), (juce::uint8) (colour.getGreen() * f),
                             (juce::uint8) (colour.getBlue() * f));
    }

    // Each of red, green and blue c becomes 255 - (255 - c) / (1 + amount), truncated; opaque.
    inline juce::Colour brightened (juce::Colour colour, float amount) noexcept
    {
        const auto lift = [amount] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) / (1.0f + amount)); };
        return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()));
    }

    inline juce::Font font (float height, bool bold) { return makeEditorFont (height, bold ? juce::Font::bold : juce::Font::plain); }

    // One fitted text in an integer box.
    inline void text (juce::Graphics& g, const juce::String& content, juce::Rectangle<int> box, juce::Colour colour,
                      const juce::Font& textFont, juce::Justification justification, int maximumLines = 1,
                      float minimumHorizontalScale = 0.0f)
    {
        g.setColour (colour);
        g.setFont (textFont);
        g.drawFittedText (content, box, justification, maximumLines, minimumHorizontalScale);
    }

    // A glow: a drop shadow around the path with no offset. Glows whose shape stays across frames draw through a
    // GlowCache instead, which keeps the blurred mask.
    inline void glow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
    {
        juce::DropShadow (colour, radius, {}).drawForPath (g, path);
    }

    inline juce::Path roundedRectangle (juce::Rectangle<float> box, float corner)
    {
        juce::Path path;
        path.addRoundedRectangle (box, corner);
        return path;
    }

    // A rectangle whose negative width or height counts as 0.
    inline juce::Rectangle<float> box (float x, float y, float w, float h) noexcept
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }
}
