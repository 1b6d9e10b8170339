// Control-button look-and-feel of the plug-in editor: every look comes from the button's properties, its
// component ID and its state, read afresh on each paint.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorLookProperties.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;
using namespace editormetrics;

namespace
{
    // Base colour of BIN actions and the fill of the primary action, whatever the accent.
    const juce::Colour binRed (0xff8f2f2f);
    const juce::Colour liveRed (0xffe75959);
    const juce::Colour primaryInnerOutline (0xffc48768);
    const juce::Colour primaryLabel (0xffe0a27e);
    const juce::Colour binLabelColour (0xffc48768);
    const juce::Colour slashTint (0xfff6f1e2);

    // The alpha is on a 0 to 255 scale: every caller passes 255 or the accent's alpha, times
    // factors below one.
    juce::Colour withAlphaOf (juce::Colour colour, double alpha) noexcept
    {
        return colour.withAlpha (alphaByte (alpha));
    }

    // The terms both drawing operations share.
    struct ButtonLook
    {
        float s = 1.0f;
        // Stroke width of outlines, from the UI scale, also the gap between the outer and inner
        // boxes.
        float lineWidth = 1.0f;       // L
        float width = 0.0f, height = 0.0f;
        bool hovered = false, pressed = false, active = false;
        bool toggled = false, liveOn = false;
        // 1 while the button and all its ancestors are enabled, else the button's own property,
        // 0.34 by default.
        double disabledFactor = 1.0;  // d
        bool exact = false, slot = false, muted = false;
        bool binAction = false, primaryAction = false, closeAction = false;
        // All three drop below 1 only when the button says its browser action is unavailable.
        double labelAvailability = 1.0, outlineAvailability = 1.0, fillAvailability = 1.0;
        // E scales the outline, T the label; both come from the role and from hover or press.
        double backgroundEmphasis = 0.0, labelEmphasis = 0.0;   // E and T
        juce::Colour base;            // RGB only; its alpha byte is 255
        // The accent's own alpha, kept apart from base so every drawn alpha is scaled by it.
        double accentAlpha = 255.0;   // A
        bool hasAccent = false;

        // Built afresh on each paint from the button's properties, so a changed property shows at
        // the next repaint with no cached state.
        ButtonLook (const juce::Button& button, bool highlighted, bool down)
        {
            using namespace lookproperties;

            s = Editor::getComponentUiScale (button);
            lineWidth = (float) lineUnit (s);
            width = (float) button.getWidth();
            height = (float) button.getHeight();
            hovered = highlighted;
            pressed = down;
            active = hovered || pressed;

            // A toggle state counts only on buttons whose clicks toggle it.
            const auto clicksToToggle = button.getClickingTogglesState();
            toggled = clicksToToggle && button.getToggleState();
            liveOn = button.getComponentID() == "liveModeButton" && toggled;

            // Component::isEnabled() is false when any ancestor is disabled.
            disabledFactor = button.isEnabled() ? 1.0 : readDouble (button, "disabledVisualAlpha", 0.34);

            exact = readBool (button, "matrixExactAccent", false);
            // A slot look needs the exact accent as well.
            slot = exact && readBool (button, "matrixSlotButton", false);
            muted = readBool (button, "matrixSlotMuted", false);
            binAction = readBool (button, "browserBinAction", false);
            primaryAction = readBool (button, "browserPrimaryAction", false);
            closeAction = readBool (button, "browserCloseAction", false);

            if (! readBool (button, "browserActionAvailable", true))
            {
                labelAvailability = 0.62;
                outlineAvailability = 0.58;
                fillAvailability = 0.72;
            }

            const auto activeBoost = active ? 0.15 : 0.0;

            // A toggling button that is off and hovered gets 0.15 + 0.4 = 0.55; a plain button
            // gets 1.0 when hovered and 0.85 at rest.
            if (exact)
            {
                backgroundEmphasis = active ? 1.0 : 0.88;
                labelEmphasis = active ? 1.0 : 0.95;
            }
            else if (! clicksToToggle)
            {
                backgroundEmphasis = labelEmphasis = juce::jmin (1.0, activeBoost + 0.85);
            }
            else
            {
                const auto term = button.getToggleState() ? readDouble (button, "toggleOnAlpha", 1.0)
                                                          : readDouble (button, "toggleOffAlpha", 0.4);
                backgroundEmphasis = labelEmphasis = juce::jlimit (0.0, 1.0, activeBoost + term);
            }

            const auto accent = readArgb (button, "matrixAccentArgb");
            // An ARGB of 0 counts as no accent, so the role colour is used.
            hasAccent = accent != 0;

            if (hasAccent)
            {
                base = juce::Colour (accent).withAlpha ((juce::uint8) 255);
                accentAlpha = (double) juce::Colour (accent).getAlpha();
            }
            else
            {
                // With no accent, BIN red wins over live red, and gold is the rest.
                base = binAction ? binRed : (liveOn ? liveRed : gold);
            }
        }

