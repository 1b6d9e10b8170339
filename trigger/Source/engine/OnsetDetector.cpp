/*
 * Turns each sample of main input, its peak and an optional side chain into the detector's
 * per-sample values and trigger signal. runSuppressor derives a sustain-suppression gain from peak
 * envelopes, runSidechainGate a ducking multiplier, runFilters passes the suppressed input through
 * the detection filters into band levels, and computeSignals derives band masks, novelty, front
 * scores and the trigger signal; each stage reads what the earlier ones left in `sample`, so
 * processSample runs them in that order. prepare sets coefficients from the rate and tuning,
 * prepareBlock the per-block settings, and reset clears the state and rings.
 */
#include "engine/OnsetDetector.h"
#include "engine/RealtimeMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

// Onset detector: suppressor, side-chain gate, detection filters, band analysis and trigger signal.

namespace
{
    // Levels that the detector treats as silence or as the floor of a ratio.
    constexpr float minus68Db = 0.00039810710586607456f;
    constexpr float minus48Db = 0.003981071058660746f;
    constexpr float minus76Db = 0.00015924284525681287f;
    constexpr float minus57p1Db = 0.001393374870531261f;
    constexpr float sidechainThresholdFloor = 0.007165928f; // -42.9 dB
    // Lower bound of detectorReference, which in turn scales the side-chain gate's threshold.
    constexpr float minimumDetectorReference = 0.0005f;

    // y follows x with separate rise and fall coefficients; ties count as falling.
    inline void follow (float& y, float x, float rise, float fall) noexcept
    {
        // With rise 0.1, y 0 and x 1, y becomes 0.1 after one step.
        y = y + (x - y) * (x > y ? rise : fall);
    }

    // y follows x with coefficients given as e = exp(-1 / (tau x rate)).
    inline void followDecay (float& y, float x, float riseDecay, float fallDecay) noexcept
    {
        // A factor near 1 is slow: e 0.9, y 0 and x 1 give y 0.1.
        y = y + (x - y) * (1.0f - (x > y ? riseDecay : fallDecay));
    }

    // The fixed short times are single-precision millisecond constants widened to double.
    double widenedMilliseconds (float ms) noexcept { return (double) ms * 0.001; }

    // A tuning time never collapses to zero.
    double tuningSeconds (float ms) noexcept { return std::max ((double) ms * 0.001, 0.00001); }

    // For example -6 dB gives about 0.501.
    float decibelsToAmplitude (float decibels) noexcept { return std::pow (10.0f, decibels / 20.0f); }

    // A host that hands over NaN or infinity would leave NaN in every filter and envelope of the detector, and
    // the input filters keep their state across detection resets: for detection such a sample is silence.
    // Absurdly large finite samples would do the same once squared energies overflow, so detection sees them
    // limited to +60 dBFS, far beyond any real signal.
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? std::clamp (x, -1000.0f, 1000.0f) : 0.0f; }

    // The band lanes in one register. Each operation is the scalar one lane by lane (IEEE add, multiply, divide,
    // square root, compare and select), so the lanes hold the same floats as a loop over the bands.
    using Lanes = float __attribute__ ((vector_size (16)));

    // The copy reads four floats, so a BandLanes must hold at least four; the fourth lane carries
    // no band.
    inline Lanes lanesOf (const OnsetDetector::BandLanes& a) noexcept
    {
        Lanes v;
        std::memcpy (&v, a.data(), sizeof (v));
        return v;
    }

    inline void store (OnsetDetector::BandLanes& a, Lanes v) noexcept { std::memcpy (a.data(), &v, sizeof (v)); }
    inline Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }

    // std::max, std::min and juce::jlimit lane by lane, with their comparisons.
    inline Lanes maxOf (Lanes a, Lanes b) noexcept { return a < b ? b : a; }
    // On ties a is returned, as std::min returns its first argument.
    inline Lanes minOf (Lanes a, Lanes b) noexcept { return b < a ? b : a; }
    inline Lanes limit (float lower, float upper, Lanes v) noexcept
    {
        // A NaN lane fails both comparisons and passes through unchanged, as it does in
        // juce::jlimit.
        return v < splat (lower) ? splat (lower) : (splat (upper) < v ? splat (upper) : v);
    }

    inline Lanes squareRoot (Lanes v) noexcept
    {
       #if defined (__SSE__)
        // The packed square root is correctly rounded per lane, matching std::sqrt.
        return (Lanes) _mm_sqrt_ps ((__m128) v);
       #else
        for (int lane = 0; lane < 4; ++lane)
            v[lane] = std::sqrt (v[lane]);
        return v;
       #endif
    }

    inline void followLanes (Lanes& y, Lanes x, float rise, float fall) noexcept
    {
        // The comparison is per lane, so each band chooses its rise or fall coefficient on its
        // own.
        y = y + (x - y) * (x > y ? splat (rise) : splat (fall));
    }

    // The band envelopes, their energies and rise scores, one step towards `level`.
    void updateBandEnvelopes (OnsetDetector& d, Lanes level) noexcept
    {
        const auto& c = d.block.followers;
        const auto zero = splat (0.0f);

        auto fast = lanesOf (d.bandFastEnv);
        auto slow = lanesOf (d.bandSlowEnv);
        const auto previousFast = fast;
        followLanes (fast, level, c.bandFastRise, c.bandFastFall);
        followLanes (slow, level, c.bandSlowRise, c.bandSlowFall);
        store (d.bandFastEnv, fast);
        store (d.bandSlowEnv, slow);
        // The fast envelope's change over this one sample; negative while it falls.
        store (d.bandRise, fast - previousFast);
        // How far the fast envelope stands above the slow one, never below zero.
        store (d.bandNovelty, maxOf (zero, fast - slow));

        auto energy = lanesOf (d.bandEnergyEnv);
        const auto previousEnergy = energy;
        // A one-pole follower of squared level with a single coefficient for both directions.
        energy += (level * level - energy) * splat (c.bandEnergy);
        store (d.bandEnergyEnv, energy);
        // Only energy increases feed the rise followers; falls enter as zero.
        const auto energyRise = maxOf (zero, energy - previousEnergy);
        auto riseFast = lanesOf (d.bandEnergyRiseFast);
        auto riseSlow = lanesOf (d.bandEnergyRiseSlow);
        followLanes (riseFast, energyRise, c.energyRiseFastRise, c.energyRiseFall);
        followLanes (riseSlow, energyRise, c.energyRiseSlowRise, c.energyRiseFall);
        store (d.bandEnergyRiseFast, riseFast);
        store (d.bandEnergyRiseSlow, riseSlow);

        // The square root of the fast energy rise beyond 0.6 of the slow one, over 0.6 of the slow
        // envelope floored at 1e-4, capped at 6: riseFast 1e-4, riseSlow 0 and slow 0.01 give 0.01
        // / 0.006, about 1.67.
        store (d.bandRiseScore, minOf (splat (6.0f), squareRoot (maxOf (zero, riseFast - splat (0.6f) * riseSlow))
                                                       / maxOf (splat (1.0e-4f), splat (0.6f) * slow)));
    }
}

