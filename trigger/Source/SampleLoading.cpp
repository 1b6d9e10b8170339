/*
 * Loads sample files into the processor's slot matrix: requested files are filtered, decoded into
 * layers, wrapped as matrix cells and committed to one slot, either in manual order or through the
 * automatic builder. loadSampleLayersInternal is the common path; loadSampleSetIntoActiveSlot
 * replaces or clears the active slot, relinkMissingSample sends one file to an exact cell through
 * placeExactSampleLayer, and setSampleAutoTrim and reloadLoadedSampleFiles re-decode every loaded
 * file in place. Here the slots, loadedLayerFiles and lastSampleDirectory are read and written
 * under matrixMutex, while decoding runs with the lock released. Each change to the matrix ends
 * with runMatrixPublicationSequence, called after the lock is let go.
 */
#include "PluginProcessor.h"

#include <sys/stat.h>

#include <map>

namespace
{
    // Texts written into SampleLoadReport::message when a load is refused; the counts in them are
    // fixed text, not read from matrixCellCount.
    const char* const relinkFirstMessage = "Relink or remove missing samples before adding new files.";
    const char* const nothingLoadedMessage = "No samples loaded.";
    const char* const binFullMessage = "BIN full. Maximum 60 samples.";
    const char* const notEnoughCellsMessage = "Not enough empty matrix cells.";

    using Processor = NewProjectAudioProcessor;

    // True when any cell passes isMissingCell; loads and trim changes are refused while such a
    // cell waits for relinking.
    bool hasUnresolvedCell (const Processor::MatrixState& state)
    {
        return std::any_of (state.cells.begin(), state.cells.end(), Processor::isMissingCell);
    }

    // Everything before the last '/', for example "/a/b/kick.wav" gives "/a/b". With no '/',
    // lastIndexOfChar returns -1, jmax turns that into 0 and the result is empty, which callers
    // treat as no folder.
    juce::String folderPartOf (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        return path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/')));
    }
}

// The measurements are copied from the layer before it is moved into the shared const pointer,
// because `layer` refers to loaded.layer; copies of the returned cell then share one decode.
NewProjectAudioProcessor::MatrixCell NewProjectAudioProcessor::placeSampleLayer (LoadedLayer&& loaded,
                                                                                 MatrixMappingSource source)
{
    MatrixCell cell;
    const auto& layer = loaded.layer;
    cell.file = layer.file;
    cell.occupied = true;
    cell.missing = false;
    cell.enabled = true;
    cell.source = source;
    cell.peak = layer.peak;
    cell.rms = layer.rms;
    cell.sampleRate = layer.sampleRate;
    cell.channels = layer.channels;
    cell.lengthSamples = layer.lengthSamples;
    cell.lengthSeconds = layer.lengthSeconds;
    cell.startOffset = layer.startOffset;
    cell.invertPolarity = layer.invertPolarity;
    cell.layer = std::make_shared<const SampleLayer> (std::move (loaded.layer));
    return cell;
}

// Heals every missing cell of this state that named placement.replacedFile, so a file used in
// several positions is relinked everywhere at once; each cell keeps its own enabled flag and
// mapping source.
void NewProjectAudioProcessor::relinkMatrixState (MatrixState& state, const ExactSamplePlacement& placement,
                                                  const MatrixCell& newCell)
{
    for (auto& cell : state.cells)
    {
        if (! Processor::isMissingCell (cell) || ! isSameSampleFile (cell.file, placement.replacedFile))
            continue;

        const auto enabled = cell.enabled;
        const auto source = cell.source;
        cell = newCell;
        cell.enabled = enabled;
        cell.source = source;
    }
}

