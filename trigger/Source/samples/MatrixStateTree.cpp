/*
 * Writes the matrix slots into a ValueTree and reads them back. Writing takes the tree restored
 * earlier and carries over, element by element, the attributes and children this code does not
 * produce, so a later version's fields survive a save. Restoring clears every slot and publishes
 * the empty matrices, reads each slot's first automatic and first manual state through the sample
 * loader with one shared decode cache, then sets modes, priorities, velocity ranges, mute flags
 * and the active slot and publishes again. Writer and reader settle duplicates alike: the later
 * slot element's values, the first state per mode, the later cell per place.
 */
#include "PluginProcessor.h"


namespace
{
    const juce::Identifier matrixStateType ("matrixState");
    const juce::Identifier slotType ("slot");
    const juce::Identifier stateType ("state");
    const juce::Identifier cellType ("cell");

    // A parameter that does not exist reads as 0; any value is clamped into 0..1.
    float parameterValue01 (const juce::AudioProcessorValueTreeState& parameters, const char* id)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return juce::jlimit (0.0f, 1.0f, value != nullptr ? value->load() : 0.0f);
    }

    // Stored numbers come back as text; text that is not a number reads as 0.
    int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
    {
        return tree.hasProperty (name) ? static_cast<int> (tree.getProperty (name)) : fallback;
    }

    double readDouble (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
    {
        return tree.hasProperty (name) ? static_cast<double> (tree.getProperty (name)) : fallback;
    }

    bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
    {
        return tree.hasProperty (name) ? static_cast<bool> (tree.getProperty (name)) : fallback;
    }

    // Absurd stored values (NaN, infinities) must not reach the engine's arithmetic.
    double finiteOr (double value, double fallback) { return std::isfinite (value) ? value : fallback; }

    // A later version's part of an element restored earlier, kept as the root's are: the attributes this version
    // does not write and the children it does not read, after its own.
    template <typename IsOwnChild>
    void keepLaterFields (juce::ValueTree& written, const juce::ValueTree& earlier, IsOwnChild isOwnChild, bool* kept)
    {
        if (! earlier.isValid())
            return;

        // Attributes already on the written element win over the earlier ones, and kept children
        // are copies appended after the written ones. *kept is only ever set to true, never
        // cleared, so the caller starts it false and it gathers the result over many calls.
        bool any = false;
        for (int i = 0; i < earlier.getNumProperties(); ++i)
            if (const auto name = earlier.getPropertyName (i); ! written.hasProperty (name))
            {
                written.setProperty (name, earlier.getProperty (name), nullptr);
                any = true;
            }

        for (const auto& child : earlier)
            if (! isOwnChild (child))
            {
                written.appendChild (child.createCopy(), nullptr);
                any = true;
            }

        if (any && kept != nullptr)
            *kept = true;
    }

    // Predicate for keepLaterFields: a child of this type counts as one this code writes itself.
    auto ofType (const juce::Identifier& type)
    {
        return [type] (const juce::ValueTree& child) { return child.hasType (type); };
    }

    // The slot a "slot" element stands for, its place among the matrix state's children when it names none; -1
    // for one this version does not have (a later version's fifth): never read into another, kept as it is.
    int slotIndexOf (const juce::ValueTree& slotTree, int childPosition)
    {
        // The position counts every child of the matrix state, not only slots: a slot with no
        // index at position 3 is slot 3, and index 2 at position 0 is slot 2; a negative or
        // too-large index gives -1.
        const auto index = readInt (slotTree, "index", childPosition);
        return index >= 0 && index < NewProjectAudioProcessor::matrixSlotCount ? index : -1;
    }

    // A slot's automatic matrix is its first "state" not named "manual", its manual matrix its first named so; any
    // further "state" is a later version's (or a repeat) and is not read.
    bool isManualState (const juce::ValueTree& stateTree)
    {
        return stateTree.getProperty ("name").toString() == "manual";
    }
}