//==============================================================================
void OnsetDetector::reset (bool armCandidateQuietGate) noexcept
{
    // Phase 0 waits for non-quiet input, phase 1 is the body of a hit, phase 2 its tail, where
    // suppression builds.
    suppressorPhase = 0;
    suppressorInputEnv = suppressorFastEnv = suppressorBodyEnv = suppressorHoldEnv = 0.0f;
    suppressorReopenReferenceEnv = 0.0f;
    suppressorSuppressionDb = 0.0f;
    suppressorGain = 1.0f;
    bodyAgeSamples = tailAgeSamples = reopenCooldownSamples = 0;

    sidechainEnvelope = 0.0f;
    sidechainHoldSamples = 0;
    // The next side-chain gate and computeSignals start their envelopes from the present level
    // instead of rising from zero.
    envelopeSnapPending = true;
    detectorReference = 0.001f;

    bandFastEnv.fill (0.0f);
    bandSlowEnv.fill (0.0f);
    bandEnergyEnv.fill (0.0f);
    bandEnergyRiseFast.fill (0.0f);
    bandEnergyRiseSlow.fill (0.0f);
    bandNovelty.fill (0.0f);
    bandRise.fill (0.0f);
    bandRiseScore.fill (0.0f);

    bandBodyEnv = bandPeakEnv = 0.0f;
    timingLogPrev = timingRiseBaseline = timingNovelty = 0.0f;
    timingNoveltyReady = false;

    frontFastEnv = frontSlowEnv = frontScorePrev = 0.0f;
    triggerSignal = 0.0f;
    displayPeakFollower = detectorFastFollower = detectorSlowFollower = 0.0f;

    // While armed, computeSignals zeroes band mixes below -68 dB; acceptOnset disarms it with the
    // first stored candidate.
    candidateQuietGate = armCandidateQuietGate;

    peakHistory.fill (0.0f);
    changeHistory.fill (0.0f);
    previousInput = {};
    noveltyHistory.fill (0.0f);
    frontScoreHistory.fill (0.0f);
    frontRiseHistory.fill (0.0f);

    sample = {};
}

