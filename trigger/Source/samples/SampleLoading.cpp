/*
 * Loads sample files into the matrix slots, relinks missing ones and decodes everything again when
 * the rate or the trim switch changes. Public entry points go through loadSampleLayersInternal,
 * which checks, validates and decodes outside matrixMutex. placeDecodedSampleLayers or
 * placeExactSampleLayer then build the new cells and commit them under the lock. A commit checks
 * that the decoding rate is still in force and otherwise reports rateChanged, and the caller
 * decodes again, up to maxDecodingRounds times. matrixSlots, loadedLayerFiles and
 * lastSampleDirectory are read and written under matrixMutex, while activeSlot, sampleDecodingRate
 * and the trim and phase switches are read with load().
 */
#include "PluginProcessor.h"
#include "samples/SamplePaths.h"

#include <sys/stat.h>

#include <map>
#include <unordered_map>

namespace
{
    // Texts put into SampleLoadReport::message when a load is refused or ends with nothing placed.
    const char* const relinkFirstMessage = "Relink or remove missing samples before adding new files.";
    const char* const nothingLoadedMessage = "No samples loaded.";
    const char* const binFullMessage = "BIN full. Maximum 60 samples.";
    const char* const notEnoughCellsMessage = "Not enough empty matrix cells.";

    using Processor = NewProjectAudioProcessor;

    // Any missing cell in a slot's playing state blocks a plain add of files and a change of the
    // trim switch until the user relinks or removes it.
    bool hasUnresolvedCell (const Processor::MatrixState& state)
    {
        return std::any_of (state.cells.begin(), state.cells.end(), Processor::isMissingCell);
    }
}

// Copies the decoded measurements into a fresh occupied, enabled, not-missing cell and moves the
// shared layer in, leaving loaded.layer null. Callers that need another enabled flag, source or
// file overwrite it on the returned cell.
NewProjectAudioProcessor::MatrixCell NewProjectAudioProcessor::placeSampleLayer (LoadedLayer&& loaded,
                                                                                 MatrixMappingSource source)
{
    MatrixCell cell;
    const auto& layer = *loaded.layer;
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
    cell.layer = std::move (loaded.layer);
    return cell;
}

// Every missing cell holding the replaced file takes the new cell, so one relink fixes each place
// that file had in this state, not just the chosen cell. Each cell keeps its own enabled flag and
// source. Cells with the same file that are not missing are left alone.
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

// Returns one layer for each distinct, supported, regular file that decodes, sorted by full path.
// Layers from the cache are reused by path, new ones are added to it, and each failed file gets
// exactly one more try after all the others.
std::vector<NewProjectAudioProcessor::LoadedLayer>
NewProjectAudioProcessor::decodeSampleFilesForLoad (const juce::Array<juce::File>& files, double engineRate,
                                                    DecodedSampleCache* cache) const
{
    SampleDecodingContext context (sampleAutoTrim.load(), sampleAutoPhase.load(), engineRate);

    // A cache filled at another rate is emptied as a whole, so no layer decoded at an old rate is
    // ever reused.
    if (cache != nullptr && cache->engineRate != engineRate)
        *cache = { engineRate, {} };

    juce::Array<juce::File> decodeList;
    SampleFileSet listed;
    // Duplicates and paths that are not regular files (directories, missing paths) are dropped
    // before any decode; decodeList keeps the order of first appearance.
    for (const auto& file : files)
        if (isSupportedSampleFile (file) && ! listed.contains (file) && isRegularFile (file))
        {
            listed.insert (file);
            decodeList.add (file);
        }

    std::unordered_map<juce::String, std::shared_ptr<const SampleLayer>> held;
    if (cache != nullptr)
        for (const auto& layer : cache->layers)
            held.emplace (layer->file.getFullPathName(), layer);

    juce::Array<juce::File> failed;
    for (const auto& file : decodeList)
    {
        // A cache hit is used as it is; the file is not opened again.
        if (const auto found = held.find (file.getFullPathName()); found != held.end())
        {
            context.output.push_back ({ found->second });
            continue;
        }

        // decodeSampleFile pushes onto context.output only on success, so output.back() is the
        // layer just decoded.
        if (! decodeSampleFile (context, file))
            failed.add (file);
        else if (cache != nullptr)
            cache->layers.push_back (context.output.back().layer);
    }

    // One more try for each file that failed; a second failure leaves it out.
    for (const auto& file : failed)
        if (decodeSampleFile (context, file) && cache != nullptr)
            cache->layers.push_back (context.output.back().layer);

    // Sorting by full path makes placement independent of the order the files were given and of
    // which came from the cache: b.wav, a.wav are placed as a.wav, b.wav.
    auto layers = std::move (context.output);
    std::stable_sort (layers.begin(), layers.end(), [] (const LoadedLayer& a, const LoadedLayer& b)
                      { return a.layer->file.getFullPathName().compare (b.layer->file.getFullPathName()) < 0; });
    return layers;
}

