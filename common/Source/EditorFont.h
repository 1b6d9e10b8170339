#pragma once

#include <juce_graphics/juce_graphics.h>

// The editors' fonts: the default face (Inter, through the embedded-face look-and-feel) at a height and style.
// JUCE 8 spells this Font (FontOptions (height, style)); JUCE 7 takes the height and style flags directly.
inline juce::Font makeEditorFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}
