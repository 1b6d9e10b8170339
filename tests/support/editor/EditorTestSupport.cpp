/*
 * Drives components and inspects what they paint, without a window. The mouse helpers build one
 * juce::MouseEvent from a Press and call the component's own handler directly, so no peer,
 * hit-testing or message loop is involved. The snapshot and pixel-counting helpers compare images
 * either per channel within a tolerance or by their raw stored bytes. The screenshot helpers read
 * the environment into a ScreenshotRequest and then write scaled PNGs. IncrementalScreen keeps one
 * picture that is repainted only over the areas its RepaintRecorder collected, and compares it
 * with a fresh whole paint held in a second image whose memory is reused.
 */
#include "EditorTestSupport.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

namespace editortest
{
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        // A negative x marks the down position as unset (the Press default is -1, -1), so the
        // event position is used instead; any down position with x >= 0 is taken as given.
        const auto down = press.downPosition.x < 0.0f ? position : press.downPosition;
        // The same time is passed as both the event time and the mouse-down time.
        const auto time = juce::Time ((juce::int64) press.timeMs);

        // Pressure is the default and orientation, rotation and tilts are zero; the component is
        // both the event's component and its originator.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, press.modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, time, down, time, press.clicks, press.dragged);
    }

    void mouseDown (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        component.mouseDown (mouseEvent (component, position, press));
    }

    void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, const Press& press)
    {
        auto dragPress = press;
        // The drag reports `from` as where the button went down and sets the dragged flag, so the
        // handler sees the distance from `from` to `to` as a drag.
        dragPress.downPosition = from;
        dragPress.dragged = true;
        component.mouseDrag (mouseEvent (component, to, dragPress));
    }

    void mouseUp (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        auto upPress = press;

        // A release reports the buttons that were down, as JUCE does.
        if (! upPress.modifiers.isAnyMouseButtonDown())
            upPress.modifiers = upPress.modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);

        component.mouseUp (mouseEvent (component, position, upPress));
    }

    void click (juce::Component& component, juce::Point<float> position, const Press& press)
    {
        // Both events get the same Press; with a Press that has no button, mouseUp adds the left
        // button to the release only.
        mouseDown (component, position, press);
        mouseUp (component, position, press);
    }

    void mouseMove (juce::Component& component, juce::Point<float> position)
    {
        Press move;
        // A move has no buttons down, so the Press default of the left button is cleared.
        move.modifiers = {};
        component.mouseMove (mouseEvent (component, position, move));
    }

    juce::Image snapshot (juce::Component& component, juce::Rectangle<int> area)
    {
        // An empty area stands for the whole component; `true` includes children in the picture.
        return component.createComponentSnapshot (area.isEmpty() ? component.getLocalBounds() : area, true, 1.0f);
    }

    juce::Image snapshot (juce::Component& component, float scale)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // The folder is created and any old file is deleted first, because juce::FileOutputStream
        // appends to an existing file rather than truncating it.
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        // False when the file could not be opened or the encoding failed.
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    static bool coloursDiffer (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Channels are compared as ints so the difference cannot wrap. With tolerance 2, red 100
        // against 103 differs and 100 against 102 does not; any one channel is enough.
        return std::abs ((int) a.getRed() - (int) b.getRed()) > tolerance
            || std::abs ((int) a.getGreen() - (int) b.getGreen()) > tolerance
            || std::abs ((int) a.getBlue() - (int) b.getBlue()) > tolerance
            || std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > tolerance;
    }

    int countPixelsDifferentFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // Only the part of `area` inside the image is scanned, so an area that reaches past the
        // edges counts only the pixels that exist.
        const auto clipped = area.getIntersection (image.getBounds());
        int count = 0;

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                count += coloursDiffer (pixels.getPixelColour (x, y), colour, tolerance) ? 1 : 0;

        return count;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
    {
        // Images of different sizes count as wholly different: the area's full width times height,
        // including any part outside the images.
        if (a.getBounds() != b.getBounds())
            return area.getWidth() * area.getHeight();

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        // Both images have the same bounds here, so clipping to a's bounds keeps the reads in both
        // images in range.
        const auto clipped = area.getIntersection (a.getBounds());
        int count = 0;

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                count += coloursDiffer (first.getPixelColour (x, y), second.getPixelColour (x, y), tolerance) ? 1 : 0;

        return count;
    }

    const void* pixelStorage (const juce::Image& image)
    {
        // Only the data pointer of a temporary read-only mapping is returned; it is meant for
        // comparison as an address, not for reading.
        return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
    }

    int countDifferentPixels (const juce::Image& a, const juce::Image& b)
    {
        // A different size or format counts every pixel of the larger image: 10x10 against 20x6
        // gives 120.
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        int different = 0;

        // Compares each pixel's pixelStride raw bytes with no tolerance, so a difference in any
        // stored byte counts.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                different += std::memcmp (first.getPixelPointer (x, y), second.getPixelPointer (x, y),
                                          (size_t) first.pixelStride) != 0 ? 1 : 0;

        return different;
    }

    void expectBackdropCachedAcrossPaints (const std::function<juce::Image()>& paint, const BackdropCache& backdrop,
                                           juce::Rectangle<int> editorBounds, const juce::Image& expected)
    {
        paint();
        const auto cache = backdrop.getImage();
        // ASSERT ends the check here when the first paint built no cache of the editor's size,
        // since the later comparisons would mean nothing.
        ASSERT_TRUE (cache.isValid());
        ASSERT_EQ (cache.getBounds(), editorBounds);

        // Later refreshes copy the same pixels instead of resampling the picture again.
        paint();
        // Only the third paint's picture is kept; the second paint makes the cache live through
        // one more refresh before it is checked.
        const auto painted = paint();
        // The same storage means that neither later paint rebuilt the cache image.
        EXPECT_EQ (pixelStorage (backdrop.getImage()), pixelStorage (cache));
        EXPECT_EQ (countDifferentPixels (cache, expected), 0);
        EXPECT_EQ (painted.getPixelAt (3, 3), expected.getPixelAt (3, 3));
    }
}