// Decodes the regular, supported files in the list, skipping case-insensitive duplicates, and
// returns the layers sorted by full path so the result does not depend on the order of the
// request.
std::vector<NewProjectAudioProcessor::LoadedLayer>
NewProjectAudioProcessor::decodeSampleFilesForLoad (const juce::Array<juce::File>& files) const
{
    // Trim and phase settings are read once here; a toggle during the decode applies to the next
    // load.
    SampleDecodingContext context (sampleAutoTrim.load(), sampleAutoPhase.load());

    juce::Array<juce::File> decodeList;
    for (const auto& file : files)
        if (isRegularFile (file) && isSupportedSampleFile (file) && ! containsSampleFile (decodeList, file))
            decodeList.add (file);

    juce::Array<juce::File> failed;
    for (const auto& file : decodeList)
        if (! decodeSampleFile (context, file))
            failed.add (file);

    // One more try for each file that failed; a second failure leaves it out.
    for (const auto& file : failed)
        decodeSampleFile (context, file);

    // Files that only succeeded on the retry sit at the end of output; the sort puts them back in
    // path order. String::compare is case-sensitive, so "B.wav" sorts before "a.wav".
    auto layers = std::move (context.output);
    std::stable_sort (layers.begin(), layers.end(), [] (const LoadedLayer& a, const LoadedLayer& b)
                      { return a.layer.file.getFullPathName().compare (b.layer.file.getFullPathName()) < 0; });
    return layers;
}

// Returns true only when a new matrix state or exact cell was committed. replaceSlotContents
// starts from an empty state, checkMissingSamples refuses while the active slot has a missing
// cell, and a placement routes the first decoded layer to one exact cell.
bool NewProjectAudioProcessor::loadSampleLayersInternal (const juce::Array<juce::File>& files, SampleLoadReport* report,
                                                         bool replaceSlotContents, bool checkMissingSamples,
                                                         const ExactSamplePlacement* placement)
{
    if (files.isEmpty())
        return false;

    // Relinks and full replacements skip this check, as they either resolve the missing cell or
    // discard it.
    if (checkMissingSamples && ! replaceSlotContents && placement == nullptr)
    {
        bool unresolved = false;
        {
            std::lock_guard<std::mutex> lock (matrixMutex);
            unresolved = hasUnresolvedCell (matrixSlots[(size_t) limitSlotIndex (activeSlot.load())].playingState());
        }

        if (unresolved)
        {
            if (report != nullptr)
            {
                report->requestedCount = files.size();
                report->message = relinkFirstMessage;
            }
            return false;
        }
    }

    // The validation result overwrites the whole report; later failures only adjust fields of it.
    const auto validation = validateSampleFilesForLoad (files);
    if (report != nullptr)
        *report = validation;
    if (validation.validFiles.isEmpty() || validation.binTooLarge)
        return false;

    // Decoding runs without matrixMutex, so slow files do not hold the lock.
    auto layers = decodeSampleFilesForLoad (validation.validFiles);
    if (layers.empty())
    {
        if (report != nullptr)
        {
            report->validFiles.clear();
            report->message = nothingLoadedMessage;
        }
        return false;
    }

    // A placement names its own slot; otherwise the active slot is used, kept in range by
    // limitSlotIndex.
    const auto slot = limitSlotIndex (placement != nullptr ? placement->slot : activeSlot.load());
    MatrixMappingMode mode;
    MatrixAutoPriority priority;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        mode = matrixSlots[(size_t) slot].mode;
        priority = matrixSlots[(size_t) slot].priority;
    }

    // Only the first decoded layer is used, and mode and priority play no part in an exact
    // placement.
    if (placement != nullptr)
    {
        placeExactSampleLayer (std::move (layers.front()), *placement, slot, files.getFirst());
        return true;
    }

    // More layers than cells can never fit, so this is refused before either mapping mode is
    // tried.
    if (layers.size() > (size_t) matrixCellCount)
    {
        if (report != nullptr)
        {
            report->matrixFitFailed = true;
            report->message = binFullMessage;
        }
        return false;
    }

    MatrixState newState;
    // Files that already occupy a cell are re-decoded in place and keep their position and enabled
    // flag; the rest wait for free cells.
    if (mode == MatrixMappingMode::manual)
    {
        if (! replaceSlotContents)
        {
            std::lock_guard<std::mutex> lock (matrixMutex);
            newState = matrixSlots[(size_t) slot].manualState;
        }

        std::vector<LoadedLayer*> waiting;
        for (auto& loaded : layers)
        {
            const auto existing = std::find_if (newState.cells.begin(), newState.cells.end(), [&] (const MatrixCell& cell)
                                                { return cell.occupied && isSameSampleFile (cell.file, loaded.layer.file); });
            if (existing == newState.cells.end())
            {
                waiting.push_back (&loaded);
                continue;
            }

            const auto enabled = existing->enabled;
            *existing = placeSampleLayer (std::move (loaded), MatrixMappingSource::manual);
            existing->enabled = enabled;
        }

        // All or nothing: with three files waiting and two free cells nothing is committed, not
        // even the in-place re-decodes.
        const auto freeCells = std::count_if (newState.cells.begin(), newState.cells.end(),
                                              [] (const MatrixCell& cell) { return ! cell.occupied; });
        if ((size_t) freeCells < waiting.size())
        {
            if (report != nullptr)
            {
                report->matrixFitFailed = true;
                report->message = notEnoughCellsMessage;
            }
            return false;
        }

        // Fills free cells column by column: every round-robin row of velocity column 0 first,
        // then column 1. With four rows and (0,0), (0,1) taken, five files land in (0,2), (0,3),
        // (1,0), (1,1), (1,2) if those are free.
        auto next = waiting.begin();
        for (int column = 0; column < matrixVelocityColumns && next != waiting.end(); ++column)
            for (int row = 0; row < matrixRoundRobinRows && next != waiting.end(); ++row)
                if (auto& cell = newState.at (column, row); ! cell.occupied)
                    cell = placeSampleLayer (std::move (**next++), MatrixMappingSource::manual);
    }
    else
    {
        // Keeps existing cells that hold a layer and are not missing, minus those whose file is
        // being loaded again, then appends the new cells and lets buildAutoMatrixStateFromCells
        // lay them out by priority; a failure passes its error text to the report.
        std::vector<MatrixCell> cells;
        if (! replaceSlotContents)
        {
            std::lock_guard<std::mutex> lock (matrixMutex);
            for (const auto& cell : matrixSlots[(size_t) slot].autoState.cells)
            {
                const bool reloaded = std::any_of (layers.begin(), layers.end(), [&] (const LoadedLayer& loaded)
                                                   { return isSameSampleFile (loaded.layer.file, cell.file); });
                if (cell.occupied && cell.layer != nullptr && ! cell.missing && ! reloaded)
                    cells.push_back (cell);
            }
        }

        for (auto& loaded : layers)
            cells.push_back (placeSampleLayer (std::move (loaded), MatrixMappingSource::automatic));

        juce::String error;
        if (! buildAutoMatrixStateFromCells (std::move (cells), priority, newState, &error))
        {
            if (report != nullptr)
            {
                report->matrixFitFailed = true;
                report->message = error;
            }
            return false;
        }
    }

    // The slot is changed only here, after the new state is fully built, so every refusal above
    // leaves it untouched.
    commitMatrixState (slot, mode, newState);

    // The folder of the first loaded file becomes the last sample directory only if it still
    // exists as a directory.
    const auto loaded = getLoadedLayerFiles();
    if (! loaded.isEmpty() && loaded.getFirst().getParentDirectory().isDirectory())
        setLastSampleDirectory (loaded.getFirst().getParentDirectory().getFullPathName());

    return true;
}

