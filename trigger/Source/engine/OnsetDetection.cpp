/*
 * Wires the processor's per-block values and per-sample frames into its onset detector and onset
 * tracker, and turns the tracker's placed onsets into candidates. Per sample, the detector stages
 * must run in order (suppressor, side-chain gate, filters, signals) before the tracker reads the
 * detector's values and history rings at the same write position. A placed onset becomes an
 * absolute detector-clock time, enters the candidate ring only if later than the last one, and is
 * always published and scheduled.
 */
#include "PluginProcessor.h"

// The processor's detection services: each block hands the detector and the tracker its values, each sample the
// detector its input and the tracker the detector's values and history; an accepted hit goes into the candidate
// ring and on to scheduling.

void NewProjectAudioProcessor::prepareDetectorBlock (const BlockValues& block)
{
    OnsetDetector::BlockSettings settings;
    // Detail is limited to 0..1 here, while the retrigger time passes through unlimited.
    settings.detail = juce::jlimit (0.0f, 1.0f, rawParameters.detail->load());
    settings.retriggerMs = rawParameters.retrigger->load();
    settings.thresholdDb = block.thresholdDb;
    settings.thresholdAmp = block.thresholdAmp;
    settings.sensitivity = block.sensitivity;
    settings.holdSamples = block.holdSamples;
    settings.inputHpfHz = block.inputHpfHz;
    settings.inputLpfHz = block.inputLpfHz;
    settings.numMainChannels = block.numMainChannels;
    settings.numSidechainChannels = block.numSidechainChannels;
    settings.gateActive = block.gateActive;
    settings.gateAmount = block.gateAmount;
    // The detector copies only its BlockSettings part, so the rate-derived values that prepare set
    // stay untouched.
    onsetDetector.prepareBlock (settings);
}

void NewProjectAudioProcessor::runSustainSuppressor (const BlockValues&, SampleFrame& frame)
{
    // The flag turns true once the tracker holds any candidate onset, which is when the
    // suppressor's gain starts to apply.
    onsetDetector.runSuppressor (frame.peak, onsetTracker.lastCandidateOnset >= 0);
}

void NewProjectAudioProcessor::runSidechainGate (const BlockValues&, SampleFrame& frame)
{
    onsetDetector.runSidechainGate (frame.sidechain, inputFilters);
}

void NewProjectAudioProcessor::runDetectionFilters (const BlockValues&, SampleFrame& frame)
{
    // The write position is the history slot this sample fills; computeSignals and the tracker
    // must be given the same one.
    onsetDetector.runFilters (frame.input, inputFilters, inputStage.writePosition);
}

void NewProjectAudioProcessor::computeDetectorSignals (const BlockValues&, SampleFrame&)
{
    onsetDetector.computeSignals (inputStage.writePosition);
}

void NewProjectAudioProcessor::runOnsetDetector (const BlockValues&, SampleFrame& frame)
{
    // Runs all four detector stages in their required order in one call.
    onsetDetector.processSample (frame.peak, onsetTracker.lastCandidateOnset >= 0, frame.input, frame.sidechain,
                                 inputFilters, inputStage.writePosition);
}

//==============================================================================
void NewProjectAudioProcessor::resetOnsetTracker()
{
    onsetTracker.reset();

    // A last candidate time of -1 lets any candidate at time 0 or later pass the later-than-last
    // test in acceptOnset.
    onsetCandidates.fill ({});
    onsetCandidateRead = 0;
    onsetCandidateWrite = 0;
    lastOnsetCandidateTime = -1;
}

void NewProjectAudioProcessor::prepareTrackerBlock (const BlockValues& block) noexcept
{
    const auto& d = onsetDetector.block;
    auto& t = trackerBlock;
    t.thresholdAmp = block.thresholdAmp;
    t.effThreshold = block.effThreshold;
    t.levelFactor = block.levelFactor;
    t.maxWait = block.maxWait;
    t.holdSamples = block.holdSamples;
    t.fiveMsSamples = block.fiveMsSamples;
    t.twentyMsSamples = block.twentyMsSamples;
    // The quiet floor comes from the detector's prepare, not from the block values, so prepare
    // must have run first.
    t.quietFloor = d.quietFloor;
}

void NewProjectAudioProcessor::advanceAcceptedHitAge()
{
    onsetTracker.advanceAcceptedHitAge (onsetDetector.block.holdSamples);
}

void NewProjectAudioProcessor::runOnsetTracker (const BlockValues& block, SampleFrame&)
{
    // An idle sample reads only the gate's values; the full pass, out of line so that the idle path needs no
    // stack frame, gathers the rest.
    if (! onsetTracker.passIdleSample (trackerGateValues(), inputStage.detectorClock, latencySamples))
        runFullOnsetTrackerPass (block);
}

OnsetTracker::GateValues NewProjectAudioProcessor::trackerGateValues() const noexcept
{
    const auto& v = onsetDetector.sample;
    OnsetTracker::GateValues gate;
    gate.normalizedTimingNovelty = v.normalizedTimingNovelty;
    gate.frontRise = v.frontRise;
    gate.frontRatio = v.frontRatio;
    gate.frontSlowEnv = onsetDetector.frontSlowEnv;
    gate.bandsOk = v.bandsOk;
    return gate;
}

void NewProjectAudioProcessor::runFullOnsetTrackerPass (const BlockValues& block)
{
    const auto& detector = onsetDetector;
    const auto& v = detector.sample;
    OnsetTracker::DetectorSample sample;
    // The DetectorSample's GateValues part comes from the same helper as the idle path, so both
    // paths judge identical gate values.
    static_cast<OnsetTracker::GateValues&> (sample) = trackerGateValues();
    sample.bandMask = v.bandMask;
    sample.triggerSignal = detector.triggerSignal;
    sample.timingNovelty = detector.timingNovelty;

    OnsetTracker::History history;
    // The tracker gets raw pointers into the detector's rings and locates samples in them through
    // writePosition, latency and validCount.
    history.peak = detector.peakHistory.data();
    history.change = detector.changeHistory.data();
    history.novelty = detector.noveltyHistory.data();
    history.frontScore = detector.frontScoreHistory.data();
    history.frontRise = detector.frontRiseHistory.data();
    history.writePosition = inputStage.writePosition;
    history.latency = latencySamples;
    history.validCount = inputStage.validCount;

    OnsetTracker::PlacedOnset placed;
    // Only a true return means an onset was placed; placed is read only then.
    if (onsetTracker.process (trackerBlock, sample, history, inputStage.detectorClock, lastFiredOnset, placed))
        acceptOnset (block, placed);
}

void NewProjectAudioProcessor::acceptOnset (const BlockValues& block, const OnsetTracker::PlacedOnset& placed)
{
    onsetCandidateRead = onsetCandidateWrite; // never-scheduled candidates are dropped

    // The offset counts samples back from the current clock: clock 10000 with offset 256 gives
    // time 9744.
    const auto time = inputStage.detectorClock - placed.offset;

    // A time at or before the last candidate is not stored again, but is still published and
    // scheduled below.
    if (time > lastOnsetCandidateTime)
    {
        onsetCandidates[(size_t) onsetCandidateWrite] = { time, placed.strength, placed.confidence };
        // Because read was just set to write, exactly one candidate is unread after this step.
        onsetCandidateWrite = (onsetCandidateWrite + 1) % onsetCandidateCapacity;
        lastOnsetCandidateTime = time;
        // From the first stored candidate on, computeSignals stops zeroing small band mixes.
        onsetDetector.candidateQuietGate = false;
    }

    publishAndScheduleAcceptedHit (block, time, placed.strength);
}
