#pragma once

#include "engine/DetectionFilters.h"
#include "engine/LastResult.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The onset detector: the adaptive sustain suppressor, the side-chain gate, the detection filters' levels, the
// band analysis, the timing novelty, the front and the trigger signal, with the history rings the onset tracker
// and the velocity read back. Audio thread only: no lock, no allocation.
//
// It is prepared for a rate (prepare computes its time constants), put at rest (reset) and given each block's
// settings (prepareBlock); then each sample runs its four steps in order: runSuppressor, runSidechainGate,
// runFilters, computeSignals (or processSample for all four). The owner's filters are handed in; the rings are
// written at the look-ahead's write position.
class OnsetDetector
{
public:
    static constexpr int maxHistorySamples = 8192;

    // Detector tuning: set before prepare, read like settings. Follower times and durations that prepare
    // computes the time constants from (milliseconds).
    struct TimingTuning
    {
        float suppressorInputRiseMs = 0.05f, suppressorInputFallMs = 2.0f;
        float suppressorFastRiseMs = 0.35f, suppressorFastFallMs = 12.0f;
        float suppressorBodyRiseMs = 6.0f, suppressorBodyFallMs = 85.0f;
        float reopenReferenceRiseMs = 0.8f, reopenReferenceFallMs = 36.0f;
        float bodyHoldMs = 13.5f;
        float reopenCooldownMs = 10.0f;
        float bandBodyRiseMs = 6.0f, bandBodyFallMs = 48.0f;
        float bandPeakRiseMs = 0.3f, bandPeakFallMs = 52.0f;
        float frontFastRiseMs = 0.12f, frontFastFallMs = 1.8f;
        float frontSlowRiseMs = 2.0f, frontSlowFallMs = 10.0f;
    };

    // How hard and when the sustain suppressor acts; each is limited to its range before use.
    struct SuppressionTuning
    {
        float maxSuppressionDb = 24.0f;           // 1 .. 96
        float tailRampDbPerMs = 8.0f;             // 0.1 .. 48
        float holdExcessWeight = 2.0f;            // 0 .. 12, dB of suppression per dB of hold excess
        float quietRampDbPerMs = 12.0f;           // up to 80
        float holdExcessOffsetDb = 0.5f;          // 0 .. 12
        float reopenMinimumSuppressionDb = 18.0f; // 0 .. maxSuppressionDb
        float reopenFastBodyRatio = 1.045f;       // 1 .. 1.5
        float reopenLogRatio = 0.02f;             // 0 .. 0.5
        float reopenLogRatioRise = 0.001f;        // 0 .. 0.1
        float reopenReferenceFactor = 1.082f;     // 1 .. 3
        float reopenHoldFactor = 0.004f;          // 0 .. 0.25
        float quietFloorDb = -86.0f;              // -140 .. -24
        float quietFloorFactor = 0.001f;          // 0 .. 0.25
    };

    // One-pole coefficients c(tau) and spans in samples, computed by prepare from the rate and the timing tuning.
    // A follower with a rise and a fall moves by the rise while its input is above it.
    struct Followers
    {
        float suppressorInputRise = 0.0f, suppressorInputFall = 0.0f;     // (0.05 ms, 2 ms)
        float suppressorFastRise = 0.0f, suppressorFastFall = 0.0f;       // (0.35 ms, 12 ms)
        float suppressorBodyRise = 0.0f, suppressorBodyFall = 0.0f;       // (6 ms, 85 ms)
        float suppressorHoldFall = 0.0f;                                  // 1.25 s
        float suppressorGainRise = 0.0f, suppressorGainFall = 0.0f;       // (0.2 ms, 0.45 ms)
        float reopenReferenceRise = 0.0f, reopenReferenceFall = 0.0f;     // (0.8 ms, 36 ms)
        float sidechainRise = 0.0f, sidechainFall = 0.0f;                 // (0.35 ms, 35 ms)
        float bandFastRise = 0.0f, bandFastFall = 0.0f;                   // (0.45 ms, 5.5 ms)
        float bandSlowRise = 0.0f, bandSlowFall = 0.0f;                   // (16 ms, 72 ms)
        float bandEnergy = 0.0f;                                          // 0.8 ms
        float energyRiseFastRise = 0.0f, energyRiseSlowRise = 0.0f;       // 0.55 ms, 12 ms
        float energyRiseFall = 0.0f;                                      // 7 ms
        float displayRise = 0.0f, displayFall = 0.0f;                     // (0.3 ms, 3 ms), also the trigger's fall
        float detectorSlowRise = 0.0f, detectorSlowFall = 0.0f;           // (20 ms, 120 ms)
        float referenceRise = 0.0f, referenceFall = 0.0f;                 // (8 ms, 220 ms)
        int bodyHoldMinSamples = 1, bodyHoldMaxSamples = 1;
        int reopenCooldownSamples = 1;
        int sidechainHoldSamples = 1;                                     // 12 ms
    };