// The undo snapshot, the relink of both states and the write of the exact cell happen under one
// lock, so a single undo step reverts the whole relink.
void NewProjectAudioProcessor::placeExactSampleLayer (LoadedLayer&& loaded, const ExactSamplePlacement& placement,
                                                      int slot, const juce::File& firstFile)
{
    auto newCell = placeSampleLayer (std::move (loaded), placement.source);
    newCell.enabled = placement.enabled;
    newCell.missing = false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        auto& target = matrixSlots[(size_t) slot];
        pushMatrixUndoSnapshotLocked (target);
        relinkMatrixState (target.autoState, placement, newCell);
        relinkMatrixState (target.manualState, placement, newCell);
        // Indices are clamped into the matrix; relinkMissingSample has already rejected values out
        // of range.
        target.playingState().at (juce::jlimit (0, matrixVelocityColumns - 1, placement.velocityIndex),
                                  juce::jlimit (0, matrixRoundRobinRows - 1, placement.roundRobinIndex)) = newCell;
    }

    runMatrixPublicationSequence();

    // During a state restore the host is not told of the change.
    if (! stateRestoreInProgress.load())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    // An empty folder part, as for a path without '/', leaves the last sample directory as it is.
    if (const auto folder = folderPartOf (firstFile); folder.isNotEmpty() && juce::File (folder).isDirectory())
        setLastSampleDirectory (firstFile.getParentDirectory().getFullPathName());
}

