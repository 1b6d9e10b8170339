/*
 * Runs the processor's audio block in three steps that must stay in this order: beginBlock reads
 * the transport, latency, buses and parameters into a BlockValues and acquires the slot snapshots;
 * processSampleChunk then runs once per chunk; endBlock publishes meters and releases what
 * beginBlock acquired. Within a chunk, input gain and the look-ahead exchange run over the whole
 * chunk first, then detection, pending triggers and the tracker run sample by sample, and the wet
 * sum is mixed with the delayed dry signal into the outputs. A play start and a latency change
 * both call resetDetectionRuntime, and latencySamples is shared by the look-ahead, the wait limit
 * and the clocks.
 */
#include "PluginProcessor.h"
#include "engine/RealtimeMath.h"

// Each member keeps the atomic returned for one parameter id, so the per-block reads load these
// directly instead of looking parameters up in the state tree.
NewProjectAudioProcessor::RawParameterValues::RawParameterValues (juce::AudioProcessorValueTreeState& state)
    : detail (state.getRawParameterValue (VastrinParameters::detail)),
      sensitivity (state.getRawParameterValue (VastrinParameters::sensitivity)),
      retrigger (state.getRawParameterValue (VastrinParameters::retrigger)),
      leveling (state.getRawParameterValue (VastrinParameters::leveling)),
      mix (state.getRawParameterValue (VastrinParameters::mix)),
      output (state.getRawParameterValue (VastrinParameters::output)),
      phaseInvert (state.getRawParameterValue (VastrinParameters::phaseInvert)),
      liveMode (state.getRawParameterValue (VastrinParameters::liveMode)),
      velocityCurve (state.getRawParameterValue (VastrinParameters::velocityCurve)),
      rrMode (state.getRawParameterValue (VastrinParameters::rrMode)),
      rrReset (state.getRawParameterValue (VastrinParameters::rrReset)),
      inputHPF (state.getRawParameterValue (VastrinParameters::inputHPF)),
      inputLPF (state.getRawParameterValue (VastrinParameters::inputLPF)),
      sidechainGate (state.getRawParameterValue (VastrinParameters::sidechainGate)),
      instanceLinkWindowMs (state.getRawParameterValue (VastrinParameters::instanceLinkWindowMs)),
      instanceLinkMode (state.getRawParameterValue (VastrinParameters::instanceLinkMode)),
      inputGain (state.getRawParameterValue (VastrinParameters::inputGain))
{
}

//==============================================================================
void NewProjectAudioProcessor::resetDetectionRuntime()
{
    inputStage.reset();

    // The input path (pairs 1 to 3) keeps its state; side-chain and band filters start from silence.
    inputFilters.reset (DetectionFilters::sidechainHighPassPair);

    inputStage.detectorClock = 0;
    onsetDetector.reset (true);
    resetOnsetTracker();
    resetPendingTriggers();

    resetVoices();
    clearScopeHitDisplay();

    resetInstanceLinkRuntime();

    // rrReset is rounded like the block value, so only a stored value that rounds to 1 clears the
    // round-robin state on a play start or latency change.
    if (realtime::roundHalfEven (rawParameters.rrReset->load()) == 1)
        resetRoundRobinState();

    restartThresholdTimeout();
    dropPendingCellPreview();
}

//==============================================================================
bool NewProjectAudioProcessor::readHostTransport (BlockValues& block)
{
    // Defaults for a block with no usable position: no timeline and a start of -1.
    block.hasTimeline = false;
    block.timelineStart = -1;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* host = getPlayHead())
        position = host->getPosition();

    // No play head, or no position from it: the playing flag is cleared, so the next playing block
    // counts as a play start and resets detection.
    if (! position.hasValue())
    {
        hostWasPlaying.exchange (false);
        hostSamplePositionValid = false;
        lastHostSamplePosition = -1;
        return false;
    }

    const auto playing = position->getIsPlaying();
    const auto time = position->getTimeInSamples();
    block.hasTimeline = time.hasValue();

    // The exchange stores this block's playing state and returns the last one, so each start or
    // stop is seen once.
    const auto wasPlaying = hostWasPlaying.exchange (playing);

    // A backward jump needs two playing blocks in a row, a known time and a stored previous start;
    // the 16-sample slack ignores tiny jitter. Example: last start 48000, now 47980: 47996 <
    // 48000, a jump; now 47990: 48006 is not below 48000, no jump.
    if (playing && wasPlaying && time.hasValue() && hostSamplePositionValid && *time + 16 < lastHostSamplePosition)
    {
        // The host jumped back: hits published before the jump no longer line up.
        block.hasTimeline = false;
        resetInstanceLinkRuntime();
    }

    auto resetDone = false;
    // A play start resets the whole detection runtime before this block's samples are processed.
    if (playing && ! wasPlaying)
    {
        resetDetectionRuntime();
        resetDone = true;
        block.hasTimeline = time.hasValue();
    }

    // While stopped, no timeline is given and the stored position is forgotten, so the jump check
    // cannot fire on the first block after the next start.
    if (! playing)
    {
        hostSamplePositionValid = false;
        lastHostSamplePosition = -1;
        block.hasTimeline = false;
    }
    else if (time.hasValue())
    {
        lastHostSamplePosition = *time;
        hostSamplePositionValid = true;
    }

    if (block.hasTimeline)
        block.timelineStart = *time;

    // True only when a play-start reset ran.
    return resetDone;
}

