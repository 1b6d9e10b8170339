/*
 * Turns a list of sample cells into a matrix placement, either by their velocity and round-robin
 * tags or, when any cell lacks a velocity tag, automatically in loudness order. Each occupied cell
 * becomes an entry carrying its sort keys, sortForPlacement puts the entries in one deterministic
 * order, and buildAutoMatrixStateFromCells fills a fresh MatrixState that reaches the caller only
 * on success. setAutoPriority re-runs the automatic placement for one slot under the matrix mutex
 * and publishes the result after releasing it.
 */
#include "PluginProcessor.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Widths of a tie group: loudness values within loudnessTieDb of a group's first value, and
    // RMS values within rmsTie, count as equal.
    constexpr float loudnessTieDb = 0.00001f;
    constexpr float rmsTie = 0.000001f;

    // One occupied cell with the keys it is sorted by; inputIndex is its place among the occupied
    // cells passed in and is the last tie-breaker. The two group fields are filled in by
    // sortForPlacement.
    struct PlacementEntry
    {
        Processor::MatrixCell cell;
        size_t inputIndex = 0;
        int velocityTag = -1;
        int roundRobinTag = 0;
        int roundRobinKey = INT_MAX; // tags below 1 sort after every tag
        float loudnessDb = 0.0f;
        float rms = 0.0f;
        juce::String path;
        int loudnessGroup = 0;
        int rmsGroup = 0;
    };

    // "Equal within a tolerance" is not transitive, so a comparator built on it is no strict weak ordering
    // and std::stable_sort on it is undefined. Instead the values are dealt into tie groups: sorted exactly,
    // and within each run of equal earlier keys a group takes every value at most `tolerance` above the
    // group's first (smallest) value. Members of a group count as equal; groups stay in ascending order.
    //
    // Sorts by the earlier keys (`runKey`, a tuple), then by tie groups of loudness (and of RMS when asked),
    // then by path by character code, then by input order: a total order, so the result is deterministic.
    template <typename RunKey>
    void sortForPlacement (std::vector<PlacementEntry>& entries, RunKey runKey, bool withRmsGroups)
    {
        // Groups are assigned through pointers, so the entries themselves stay where they are
        // until the final sort.
        std::vector<PlacementEntry*> order;
        for (auto& entry : entries)
            order.push_back (&entry);

        const auto byRunThenLoudness = [&] (const PlacementEntry* a, const PlacementEntry* b)
        {
            return std::make_tuple (runKey (*a), a->loudnessDb, a->inputIndex) < std::make_tuple (runKey (*b), b->loudnessDb, b->inputIndex);
        };
        std::sort (order.begin(), order.end(), byRunThenLoudness);

        // A group is anchored at its first value, not chained: with tolerance t, the values 0,
        // 0.6t and 1.2t form the groups {0, 0.6t} and {1.2t}, although 1.2t lies within t of 0.6t.
        // Group numbers keep rising across runs, and the run key is compared first in any case.
        int group = 0;
        float anchor = 0.0f;
        for (size_t k = 0; k < order.size(); ++k)
        {
            if (k == 0 || runKey (*order[k - 1]) != runKey (*order[k]) || order[k]->loudnessDb - anchor > loudnessTieDb)
            {
                ++group;
                anchor = order[k]->loudnessDb;
            }
            order[k]->loudnessGroup = group;
        }

        if (withRmsGroups)
        {
            // RMS groups split each loudness group. The anchor left over from the loudness pass is
            // never compared, because k == 0 or a change of loudness group always starts a new
            // group and resets it.
            std::sort (order.begin(), order.end(), [&] (const PlacementEntry* a, const PlacementEntry* b)
            {
                return std::make_tuple (a->loudnessGroup, a->rms, a->inputIndex) < std::make_tuple (b->loudnessGroup, b->rms, b->inputIndex);
            });

            group = 0;
            for (size_t k = 0; k < order.size(); ++k)
            {
                if (k == 0 || order[k - 1]->loudnessGroup != order[k]->loudnessGroup || order[k]->rms - anchor > rmsTie)
                {
                    ++group;
                    anchor = order[k]->rms;
                }
                order[k]->rmsGroup = group;
            }
        }

        // inputIndex is unique, so no two entries compare equal and plain std::sort gives a single
        // result. This sort moves the entries, so the pointers in order are not used after it.
        std::sort (entries.begin(), entries.end(), [&] (const PlacementEntry& a, const PlacementEntry& b)
        {
            if (runKey (a) != runKey (b))
                return runKey (a) < runKey (b);
            if (a.loudnessGroup != b.loudnessGroup)
                return a.loudnessGroup < b.loudnessGroup;
            if (a.rmsGroup != b.rmsGroup)
                return a.rmsGroup < b.rmsGroup;
            if (const auto byPath = a.path.compare (b.path); byPath != 0)
                return byPath < 0;
            return a.inputIndex < b.inputIndex;
        });
    }

    // Writes the text only when the caller asked for a message; always returns false so it can be
    // returned directly.
    bool fail (juce::String* message, const juce::String& text)
    {
        if (message != nullptr)
            *message = text;
        return false;
    }
}

