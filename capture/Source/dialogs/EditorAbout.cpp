// About overlay of the capture editor: opened by the logo, faded by the refresh timer, closed by any click on it.
#include "PluginEditor.h"
#include "EditorFont.h"
#include "StandaloneApp.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // A colour's alpha scaled by the fade: min(255, round(255 x fraction x f)).
    juce::Colour faded (juce::uint32 rgb, float fraction, float f)
    {
        const auto alpha = juce::jmin (255, juce::roundToInt (255.0f * fraction * f));
        return juce::Colour (rgb).withAlpha ((juce::uint8) alpha);
    }
}

void Editor::openAboutOverlay()
{
    if (aboutOverlayOpen)
        return;

    aboutOverlayOpen = true;
    aboutOverlay.setVisible (true);
    aboutOverlay.toFront (false);
    aboutOverlay.repaint();
}

void Editor::AboutOverlayComponent::mouseDown (const juce::MouseEvent&)
{
    // Every click on it lands here, header and footer included; the timer fades it out and hides it.
    if (editor.aboutOverlayOpen)
    {
        editor.aboutOverlayOpen = false;
        repaint();
    }
}

void Editor::AboutOverlayComponent::paint (juce::Graphics& g)
{
    // Logical units of the 700 x 304 canvas from here on.
    g.addTransform (juce::AffineTransform::scale (scaleForPreset (editor.appliedUiScalePreset)));

    // Nothing to draw over an empty body or before the fade-in starts.
    const auto body = editor.bodyBounds;
    const auto f = juce::jlimit (0.0f, 1.0f, editor.aboutOverlayAlpha);

    if (body.getWidth() <= 0 || body.getHeight() <= 0 || ! (f > 0.0f))
        return;

    // The header and footer stay undimmed.
    g.setColour (faded (0x000000, 0.72f, f));
    g.fillRect (body);

    // The panel, inset from the body.
    auto panel = body.toFloat();
    panel = panel.withSizeKeepingCentre (juce::jmax (0.0f, panel.getWidth() - 36.0f), juce::jmax (0.0f, panel.getHeight() - 28.0f));
    panel = panel.withSizeKeepingCentre (juce::jmax (0.0f, panel.getWidth() - 28.0f), juce::jmax (0.0f, panel.getHeight() - 16.0f));
    g.setColour (faded (0xf2e8d1, 0.18f, f));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (faded (0xd5bf7a, 0.45f, f));
    g.drawRoundedRectangle (panel, 10.0f, 1.0f);

    // The content area inside the panel.
    const juce::Rectangle<int> content (juce::roundToInt (panel.getX()) + 16, juce::roundToInt (panel.getY()) + 14,
                                        juce::jmax (juce::roundToInt (panel.getWidth()) - 32, 0),
                                        juce::jmax (juce::roundToInt (panel.getHeight()) - 28, 0));

    // The logo row.
    const auto logoRow = content.withHeight (juce::jmin (38, content.getHeight()));

    if (editor.logoDrawable != nullptr)
        editor.logoDrawable->drawWithin (g, logoRow.toFloat(), juce::RectanglePlacement::centred, f);

    // The version line under the logo.
    const auto gap = juce::jmin (8, content.getHeight() - logoRow.getHeight());
    const juce::Rectangle<int> versionRow (content.getX(), content.getY() + logoRow.getHeight() + gap, content.getWidth(),
                                           juce::jmin (content.getHeight() - logoRow.getHeight() - gap, 20));
    g.setColour (faded (0xf6f1e2, 0.95f, f));
    g.setFont (makeEditorFont (12.0f));
    g.drawFittedText ("Version " + juce::String (pendrelApplicationVersion), versionRow, juce::Justification::centred, 1);
}
