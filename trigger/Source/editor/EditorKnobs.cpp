// Knob and live-mode button components of the plug-in editor.
#include "PluginEditor.h"

#include "editor/EditorMetrics.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;

// A press is a click until the pointer has been about 4 px away from where it went down; the slider turns
// with the drag either way.
void Editor::AnimatedKnobSlider::mouseDown (const juce::MouseEvent& e)
{
    clickArmed = true;
    juce::Slider::mouseDown (e);
}

void Editor::AnimatedKnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto moved = e.mouseDownPosition - e.position;

    if (editormetrics::r (std::hypot (moved.x, moved.y)) >= 4)
        clickArmed = false;

    juce::Slider::mouseDrag (e);
}

void Editor::AnimatedKnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (clickArmed && onClick)
        onClick (*this);

    clickArmed = false;
}

// The icon keeps a margin in proportion to the button, over the background the button look draws.
juce::Rectangle<float> Editor::LiveModeDrawableButton::getImageBounds() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto margin = juce::jmax (0.18f * juce::jmin (w, h), 2.0f);
    return { margin, margin, juce::jmax (w - 2.0f * margin, 0.0f), juce::jmax (h - 2.0f * margin, 0.0f) };
}
