/*
 * Runs the capture engine on the audio thread. While listening, each block meters the inputs and
 * learns noise floors. While armed, each sample builds a frame from the routed slot inputs and
 * feeds a pre-roll ring; a capture fires once the lead level has dropped below the re-arm level
 * and then reaches the trigger level, and recording goes on until a smoothed signal-to-floor ratio
 * stays low. finishCapture trims the recording to its onset and its last loud frame plus a tail,
 * fades the end, and publishes the result as a take; the storage for takes is preallocated by
 * replenishTakeStorage on another thread, under samplesLock. prepareToPlay must run first, because
 * it derives every sample length from the rate and sizes the buffers that the audio path never
 * grows.
 */
#include "PluginProcessor.h"
#include "AudioDeliveryWatch.h"

#include <cmath>
#include <utility>

using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    // Durations become sample counts rounded to nearest, halves to the even neighbour.
    int samplesFor (double seconds, double rate) { return (int) std::nearbyint (seconds * rate); }

    // The learned floor becomes the linear reference of computeFrameRatio. It is clamped to
    // -96..-30 dB first, so -60 dB gives 0.001 and -120 dB is read as -96 dB, about 1.58e-5; the
    // 1e-6 bound keeps the division finite.
    float noiseFloorAmplitude (float floorDb)
    {
        const auto db = juce::jlimit (-96.0f, -30.0f, floorDb);
        return juce::jmax (std::pow (10.0f, db / 20.0f), 1.0e-6f);
    }
}

//==============================================================================
void Processor::deriveLengths (double rate)
{
    // Lengths are whole samples at the given rate. captureLengthSamples and tailSamples may come
    // out as zero; the others are held at one or more, so the pre-roll modulo and the release
    // countdown never work on a zero length.
    captureLengthSamples = samplesFor (captureSeconds, rate);
    preRollSamples = juce::jmax (1, samplesFor (preRollSeconds, rate));
    minimumTakeSamples = juce::jmax (1, samplesFor (minimumTakeSeconds, rate));
    releaseHoldSamples = juce::jmax (1, samplesFor (releaseHoldSeconds, rate));
    tailSamples = samplesFor (tailSeconds, rate);
    // One-pole coefficient exp(-1 / (seconds * rate)): after snrSmoothingSeconds' worth of
    // samples, the smoothed square has covered about 63% of a step in the ratio's square.
    snrSmoothingCoefficient = std::exp (-1.0f / ((float) snrSmoothingSeconds * (float) rate));

    // Learning lasts 5 s of samples (240000 at 48 kHz) and is measured in 50 ms blocks (2400 at 48
    // kHz).
    learnDurationSamples.store (juce::jmax (1, samplesFor (5.0, rate)));
    learnBlockSamples = juce::jmax (1, samplesFor (0.05, rate));

    // 5 ms is 240 samples at 48 kHz. It sets both the spacing of overview points and the preview
    // fade, while a preview holds the display for 0.18 s.
    const auto fiveMilliseconds = juce::jmax (1, samplesFor (0.005, rate));
    displayPointSamples = fiveMilliseconds;
    displayPointCountdown = fiveMilliseconds;
    previewFadeSamples.store (fiveMilliseconds);
    previewDisplayHoldSamples.store (juce::jmax (1, samplesFor (0.18, rate)));
}

void Processor::prepareToPlay (double sampleRate, int)
{
    // A rate of zero or below falls back to 44.1 kHz, so the lengths derived below are not all
    // zero or one.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    currentSampleRate.store (rate);
    frameChannelCount = juce::jmax (1, computeRoutingLayout().totalChannels);

    deriveLengths (rate);
    previewDisplayCountdown.store (0);
    displayPointPeak = 0.0f;

    // The buffers are reallocated and cleared only when their shape changes. They must be sized
    // here because appendCaptureSample and startCapture never grow them.
    if (captureBuffer.getNumChannels() != captureFrameWidth || captureBuffer.getNumSamples() != captureLengthSamples)
    {
        captureBuffer.setSize (captureFrameWidth, captureLengthSamples);
        captureBuffer.clear();
    }

    if (preRollBuffer.getNumChannels() != captureFrameWidth || preRollBuffer.getNumSamples() != preRollSamples)
    {
        preRollBuffer.setSize (captureFrameWidth, preRollSamples);
        preRollBuffer.clear();
    }

    // The reset is done directly, and any pending request is dropped because this reset already
    // covers it.
    detectorResetRequested.store (false);
    performDetectorReset();
    // Makes the next deviceLostInput call take the watch's current loss count as its baseline
    // instead of reporting a loss.
    inputLossesUnseen = true;
    // Spare take storage is refilled for the capture length and routing width just derived.
    replenishTakeStorage();
}

