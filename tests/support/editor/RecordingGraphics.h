#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// A graphics context that paints into an image like JUCE's software renderer and also records every fill it
// makes: what kind, in which colour and over which area. Tests of painting then ask "was a line of this colour
// drawn here" instead of guessing blended pixel values.
namespace editortest
{
    class RecordingGraphics : public juce::LowLevelGraphicsContext
    {
    public:
        enum class Kind { rectangle, rectangleList, path, image, glyph, maskedFill, beginLayer, endLayer };

        struct Operation
        {
            Kind kind;
            juce::Colour colour;              // the solid fill, the context's opacity included
            juce::Rectangle<float> bounds;    // in the context's own coordinates (a masked fill: the mask's;
                                              // a layer: the clip it covers)
            float layerOpacity = 1.0f;        // beginLayer only
            int glyph = -1;                   // glyph only: the glyph number
        };

        explicit RecordingGraphics (const juce::Image& target);

        std::vector<Operation> operations;

        // Fills (not layer marks) in this exact colour; with `area`, only those whose bounds lie inside it.
        std::vector<Operation> fillsIn (juce::Colour colour, juce::Rectangle<float> area = {}) const;
        int countFills (const std::function<bool (const Operation&)>& predicate) const;

        // Where `text` was drawn in `font`'s typeface (in `colour`, when given): the bounds of each run of
        // glyphs that spells it, blanks left out. Fitted text keeps its glyphs when it is squeezed.
        std::vector<juce::Rectangle<float>> findText (const juce::String& text, const juce::Font& font,
                                                      std::optional<juce::Colour> colour = {}) const;

        //==============================================================================
        bool isVectorDevice() const override { return false; }
        void setOrigin (juce::Point<int>) override;
        void addTransform (const juce::AffineTransform&) override;
        float getPhysicalPixelScaleFactor() override { return renderer->getPhysicalPixelScaleFactor(); }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer->clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer->clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer->excludeClipRectangle (r); }
        void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer->clipToPath (p, t); }
        void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer->clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return renderer->getClipBounds(); }
        bool isClipEmpty() const override { return renderer->isClipEmpty(); }
        void saveState() override;
        void restoreState() override;
        void beginTransparencyLayer (float opacity) override;
        void endTransparencyLayer() override;
        void setFill (const juce::FillType&) override;
        void setOpacity (float) override;
        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { renderer->setInterpolationQuality (q); }
        void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
        void fillRect (const juce::Rectangle<float>&) override;
        void fillRectList (const juce::RectangleList<float>&) override;
        void fillPath (const juce::Path&, const juce::AffineTransform&) override;
        void drawImage (const juce::Image&, const juce::AffineTransform&) override;
        void drawLine (const juce::Line<float>&) override;
        void setFont (const juce::Font& f) override { renderer->setFont (f); }
        const juce::Font& getFont() override { return renderer->getFont(); }
        void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::FillType fill;
            bool maskedByImage = false;
            juce::Rectangle<float> maskBounds;   // of the image whose alpha masks the fills
        };

        void record (Kind, juce::Rectangle<float> bounds);

        // JUCE's software renderer, made by the image (inside JUCE): a renderer constructed here would compile the
        // whole renderer's inline code into the tests, at their optimisation and under their sanitizers, and the
        // linker would keep that copy for every paint of the program.
        std::unique_ptr<juce::LowLevelGraphicsContext> renderer;
        State state;
        std::vector<State> savedStates;
    };
}
