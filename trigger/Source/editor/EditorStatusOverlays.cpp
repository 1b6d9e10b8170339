// Status overlays of the plug-in editor.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"

#include <algorithm>
#include <cmath>

using Editor = NewProjectAudioProcessorEditor;

SampleStatusOverlay& Editor::getSampleStatusOverlay (SampleStatusOverlayTarget target)
{
    return target == SampleStatusOverlayTarget::matrix ? matrixStatusOverlay : binStatusOverlay;
}

const SampleStatusOverlay& Editor::getSampleStatusOverlay (SampleStatusOverlayTarget target) const
{
    return target == SampleStatusOverlayTarget::matrix ? matrixStatusOverlay : binStatusOverlay;
}

juce::Rectangle<int> Editor::getSampleStatusOverlayRepaintArea (SampleStatusOverlayTarget target) const
{
    return getSampleStatusOverlayRepaintArea (target, getSampleStatusOverlay (target).text);
}

juce::Rectangle<int> Editor::getSampleStatusOverlayRepaintArea (SampleStatusOverlayTarget target, const juce::String& text) const
{
    const auto margin = appliedUiScalePreset == 1 ? 12 : (appliedUiScalePreset == 2 ? 16 : 8);
    const auto matrix = target == SampleStatusOverlayTarget::matrix;
    auto area = (matrix ? matrixBounds : binListBounds).expanded (margin);

    // The box keeps a minimum width and may be wider than a narrow BIN list: its shadow and border too.
    const auto& overlay = getSampleStatusOverlay (target);
    const auto held = overlay.held && text == overlay.text;
    const auto box = layoutSampleStatusOverlay (matrix ? matrixBounds : getBinStatusOverlayArea(), text, held).box;

    if (! box.isEmpty())
        area = area.getUnion (box.expanded (editormetrics::byScale (getUiScale(), 7, 10, 14) + 2));

    return area.getIntersection (getLocalBounds());
}

juce::Rectangle<int> Editor::getBinStatusOverlayArea() const
{
    const auto s = getUiScale();
    const auto insetX = editormetrics::scaled (7.0f, s);
    const auto insetY = editormetrics::scaled (8.0f, s);
    return { binListBounds.getX() + insetX, binListBounds.getY() + insetY, std::max (0, binListBounds.getWidth() - 2 * insetX),
             std::max (0, binListBounds.getHeight() - 2 * insetY) };
}

namespace
{
    constexpr const char* dismissHint = "Click to dismiss";
    constexpr int maxHeldLines = 5;

    // A held message fades in from nothing and counts no time.
    void startHeld (SampleStatusOverlay& overlay)
    {
        overlay.text = overlay.heldTexts[0];
        overlay.alpha = 0.0f;
        overlay.secondsLeft = 0.0f;
        overlay.visible = true;
        overlay.held = true;
    }
}

void Editor::showSampleStatusOverlay (SampleStatusOverlayTarget target, const juce::String& text)
{
    if (text.isEmpty())
        return;

    auto& overlay = getSampleStatusOverlay (target);

    // A held box may be wider than the new one: all of it is painted over.
    if (overlay.held)
        if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
            repaint (area);

    overlay.text = text;
    overlay.alpha = 0.0f;
    overlay.secondsLeft = target == SampleStatusOverlayTarget::matrix ? 2.2f : 2.4f;
    overlay.visible = true;
    overlay.held = false;   // a held message returns once this one has faded (updateSampleStatusOverlays)

    if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
        repaint (area);

    placeSampleStatusOverlayClickArea();
}

void Editor::showHeldSampleStatusOverlay (SampleStatusOverlayTarget target, const juce::String& text)
{
    auto& overlay = getSampleStatusOverlay (target);

    if (text.isEmpty() || overlay.heldTexts.contains (text))
        return;

    overlay.heldTexts.add (text);

    // Behind another held message it waits; over a timed one it shows at once.
    if (overlay.held)
        return;

    if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
        repaint (area);

    startHeld (overlay);

    if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
        repaint (area);

    placeSampleStatusOverlayClickArea();
}

void Editor::dismissHeldSampleStatusOverlay (SampleStatusOverlayTarget target)
{
    auto& overlay = getSampleStatusOverlay (target);

    if (! overlay.held)
        return;

    // It fades out as a timed message ends; the next held one follows once it is gone.
    overlay.heldTexts.remove (0);
    overlay.held = false;
    overlay.visible = false;
    overlay.secondsLeft = 0.0f;
    placeSampleStatusOverlayClickArea();
}