bool NewProjectAudioProcessor::updateLatencyForBlock (int numSamples)
{
    // maxBlockSize only grows, capped at the look-ahead limit; blocks of 256 then 512 leave 512,
    // so a larger block later can raise the latency.
    maxBlockSize = std::max (maxBlockSize, std::min (numSamples, InputStage::maxLookaheadSamples));

    // The negated test also rejects a NaN rate; with no valid rate the latency stays as it was.
    if (! (currentSampleRate > 0.0))
        return false;

    const auto liveMode = rawParameters.liveMode->load() > 0.5f;
    const auto latency = computeLatencySamples (currentSampleRate, liveMode, maxBlockSize);

    if (latency == latencySamples && liveMode == liveModeActive)
        return false;

    latencySamples = latency;
    liveModeActive = liveMode;
    // Telling the host takes framework locks and messages; the message thread does it.
    pendingLatencyReport.store (latency);
    // The look-ahead and everything timed against it are cleared whenever the latency or live mode
    // changes.
    resetDetectionRuntime();
    return true;
}

void NewProjectAudioProcessor::readBlockParameters (BlockValues& block) const noexcept
{
    const auto rate = currentSampleRate;
    const auto& raw = rawParameters;

    // The threshold in dB becomes an amplitude: -20 dB gives 0.1.
    block.thresholdDb = VastrinParameters::detailToThresholdDb (juce::jlimit (0.0f, 1.0f, raw.detail->load()));
    block.thresholdAmp = std::pow (10.0f, block.thresholdDb / 20.0f);

    // Raw sensitivity is stretched so 0.8 and above all reach 1, then curved into 0.22 to 1: raw 0
    // gives 0.22, raw 0.4 gives 0.22 + 0.78 * 0.5^0.72, about 0.69.
    const auto sensitivity = juce::jlimit (0.0f, 1.0f, raw.sensitivity->load() / 0.8f);
    block.sensitivity = juce::jlimit (0.0f, 1.0f, 0.22f + 0.78f * std::pow (sensitivity, 0.72f));

    const auto retrigger = raw.retrigger->load();
    // Below 8 the hold is fixed at 8 ms; above, it is the value in ms capped at 250. At 48 kHz, 5
    // gives 384 samples and 300 gives 12000.
    const auto holdSeconds = retrigger < 8.0f ? 0.008 : (double) std::min (retrigger, 250.0f) * 0.001;
    block.holdSamples = realtime::roundHalfEven (holdSeconds * rate);

    block.leveling = juce::jlimit (0.0f, 1.0f, raw.leveling->load());
    block.velocityCurve = juce::jlimit (-1.0f, 1.0f, raw.velocityCurve->load());
    block.rrMode = realtime::roundHalfEven (raw.rrMode->load());
    block.rrReset = realtime::roundHalfEven (raw.rrReset->load());

    block.inputHpfHz = juce::jlimit (24.0f, 2000.0f, raw.inputHPF->load());
    block.inputLpfHz = juce::jlimit (1000.0f, 20000.0f, raw.inputLPF->load());

    block.gateAmount = juce::jlimit (0.0f, 1.0f, raw.sidechainGate->load());
    // numSidechainChannels is set in beginBlock before this runs; the gate is active only with a
    // side-chain present and an amount above 0.001.
    block.gateActive = block.numSidechainChannels > 0 && block.gateAmount > 0.001f;

    block.instanceLinkMode = realtime::roundHalfEven (raw.instanceLinkMode->load());
    block.instanceLinkWindowMs = raw.instanceLinkWindowMs->load();

    block.targetInputGain = realtime::decibelsToGain (juce::jlimit (-24.0f, 24.0f, raw.inputGain->load()));
    block.mix = raw.mix->load();
    block.outputGain = realtime::decibelsToGain (raw.output->load());
    block.phaseInvert = raw.phaseInvert->load() > 0.5f;

    // Lower sensitivity raises the effective threshold: sensitivity 0.22 gives softness 0.78 and a
    // factor of 1 + 0.85 * 0.6084, about 1.52; sensitivity 1 gives 1. The result is capped at full
    // scale.
    const auto softness = 1.0f - block.sensitivity;
    block.levelFactor = 1.0f + 0.85f * softness * softness;
    block.effThreshold = std::min (1.0f, block.thresholdAmp * block.levelFactor);
    // The wait is 8 ms of samples, capped by the latency and at least 1: at 48 kHz with 256
    // samples of latency it is 256, with no latency it is 1.
    block.maxWait = std::max (1, std::min (realtime::roundHalfEven (0.008 * rate), latencySamples));
    block.fiveMsSamples = realtime::sampleCount (0.005f, rate);
    block.twentyMsSamples = realtime::sampleCount (0.020f, rate);
}

