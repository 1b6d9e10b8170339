#pragma once

#include <array>
#include <cstdint>

// The onset tracker: follows each attack the detector signals, from the first sign of its front until it is
// confirmed as a hit or given up, and places an accepted hit's onset on the look-ahead's history. Audio thread
// only: no lock, no allocation.
//
// It is prepared for a rate (prepare computes its spans) and put at rest (reset), then runs sample by sample: it
// reads the detector's values of the sample, and what it accepts is scheduled (and may fire) before the next
// sample's detection, which reads lastCandidateOnset back.
class OnsetTracker
{
public:
    static constexpr int maxHistorySamples = 8192;

    // Spans in samples fixed by the rate, computed by prepare: where the attack placement looks (see
    // findAttackInHistory), with the release of its level envelope, and where an accepted hit's strength is read.
    struct Spans
    {
        int attackJumpSamples = 1;       // 0.5 ms: the newer side of a jump in level
        int attackMarginSamples = 1;     // 1 ms: how far after the newest front an attack may begin
        int attackGrowthSamples = 1;     // 5 ms: how long a hit may grow in steps
        int attackSuppressedSamples = 1; // 10 ms: beyond this before its front only a clear jump is an attack
        int attackWarmupSamples = 1;     // 10 ms: history read before the look-back so its level is known
        float attackLevelRelease = 0.0f; // e(20 ms): the level envelope outlasts the cycles of a low drum
        int preOnsetSamples = 1;         // 1 ms: the strength reaches this far before the onset
        int postOnsetSamples = 1;        // 8 ms: and this far after it
    };

    // Block values and tunings, fixed for a block.
    struct BlockSettings
    {
        float thresholdAmp = 0.0f;
        float effThreshold = 1.0f;
        float levelFactor = 1.0f;
        int maxWait = 1;          // samples an attempt may run before it gives up
        int holdSamples = 1;      // "retrigger" between placed onsets and estimates, and the accepted hit's age
        int fiveMsSamples = 1;
        int twentyMsSamples = 1;

        float quietFloor = 0.0f; // the attack placement's silence
    };

    // What the detector computed at the current sample that opens the gate or lets an attack settle: all that an
    // idle sample needs (see passIdleSample).
    struct GateValues
    {
        float normalizedTimingNovelty = 0.0f;
        float frontRise = 0.0f;
        float frontRatio = 0.0f;
        float frontSlowEnv = 0.0f;
        bool bandsOk = false;
    };

    // All the detector computed at the current sample.
    struct DetectorSample : GateValues
    {
        std::uint8_t bandMask = 0;
        float triggerSignal = 0.0f;
        float timingNovelty = 0.0f;
    };

    // The detector's history rings as they stand at the current sample: written at writePosition, `latency`
    // long, `validCount` samples of them filled since the last reset.
    struct History
    {
        const float* peak = nullptr;
        const float* change = nullptr;
        const float* novelty = nullptr;
        const float* frontScore = nullptr;
        const float* frontRise = nullptr;
        int writePosition = 0;
        int latency = 1;
        int validCount = 0;
    };

    // One attack followed from the first sign of its front until it is confirmed as a hit or given up.
    struct FrontTracker
    {
        bool active = false;
        std::int64_t start = -1;
        std::int64_t onset = -1;
        std::int64_t peakTime = -1;
        float peakSignal = 0.0f;
        float peakNovelty = 0.0f;
        std::array<float, 2> frontRiseEvidence {}; // front rise, timing novelty
        int durationSamples = 0;
        int quietSamples = 0;
        std::uint8_t bandAccum = 0;
        bool bandConfirmed = false;
        std::int64_t newestFront = -1; // the last sample at which a front opened while it ran
    };

    // What the tracker decided at the current sample (for the debug record).
    struct Decision
    {
        bool candidateStart = false;
        bool candidateRejected = false;
        bool accepted = false;
        bool thresholdGatePassed = false;
        bool noveltyGatePassed = false;
        bool frontGatePassed = false;
        bool bandGatePassed = false;
    };

    // Where an accepted onset lies: samples before the current one, with its strength and confidence.
    struct PlacedOnset
    {
        int offset = 0;
        float strength = 0.0f;
        float confidence = 0.0f;
    };