void NewProjectAudioProcessor::writeMatrixStateTree (juce::ValueTree& slotTree, const char* name,
                                                     const MatrixState& state, const juce::ValueTree& earlier,
                                                     bool* keptLaterFields)
{
    juce::ValueTree stateTree (stateType);
    stateTree.setProperty ("name", name, nullptr);

    // The cells restored earlier by place, a later one at the same place winning as in a restore.
    std::array<juce::ValueTree, (size_t) matrixCellCount> earlierCells;
    std::array<juce::File, (size_t) matrixCellCount> earlierFiles;
    int earlierCount = 0;
    // Only the first matrixCellCount cell children are looked at, as the reader stops there;
    // children of other types do not count toward the limit. The place is always in range because
    // readSerializedCell clamps col and row.
    for (const auto& child : earlier)
    {
        if (! child.hasType (cellType) || earlierCount++ >= matrixCellCount)
            continue;

        const auto read = readSerializedCell (child);
        const auto place = (size_t) (read.row * matrixVelocityColumns + read.col);
        earlierCells[place] = child;
        earlierFiles[place] = read.path;
    }

    for (int row = 0; row < matrixRoundRobinRows; ++row)
    {
        for (int column = 0; column < matrixVelocityColumns; ++column)
        {
            const auto& cell = state.at (column, row);
            if (! cell.occupied)
                continue;

            const auto sourceValue = static_cast<int> (cell.source);
            // A cell is written as missing when flagged so, when it has no decoded layer, or when
            // its file is no longer there.
            const bool missing = cell.missing || cell.layer == nullptr || ! cell.file.existsAsFile();

            juce::ValueTree cellTree (cellType);
            cellTree.setProperty ("col", column, nullptr);
            cellTree.setProperty ("row", row, nullptr);
            cellTree.setProperty ("enabled", cell.enabled, nullptr);
            // Source values outside 1..3 are written as 0, the same rule the reader applies.
            cellTree.setProperty ("source", sourceValue >= 1 && sourceValue <= 3 ? sourceValue : 0, nullptr);
            cellTree.setProperty ("path", cell.file.getFullPathName(), nullptr);
            cellTree.setProperty ("fileName", cell.file.getFileName(), nullptr);
            cellTree.setProperty ("missing", missing, nullptr);
            cellTree.setProperty ("peak", (double) cell.peak, nullptr);
            cellTree.setProperty ("rms", (double) cell.rms, nullptr);
            cellTree.setProperty ("sampleRate", cell.sampleRate, nullptr);
            cellTree.setProperty ("channels", cell.channels, nullptr);
            cellTree.setProperty ("lengthSamples", cell.lengthSamples, nullptr);
            cellTree.setProperty ("lengthSeconds", cell.lengthSeconds, nullptr);
            cellTree.setProperty ("startOffset", cell.startOffset, nullptr);
            cellTree.setProperty ("invertPolarity", cell.invertPolarity, nullptr);

            // Earlier extras are kept only when the same place still holds the same file, so a
            // different sample at that place starts without them. The predicate returning false
            // keeps every child of the earlier cell.
            if (const auto place = (size_t) (row * matrixVelocityColumns + column);
                earlierCells[place].isValid() && earlierFiles[place] == cell.file)
                keepLaterFields (cellTree, earlierCells[place], [] (const juce::ValueTree&) { return false; }, keptLaterFields);

            stateTree.appendChild (cellTree, nullptr);
        }
    }

    // At state level, attributes other than those written and every non-cell child are kept; the
    // earlier cells themselves are not copied again.
    keepLaterFields (stateTree, earlier, ofType (cellType), keptLaterFields);
    slotTree.appendChild (stateTree, nullptr);
}

