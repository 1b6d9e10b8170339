/*
 * Wraps the software renderer that the target image makes and passes every call on to it, so the
 * image is painted as usual. Alongside, it mirrors the transform, fill and image mask in its own
 * State, which saveState, restoreState and layer calls push and pop in step with the renderer.
 * Each fill goes through record, which stores its kind, solid colour and bounds mapped into the
 * top-level coordinates. Tests read the operations afterwards through fillsIn, countFills and
 * findText.
 */
#include "RecordingGraphics.h"

namespace editortest
{
    // The renderer draws into `target`, so the recorder needs no surface of its own.
    RecordingGraphics::RecordingGraphics (const juce::Image& target) : renderer (target.createLowLevelContext()) {}

    void RecordingGraphics::record (Kind kind, juce::Rectangle<float> bounds)
    {
        // A colour fill carries its opacity in the colour's alpha.
        const auto colour = state.fill.isColour() ? state.fill.colour : juce::Colour();
        // Only a rectangle fill under an image mask becomes a maskedFill, and its bounds are the
        // mask's rather than the rectangle's. Every other kind keeps its own transformed bounds,
        // even under a mask.
        if (state.maskedByImage && kind == Kind::rectangle)
            operations.push_back ({ Kind::maskedFill, colour, state.maskBounds });
        else
            operations.push_back ({ kind, colour, bounds.transformedBy (state.transform) });
    }

    // Matches the colour exactly, alpha included. An empty `area` (the default, or one with zero
    // width or height) turns off the area test, so every fill of that colour is returned.
    std::vector<RecordingGraphics::Operation> RecordingGraphics::fillsIn (juce::Colour colour, juce::Rectangle<float> area) const
    {
        std::vector<Operation> found;

        for (const auto& operation : operations)
            if (operation.kind != Kind::beginLayer && operation.kind != Kind::endLayer && operation.colour == colour
                && (area.isEmpty() || area.contains (operation.bounds)))
                found.push_back (operation);

        return found;
    }

    // Layer marks are dropped before the predicate runs, so the predicate only ever sees fills.
    int RecordingGraphics::countFills (const std::function<bool (const Operation&)>& predicate) const
    {
        int count = 0;

        for (const auto& operation : operations)
            if (operation.kind != Kind::beginLayer && operation.kind != Kind::endLayer && predicate (operation))
                ++count;

        return count;
    }

    // Spells the text as glyph numbers, one character at a time, then slides a window over the
    // recorded glyphs. A match needs those glyphs consecutive in drawing order, so another glyph
    // drawn in between breaks it. Windows may overlap: "aa" is found twice in a drawn "aaa".
    std::vector<juce::Rectangle<float>> RecordingGraphics::findText (const juce::String& text, const juce::Font& font,
                                                                     std::optional<juce::Colour> colour) const
    {
        // The glyph numbers that spell the text; drawing skips blanks.
        std::vector<int> wanted;

        for (auto character : text)
        {
            if (juce::CharacterFunctions::isWhitespace (character))
                continue;

            juce::Array<int> glyphNumbers;
            juce::Array<float> offsets;
            // Each character is shaped alone, so the glyph numbers come from `font`'s typeface
            // without kerning between neighbours.
            font.getGlyphPositions (juce::String::charToString (character), glyphNumbers, offsets);

            for (auto glyph : glyphNumbers)
                wanted.push_back (glyph);
        }

        std::vector<const Operation*> glyphs;

        for (const auto& operation : operations)
            if (operation.kind == Kind::glyph && (! colour.has_value() || operation.colour == *colour))
                glyphs.push_back (&operation);

        std::vector<juce::Rectangle<float>> found;

        // Text made only of blanks has nothing to match, so it is never found.
        if (wanted.empty())
            return found;

        for (size_t start = 0; start + wanted.size() <= glyphs.size(); ++start)
        {
            bool match = true;
            auto bounds = glyphs[start]->bounds;

            for (size_t i = 0; i < wanted.size() && match; ++i)
            {
                match = glyphs[start + i]->glyph == wanted[i];
                // The union grows even on a mismatch, but a window that fails is discarded, so
                // only full matches give bounds.
                bounds = bounds.getUnion (glyphs[start + i]->bounds);
            }

            if (match)
                found.push_back (bounds);
        }

        return found;
    }

