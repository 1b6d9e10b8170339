// Browser popup-menu look of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Highlighted rows get the normal text colour at a low alpha as their background, and highlighted
// text and header text share a single colour.
Editor::SampleBrowserPopupLookAndFeel::SampleBrowserPopupLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF171612));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFD5BF7A));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x29D5BF7A));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFF6F1E2));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFFF6F1E2));
}
