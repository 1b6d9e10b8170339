// Knob and live-mode button components of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Each mouse override hands the event straight to juce::Slider, so a knob drags as a plain slider.
void Editor::AnimatedKnobSlider::mouseDown (const juce::MouseEvent& e) { juce::Slider::mouseDown (e); }
void Editor::AnimatedKnobSlider::mouseDrag (const juce::MouseEvent& e) { juce::Slider::mouseDrag (e); }
void Editor::AnimatedKnobSlider::mouseUp (const juce::MouseEvent& e) { juce::Slider::mouseUp (e); }

// Image bounds are the stock DrawableButton ones.
juce::Rectangle<float> Editor::LiveModeDrawableButton::getImageBounds() const
{
    return juce::DrawableButton::getImageBounds();
}
