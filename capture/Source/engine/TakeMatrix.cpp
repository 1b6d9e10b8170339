/*
 * Places captured takes into a columns × rows matrix and answers queries about it.
 * rebuildMatrixLocked ranks takes by takeScore, softest first, and fills column by column, so each
 * column holds louder takes than the one before it. The methods named Locked expect the caller to
 * hold samplesLock. clearSamples drops every take together with the preview, overview and detector
 * state, while the getters copy what they need under samplesLock.
 */
#include "PluginProcessor.h"

#include <cmath>

using Processor = VelmoraautosamplerAudioProcessor;

float Processor::takeScore (const CapturedSample& take) noexcept
{
    // Blends peak and RMS, weighting peak more: peak 0.5 with RMS 0.2 scores 0.36 + 0.056 = 0.416.
    return 0.72f * take.peak + 0.28f * take.rms;
}

int Processor::countFilledCellsLocked() const
{
    // Counts the cells that hold a take index.
    int filled = 0;

    for (const auto& row : cellSampleIndex)
        for (const auto index : row)
            if (index >= 0)
                ++filled;

    return filled;
}

bool Processor::hasUnplacedTakesLocked() const
{
    // True when there are more takes than filled cells, for example after the matrix was made
    // smaller.
    return countFilledCellsLocked() < (int) capturedSamples.size();
}

void Processor::rebuildMatrixLocked()
{
    for (auto& row : cellSampleIndex)
        for (auto& cell : row)
            cell = -1;

    // Only the first maxStoredTakes takes are ranked.
    const auto takes = juce::jmin ((int) capturedSamples.size(), maxStoredTakes);

    if (takes == 0)
    {
        filledCellCount.store (0);
        return;
    }

    // A stable insertion sort over at most 60 indices: it may run on the audio thread, so nothing is allocated.
    std::array<int, maxStoredTakes> order {};
    std::array<float, maxStoredTakes> scores {};

    for (int i = 0; i < takes; ++i)
        scores[(size_t) i] = takeScore (*capturedSamples[(size_t) i]);

    // Orders by score, breaking ties by capture order, so equal takes stay in the order they were
    // recorded.
    auto placedBefore = [&] (int a, int b)
    {
        const auto scoreA = scores[(size_t) a];
        const auto scoreB = scores[(size_t) b];

        if (scoreA != scoreB)
            return scoreA < scoreB;

        return capturedSamples[(size_t) a]->captureIndex < capturedSamples[(size_t) b]->captureIndex;
    };

    // order holds take indices; each new index slides left past every index that ranks after it.
    for (int i = 0; i < takes; ++i)
    {
        int j = i;

        while (j > 0 && placedBefore (i, order[(size_t) (j - 1)]))
        {
            order[(size_t) j] = order[(size_t) (j - 1)];
            --j;
        }

        order[(size_t) j] = i;
    }

    const auto columns = juce::jlimit (1, maxMatrixColumns, matrixColumns.load());
    const auto rows = juce::jlimit (1, maxMatrixRows, matrixRows.load());
    // Only columns × rows takes fit, and the loudest ones beyond that stay unplaced. With 3 rows,
    // position 4 lands in column 1, row 1.
    const auto count = juce::jmin (columns * rows, takes);

    // Softest first, column by column: each column is a velocity layer, its rows the round robins.
    for (int i = 0; i < count; ++i)
    {
        const auto column = i / rows;
        const auto row = i % rows;

        if (column < columns)
            cellSampleIndex[row][column] = order[(size_t) i];
    }

    filledCellCount.store (count);
}

void Processor::clearSamples()
{
    // The takes change places with an empty list of the same room, so the lock covers no allocation and no free;
    // the takes are released after it, on this thread.
    std::vector<TakePtr> dropped;
    // The reserved vector is swapped in as the new take list, so later captures have room without
    // allocating under the lock.
    dropped.reserve ((size_t) maxStoredTakes);

    {
        const std::lock_guard<std::mutex> lock (samplesLock);
        capturedSamples.swap (dropped);

        for (auto& row : cellSampleIndex)
            for (auto& cell : row)
                cell = -1;

        filledCellCount.store (0);
        nextCaptureIndex = 0;
    }

    // stopPreview takes its own lock, so it runs after samplesLock has been released.
    stopPreview();

    droppedCaptureCount.store (0);
    matrixFull.store (false);
    hasUnexportedSamples.store (false);

    clearOverviewRing();
    previewDisplayCountdown.store (0);
    overviewPointResetRequested.store (true);

    resetDetectorState();

    // The old takes are released here, outside every lock, and storage is then replenished.
    dropped.clear();
    replenishTakeStorage();
}

