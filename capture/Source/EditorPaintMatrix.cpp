// Main panel painting: take matrix and steppers of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::paintSteppers (juce::Graphics& g)
{
    // Each panel shows its slider's value cut to an int; the sliders are hidden children that only
    // hold the values.
    drawStepperPanel (g, velocityStepperBounds, "VELOCITY", (int) velocitySlider.getValue(), velocityStepperHovered);
    drawStepperPanel (g, roundRobinStepperBounds, "ROUND-ROBIN", (int) roundRobinSlider.getValue(), roundRobinStepperHovered);
    drawStepperPanel (g, retriggerStepperBounds, "RETRIGGER", (int) retriggerSlider.getValue(), retriggerStepperHovered);
}

void Editor::paintTakeMatrix (juce::Graphics&) {}
juce::Rectangle<float> Editor::getCellBounds (juce::Rectangle<int>, int, int) const { return {}; }
// Every cell gets controlBlue, whatever its arguments.
juce::Colour Editor::matrixCellColour (int, float, float) const { return controlBlue; }
void Editor::drawStepperPanel (juce::Graphics&, juce::Rectangle<int>, const juce::String&, int, bool) {}