namespace editortest
{
    ScreenshotRequest screenshotRequestFromEnvironment (const juce::File& fallbackFolder, const juce::String& defaultName)
    {
        ScreenshotRequest request;
        // A relative folder from the environment resolves against the current working directory;
        // when it is unset or empty, the fallback folder is used.
        const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMORA_SCREENSHOT_DIR", {});
        request.folder = folder.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (folder) : fallbackFolder;
        request.name = juce::SystemStats::getEnvironmentVariable ("VELMORA_SCREENSHOT_NAME", defaultName);

        const auto area = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("VELMORA_SCREENSHOT_AREA", {}), ",", {});

        // The area counts only with exactly four comma-separated parts: "10,20,300,200" gives x
        // 10, y 20, width 300, height 200. Any other count leaves it empty (the whole editor), and
        // a part that is not a number becomes 0.
        if (area.size() == 4)
            request.designArea = { area[0].getIntValue(), area[1].getIntValue(), area[2].getIntValue(), area[3].getIntValue() };

        return request;
    }

    juce::File writeScreenshot (juce::Component& editor, const ScreenshotRequest& request, float scale)
    {
        auto area = editor.getLocalBounds();

        // The design area is in unscaled units: at scale 2, 10,20,300,200 becomes 20,40,600,400,
        // which is then clipped to the editor's bounds.
        if (! request.designArea.isEmpty())
            area = request.designArea.toFloat().transformedBy (juce::AffineTransform::scale (scale))
                       .getSmallestIntegerContainer().getIntersection (editor.getLocalBounds());

        // The percent comes from the scale: 1.0 gives name-100.png and 2.0 gives name-200.png. The
        // file is returned whether or not writePng succeeded.
        const auto file = request.folder.getChildFile (request.name + "-" + juce::String (juce::roundToInt (scale * 100.0f)) + ".png");
        writePng (snapshot (editor, area), file);
        return file;
    }
}