// Steps run cheapest first: the missing-cell check, the distinct-count check, validation, then
// decoding. Decoding and placing repeat while the rate changes under them. Returns true only when
// something was committed; report, when given, describes the last step reached.
bool NewProjectAudioProcessor::loadSampleLayersInternal (const juce::Array<juce::File>& files, SampleLoadReport* report,
                                                         bool replaceSlotContents, bool checkMissingSamples,
                                                         const ExactSamplePlacement* placement, DecodedSampleCache* cache)
{
    if (files.isEmpty())
        return false;

    // Only a plain add is blocked here. A replace discards the missing cells anyway, and a relink
    // is how they get resolved.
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

    // More distinct files than a slot has cells can never be placed: refused before a single file is opened or
    // decoded, so a folder of thousands of files answers at once.
    if (placement == nullptr)
    {
        // Only files the set takes for the first time are counted, so duplicates never trip the
        // limit; the first distinct file beyond matrixCellCount refuses the whole request.
        SampleFileSet distinct;
        auto distinctCount = 0;
        for (const auto& file : files)
            if (distinct.insert (file) && ++distinctCount > matrixCellCount)
            {
                if (report != nullptr)
                {
                    *report = {};
                    report->requestedCount = files.size();
                    report->matrixFitFailed = true;
                    report->message = binFullMessage;
                }
                return false;
            }
    }

    // The validation report replaces the one built so far; an empty valid list or a bin that is
    // too large ends the load before any decode.
    const auto validation = validateSampleFilesForLoad (files);
    if (report != nullptr)
        *report = validation;
    if (validation.validFiles.isEmpty() || validation.binTooLarge)
        return false;

    // A host may prepare a new rate while the files decode: what is committed was decoded at the rate in force
    // at the commit, so a change sends the load back to decoding.
    for (int attempt = 0; attempt < maxDecodingRounds; ++attempt)
    {
        // The rate is read again on each attempt and passed with these layers to the commit, which
        // refuses them if the rate changed meanwhile.
        const auto engineRate = sampleDecodingRate.load();
        auto layers = decodeSampleFilesForLoad (validation.validFiles, engineRate, cache);

        // The report is rebuilt from the validation on each attempt, so undecoded counts from an
        // earlier attempt do not pile up.
        if (report != nullptr)
        {
            SampleFileSet decoded;
            for (const auto& l : layers)
                decoded.insert (l.layer->file);

            juce::Array<juce::File> undecoded;
            for (const auto& file : validation.validFiles)
                if (! decoded.contains (file))
                    undecoded.add (file);

            *report = validation;
            if (! undecoded.isEmpty())
                countUndecodedSampleFiles (*report, undecoded);
        }

        // Nothing decoded: the report lists no valid files, since none of them were placed.
        if (layers.empty())
        {
            if (report != nullptr)
            {
                report->validFiles.clear();
                report->message = nothingLoadedMessage;
            }
            return false;
        }

        // firstFile only serves the exact placement, which remembers its folder as the last sample
        // directory.
        const auto outcome = placeDecodedSampleLayers (std::move (layers), report, replaceSlotContents, placement,
                                                       files.getFirst(), engineRate);
        if (outcome != PlacementOutcome::rateChanged)
            return outcome == PlacementOutcome::placed;
    }

    // The rate kept changing under the load: nothing of it is committed.
    if (report != nullptr)
    {
        report->validFiles.clear();
        report->message = nothingLoadedMessage;
    }
    return false;
}