        // Inset by half a line so the stroke stays inside the bounds: width 40 with L 2 gives x 1
        // and width 38.
        juce::Rectangle<float> outer() const
        {
            return { lineWidth / 2.0f, lineWidth / 2.0f, juce::jmax (0.0f, width - lineWidth), juce::jmax (0.0f, height - lineWidth) };
        }

        juce::Rectangle<float> inner() const { return outer().reduced (lineWidth); }
    };
}

// Draws fill, then outline, then a muted slot's slash, then the primary action's inner outline;
// the colour passed in is not used.
void Editor::ControlButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const ButtonLook look (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto s = look.s;
    const auto L = look.lineWidth;
    const auto A = look.accentAlpha;
    const auto d = look.disabledFactor;

    // The UI-scale corner button: only a faint fill while the mouse is on it.
    if (button.getComponentID() == "uiScaleButton")
    {
        if (look.active)
        {
            // Fixed faint fills, a little stronger while pressed.
            g.setColour (juce::Colour (look.pressed ? 0x2ed5bf7au : 0x1ad5bf7au));
            g.fillRoundedRectangle (look.outer(), 2.0f * s);
        }

        return;
    }

    // The outer box and the inner one, a line width in.
    const auto outer = look.outer();
    const auto inner = look.inner();
    const auto cornerSize = (float) lookproperties::readDouble (button, "buttonCornerSize", 2.0) * s;
    // The inner box's corner shrinks by one line so both outlines keep an even gap, never below 0.
    const auto innerCorner = juce::jmax (0.0f, cornerSize - L);

    // The fill, by role and state.
    if (look.slot)
    {
        const auto hasContent = lookproperties::readBool (button, "matrixSlotHasContent", false);
        // With no property set, a toggled slot fills at 0.8 and one at rest at 0.62.
        const auto filledAlpha = lookproperties::readDouble (button, "matrixFilledFillAlpha", look.toggled ? 0.8 : 0.62);

        if (hasContent && filledAlpha > 0.001)
        {
            // Accent alpha 255, muted, filled alpha 0.62 and enabled give 255 × 0.46 × 0.62 ≈ 73.
            g.setColour (withAlphaOf (look.base, A * (look.muted ? 0.46 : 1.0) * filledAlpha * d));
            g.fillRoundedRectangle (inner, innerCorner);
        }

        if (look.active)
        {
            // Hover wash over the content fill, dimmed by the outline's availability.
            g.setColour (withAlphaOf (look.base, A * (look.pressed ? 0.24 : 0.14) * look.outlineAvailability * d));
            g.fillRoundedRectangle (inner, innerCorner);
        }

        if (look.muted && hasContent)
        {
            // Dark wash over a muted slot's content, lighter when the slot is toggled.
            g.setColour (juce::Colour (look.toggled ? 0x3805070au : 0x4c05070au));
            g.fillRoundedRectangle (inner, innerCorner);
        }
    }
    else if (look.primaryAction)
    {
        const auto f = look.pressed ? 0.24 : (look.hovered ? 0.18 : 0.09);
        // Uses BIN red even when an accent is set.
        g.setColour (withAlphaOf (binRed, 255.0 * f * look.fillAvailability));
        g.fillRoundedRectangle (outer, cornerSize);
    }
    else if (look.liveOn)
    {
        const auto f = look.pressed ? 0.28 : (look.hovered ? 0.22 : 0.14);
        g.setColour (withAlphaOf (look.base, A * f * look.fillAvailability));
        g.fillRoundedRectangle (outer, cornerSize);
    }
    else if (look.active)
    {
        // Any other hovered or pressed button gets a faint wash of its base colour.
        g.setColour (withAlphaOf (look.base, A * (look.pressed ? 0.18 : 0.10) * look.fillAvailability));
        g.fillRoundedRectangle (outer, cornerSize);
    }
    else if (look.exact && look.toggled)
    {
        // A toggled exact-accent button at rest fills only its inner box.
        g.setColour (withAlphaOf (look.base, A * 0.12 * d));
        g.fillRoundedRectangle (inner, innerCorner);
    }

    // The outline, by role.
    const auto outlineFactor = look.exact ? (look.muted ? 0.62 : 0.88)
                             : look.liveOn ? 0.82
                             : look.primaryAction ? 0.76 : 0.48;
    // A plain button at rest: 255 × 0.48 × 0.85 ≈ 104.
    g.setColour (withAlphaOf (look.base, A * outlineFactor * look.backgroundEmphasis * look.outlineAvailability * d));
    g.drawRoundedRectangle (outer, cornerSize, L);

    // A muted slot is struck through.
    if (look.slot && look.muted)
    {
        // The slash stays at least 2 scaled pixels, and never less than a line, inside the
        // outline.
        const auto box = outer.reduced (juce::jmax (2.0f * s, L));
        // At least one pixel and one line width thick.
        const auto thickness = juce::jmax (L, (float) juce::jmax (1, r (1.15f * s)));
        // The base moved 18% toward a pale tint, carrying the accent's alpha.
        const auto tint = look.base.withAlpha (alphaByte (A)).interpolatedWith (slashTint, 0.18f);
        g.setColour (withAlphaOf (tint, (double) tint.getAlpha() * (look.hovered ? 0.9 : 0.72) * d));
        g.drawLine ({ box.getBottomLeft(), box.getTopRight() }, thickness);
    }

    // The primary action's inner outline.
    if (look.primaryAction)
    {
        // Drawn last, over the outer outline, a line inside it.
        g.setColour (withAlphaOf (primaryInnerOutline, 255.0 * 0.32 * look.backgroundEmphasis * look.outlineAvailability * d));
        g.drawRoundedRectangle (inner, innerCorner, L);
    }
}

