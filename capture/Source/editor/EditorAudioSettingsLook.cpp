// Look of the capture editor's audio settings panel.
#include "editor/EditorAudioSettings.h"
#include "EditorFont.h"

using SettingsLook = MinimalAudioSettingsLookAndFeel;

juce::uint8 SettingsLook::alphaOf (float fraction) noexcept
{
    if (! (fraction > 0.0f))
        return 0;

    if (fraction >= 1.0f)
        return 0xff;

    return (juce::uint8) juce::roundToInt (fraction * 255.0f);
}

void SettingsLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // Inset by half a pixel so the 1 px outline stays crisp.
    const auto bounds = button.getLocalBounds().toFloat();
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                       juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    // Dark fill.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x85));
    g.fillRoundedRectangle (area, 3.0f);

    // A gold wash while hovered or pressed.
    const auto overlay = down ? 0.2f : (highlighted ? 0.13f : 0.0f);

    if (overlay > 0.0f)
    {
        g.setColour (optionsGold.withAlpha (alphaOf (overlay)));
        g.fillRoundedRectangle (area, 3.0f);
    }

    // Outline, faint when disabled.
    g.setColour (optionsGold.withAlpha ((juce::uint8) (button.isEnabled() ? 0xeb : 0x52)));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);
}

juce::Font SettingsLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return makeEditorFont (juce::jmin ((float) buttonHeight * 0.48f, 11.5f), juce::Font::bold);
}

void SettingsLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withAlpha ((juce::uint8) (button.isEnabled() ? 0xff : 0x57)));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawFittedText (button.getButtonText(),
                      { 5, 1, juce::jmax (0, button.getWidth() - 10), juce::jmax (0, button.getHeight() - 2) },
                      juce::Justification::centred, 1, 0.78f);
}

float SettingsLook::scaleOf (const juce::Component& component) noexcept
{
    return juce::jlimit (1.0f, 2.0f, (float) component.getProperties().getWithDefault ("uiScale", 1.0));
}

void SettingsLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // Box, font and text inset at the panel's scale, like its labels; the box within the toggle's height (its row
    // is lower than the box), so that no edge of it is cut off. The box is never drawn pressed.
    const auto s = scaleOf (button);
    const auto box = juce::jmin (16.0f * s, (float) button.getHeight());
    drawTickBox (g, button, 0.0f, ((float) button.getHeight() - box) / 2.0f, box, box, button.getToggleState(),
                 button.isEnabled(), highlighted, false);

    const auto textX = juce::roundToInt (24.0f * s);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (makeEditorFont (11.5f * s, juce::Font::bold));
    g.drawFittedText (button.getButtonText(), { textX, 0, juce::jmax (0, button.getWidth() - textX), button.getHeight() },
                      juce::Justification::centredLeft, 1, 0.82f);
}

void SettingsLook::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                        bool enabled, bool highlighted, bool)
{
    // Corner, outline and the tick's inset grow with a box larger than the 16 px one.
    const juce::Rectangle<float> box (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const auto a = enabled ? 1.0f : 0.34f;
    const auto k = juce::jmax (1.0f, juce::jmin (w, h) / 16.0f);

    // Dark fill.
    g.setColour (juce::Colours::black.withAlpha (alphaOf (0.54f * a)));
    g.fillRoundedRectangle (box, 3.0f * k);

    // A gold wash while hovered.
    if (highlighted)
    {
        g.setColour (optionsGold.withAlpha (alphaOf (0.12f * a)));
        g.fillRoundedRectangle (box, 3.0f * k);
    }

    // Outline, brighter when ticked.
    g.setColour (optionsGold.withAlpha (alphaOf ((ticked ? 0.92f : 0.46f) * a)));
    g.drawRoundedRectangle (box, 3.0f * k, 1.2f * k);

    if (ticked)
    {
        const auto tick = getTickShape (0.72f);
        g.setColour (optionsGold.withAlpha (alphaOf (0.96f * a)));
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4.5f * k), false));
    }
}

void SettingsLook::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                         juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();

    // Dark fill, fainter when disabled, with a gold wash while pressed.
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (enabled ? 0x94 : 0x47)));
    g.fillRoundedRectangle (area, 3.0f);

    if (isButtonDown)
    {
        g.setColour (optionsGold.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (area, 3.0f);
    }

    // Outline, full gold with keyboard focus.
    g.setColour (box.hasKeyboardFocus (true) ? optionsGold : optionsGold.withAlpha ((juce::uint8) 0xc2));
    g.drawRoundedRectangle (area, 3.0f, 1.2f);

    // The arrow.
    const auto cx = (float) width - 17.0f;
    const auto cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 3.5f, cy - 1.5f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 3.5f, cy - 1.5f);

    g.setColour (optionsGold.withAlpha ((juce::uint8) (enabled ? 0xf2 : 0x47)));
    g.strokePath (arrow, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font SettingsLook::getComboBoxFont (juce::ComboBox& box)
{
    return makeEditorFont (juce::jlimit (8.5f, 21.0f, (float) box.getHeight() * 0.56f), juce::Font::bold);
}

void SettingsLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto left = juce::jmax (8, juce::roundToInt ((float) box.getHeight() * 0.33f));
    const auto width = box.getWidth() - (juce::roundToInt ((float) box.getHeight() * 1.45f) + left);
    label.setBounds (left, 0, juce::jmax (0, width), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}
