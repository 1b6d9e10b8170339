/*
 * Builds the editor's meters and scope frames and plays the cell and browser previews on the audio
 * thread. For each sample, accumulateScopeFrame folds detector values into the open
 * ScopeFrameAccumulator as running maxima. After scopeFrameSamples samples, emitScopeFrame copies
 * those maxima, clamped, into a single-producer ring and clears both the accumulator and the hit
 * fields that recordVoiceStartDisplay and recordTriggerHitDisplay set during the frame. Cell
 * preview requests pass through atomics: the three values are stored first and the pending flag
 * last, and the audio thread takes that flag with an acquire exchange. Browser previews work from
 * a buffer that loadBrowserPreviewForBlock acquires and releaseBrowserPreviewForBlock releases
 * around a block.
 */
#include "PluginProcessor.h"

#include <cmath>

// Editor feeds: meters, scope frames, cell and browser previews. The feeds cost nothing while no editor is
// open; the previews play whether or not one is.

namespace
{
    // The running maxima of the open scope frame.
    enum ScopeMaximum : int
    {
        // The enumerators index the values array built in accumulateScopeFrame, so their order
        // must match that array's initialiser order.
        scopeRawPeak = 0,
        scopeTriggerSignal,
        scopePendingTriggerPeak,
        scopeDisplayPeakFollower,
        scopeDetectorFastFollower,
        scopeDetectorSlowFollower,
        scopeEffectiveThreshold,
        scopeNoveltyLevel,
        scopeSuppressedFrameMagnitude,
        scopeSuppressorFastEnv,
        scopeSuppressorBodyEnv,
        // A count, not a maximum; the static_assert below ties it to the size of the accumulator's
        // array.
        numScopeMaxima
    };

    // These clamp to the ranges the frame fields hold: levels in 0..1, waveform values in -1..1,
    // and indices in a byte (300 becomes 255, -3 becomes 0).
    float clampUnit (float value) noexcept { return juce::jlimit (0.0f, 1.0f, value); }
    float clampSigned (float value) noexcept { return juce::jlimit (-1.0f, 1.0f, value); }
    std::uint8_t toByte (int value) noexcept { return (std::uint8_t) juce::jlimit (0, 255, value); }
}

// The build fails if a maximum is added here without growing the accumulator's array, or the other
// way round.
static_assert (numScopeMaxima == std::tuple_size<decltype (NewProjectAudioProcessor::ScopeFrameAccumulator::maxima)>::value);

//==============================================================================
// The editor's tick is the read index's only writer: a store here could race its own and make it replay a
// ring of old frames. The frames waiting now are dropped by the tick instead.
void NewProjectAudioProcessor::resetScopeRing()
{
    // The release store publishes the flag to the tick, and the open frame starts again empty so
    // no partial maxima reach the next frame.
    scopeRingResetPending.store (true, std::memory_order_release);
    scopeFrameAccumulator = ScopeFrameAccumulator {};
}

// Unlike the reset at the end of emitScopeFrame, this also zeroes the column, row and hit levels,
// so the next frame carries nothing of an earlier hit.
void NewProjectAudioProcessor::clearScopeHitDisplay()
{
    displayHitAccepted = false;
    displayVoiceStarted = false;
    displayHitPosition = -1;
    displayHitColumn = 0;
    displayHitRow = 0;
    displayHitSlotMask = 0;
    std::fill (std::begin (displayHitSlotColumns), std::end (displayHitSlotColumns), 0);
    std::fill (std::begin (displayHitSlotRows), std::end (displayHitSlotRows), 0);
    std::fill (std::begin (displayHitLevels), std::end (displayHitLevels), 0.0f);

    scopeFrameAccumulator = ScopeFrameAccumulator {};
}

// Each voice started within a frame adds its bit to the mask (slot 2 sets 0b100), while column and
// row keep the last voice's values. Slot is not checked: it indexes the slot arrays directly, and
// emitScopeFrame copies slots 0..3.
void NewProjectAudioProcessor::recordVoiceStartDisplay (int slot, int velocityColumn, int roundRobinRow) noexcept
{
    displayVoiceStarted = true;
    // The detector clock is the time base that framesSinceHit later measures from.
    displayHitPosition = inputStage.detectorClock;
    displayHitColumn = velocityColumn;
    displayHitRow = roundRobinRow;
    displayHitSlotMask = (std::uint8_t) (displayHitSlotMask | (1u << slot));
    displayHitSlotColumns[slot] = velocityColumn;
    displayHitSlotRows[slot] = roundRobinRow;
}

