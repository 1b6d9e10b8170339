// Matrix change snapshots and cell flashes of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

Editor::MatrixFileSnapshot Editor::captureVisibleMatrixFiles (int) const { return {}; }
void Editor::flashChangedMatrixCells (const MatrixFileSnapshot&, int) {}
// The velocity columns of the active slot holding at least one occupied cell (missing or disabled ones count),
// as first..end with end exclusive.
bool Editor::getLoadedMatrixVelocityStepRange (int& first, int& end) const
{
    first = 0;
    end = 0;

    const auto slot = NewProjectAudioProcessor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    auto lowest = NewProjectAudioProcessor::matrixVelocityColumns;
    auto highest = -1;

    for (int column = 0; column < NewProjectAudioProcessor::matrixVelocityColumns; ++column)
    {
        for (int row = 0; row < NewProjectAudioProcessor::matrixRoundRobinRows; ++row)
        {
            if (audioProcessor.getCellInfo (slot, column, row).occupied)
            {
                lowest = juce::jmin (lowest, column);
                highest = juce::jmax (highest, column);
                break;
            }
        }
    }

    if (lowest > highest)
        return false;

    first = lowest;
    end = highest + 1;
    return true;
}
