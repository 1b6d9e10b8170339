// Matrix change snapshots and cell flashes of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// The full path of every occupied cell of a slot's playing matrix, empty for the others; one hold of the
// matrix lock for the whole slot.
Editor::MatrixFileSnapshot Editor::captureVisibleMatrixFiles (int slot) const
{
    MatrixFileSnapshot files;
    const std::lock_guard<std::mutex> lock (audioProcessor.matrixMutex);
    const auto& cells = audioProcessor.matrixSlots[(size_t) NewProjectAudioProcessor::slotFromArgument (slot)].playingState().cells;

    for (size_t index = 0; index < files.size(); ++index)
        if (cells[index].occupied)
            files[index] = cells[index].file.getFullPathName();

    return files;
}

// Lights every cell that received a file, or another file, since `before`. The comparison is exact: on Linux
// two paths differing in case name two files. Emptied cells and a reload of the same files light nothing.
void Editor::flashChangedMatrixCells (const MatrixFileSnapshot& before, int slot)
{
    const auto after = captureVisibleMatrixFiles (slot);
    bool changed = false;

    for (size_t index = 0; index < after.size(); ++index)
    {
        if (after[index].isNotEmpty() && after[index] != before[index])
        {
            matrixCellFlash[index] = 1.0f;
            changed = true;
        }
    }

    if (! changed)
        return;

    ensureMatrixRangeVisibleColumns (0);
    repaint (matrixBounds);
}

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
