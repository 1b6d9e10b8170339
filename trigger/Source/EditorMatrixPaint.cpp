// Matrix view painting of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::paint (juce::Graphics& g)
{
    // Black fill first, so an invalid background image still leaves a filled editor.
    g.fillAll (juce::Colours::black);

    if (backgroundImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (backgroundImage, getLocalBounds().toFloat());
    }

    // The fixed 156 by 46 logo box goes through scaledRect, so it grows with the UI scale.
    if (logoDrawable != nullptr)
        logoDrawable->drawWithin (g, scaledRect ({ logoPosition.x, logoPosition.y, 156, 46 }).toFloat(),
                                  juce::RectanglePlacement::centred, 1.0f);
}

// Every slot and state gets one colour.
juce::Colour Editor::getMatrixSlotColour (int, bool) const
{
    return juce::Colour (0xFFD5BF7A);
}
