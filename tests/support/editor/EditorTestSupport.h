#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "BackdropCache.h"
#include "RepaintRecorder.h"

#include <cstring>
#include <functional>

// Driving editors without a window: synthesized mouse events delivered straight to a component's handlers,
// and pictures of what a component paints.
namespace editortest
{
    inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

    struct Press
    {
        juce::ModifierKeys modifiers = leftButton;
        int clicks = 1;
        bool dragged = false;
        juce::Point<float> downPosition { -1.0f, -1.0f };   // defaults to the event position
        double timeMs = 0.0;
    };

    // A mouse event on `component` at a point in its own coordinates.
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, const Press& = {});

    void mouseDown (juce::Component&, juce::Point<float>, const Press& = {});
    void mouseDrag (juce::Component&, juce::Point<float> from, juce::Point<float> to, const Press& = {});
    void mouseUp (juce::Component&, juce::Point<float>, const Press& = {});
    // Down and up at the same point.
    void click (juce::Component&, juce::Point<float>, const Press& = {});
    void mouseMove (juce::Component&, juce::Point<float>);

    // What the component paints over `area` (all of it when empty), children included, at its own size.
    juce::Image snapshot (juce::Component&, juce::Rectangle<int> area = {});
    // The same scaled by `scale` (2.0 gives twice as many pixels each way).
    juce::Image snapshot (juce::Component&, float scale);

    bool writePng (const juce::Image&, const juce::File&);

    // The bytes of a text, without its terminating zero (stand-ins for damaged embedded files).
    inline juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

    // The number of pixels of `image` inside `area` whose colour differs from `colour` by more than `tolerance`
    // in some channel.
    int countPixelsDifferentFrom (const juce::Image&, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);
    // Where an image's pixels live: equal for two handles of one image, different once an image was made anew.
    const void* pixelStorage (const juce::Image&);
    // The number of pixels whose stored bytes differ between two images of one size and format (every pixel
    // otherwise).
    int countDifferentPixels (const juce::Image&, const juce::Image&);
    // The number of pixels inside `area` whose colours differ between two images of one size by more than
    // `tolerance` in some channel (every pixel of the area for images of different sizes).
    int countDifferentPixels (const juce::Image&, const juce::Image&, juce::Rectangle<int> area, int tolerance);
    // Paints three times through `paint` (which returns what the editor painted) and checks the editor's backdrop
    // cache: as large as the editor, kept across the repaints, equal to `expected` (the direct drawing it stands for)
    // and shown at the editor's pixel (3, 3), where nothing covers it.
    void expectBackdropCachedAcrossPaints (const std::function<juce::Image()>& paint, const BackdropCache&,
                                           juce::Rectangle<int> editorBounds, const juce::Image& expected);
}

namespace editortest
{
    // A window's picture kept the way a window keeps it: the component painted whole once, then painted again only
    // over the areas it asked to repaint, all of them in one pass clipped to their union as a window's peer does.
    // A repaint the component forgot to ask for leaves old pixels here, which a whole paint of the same state shows
    // up. Installs a RepaintRecorder (the component owns it).
    class IncrementalScreen
    {
    public:
        explicit IncrementalScreen (juce::Component&);

        // Paints the areas asked for since the last call over the kept picture; returns them.
        std::vector<juce::Rectangle<int>> paintAskedAreas();
        // The pixels of the kept picture that differ from a whole paint of the component as it is now by more than 1
        // in some channel. JUCE's software renderer rounds some pixels by 1 differently when a clip cuts what it
        // draws (an edge pixel on the clip's border; at 150 % resampled pictures by 2); a missed repaint leaves more.
        int countDifferencesFromWholePaint();
        const juce::Image& image() const noexcept { return screen; }
        // Drops the areas asked for so far without painting them (as if a paint went by unseen).
        void forgetAskedAreas() { recorder.clear(); }

    private:
        // Paints the component whole into `image`, made anew only when the component's size changed.
        void paintWhole (juce::Image& image) const;

        juce::Component& component;
        RepaintRecorder& recorder;
        juce::Image screen;
        juce::Image whole;   // the last whole paint, kept so the next one reuses its pixels' memory
    };
}

// Screenshots of editors for docs/screenshots (scripts/screenshots runs the Screenshots.* tests with these set):
//   VELMORA_SCREENSHOT_DIR   folder to write to (a temporary folder when unset, so the test still checks the files)
//   VELMORA_SCREENSHOT_AREA  "x,y,w,h" in design units: only that area of the editor
//   VELMORA_SCREENSHOT_NAME  file name stem instead of the editor's own name
namespace editortest
{
    struct ScreenshotRequest
    {
        juce::File folder;
        juce::Rectangle<int> designArea;   // empty: the whole editor
        juce::String name;
    };

    ScreenshotRequest screenshotRequestFromEnvironment (const juce::File& fallbackFolder, const juce::String& defaultName);

    // Writes `<folder>/<name>-<percent>.png` of an editor laid out at `scale` (1.0 for 100 %, 2.0 for 200 %);
    // returns the file, which does not exist when writing failed.
    juce::File writeScreenshot (juce::Component& editor, const ScreenshotRequest&, float scale);

    // The Screenshots.* test of one editor: makes it at UI-scale preset 0 and 2 with `makeEditor`, ticks it once,
    // writes both pictures as the environment asks and checks their width against the design width. Without an
    // area in the environment the picture covers `defaultDesignArea` (all of the editor when empty).
    void writeScreenshotsAt100And200 (const std::function<std::unique_ptr<juce::Component> (int preset)>& makeEditor,
                                      const juce::String& defaultName, int designWidth,
                                      juce::Rectangle<int> defaultDesignArea = {});
}
