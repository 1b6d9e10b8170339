/*
 * Edits each slot's sample matrix, which keeps an automatic and a manual state, a mapping mode, a
 * priority and an undo stack, all guarded by matrixMutex. Each matrix edit takes the lock, checks
 * its input, pushes an undo snapshot and changes the state. After the lock is released it runs
 * runMatrixPublicationSequence and reports a kit change. Switching modes rebuilds the other state
 * instead, either by automatic placement or by merging files into the manual layout. Path
 * comparison and sorting helpers, plus per-slot mute and velocity-range atomics, complete the
 * file.
 */
#include "PluginProcessor.h"

#include <algorithm>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // True when at least one cell is occupied, so an empty or all-free state gives false.
    bool hasOccupiedCell (const Processor::MatrixState& state)
    {
        return std::any_of (state.cells.begin(), state.cells.end(), [] (const Processor::MatrixCell& c) { return c.occupied; });
    }

    // Uses the processor's isMissingCell as the test; when this is true, a switch to automatic
    // mode copies the manual state as it is instead of re-placing it.
    bool hasUnplayableOccupiedCell (const Processor::MatrixState& state)
    {
        return std::any_of (state.cells.begin(), state.cells.end(), Processor::isMissingCell);
    }

    // Lists the occupied cells' full paths in sorted order, skipping occupied cells whose path is
    // empty, so two states compare equal when they hold the same files wherever they sit.
    // Duplicates are kept, so a file in two cells differs from the same file in one.
    std::vector<juce::String> sortedOccupiedPaths (const Processor::MatrixState& state)
    {
        std::vector<juce::String> paths;
        for (const auto& cell : state.cells)
        {
            const auto path = cell.file.getFullPathName();
            if (cell.occupied && path.isNotEmpty())
                paths.push_back (path);
        }
        std::sort (paths.begin(), paths.end());
        return paths;
    }

    // Files present in both matrices keep their manual place; the other automatic cells fill the free
    // places column by column.
    Processor::MatrixState mergeAutomaticIntoManual (const Processor::MatrixState& automaticState,
                                                     const Processor::MatrixState& manualState)
    {
        Processor::MatrixState merged;
        // Occupied automatic cells in automatic-state order, each used at most once and erased
        // when placed.
        std::vector<Processor::MatrixCell> remaining;

        for (const auto& cell : automaticState.cells)
            if (cell.occupied)
                remaining.push_back (cell);

        // Manual pass: each occupied manual place takes the first remaining automatic cell with
        // the exact same path and keeps the manual enabled flag. A manual cell whose file the
        // automatic state lacks leaves its place free in the result.
        for (size_t index = 0; index < manualState.cells.size(); ++index)
        {
            const auto& manualCell = manualState.cells[index];
            if (! manualCell.occupied)
                continue;

            const auto match = std::find_if (remaining.begin(), remaining.end(), [&] (const Processor::MatrixCell& c)
            {
                return Processor::isSameSampleFile (c.file, manualCell.file);
            });

            if (match == remaining.end())
                continue;

            auto placed = *match;
            placed.enabled = manualCell.enabled;
            placed.source = Processor::MatrixMappingSource::manual;
            merged.cells[index] = std::move (placed);
            // Erasing the match stops one automatic cell from filling two manual places; a file
            // held by two automatic cells can still fill two.
            remaining.erase (match);
        }

        // Fill pass, column by column with rows inside: with (0,0) taken and two cells left, they
        // land in (0,1) and (0,2) if those are free.
        auto next = remaining.begin();
        // Stops once the leftovers run out or every place has been visited; cells beyond the free
        // places are not placed.
        for (int column = 0; column < Processor::matrixVelocityColumns && next != remaining.end(); ++column)
        {
            for (int row = 0; row < Processor::matrixRoundRobinRows && next != remaining.end(); ++row)
            {
                auto& target = merged.at (column, row);
                if (target.occupied)
                    continue;

                target = *next++;
                // Newly placed cells are enabled whatever their automatic flag was.
                target.enabled = true;
                target.source = Processor::MatrixMappingSource::manual;
            }
        }

        return merged;
    }

    Processor::MatrixCellInfo infoOf (const Processor::MatrixCell& cell)
    {
        return cell; // the cell without its decoded sample
    }
}

