// Status overlays of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Any target other than matrix maps to the BIN overlay.
SampleStatusOverlay& Editor::getSampleStatusOverlay (SampleStatusOverlayTarget target)
{
    return target == SampleStatusOverlayTarget::matrix ? matrixStatusOverlay : binStatusOverlay;
}

juce::Rectangle<int> Editor::getSampleStatusOverlayRepaintArea (SampleStatusOverlayTarget target) const
{
    // The margin grows with the preset, 8 by default, 12 at preset 1, 16 at preset 2, and clipping
    // to the local bounds keeps the repaint inside the editor.
    const auto margin = appliedUiScalePreset == 1 ? 12 : (appliedUiScalePreset == 2 ? 16 : 8);
    const auto area = target == SampleStatusOverlayTarget::matrix ? matrixBounds : binListBounds;
    return area.expanded (margin).getIntersection (getLocalBounds());
}

void Editor::showSampleStatusOverlay (SampleStatusOverlayTarget target, const juce::String& text)
{
    // Empty text leaves any overlay already showing untouched.
    if (text.isEmpty())
        return;

    auto& overlay = getSampleStatusOverlay (target);
    overlay.text = text;
    // Alpha restarts at zero with a fresh countdown, 2.2 seconds for the matrix and 2.4 for the
    // BIN, so a new message replaces the one shown on that target.
    overlay.alpha = 0.0f;
    overlay.secondsLeft = target == SampleStatusOverlayTarget::matrix ? 2.2f : 2.4f;
    overlay.visible = true;

    // An area wholly outside the editor clips to empty, and then nothing is repainted.
    if (const auto area = getSampleStatusOverlayRepaintArea (target); ! area.isEmpty())
        repaint (area);
}

void Editor::updateSampleStatusOverlays() {}
void Editor::paintOverChildren (juce::Graphics&) {}
void Editor::drawSampleStatusOverlay (juce::Graphics&, juce::Rectangle<int>, const juce::String&, float) const {}
