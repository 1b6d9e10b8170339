// Main panel painting: slot rows and input meter of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::drawSlotContent (juce::Graphics&, int, bool) {}
void Editor::drawSlotSoloMuteButton (juce::Graphics&, juce::Rectangle<int>, juce::StringRef, juce::Colour, bool, float) {}
juce::Path Editor::createActiveSlotPath (int, float) const { return {}; }