// Exact text: Linux file systems tell letter case apart, so Kick.wav and kick.wav are two files.
bool NewProjectAudioProcessor::isSameSampleFilePath (const juce::String& a, const juce::String& b)
{
    return a == b;
}

bool NewProjectAudioProcessor::isSameSampleFile (const juce::File& a, const juce::File& b)
{
    // Compares full path names, so "/s/Kick.wav" and "/s/kick.wav" are two files.
    return isSameSampleFilePath (a.getFullPathName(), b.getFullPathName());
}

// Case-insensitive order first, exact comparison only as a tie-break: "Kick.wav" and "kick.wav"
// fold equal and compare() then orders them, so distinct paths never tie.
int NewProjectAudioProcessor::compareSampleFilePaths (const juce::String& a, const juce::String& b)
{
    if (const auto folded = a.compareIgnoreCase (b); folded != 0)
        return folded;

    return a.compare (b);
}

// The order of compareSampleFilePaths with each path's keys made once: its upper-case form and its own text, as
// UTF-8, whose byte order is the code point order (a folder of 20,000 files sorts in milliseconds).
void NewProjectAudioProcessor::sortSampleFilesByPath (juce::Array<juce::File>& files)
{
    // Keys are built once per file instead of once per comparison inside the sort.
    struct Keyed
    {
        std::string folded, exact;
        juce::File file;
    };

    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) files.size());
    for (const auto& file : files)
    {
        const auto& path = file.getFullPathName();
        keyed.push_back ({ path.toUpperCase().toStdString(), path.toStdString(), file });
    }

    std::sort (keyed.begin(), keyed.end(), [] (const Keyed& a, const Keyed& b)
               { return a.folded != b.folded ? a.folded < b.folded : a.exact < b.exact; });

    // The array is emptied and refilled in sorted order.
    files.clearQuick();
    for (auto& k : keyed)
        files.add (std::move (k.file));
}

void NewProjectAudioProcessor::pushMatrixUndoSnapshotLocked (MatrixSlotState& slot)
{
    // The snapshot holds both states, the mode and the priority, which is everything
    // undoMatrixEdit restores.
    slot.undoStack.push_back ({ slot.autoState, slot.manualState, slot.mode, slot.priority });

    // The oldest steps are dropped first, so the stack holds at most maxMatrixUndoSteps entries.
    while (slot.undoStack.size() > (size_t) maxMatrixUndoSteps)
        slot.undoStack.pop_front();
}

bool NewProjectAudioProcessor::isDecodedRateInForceLocked (double decodedAtRate) const noexcept
{
    // Called with matrixMutex held; the rate must match exactly.
    return sampleDecodingRate.load() == decodedAtRate;
}

bool NewProjectAudioProcessor::commitMatrixState (int slot, MatrixMappingMode mode, const MatrixState& state,
                                                  std::optional<double> decodedAtRate)
{
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        // A state decoded at a rate no longer in force is refused before any undo step, leaving
        // the slot unchanged.
        if (decodedAtRate.has_value() && ! isDecodedRateInForceLocked (*decodedAtRate))
            return false;

        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];
        pushMatrixUndoSnapshotLocked (target);
        // Only the state for the given mode is replaced; the other one is kept for switching back.
        target.mode = mode;
        (mode == MatrixMappingMode::manual ? target.manualState : target.autoState) = state;
    }

    // Publication and notification run after the lock scope closes, so matrixMutex is not held
    // during them.
    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

NewProjectAudioProcessor::MatrixMappingMode NewProjectAudioProcessor::getMatrixMode (int slot) const
{
    std::lock_guard<std::mutex> lock (matrixMutex);
    return matrixSlots[(size_t) slotFromArgument (slot)].mode;
}

