// Layout and UI scaling of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Preset 1 gives 1.5, preset 2 gives 2.0; any other value, negative included, falls back to 1.0.
float Editor::scaleForPreset (int preset) noexcept
{
    return preset == 1 ? 1.5f : (preset == 2 ? 2.0f : 1.0f);
}

void Editor::resized() {}
void Editor::refreshScaledComponentMetrics() {}

juce::Rectangle<int> Editor::scaledRect (juce::Rectangle<int> base) const
{
    const auto s = getUiScale();
    // Floors the top-left and ceils the bottom-right before taking differences, so the result
    // covers every touched pixel: at 1.5, {1, 1, 3, 3} gives x 1, right ceil(6) = 6, width 5.
    const auto x = (int) std::floor ((float) base.getX() * s);
    const auto y = (int) std::floor ((float) base.getY() * s);
    return { x, y, (int) std::ceil ((float) base.getRight() * s) - x, (int) std::ceil ((float) base.getBottom() * s) - y };
}

Editor::MatrixLayout Editor::computeMatrixLayout (juce::Rectangle<int>, float)
{
    return {};
}

float Editor::getComponentUiScale (const juce::Component& component)
{
    // A missing property reads as 1; any value is clamped into 1 to 2.
    return juce::jlimit (1.0f, 2.0f, (float) (double) component.getProperties().getWithDefault ("uiScale", 1.0));
}