void Processor::releaseResources()
{
    // As in prepareToPlay, a pending request is dropped and the reset is done at once.
    detectorResetRequested.store (false);
    performDetectorReset();
}

//==============================================================================
void Processor::resetDetectorState()
{
    // What the editor can see changes now; the audio thread's own state is reset before its next frame.
    hitActive.store (false);
    // This runs off the audio thread, so it touches only the atomics the editor reads. The audio
    // thread's plain members are left to performDetectorReset, which runs on the audio thread once
    // the flag below is seen.
    detectorRearmed.store (false);

    // A preview being shown keeps its display; only the live overview is cleared.
    if (! displayRingShowsPreview.load())
    {
        clearOverviewRing();
        previewDisplayCountdown.store (0);
    }

    // The release store pairs with the acquire exchange in handleDetectorResetRequest, so the
    // writes above are visible when the reset runs.
    detectorResetRequested.store (true, std::memory_order_release);
}

void Processor::handleDetectorResetRequest() noexcept
{
    // The relaxed load is a cheap check made for each sample while armed. The exchange claims the
    // request, so one request causes exactly one reset.
    if (detectorResetRequested.load (std::memory_order_relaxed)
        && detectorResetRequested.exchange (false, std::memory_order_acquire))
        performDetectorReset();
}

void Processor::performDetectorReset() noexcept
{
    // A capture in progress is dropped without passing through finishCapture, so nothing is stored
    // and the lost-take count is not changed.
    captureInProgress = false;
    captureLostInput = false;
    hitActive.store (false);
    detectorRearmed.store (false);
    capturePosition = 0;
    preRollWritePosition = 0;
    releaseCountdown = 0;
    triggerFrameIndex = 0;
    smoothedSnr = 0.0f;

    if (! displayRingShowsPreview.load())
    {
        clearOverviewRing();
        previewDisplayCountdown.store (0);
        resetOverviewPoint();
    }

    // Only the part a capture wrote can hold sound; clearing all 5 s of ten channels would cost the block.
    for (int channel = 0; channel < juce::jmin (captureBufferUsedChannels, captureBuffer.getNumChannels()); ++channel)
        captureBuffer.clear (channel, 0, juce::jmin (captureBufferUsedFrames, captureBuffer.getNumSamples()));

    // The used extents return to zero, so the clear in startCapture has nothing left to do.
    captureBufferUsedChannels = 0;
    captureBufferUsedFrames = 0;
    preRollBuffer.clear();
}

//==============================================================================
void Processor::setDeliveryWatch (const AudioDeliveryWatch* watch)
{
    // The release store pairs with the acquire load in deviceLostInput, so the audio thread sees
    // the watch fully set up.
    deliveryWatch.store (watch, std::memory_order_release);
}

// Reports a loss only when the same watch's loss count has changed since the previous call. Counts
// of 3 and then 4 give true; no watch, a different watch, or the first call after prepareToPlay
// only records the count and gives false.
bool Processor::deviceLostInput() noexcept
{
    const auto* watch = deliveryWatch.load (std::memory_order_acquire);
    const auto losses = watch != nullptr ? watch->countInputLosses() : 0;
    const auto lost = ! inputLossesUnseen && watch == watchSeen && losses != inputLossesSeen;

    inputLossesUnseen = false;
    watchSeen = watch;
    inputLossesSeen = losses;
    return lost;
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto inputChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());

    // A reset asked for by the editor takes effect before any sample of this block is read.
    handleDetectorResetRequest();

    // The device lost input before this block, which therefore holds none of it (cleared, or part of it): the take
    // it falls in runs to its end as any take does, so that its ringing rest starts no take of its own, and is then
    // not kept; nothing from before the hole (the pre-roll) is joined to what follows it.
    blockFollowsLostInput = deviceLostInput();

    // The pre-roll is emptied so that audio from before the gap is never joined to a later take.
    // framesSinceLostInput starts at -numSamples and climbs by one per armed sample, so it reaches
    // 0 at the block's end; startCapture therefore still marks as lost any trigger in this block
    // or within a pre-roll length after it.
    if (blockFollowsLostInput)
    {
        markCaptureLost();
        preRollBuffer.clear();
        preRollWritePosition = 0;
        framesSinceLostInput = -numSamples;
    }

    // Same claim-once pattern as the detector reset, here for the overview point.
    if (overviewPointResetRequested.load (std::memory_order_relaxed)
        && overviewPointResetRequested.exchange (false))
        resetOverviewPoint();

    if (captureArmed.load())
        processArmedBlock (buffer, inputChannels, numSamples);
    else
        processListeningBlock (buffer, inputChannels, numSamples);

    // The output stage is rendered whether the engine is listening or armed.
    renderOutputStage (buffer, numSamples);
}