// This does not set displayVoiceStarted. A negative candidateTime falls back to the current
// detector clock, and levels are stored clamped (a peak of 1.4 shows as 1).
void NewProjectAudioProcessor::recordTriggerHitDisplay (std::int64_t candidateTime, const TriggerVoiceStart& firstVoice,
                                                        float peakLevel, float velocityLevel)
{
    if (! firstVoice.started)
        return;

    displayHitColumn = firstVoice.velocityColumn;
    displayHitRow = firstVoice.roundRobinRow;
    displayHitPosition = candidateTime >= 0 ? candidateTime : inputStage.detectorClock;
    displayHitLevels[0] = clampUnit (peakLevel);
    displayHitLevels[1] = clampUnit (velocityLevel);
    displayHitAccepted = true;
}

float NewProjectAudioProcessor::pendingTriggerPeakForScope() const noexcept
{
    // This is the peak of the trigger at the read index, the oldest one waiting, or 0 when none
    // waits.
    return pendingTriggerCount > 0 ? pendingTriggers[(size_t) pendingTriggerRead].peak : 0.0f;
}

//==============================================================================
void NewProjectAudioProcessor::raiseMeterPeak (std::atomic<float>& meter, float peak) noexcept
{
    // A NaN or infinite peak is dropped so it never reaches the meter; negative peaks count as 0
    // and large ones are capped at maxMeterPeak.
    if (! std::isfinite (peak))
        return;

    const auto value = peak < 0.0f ? 0.0f : std::min (maxMeterPeak, peak);
    auto stored = meter.load();

    // The editor may take the value (exchange with 0) at any moment: retry until ours is in or smaller.
    while (value > stored && ! meter.compare_exchange_weak (stored, value))
    {
    }
}

void NewProjectAudioProcessor::publishMeterPeaks (const BlockValues& block, float inputPeak, float outputPeak)
{
    // Empty blocks and a closed editor publish nothing, so the meters keep their value until the
    // editor takes it.
    if (! block.editorOpen || block.numSamples <= 0)
        return;

    raiseMeterPeak (inputMeterPeak, inputPeak);
    raiseMeterPeak (outputMeterPeak, outputPeak);
}

//==============================================================================
void NewProjectAudioProcessor::accumulateScopeFrame (const BlockValues& block, const SampleFrame& frame)
{
    if (! block.editorOpen)
        return;

    auto& open = scopeFrameAccumulator;
    const auto& detector = onsetDetector;
    // Novelty is scaled so that 6 reads as full scale: 3 shows as 0.5, and anything above 6 shows
    // as 1.
    const float values[numScopeMaxima] {
        detector.sample.rawPeak,
        detector.triggerSignal,
        pendingTriggerPeakForScope(),
        detector.displayPeakFollower,
        detector.detectorFastFollower,
        detector.detectorSlowFollower,
        block.effThreshold,
        std::min (1.0f, detector.sample.normalizedTimingNovelty / 6.0f),
        detector.sample.suppressedFrameMagnitude,
        detector.suppressorFastEnv,
        detector.suppressorBodyEnv
    };

    for (int i = 0; i < numScopeMaxima; ++i)
        open.maxima[(size_t) i] = std::max (open.maxima[(size_t) i], values[i]);

    // This keeps the sign of the largest magnitude in the frame; on a tie the earlier sample
    // stays.
    if (std::abs (frame.signedPeak) > std::abs (open.signedExtreme))
        open.signedExtreme = frame.signedPeak;

    // displayVoiceStarted stays true until the frame is emitted, so every later sample in the
    // frame passes here too. Only the smallest position is kept, and -1 means no hit yet.
    if (displayVoiceStarted)
    {
        open.hitInFrame = true;
        if (displayHitPosition >= 0 && (open.earliestHitPosition < 0 || displayHitPosition < open.earliestHitPosition))
            open.earliestHitPosition = displayHitPosition;
    }

    // The accumulator persists between blocks, so a frame can span a block boundary.
    if (++open.sampleCount >= scopeFrameSamples)
        emitScopeFrame (block);
}

