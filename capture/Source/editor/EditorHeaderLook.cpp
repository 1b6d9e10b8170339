// Header look-and-feel of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using HeaderLook = Editor::HeaderControlLookAndFeel;

namespace
{
    const juce::Colour untoggledFill { 0x9e020304 };
    constexpr float dimmedOutlineAlpha = 0.32f;
    constexpr float dimmedTextAlpha = 0.42f;

    // What a control asks of the look through its properties; a missing one takes its default.
    struct ButtonStyle
    {
        explicit ButtonStyle (const juce::Component& control)
        {
            const auto& properties = control.getProperties();
            uiScale = (double) properties.getWithDefault ("uiScale", 1.0);
            scaleCornerWithUi = (bool) properties.getWithDefault ("scaleCornerWithUi", false);
            buttonCornerSize = (double) properties.getWithDefault ("buttonCornerSize", 3.0);
            activeFillAlpha = (double) properties.getWithDefault ("activeFillAlpha", 0.14);
            transparentFill = (bool) properties.getWithDefault ("transparentFill", false);
            borderUsesButtonColour = (bool) properties.getWithDefault ("borderUsesButtonColour", false);
            hoverFillAlpha = (double) properties.getWithDefault ("hoverFillAlpha", 0.13);
            pressedFillAlpha = (double) properties.getWithDefault ("pressedFillAlpha", 0.22);
            borderAlpha = (double) properties.getWithDefault ("borderAlpha", 0.88);
            forceDimmed = (bool) properties.getWithDefault ("forceDimmed", false);
        }

        double uiScale, buttonCornerSize, activeFillAlpha, hoverFillAlpha, pressedFillAlpha, borderAlpha;
        bool scaleCornerWithUi, transparentFill, borderUsesButtonColour, forceDimmed;
    };

    // The control's bounds less half a pixel on every side, so a 1-pixel outline lies on whole pixels.
    juce::Rectangle<float> controlArea (const juce::Component& control)
    {
        return control.getLocalBounds().toFloat().reduced (0.5f);
    }
}

HeaderLook::HeaderControlLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff050604));
    setColour (juce::PopupMenu::textColourId, optionsGold);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, optionsGold.withAlpha ((juce::uint8) 0x33));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfff6f1e2));
}

void HeaderLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const ButtonStyle style (button);
    // Example: with buttonCornerSize 3, scaleCornerWithUi set and uiScale 1.5, the corner is 4.5;
    // without scaleCornerWithUi it stays 3 at any scale.
    const auto corner = (float) (style.buttonCornerSize * (style.scaleCornerWithUi ? style.uiScale : 1.0));
    // A forceDimmed button is drawn like a disabled one even while it still takes clicks; this
    // flag gates both the hover/pressed wash and the full-strength outline.
    const auto active = button.isEnabled() && ! style.forceDimmed;
    // The accent colours the off-state outline and the hover and pressed washes. It is a fixed
    // blue unless the control asks for its own buttonColourId.
    const auto accent = style.borderUsesButtonColour ? button.findColour (juce::TextButton::buttonColourId) : controlBlue;
    const auto area = controlArea (button);
    juce::Colour outline;

    // The on-state ignores transparentFill and enablement. It always fills with buttonOnColourId
    // at activeFillAlpha and outlines at 0.92 of that colour, so a disabled toggled button is not
    // dimmed here.
    if (button.getToggleState())
    {
        // The on-state shows whatever the fill and enablement say.
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        g.setColour (on.withMultipliedAlpha ((float) style.activeFillAlpha));
        g.fillRoundedRectangle (area, corner);
        outline = on.withMultipliedAlpha (0.92f);
    }
    else
    {
        // Off-state outline: the accent at borderAlpha while active, at the fixed dimmed
        // multiplier otherwise.
        outline = accent.withMultipliedAlpha (active ? (float) style.borderAlpha : dimmedOutlineAlpha);

        if (! style.transparentFill)
        {
            g.setColour (untoggledFill);
            g.fillRoundedRectangle (area, corner);
        }
    }

    // The wash goes over either state's fill, but only on an active button. Pressed wins over
    // hover, so a held button uses pressedFillAlpha even while highlighted.
    if (active && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown))
    {
        const auto fillAlpha = (float) (shouldDrawButtonAsDown ? style.pressedFillAlpha : style.hoverFillAlpha);

        // Setting hoverFillAlpha or pressedFillAlpha to 0 on a control turns that wash off.
        if (fillAlpha > 0.0f)
        {
            g.setColour (accent.withMultipliedAlpha (fillAlpha));
            g.fillRoundedRectangle (area, corner);
        }
    }

    // The outline comes last so that no fill or wash covers it.
    g.setColour (outline);
    g.drawRoundedRectangle (area, corner, 1.0f);
}

