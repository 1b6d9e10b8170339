// Places, favourites and path bar of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::SampleBrowserPathBar::paint (juce::Graphics&) {}

void Editor::SampleBrowserPathBar::mouseUp (const juce::MouseEvent&)
{
    // A path bar with no click handler ignores the release.
    if (onClick)
        onClick();
}

void Editor::SampleBrowserPathBar::setPathText (const juce::String& text)
{
    // Only a real change of text is stored and repainted, so setting the same path again costs no
    // repaint.
    if (text != pathText)
    {
        pathText = text;
        repaint();
    }
}

void Editor::showSampleBrowserPlacesMenu() {}
void Editor::showSampleBrowserPathMenu() {}
void Editor::updateSampleBrowserFavoriteHover (juce::Point<int>) {}