void OnsetDetector::prepare (double sampleRate) noexcept
{
    const auto& s = suppressionTuning;
    const auto& t = timingTuning;
    auto& d = block;
    // The rate is stored even when unusable; the suppressor divides by it only after raising it to
    // at least 1.
    d.sampleRate = (float) sampleRate;

    // The tuning constants never change, but they are limited like settings before use.
    d.maxSuppressionDb = juce::jlimit (1.0f, 96.0f, s.maxSuppressionDb);
    // For example a 48 dB maximum gives a minimum gain of about 0.00398.
    d.minimumSuppressorGain = decibelsToAmplitude (-d.maxSuppressionDb);
    d.tailRampDbPerMs = juce::jlimit (0.1f, 48.0f, s.tailRampDbPerMs);
    d.holdExcessWeight = juce::jlimit (0.0f, 12.0f, s.holdExcessWeight);
    d.quietRampDbPerMs = juce::jlimit (0.0f, 80.0f, s.quietRampDbPerMs);
    d.holdExcessOffsetDb = juce::jlimit (0.0f, 12.0f, s.holdExcessOffsetDb);
    // The reopen minimum is limited by the maximum, so the maximum must be set first.
    d.reopenMinimumSuppressionDb = juce::jlimit (0.0f, d.maxSuppressionDb, s.reopenMinimumSuppressionDb);
    d.reopenFastBodyRatio = juce::jlimit (1.0f, 1.5f, s.reopenFastBodyRatio);
    d.reopenLogRatio = juce::jlimit (0.0f, 0.5f, s.reopenLogRatio);
    d.reopenLogRatioRise = juce::jlimit (0.0f, 0.1f, s.reopenLogRatioRise);
    d.reopenReferenceFactor = juce::jlimit (1.0f, 3.0f, s.reopenReferenceFactor);
    d.reopenHoldFactor = juce::jlimit (0.0f, 0.25f, s.reopenHoldFactor);
    d.quietFloor = decibelsToAmplitude (juce::jlimit (-140.0f, -24.0f, s.quietFloorDb));
    d.quietFloorFactor = juce::jlimit (0.0f, 0.25f, s.quietFloorFactor);

    // Without a usable rate the time constants of the last one stay.
    if (! (sampleRate > 0.0))
        return;

    // c gives coefficients for follow and followLanes; decayFactor below gives the e factors that
    // followDecay uses as 1 - e.
    const auto c = [sampleRate] (double tauSeconds) { return realtime::onePoleCoefficient (tauSeconds, sampleRate); };
    const auto n = [sampleRate] (float seconds) { return realtime::sampleCount (seconds, sampleRate); };

    auto& f = d.followers;
    f.suppressorInputRise = c (tuningSeconds (t.suppressorInputRiseMs));
    f.suppressorInputFall = c (tuningSeconds (t.suppressorInputFallMs));
    f.suppressorFastRise = c (tuningSeconds (t.suppressorFastRiseMs));
    f.suppressorFastFall = c (tuningSeconds (t.suppressorFastFallMs));
    f.suppressorBodyRise = c (tuningSeconds (t.suppressorBodyRiseMs));
    f.suppressorBodyFall = c (tuningSeconds (t.suppressorBodyFallMs));
    // The hold envelope loses this fraction of itself each sample, a 1.25 s decay.
    f.suppressorHoldFall = c (1.25);
    f.suppressorGainRise = c (widenedMilliseconds (0.2f));
    f.suppressorGainFall = c (widenedMilliseconds (0.45f));
    f.reopenReferenceRise = c (tuningSeconds (t.reopenReferenceRiseMs));
    f.reopenReferenceFall = c (tuningSeconds (t.reopenReferenceFallMs));
    f.sidechainRise = c (widenedMilliseconds (0.35f));
    f.sidechainFall = c (0.035);
    f.bandFastRise = c (widenedMilliseconds (0.45f));
    f.bandFastFall = c (0.0055);
    f.bandSlowRise = c (0.016);
    f.bandSlowFall = c (0.072);
    f.bandEnergy = c (widenedMilliseconds (0.8f));
    f.energyRiseFastRise = c (widenedMilliseconds (0.55f));
    f.energyRiseSlowRise = c (0.012);
    f.energyRiseFall = c (0.007);
    f.displayRise = c (widenedMilliseconds (0.3f));
    f.displayFall = c (0.003);
    f.detectorSlowRise = c (0.020);
    f.detectorSlowFall = c (0.120);
    f.referenceRise = c (0.008);
    f.referenceFall = c (0.220);
    f.bodyHoldMinSamples = n (t.bodyHoldMs * 0.001f);
    f.bodyHoldMaxSamples = n (t.bodyHoldMs * 0.001f);
    f.reopenCooldownSamples = n (t.reopenCooldownMs * 0.001f);
    f.sidechainHoldSamples = n (0.012f);

    // The band body may never react faster than the slow front it feeds.
    const auto bodyRiseMs = std::max (3.0f * t.frontSlowRiseMs, t.bandBodyRiseMs);
    // Likewise the body's fall is at least four times the slow front's fall.
    const auto bodyFallMs = std::max (4.0f * t.frontSlowFallMs, t.bandBodyFallMs);
    d.bandBodyRise = realtime::decayFactor (bodyRiseMs, sampleRate);
    d.bandBodyFall = realtime::decayFactor (bodyFallMs, sampleRate);
    d.bandPeakRise = realtime::decayFactor (t.bandPeakRiseMs, sampleRate);
    d.bandPeakFall = realtime::decayFactor (t.bandPeakFallMs, sampleRate);
    d.frontFastRise = realtime::decayFactor (t.frontFastRiseMs, sampleRate);
    d.frontFastFall = realtime::decayFactor (t.frontFastFallMs, sampleRate);
    d.frontSlowRise = realtime::decayFactor (t.frontSlowRiseMs, sampleRate);
    d.frontSlowFall = realtime::decayFactor (t.frontSlowFallMs, sampleRate);

    // The timing novelty's own followers.
    d.timingNoveltyRise = c (0.00055);
    d.timingNoveltyFall = c (0.0045);
    d.timingBaselineRise = c (0.024);
    d.timingBaselineFall = c (0.058);
}

