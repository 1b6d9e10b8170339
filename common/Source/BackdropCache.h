#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An editor's opaque background (black under a large picture) painted once per pixel size and then copied. The
// pictures are several times the canvas: resampling them on every 16 ms repaint took most of the message thread.
// Message thread only.
class BackdropCache
{
public:
    // Paints the canvas over black into the cache when its device-pixel size changed, then copies the cache to g's
    // origin. `canvasSize` is in the painter's units, shown at `canvasScale` of g's units per painter unit.
    void draw (juce::Graphics& g, juce::Point<float> canvasSize, float canvasScale,
               const std::function<void (juce::Graphics&)>& paintCanvas);

    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
    juce::Point<float> cachedSize;
    float cachedPixelScale = 0.0f;
};