void NewProjectAudioProcessor::emitScopeFrame (const BlockValues& block)
{
    const auto& open = scopeFrameAccumulator;
    const auto write = scopeFrameWriteIndex.load (std::memory_order_relaxed);
    const auto next = (write + 1) % scopeFrameCapacity;

    // Single producer, single consumer: only the editor moves the read index. A full ring drops this
    // frame rather than racing the editor over its read position.
    if (next != scopeFrameReadIndex.load (std::memory_order_acquire))
    {
        auto& out = scopeFrameRing[(size_t) write];
        out.levels[0] = clampUnit (open.maxima[scopeRawPeak]);
        out.levels[1] = clampUnit (open.maxima[scopeTriggerSignal]);
        out.levels[2] = clampUnit (open.maxima[scopePendingTriggerPeak]);
        out.levels[3] = clampUnit (open.maxima[scopeDisplayPeakFollower]);
        out.detectorFollowers[0] = clampUnit (open.maxima[scopeDetectorFastFollower]);
        out.detectorFollowers[1] = clampUnit (open.maxima[scopeDetectorSlowFollower]);
        out.displayThreshold = clampUnit (open.maxima[scopeEffectiveThreshold]);
        // Unlike the other levels, this is the current block's value, not a maximum over the
        // frame.
        out.thresholdLevel = std::min (1.0f, block.thresholdAmp);
        out.timingNovelty = clampUnit (open.maxima[scopeNoveltyLevel]);
        out.hitInFrame = open.hitInFrame;
        out.hitLevels[0] = clampUnit (displayHitLevels[0]);
        out.hitLevels[1] = clampUnit (displayHitLevels[1]);
        out.hitAccepted = displayHitAccepted;
        out.voiceStarted = displayVoiceStarted;
        // This is how far back the earliest hit lies, in frames. With scopeFrameSamples of 256 and
        // a hit 128 samples before the emit it is 0.5; it is capped at 1024.
        out.framesSinceHit = open.hitInFrame && open.earliestHitPosition >= 0
                                 ? juce::jlimit (0.0f, 1024.0f,
                                                 (float) (inputStage.detectorClock - open.earliestHitPosition)
                                                     / (float) scopeFrameSamples)
                                 : 0.0f;
        out.hitColumn = toByte (displayHitColumn);
        out.hitRow = toByte (displayHitRow);
        out.slotMask = displayHitSlotMask;
        for (int slot = 0; slot < 4; ++slot)
        {
            out.slotColumns[slot] = toByte (displayHitSlotColumns[slot]);
            out.slotRows[slot] = toByte (displayHitSlotRows[slot]);
        }
        out.waveform[0] = clampSigned (open.signedExtreme);
        out.waveform[1] = clampSigned (open.maxima[scopeSuppressedFrameMagnitude]);
        out.waveform[2] = clampUnit (open.maxima[scopeSuppressorFastEnv]);
        out.waveform[3] = clampUnit (open.maxima[scopeSuppressorBodyEnv]);

        // The release store makes the frame written above visible to the editor before it sees the
        // new write index.
        scopeFrameWriteIndex.store (next, std::memory_order_release);
    }

    // The reset runs even when the ring was full, so that frame's data is lost. Hit column, row
    // and levels are not cleared here and carry over into the next frame.
    scopeFrameAccumulator = ScopeFrameAccumulator {};
    displayHitAccepted = false;
    displayVoiceStarted = false;
    displayHitPosition = -1;
    displayHitSlotMask = 0;
    std::fill (std::begin (displayHitSlotColumns), std::end (displayHitSlotColumns), 0);
    std::fill (std::begin (displayHitSlotRows), std::end (displayHitSlotRows), 0);
}

//==============================================================================
void NewProjectAudioProcessor::requestPreviewVoiceForCell (int slot, int velocityColumn, int roundRobinRow)
{
    // A request for a muted slot is ignored and leaves any earlier pending request in place.
    const auto target = slotFromArgument (slot);
    if (slotMuted[target].load())
        return;

    const auto column = juce::jlimit (0, matrixVelocityColumns - 1, velocityColumn);
    const auto row = juce::jlimit (0, matrixRoundRobinRows - 1, roundRobinRow);
    // When the cell is not playable, the raw row is sent as the index.
    auto index = row;

    {
        std::lock_guard<std::mutex> lock (matrixMutex);
        const auto& state = matrixSlots[(size_t) target].playingState();

        // The cell's place among the column's playable samples, which is how the snapshot lists them.
        if (isPlayableCell (state.at (column, row)))
        {
            index = 0;
            for (int above = 0; above < row; ++above)
                index += isPlayableCell (state.at (column, above)) ? 1 : 0;
        }
    }

    previewRequestSlot.store (target, std::memory_order_relaxed);
    previewRequestVelocityIndex.store (column, std::memory_order_relaxed);
    previewRequestRoundRobinIndex.store (index, std::memory_order_relaxed);
    // The flag is stored last with release so the acquire exchange on the audio thread also sees
    // the three values above.
    previewRequestPending.store (true, std::memory_order_release);
}

