// Tooltips of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::TooltipBubble::paint (juce::Graphics&) {}

bool Editor::getTooltipForPoint (juce::Point<int>, TooltipTarget&) const { return false; }
void Editor::updateTooltipBubble (juce::Point<int>) {}

juce::Font Editor::getTooltipFont (float scale)
{
    return juce::Font (9.0f * juce::jlimit (1.0f, 2.0f, scale), juce::Font::plain);
}

juce::StringArray Editor::wrapTooltipText (const juce::String& text, const juce::Font&, int)
{
    return juce::StringArray (text);
}
