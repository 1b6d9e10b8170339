// Mouse, hover and help hints of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::mouseMove (const juce::MouseEvent&) {}
void Editor::mouseExit (const juce::MouseEvent&) {}

void Editor::mouseDown (const juce::MouseEvent& event)
{
    // The event is converted to logical coordinates, the space that logoBounds and
    // learnButtonBounds use.
    const auto point = toLogical (event.position);

    // Only one action runs per click, in this order: the About overlay (only when the logo
    // loaded), then the noise-floor learn, then a cell preview.
    if (logoDrawable != nullptr && logoBounds.toFloat().contains (point))
    {
        openAboutOverlay();
        return;
    }

    if (learnButtonBounds.toFloat().contains (point))
    {
        requestNoiseFloorLearn();
        return;
    }

    previewMatrixCellAt (point, true);
}

void Editor::mouseDrag (const juce::MouseEvent& event)
{
    // A left-button drag previews each cell it crosses; isClick false skips replaying the cell
    // that is already playing.
    if (event.mods.isLeftButtonDown())
        previewMatrixCellAt (toLogical (event.position), false);
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    // Forgetting the last cell makes the next press or drag over it play again.
    lastPreviewedColumn = -1;
    lastPreviewedRow = -1;
}

void Editor::handleHelpButtonClicked() {}

void Editor::updateHelpTooltip (juce::Point<float> logicalPosition)
{
    helpHintPosition = logicalPosition;
}
