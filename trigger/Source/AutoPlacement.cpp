/*
 * Copies occupied cells into a fresh matrix state in their given order, and changes a slot's
 * automatic priority under the matrix lock, with an undo snapshot taken first.
 */
#include "PluginProcessor.h"

bool NewProjectAudioProcessor::buildAutoMatrixStateFromCells (std::vector<MatrixCell> cells, MatrixAutoPriority,
                                                              MatrixState& result, juce::String*) const
{
    // Interim placement: cells keep their order, column by column.
    MatrixState placed;
    size_t next = 0;
    for (auto& cell : cells)
    {
        if (! cell.occupied || cell.layer == nullptr)
            continue;
        // More placeable cells than the state holds fails, and result is left untouched.
        if (next >= placed.cells.size())
            return false;
        cell.enabled = true;
        cell.source = MatrixMappingSource::automatic;
        placed.cells[next++] = std::move (cell);
    }
    result = std::move (placed);
    return true;
}

void NewProjectAudioProcessor::setAutoPriority (int slot, MatrixAutoPriority priority)
{
    bool replaced = false;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];
        // An unchanged priority returns before the snapshot, so repeats add no undo step.
        if (priority == target.priority)
            return;
        pushMatrixUndoSnapshotLocked (target);
        target.priority = priority;
    }
    if (replaced)
        runMatrixPublicationSequence();
}
