#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One glow (a drop shadow around a path with no offset) whose blurred mask is kept between paints: rendering and
// blurring it again on every 16 ms repaint was half of what a glow cost. The colour is only applied when the mask
// is drawn, so a fading glow reuses it too. Message thread only.
class GlowCache
{
public:
    // Draws exactly what juce::DropShadow (colour, radius, {}).drawForPath (g, path) draws. The mask is made again
    // only when the path, the radius or its area (the path's bounds met with g's clip) changed.
    void draw (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius);

    const juce::Image& getImage() const noexcept { return mask; }

private:
    juce::Image mask;
    juce::Path cachedPath;
    juce::Rectangle<int> cachedArea;
    int cachedRadius = 0;
};