void OnsetDetector::prepareBlock (const BlockSettings& settings) noexcept
{
    // Only the BlockSettings part is replaced; the followers and tuning values from prepare stay.
    static_cast<BlockSettings&> (block) = settings;
}

//==============================================================================
void OnsetDetector::runSuppressor (float inputPeak, bool hitAccepted) noexcept
{
    const auto& d = block;
    const auto& c = d.followers;
    // The sanitized peak is kept for the peak history that runFilters writes.
    const auto peak = finiteOrZero (inputPeak);
    sample.peak = peak;

    auto cooldownActive = false;
    // Counting 1 down to 0 already leaves the cooldown inactive, so a reopen is possible on that
    // sample.
    if (reopenCooldownSamples > 0)
    {
        --reopenCooldownSamples;
        cooldownActive = reopenCooldownSamples > 0;
    }

    follow (suppressorInputEnv, peak, c.suppressorInputRise, c.suppressorInputFall);
    suppressorInputEnv = std::max (0.0f, suppressorInputEnv);

    const auto previousFast = suppressorFastEnv;
    follow (suppressorFastEnv, suppressorInputEnv, c.suppressorFastRise, c.suppressorFastFall);
    suppressorFastEnv = std::max (0.0f, suppressorFastEnv);

    const auto previousBody = suppressorBodyEnv;
    follow (suppressorBodyEnv, suppressorInputEnv, c.suppressorBodyRise, c.suppressorBodyFall);
    suppressorBodyEnv = std::max (0.0f, suppressorBodyEnv);
    const auto bodyRise = suppressorBodyEnv - previousBody;

    // A peak hold that tracks the fast envelope upward and otherwise decays proportionally each
    // sample.
    suppressorHoldEnv = std::max (suppressorFastEnv, suppressorHoldEnv - suppressorHoldEnv * c.suppressorHoldFall);

    const auto fast = suppressorFastEnv;
    const auto body = suppressorBodyEnv;
    const auto hold = suppressorHoldEnv;
    const auto input = suppressorInputEnv;

    // With factor 0.1 and hold 0.5 the floor is 0.05 unless quietFloor is higher; the input is
    // quiet when both the fast and input envelopes are below it.
    const auto floor = std::max (d.quietFloorFactor * hold, d.quietFloor);
    const auto quiet = floor > fast && floor > input;

    // The logarithms are taken only where a branch reads them (the tail, the end of a body, a reopening), and
    // those of envelopes that did not move since the last sample are the last ones (silence, a held maximum).
    // The log ratio of fast to body, and its rise since the last sample: the previous one comes from the
    // envelopes the last sample left, which is the value it had then.
    const auto logRatio = [] (auto& logFast, auto& logBody, float fastEnv, float bodyEnv) {
        // The 1e-7 lower limit keeps the logarithms finite; a fast envelope below the body counts
        // as ratio zero.
        return std::max (0.0f, logFast (std::max (1.0e-7f, fastEnv)) - logBody (std::max (1.0e-7f, bodyEnv)));
    };
    const auto ratio = [&] { return logRatio (suppressorLogFast, suppressorLogBody, fast, body); };
    const auto ratioRise = [&] (float currentRatio) {
        return std::max (0.0f, currentRatio - logRatio (previousLogFast, previousLogBody, previousFast, previousBody));
    };
    const auto holdOverBodyDb = [&] {
        const auto logBody = suppressorLogBody (std::max (1.0e-7f, body));
        const auto top = std::max (body, hold);
        // When hold does not exceed body, the body's logarithm is reused and the result is 0 dB.
        const auto logTop = top == body ? logBody : suppressorLogHold (std::max (1.0e-7f, top));
        return std::max (0.0f, (logTop - logBody) * 8.685889f);
    };

    // Reopening needs the tail, no cooldown, no quiet, enough suppression built, a rising body and
    // a fast envelope above the body; the log-ratio tests sit in a lambda after the cheap tests,
    // so short-circuiting takes logarithms only when those pass, and the input must top body,
    // reference, hold and floor multiples.
    const auto reopen = suppressorPhase == 2
                        && ! cooldownActive
                        && ! quiet
                        && suppressorSuppressionDb >= d.reopenMinimumSuppressionDb
                        && bodyRise > 1.0e-7f
                        && [&] {
                               const auto r = ratio();
                               return r >= d.reopenLogRatio && ratioRise (r) >= d.reopenLogRatioRise;
                           }()
                        && fast >= d.reopenFastBodyRatio * body
                        && input >= std::max ({ d.reopenFastBodyRatio * body,
                                                d.reopenReferenceFactor * suppressorReopenReferenceEnv,
                                                d.reopenHoldFactor * hold,
                                                1.2f * floor });

    if (reopen)
    {
        // A new attack inside the tail: open fully at once.
        suppressorPhase = 1;
        bodyAgeSamples = 0;
        tailAgeSamples = 0;
        suppressorSuppressionDb = 0.0f;
        suppressorGain = 1.0f;
        // The cooldown restarts so a second reopening cannot follow at once.
        reopenCooldownSamples = c.reopenCooldownSamples;
    }
    else if (suppressorPhase == 2)
    {
        // A tail that never falls quiet (a drone, a noisy live input) lasts as long as the run: its age stops
        // at the largest count instead of overflowing after hours.
        if (tailAgeSamples < std::numeric_limits<int>::max())
            ++tailAgeSamples;
        // For example 4800 tail samples at 48 kHz give 100 ms.
        const auto tailMs = (float) tailAgeSamples * 1000.0f / std::max (1.0f, d.sampleRate);
        const auto holdOverBody = holdOverBodyDb();
        const auto excess = std::max (0.0f, holdOverBody - d.holdExcessOffsetDb);
        // The larger of a linear ramp with tail age and the weighted excess of hold over body: a
        // ramp of 0.5 dB/ms at 100 ms wants 50 dB.
        const auto wanted = std::max (d.tailRampDbPerMs * tailMs, d.holdExcessWeight * excess);
        // A quiet tail aims for full suppression regardless of age.
        const auto target = quiet ? d.maxSuppressionDb : juce::jlimit (0.0f, d.maxSuppressionDb, wanted);

        if (target > suppressorSuppressionDb)
        {
            // Speed grows with hold over body, by up to 2 dB/ms at 18 dB, and with tail age
            // towards 1 dB/ms more: 9 dB and 180 ms add 1 and 0.5 to the base rate.
            auto rampDbPerMs = 2.0f * std::min (1.0f, holdOverBody / 18.0f) + d.tailRampDbPerMs
                               + tailMs / (tailMs + 180.0f);
            if (quiet)
                rampDbPerMs = std::max (rampDbPerMs, d.quietRampDbPerMs);

            // dB per millisecond becomes dB per sample (2 dB/ms at 48 kHz is about 0.042 dB),
            // never past the target; a lower target leaves suppression where it is.
            const auto step = std::min (target - suppressorSuppressionDb,
                                        rampDbPerMs * 1000.0f / std::max (1.0f, d.sampleRate));
            suppressorSuppressionDb = std::max (0.0f, std::min (d.maxSuppressionDb, suppressorSuppressionDb + step));
        }

        // Once quiet and within 0.01 dB of full, suppression snaps to the maximum and the ages and
        // cooldown clear, still in the tail.
        if (quiet && suppressorSuppressionDb >= d.maxSuppressionDb - 0.01f)
        {
            suppressorSuppressionDb = d.maxSuppressionDb;
            bodyAgeSamples = 0;
            tailAgeSamples = 0;
            reopenCooldownSamples = 0;
        }
    }
    else if (suppressorPhase == 1)
    {
        // In the body nothing is suppressed; after the minimum hold the body turns to tail unless
        // the attack is still rising.
        ++bodyAgeSamples;
        tailAgeSamples = 0;
        suppressorSuppressionDb = 0.0f;

        if (bodyAgeSamples >= c.bodyHoldMinSamples)
        {
            // The body may only outlast its hold while the attack keeps rising, up to the maximum length.
            const auto stillRising = ratio() > 0.055f && fast > 1.015f * body
                                     && bodyAgeSamples < c.bodyHoldMaxSamples;
            if (! stillRising)
                suppressorPhase = 2;
        }
    }
    else
    {
        // Idle ends with the first non-quiet sample, which opens a body and starts the reopen
        // cooldown.
        bodyAgeSamples = 0;
        tailAgeSamples = 0;
        suppressorSuppressionDb = 0.0f;

        if (! quiet)
        {
            suppressorPhase = 1;
            reopenCooldownSamples = c.reopenCooldownSamples;
        }
    }

    // The suppression holds still most of the time (none in a body, the most in a quiet tail).
    const auto gainTarget = suppressorGainTarget (suppressorSuppressionDb);
    // Rise applies when the gain opens towards 1 (0.2 ms), fall when it closes (0.45 ms).
    follow (suppressorGain, gainTarget, c.suppressorGainRise, c.suppressorGainFall);
    suppressorGain = juce::jlimit (d.minimumSuppressorGain, 1.0f, suppressorGain);

    // The reference moves only after the reopen test, so that test compared the input with the
    // previous sample's reference.
    follow (suppressorReopenReferenceEnv, input, c.reopenReferenceRise, c.reopenReferenceFall);
    suppressorReopenReferenceEnv = std::max (0.0f, suppressorReopenReferenceEnv);

    // Nothing is suppressed before the first accepted hit: there is no tail to refuse yet.
    const auto gain = (suppressorPhase == 2 && hitAccepted) ? suppressorGain : 1.0f;
    sample.adaptiveSustainGain = gain;
    sample.suppressedFrameMagnitude = peak * gain;
}