void Processor::processListeningBlock (const juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples)
{
    // The input peak is taken over all channels. A slot's peak comes from its one or two device
    // inputs mapped to processed channels; a negative channel means that input is not in the
    // buffer and is skipped.
    if (inputChannels > 0 && numSamples > 0)
    {
        float inputPeak = 0.0f;

        for (int channel = 0; channel < inputChannels; ++channel)
            inputPeak = juce::jmax (inputPeak, buffer.getMagnitude (channel, 0, numSamples));

        raisePeak (inputPeakLevel, inputPeak);

        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            if (! isCaptureSlotActive (slot))
                continue;

            const auto& state = captureSlots[(size_t) slot];
            const auto input = state.input.load (std::memory_order_relaxed);
            const auto count = state.stereo.load (std::memory_order_relaxed) ? 2 : 1;
            float peak = 0.0f;

            for (int k = 0; k < count; ++k)
            {
                const auto channel = processedChannelForDeviceInput (input + k, inputChannels);

                if (channel >= 0)
                    peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, numSamples));
            }

            // The editor's timer exchanges slotPeakLevels with zero on each tick, so each meter
            // reading covers the blocks since the previous tick.
            raisePeak (slotPeakLevels[(size_t) slot], peak);
        }
    }

    // Capture was disarmed in the middle of a take: the unfinished capture is dropped.
    if (captureInProgress)
        performDetectorReset();

    // The counter saturates at lostInputLongAgo, so it cannot overflow during a long spell of
    // listening.
    framesSinceLostInput = juce::jmin (framesSinceLostInput + numSamples, lostInputLongAgo);

    // A floor is learned from input only.
    if (! blockFollowsLostInput)
        processNoiseFloorLearnFromInputBuffer (buffer, inputChannels);
    pushLiveWaveformFromInputBuffer (buffer, inputChannels);
}