juce::ValueTree NewProjectAudioProcessor::createMatrixStateTree (const juce::ValueTree& earlier, bool* keptLaterFields) const
{
    juce::ValueTree matrixState (matrixStateType);
    // The active slot is clamped into range before it is written.
    matrixState.setProperty ("activeSlot", limitSlotIndex (activeSlot.load()), nullptr);

    // The slots restored earlier by number (the later wins) and their states by mode (the first wins), as a
    // restore reads them.
    std::array<juce::ValueTree, (size_t) matrixSlotCount> earlierSlots;
    std::array<std::array<juce::ValueTree, 2>, (size_t) matrixSlotCount> earlierStates;
    int position = 0;
    // Every child advances the position, as in a restore, so slotIndexOf gives the same slot here
    // as when the tree was read.
    for (const auto& child : earlier)
    {
        const auto childPosition = position++;
        if (! child.hasType (slotType))
            continue;

        const auto slot = slotIndexOf (child, childPosition);
        if (slot < 0)
            continue;

        earlierSlots[(size_t) slot] = child;
        for (const auto& stateTree : child)
            if (stateTree.hasType (stateType))
                if (auto& first = earlierStates[(size_t) slot][isManualState (stateTree) ? 1 : 0]; ! first.isValid())
                    first = stateTree;
    }

    // The lock is held only for reading the live slots; the scan of the earlier tree above needs
    // none.
    std::lock_guard<std::mutex> lock (matrixMutex);

    for (int slot = 0; slot < matrixSlotCount; ++slot)
    {
        const auto& slotState = matrixSlots[(size_t) slot];

        juce::ValueTree slotTree (slotType);
        slotTree.setProperty ("index", slot, nullptr);
        slotTree.setProperty ("mode", slotState.mode == MatrixMappingMode::manual ? 1 : 0, nullptr);
        slotTree.setProperty ("priority", slotState.priority == MatrixAutoPriority::roundRobinPriority ? 1 : 0, nullptr);
        // Ranges are clamped into 0..1 when written, the same rule the reader applies.
        slotTree.setProperty ("velocityRangeStart", (double) juce::jlimit (0.0f, 1.0f, slotVelocityRangeStart[slot].load()), nullptr);
        slotTree.setProperty ("velocityRangeEnd", (double) juce::jlimit (0.0f, 1.0f, slotVelocityRangeEnd[slot].load()), nullptr);
        slotTree.setProperty ("muted", slotMuted[slot].load(), nullptr);

        writeMatrixStateTree (slotTree, "auto", slotState.autoState, earlierStates[(size_t) slot][0], keptLaterFields);
        writeMatrixStateTree (slotTree, "manual", slotState.manualState, earlierStates[(size_t) slot][1], keptLaterFields);
        const auto& read = earlierStates[(size_t) slot];
        // The slot's own children are exactly the two states read before, compared by identity; a
        // repeated state or an unknown child is kept after the freshly written states.
        keepLaterFields (slotTree, earlierSlots[(size_t) slot],
                         [&read] (const juce::ValueTree& child) { return child == read[0] || child == read[1]; }, keptLaterFields);
        matrixState.appendChild (slotTree, nullptr);
    }

    int childPosition = 0;
    // The root's own children are slots with an index in range. childPosition works because
    // keepLaterFields calls the predicate once per child, in order; slots of an index out of range
    // and unknown elements are carried over.
    keepLaterFields (matrixState, earlier, [&childPosition] (const juce::ValueTree& child)
                     {
                         const auto at = childPosition++;
                         return child.hasType (slotType) && slotIndexOf (child, at) >= 0;
                     }, keptLaterFields);
    return matrixState;
}

NewProjectAudioProcessor::SerializedCell NewProjectAudioProcessor::readSerializedCell (const juce::ValueTree& cellTree)
{
    SerializedCell cell;
    // Out-of-range places are clamped onto the edge: a stored col of 99 becomes the last column
    // and a row of -3 becomes row 0, possibly on top of another cell.
    cell.col = juce::jlimit (0, matrixVelocityColumns - 1, readInt (cellTree, "col", 0));
    cell.row = juce::jlimit (0, matrixRoundRobinRows - 1, readInt (cellTree, "row", 0));

    const auto path = cellTree.getProperty ("path").toString();
    // A relative path resolves against the current working directory; an empty path leaves the
    // default-constructed File.
    if (path.isNotEmpty())
        cell.path = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    cell.enabled = readBool (cellTree, "enabled", true);
    const auto source = readInt (cellTree, "source", 0);
    // Source values outside 1..3 read as 0.
    cell.source = source >= 1 && source <= 3 ? source : 0;
    // Non-finite stored numbers read as 0.
    cell.peak = (float) finiteOr (readDouble (cellTree, "peak", 0.0), 0.0);
    cell.rms = (float) finiteOr (readDouble (cellTree, "rms", 0.0), 0.0);
    cell.sampleRate = finiteOr (readDouble (cellTree, "sampleRate", 0.0), 0.0);
    cell.channels = readInt (cellTree, "channels", 0);
    cell.lengthSamples = readInt (cellTree, "lengthSamples", 0);
    cell.lengthSeconds = finiteOr (readDouble (cellTree, "lengthSeconds", 0.0), 0.0);
    cell.startOffset = readInt (cellTree, "startOffset", 0);
    cell.invertPolarity = readBool (cellTree, "invertPolarity", false);
    return cell;
}

