/*
 * Builds and publishes what the audio thread plays from. The message thread turns each slot's
 * playing matrix into an immutable LayerSet, stores it in slotLayerSets, updates the tail length
 * and the active slot's file list, and raises reset flags. The audio thread takes the sets at the
 * start of a block, gives them back at its end, and carries out the pending resets;
 * releaseRetiredPlaybackSnapshots lets each slot's store release the sets it has retired.
 */
#include "PluginProcessor.h"

#include <algorithm>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Null when the matrix has no playable cell. Copies the audio, so a snapshot never shares memory that
    // the message thread may free.
    std::shared_ptr<const Processor::LayerSet> buildLayerSet (const Processor::MatrixState& state)
    {
        auto set = std::make_shared<Processor::LayerSet>();
        std::array<float, Processor::matrixVelocityColumns> meanRms {};
        bool anyPlayable = false;

        for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
        {
            auto& layer = set->layers[(size_t) column];
            float rmsSum = 0.0f;
            int count = 0;
            float largestPeak = 0.0f;

            // Rows are scanned in order, so samples and roundRobinRows stay parallel and sorted by
            // row.
            for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            {
                const auto& cell = state.at (column, row);
                if (! Processor::isPlayableCell (cell))
                    continue;

                layer.samples.push_back (*cell.layer);
                layer.roundRobinRows.push_back (row);
                rmsSum += cell.rms;
                // A column's peak is the largest peak among its playable cells; the first such
                // cell sets the starting value.
                largestPeak = count == 0 ? cell.peak : std::max (largestPeak, cell.peak);
                ++count;
            }

            anyPlayable = anyPlayable || count > 0;
            meanRms[(size_t) column] = count > 0 ? rmsSum / (float) count : 0.0f;
            set->columnPeaks[(size_t) column] = count > 0 ? largestPeak : 0.0f;
        }

        if (! anyPlayable)
            return nullptr;

        // Levels are relative to the loudest column: mean RMS values of 0.2 and 0.1 with all other
        // columns empty give levels 1.0, 0.5 and 0, and peaks are scaled the same way. A maximum
        // at or below 1e-6 gives 0 everywhere instead of dividing by almost nothing.
        const float largestMean = *std::max_element (meanRms.begin(), meanRms.end());
        const float largestPeak = *std::max_element (set->columnPeaks.begin(), set->columnPeaks.end());

        for (size_t column = 0; column < meanRms.size(); ++column)
        {
            set->columnLevels[column] = largestMean > 1.0e-6f ? juce::jlimit (0.0f, 1.0f, meanRms[column] / largestMean) : 0.0f;
            set->columnPeaks[column] = largestPeak > 1.0e-6f ? juce::jlimit (0.0f, 1.0f, set->columnPeaks[column] / largestPeak) : 0.0f;
        }

        return set;
    }
}

void NewProjectAudioProcessor::rebuildAudioSnapshotFromMatrixSlots()
{
    std::array<std::shared_ptr<const LayerSet>, matrixSlotCount> built;

    {
        // Sets are built under the lock and stored after it is released.
        std::lock_guard<std::mutex> lock (matrixMutex);
        for (size_t slot = 0; slot < built.size(); ++slot)
            built[slot] = buildLayerSet (matrixSlots[slot].playingState());
    }

    // The longest ring-out any hit can start, for the tail the host is told.
    int longest = 0;
    for (const auto& set : built)
        if (set != nullptr)
            for (const auto& layer : set->layers)
                for (const auto& sample : layer.samples)
                {
                    const auto frames = sample.audio.getNumSamples();
                    // Frames played after the start offset: 48000 frames with an offset of 1000
                    // give 47000; an offset past the end gives 0.
                    longest = std::max (longest, frames - juce::jlimit (0, frames, sample.startOffset));
                }

    for (size_t slot = 0; slot < built.size(); ++slot)
        slotLayerSets[slot].store (std::move (built[slot]));

    // The host is told about the tail again only when the longest length actually changed.
    if (longestSampleFrames.exchange (longest) != longest)
        pendingTailReport.store (true);
}

void NewProjectAudioProcessor::updateActiveLegacySampleSetSnapshot()
{
    const auto slot = limitSlotIndex (activeSlot.load());

    std::lock_guard<std::mutex> lock (matrixMutex);
    juce::Array<juce::File> files;

    for (const auto& cell : matrixSlots[(size_t) slot].playingState().cells)
    {
        // Only cells with a decoded layer and a path are listed, each file once under
        // isSameSampleFile.
        if (! cell.occupied || cell.layer == nullptr || cell.file.getFullPathName().isEmpty())
            continue;

        const bool known = std::any_of (files.begin(), files.end(), [&] (const juce::File& f) { return isSameSampleFile (f, cell.file); });
        if (! known)
            files.add (cell.file);
    }

    // The whole list is replaced in one swap while the lock is still held.
    loadedLayerFiles.swapWith (files);
}

void NewProjectAudioProcessor::resetMatrixPlaybackRuntime()
{
    // The audio thread clears the round-robin state itself when it takes the flags, so nothing it reads
    // inside a block changes under it.
    roundRobinResetPending.store (true, std::memory_order_release);
    // A cell preview that the audio thread has not started yet is dropped (an atomic store).
    dropPendingCellPreview();
    playbackRuntimeResetPending.store (true, std::memory_order_release);
}

void NewProjectAudioProcessor::runMatrixPublicationSequence()
{
    // New sets are stored before the reset flags are raised, so the resets the audio thread
    // carries out come after the new matrices are in place.
    rebuildAudioSnapshotFromMatrixSlots();
    updateActiveLegacySampleSetSnapshot();
    resetMatrixPlaybackRuntime();
}

void NewProjectAudioProcessor::releaseRetiredPlaybackSnapshots()
{
    for (auto& snapshot : slotLayerSets)
        snapshot.releaseRetired();
}

bool NewProjectAudioProcessor::acquireBlockLayerSets() noexcept
{
    bool anyPlayable = false;
    for (size_t slot = 0; slot < blockLayerSets.size(); ++slot)
    {
        // Each slot's set is held for the block, and its publication count is recorded next to it.
        blockLayerSets[slot] = slotLayerSets[slot].acquire();
        blockLayerSetPublications[slot] = slotLayerSets[slot].publicationCount();
        anyPlayable = anyPlayable || blockLayerSets[slot] != nullptr;
    }
    // False when no slot has anything playable.
    return anyPlayable;
}

void NewProjectAudioProcessor::releaseBlockLayerSets() noexcept
{
    for (size_t slot = 0; slot < blockLayerSets.size(); ++slot)
    {
        // The block's own pointer is cleared before each slot's hold is released.
        blockLayerSets[slot] = nullptr;
        slotLayerSets[slot].release();
    }
}

void NewProjectAudioProcessor::takeMatrixPlaybackReset() noexcept
{
    // exchange clears the flag as it reads it, so each request is handled once; a flag raised
    // again afterwards is handled on a later call.
    if (playbackRuntimeResetPending.exchange (false, std::memory_order_acq_rel))
        resetVoices();

    if (roundRobinResetPending.exchange (false, std::memory_order_acq_rel))
    {
        // Round-robin state is reset here on the audio thread, together with the threshold
        // timeout.
        resetRoundRobinState();
        restartThresholdTimeout();
    }
}