void Processor::processArmedBlock (const juce::AudioBuffer<float>& buffer, int inputChannels, int numSamples)
{
    if (inputChannels < 1 || numSamples < 1)
        return;

    // A noise-floor learn request is taken up before the frames of this block are processed.
    handlePendingNoiseFloorLearnRequest();

    const auto routing = computeRoutingLayout();

    if (routing.totalChannels <= 0)
    {
        captureArmed.store (false);   // no slot is routed, so nothing can be captured
        return;
    }

    const auto width = routing.totalChannels;
    frameChannelCount = width;

    // Where each frame channel comes from in the processed buffer, read once per block.
    std::array<const float*, captureFrameWidth> sources {};

    // Each routed slot fills the frame positions starting at channelStart. For example,
    // channelStart 2 with stereo device input 4 reads frame[2] from input 4 and frame[3] from
    // input 5. A device input missing from the buffer leaves nullptr, which reads as silence.
    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        const auto start = routing.channelStart[(size_t) slot];

        if (start < 0)
            continue;

        const auto input = captureSlots[(size_t) slot].input.load (std::memory_order_relaxed);

        for (int k = 0; k < routing.channelCount[(size_t) slot] && start + k < captureFrameWidth; ++k)
        {
            const auto channel = processedChannelForDeviceInput (input + k, inputChannels);
            sources[(size_t) (start + k)] = channel >= 0 ? buffer.getReadPointer (channel) : nullptr;
        }
    }

    // The lead range is clamped into the frame and covers at least one channel. With width 4,
    // leadChannelStart 3 and count 2, only channel 3 is read.
    const auto leadStart = juce::jlimit (0, width - 1, routing.leadChannelStart);
    const auto leadEnd = juce::jmin (leadStart + juce::jmax (1, routing.leadChannelCount), width);
    const auto cellCount = matrixColumns.load() * matrixRows.load();

    std::array<float, numCaptureSlots> slotBlockPeak {};
    float leadBlockPeak = 0.0f;
    std::array<float, captureFrameWidth> frame {};

    for (int i = 0; i < numSamples; ++i)
    {
        // Checked for each sample, so a reset from the editor during a block takes effect at the
        // next sample rather than the next block.
        handleDetectorResetRequest();
        framesSinceLostInput = juce::jmin (framesSinceLostInput + 1, lostInputLongAgo);

        // Frame assembly.
        frame.fill (0.0f);
        // overall is the loudest channel of the whole frame; lead is the loudest channel of the
        // lead slot only and drives the trigger.
        float overall = 0.0f;

        for (int c = 0; c < width; ++c)
        {
            if (const auto* source = sources[(size_t) c])
                frame[(size_t) c] = source[i];

            overall = juce::jmax (overall, std::abs (frame[(size_t) c]));
        }

        float lead = 0.0f;

        for (int c = leadStart; c < leadEnd; ++c)
            lead = juce::jmax (lead, std::abs (frame[(size_t) c]));

        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            const auto start = routing.channelStart[(size_t) slot];

            for (int k = 0; start >= 0 && k < routing.channelCount[(size_t) slot]; ++k)
                slotBlockPeak[(size_t) slot] = juce::jmax (slotBlockPeak[(size_t) slot],
                                                           std::abs (frame[(size_t) (start + k)]));
        }

        leadBlockPeak = juce::jmax (leadBlockPeak, lead);

        // Noise-floor learning goes on while armed, through captures too.
        handleLearnResetRequest();

        // A finished learn is closed at a sample boundary before the next learn sample is taken.
        if (learnFinishPending)
            finishNoiseFloorLearn();

        // Learning reads the raw processed buffer at sample i rather than the frame, and skips
        // blocks that follow lost input.
        if (learnSamplesRemaining.load (std::memory_order_relaxed) >= 1 && ! blockFollowsLostInput)
            if (const auto mask = learnSlotMask.load (std::memory_order_relaxed); mask != 0)
                learnNoiseFloorSample (buffer, inputChannels, i, mask);

        // While a capture runs, the frame goes only to the capture. The gate and the pre-roll are
        // not fed, and appendCaptureSample draws the overview.
        if (captureInProgress)
        {
            appendCaptureSample (frame, width, lead, overall);
            continue;
        }

        // Unless a preview holds the display, the overview shows the displayed slot's peak, or the
        // lead level when that slot is not routed.
        if (previewDisplayCountdown.load (std::memory_order_relaxed) <= 0)
        {
            const auto shown = juce::jlimit (0, numCaptureSlots - 1, displaySlot.load (std::memory_order_relaxed));
            const auto start = routing.channelStart[(size_t) shown];

            if (start >= 0)
            {
                float value = 0.0f;

                for (int k = 0; k < routing.channelCount[(size_t) shown]; ++k)
                    value = juce::jmax (value, std::abs (frame[(size_t) (start + k)]));

                addOverviewPoint (value, shown, false);
            }
            else
            {
                addOverviewPoint (lead, routing.leadSlot, false);
            }
        }

        // The gate is shut while a hit is active, while the matrix is full and until every active
        // slot has a learned floor.
        const auto gateOpen = captureArmed.load (std::memory_order_relaxed)
                              && ! hitActive.load (std::memory_order_relaxed)
                              && ! matrixFull.load (std::memory_order_relaxed)
                              && filledCellCount.load (std::memory_order_relaxed) < cellCount
                              && areActiveNoiseFloorsLearned();

        if (gateOpen)
        {
            // The level must first drop below rearmLevel and only then reach triggerLevel, so the
            // ringing tail of one hit cannot start a second take.
            if (lead < rearmLevel)
                detectorRearmed.store (true, std::memory_order_relaxed);

            if (detectorRearmed.load (std::memory_order_relaxed) && lead >= triggerLevel)
            {
                // The triggering frame is appended as the first frame after the pre-roll and is
                // not written into the ring.
                startCapture (frame, width, lead, overall);
                continue;
            }
        }
        else
        {
            // A sound already ringing when the gate opens must fall below the re-arm level first.
            detectorRearmed.store (false, std::memory_order_relaxed);
        }

        // The write position wraps modulo preRollSamples, so the slot it points to always holds
        // the oldest frame, and startCapture reads from there. Channels at or beyond width are
        // written as zero.
        if (preRollSamples > 0 && preRollBuffer.getNumSamples() > 0 && preRollWritePosition < preRollBuffer.getNumSamples())
        {
            for (int c = 0; c < juce::jmin (frameChannelCount, captureFrameWidth); ++c)
                preRollBuffer.setSample (c, preRollWritePosition, c < width ? frame[(size_t) c] : 0.0f);

            preRollWritePosition = (preRollWritePosition + 1) % preRollSamples;
        }
    }

    // The peaks are raised once per block, from maxima gathered sample by sample.
    raisePeak (inputPeakLevel, leadBlockPeak);

    for (int slot = 0; slot < numCaptureSlots; ++slot)
        raisePeak (slotPeakLevels[(size_t) slot], slotBlockPeak[(size_t) slot]);
}