int NewProjectAudioProcessor::readSerializedMatrixState (int slot, MatrixMappingMode mode, const juce::ValueTree& stateTree,
                                                         DecodedSampleCache* cache)
{
    std::vector<SerializedCell> serialized;
    juce::Array<juce::File> filesToDecode;

    for (const auto& child : stateTree)
    {
        if (! child.hasType (cellType))
            continue;

        // The writer writes one cell per occupied place: more is not ours to spend the host's time on.
        if ((int) serialized.size() >= matrixCellCount)
            break;

        auto cell = readSerializedCell (child);
        // Only existing regular files are queued, and each only once under isSameSampleFile,
        // however many cells name it.
        if (isRegularFile (cell.path)
            && std::none_of (filesToDecode.begin(), filesToDecode.end(),
                             [&] (const juce::File& f) { return isSameSampleFile (f, cell.path); }))
            filesToDecode.add (cell.path);
        serialized.push_back (std::move (cell));
    }

    // With no cells, nothing is changed: the active slot and the slot's mode stay as they were.
    if (serialized.empty())
        return 0;

    // The loader places into the active slot in its current mode.
    activeSlot.store (slot);
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        matrixSlots[(size_t) slot].mode = mode;
    }

    // The shared cache is passed so files already decoded earlier in the same restore are not
    // decoded again.
    if (! filesToDecode.isEmpty())
        loadSampleLayersInternal (filesToDecode, nullptr, false, false, nullptr, cache);

    std::lock_guard<std::mutex> lock (matrixMutex);
    auto& target = mode == MatrixMappingMode::manual ? matrixSlots[(size_t) slot].manualState
                                                     : matrixSlots[(size_t) slot].autoState;

    // These pointers into target.cells stay valid because target is replaced only after the loop
    // below.
    std::vector<const MatrixCell*> decoded;
    for (const auto& cell : target.cells)
        if (cell.occupied && cell.layer != nullptr)
            decoded.push_back (&cell);

    MatrixState rebuilt;
    for (const auto& stored : serialized)
    {
        // Matched by file: several stored cells naming one file each copy the same decoded cell,
        // with its audio and measurements.
        const auto match = std::find_if (decoded.begin(), decoded.end(), [&] (const MatrixCell* cell)
                                         { return isSameSampleFile (cell->file, stored.path); });

        MatrixCell cell;
        if (match != decoded.end())
        {
            cell = **match;
            cell.missing = false;
        }
        else
        {
            // With no decoded match, the stored measurements are kept and the cell is marked
            // missing with no layer, so it holds its place but cannot play.
            cell.peak = stored.peak;
            cell.rms = stored.rms;
            cell.sampleRate = stored.sampleRate;
            cell.channels = stored.channels;
            cell.lengthSamples = stored.lengthSamples;
            cell.lengthSeconds = stored.lengthSeconds;
            cell.startOffset = stored.startOffset;
            cell.invertPolarity = stored.invertPolarity;
            cell.missing = true;
            cell.layer = nullptr;
        }

        // The stored place, file, enabled flag and source override whatever the decoded copy
        // carried.
        cell.file = stored.path;
        cell.occupied = true;
        cell.enabled = stored.enabled;
        cell.source = static_cast<MatrixMappingSource> (stored.source);
        // A later stored cell at the same place overwrites an earlier one.
        rebuilt.at (stored.col, stored.row) = std::move (cell);
    }

    target = std::move (rebuilt);
    // Counts what survived collisions: three stored cells, two of them at col 0 row 0, give 2.
    return (int) std::count_if (target.cells.begin(), target.cells.end(), [] (const MatrixCell& c) { return c.occupied; });
}

