#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "GlowCache.h"

namespace
{
    // A wavy open path like the waveform's (filled closed), with edges off the pixel grid.
    juce::Path wave (float dx = 0.0f, float amplitude = 9.0f)
    {
        juce::Path path;
        path.startNewSubPath (20.3f + dx, 40.0f);

        for (int i = 1; i <= 60; ++i)
            path.lineTo (20.3f + dx + 2.1f * (float) i, 40.0f - amplitude * std::sin (0.37f * (float) i));

        return path;
    }

    juce::Path roundedBox (juce::Rectangle<float> area)
    {
        juce::Path path;
        path.addRoundedRectangle (area, 2.5f);
        return path;
    }

    // How a frame is drawn: scaled like the editor's canvas, maybe clipped to part of the glow (logical units).
    struct Frame
    {
        float scale = 1.0f;
        juce::Rectangle<int> clip;   // empty: the whole image
    };

    // A frame of 200 x 100 logical pixels over a pattern (so the blend is checked too) with a glow drawn by `draw`.
    juce::Image paintFrame (const Frame& frame, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (200.0f * frame.scale), juce::roundToInt (100.0f * frame.scale), true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0x40a08060),
                                                 (float) image.getWidth(), (float) image.getHeight(), false));
        g.fillAll();
        g.addTransform (juce::AffineTransform::scale (frame.scale));

        if (! frame.clip.isEmpty())
            g.reduceClipRegion (frame.clip);

        draw (g);
        return image;
    }

    juce::Image direct (const Frame& frame, const juce::Path& path, juce::Colour colour, int radius)
    {
        return paintFrame (frame, [&] (juce::Graphics& g) { juce::DropShadow (colour, radius, {}).drawForPath (g, path); });
    }

    juce::Image cached (GlowCache& cache, const Frame& frame, const juce::Path& path, juce::Colour colour, int radius)
    {
        return paintFrame (frame, [&] (juce::Graphics& g) { cache.draw (g, path, colour, radius); });
    }
}

TEST (GlowCache, DrawsWhatDrawForPathDrawsAtEveryScaleAndClip)
{
    const juce::Colour colour (0x9c7fd0ff);
    const std::pair<const char*, juce::Path> paths[] = { { "wave", wave() },
                                                         { "rounded box", roundedBox ({ 60.5f, 20.5f, 41.0f, 17.0f }) } };

    for (const auto& [name, path] : paths)
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            // The whole glow; a clip cutting through it; a clip the blur only reaches into.
            for (const auto clip : { juce::Rectangle<int>(), juce::Rectangle<int> (45, 30, 60, 50),
                                     juce::Rectangle<int> (115, 0, 50, 100) })
            {
                SCOPED_TRACE (juce::String (name) + " at " + juce::String (scale) + " clipped to " + clip.toString());
                const Frame frame { scale, clip };
                const auto expected = direct (frame, path, colour, 8);
                GlowCache cache;

                // Both the frame that makes the mask and the one that reuses it.
                EXPECT_EQ (editortest::countDifferentPixels (cached (cache, frame, path, colour, 8), expected), 0);
                EXPECT_EQ (editortest::countDifferentPixels (cached (cache, frame, path, colour, 8), expected), 0);
            }
        }
    }
}

TEST (GlowCache, KeepsItsMaskAcrossPaintsWhileNothingItDependsOnChanges)
{
    const auto path = wave();
    const Frame frame { 1.5f, {} };
    GlowCache cache;
    cached (cache, frame, path, juce::Colours::orange, 8);
    const auto first = cache.getImage();
    ASSERT_TRUE (first.isValid());

    // A copy of the path, in a new graphics context, and a fading colour all reuse it.
    for (const auto alpha : { 0.9f, 0.5f, 0.1f })
    {
        const auto colour = juce::Colours::orange.withAlpha (alpha);
        const auto painted = cached (cache, frame, juce::Path (path), colour, 8);
        EXPECT_EQ (editortest::pixelStorage (cache.getImage()), editortest::pixelStorage (first));
        EXPECT_EQ (editortest::countDifferentPixels (painted, direct (frame, path, colour, 8)), 0);
    }
}

TEST (GlowCache, MakesTheMaskAgainWhenThePathRadiusOrClipChanges)
{
    const auto colour = juce::Colours::white.withAlpha (0.6f);
    const auto base = wave();
    const Frame frame { 1.0f, { 30, 20, 80, 60 } };

    struct Change
    {
        const char* what;
        juce::Path path;
        int radius;
        Frame frame;
        bool remade;
    };

    const Change changes[] = {
        { "another shape", wave (0.0f, -9.0f), 8, frame, true },
        { "moved by a pixel", wave (1.0f), 8, frame, true },
        { "moved by less than a pixel", wave (0.25f), 8, frame, true },
        { "another radius", base, 6, frame, true },
        { "another clip", base, 8, { 1.0f, { 30, 20, 70, 60 } }, true },
        // The mask is in logical pixels, as drawForPath's is: the same logical clip at another scale keeps it.
        { "another scale", base, 8, { 2.0f, frame.clip }, false },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        GlowCache cache;
        cached (cache, frame, base, colour, 8);
        const auto before = cache.getImage();

        const auto painted = cached (cache, change.frame, change.path, colour, change.radius);
        EXPECT_EQ (editortest::countDifferentPixels (painted, direct (change.frame, change.path, colour, change.radius)), 0);
        EXPECT_EQ (editortest::pixelStorage (cache.getImage()) != editortest::pixelStorage (before), change.remade);
    }
}

TEST (GlowCache, DrawsNothingWhereDrawForPathDrawsNothing)
{
    // Farther outside the clip than the blur reaches.
    const Frame frame { 1.0f, { 0, 0, 60, 40 } };
    GlowCache cache;
    EXPECT_EQ (editortest::countDifferentPixels (cached (cache, frame, roundedBox ({ 150.0f, 70.0f, 20.0f, 10.0f }),
                                                         juce::Colours::red, 8),
                                                 paintFrame (frame, [] (juce::Graphics&) {})), 0);
    EXPECT_FALSE (cache.getImage().isValid());
}