// Uses stat, which follows symbolic links, so a link to a regular file passes; directories,
// devices and paths that do not exist fail, and an empty path fails before stat is called.
bool NewProjectAudioProcessor::isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

juce::String NewProjectAudioProcessor::getLastSampleDirectory() const
{
    std::lock_guard<std::mutex> lock (matrixMutex);
    return lastSampleDirectory;
}

void NewProjectAudioProcessor::setLastSampleDirectory (const juce::String& folder)
{
    std::lock_guard<std::mutex> lock (matrixMutex);
    lastSampleDirectory = folder;
}

juce::Array<juce::File> NewProjectAudioProcessor::getLoadedLayerFiles() const
{
    std::lock_guard<std::mutex> lock (matrixMutex);
    return loadedLayerFiles;
}

// A non-empty list replaces the active slot's contents, and on success sourceFolder overrides the
// directory set during the load. An empty list clears the active slot's playing state with an undo
// step, stops the preview, and returns false when no layer files are loaded.
bool NewProjectAudioProcessor::loadSampleSetIntoActiveSlot (const juce::Array<juce::File>& files, SampleLoadReport* report,
                                                            const juce::String& sourceFolder)
{
    if (! files.isEmpty())
    {
        const auto loaded = loadSampleLayersInternal (files, report, true, true, nullptr);
        if (loaded)
            setLastSampleDirectory (sourceFolder);
        return loaded;
    }

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        if (loadedLayerFiles.isEmpty())
            return false;

        auto& target = matrixSlots[(size_t) limitSlotIndex (activeSlot.load())];
        pushMatrixUndoSnapshotLocked (target);
        target.playingState() = MatrixState();
    }

    runMatrixPublicationSequence();
    previewPlaying.store (false);
    return true;
}

// Only a cell that is missing can be relinked; its file, enabled flag and source are captured so
// placeExactSampleLayer can rebuild it and every other cell that named the same file.
bool NewProjectAudioProcessor::relinkMissingSample (int slot, int velocityIndex, int roundRobinIndex,
                                                    const juce::File& newFile, SampleLoadReport* report)
{
    if (newFile.getFullPathName().isEmpty() || ! newFile.exists() || newFile.isDirectory()
        || velocityIndex < 0 || velocityIndex >= matrixVelocityColumns
        || roundRobinIndex < 0 || roundRobinIndex >= matrixRoundRobinRows)
        return false;

    ExactSamplePlacement placement;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        const auto& cell = matrixSlots[(size_t) limitSlotIndex (slot)].playingState().at (velocityIndex, roundRobinIndex);
        if (! Processor::isMissingCell (cell))
            return false;

        placement.slot = limitSlotIndex (slot);
        placement.velocityIndex = velocityIndex;
        placement.roundRobinIndex = roundRobinIndex;
        placement.replacedFile = cell.file;
        placement.enabled = cell.enabled;
        placement.source = cell.source;
    }

    const auto loaded = loadSampleLayersInternal ({ newFile }, report, false, false, &placement);
    if (loaded)
        setLastSampleDirectory (folderPartOf (newFile));
    return loaded;
}

// Refused, with the switch unchanged, while the active slot has a missing cell. Setting the
// current value returns true with no work; exchange stores the new value before the re-decode
// reads it.
bool NewProjectAudioProcessor::setSampleAutoTrim (bool enabled)
{
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        if (hasUnresolvedCell (matrixSlots[(size_t) limitSlotIndex (activeSlot.load())].playingState()))
            return false;
    }

    if (sampleAutoTrim.exchange (enabled) == enabled)
        return true;

    const auto reloaded = redecodeLoadedSamplesInPlace();

    // The switch and the trimmed samples are part of the saved state: the host learns that it changed.
    if (! stateRestoreInProgress.load())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    return reloaded;
}

