// Control-button look-and-feel of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Passes every argument unchanged to LookAndFeel_V4, so a control button's background comes out
// exactly as the stock V4 look draws it, with the colour, highlight and pressed flags as the
// caller gave them.
void Editor::ControlButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                             const juce::Colour& backgroundColour,
                                                             bool shouldDrawButtonAsHighlighted,
                                                             bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                shouldDrawButtonAsDown);
}

// The text follows the same rule: the stock V4 drawing gets the button and both state flags as
// they arrive.
void Editor::ControlButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