// Example: a 28 px button gives 28 × 0.43 = 12.04; heights below about 23 clamp to 10 and above
// about 37 clamp to 16.
juce::Font HeaderLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 10 up to a height of 23, 16 from a height of 38.
    return juce::Font (juce::jlimit (10.0f, 16.0f, (float) buttonHeight * 0.43f), juce::Font::bold);
}

// About two sevenths of the height, never under 1 px. A 14 px button gets 4 px of padding on each
// side.
float HeaderLook::iconPadding (float buttonHeight) noexcept
{
    return juce::jmax (1.0f, buttonHeight * 0.2857143f);
}

// Example for a 14 × 14 help button: pad 4, text box {4, 4, 6, 6}, font height max(6, 6 × 1.35 =
// 8.1) = 8.1. Icon and help text share iconPadding, so both shrink with the button alike.
HeaderLook::HelpTextLayout HeaderLook::helpTextLayout (int buttonWidth, int buttonHeight) noexcept
{
    const auto pad = iconPadding ((float) buttonHeight);
    const auto textHeight = juce::roundToInt (juce::jmax (0.0f, (float) buttonHeight - 2.0f * pad));
    const auto inset = juce::roundToInt (pad);
    return { { inset, inset, juce::roundToInt (juce::jmax (0.0f, (float) buttonWidth - 2.0f * pad)), textHeight },
             juce::jmax (6.0f, (float) textHeight * 1.35f) };
}

void HeaderLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const ButtonStyle style (button);
    const auto dimmed = style.forceDimmed || ! button.isEnabled();
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (dimmed ? dimmedTextAlpha : 1.0f);
    g.setColour (colour);

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // Buttons are told apart by component ID. The scale button's text is cleared when a preset is
    // applied, and it shows only this drawn icon.
    if (button.getComponentID() == "uiScaleButton")
    {
        // A magnifier: a ring in the upper left of the padded area and a handle to its lower right corner.
        const auto pad = iconPadding (h);
        const auto aw = juce::jmax (0.0f, w - 2.0f * pad);
        const auto ah = juce::jmax (0.0f, h - 2.0f * pad);
        // The ring is 0.58 of the padded area, centred, then moved up-left by 0.08 of it. For a 14
        // px square: pad 4, aw 6, so the ring is 3.48 wide at x = 4 + 1.26 − 0.48 = 4.78.
        const juce::Rectangle<float> ring (pad + 0.5f * (aw - 0.58f * aw) - 0.08f * aw,
                                           pad + 0.5f * (ah - 0.58f * ah) - 0.08f * ah,
                                           0.58f * aw, 0.58f * ah);
        juce::Path icon;
        icon.addEllipse (ring);
        icon.startNewSubPath (ring.getX() + 0.84f * ring.getWidth(), ring.getY() + 0.84f * ring.getHeight());
        icon.lineTo (pad + 0.92f * aw, pad + 0.92f * ah);
        // The stroke follows the padded height and is never thinner than 1 px.
        g.strokePath (icon, juce::PathStrokeType (juce::jmax (1.0f, 0.13f * ah), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        return;
    }

    if (button.getComponentID() == "helpButton")
    {
        const auto layout = helpTextLayout (button.getWidth(), button.getHeight());
        g.setFont (juce::Font (layout.fontHeight, juce::Font::bold));
        // Help text may shrink to half width to fit its small square.
        g.drawFittedText (button.getButtonText(), layout.box, juce::Justification::centred, 1, 0.5f);
        return;
    }

    // Other buttons get upper-case text in a box inset 4 px left and right and 2 px top and
    // bottom. It may be squeezed to 0.75 before it is cut.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText().toUpperCase(), 4, 2, juce::jmax (0, button.getWidth() - 8),
                      juce::jmax (0, button.getHeight() - 4), juce::Justification::centred, 1, 0.75f);
}

void HeaderLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Labels dim with the same text multiplier as buttons, but only on disablement; forceDimmed
    // does not apply to them.
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : dimmedTextAlpha));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), 3, 0, juce::jmax (0, label.getWidth() - 6), juce::jmax (0, label.getHeight()),
                      label.getJustificationType(), 1, 0.78f);
}

juce::Font HeaderLook::getLabelFont (juce::Label&)
{
    // A fixed 9 px that does not follow the uiScale property.
    return juce::Font (9.0f, juce::Font::plain);
}