void NewProjectAudioProcessor::updateInputFiltersForBlock (const BlockValues& block) noexcept
{
    // A 0.5 Hz dead band keeps small parameter jitter from recomputing filters; input and
    // side-chain pairs always get the same cutoff.
    if (std::abs (block.inputHpfHz - appliedInputHpfHz) > 0.5f)
    {
        appliedInputHpfHz = block.inputHpfHz;
        setInputFilterCutoff (DetectionFilters::inputHighPassPair, true, appliedInputHpfHz);
        setInputFilterCutoff (DetectionFilters::sidechainHighPassPair, true, appliedInputHpfHz);
    }

    if (std::abs (block.inputLpfHz - appliedInputLpfHz) > 0.5f)
    {
        appliedInputLpfHz = block.inputLpfHz;
        setInputFilterCutoff (DetectionFilters::inputLowPassPair, false, appliedInputLpfHz);
        setInputFilterCutoff (DetectionFilters::sidechainLowPassPair, false, appliedInputLpfHz);
    }
}

//==============================================================================
void NewProjectAudioProcessor::applyInputStage (const BlockValues& block, SampleFrame& frame,
                                                const float* const* input, int sample) noexcept
{
    // Gains one sample and copies its per-channel values and peaks into the frame.
    InputStage::GainedSample gained;
    inputStage.gainSample (input, block.numMainChannels, sample, block.targetInputGain, gained);
    std::copy (std::begin (gained.input), std::end (gained.input), std::begin (frame.input));
    frame.peak = gained.peak;
    frame.signedPeak = gained.signedPeak;
}

void NewProjectAudioProcessor::exchangeLookaheadSamples (const BlockValues& block, SampleFrame& frame) noexcept
{
    inputStage.exchangeSample (frame.input, block.numMainChannels, frame.dry);
}

void NewProjectAudioProcessor::advanceLookaheadCounts() noexcept
{
    inputStage.advanceCounts (latencySamples);
}

void NewProjectAudioProcessor::advanceSampleClocks() noexcept
{
    // Every change of latencySamples clears the look-ahead, so the position is always below it.
    inputStage.advanceClocks (latencySamples);
}

//==============================================================================
void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The framework's default passes the input through undelayed while the host still compensates the latency,
    // and leaves a look-ahead of stale input and hits for after the bypass.
    hostBypassBlock = true;
    // The flag is read by beginBlock, so a bypassed block runs the same path as a normal one with
    // the changes made in applyHostBypass.
    processBlock (buffer, midi);
    hostBypassBlock = false;
}

// A switch in either direction drops waiting hits and resets voices, so nothing scheduled on one
// side plays on the other.
void NewProjectAudioProcessor::applyHostBypass (BlockValues& block) noexcept
{
    // Nothing waiting when the bypass switches plays after it.
    if (block.bypassed != previousBlockBypassed)
    {
        dropWaitingHits();
        resetVoices();
        previousBlockBypassed = block.bypassed;
    }

    if (! block.bypassed)
        return;

    // The input alone goes through the look-ahead, so the output is the input delayed by the reported latency;
    // the clocks and the detector run on, and no hit is scheduled, published or played.
    block.mix = 0.0f;
    // The stage's own gain is set as well as the target, so the bypassed output carries no input
    // gain.
    block.targetInputGain = 1.0f;
    inputStage.gain = 1.0f;
    block.anySlotPlayable = false;
}