//==============================================================================
void Processor::startCapture (const std::array<float, captureFrameWidth>& frame, int frameWidth, float lead,
                              float overall)
{
    // The routing and the name generation are taken at the trigger, so a routing change or a
    // rename during the take does not alter which channels are read or how the take is labelled.
    detectorRearmed.store (false);
    activeRouting = computeRoutingLayout();
    triggerNameGeneration = slotNameGeneration.load();
    frameChannelCount = juce::jlimit (1, captureFrameWidth, activeRouting.totalChannels);

    captureInProgress = true;
    captureLostInput = false;
    hitActive.store (true);
    capturePosition = 0;
    releaseCountdown = 0;
    triggerFrameIndex = 0;
    smoothedSnr = 0.0f;

    clearOverviewRing();
    previewDisplayCountdown.store (0);
    resetOverviewPoint();

    // The buffer is sized by prepareToPlay; only what the last capture wrote needs silencing.
    for (int channel = 0; channel < juce::jmin (captureBufferUsedChannels, captureBuffer.getNumChannels()); ++channel)
        captureBuffer.clear (channel, 0, juce::jmin (captureBufferUsedFrames, captureBuffer.getNumSamples()));

    captureBufferUsedChannels = 0;
    captureBufferUsedFrames = 0;

    // The pre-roll is copied oldest first. With preRollSamples 4 and write position 1, ring
    // indices 1, 2, 3, 0 become frames 0 to 3. A ring not yet refilled after a reset contributes
    // zeros.
    const auto preRollFrames = juce::jmin (preRollSamples, captureBuffer.getNumSamples(), preRollBuffer.getNumSamples());
    const auto channels = juce::jmin (frameChannelCount, captureBuffer.getNumChannels());

    for (int j = 0; j < preRollFrames; ++j)
    {
        const auto ringIndex = (preRollWritePosition + j) % preRollSamples;

        for (int c = 0; c < channels; ++c)
            captureBuffer.setSample (c, j, preRollBuffer.getSample (c, ringIndex));
    }

    captureBufferUsedChannels = channels;
    captureBufferUsedFrames = preRollFrames;
    capturePosition = preRollFrames;
    // The trigger frame follows the pre-roll, clamped into the buffer, and finishCapture starts
    // its onset search from it.
    triggerFrameIndex = juce::jlimit (0, juce::jmax (0, captureLengthSamples - 1), preRollFrames);

    // Fired inside a block that follows lost input (the hole may lie in it), or so soon after it that the hit's
    // attack or its pre-roll may have been lost.
    if (framesSinceLostInput <= preRollSamples)
        markCaptureLost();

    // The trigger frame itself is recorded by the common append path, which also updates the ratio
    // and the overview.
    appendCaptureSample (frame, frameWidth, lead, overall);
}

void Processor::markCaptureLost() noexcept
{
    // A take is counted once in takesLostToTheDevice, however many losses fall inside it; the
    // editor reports the increase.
    if (captureInProgress && ! captureLostInput)
    {
        captureLostInput = true;
        takesLostToTheDevice.fetch_add (1);
    }
}

// For each routed slot, divides the RMS of its channels by its floor amplitude and keeps the
// largest value. A slot with a -60 dB floor and stereo samples 0.01 and 0 gives an RMS of 0.00707,
// a ratio of 7.07, about +17 dB.
float Processor::computeFrameRatio (const std::array<float, captureFrameWidth>& frame,
                                    const CaptureRouting& routing) const
{
    float ratio = 0.0f;

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        const auto start = routing.channelStart[(size_t) slot];
        const auto count = routing.channelCount[(size_t) slot];

        if (start < 0 || count <= 0)
            continue;

        float sumSquares = 0.0f;
        int values = 0;

        for (int k = 0; k < count && start + k < captureFrameWidth; ++k)
        {
            const auto x = frame[(size_t) (start + k)];
            sumSquares += x * x;
            ++values;
        }

        if (values == 0)
            continue;

        const auto rms = std::sqrt (sumSquares / (float) values);
        const auto reference = noiseFloorAmplitude (slotNoiseFloorDb[(size_t) slot].load (std::memory_order_relaxed));
        ratio = juce::jmax (ratio, rms / reference);
    }

    // Gives 0 when no slot is routed; appendCaptureSample treats that case separately.
    return juce::jmax (0.0f, ratio);
}

