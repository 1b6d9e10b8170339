// UI-scale chooser of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// The three call-out box overrides forward to LookAndFeel_V4, so the scale chooser's box has the
// stock background, border width and corner size.
void Editor::UiScaleCalloutLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                                  const juce::Path& path, juce::Image& cachedImage)
{
    juce::LookAndFeel_V4::drawCallOutBoxBackground (box, g, path, cachedImage);
}

int Editor::UiScaleCalloutLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox& box)
{
    return juce::LookAndFeel_V4::getCallOutBoxBorderSize (box);
}

float Editor::UiScaleCalloutLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox& box)
{
    return juce::LookAndFeel_V4::getCallOutBoxCornerSize (box);
}

// Opening the overlay, choosing a preset and marking the overlay closed all do nothing, so these
// calls leave the UI scale as it was.
void Editor::setUiScaleOverlayOpen (bool) {}
void Editor::chooseUiScalePreset (int) {}
void Editor::markUiScaleOverlayClosed() {}
