/*
 * Measures a noise floor per capture slot on the audio thread and publishes it as a (floor dB,
 * learned) pair for each slot. The message thread posts a learn request. At the start of each
 * input block that request becomes a mask of every active slot plus a sample countdown. Each
 * sample then folds the loudest rectified channel of every masked slot into fixed-size RMS blocks.
 * When the countdown reaches zero, the sorted block levels give one value per slot, which is
 * converted to dB and stored under noiseFloorWriteGuard. The message thread cancels a learn by
 * raising a reset flag, and the audio thread then drops its own accumulators.
 */
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <thread>

using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    // Fraction of the way along the sorted list of block levels that gives the floor: with 11
    // blocks the code picks index round(10 × 0.8) = 8.
    constexpr float learnPercentile = 0.8f;
    // Floor reported for a slot with no measurement, and for a chosen block level at or below
    // 1e-9.
    constexpr float unlearnedFloorDb = -80.0f;
    // Learned floors are clamped into this range: a -120 dB measurement is first raised to -100
    // and then stored as -96 dB, and a -20 dB one is stored as -30 dB.
    constexpr float minimumFloorDb = -96.0f;
    constexpr float maximumFloorDb = -30.0f;
}

//==============================================================================
// The result pairs (floor, learned) are written by the message thread and by a finishing learn on the audio
// thread. A tiny guard keeps each pair whole: the message thread spins for it (the audio thread holds it for a
// few stores), the audio thread only tries it and retries on its next sample, so it never waits.
void Processor::lockNoiseFloorWrites() noexcept
{
    // The acquire pairs with the release store in unlockNoiseFloorWrites, so the next holder sees
    // the pair the last holder wrote. Yielding gives the audio thread room to finish its short
    // hold.
    while (noiseFloorWriteGuard.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

void Processor::unlockNoiseFloorWrites() noexcept
{
    noiseFloorWriteGuard.store (false, std::memory_order_release);
}

void Processor::storeNoiseFloor (int slot, float floorDb, bool learned)
{
    // Out-of-range slots are ignored rather than indexing past the per-slot arrays.
    if (slot < 0 || slot >= numCaptureSlots)
        return;

    // Both stores sit under the guard, so a finishing learn cannot write its own pair between
    // them.
    lockNoiseFloorWrites();
    slotNoiseFloorDb[(size_t) slot].store (floorDb);
    slotNoiseFloorLearned[(size_t) slot].store (learned);
    unlockNoiseFloorWrites();
}

// Zeroes every slot's partial block and all stored block levels in place, with no allocation, so
// the next learn starts with zero blocks.
void Processor::clearLearnAccumulators() noexcept
{
    learnBlockSampleCount.fill (0);
    learnBlockSumSquares.fill (0.0);
    learnBlockCount.fill (0);

    for (auto& levels : learnBlockRms)
        levels.fill (0.0f);
}

bool Processor::handleLearnResetRequest() noexcept
{
    // The acquire pairs with the release store in invalidateLearnedNoiseFloors, so the cleared
    // mask and countdown written before the flag are visible here. Returns true only when a reset
    // was consumed, which lets the per-sample loop stop mid-block.
    if (! learnResetRequested.load (std::memory_order_acquire))
        return false;

    learnResetRequested.store (false, std::memory_order_relaxed);
    clearLearnAccumulators();
    // A finish that was deferred by a busy guard is abandoned too, so a cancelled learn never
    // publishes later.
    learnFinishPending = false;
    learnSamplesRemaining.store (0);
    learnSlotMask.store (0);
    return true;
}

//==============================================================================
void Processor::handlePendingNoiseFloorLearnRequest()
{
    // The reset is handled first, so a cancel posted alongside a new request clears the old state
    // before the request is taken.
    handleLearnResetRequest();

    // A finish that lost the guard earlier is retried here, before a new request can clear the
    // accumulators it still reads.
    if (learnFinishPending)
        finishNoiseFloorLearn();

    // exchange consumes the request so that it is acted on once; -1 means nothing is pending.
    const auto request = pendingNoiseFloorLearnRequest.exchange (-1);

    if (request < 0 || request >= numCaptureSlots)
        return;

    int mask = 0;

    for (int slot = 0; slot < numCaptureSlots; ++slot)
        if (isCaptureSlotActive (slot))
            mask |= 1 << slot;

    // With no active slot the request is dropped, not kept for later.
    if (mask == 0)
        return;

    // Whichever slot was named, every active slot is learned; a request during a learn starts afresh.
    learnSamplesRemaining.store (0);
    learnTargetSlot.store (request);
    learnSlotMask.store (mask);
    clearLearnAccumulators();
    learnFinishPending = false;
    // The countdown is set last. Until it is positive, no sample is learned, so the mask and the
    // cleared accumulators are already in place when learning starts.
    learnSamplesRemaining.store (learnDurationSamples.load());
}

void Processor::processNoiseFloorLearnFromInputBuffer (const juce::AudioBuffer<float>& buffer, int inputChannels)
{
    const auto numSamples = buffer.getNumSamples();

    if (inputChannels < 1 || numSamples < 1)
        return;

    handlePendingNoiseFloorLearnRequest();

    if (learnSamplesRemaining.load() < 1)
        return;

    // The mask is read once per block. A slot deactivated meanwhile is still skipped sample by
    // sample through isCaptureSlotActive.
    const auto mask = learnSlotMask.load();

    if (mask == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        // Checked on every sample: a reset posted mid-block stops counting at once, and a learn
        // that finished on the previous sample leaves the countdown at zero.
        if (handleLearnResetRequest() || learnSamplesRemaining.load() < 1)
            break;

        learnNoiseFloorSample (buffer, inputChannels, i, mask);
    }
}

// Adds one sample for every masked, still-active slot, then counts the learn down by one sample in
// total, not once per slot.
void Processor::learnNoiseFloorSample (const juce::AudioBuffer<float>& buffer, int inputChannels, int sample,
                                       int mask)
{
    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        if ((mask & (1 << slot)) == 0 || ! isCaptureSlotActive (slot))
            continue;

        // A learn already finished or cancelled leaves the countdown at zero, so the freshly
        // cleared accumulators are not refilled.
        if (learnSamplesRemaining.load (std::memory_order_relaxed) < 1)
            break;

        const auto& state = captureSlots[(size_t) slot];
        const auto input = state.input.load (std::memory_order_relaxed);
        // A stereo slot reads input and input + 1 and keeps the larger absolute sample of the two.
        const auto channelCount = state.stereo.load (std::memory_order_relaxed) ? 2 : 1;
        float level = 0.0f;
        bool counted = false;

        for (int k = 0; k < channelCount; ++k)
        {
            // Device channels that are unmapped or beyond the buffer are skipped. If no channel is
            // usable, the slot adds nothing for this sample.
            const auto channel = processedChannelForDeviceInput (input + k, inputChannels);

            if (channel >= 0 && channel < buffer.getNumChannels())
            {
                level = juce::jmax (level, std::abs (buffer.getSample (channel, sample)));
                counted = true;
            }
        }

        if (! counted)
            continue;

        const auto index = (size_t) slot;
        // Levels above full scale are capped at 1. The squares are summed in double.
        const auto v = (double) juce::jmin (level, 1.0f);
        learnBlockSumSquares[index] += v * v;
        learnBlockSampleCount[index] += 1;

        // A full block becomes one RMS value; for example, every sample at 0.01 gives sqrt(n ×
        // 0.0001 / n) = 0.01. Past maxLearnBlocks, later blocks are still summed and reset, but
        // their levels are discarded.
        if (learnBlockSampleCount[index] >= learnBlockSamples)
        {
            if (learnBlockCount[index] < maxLearnBlocks)
            {
                learnBlockRms[index][(size_t) learnBlockCount[index]]
                    = (float) std::sqrt (learnBlockSumSquares[index] / learnBlockSampleCount[index]);
                learnBlockCount[index] += 1;
            }

            learnBlockSumSquares[index] = 0.0;
            learnBlockSampleCount[index] = 0;
        }
    }

    // fetch_sub returns the old value, so an old value of 1 means this sample was the last one,
    // and the finish runs here on the audio thread.
    if (learnSamplesRemaining.fetch_sub (1) - 1 <= 0)
        finishNoiseFloorLearn();
}

// Reached from the last learned sample, or as a retry from handlePendingNoiseFloorLearnRequest
// after the guard was busy.
void Processor::finishNoiseFloorLearn()
{
    const auto mask = learnSlotMask.load();
    std::array<float, numCaptureSlots> floorDb {};
    std::array<bool, numCaptureSlots> learned {};

    // Results first, without touching the accumulators, so that a retry computes the same.
    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        if ((mask & (1 << slot)) == 0)
            continue;

        const auto index = (size_t) slot;
        std::array<float, maxLearnBlocks> levels = learnBlockRms[index];
        auto count = learnBlockCount[index];

        // A partial block left at the end still counts as one extra level, computed from the
        // samples it holds, if there is room.
        if (learnBlockSampleCount[index] > 0 && count < maxLearnBlocks)
            levels[(size_t) count++] = (float) std::sqrt (learnBlockSumSquares[index] / learnBlockSampleCount[index]);

        // A slot that never got a usable sample is reported as unlearned.
        if (count == 0)
        {
            floorDb[index] = unlearnedFloorDb;
            learned[index] = false;
            continue;
        }

        // Sorting a copy leaves learnBlockRms intact for a retry. With count 6, position is 5 ×
        // 0.8 = 4.0, which selects index 4, the second-loudest block.
        std::sort (levels.begin(), levels.begin() + count);
        const auto position = (float) (count - 1) * learnPercentile;
        const auto chosen = juce::jlimit (0, count - 1, (int) std::nearbyint (position));
        const auto p = levels[(size_t) chosen];
        // For example, p = 0.001 gives -60 dB, which lies inside the clamp range.
        const auto db = p > 1.0e-9f ? juce::jmax (-100.0f, 20.0f * std::log10 (p)) : unlearnedFloorDb;
        floorDb[index] = juce::jlimit (minimumFloorDb, maximumFloorDb, db);
        learned[index] = true;
    }

    // The guard is only tried, never spun on, so the audio thread never waits for the message
    // thread.
    if (noiseFloorWriteGuard.exchange (true, std::memory_order_acquire))
    {
        learnFinishPending = true;   // the message thread is writing floors: try again on the next sample
        return;
    }

    // An invalidation posted meanwhile wins: its results stand and the learn is simply dropped.
    if (! learnResetRequested.load (std::memory_order_relaxed))
    {
        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            if ((mask & (1 << slot)) == 0)
                continue;

            slotNoiseFloorDb[(size_t) slot].store (floorDb[(size_t) slot]);
            slotNoiseFloorLearned[(size_t) slot].store (learned[(size_t) slot]);
        }
    }

    // The learn is stopped here even when its results were dropped, so the countdown cannot
    // trigger another finish.
    learnSamplesRemaining.store (0);
    learnSlotMask.store (0);
    unlockNoiseFloorWrites();

    // The accumulators belong to the audio thread, so they are cleared after the guard has been
    // released.
    clearLearnAccumulators();
    learnFinishPending = false;
}