void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed to zero for the whole block, including every chunk.
    const juce::ScopedNoDenormals noDenormals;

    BlockValues block;
    auto channels = beginBlock (buffer, block);

    // The block runs in chunks of at most maxChunkLength; with a chunk length L, a block of 2L +
    // 10 samples runs as L, L and 10.
    for (int start = 0; start < block.numSamples; start += InputStage::maxChunkLength)
        processSampleChunk (block, channels, start, std::min (InputStage::maxChunkLength, block.numSamples - start));

    endBlock (block, channels);
}

NewProjectAudioProcessor::BlockChannels NewProjectAudioProcessor::beginBlock (juce::AudioBuffer<float>& buffer,
                                                                              BlockValues& block)
{
    block.numSamples = buffer.getNumSamples();
    block.editorOpen = openEditorCount.load() > 0;
    block.bypassed = hostBypassBlock;

    // The transport is read before the latency check, and both may reset detection before any
    // parameter is read.
    readHostTransport (block);
    updateLatencyForBlock (block.numSamples);

    // Buses: the side-chain's channels follow the main channels in the buffer.
    const auto* mainInput = getBus (true, 0);
    // A mono main bus gives one input channel, anything else two, never more than the buffer
    // holds.
    const auto mainIsMono = mainInput != nullptr && mainInput->getNumberOfChannels() == 1;
    block.numMainChannels = std::min (mainIsMono ? 1 : 2, buffer.getNumChannels());

    const auto* sidechain = getBus (true, 1);
    auto sidechainFirstChannel = 0;
    if (sidechain != nullptr && sidechain->isEnabled())
    {
        // The side-chain's channels start at the bus's first index in the buffer; at most two are
        // used, and only as many as the buffer holds past that index.
        sidechainFirstChannel = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        block.numSidechainChannels = juce::jlimit (0, 2, std::min (sidechain->getNumberOfChannels(),
                                                                   buffer.getNumChannels() - sidechainFirstChannel));
    }

    // Output channels from the main channel count upward are cleared, so side-chain input in them
    // is not passed through; channels up to numOutputChannels are written again by the mix.
    for (auto channel = block.numMainChannels; channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, block.numSamples);

    const auto* mainOutput = getBus (false, 0);
    block.numOutputChannels = std::min ({ mainOutput != nullptr ? mainOutput->getNumberOfChannels() : 0,
                                          buffer.getNumChannels(), 2 });

    // The four slot snapshots are held until the end of the block.
    block.anySlotPlayable = acquireBlockLayerSets();

    ++processedBlockCount;
    takeMatrixPlaybackReset();

    readBlockParameters (block);
    applyHostBypass (block);
    updateInputFiltersForBlock (block);

    // Time constants are recomputed when the sample rate differs from the one they were built for.
    if (timeConstantSampleRate != currentSampleRate)
        prepareStages();

    prepareDetectorBlock (block);
    prepareTrackerBlock (block);
    prepareVoiceBlock (block);
    startRequestedCellPreview (block);
    prepareTriggerBlock (block);
    loadBrowserPreviewForBlock();

    BlockChannels channels;
    // Channel pointers are taken once; processSampleChunk offsets them by the chunk start.
    for (int channel = 0; channel < block.numMainChannels; ++channel)
        channels.input[channel] = buffer.getReadPointer (channel);
    for (int channel = 0; channel < block.numSidechainChannels; ++channel)
        channels.sidechain[channel] = buffer.getReadPointer (sidechainFirstChannel + channel);
    for (int channel = 0; channel < block.numOutputChannels; ++channel)
        channels.output[channel] = buffer.getWritePointer (channel);
    return channels;
}