void Processor::appendCaptureSample (const std::array<float, captureFrameWidth>& frame, int frameWidth, float lead,
                                     float overall)
{
    // Reaching the capture length ends the take before anything is written.
    if (capturePosition >= captureLengthSamples)
    {
        finishCapture();
        return;
    }

    // The buffer is sized ahead by prepareToPlay and never grown here.
    if (captureBuffer.getNumSamples() < capturePosition + 1 || captureBuffer.getNumChannels() < captureFrameWidth)
    {
        finishCapture();
        return;
    }

    // Only channels up to frameChannelCount are written; the used extents grow so that the next
    // start clears exactly what was written.
    const auto channels = juce::jmin (frameChannelCount, captureFrameWidth);

    for (int c = 0; c < channels; ++c)
        captureBuffer.setSample (c, capturePosition, c < frameWidth ? frame[(size_t) c] : 0.0f);

    capturePosition += 1;
    captureBufferUsedChannels = juce::jmax (captureBufferUsedChannels, channels);
    captureBufferUsedFrames = juce::jmax (captureBufferUsedFrames, capturePosition);

    if (previewDisplayCountdown.load (std::memory_order_relaxed) <= 0)
    {
        const auto shown = juce::jlimit (0, numCaptureSlots - 1, displaySlot.load (std::memory_order_relaxed));
        const auto start = activeRouting.channelStart[(size_t) shown];

        if (start >= 0)
        {
            float value = 0.0f;

            for (int k = 0; k < activeRouting.channelCount[(size_t) shown] && start + k < captureFrameWidth; ++k)
                value = juce::jmax (value, std::abs (frame[(size_t) (start + k)]));

            addOverviewPoint (value, shown, false);
        }
        else
        {
            addOverviewPoint (lead, activeRouting.leadSlot, false);
        }
    }

    // Computed against activeRouting, the routing taken at the trigger.
    auto ratio = computeFrameRatio (frame, activeRouting);

    // With no routed slot, or silent routed channels, the whole frame's peak divided by
    // fallbackReferenceLevel is used instead.
    if (ratio == 0.0f && overall > 0.0f)
        ratio = overall / fallbackReferenceLevel;

    const auto c = snrSmoothingCoefficient;
    // Smoothing works on the square, so smoothedSnr is a running RMS of the ratio. With c 0.99, a
    // previous value of 10 and a ratio of 0, the result is sqrt(99), about 9.95.
    smoothedSnr = std::sqrt (c * smoothedSnr * smoothedSnr + (1.0f - c) * ratio * ratio);

    const auto position = capturePosition;

    // After the minimum take length, each quiet frame counts down the release hold; a countdown
    // starting at 0 is set to the hold, and this frame is counted at once. With a hold of 3, the
    // take ends on the third quiet frame in a row. When no room remains in the buffer, the
    // countdown is 0 and the take ends at once.
    if (position > minimumTakeSamples && smoothedSnr < endSnrThreshold)
    {
        if (releaseCountdown > 0)
        {
            releaseCountdown -= 1;
        }
        else
        {
            releaseCountdown = juce::jmin (juce::jmax (0, captureLengthSamples - position), releaseHoldSamples);

            if (releaseCountdown > 0)
                releaseCountdown -= 1;
        }

        if (position >= captureLengthSamples || releaseCountdown == 0)
            finishCapture();
    }
    else
    {
        releaseCountdown = 0;   // a loud frame restarts the hold

        if (position >= captureLengthSamples)
            finishCapture();
    }
}

