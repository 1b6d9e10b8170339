// Knob look-and-feel of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Forwards every geometry and angle argument unchanged to LookAndFeel_V4, so knobs with this look
// draw exactly as the stock V4 rotary slider.
void Editor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle,
                                                float rotaryEndAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                            rotaryEndAngle, slider);
}