void NewProjectAudioProcessor::processSampleChunk (const BlockValues& block, BlockChannels& channels, int start,
                                                   int length) noexcept
{
    auto& chunk = chunkBuffers;
    // The wet sums start silent for each chunk and the voice pool renders into them.
    std::fill_n (chunk.wetLeft.begin(), length, 0.0f);
    std::fill_n (chunk.wetRight.begin(), length, 0.0f);
    voicePool.beginStretch (chunk.wetLeft.data(), chunk.wetRight.data());

    // The input gain and the look-ahead over the whole chunk: nothing in the sample loop feeds back into them.
    const auto& input = inputStage.chunk;
    inputStage.processGain (channels.input, block.numMainChannels, start, length, block.targetInputGain);
    inputStage.exchangeChunk (block.numMainChannels, length, latencySamples);
    // The meters are only published to an open editor.
    if (block.editorOpen)
        channels.inputPeak = std::max (channels.inputPeak, *std::max_element (input.peak.begin(), input.peak.begin() + length));

    // Detection, look-ahead and scheduling, sample by sample; a voice start renders the voices up to it. The
    // services with nothing to do (no candidate, no waiting trigger, full look-ahead, no editor) are not called.
    const auto numInputChannels = std::min (block.numMainChannels, 2);
    for (int k = 0; k < length; ++k)
    {
        const auto i = start + k;
        SampleFrame frame;
        frame.index = i;

        // Moves the voice pool's render position to this sample before any trigger can start a
        // voice here.
        voicePool.moveTo (k);
        // The absolute host sample, or -1 without a timeline.
        hostTimelineSample = block.hasTimeline ? block.timelineStart + i : -1;
        if (onsetCandidateRead != onsetCandidateWrite)
            dropStaleOnsetCandidates();
        advanceRoundRobinTimeout (block);

        for (int channel = 0; channel < numInputChannels; ++channel)
            frame.input[channel] = input.input[channel][(size_t) k];
        frame.peak = input.peak[(size_t) k];
        frame.signedPeak = input.signedPeak[(size_t) k];
        for (int channel = 0; channel < block.numSidechainChannels; ++channel)
            frame.sidechain[channel] = channels.sidechain[channel][i];

        // The detector's signals come before the waiting triggers here: those read only the peak history,
        // which the detector wrote before its signals in the per-sample order too.
        runOnsetDetector (block, frame);
        frame.dry[0] = input.dry[0][(size_t) k];
        frame.dry[1] = input.dry[1][(size_t) k];

        advanceLinkPublishCooldown();
        advanceAcceptedHitAge();
        // The look-ahead counts advance only until both have reached the latency.
        if (inputStage.validCount < latencySamples || inputStage.fillCount < latencySamples)
            advanceLookaheadCounts();

        if (pendingTriggerCount > 0)
            processPendingTriggers (block, frame);
        if (scheduleRetryPending)
            retryPendingTriggerScheduling (block);
        runOnsetTracker (block, frame);
        pushSignalDebugRecord (block, frame);

        if (block.editorOpen)
            accumulateScopeFrame (block, frame);
        advanceSampleClocks();
    }

    voicePool.finishStretch (length);

    // The browser preview joins the wet sum (a start asked for during the chunk waits for the next one).
    if (browserPreviewMayPlay())
    {
        // The preview is added sample by sample into the wet sum before mixing.
        for (int k = 0; k < length; ++k)
        {
            startRequestedBrowserPreview();
            StereoSample wet { chunk.wetLeft[(size_t) k], chunk.wetRight[(size_t) k] };
            addBrowserPreviewSample (wet);
            chunk.wetLeft[(size_t) k] = wet.left;
            chunk.wetRight[(size_t) k] = wet.right;
        }
    }

    // Mixed with the dry signal straight into the outputs; a channel the host does not have is mixed in place
    // of its wet sum, for the meter.
    float* const mixed[2] { block.numOutputChannels > 0 ? channels.output[0] + start : chunk.wetLeft.data(),
                            block.numOutputChannels > 1 ? channels.output[1] + start : chunk.wetRight.data() };
    // Each side mixes its wet sum with the delayed dry signal into the host output or, lacking
    // one, back into the wet buffer.
    mixOutputChunk (block, chunk.wetLeft.data(), input.dry[0].data(), mixed[0], length);
    mixOutputChunk (block, chunk.wetRight.data(), input.dry[1].data(), mixed[1], length);

    // The output meter takes the largest absolute mixed sample of both sides, including a side the
    // host lacks.
    if (block.editorOpen)
        for (const auto* out : mixed)
            for (int k = 0; k < length; ++k)
                channels.outputPeak = std::max (channels.outputPeak, std::abs (out[k]));
}

void NewProjectAudioProcessor::endBlock (const BlockValues& block, const BlockChannels& channels)
{
    // Meters are published once per block from the peaks gathered over all chunks.
    publishMeterPeaks (block, channels.inputPeak, channels.outputPeak);
    releaseBrowserPreviewForBlock();
    releaseBlockLayerSets();
}