void Editor::withdrawHeldSampleStatusOverlay (SampleStatusOverlayTarget target, const juce::String& text)
{
    auto& overlay = getSampleStatusOverlay (target);

    if (overlay.held && overlay.text == text)
    {
        if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
            repaint (area);

        dismissHeldSampleStatusOverlay (target);
        return;
    }

    overlay.heldTexts.removeString (text);
}

juce::Rectangle<int> Editor::getHeldSampleStatusOverlayBox (SampleStatusOverlayTarget& target) const
{
    // Only while it is drawn (paintOverChildren) and not fading out.
    if (matrixStatusOverlay.held && matrixStatusOverlay.visible && sampleBrowserAlpha < 0.01f)
    {
        target = SampleStatusOverlayTarget::matrix;
        return layoutSampleStatusOverlay (matrixBounds, matrixStatusOverlay.text, true).box;
    }

    if (binStatusOverlay.held && binStatusOverlay.visible && sampleBrowserAlpha > 0.01f && ! binListBounds.isEmpty())
    {
        target = SampleStatusOverlayTarget::bin;
        return layoutSampleStatusOverlay (getBinStatusOverlayArea(), binStatusOverlay.text, true).box;
    }

    return {};
}

void Editor::placeSampleStatusOverlayClickArea()
{
    auto target = SampleStatusOverlayTarget::matrix;
    const auto box = getHeldSampleStatusOverlayBox (target).getIntersection (getLocalBounds());

    if (box.isEmpty())
    {
        if (sampleStatusOverlayClickArea.isVisible())
            sampleStatusOverlayClickArea.setVisible (false);

        return;
    }

    sampleStatusOverlayClickArea.onClick = [this, target] { dismissHeldSampleStatusOverlay (target); };

    if (sampleStatusOverlayClickArea.getParentComponent() != this)
        addChildComponent (sampleStatusOverlayClickArea);

    if (sampleStatusOverlayClickArea.getBounds() != box)
        sampleStatusOverlayClickArea.setBounds (box);

    if (! sampleStatusOverlayClickArea.isVisible())
        sampleStatusOverlayClickArea.setVisible (true);

    // Above the controls under the box, as the box is drawn above them.
    if (getIndexOfChildComponent (&sampleStatusOverlayClickArea) != getNumChildComponents() - 1)
        sampleStatusOverlayClickArea.toFront (false);
}

// One tick: the hold counts down, then the box eases in (0.26 of the way per tick) or out (0.12).
void Editor::updateSampleStatusOverlays()
{
    for (const auto target : { SampleStatusOverlayTarget::matrix, SampleStatusOverlayTarget::bin })
    {
        auto& overlay = getSampleStatusOverlay (target);
        const auto before = overlay.alpha;
        const auto textBefore = overlay.text;   // the last paint's box, which the fade-out below may clear

        // A held message counts no time.
        if (overlay.visible && ! overlay.held)
        {
            overlay.secondsLeft = std::max (0.0f, overlay.secondsLeft - 1.0f / 60.0f);
            if (overlay.secondsLeft <= 0.0f)
                overlay.visible = false;
        }

        // Ease toward shown or hidden.
        const auto goal = overlay.visible ? 1.0f : 0.0f;
        overlay.alpha += (goal - overlay.alpha) * (overlay.visible ? 0.26f : 0.12f);

        // Once gone, a held message not yet dismissed comes back.
        if (! overlay.visible && overlay.alpha < 0.01f)
        {
            overlay.alpha = 0.0f;
            overlay.text.clear();
            overlay.held = false;

            if (! overlay.heldTexts.isEmpty())
                startHeld (overlay);
        }

        // Repaint while fading, over the box as it was painted last.
        if (std::abs (overlay.alpha - before) > 0.001f)
            if (const auto area = getSampleStatusOverlayRepaintArea (target, textBefore); ! area.isEmpty())
                repaint (area);
    }

    placeSampleStatusOverlayClickArea();
}

// Above every child: the matrix message only while the browser is gone, the BIN message fading with it.
void Editor::paintOverChildren (juce::Graphics& g)
{
    if (matrixStatusOverlay.alpha > 0.001f && sampleBrowserAlpha < 0.01f)
        drawSampleStatusOverlay (g, matrixBounds, matrixStatusOverlay.text, matrixStatusOverlay.alpha, matrixStatusOverlay.held);

    if (sampleBrowserAlpha > 0.01f && binStatusOverlay.alpha > 0.001f && binListBounds.getWidth() > 0
        && binListBounds.getHeight() > 0)
        drawSampleStatusOverlay (g, getBinStatusOverlayArea(), binStatusOverlay.text, sampleBrowserAlpha * binStatusOverlay.alpha,
                                 binStatusOverlay.held);
}