void NewProjectAudioProcessor::reloadLoadedSampleFiles()
{
    redecodeLoadedSamplesInPlace();
}

// Returns false when any slot was skipped for a missing cell or any file could not be decoded
// after two attempts; files that fail keep their old layers.
bool NewProjectAudioProcessor::redecodeLoadedSamplesInPlace()
{
    // Every slot, not only the active one: after a rate change every sample must play at the new rate.
    // Cells keep their places; this is not the user's edit, so no undo step is pushed (the undo history's
    // copies of the same files take the new decode too, so an undo never brings back the old rate).
    juce::Array<juce::File> files;
    // Marks the slots whose states and undo steps are refreshed; a file shared with a skipped slot
    // is refreshed only in the marked slots.
    std::array<bool, matrixSlotCount> slotReloads {};
    bool slotLeftOut = false;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (int slot = 0; slot < matrixSlotCount; ++slot)
        {
            const auto& slotState = matrixSlots[(size_t) slot];
            juce::Array<juce::File> slotFiles;
            // Both the auto and manual states are gathered, so switching mapping mode later finds
            // the new decodes too.
            for (const auto* state : { &slotState.autoState, &slotState.manualState })
                for (const auto& cell : state->cells)
                    if (cell.occupied && cell.layer != nullptr && ! containsSampleFile (slotFiles, cell.file))
                        slotFiles.add (cell.file);

            if (slotFiles.isEmpty())
                continue;

            // Left as it is, as a load into it would be refused; the caller learns that not all was done.
            if (hasUnresolvedCell (slotState.playingState()))
            {
                slotLeftOut = true;
                continue;
            }

            slotReloads[(size_t) slot] = true;
            for (const auto& file : slotFiles)
                if (! containsSampleFile (files, file))
                    files.add (file);
        }
    }

    // With nothing to decode, success depends only on whether a slot was skipped.
    if (files.isEmpty())
        return ! slotLeftOut;

    SampleDecodingContext context (sampleAutoTrim.load(), sampleAutoPhase.load());
    bool allDecoded = ! slotLeftOut;
    // Each file gets up to two decode attempts through the ||; a file that is no longer a regular
    // file counts as a failure.
    for (const auto& file : files)
        if (! (isRegularFile (file) && (decodeSampleFile (context, file) || decodeSampleFile (context, file))))
            allDecoded = false;

    std::vector<std::shared_ptr<const SampleLayer>> decoded;
    for (auto& loaded : context.output)
        decoded.push_back (std::make_shared<const SampleLayer> (std::move (loaded.layer)));

    // Matches cells to new layers by case-insensitive path and replaces only the layer and its
    // measurements; position, enabled flag and source stay as they were.
    const auto refresh = [&] (MatrixState& state)
    {
        for (auto& cell : state.cells)
        {
            if (! cell.occupied || cell.layer == nullptr)
                continue;

            const auto match = std::find_if (decoded.begin(), decoded.end(), [&] (const auto& layer)
                                             { return isSameSampleFile (layer->file, cell.file); });
            if (match == decoded.end())
                continue; // a file that could not be decoded again keeps its previous decode

            const auto& layer = **match;
            cell.layer = *match;
            cell.peak = layer.peak;
            cell.rms = layer.rms;
            cell.sampleRate = layer.sampleRate;
            cell.channels = layer.channels;
            cell.lengthSamples = layer.lengthSamples;
            cell.lengthSeconds = layer.lengthSeconds;
            cell.startOffset = layer.startOffset;
            cell.invertPolarity = layer.invertPolarity;
        }
    };

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (int slot = 0; slot < matrixSlotCount; ++slot)
        {
            if (! slotReloads[(size_t) slot])
                continue;

            auto& slotState = matrixSlots[(size_t) slot];
            refresh (slotState.autoState);
            refresh (slotState.manualState);
            for (auto& step : slotState.undoStack)
            {
                refresh (step.autoState);
                refresh (step.manualState);
            }
        }
    }

    runMatrixPublicationSequence();
    return allDecoded;
}