void Processor::finishCapture()
{
    if (! captureInProgress)
        return;

    const auto n = capturePosition;
    const auto trigger = triggerFrameIndex;
    const auto lostInput = std::exchange (captureLostInput, false);
    captureInProgress = false;
    capturePosition = 0;
    releaseCountdown = 0;
    triggerFrameIndex = 0;
    smoothedSnr = 0.0f;

    // The guard clears hitActive on every return below, including early rejections, so the gate
    // can open again.
    struct ClearHitOnExit
    {
        std::atomic<bool>& flag;
        ~ClearHitOnExit() { flag.store (false); }
    } clearHit { hitActive };

    // Takes that are too short or that span lost input are dropped. Their audio stays in the
    // buffer until startCapture or a reset clears it.
    if (n <= minimumTakeSamples || lostInput)
        return;

    // The capture buffer itself is the working copy: nothing below writes into it.
    const auto width = juce::jlimit (1, captureBuffer.getNumChannels(), frameChannelCount);
    const auto leadFirst = juce::jlimit (0, width - 1, activeRouting.leadChannelStart);
    const auto leadEnd = juce::jmin (leadFirst + juce::jmax (1, activeRouting.leadChannelCount), width);
    const auto leadChannels = leadEnd - leadFirst;
    const auto* const* data = captureBuffer.getArrayOfReadPointers();

    auto leadLevel = [&] (int frameIndex)
    {
        float level = 0.0f;

        for (int c = leadFirst; c < leadEnd; ++c)
            level = juce::jmax (level, std::abs (data[c][frameIndex]));

        return level;
    };

    float loudest = 0.0f;

    for (int f = 0; f < n; ++f)
        loudest = juce::jmax (loudest, leadLevel (f));

    // The negated comparison also rejects a NaN level.
    if (! (loudest > silenceLimit))
        return;

    // With loudest 0.5, onset is at 0.009 and quiet at 0.00175. The floors 0.0018 and 0.00031623
    // apply to quiet takes, and quiet never exceeds onset.
    const auto onsetThreshold = juce::jmax (0.018f * loudest, 0.0018f);
    const auto quietThreshold = juce::jmin (juce::jmax (0.0035f * loudest, 0.00031623f), onsetThreshold);

    int onset = -1;

    // The search starts at the trigger frame, so pre-roll noise cannot count as the onset; no
    // frame at or above onset drops the take.
    for (int f = juce::jlimit (0, n - 1, trigger); f < n; ++f)
    {
        if (leadLevel (f) >= onsetThreshold)
        {
            onset = f;
            break;
        }
    }

    if (onset < 0)
        return;

    int start = 0;

    // Walks back from the onset into the pre-roll until a frame falls below quiet, and starts one
    // frame after it. If no frame is quiet, the take starts at frame 0.
    for (int f = onset - 1; f >= 0; --f)
    {
        if (leadLevel (f) < quietThreshold)
        {
            start = f + 1;
            break;
        }
    }

    // Backward smoothed ratio: the last frame at which the ratio seen from the end reaches +6 dB.
    int lastLoud = start;
    float g = 0.0f;
    const auto c = snrSmoothingCoefficient;

    // Smoothing runs from the end backwards, so the trailing quiet pulls the value down and the
    // scan stops at the last sustained loud frame. If no frame above start reaches the threshold,
    // lastLoud stays at start.
    for (int f = n - 1; f > start; --f)
    {
        std::array<float, captureFrameWidth> frame {};

        for (int ch = 0; ch < width; ++ch)
            frame[(size_t) ch] = data[ch][f];

        const auto ratio = computeFrameRatio (frame, activeRouting);
        g = std::sqrt (c * g * g + (1.0f - c) * ratio * ratio);

        if (g >= endSnrThreshold)
        {
            lastLoud = f;
            break;
        }
    }

    // With start 100, lastLoud 5000, a tail of 2400 and n 6000, end is clamped to 5999, giving a
    // length of 5900.
    const auto end = juce::jmin (lastLoud + tailSamples, n - 1);
    const auto length = end - start + 1;

    if (length <= 0)
        return;

    // The last fadeLength frames ramp linearly down to exactly 0. With length 10 and fadeLength 4,
    // frames 6 to 9 get gains 1, 2/3, 1/3 and 0.
    const auto fadeLength = releaseHoldSamples > 0 ? juce::jmin (releaseHoldSamples, length) : 1;
    const auto fadeStart = length - fadeLength;

    auto fadeGain = [&] (int m)
    {
        if (m < fadeStart)
            return 1.0f;

        return fadeLength >= 2 ? (float) (length - 1 - m) / (float) (fadeLength - 1) : 0.0f;
    };

    // Lead levels of the faded take, before anything is stored.
    float peak = 0.0f;
    // rms spans every lead channel and frame of the faded take; peak decides whether the take is
    // rejected.
    double leadSumSquares = 0.0;

    for (int ch = leadFirst; ch < leadEnd; ++ch)
    {
        for (int m = 0; m < length; ++m)
        {
            const auto x = data[ch][start + m] * fadeGain (m);
            peak = juce::jmax (peak, std::abs (x));
            leadSumSquares += (double) x * (double) x;
        }
    }

    const auto rms = (float) std::sqrt (leadSumSquares / ((double) leadChannels * (double) length));

    if (peak < rejectionLevel)
        return;

    bool full = false;

    {
        // samplesLock guards capturedSamples and the pool against the message thread.
        const std::lock_guard<std::mutex> lock (samplesLock);

        // Reaching maxStoredTakes counts the take as dropped, marks the matrix full and disarms.
        if ((int) capturedSamples.size() >= maxStoredTakes)
        {
            droppedCaptureCount.fetch_add (1);
            matrixFull.store (true);
            captureArmed.store (false);
            return;
        }

        // Storage reserved by the message thread; without it the take is dropped rather than allocated here.
        if (takeStoragePool.empty() || width > takeStorageChannels || length > takeStorageFrames
            || capturedSamples.size() >= capturedSamples.capacity())
            return;

        // A spare is referenced by nothing else until it is published below, so it can still be written.
        auto spare = std::move (takeStoragePool.back());
        takeStoragePool.pop_back();
        auto& take = *spare;
        // The spare was allocated with at least as many channels and frames as this take, so
        // setSize with avoidReallocating keeps the existing memory on the audio thread.
        take.audio.setSize (width, length, false, false, true);

        for (int ch = 0; ch < width; ++ch)
        {
            auto* destination = take.audio.getWritePointer (ch);

            for (int m = 0; m < length; ++m)
                destination[m] = data[ch][start + m] * fadeGain (m);
        }

        for (int slot = 0; slot < numCaptureSlots; ++slot)
        {
            const auto index = (size_t) slot;
            // Names are read at the generation recorded at the trigger; the per-slot routing is
            // kept with the take.
            take.slotNames[index] = captureSlots[index].name.valueAtGeneration (triggerNameGeneration);
            take.channelStart[index] = activeRouting.channelStart[index];
            take.channelCount[index] = activeRouting.channelCount[index];

            const auto first = take.channelStart[index];
            const auto count = take.channelCount[index];

            if (first < 0 || count <= 0)
                continue;

            float slotPeak = 0.0f;
            double sumSquares = 0.0;
            int channelsSeen = 0;

            for (int ch = first; ch < first + count && ch < width; ++ch)
            {
                const auto* samples = take.audio.getReadPointer (ch);

                for (int m = 0; m < length; ++m)
                {
                    slotPeak = juce::jmax (slotPeak, std::abs (samples[m]));
                    sumSquares += (double) samples[m] * (double) samples[m];
                }

                ++channelsSeen;
            }

            take.slotPeak[index] = slotPeak;
            // The slot RMS covers its channels that lie inside width; a slot with none of them
            // gets 0.
            take.slotRms[index] = channelsSeen > 0
                                      ? (float) std::sqrt (sumSquares / ((double) channelsSeen * (double) length))
                                      : 0.0f;
        }

        take.peak = peak;
        take.rms = rms;
        take.sampleRate = currentSampleRate.load();
        // captureIndex numbers stored takes in order of storage.
        take.captureIndex = nextCaptureIndex++;
        capturedSamples.push_back (std::move (spare));   // from here on shared and never written

        hasUnexportedSamples.store (true);
        // The matrix is rebuilt under the lock. It counts as full when the filled cells reach
        // columns times rows, and disarming is done after the lock is released.
        rebuildMatrixLocked();
        full = countFilledCellsLocked() >= matrixColumns.load() * matrixRows.load();
        matrixFull.store (full);
    }

    if (full)
        captureArmed.store (false);
}