NewProjectAudioProcessor::PlacementOutcome
NewProjectAudioProcessor::placeDecodedSampleLayers (std::vector<LoadedLayer>&& layers, SampleLoadReport* report,
                                                    bool replaceSlotContents, const ExactSamplePlacement* placement,
                                                    const juce::File& firstFile, double engineRate)
{
    // A relink goes to its own slot and anything else to the active one, clamped by
    // limitSlotIndex. Mode and priority are copied under the lock so the new state can be built
    // without holding it.
    const auto slot = limitSlotIndex (placement != nullptr ? placement->slot : activeSlot.load());
    MatrixMappingMode mode;
    MatrixAutoPriority priority;
    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        mode = matrixSlots[(size_t) slot].mode;
        priority = matrixSlots[(size_t) slot].priority;
    }

    // An exact placement uses the first layer only; a false from it means the rate changed, never
    // a refusal.
    if (placement != nullptr)
        return placeExactSampleLayer (std::move (layers.front()), *placement, slot, firstFile, engineRate)
                   ? PlacementOutcome::placed : PlacementOutcome::rateChanged;

    const auto refuse = [report] (const juce::String& message)
    {
        if (report != nullptr)
        {
            report->matrixFitFailed = true;
            report->message = message;
        }
        return PlacementOutcome::refused;
    };

    // More decoded layers than cells are refused before any state is built.
    if (layers.size() > (size_t) matrixCellCount)
        return refuse (binFullMessage);

    MatrixState newState;
    // Manual mode starts from the slot's manual state unless the contents are replaced. A file
    // that already sits in a cell is replaced there and keeps that cell's enabled flag, and every
    // other layer waits for a free cell.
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
                                                { return cell.occupied && isSameSampleFile (cell.file, loaded.layer->file); });
            if (existing == newState.cells.end())
            {
                waiting.push_back (&loaded);
                continue;
            }

            const auto enabled = existing->enabled;
            *existing = placeSampleLayer (std::move (loaded), MatrixMappingSource::manual);
            existing->enabled = enabled;
        }

        // All or nothing: with 3 layers waiting and 2 free cells the load is refused and none of
        // the 3 is placed.
        const auto freeCells = std::count_if (newState.cells.begin(), newState.cells.end(),
                                              [] (const MatrixCell& cell) { return ! cell.occupied; });
        if ((size_t) freeCells < waiting.size())
            return refuse (notEnoughCellsMessage);

        // Free cells are filled column by column, the rows of velocity column 0 first, then column
        // 1, in the sorted path order of the waiting layers.
        auto next = waiting.begin();
        for (int column = 0; column < matrixVelocityColumns && next != waiting.end(); ++column)
            for (int row = 0; row < matrixRoundRobinRows && next != waiting.end(); ++row)
                if (auto& cell = newState.at (column, row); ! cell.occupied)
                    cell = placeSampleLayer (std::move (**next++), MatrixMappingSource::manual);
    }
    else
    {
        // Automatic mode keeps the slot's playable cells unless the same file is being loaded
        // again, adds the new cells, and lets buildAutoMatrixStateFromCells arrange them by
        // priority. Missing cells and cells without a layer are dropped.
        std::vector<MatrixCell> cells;
        if (! replaceSlotContents)
        {
            std::lock_guard<std::mutex> lock (matrixMutex);
            for (const auto& cell : matrixSlots[(size_t) slot].autoState.cells)
            {
                const bool reloaded = std::any_of (layers.begin(), layers.end(), [&] (const LoadedLayer& loaded)
                                                   { return isSameSampleFile (loaded.layer->file, cell.file); });
                if (cell.occupied && cell.layer != nullptr && ! cell.missing && ! reloaded)
                    cells.push_back (cell);
            }
        }

        for (auto& loaded : layers)
            cells.push_back (placeSampleLayer (std::move (loaded), MatrixMappingSource::automatic));

        juce::String error;
        if (! buildAutoMatrixStateFromCells (std::move (cells), priority, newState, &error))
            return refuse (error);
    }

    // A failed commit means the rate changed, and the caller decodes again at the new one.
    if (! commitMatrixState (slot, mode, newState, engineRate))
        return PlacementOutcome::rateChanged;

    // The folder of the first loaded file becomes the last sample directory, but only while it
    // still exists.
    const auto loaded = getLoadedLayerFiles();
    if (! loaded.isEmpty() && loaded.getFirst().getParentDirectory().isDirectory())
        setLastSampleDirectory (loaded.getFirst().getParentDirectory().getFullPathName());

    return PlacementOutcome::placed;
}