// Sets the label colour once, then draws the UI-scale triangle, the close cross or the text, in
// that order of checks.
void Editor::ControlButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const ButtonLook look (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto s = look.s;
    const auto w = look.width;
    const auto h = look.height;

    // The label colour.
    const auto colour = look.hasAccent ? look.base
                      : look.primaryAction ? primaryLabel
                      : look.binAction ? binLabelColour : gold;
    const auto alphaScale = look.hasAccent ? look.accentAlpha : 255.0;
    // A muted slot's label is dimmed to 0.56 on top of emphasis, availability and disabled
    // dimming.
    g.setColour (withAlphaOf (colour, alphaScale * look.labelEmphasis * look.labelAvailability
                                          * (look.slot && look.muted ? 0.56 : 1.0) * look.disabledFactor));

    // The UI-scale button shows a corner triangle, no text.
    if (button.getComponentID() == "uiScaleButton")
    {
        juce::Path triangle;
        // Right-angled triangle in the bottom-right corner, 2 scaled pixels in from the edges.
        triangle.addTriangle (2.0f * s, h - 2.0f * s, w - 2.0f * s, h - 2.0f * s, w - 2.0f * s, 2.0f * s);
        g.fillPath (triangle);
        return;
    }

    if (look.closeAction)
    {
        // The cross spans the button less a 6-pixel scaled margin on each side, never negative.
        const auto m = 6.0f * s;
        const auto crossWidth = juce::jmax (0.0f, w - 12.0f * s);
        const auto crossHeight = juce::jmax (0.0f, h - 12.0f * s);
        juce::Path cross;
        cross.startNewSubPath (m, m);
        cross.lineTo (m + crossWidth, m + crossHeight);
        cross.startNewSubPath (m + crossWidth, m);
        cross.lineTo (m, m + crossHeight);
        // Stroke at least one pixel wide, with rounded ends.
        g.strokePath (cross, juce::PathStrokeType ((float) juce::jmax (1, r (1.35f * s)), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
        return;
    }

    // Four scaled pixels of side padding and one above and below, clamped so the text box is never
    // negative.
    const auto padX = r (4.0f * s);
    const auto padY = r (s);
    g.setFont (makeEditorFont (10.0f * s, lookproperties::readBool (button, "plainButtonText", false) ? juce::Font::plain
                                                                                                   : juce::Font::bold));
    // One line, upper case, squeezed to 75% width at most before it is cut.
    g.drawFittedText (button.getButtonText().toUpperCase(),
                      { padX, padY, juce::jmax (0, button.getWidth() - 2 * padX), juce::jmax (0, button.getHeight() - 2 * padY) },
                      juce::Justification::centred, 1, 0.75f);
}