// A dark rounded box centred in `area` with at most three lines; a line wider than the box is ellipsised. A held
// message may use the area's width and five lines, the last of them saying how it goes away, so the paths it names
// can be read.
Editor::SampleStatusOverlayLayout Editor::layoutSampleStatusOverlay (juce::Rectangle<int> area, const juce::String& text, bool held) const
{
    SampleStatusOverlayLayout layout;

    if (area.getWidth() <= 0 || area.getHeight() <= 0 || text.isEmpty())
        return layout;

    const auto s = getUiScale();
    const auto R = [s] (float base) { return editormetrics::scaled (base, s); };

    // The text wraps to the widest box allowed; a held message may take the whole width.
    const auto font = makeEditorFont (editormetrics::byScale (s, 10.0f, 15.0f, 20.0f), juce::Font::bold);
    const auto pad = R (12.0f);
    const auto widest = held ? area.getWidth() - R (16.0f) : R (300.0f);
    const auto maxBoxWidth = area.getWidth() - R (16.0f) < R (130.0f) ? R (130.0f)
                                                                       : std::min (widest, area.getWidth() - R (16.0f));
    auto lines = wrapTooltipText (text, font, std::max (R (60.0f), maxBoxWidth - 2 * pad));
    const auto maxLines = held ? maxHeldLines - 1 : 3;

    if (lines.size() > maxLines)
        lines.removeRange (maxLines, lines.size() - maxLines);

    if (held && ! lines.isEmpty())
        lines.add (dismissHint);

    if (lines.isEmpty())
        return layout;

    // The box fits the longest line.
    auto longest = 0;

    for (const auto& line : lines)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, line, 0.0f, 0.0f);
        longest = std::max (longest, (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
    }

    const auto boxWidth = longest + 2 * pad < R (120.0f) ? R (120.0f) : std::min (maxBoxWidth, longest + 2 * pad);
    const auto boxHeight = lines.size() * R (13.0f) + 2 * R (8.0f);

    // Centred in the area.
    layout.box = { area.getX() + area.getWidth() / 2 - boxWidth / 2, area.getY() + area.getHeight() / 2 - boxHeight / 2,
                   boxWidth, boxHeight };
    layout.lines = lines;
    layout.font = font;
    layout.pad = pad;
    return layout;
}

void Editor::drawSampleStatusOverlay (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float alpha,
                                      bool held) const
{
    if (! (alpha > 0.001f))
        return;

    const auto layout = layoutSampleStatusOverlay (area, text, held);

    if (layout.box.isEmpty())
        return;

    const auto s = getUiScale();
    const auto R = [s] (float base) { return editormetrics::scaled (base, s); };
    const auto a = std::min (alpha, 1.0f);
    const auto& box = layout.box;
    const auto& lines = layout.lines;
    const auto& font = layout.font;
    const auto pad = layout.pad;
    const auto boxWidth = box.getWidth(), boxHeight = box.getHeight();
    const auto corner = 4.0f * s;
    juce::Path shape;
    shape.addRoundedRectangle (box.toFloat(), corner);

    // Alpha bytes round(255 x f x a), at most 255.
    const auto withAlpha = [a] (juce::uint32 rgb, float factor)
    {
        return juce::Colour (rgb).withAlpha ((juce::uint8) std::min (255, juce::roundToInt (255.0f * factor * a)));
    };

    juce::DropShadow (withAlpha (0x000000, 0.55f), editormetrics::byScale (s, 7, 10, 14), {}).drawForPath (g, shape);
    g.setColour (withAlpha (0x090B0F, 0.9f));
    g.fillPath (shape);
    g.setColour (withAlpha (0xD5BF7A, 0.7f));
    g.drawRoundedRectangle (box.toFloat(), corner, (float) std::max (1, R (1.0f)));

    // The lines, top down.
    g.setColour (withAlpha (0xF6F1E2, 1.0f));
    g.setFont (font);
    auto y = box.getY() + R (8.0f);
    const auto textWidth = std::max (0, boxWidth - 2 * pad);
    auto heightLeft = std::max (0, boxHeight - 2 * R (8.0f));

    for (const auto& line : lines)
    {
        const auto rowHeight = std::min (R (13.0f), heightLeft);
        g.drawText (line, box.getX() + pad, y, textWidth, rowHeight, juce::Justification::centred, true);
        y += rowHeight;
        heightLeft -= rowHeight;
    }
}