NewProjectAudioProcessor::MatrixCellInfo NewProjectAudioProcessor::getCellInfo (int slot, int velocityColumn,
                                                                               int roundRobinRow) const
{
    // An out-of-range cell gives default info without taking the lock.
    if (! isValidMatrixCell (velocityColumn, roundRobinRow))
        return {};

    std::lock_guard<std::mutex> lock (matrixMutex);
    return infoOf (matrixSlots[(size_t) slotFromArgument (slot)].playingState().at (velocityColumn, roundRobinRow));
}

bool NewProjectAudioProcessor::clearMatrixCell (int slot, int velocityColumn, int roundRobinRow)
{
    if (! isValidMatrixCell (velocityColumn, roundRobinRow))
        return false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        // A free cell returns false with no undo step and no publication.
        if (! target.playingState().at (velocityColumn, roundRobinRow).occupied)
            return false;

        pushMatrixUndoSnapshotLocked (target);
        target.playingState().at (velocityColumn, roundRobinRow) = MatrixCell();
    }

    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

bool NewProjectAudioProcessor::clearMatrix (int slot)
{
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        // An empty matrix stays as it is: no edit, no UNDO step.
        if (! hasOccupiedCell (target.playingState()))
            return false;

        pushMatrixUndoSnapshotLocked (target);
        target.playingState() = MatrixState();
    }

    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

bool NewProjectAudioProcessor::toggleMatrixCellEnabled (int slot, int velocityColumn, int roundRobinRow)
{
    if (! isValidMatrixCell (velocityColumn, roundRobinRow))
        return false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        // Enabling is toggled only in manual mode and only on an occupied manual cell.
        if (target.mode != MatrixMappingMode::manual || ! target.manualState.at (velocityColumn, roundRobinRow).occupied)
            return false;

        pushMatrixUndoSnapshotLocked (target);
        auto& cell = target.manualState.at (velocityColumn, roundRobinRow);
        cell.enabled = ! cell.enabled;
    }

    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

std::pair<int, int> NewProjectAudioProcessor::getSampleMappingShape() const
{
    // The active slot is read before locking. The shape is the full grid when its playing state
    // has any occupied cell, else (0, 0).
    const auto slot = limitSlotIndex (activeSlot.load());

    std::lock_guard<std::mutex> lock (matrixMutex);
    return hasOccupiedCell (matrixSlots[(size_t) slot].playingState()) ? std::make_pair (matrixVelocityColumns, matrixRoundRobinRows)
                                                                       : std::make_pair (0, 0);
}

bool NewProjectAudioProcessor::undoMatrixEdit (int slot)
{
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        // With nothing to undo, nothing is published.
        if (target.undoStack.empty())
            return false;

        // Restores the newest snapshot. Undo pushes no snapshot of its own, so an undone step
        // cannot be redone from here.
        auto snapshot = std::move (target.undoStack.back());
        target.undoStack.pop_back();
        target.autoState = std::move (snapshot.autoState);
        target.manualState = std::move (snapshot.manualState);
        target.mode = snapshot.mode;
        target.priority = snapshot.priority;
    }

    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