//==============================================================================
void Processor::replenishTakeStorage()
{
    // Only the message thread (or prepareToPlay) refills the storage; the audio thread only takes from it.
    const auto channels = juce::jlimit (1, captureFrameWidth, computeRoutingLayout().totalChannels);
    // Storage never shrinks: a rebuild happens only when the routing width or capture length has
    // grown past it, and the new size is the larger of the old and the needed.
    const auto frames = juce::jmax (1, captureLengthSamples);

    bool rebuild = false;
    int storageChannels = 0;
    int storageFrames = 0;
    int wanted = 0;

    {
        const std::lock_guard<std::mutex> lock (samplesLock);
        rebuild = channels > takeStorageChannels || frames > takeStorageFrames;
        storageChannels = juce::jmax (channels, takeStorageChannels);
        storageFrames = juce::jmax (frames, takeStorageFrames);
        // wanted is the number of spares to make. With 3 takes stored and 5 spares and no rebuild,
        // it is maxStoredTakes minus 8; with a rebuild, every existing spare is replaced.
        wanted = maxStoredTakes - (int) capturedSamples.size() - (rebuild ? 0 : (int) takeStoragePool.size());
    }

    if (wanted <= 0 && ! rebuild)
        return;

    // Allocated off the audio thread and outside the lock. The spare samples per channel cover the rounding of
    // AudioBuffer's own layout, so any take up to the storage size fits without reallocating. The memory is not
    // touched until a take is written into it.
    std::vector<std::shared_ptr<CapturedSample>> fresh;
    fresh.reserve ((size_t) maxStoredTakes);

    for (int i = 0; i < wanted; ++i)
    {
        fresh.push_back (std::make_shared<CapturedSample>());
        // Eight extra frames per channel are allocated, so that later shrinking setSize calls on
        // the audio thread fit within this allocation.
        fresh.back()->audio.setSize (storageChannels, storageFrames + 8, false, false, false);
    }

    std::vector<std::shared_ptr<CapturedSample>> released;   // freed after the lock, on this thread
    released.reserve ((size_t) maxStoredTakes);

    {
        const std::lock_guard<std::mutex> lock (samplesLock);

        // Old spares are moved into released, so they are freed when it goes out of scope after
        // the lock, not while it is held.
        if (rebuild)
        {
            for (auto& spare : takeStoragePool)
                released.push_back (std::move (spare));

            takeStoragePool.clear();
            takeStorageChannels = storageChannels;
            takeStorageFrames = storageFrames;
        }

        // Room is recomputed under the lock because takes may have been stored between the two
        // locks. Spares that no longer fit are freed with fresh on return.
        const auto room = maxStoredTakes - (int) capturedSamples.size() - (int) takeStoragePool.size();

        for (int i = 0; i < room && ! fresh.empty(); ++i)
        {
            takeStoragePool.push_back (std::move (fresh.back()));
            fresh.pop_back();
        }
    }
}