void NewProjectAudioProcessor::dropPendingCellPreview()
{
    // Only the flag is cleared; the stored values are ignored until a new request overwrites them.
    previewRequestPending.store (false);
}

void NewProjectAudioProcessor::startRequestedCellPreview (const BlockValues& block)
{
    // The request waits for a block that has something to play.
    if (! block.anySlotPlayable || ! previewRequestPending.exchange (false, std::memory_order_acquire))
        return;

    // The slot is clamped again because any caller may have stored it.
    const auto slot = juce::jlimit (0, playbackSlotCount - 1, previewRequestSlot.load (std::memory_order_relaxed));
    const auto* set = blockLayerSets[(size_t) slot];
    // The request has already been consumed, so a slot without a layer set drops it rather than
    // retrying.
    if (set == nullptr)
        return;

    // The requested column stands where a trigger's target column would; gain exactly 1, no level factor and
    // no round-robin choice.
    const auto allowed = allowedColumnsOfSlot (*set, slot);
    const auto column = nearestPlayableColumn (*set, previewRequestVelocityIndex.load (std::memory_order_relaxed), allowed);
    if (column < 0)
        return;

    // The round-robin index is the cell's position among the column's playable samples, as worked
    // out in requestPreviewVoiceForCell.
    startVoice (slot, set, column, previewRequestRoundRobinIndex.load (std::memory_order_relaxed), 1.0f);
}

//==============================================================================
void NewProjectAudioProcessor::loadBrowserPreviewForBlock()
{
    // The block uses this pointer until releaseBrowserPreviewForBlock runs at its end.
    blockPreviewBuffer = previewBuffer.acquire();
}

void NewProjectAudioProcessor::releaseBrowserPreviewForBlock()
{
    previewBuffer.release();
    blockPreviewBuffer = nullptr;
}

bool NewProjectAudioProcessor::browserPreviewMayPlay() const noexcept
{
    // This is true while a start is waiting, even before a buffer exists, so the block can run
    // startRequestedBrowserPreview.
    return previewStartPending.load (std::memory_order_relaxed)
        || (blockPreviewBuffer != nullptr && previewPlaying.load (std::memory_order_relaxed));
}

void NewProjectAudioProcessor::startRequestedBrowserPreview()
{
    // The relaxed load skips the read-modify-write when nothing is pending.
    if (! previewStartPending.load (std::memory_order_relaxed)
        || ! previewStartPending.exchange (false, std::memory_order_acquire))
        return;

    // The newest buffer replaces the block's; a start without a buffer leaves the playing state alone.
    blockPreviewBuffer = previewBuffer.acquire();
    if (blockPreviewBuffer == nullptr)
        return;

    previewPlaying.store (true);
    previewPosition = 0;
    // The length is fixed at the start; addBrowserPreviewSample also checks the buffer of the
    // current block.
    previewLength = blockPreviewBuffer->getNumSamples();
}

void NewProjectAudioProcessor::addBrowserPreviewSample (StereoSample& wet)
{
    if (blockPreviewBuffer == nullptr || ! previewPlaying.load (std::memory_order_relaxed))
        return;

    // A buffer published without a start (or shorter than the one started) ends the preview at its own end.
    if (previewPosition >= previewLength || previewPosition >= blockPreviewBuffer->getNumSamples())
    {
        previewPlaying.store (false);
        return;
    }

    const auto channels = blockPreviewBuffer->getNumChannels();
    // A mono buffer feeds both sides. A buffer with no channels adds nothing but still moves the
    // position on.
    if (channels > 0)
    {
        const auto left = blockPreviewBuffer->getSample (0, previewPosition);
        wet.left += left;
        wet.right += channels > 1 ? blockPreviewBuffer->getSample (1, previewPosition) : left;
    }

    ++previewPosition;
}