namespace editortest
{
    void writeScreenshotsAt100And200 (const std::function<std::unique_ptr<juce::Component> (int preset)>& makeEditor,
                                      const juce::String& defaultName, int designWidth,
                                      juce::Rectangle<int> defaultDesignArea)
    {
        // The temporary folder takes the files when the environment names no folder, so their
        // widths are still checked.
        fixtures::TempFolder temp;
        auto request = screenshotRequestFromEnvironment (temp.get(), defaultName);

        // An area given in the environment wins over the default one.
        if (request.designArea.isEmpty())
            request.designArea = defaultDesignArea;

        // Preset 0 is paired with scale 1 and preset 2 with scale 2; each editor is made afresh at
        // its preset.
        for (const auto& [preset, scale] : { std::pair<int, float> { 0, 1.0f }, std::pair<int, float> { 2, 2.0f } })
        {
            auto editor = makeEditor (preset);

            // An editor that is a juce::Timer gets one tick by hand, so timer-driven state shows
            // in the picture without running the message loop.
            if (auto* timer = dynamic_cast<juce::Timer*> (editor.get()))
                timer->timerCallback();

            const auto file = writeScreenshot (*editor, request, scale);
            ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

            const auto image = juce::ImageFileFormat::loadFrom (file);
            // The expected width is the area's width times the scale, or the design width times
            // the scale for the whole editor: an area 300 wide at scale 2 expects 600.
            const auto expectedWidth = request.designArea.isEmpty() ? designWidth : request.designArea.getWidth();
            EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) expectedWidth * scale));
        }
    }
}

namespace editortest
{
    IncrementalScreen::IncrementalScreen (juce::Component& target)
        : component (target), recorder (RepaintRecorder::install (target))
    {
        // The first whole paint fills `screen`, so later calls need only repaint the asked areas
        // over it.
        paintWhole (screen);
    }

    void IncrementalScreen::paintWhole (juce::Image& image) const
    {
        // The same pixels as a fresh clear image, without a fresh allocation per frame: pictures this large are
        // fresh mappings under AddressSanitizer, and mapping them cost more than painting.
        if (image.getBounds() != component.getLocalBounds() || image.getFormat() != juce::Image::ARGB)
            image = juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        else
            image.clear (image.getBounds());

        juce::Graphics g (image);
        // `true` paints ignoring the component's own alpha level.
        component.paintEntireComponent (g, true);
    }

    std::vector<juce::Rectangle<int>> IncrementalScreen::paintAskedAreas()
    {
        // The recorded areas are taken and cleared before painting, so repaints asked for during
        // this paint wait for the next call.
        auto asked = recorder.areas;
        recorder.clear();

        juce::RectangleList<int> region;

        // Each area is clipped to the component; if none has anything left inside it, nothing is
        // painted, but the asked list is still returned.
        for (const auto& area : asked)
            region.add (area.getIntersection (component.getLocalBounds()));

        if (region.isEmpty())
            return asked;

        if (screen.getBounds() != component.getLocalBounds())
        {
            // A new size repaints everything, as a window does.
            paintWhole (screen);
            return asked;
        }

        // As a window's peer: the areas cleared, then one paint pass clipped to all of them.
        for (const auto& area : region)
            screen.clear (area);

        // A context made inside JUCE (see RecordingGraphics.h), clipped to the region.
        juce::Graphics g (screen);
        // Clipping to the union lets one pass paint every asked area and nothing outside them.
        g.reduceClipRegion (region);
        component.paintEntireComponent (g, true);
        return asked;
    }

    int IncrementalScreen::countDifferencesFromWholePaint()
    {
        // `whole` is painted from the component's current state on each call, reusing its memory
        // while the size is unchanged.
        paintWhole (whole);
        const juce::Image::BitmapData kept (screen, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData fresh (whole, juce::Image::BitmapData::readOnly);
        // The bytes of one row of pixels: width times bytes per pixel, which leaves out any
        // padding at the end of a line.
        const auto rowBytes = (size_t) (fresh.width * fresh.pixelStride);
        // Channels more than 1 apart count: 100 against 101 is equal and 100 against 102 differs.
        const auto apart = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) > 1; };
        int different = 0;

        // Nearly every row and pixel is byte for byte the same: only the others are compared channel by channel.
        for (int y = 0; y < fresh.height; ++y)
        {
            if (std::memcmp (kept.getLinePointer (y), fresh.getLinePointer (y), rowBytes) == 0)
                continue;

            for (int x = 0; x < fresh.width; ++x)
            {
                if (std::memcmp (kept.getPixelPointer (x, y), fresh.getPixelPointer (x, y), (size_t) fresh.pixelStride) == 0)
                    continue;

                const auto a = kept.getPixelColour (x, y), b = fresh.getPixelColour (x, y);
                different += apart (a.getRed(), b.getRed()) || apart (a.getGreen(), b.getGreen()) || apart (a.getBlue(), b.getBlue())
                                     || apart (a.getAlpha(), b.getAlpha()) ? 1 : 0;
            }
        }

        return different;
    }

}
