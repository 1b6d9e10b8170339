// Main panel painting: take matrix and steppers of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

juce::Rectangle<float> Editor::getCellBounds (juce::Rectangle<int>, int, int) const { return {}; }
juce::Colour Editor::matrixCellColour (int, float, float) const { return controlBlue; }
void Editor::drawStepperPanel (juce::Graphics&, juce::Rectangle<int>, const juce::String&, int, bool) {}