    // The spans of `sampleRate`; a rate that is not positive keeps the last ones.
    void prepare (double sampleRate) noexcept;
    const Spans& getSpans() const noexcept { return spans; }

    // The tracker idle, no hit remembered (the scratch buffers keep their contents).
    void reset() noexcept;

    // Each sample before the detection: the accepted hit's age runs until it reaches `holdSamples`.
    void advanceAcceptedHitAge (int holdSamples) noexcept;

    // One sample at `now` (the detector clock). True when a hit was accepted: `accepted` holds its placement,
    // at now - accepted.offset, and the tracker already counts it as its last candidate.
    bool process (const BlockSettings&, const DetectorSample&, const History&, std::int64_t now,
                  std::int64_t lastFiredOnset, PlacedOnset& accepted) noexcept;

    // Most samples have no attack in progress and no front opening: such a sample is done here, as process
    // would do it, without the history, so the caller gathers that only for the others. False, with nothing
    // changed, when the sample needs process.
    bool passIdleSample (const GateValues& v, std::int64_t clock, int latencySamples) noexcept
    {
        if (frontTracker.active || opensGate (v))
            return false;

        decision = {};
        if (acceptHoldCountdown > 0)
            --acceptHoldCountdown;
        if (preOnsetTime >= 0 && (clock - preOnsetTime > latencySamples || settled (v)))
            preOnsetTime = -1;
        gateWasOpen = false;
        return true;
    }

    //==============================================================================
    int acceptHoldSamples = 1; // tuning: armed at every accepted hit

    FrontTracker frontTracker;
    // The newest front that opened while the tracker was still following an earlier one (ripple in a tail, a hit
    // a few ms before): followed alongside, so that a tracker running out of time carries on with it as a tracker
    // started there would have, and a hit arriving just then is not lost.
    FrontTracker laterFrontTracker;
    bool gateWasOpen = false; // the gate on the previous sample
    std::int64_t preOnsetTime = -1;

    int acceptHoldCountdown = 0;
    std::int64_t lastCandidateOnset = -1;
    std::int64_t lastAcceptedEstimate = -1; // the tracker's estimate of the last accepted hit
    int samplesSinceAcceptedHit = -1;

    Decision decision;

    std::array<float, maxHistorySamples> onsetScratch {};
    // The look-back of the attack placement: the input's peak and change k samples back, and their envelopes.
    struct AttackSample
    {
        float peak = 0.0f, change = 0.0f;
        float peakLevel = 0.0f, changeLevel = 0.0f;
    };
    std::array<AttackSample, maxHistorySamples> attackScratch {};

private:
    static constexpr float minus68Db = 0.00039810710586607456f;
    static constexpr float minus48Db = 0.003981071058660746f;
    static constexpr float gateNovelty = 0.055f;
    static constexpr float minimumFrontRise = 0.0025f;

    static bool opensGate (const GateValues& v) noexcept
    {
        return v.normalizedTimingNovelty >= gateNovelty && v.frontRise >= minimumFrontRise && v.bandsOk;
    }

    // The attack has died away: an onset held for it is let go.
    static bool settled (const GateValues& v) noexcept
    {
        return v.normalizedTimingNovelty <= minus68Db || (v.frontSlowEnv <= minus48Db && v.frontRatio <= 1.02f);
    }

    void startFrontTracker (FrontTracker&, std::int64_t onset, float triggerSignal) const noexcept;
    void updateFrontTracker (FrontTracker&, const DetectorSample&, bool gateOrProbe) const noexcept;
    PlacedOnset placeOnset (const BlockSettings&) noexcept;
    PlacedOnset refineOnsetFromHistory (const BlockSettings&, std::int64_t reference) noexcept;
    int findAttackInHistory (const BlockSettings&, int window, int newestFrontAge, int earliestFrontAge) noexcept;
    float historyValue (const float* ring, int samplesBack) const noexcept;

    // The sample being processed.
    std::int64_t now = 0;
    History history;

    // Read only when an onset is placed: kept after the state every sample reads.
    Spans spans;
};