//==============================================================================
void OnsetDetector::runSidechainGate (const float* sidechain, DetectionFilters& filters) noexcept
{
    const auto& c = block.followers;

    // The hold count is left as it was while the gate is off.
    if (! block.gateActive)
    {
        sidechainEnvelope = 0.0f;
        sample.gateMult = 1.0f;
        return;
    }

    const auto channels = std::min (2, block.numSidechainChannels);
    auto sum = 0.0f;
    for (int channel = 0; channel < channels; ++channel)
        sum += filters.processSample (DetectionFilters::sidechainLowPassPair, channel,
                                      filters.processSample (DetectionFilters::sidechainHighPassPair, channel,
                                                             finiteOrZero (sidechain[channel])));

    const auto level = std::abs (sum / (float) channels);
    if (envelopeSnapPending)
        sidechainEnvelope = level;
    follow (sidechainEnvelope, level, c.sidechainRise, c.sidechainFall);

    // 6 percent of the detector reference left by the last computeSignals, never below the floor:
    // a reference of 0.5 gives 0.03.
    const auto threshold = std::max (0.06f * detectorReference, sidechainThresholdFloor);
    auto open = false;
    if (sidechainEnvelope >= threshold)
    {
        // Above the threshold the hold reloads; below it, the gate stays open while the count is
        // still positive after its decrement.
        sidechainHoldSamples = c.sidechainHoldSamples;
        open = true;
    }
    else if (sidechainHoldSamples > 0)
    {
        --sidechainHoldSamples;
        open = sidechainHoldSamples > 0;
    }

    // A gate amount of 0.3 leaves a multiplier of 0.7 while open.
    sample.gateMult = open ? 1.0f - block.gateAmount : 1.0f;
}