    void RecordingGraphics::setOrigin (juce::Point<int> origin)
    {
        // The translation comes before the transforms already in place. After setOrigin (10, 5)
        // under an identity transform, a fill at (0, 0) is recorded at (10, 5).
        state.transform = juce::AffineTransform::translation (origin).followedBy (state.transform);
        renderer->setOrigin (origin);
    }

    void RecordingGraphics::addTransform (const juce::AffineTransform& transform)
    {
        state.transform = transform.followedBy (state.transform);
        renderer->addTransform (transform);
    }

    // The mask stays in force, and later rectangles stay maskedFills, until a restoreState or
    // endTransparencyLayer pops an earlier State.
    void RecordingGraphics::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& transform)
    {
        // Graphics fills through an image's alpha (a drawn mask) as clip-then-fill inside a saved state.
        state.maskedByImage = true;
        // The mask's bounds are mapped by the mask's own transform first, then by the context's.
        state.maskBounds = image.getBounds().toFloat().transformedBy (transform.followedBy (state.transform));
        renderer->clipToImageAlpha (image, transform);
    }

    void RecordingGraphics::saveState()
    {
        savedStates.push_back (state);
        renderer->saveState();
    }

    void RecordingGraphics::restoreState()
    {
        // An unmatched restore leaves the mirrored state alone but is still forwarded, so the
        // renderer decides what it means.
        if (! savedStates.empty())
        {
            state = savedStates.back();
            savedStates.pop_back();
        }

        renderer->restoreState();
    }

    void RecordingGraphics::beginTransparencyLayer (float opacity)
    {
        // The layer mark records the clip at the moment the layer opens, mapped like a fill. The
        // State is pushed here so that endTransparencyLayer can pop it.
        operations.push_back ({ Kind::beginLayer, {}, renderer->getClipBounds().toFloat().transformedBy (state.transform), opacity });
        savedStates.push_back (state);
        renderer->beginTransparencyLayer (opacity);
    }

    void RecordingGraphics::endTransparencyLayer()
    {
        operations.push_back ({ Kind::endLayer, {}, {} });

        if (! savedStates.empty())
        {
            state = savedStates.back();
            savedStates.pop_back();
        }

        renderer->endTransparencyLayer();
    }

    void RecordingGraphics::setFill (const juce::FillType& fill)
    {
        state.fill = fill;
        renderer->setFill (fill);
    }

    void RecordingGraphics::setOpacity (float opacity)
    {
        // For a colour fill, this sets the colour's alpha to `opacity`, which is how the recorded
        // colour carries the context's opacity.
        state.fill.setOpacity (opacity);
        renderer->setOpacity (opacity);
    }

    void RecordingGraphics::fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents)
    {
        record (Kind::rectangle, area.toFloat());
        renderer->fillRect (area, replaceExistingContents);
    }

    void RecordingGraphics::fillRect (const juce::Rectangle<float>& area)
    {
        record (Kind::rectangle, area);
        renderer->fillRect (area);
    }

    void RecordingGraphics::fillRectList (const juce::RectangleList<float>& list)
    {
        record (Kind::rectangleList, list.getBounds());
        renderer->fillRectList (list);
    }

    void RecordingGraphics::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
    {
        // Path bounds are mapped by the path's transform here, and then by the context's transform
        // in record.
        record (Kind::path, path.getBoundsTransformed (transform));
        renderer->fillPath (path, transform);
    }

    void RecordingGraphics::drawImage (const juce::Image& image, const juce::AffineTransform& transform)
    {
        record (Kind::image, image.getBounds().toFloat().transformedBy (transform));
        renderer->drawImage (image, transform);
    }

    void RecordingGraphics::drawLine (const juce::Line<float>& line)
    {
        // A line is recorded as a path covering the rectangle between its ends; a horizontal or
        // vertical line gives a rectangle with zero height or width.
        record (Kind::path, juce::Rectangle<float> (line.getStart(), line.getEnd()));
        renderer->drawLine (line);
    }

    void RecordingGraphics::drawGlyph (int glyphNumber, const juce::AffineTransform& transform)
    {
        // A glyph's width is not known here, so its box is a square one font-height tall, standing
        // on the glyph's baseline origin and mapped by its transform. A record of kind glyph
        // always appends, so back() is this operation.
        const auto height = renderer->getFont().getHeight();
        record (Kind::glyph, juce::Rectangle<float> (0.0f, -height, height, height).transformedBy (transform));
        operations.back().glyph = glyphNumber;
        renderer->drawGlyph (glyphNumber, transform);
    }
}
