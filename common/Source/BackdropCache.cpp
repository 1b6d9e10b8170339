/*
 * Rebuilds the image only when the device-pixel scale or the canvas size changes, painting the
 * canvas over black at that scale. Otherwise it copies the stored image with a transform that
 * undoes the device scale. Example: a 400×300 canvas at canvasScale 1.5 on a 2x display gives a
 * 1200×900 image.
 */
#include "BackdropCache.h"

void BackdropCache::draw (juce::Graphics& g, juce::Point<float> canvasSize, float canvasScale,
                          const std::function<void (juce::Graphics&)>& paintCanvas)
{
    // Kept in device pixels and drawn untransformed, the cache is a plain copy.
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelScale = canvasScale * deviceScale;

    if (! image.isValid() || cachedPixelScale != pixelScale || cachedSize != canvasSize)
    {
        // Each side is at least one pixel, so a zero-sized canvas still gives a valid image and is
        // not rebuilt on every call.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt (canvasSize.x * pixelScale)),
                             juce::jmax (1, juce::roundToInt (canvasSize.y * pixelScale)), false);
        cachedPixelScale = pixelScale;
        cachedSize = canvasSize;
        juce::Graphics cache (image);
        cache.addTransform (juce::AffineTransform::scale (pixelScale));
        cache.fillAll (juce::Colours::black);
        paintCanvas (cache);
    }

    // Anything the cache does not reach stays black.
    if (! image.getBounds().contains ((g.getClipBounds().toFloat() * deviceScale).getSmallestIntegerContainer()))
        g.fillAll (juce::Colours::black);

    // Scaling by 1/deviceScale maps image pixels one-to-one onto device pixels.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / deviceScale));
}