    // Values of one block: settings the detector keeps for its record and the channels it reads.
    struct BlockSettings
    {
        float detail = 0.5f;
        float retriggerMs = 15.0f;
        float thresholdDb = 0.0f;
        float thresholdAmp = 0.0f;
        float sensitivity = 0.0f;
        int holdSamples = 1;
        float inputHpfHz = 58.0f;
        float inputLpfHz = 20000.0f;

        int numMainChannels = 1;
        int numSidechainChannels = 0;
        bool gateActive = false;
        float gateAmount = 0.0f;
    };

    // The block's settings, with what prepare computed: the followers, the tuning limited for use and the
    // coefficients of the rate (e = exp(-1 / (tau x rate)) for the band and front followers).
    struct BlockState : BlockSettings
    {
        float sampleRate = 44100.0f;
        Followers followers;

        float maxSuppressionDb = 24.0f;
        float minimumSuppressorGain = 0.0f;
        float tailRampDbPerMs = 8.0f;
        float holdExcessWeight = 2.0f;
        float quietRampDbPerMs = 12.0f;
        float holdExcessOffsetDb = 0.5f;
        float reopenMinimumSuppressionDb = 18.0f;
        float reopenFastBodyRatio = 1.045f;
        float reopenLogRatio = 0.02f;
        float reopenLogRatioRise = 0.001f;
        float reopenReferenceFactor = 1.082f;
        float reopenHoldFactor = 0.004f;
        float quietFloor = 0.0f;
        float quietFloorFactor = 0.001f;

        float bandBodyRise = 0.0f, bandBodyFall = 0.0f, bandPeakRise = 0.0f, bandPeakFall = 0.0f;
        float frontFastRise = 0.0f, frontFastFall = 0.0f, frontSlowRise = 0.0f, frontSlowFall = 0.0f;
        float timingNoveltyRise = 0.0f, timingNoveltyFall = 0.0f;
        float timingBaselineRise = 0.0f, timingBaselineFall = 0.0f;
    };

    // What the detector computed for the current sample (the editor feeds and the debug record read it).
    struct SampleValues
    {
        float peak = 0.0f;                     // "rawFramePeak" and "rawInputPeak"
        float adaptiveSustainGain = 1.0f;
        float suppressedFrameMagnitude = 0.0f;
        float gateMult = 1.0f;
        float lowLevel = 0.0f, midLevel = 0.0f, highLevel = 0.0f;
        float dAbs = 0.0f;
        float rawPeak = 0.0f;
        float detectorSignal = 0.0f;
        std::array<float, 3> bandScore {};
        std::uint8_t bandMask = 0;
        std::uint8_t strongBandMask = 0;
        bool bandsOk = false;
        float normalizedTimingNovelty = 0.0f;
        float frontScore = 0.0f;
        float frontRise = 0.0f;
        float frontRatio = 0.0f;
        float displayPeakLocal = 0.0f;
        float triggerSignalTarget = 0.0f;
    };

    // The time constants of `sampleRate` and the tuning; a rate that is not positive keeps those of the last rate.
    void prepare (double sampleRate) noexcept;