bool NewProjectAudioProcessor::placeExactSampleLayer (LoadedLayer&& loaded, const ExactSamplePlacement& placement,
                                                      int slot, const juce::File& firstFile, double engineRate)
{
    // The new cell takes the source and enabled flag captured from the missing cell.
    auto newCell = placeSampleLayer (std::move (loaded), placement.source);
    newCell.enabled = placement.enabled;
    newCell.missing = false;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        // The rate is checked under the same lock as the write, so no rate change can fall between
        // them.
        if (! isDecodedRateInForceLocked (engineRate))
            return false;

        auto& target = matrixSlots[(size_t) slot];
        // The snapshot is taken before any change, so an undo brings back the missing cells.
        pushMatrixUndoSnapshotLocked (target);
        relinkMatrixState (target.autoState, placement, newCell);
        relinkMatrixState (target.manualState, placement, newCell);
        // Whatever the relink matched, the chosen cell of the playing state takes the new cell, at
        // indices clamped into the matrix.
        target.playingState().at (juce::jlimit (0, matrixVelocityColumns - 1, placement.velocityIndex),
                                  juce::jlimit (0, matrixRoundRobinRows - 1, placement.roundRobinIndex)) = newCell;
    }

    // Publication and the state-change notice run after the lock is released.
    runMatrixPublicationSequence();
    stateChanged (statechanges::Kind::kit);

    if (const auto folder = folderPartOfSamplePath (firstFile.getFullPathName()); folder.isNotEmpty() && juce::File (folder).isDirectory())
        setLastSampleDirectory (firstFile.getParentDirectory().getFullPathName());

    return true;
}

bool NewProjectAudioProcessor::isRegularFile (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file counts as one; an empty path or a
    // failed stat gives false.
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

// A non-empty list replaces the active slot's contents, with the missing-cell check, and remembers
// sourceFolder only on success. An empty list clears the active slot's playing state as an
// undoable step, and does nothing when no layer files are loaded.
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

    // A preview asked for but not started yet would otherwise start at the next block.
    runMatrixPublicationSequence();
    previewStartPending.store (false);
    previewPlaying.store (false);
    stateChanged (statechanges::Kind::kit);
    return true;
}

// Refused for an empty, missing or directory path, an index outside the matrix, or a cell that is
// not missing. The cell's file, flag and source are captured under the lock, then the load runs
// without the missing-cell check and without replacing the slot.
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
        setLastSampleDirectory (folderPartOfSamplePath (newFile.getFullPathName()));
    return loaded;
}

// Refused while the active slot has missing cells. Setting the switch to its current value
// succeeds without decoding anything. exchange sets the flag before the re-decode reads it, so the
// re-decode uses the new setting.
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

    // The switch and the trimmed samples are part of the saved state.
    stateChanged (statechanges::Kind::kit);
    return reloaded;
}

// The re-decode's result is dropped; cells that fail to decode are left marked missing.
void NewProjectAudioProcessor::reloadLoadedSampleFiles()
{
    redecodeLoadedSamplesInPlace();
}