// Returns false when no slot is active, so an empty setup never counts as learned.
bool Processor::areActiveNoiseFloorsLearned() const
{
    bool sawActive = false;

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        if (! isCaptureSlotActive (slot))
            continue;

        sawActive = true;

        if (! slotNoiseFloorLearned[(size_t) slot].load())
            return false;
    }

    return sawActive;
}

void Processor::invalidateLearnedNoiseFloors()
{
    // The visible state changes now; the audio thread drops its own accumulators when it sees the request.
    lockNoiseFloorWrites();
    // Any queued request is dropped too, so the cancel is not followed by a learn from an earlier
    // request.
    pendingNoiseFloorLearnRequest.store (-1);
    learnTargetSlot.store (-1);
    learnSlotMask.store (0);
    learnSamplesRemaining.store (0);
    // The release store makes the stores above visible before the flag, matching the acquire load
    // in handleLearnResetRequest.
    learnResetRequested.store (true, std::memory_order_release);

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        slotNoiseFloorDb[(size_t) slot].store (unlearnedFloorDb);
        slotNoiseFloorLearned[(size_t) slot].store (false);
    }

    unlockNoiseFloorWrites();

    // Capture is disarmed along with the floors becoming unlearned; from here on,
    // areActiveNoiseFloorsLearned reports false while any slot is active.
    captureArmed.store (false);
    resetDetectorState();
}
