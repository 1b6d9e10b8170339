// Main panel painting: background and header display of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::paint (juce::Graphics& g)
{
    // The dark base keeps the panel opaque when no background image decoded.
    g.fillAll (juce::Colour (0xff0b0d10));

    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The image is stretched over the whole local bounds.
        g.drawImage (backgroundImage, getLocalBounds().toFloat());
    }

    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, toScaled (logoBounds).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void Editor::paintOverChildren (juce::Graphics&) {}

juce::Colour Editor::getSlotColour (int) const
{
    // Every slot gets controlBlue, whatever its index.
    return controlBlue;
}
