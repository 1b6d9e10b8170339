#include "GlowCache.h"

void GlowCache::draw (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius)
{
    jassert (radius > 0);

    // The area drawForPath renders and blurs, from the path's bounds and the clip: the key of the mask with the
    // path and the radius, since the blur depends on where that area ends.
    const auto area = path.getBounds().getSmallestIntegerContainer().expanded (radius + 1)
                          .getIntersection (g.getClipBounds().expanded (radius + 1));

    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    if (! mask.isValid() || area != cachedArea || radius != cachedRadius || path != cachedPath)
    {
        // The path filled as drawForPath fills it, then JUCE's own blur, drawn in opaque white over a clear mask:
        // the mask's values are the blurred coverage itself.
        juce::Image coverage (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics coverageGraphics (coverage);
            coverageGraphics.setColour (juce::Colours::white);
            coverageGraphics.fillPath (path, juce::AffineTransform::translation (-area.getPosition().toFloat()));
        }

        mask = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Graphics maskGraphics (mask);
        juce::DropShadow (juce::Colours::white, radius, {}).drawForImage (maskGraphics, coverage);

        cachedArea = area;
        cachedRadius = radius;
        cachedPath = path;
    }

    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}