bool NewProjectAudioProcessor::buildAutoMatrixStateFromCells (std::vector<MatrixCell> cells, MatrixAutoPriority priority,
                                                              MatrixState& result, juce::String* message) const
{
    // Cells that are unoccupied or have no decoded layer are dropped here, so they neither count
    // toward the limit nor get placed.
    std::vector<PlacementEntry> entries;
    for (auto& cell : cells)
    {
        if (! cell.occupied || cell.layer == nullptr)
            continue;

        PlacementEntry entry;
        entry.inputIndex = entries.size();
        entry.velocityTag = cell.layer->velocityTag;
        entry.roundRobinTag = cell.layer->roundRobinTag;
        // Example: RR3 keeps key 3; an untagged cell (tag 0 or below) gets INT_MAX and sorts after
        // every tagged one with the same velocity tag.
        entry.roundRobinKey = entry.roundRobinTag >= 1 ? entry.roundRobinTag : INT_MAX;
        entry.loudnessDb = cell.layer->loudnessDb;
        entry.rms = cell.rms;
        entry.path = cell.file.getFullPathName();
        entry.cell = std::move (cell);
        entries.push_back (std::move (entry));
    }

    const auto n = (int) entries.size();
    if (n > matrixCellCount)
        return fail (message, "BIN full. Maximum 60 samples.");

    MatrixState placed;
    // A single cell without a velocity tag sends every entry to automatic placement. An empty list
    // counts as all tagged and yields an empty matrix.
    const bool allTagged = std::all_of (entries.begin(), entries.end(), [] (const PlacementEntry& e) { return e.velocityTag >= 0; });

    if (allTagged)
    {
        for (const auto& entry : entries)
            if (entry.velocityTag > matrixVelocityColumns)
                return fail (message, "Velocity tag out of range. Use V1-V12.");

        // Columns are the ranks of the distinct tags, so gaps between tags leave no empty columns:
        // tags {2, 5, 5, 9} go to columns 0, 1, 1 and 2.
        std::vector<int> distinct;
        for (const auto& entry : entries)
            distinct.push_back (entry.velocityTag);
        std::sort (distinct.begin(), distinct.end());
        distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());

        if ((int) distinct.size() > matrixVelocityColumns)
            return fail (message, "Too many velocity layers. Maximum 12.");

        sortForPlacement (entries, [] (const PlacementEntry& e) { return std::make_pair (e.velocityTag, e.roundRobinKey); }, false);

        const auto columnOf = [&distinct] (int tag)
        {
            return (int) (std::lower_bound (distinct.begin(), distinct.end(), tag) - distinct.begin());
        };

        const auto place = [&placed] (PlacementEntry& entry, int column, int row)
        {
            auto& target = placed.at (column, row);
            target = std::move (entry.cell);
            target.enabled = true;
            target.source = MatrixMappingSource::tag;
        };

        // Explicitly tagged round robins are placed first so they get their rows; two cells aiming
        // at the same column and row fail the whole placement.
        for (auto& entry : entries)
        {
            if (entry.roundRobinTag < 1)
                continue;

            if (entry.roundRobinTag > matrixRoundRobinRows)
                return fail (message, "Round-robin tag out of range. Use RR1-RR5.");

            const auto column = columnOf (entry.velocityTag);
            const auto row = entry.roundRobinTag - 1;
            if (placed.at (column, row).occupied)
                return fail (message, "Duplicate target: V" + juce::String (entry.velocityTag)
                                          + " RR" + juce::String (entry.roundRobinTag) + ".");

            place (entry, column, row);
        }

        // Untagged cells then take the lowest free row of their column, in sorted order, so the
        // quieter loudness group fills the earlier row.
        for (auto& entry : entries)
        {
            if (entry.roundRobinTag >= 1)
                continue;

            const auto column = columnOf (entry.velocityTag);
            int row = 0;
            while (row < matrixRoundRobinRows && placed.at (column, row).occupied)
                ++row;

            if (row == matrixRoundRobinRows)
                return fail (message, "Too many round robins for V" + juce::String (entry.velocityTag) + ". Maximum 5.");

            place (entry, column, row);
        }
    }
    else
    {
        sortForPlacement (entries, [] (const PlacementEntry&) { return 0; }, true);

        // Rows per column: velocity priority uses as few rows as the column count allows,
        // round-robin priority as many as it can. With 12 columns and 5 rows, as the messages name
        // them: 7 cells give 1 row (velocity) or 5 rows (round robin, filling columns 0 and 1); 13
        // cells with velocity priority give 2 rows over 7 columns.
        const int rows = priority == MatrixAutoPriority::velocityPriority
                           ? juce::jlimit (1, matrixRoundRobinRows, (n + matrixVelocityColumns - 1) / matrixVelocityColumns)
                           : juce::jlimit (1, matrixRoundRobinRows, n);

        // Columns needed is n divided by rows, rounded up.
        if ((n + rows - 1) / rows > matrixVelocityColumns)
            return fail (message, "Too many velocity layers. Maximum 12.");

        // Fills column by column in sorted order, so the quietest entries take the lowest columns:
        // with 5 rows, j = 6 goes to column 1, row 1.
        for (int j = 0; j < n; ++j)
        {
            auto& target = placed.at (j / rows, j % rows);
            target = std::move (entries[(size_t) j].cell);
            target.enabled = true;
            target.source = MatrixMappingSource::automatic;
        }
    }

    // result is only written here, so every failure above leaves the caller's state as it was.
    result = std::move (placed);
    return true;
}

