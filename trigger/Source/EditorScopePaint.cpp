// Scope, meters and indicator painting of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::drawStatusIndicators (juce::Graphics&, juce::Rectangle<int>) {}
void Editor::drawScope (juce::Graphics&, juce::Rectangle<int>) {}
void Editor::drawGainMeters (juce::Graphics&, juce::Rectangle<int>) {}