    // Every envelope, follower and ring at rest; `armCandidateQuietGate` after a detection reset.
    void reset (bool armCandidateQuietGate) noexcept;

    // The block's settings.
    void prepareBlock (const BlockSettings&) noexcept;

    //==============================================================================
    // One sample, in this order. `peak` is the largest |x| of the main channels; `hitAccepted` whether the
    // tracker accepted a hit since the last reset (before that there is no tail to suppress).
    void runSuppressor (float peak, bool hitAccepted) noexcept;
    void runSidechainGate (const float* sidechain, DetectionFilters&) noexcept;
    void runFilters (const float* input, DetectionFilters&, int writePosition) noexcept;
    void computeSignals (int writePosition) noexcept;

    // The four in one call, so that one sample's steps are compiled as one.
    void processSample (float peak, bool hitAccepted, const float* input, const float* sidechain, DetectionFilters&,
                        int writePosition) noexcept;

    //==============================================================================
    TimingTuning timingTuning;
    SuppressionTuning suppressionTuning;
    BlockState block;
    SampleValues sample;

    // Adaptive sustain suppressor.
    std::uint8_t suppressorPhase = 0; // 0 idle, 1 body, 2 tail
    float suppressorInputEnv = 0.0f;
    float suppressorFastEnv = 0.0f;
    float suppressorBodyEnv = 0.0f;
    float suppressorHoldEnv = 0.0f;
    float suppressorReopenReferenceEnv = 0.0f;
    float suppressorSuppressionDb = 0.0f;
    float suppressorGain = 1.0f;
    int bodyAgeSamples = 0;
    int tailAgeSamples = 0;
    int reopenCooldownSamples = 0;

    // Side-chain gate.
    float sidechainEnvelope = 0.0f;
    int sidechainHoldSamples = 0;
    bool envelopeSnapPending = true; // the next sample starts the envelopes at their inputs
    float detectorReference = 0.001f;

    // Band analysis, per band low, mid, high, as lanes of one vector: a fourth lane is fed silence and stays 0.
    static constexpr size_t bandLanes = 4;
    using BandLanes = std::array<float, bandLanes>;
    BandLanes bandFastEnv {}, bandSlowEnv {};
    BandLanes bandEnergyEnv {}, bandEnergyRiseFast {}, bandEnergyRiseSlow {};
    BandLanes bandNovelty {}, bandRise {}, bandRiseScore {};

    // Timing novelty.
    float bandBodyEnv = 0.0f;
    float bandPeakEnv = 0.0f;
    float timingLogPrev = 0.0f;
    float timingRiseBaseline = 0.0f;
    float timingNovelty = 0.0f;
    bool timingNoveltyReady = false;

    // Front and trigger signal, with the followers the editor shows.
    float frontFastEnv = 0.0f;
    float frontSlowEnv = 0.0f;
    float frontScorePrev = 0.0f;
    float triggerSignal = 0.0f;
    float displayPeakFollower = 0.0f;
    float detectorFastFollower = 0.0f;
    float detectorSlowFollower = 0.0f;

    // Set by a detection reset, cleared by the owner's next written candidate: quiet band input counts as silence.
    bool candidateQuietGate = false;

    // History rings, written at the write position and read back modulo the latency.
    using HistoryRing = std::array<float, maxHistorySamples>;
    HistoryRing peakHistory {};
    HistoryRing changeHistory {}; // the largest sample-to-sample change of the input: its highs, never suppressed
    HistoryRing noveltyHistory {};
    HistoryRing frontScoreHistory {};
    HistoryRing frontRiseHistory {};
    std::array<float, 2> previousInput {}; // per main channel, for changeHistory

private:
    // The transcendental functions of the detector, reused while their arguments repeat.
    LastResult<lastresult::logOf> suppressorLogBody, suppressorLogFast, suppressorLogHold, bandBodyLog;
    LastResult<lastresult::logOf> previousLogBody, previousLogFast; // the suppressor's envelopes one sample ago
    LastResult<lastresult::attenuationGain> suppressorGainTarget;
    LastResult<lastresult::expOf> driveExp;
};