void NewProjectAudioProcessor::toggleMatrixMappingMode (int slot)
{
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];
        const auto targetMode = target.mode == MatrixMappingMode::manual ? MatrixMappingMode::automatic
                                                                         : MatrixMappingMode::manual;

        // Pushed before any check, so every mode switch adds an undo step, even one that changes
        // no cell.
        pushMatrixUndoSnapshotLocked (target);

        if (targetMode == MatrixMappingMode::automatic)
        {
            // Going to automatic with every occupied manual cell playable: the cells are re-placed
            // using the slot's priority. If that build fails, the previous autoState stays.
            if (! hasUnplayableOccupiedCell (target.manualState))
            {
                std::vector<MatrixCell> cells;
                for (const auto& cell : target.manualState.cells)
                    if (cell.occupied)
                        cells.push_back (cell);

                MatrixState placed;
                if (buildAutoMatrixStateFromCells (std::move (cells), target.priority, placed, nullptr))
                    target.autoState = std::move (placed);
            }
            else
            {
                // With an unplayable cell present, the automatic state becomes an exact copy of
                // the manual one.
                target.autoState = target.manualState;
            }
        }
        else if (sortedOccupiedPaths (target.autoState) != sortedOccupiedPaths (target.manualState))
        {
            const bool manualEmpty = std::none_of (target.manualState.cells.begin(), target.manualState.cells.end(),
                                                   [] (const MatrixCell& c) { return c.occupied; });
            if (manualEmpty)
            {
                // An empty manual state takes the automatic layout whole, with its cells marked
                // manual.
                target.manualState = target.autoState;
                for (auto& cell : target.manualState.cells)
                    if (cell.occupied)
                        cell.source = MatrixMappingSource::manual;
            }
            else
            {
                target.manualState = mergeAutomaticIntoManual (target.autoState, target.manualState);
            }
        }

        target.mode = targetMode;
    }

    // A mode switch stops the voices but keeps the round-robin state.
    rebuildAudioSnapshotFromMatrixSlots();
    updateActiveLegacySampleSetSnapshot();
    // Set after both snapshots are rebuilt; the release store lets a thread that reads the flag
    // with acquire order see those rebuilds.
    playbackRuntimeResetPending.store (true, std::memory_order_release);
    stateChanged (statechanges::Kind::kit);
}

bool NewProjectAudioProcessor::moveMatrixCell (int slot, int fromColumn, int fromRow, int toColumn, int toRow, bool copy)
{
    // Out-of-range cells and a move onto itself are refused before locking.
    if (! isValidMatrixCell (fromColumn, fromRow) || ! isValidMatrixCell (toColumn, toRow)
        || (fromColumn == toColumn && fromRow == toRow))
        return false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        if (target.mode != MatrixMappingMode::manual || ! target.manualState.at (fromColumn, fromRow).occupied)
            return false;

        pushMatrixUndoSnapshotLocked (target);
        auto& from = target.manualState.at (fromColumn, fromRow);
        auto& to = target.manualState.at (toColumn, toRow);

        if (copy)
        {
            // A copy overwrites the target even when it is occupied, and leaves the source in
            // place.
            to = from;
            to.source = MatrixMappingSource::manual;
        }
        else if (to.occupied)
        {
            // Moving onto an occupied cell swaps the two, and both are then marked manual.
            std::swap (from, to);
            from.source = MatrixMappingSource::manual;
            to.source = MatrixMappingSource::manual;
        }
        else
        {
            // Moving onto a free cell leaves a default, free cell behind.
            to = std::move (from);
            to.source = MatrixMappingSource::manual;
            from = MatrixCell();
        }
    }

    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);
    return true;
}

void NewProjectAudioProcessor::setActiveSlot (int slot)
{
    // Stores the clamped index, and exchange hands back the old one in the same step.
    const auto previous = activeSlot.exchange (limitSlotIndex (slot));
    updateActiveLegacySampleSetSnapshot();

    // The slot shown is saved, but choosing it is no edit of the kit.
    if (previous != activeSlot.load())
        stateChanged (statechanges::Kind::view);
}

bool NewProjectAudioProcessor::toggleSlotMuted (int slot)
{
    auto& flag = slotMuted[limitSlotIndex (slot)];
    bool previous = flag.load (std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads previous with the current value, so the flip always
    // applies to the value actually stored; the result is the new muted state.
    while (! flag.compare_exchange_weak (previous, ! previous, std::memory_order_relaxed))
    {
    }
    stateChanged (statechanges::Kind::kit);
    return ! previous;
}

void NewProjectAudioProcessor::setSlotVelocityRange (int slot, float start, float end)
{
    const auto index = limitSlotIndex (slot);
    const auto previousStart = slotVelocityRangeStart[index].exchange (start, std::memory_order_relaxed);
    const auto previousEnd = slotVelocityRangeEnd[index].exchange (end, std::memory_order_relaxed);

    // Reports only when either bound changed, so setting the same range twice gives one
    // notification.
    if (previousStart != start || previousEnd != end)
        stateChanged (statechanges::Kind::kit);
}