bool NewProjectAudioProcessor::restoreSerializedMatrixState (const juce::ValueTree& matrixState)
{
    // An invalid tree returns false before anything is touched.
    if (! matrixState.isValid())
        return false;

    // Read now but stored only at the end, because each state read moves activeSlot to the slot
    // being loaded.
    const auto restoredActiveSlot = limitSlotIndex (readInt (matrixState, "activeSlot", 0));

    struct SlotValues
    {
        MatrixMappingMode mode = MatrixMappingMode::automatic;
        MatrixAutoPriority priority = MatrixAutoPriority::velocityPriority;
        float rangeStart = 0.0f;
        float rangeEnd = 1.0f;
        bool muted = false;
    };

    // A slot with no element, or with no range attributes, takes the velocity range of the global
    // parameters.
    const auto parameterStart = parameterValue01 (parameters, VastrinParameters::velocityRangeStart);
    const auto parameterEnd = parameterValue01 (parameters, VastrinParameters::velocityRangeEnd);
    std::array<SlotValues, matrixSlotCount> values;
    for (auto& v : values)
    {
        v.rangeStart = parameterStart;
        v.rangeEnd = parameterEnd;
    }

    {
        // Every slot is emptied, including any that the tree does not mention.
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (auto& slot : matrixSlots)
            slot = MatrixSlotState();
    }
    // From here on no new hit plays a sample of the old matrices.
    rebuildAudioSnapshotFromMatrixSlots();
    updateActiveLegacySampleSetSnapshot();

    int restoredCells = 0;
    int position = 0;

    // What the writer writes and no more: one automatic and one manual state per slot, each file decoded once.
    std::array<std::array<bool, 2>, matrixSlotCount> stateRead {};
    DecodedSampleCache decodedFiles;

    for (const auto& child : matrixState)
    {
        const auto childPosition = position++;
        if (! child.hasType (slotType))
            continue;

        const auto slot = slotIndexOf (child, childPosition);
        if (slot < 0)
            continue;

        auto& v = values[(size_t) slot];
        // Any value other than 1 reads as automatic mode and velocity priority.
        v.mode = readInt (child, "mode", 0) == 1 ? MatrixMappingMode::manual : MatrixMappingMode::automatic;
        v.priority = readInt (child, "priority", 0) == 1 ? MatrixAutoPriority::roundRobinPriority
                                                           : MatrixAutoPriority::velocityPriority;
        // A missing or non-finite range falls back to the parameter value and is then clamped into
        // 0..1.
        v.rangeStart = (float) juce::jlimit (0.0, 1.0, finiteOr (readDouble (child, "velocityRangeStart", parameterStart), parameterStart));
        v.rangeEnd = (float) juce::jlimit (0.0, 1.0, finiteOr (readDouble (child, "velocityRangeEnd", parameterEnd), parameterEnd));
        v.muted = readBool (child, "muted", false);

        for (const auto& stateTree : child)
        {
            if (! stateTree.hasType (stateType))
                continue;

            const auto mode = isManualState (stateTree) ? MatrixMappingMode::manual : MatrixMappingMode::automatic;
            auto& read = stateRead[(size_t) slot][mode == MatrixMappingMode::manual ? 1 : 0];
            if (read)
                continue;

            read = true;
            restoredCells += readSerializedMatrixState (slot, mode, stateTree, &decodedFiles);
        }
    }

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (int slot = 0; slot < matrixSlotCount; ++slot)
        {
            auto& target = matrixSlots[(size_t) slot];
            // Modes are set again because reading a state set the slot's mode to that state's
            // mode; a manual slot whose automatic state was read last would otherwise stay
            // automatic.
            target.mode = values[(size_t) slot].mode;
            target.priority = values[(size_t) slot].priority;
            target.undoStack.clear(); // the loads above pushed undo steps of their own
        }
    }

    for (int slot = 0; slot < matrixSlotCount; ++slot)
    {
        const auto& v = values[(size_t) slot];
        // A reversed range is stored in order: start 0.8 and end 0.2 become 0.2 and 0.8.
        slotVelocityRangeStart[slot].store (juce::jmin (v.rangeStart, v.rangeEnd));
        slotVelocityRangeEnd[slot].store (juce::jmax (v.rangeStart, v.rangeEnd));
        slotMuted[slot].store (v.muted);
    }
    activeSlot.store (restoredActiveSlot);

    // Publishes the restored matrices; the result is true only if at least one cell came back,
    // although slot settings are applied either way.
    runMatrixPublicationSequence();
    return restoredCells > 0;
}