void NewProjectAudioProcessor::setAutoPriority (int slot, MatrixAutoPriority priority)
{
    bool replaced = false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slotFromArgument (slot)];

        // An unchanged priority returns without an undo step and without saving state.
        if (priority == target.priority)
            return;

        // The undo snapshot is taken before anything changes, so undo brings back the old priority
        // together with the old placement.
        pushMatrixUndoSnapshotLocked (target);
        target.priority = priority;

        // A slot holding any missing cell is not re-placed, only given the new priority.
        const bool placeable = std::none_of (target.autoState.cells.begin(), target.autoState.cells.end(), isMissingCell);

        if (target.mode == MatrixMappingMode::automatic && placeable)
        {
            // Copies rather than moves, so autoState stays intact when the placement fails.
            std::vector<MatrixCell> cells;
            for (const auto& cell : target.autoState.cells)
                if (cell.occupied)
                    cells.push_back (cell);

            MatrixState placed;
            // With no message requested, a failure is silent: the slot keeps its old placement
            // under the new priority.
            if (buildAutoMatrixStateFromCells (std::move (cells), priority, placed, nullptr))
            {
                target.autoState = std::move (placed);
                replaced = true;
            }
        }
    }

    // Published after the lock is released, because the publication sequence takes matrixMutex
    // itself.
    if (replaced)
        runMatrixPublicationSequence();

    // The priority is saved whether or not the slot was placed again.
    stateChanged (statechanges::Kind::kit);
}