Processor::CellInfo Processor::getCellInfoForSlot (int slot, int column, int row) const
{
    CellInfo info;

    if (slot < 0 || slot >= numCaptureSlots)
        return info;

    // Columns past the current width return an empty info; rows are checked next and reported
    // through inRange.
    if (column < 0 || row < 0 || column >= matrixColumns.load())
        return info;

    info.inRange = row < matrixRows.load();

    if (! info.inRange || column >= maxMatrixColumns || row >= maxMatrixRows)
        return info;

    const auto gainDb = captureSlots[(size_t) slot].outputGainDb.load();
    // -100 dB or lower is silence. Otherwise dB is converted to linear, so -6 dB gives about 0.50.
    const auto gain = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, gainDb / 20.0f);

    const std::lock_guard<std::mutex> lock (samplesLock);
    const auto index = cellSampleIndex[row][column];

    if (index < 0 || index >= (int) capturedSamples.size())
        return info;

    const auto& take = *capturedSamples[(size_t) index];

    // A take that did not record this slot shows the cell as empty.
    if (take.channelCount[(size_t) slot] <= 0)
        return info;

    info.hasSample = true;
    info.peak = take.slotPeak[(size_t) slot] * gain;
    info.rms = take.slotRms[(size_t) slot] * gain;
    info.sampleRate = take.sampleRate;
    info.lengthSamples = take.audio.getNumSamples();
    info.durationSeconds = take.sampleRate > 0.0 ? (double) info.lengthSamples / take.sampleRate : 0.0;
    return info;
}

Processor::CaptureStats Processor::getCaptureStats() const
{
    CaptureStats stats;
    stats.armed = captureArmed.load();
    stats.matrixFull = matrixFull.load();
    stats.hitActive = hitActive.load();
    stats.columns = matrixColumns.load();
    stats.rows = matrixRows.load();
    stats.totalCells = stats.columns * stats.rows;
    stats.droppedCount = droppedCaptureCount.load();

    // exchange reads and resets the peak in one step, so each call reports the maximum since the
    // previous call.
    const auto inputPeak = inputPeakLevel.exchange (0.0f);
    stats.inputPeakDb = inputPeak > 1.0e-9f ? juce::jmax (-100.0f, 20.0f * std::log10 (inputPeak)) : -100.0f;

    const auto routedChannels = computeRoutingLayout().totalChannels;

    {
        const std::lock_guard<std::mutex> lock (samplesLock);
        stats.capturedCount = (int) capturedSamples.size();
        stats.filledCells = countFilledCellsLocked();
    }

    stats.noiseFloorsLearned = areActiveNoiseFloorsLearned();
    // Ready requires capture armed, no hit in progress, a free cell, routed channels and learned
    // floors on every active slot.
    stats.readyToCapture = stats.armed && ! stats.hitActive && ! stats.matrixFull
                           && stats.filledCells < stats.columns * stats.rows
                           && routedChannels > 0 && stats.noiseFloorsLearned;

    if (stats.readyToCapture && stats.rows > 0)
    {
        // The next cell follows the fill order: 7 filled cells with 4 rows points to column 1, row
        // 3.
        stats.nextColumn = stats.filledCells / stats.rows;
        stats.nextRow = stats.filledCells % stats.rows;

        if (stats.nextColumn >= stats.columns)
        {
            stats.nextColumn = -1;
            stats.nextRow = -1;
            stats.readyToCapture = false;
        }
    }

    return stats;
}

bool Processor::hasRecordedSamples() const
{
    const std::lock_guard<std::mutex> lock (samplesLock);
    return ! capturedSamples.empty() || countFilledCellsLocked() > 0;
}

bool Processor::hasDisabledSlotsWithSamples() const
{
    const std::lock_guard<std::mutex> lock (samplesLock);

    // True if any stored take holds audio for a slot that is now inactive.
    for (const auto& take : capturedSamples)
        for (int slot = 0; slot < numCaptureSlots; ++slot)
            if (! isCaptureSlotActive (slot) && take->channelCount[(size_t) slot] > 0)
                return true;

    return false;
}

Processor::TakePtr Processor::getTakeInCell (int column, int row) const
{
    if (column < 0 || row < 0 || column >= maxMatrixColumns || row >= maxMatrixRows)
        return {};

    const std::lock_guard<std::mutex> lock (samplesLock);
    const auto index = cellSampleIndex[row][column];
    // An index that no longer matches a stored take returns null.
    return index >= 0 && index < (int) capturedSamples.size() ? capturedSamples[(size_t) index] : nullptr;
}