//==============================================================================
void OnsetDetector::runFilters (const float* input, DetectionFilters& filters, int writePosition) noexcept
{
    auto& v = sample;

    auto change = 0.0f;
    float suppressed[2] {};
    const auto channels = std::min (2, block.numMainChannels);
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto ch = (size_t) channel;
        const auto x = finiteOrZero (input[channel]);
        // The largest sample-to-sample step over the channels, taken before suppression.
        change = std::max (change, std::abs (x - previousInput[ch]));
        previousInput[ch] = x;
        // The gain from runSuppressor, so that stage must run first for this sample.
        suppressed[ch] = x * v.adaptiveSustainGain;
    }

    // The side-chain multiplier from runSidechainGate enters the detection path here.
    const auto levels = filters.processDetectionPath (suppressed, channels, v.gateMult);
    v.lowLevel = levels.low;
    v.midLevel = levels.mid;
    v.highLevel = levels.high;
    v.rawPeak = levels.gatedDetectorAbs;
    v.dAbs = levels.detectorAbs;

    peakHistory[(size_t) writePosition] = v.peak;
    changeHistory[(size_t) writePosition] = change;
}

//==============================================================================
//==============================================================================
void OnsetDetector::computeSignals (int writePosition) noexcept
{
    const auto& d = block;
    const auto& c = d.followers;
    auto& v = sample;
    const auto position = (size_t) writePosition;

    // Detector signal and its display followers; the gate only ducks these.
    v.detectorSignal = std::max (0.0f, v.gateMult * std::min (4.0f, 2.0f * v.rawPeak));
    follow (detectorFastFollower, v.detectorSignal, c.displayRise, c.displayFall);
    follow (detectorSlowFollower, v.detectorSignal, c.detectorSlowRise, c.detectorSlowFall);
    // The reference rises in 8 ms and falls in 220 ms; the next sample's side-chain gate reads it.
    follow (detectorReference, v.detectorSignal, c.referenceRise, c.referenceFall);
    detectorReference = std::max (minimumDetectorReference, detectorReference);

    // Band mix and timing novelty: how fast the drum's body rises, on a log scale.
    auto mixA = std::max ({ 1.24f * v.highLevel, 1.08f * v.midLevel, 0.7f * v.dAbs });
    auto mixB = std::max (0.18f * v.lowLevel + 0.82f * v.midLevel, 0.52f * v.dAbs);
    // Until the first stored candidate, mixes below -68 dB count as silence and do not move the
    // band envelopes.
    if (candidateQuietGate)
    {
        if (mixA < minus68Db)
            mixA = 0.0f;
        if (mixB < minus68Db)
            mixB = 0.0f;
    }

    followDecay (bandBodyEnv, mixB, d.bandBodyRise, d.bandBodyFall);
    followDecay (bandPeakEnv, std::max (mixA, mixB), d.bandPeakRise, d.bandPeakFall);
    // A body that is not positive, NaN included, clears both envelopes; the peak envelope cannot
    // stay above an empty body.
    if (! (bandBodyEnv > 0.0f))
    {
        bandBodyEnv = 0.0f;
        bandPeakEnv = 0.0f;
    }
    else if (! (bandPeakEnv > 0.0f))
    {
        bandPeakEnv = 0.0f;
    }

    const auto logBody = bandBodyLog (std::max (minus76Db, bandBodyEnv));
    // The first sample after a reset seeds the previous log, so its rise is zero.
    if (! timingNoveltyReady)
    {
        timingLogPrev = logBody;
        timingRiseBaseline = 0.0f;
        timingNovelty = 0.0f;
        timingNoveltyReady = true;
    }

    const auto logRise = logBody - timingLogPrev;
    const auto excessRise = std::max (0.0f, logRise - timingRiseBaseline);
    // A log rise of 0.01 over a zero baseline gives 1.1; the cap of 4 is reached at about 0.036.
    const auto riseValue = std::min (4.0f, 110.0f * excessRise);
    timingNovelty += (riseValue - timingNovelty) * (riseValue > timingNovelty ? d.timingNoveltyRise
                                                                             : d.timingNoveltyFall);
    timingNovelty = juce::jlimit (0.0f, 4.0f, timingNovelty);
    timingRiseBaseline += (logRise - timingRiseBaseline) * (logRise > timingRiseBaseline ? d.timingBaselineRise
                                                                                         : d.timingBaselineFall);
    // Below -57.1 dB with no rise, the baseline and novelty restart from zero.
    if (bandBodyEnv <= minus57p1Db && riseValue <= 0.001f)
    {
        timingRiseBaseline = 0.0f;
        timingNovelty = 0.0f;
    }
    timingLogPrev = logBody;

    // Band analysis: low, mid, high as the lanes of one vector (the fourth one silent).
    const Lanes levels { v.lowLevel, v.midLevel, v.highLevel, 0.0f };
    if (envelopeSnapPending)
    {
        // The first sample after a reset starts the band from its present level, with nothing rising.
        store (bandFastEnv, levels);
        store (bandSlowEnv, levels);
        store (bandEnergyEnv, levels * levels);
        bandEnergyRiseFast.fill (0.0f);
        bandEnergyRiseSlow.fill (0.0f);
        bandNovelty.fill (0.0f);
        bandRise.fill (0.0f);
        bandRiseScore.fill (0.0f);
    }
    else
    {
        updateBandEnvelopes (*this, levels);
    }

    BandLanes scores;
    // 0.7 of the rise score plus 0.45 of the fast-to-slow ratio minus 1, both limited to 0..6: a
    // rise score of 1 with fast twice slow gives 1.15.
    store (scores, limit (0.0f, 6.0f, splat (0.7f) * lanesOf (bandRiseScore)
                                          + splat (0.45f) * limit (0.0f, 6.0f, lanesOf (bandFastEnv)
                                                                                   / maxOf (splat (minus68Db), lanesOf (bandSlowEnv))
                                                                               - splat (1.0f))));

    v.bandMask = 0;
    v.strongBandMask = 0;
    // Only the three real bands are scored; bit 0 is low, bit 1 mid, bit 2 high.
    for (size_t b = 0; b < 3; ++b)
    {
        const auto score = scores[b];
        v.bandScore[b] = score;
        const auto rising = bandFastEnv[b] > bandSlowEnv[b];
        // A band counts only while its fast envelope is above its slow one.
        if (rising && score >= 0.115f)
            v.bandMask = (std::uint8_t) (v.bandMask | (1u << b));
        if (rising && score >= 0.24f)
            v.strongBandMask = (std::uint8_t) (v.strongBandMask | (1u << b));
    }

    // The snap flag clears only here, after the side-chain gate and the band analysis have both
    // read it this sample.
    if (envelopeSnapPending)
    {
        detectorFastFollower = v.detectorSignal;
        displayPeakFollower = v.detectorSignal;
        detectorSlowFollower = v.detectorSignal;
        detectorReference = std::max (v.detectorSignal, minimumDetectorReference);
        bandPeakEnv = std::max (mixA, mixB);
        frontFastEnv = 0.0f;
        frontSlowEnv = 0.0f;
        frontScorePrev = 0.0f;
        triggerSignal = 0.0f;
        envelopeSnapPending = false;
    }

    const auto presentBands = (v.bandMask & 1) + ((v.bandMask >> 1) & 1) + ((v.bandMask >> 2) & 1);
    // One strong band or any two present bands suffice.
    v.bandsOk = v.strongBandMask != 0 || presentBands >= 2;

    // Novelty and front.
    const auto novelty = std::max (0.0f, 0.14f * v.bandScore[0] + 0.34f * v.bandScore[1] + 0.52f * v.bandScore[2]);
    v.normalizedTimingNovelty = novelty;
    noveltyHistory[position] = novelty;

    followDecay (frontFastEnv, novelty, d.frontFastRise, d.frontFastFall);
    followDecay (frontSlowEnv, novelty, d.frontSlowRise, d.frontSlowFall);

    // The fast-over-slow excess, with slow floored at -48 dB: fast 0.02 over slow 0.01 scores 1.
    v.frontScore = std::max (0.0f, frontFastEnv / std::max (minus48Db, frontSlowEnv) - 1.0f);
    // The change of the front score over one sample.
    v.frontRise = v.frontScore - frontScorePrev;
    frontScorePrev = v.frontScore;
    v.frontRatio = frontFastEnv / std::max (1.0e-6f, std::max (frontSlowEnv, minus48Db));
    frontScoreHistory[position] = v.frontScore;
    frontRiseHistory[position] = v.frontRise;

    // Each band's rise evidence and display weight, as lanes.
    const auto slowMix = 0.24f * bandSlowEnv[0] + 0.46f * bandSlowEnv[1] + 0.3f * bandSlowEnv[2];
    const auto mixFloor = std::max (1.0e-4f, slowMix);
    const auto slowFloor = maxOf (splat (1.0e-4f), lanesOf (bandSlowEnv));
    BandLanes evidence, weight;
    store (evidence, maxOf (splat (0.18f) * lanesOf (bandRiseScore), maxOf (splat (0.0f), lanesOf (bandRise)) / slowFloor));
    // The square root of the slow mix over each band's slow envelope, limited to 0.6..1.7, so a
    // band quieter than the mix weighs more.
    store (weight, limit (0.6f, 1.7f, squareRoot (splat (mixFloor) / slowFloor)));

    const auto midEvidence = evidence[1];
    // Low-side and high-side drives, both built partly on the mid band's evidence and limited to
    // 0..8.
    const auto auxA = juce::jlimit (0.0f, 8.0f, 6.8f * evidence[0]
                                                    + 0.95f * v.bandScore[0] + 0.24f * v.bandScore[1]
                                                    + 2.4f * midEvidence);
    const auto auxB = juce::jlimit (0.0f, 8.0f, 8.0f * evidence[2]
                                                    + 0.38f * v.bandScore[1] + v.bandScore[2]
                                                    + 3.4f * midEvidence);

    v.displayPeakLocal = std::max (0.45f * v.dAbs,
                                   1.85f * (0.24f * v.lowLevel * weight[0] + 0.46f * v.midLevel * weight[1]
                                            + 0.3f * v.highLevel * weight[2]));
    follow (displayPeakFollower, std::min (4.0f, 2.0f * v.displayPeakLocal), c.displayRise, c.displayFall);

    const auto drive = std::min (8.0f, std::max ({ 0.32f * auxA, 0.32f * auxB, 0.55f * novelty }));
    const auto shape = juce::jlimit (0.0f, 1.0f, 1.0f - driveExp (-0.42f * drive));
    // Shape scales the level: shape 0.5 and a local peak of 0.5 give 0.8 x 0.525, about 0.42.
    v.triggerSignalTarget = juce::jlimit (0.0f, 1.0f, (1.2f * shape + 0.2f)
                                                          * juce::jlimit (0.0f, 1.0f, 1.05f * v.displayPeakLocal));

    // The trigger jumps up to its target at once and falls back with the display fall coefficient.
    if (v.triggerSignalTarget >= triggerSignal)
        triggerSignal = v.triggerSignalTarget;
    else
        triggerSignal += (v.triggerSignalTarget - triggerSignal) * c.displayFall;
    triggerSignal = juce::jlimit (0.0f, 1.0f, triggerSignal);
}

void OnsetDetector::processSample (float peak, bool hitAccepted, const float* input, const float* sidechain,
                                   DetectionFilters& filters, int writePosition) noexcept
{
    // Each stage reads values the one before it wrote into `sample`, so this order is required.
    runSuppressor (peak, hitAccepted);
    runSidechainGate (sidechain, filters);
    runFilters (input, filters, writePosition);
    computeSignals (writePosition);
}