bool NewProjectAudioProcessor::redecodeLoadedSamplesInPlace()
{
    // Every cell of every slot, both matrices and the undo history: after a rate change every sample must play
    // at the new rate, and an undo must never bring one back at the old rate. Cells keep their places; this is
    // not the user's edit, so no undo step is pushed.
    const auto collectFiles = [this]
    {
        juce::Array<juce::File> files;
        SampleFileSet seen;
        const auto addFilesOf = [&files, &seen] (const MatrixState& state)
        {
            for (const auto& cell : state.cells)
                if (cell.occupied && cell.file.getFullPathName().isNotEmpty() && seen.insert (cell.file))
                    files.add (cell.file);
        };

        std::lock_guard<std::mutex> lock (matrixMutex);
        for (const auto& slotState : matrixSlots)
        {
            addFilesOf (slotState.autoState);
            addFilesOf (slotState.manualState);
            for (const auto& step : slotState.undoStack)
            {
                addFilesOf (step.autoState);
                addFilesOf (step.manualState);
            }
        }
        return files;
    };

    // Each attempt collects the files under the lock, decodes them without it, and writes the
    // results back under it, only if the rate read at the start is still in force.
    for (int attempt = 0; attempt < maxDecodingRounds; ++attempt)
    {
        const auto engineRate = sampleDecodingRate.load();
        const auto files = collectFiles();
        // Nothing loaded anywhere counts as success.
        if (files.isEmpty())
            return true;

        SampleDecodingContext context (sampleAutoTrim.load(), sampleAutoPhase.load(), engineRate);
        // Each regular file gets at most two tries. A path that is no longer a regular file is not
        // decoded, so its cells become missing in refresh.
        for (const auto& file : files)
            if (isRegularFile (file) && ! decodeSampleFile (context, file))
                decodeSampleFile (context, file);

        // A cell whose file no longer decodes (gone, changed, or too large at this rate) becomes unplayable
        // instead of keeping audio at another rate; it keeps its path, place, flags and last known values.
        const auto refresh = [&context, &files] (MatrixState& state)
        {
            for (auto& cell : state.cells)
            {
                // A cell placed by a load meanwhile was decoded by that load, at the rate in force.
                if (! cell.occupied || ! containsSampleFile (files, cell.file))
                    continue;

                // The first decoded layer with the same file is used for the cell.
                const auto match = std::find_if (context.output.begin(), context.output.end(),
                                                 [&cell] (const LoadedLayer& l) { return isSameSampleFile (l.layer->file, cell.file); });
                if (match == context.output.end())
                {
                    cell.missing = true;
                    cell.layer = nullptr;
                    continue;
                }

                // The new decode's values; the cell's own path, flag and source stay.
                auto refreshed = placeSampleLayer ({ match->layer }, cell.source);
                refreshed.file = cell.file;
                refreshed.enabled = cell.enabled;
                cell = std::move (refreshed);
            }
        };

        // Only the auto and manual states count toward the result; a failure in the undo history
        // alone still returns true.
        bool allDecoded = true;
        {
            std::lock_guard<std::mutex> lock (matrixMutex);
            // A newer rate is decoded again from the start.
            if (! isDecodedRateInForceLocked (engineRate))
                continue;

            for (auto& slotState : matrixSlots)
            {
                refresh (slotState.autoState);
                refresh (slotState.manualState);
                for (auto& step : slotState.undoStack)
                {
                    refresh (step.autoState);
                    refresh (step.manualState);
                }

                // The outcome is that of the matrices in use; the history keeps what it can.
                allDecoded = allDecoded && ! hasUnresolvedCell (slotState.autoState) && ! hasUnresolvedCell (slotState.manualState);
            }
        }

        // Runs once, after the lock is released, on the attempt that wrote the results.
        runMatrixPublicationSequence();
        return allDecoded;
    }

    // Every attempt found a newer rate: no cell was changed, and false is returned.
    return false;
}
