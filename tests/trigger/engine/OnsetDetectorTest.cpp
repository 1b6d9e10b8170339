/*
 * Drives the processor's onset detector through whole buffers with the onsettest helpers, reading
 * its fields after each sample through the run callback. traceSuppressor records the suppressor's
 * phase, suppression, gain, adaptive sustain gain and cool-down for each sample.
 * firstSampleInPhase finds where a phase begins, so the tests can place the body and the tail
 * against the attack. As the tests read them, phase 0 is rest, 1 the body after an attack and 2
 * the tail. The last test replays the processor's input, filters and accepted-hit flag through a
 * standalone OnsetDetector and demands identical values.
 */
#include "OnsetTestSupport.h"

#include "engine/RealtimeMath.h"

#include <limits>

// The signal side of the onset detector: the adaptive sustain suppressor, the side-chain gate, the detection
// filters with their history rings, the band analysis and the trigger signal, driven through the processor.

using namespace onsettest;

namespace
{
    // Fills every channel with uniform noise in [-level, level). The seed makes each buffer the
    // same on every run.
    juce::AudioBuffer<float> noiseBuffer (int channels, int length, float level, std::int64_t seed)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * level);
        return audio;
    }

    // Makes input bus 1 a stereo side-chain, so a four-channel buffer feeds its channels 2 and 3
    // to it. Returns whether the processor accepted the layout.
    bool enableSidechain (Processor& processor)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        return processor.setBusesLayout (layout);
    }

    // What the suppressor did at one sample.
    struct SuppressorStep
    {
        // 0 at rest, 1 in the body, 2 in the tail.
        std::uint8_t phase;
        float suppressionDb;
        float gain;
        float adaptiveSustainGain;
        // reopenCooldownSamples at that sample.
        int cooldown;
    };

    // Pushes one step per processed sample, in order, so a step's index is its sample index in the
    // input.
    std::vector<SuppressorStep> traceSuppressor (Processor& processor, const juce::AudioBuffer<float>& input)
    {
        std::vector<SuppressorStep> steps;
        steps.reserve ((size_t) input.getNumSamples());
        run (processor, input, [&] (Processor& p, std::int64_t)
        {
            steps.push_back ({ p.onsetDetector.suppressorPhase, p.onsetDetector.suppressorSuppressionDb, p.onsetDetector.suppressorGain,
                               p.onsetDetector.sample.adaptiveSustainGain, p.onsetDetector.reopenCooldownSamples });
        });
        return steps;
    }

    // Returns -1 when no step from from onward is in that phase.
    int firstSampleInPhase (const std::vector<SuppressorStep>& steps, std::uint8_t phase, int from = 0)
    {
        for (int i = from; i < (int) steps.size(); ++i)
            if (steps[(size_t) i].phase == phase)
                return i;
        return -1;
    }
}

TEST (OnsetDetector, TuningConstantsHoldTheirValues)
{
    Processor processor;
    const auto& t = processor.onsetDetector.timingTuning;
    const auto& s = processor.onsetDetector.suppressionTuning;

    // Each default is compared with its literal by exact float equality.
    const std::pair<float, float> values[] {
        { t.suppressorInputRiseMs, 0.05f },  { t.suppressorInputFallMs, 2.0f },  { t.suppressorFastRiseMs, 0.35f },
        { t.suppressorFastFallMs, 12.0f },   { t.suppressorBodyRiseMs, 6.0f },   { t.suppressorBodyFallMs, 85.0f },
        { t.reopenReferenceRiseMs, 0.8f },   { t.reopenReferenceFallMs, 36.0f }, { t.bodyHoldMs, 13.5f },
        { t.reopenCooldownMs, 10.0f },       { t.bandBodyRiseMs, 6.0f },         { t.bandBodyFallMs, 48.0f },
        { t.bandPeakRiseMs, 0.3f },          { t.bandPeakFallMs, 52.0f },        { t.frontFastRiseMs, 0.12f },
        { t.frontFastFallMs, 1.8f },         { t.frontSlowRiseMs, 2.0f },        { t.frontSlowFallMs, 10.0f },
        { s.maxSuppressionDb, 24.0f },       { s.tailRampDbPerMs, 8.0f },        { s.holdExcessWeight, 2.0f },
        { s.quietRampDbPerMs, 12.0f },       { s.holdExcessOffsetDb, 0.5f },     { s.reopenMinimumSuppressionDb, 18.0f },
        { s.reopenFastBodyRatio, 1.045f },   { s.reopenLogRatio, 0.02f },        { s.reopenLogRatioRise, 0.001f },
        { s.reopenReferenceFactor, 1.082f }, { s.reopenHoldFactor, 0.004f },     { s.quietFloorDb, -86.0f },
        { s.quietFloorFactor, 0.001f },
    };
    for (size_t k = 0; k < std::size (values); ++k)
        EXPECT_EQ (values[k].first, values[k].second) << "constant " << k;

    EXPECT_EQ (processor.onsetTracker.acceptHoldSamples, 1);
    EXPECT_EQ (processor.onsetDetector.suppressorGain, 1.0f);
    // The value at construction, above the floor of 0.0005 that the reference sinks to in silence.
    EXPECT_EQ (processor.onsetDetector.detectorReference, 0.001f);
    EXPECT_TRUE (processor.onsetDetector.envelopeSnapPending);
    EXPECT_FALSE (processor.onsetDetector.candidateQuietGate);
    // -1 marks that there is no accepted hit and no candidate yet.
    EXPECT_EQ (processor.onsetTracker.samplesSinceAcceptedHit, -1);
    EXPECT_EQ (processor.lastOnsetCandidateTime, -1);
}

TEST (OnsetDetector, BlockCoefficientsFollowTheRate)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        // A fresh processor for each rate; 16 silent samples are processed before the coefficients
        // are read.
        auto processor = makeProcessor (sampleRate);
        run (*processor, silence (16));
        const auto& d = processor->onsetDetector.block;

        // e(tau) = exp(-1 / (tau x rate)): the product in double precision, the rest in single precision.
        const auto e = [sampleRate] (float milliseconds)
        { return std::exp (-1.0f / (float) ((double) milliseconds * 0.001 * sampleRate)); };

        // For 6 ms at 48 kHz the product is 288 samples, and the coefficient exp(-1/288) is about
        // 0.99653.
        EXPECT_EQ (d.bandBodyRise, e (6.0f));
        EXPECT_EQ (d.bandBodyFall, e (48.0f));
        EXPECT_EQ (d.bandPeakRise, e (0.3f));
        EXPECT_EQ (d.bandPeakFall, e (52.0f));
        EXPECT_EQ (d.frontFastRise, e (0.12f));
        EXPECT_EQ (d.frontFastFall, e (1.8f));
        EXPECT_EQ (d.frontSlowRise, e (2.0f));
        EXPECT_EQ (d.frontSlowFall, e (10.0f));
        // The timing followers come from realtime::onePoleCoefficient, with their times in
        // seconds.
        EXPECT_EQ (d.timingNoveltyRise, realtime::onePoleCoefficient (0.00055, sampleRate));
        EXPECT_EQ (d.timingNoveltyFall, realtime::onePoleCoefficient (0.0045, sampleRate));
        EXPECT_EQ (d.timingBaselineRise, realtime::onePoleCoefficient (0.024, sampleRate));
        EXPECT_EQ (d.timingBaselineFall, realtime::onePoleCoefficient (0.058, sampleRate));

        // A rate of 0 keeps the coefficients of the last usable rate.
        ProcessorRunner::prepare (*processor, 0.0, 512);
        // Copied after the refused prepare and compared after another run, so neither step may
        // change a coefficient.
        const auto before = d;
        run (*processor, silence (16));
        EXPECT_EQ (d.bandBodyRise, before.bandBodyRise);
        EXPECT_EQ (d.frontFastFall, before.frontFastFall);
        EXPECT_EQ (d.timingBaselineFall, before.timingBaselineFall);
        // The coefficient is still the original rate's value, not merely unchanged since the copy.
        EXPECT_EQ (d.bandBodyRise, e (6.0f));

        EXPECT_FLOAT_EQ (d.minimumSuppressorGain, 0.06309573f); // -24 dB
        EXPECT_NEAR (d.quietFloor, 5.0118723e-5f, 1.0e-10f);     // -86 dB
        EXPECT_EQ (d.maxSuppressionDb, 24.0f);
    }
}

TEST (OnsetDetector, SilenceLeavesEverySignalAtRest)
{
    auto processor = makeProcessor();
    // 200 ms of zeros.
    const auto steps = traceSuppressor (*processor, silence (ms (200)));

    for (const auto& step : steps)
    {
        // Every sample, not just the last, must stay at rest.
        ASSERT_EQ (step.phase, 0);
        ASSERT_EQ (step.suppressionDb, 0.0f);
        ASSERT_EQ (step.gain, 1.0f);
        ASSERT_EQ (step.adaptiveSustainGain, 1.0f);
    }

    const auto& p = *processor;
    EXPECT_EQ (p.onsetDetector.triggerSignal, 0.0f);
    EXPECT_EQ (p.onsetDetector.sample.detectorSignal, 0.0f);
    EXPECT_EQ (p.onsetDetector.sample.normalizedTimingNovelty, 0.0f);
    EXPECT_EQ (p.onsetDetector.sample.bandMask, 0);
    EXPECT_EQ (p.onsetDetector.timingNovelty, 0.0f);
    EXPECT_EQ (p.onsetDetector.frontFastEnv, 0.0f);
    EXPECT_EQ (p.onsetDetector.detectorReference, 0.0005f); // its floor
    // Every position of the peak ring, up to the look-ahead length, stays zero.
    for (int k = 0; k < p.latencySamples; ++k)
        ASSERT_EQ (p.onsetDetector.peakHistory[(size_t) k], 0.0f);
}

TEST (OnsetDetector, FirstSampleStartsTheEnvelopesAtTheirInputs)
{
    auto processor = makeProcessor();
    // A new processor starts with the snap pending.
    EXPECT_TRUE (processor->onsetDetector.envelopeSnapPending);

    // A signal already running when the detector starts: the first sample takes its level, nothing rises.
    run (*processor, noiseBuffer (2, 1, 0.5f, 3));

    const auto& p = *processor;
    // One sample is enough to clear the pending snap.
    EXPECT_FALSE (p.onsetDetector.envelopeSnapPending);
    const float levels[] { p.onsetDetector.sample.lowLevel, p.onsetDetector.sample.midLevel, p.onsetDetector.sample.highLevel };
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ (p.onsetDetector.bandFastEnv[b], levels[b]);
        EXPECT_EQ (p.onsetDetector.bandSlowEnv[b], levels[b]);
        // The energy follower starts at the square of the level and the others at the level
        // itself; every rise and novelty starts at 0.
        EXPECT_EQ (p.onsetDetector.bandEnergyEnv[b], levels[b] * levels[b]);
        EXPECT_EQ (p.onsetDetector.bandRise[b], 0.0f);
        EXPECT_EQ (p.onsetDetector.bandRiseScore[b], 0.0f);
        EXPECT_EQ (p.onsetDetector.bandNovelty[b], 0.0f);
    }
    EXPECT_EQ (p.onsetDetector.detectorFastFollower, p.onsetDetector.sample.detectorSignal);
    EXPECT_EQ (p.onsetDetector.detectorSlowFollower, p.onsetDetector.sample.detectorSignal);
    // The reference snaps too, but never below its floor of 0.0005.
    EXPECT_EQ (p.onsetDetector.detectorReference, std::max (0.0005f, p.onsetDetector.sample.detectorSignal));
    // No band is flagged on that first sample.
    EXPECT_EQ (p.onsetDetector.sample.bandMask, 0);
}

TEST (OnsetDetector, SuppressorHoldsTheBodyThenLowersTheTailWithinItsLimits)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float hitPeak;
        double ringHz;
    };
    // Three rates and hit levels. Each case mixes a full-band hit and a decaying ring in at the
    // same attack.
    const Case cases[] {
        { "loud burst with a ring, 48 kHz", 48000.0, 0.9f, 180.0 },
        { "burst with a ring, 44.1 kHz", 44100.0, 0.5f, 120.0 },
        { "loud burst with a ring, 96 kHz", 96000.0, 0.9f, 250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sr = c.sampleRate;
        auto processor = makeProcessor (sr);
        const auto attack = ms (100, sr);
        // 900 ms in all, with the attack at 100 ms.
        auto input = silence (ms (900, sr));
        fixtures::mixInto (input, makeHit (Band::full, c.hitPeak, 0.03, ms (200, sr), 9, sr), attack);
        fixtures::mixInto (input, makeRing (c.ringHz, 0.5f, 0.1, ms (600, sr), sr), attack);

        const auto steps = traceSuppressor (*processor, input);
        // Hold length in samples; at 48 kHz, 13.5 ms is 648.
        const auto bodyHold = realtime::sampleCount (0.0135f, sr);
        // 10^(-24/20), about 0.0631, the gain at the full 24 dB of suppression.
        const auto minimumGain = std::pow (10.0f, -24.0f / 20.0f);

        // Idle until the attack, a body of exactly the hold time, then the tail.
        const auto bodyStart = firstSampleInPhase (steps, 1);
        // The search starts at sample 0, so this is the first tail, the one after the body.
        const auto tailStart = firstSampleInPhase (steps, 2);
        // The body begins exactly on the attack sample.
        EXPECT_EQ (bodyStart, attack);
        EXPECT_EQ (tailStart - bodyStart, bodyHold);
        // Entering the body loads a 10 ms cool-down, which is 480 samples at 48 kHz.
        EXPECT_EQ (steps[(size_t) bodyStart].cooldown, realtime::sampleCount (0.010f, sr));

        // In dB per sample; at 48 kHz, 12 x 1000 / 48000 = 0.25 dB.
        const auto largestStep = 12.0f * 1000.0f / (float) sr; // the quiet ramp is the fastest
        auto reachedMaximum = -1;
        for (int i = 0; i < (int) steps.size(); ++i)
        {
            const auto& step = steps[(size_t) i];
            ASSERT_GE (step.suppressionDb, 0.0f) << i;
            ASSERT_LE (step.suppressionDb, 24.0f) << i;
            // A small tolerance for the float rounding of the gain against the pow value.
            ASSERT_GE (step.gain, minimumGain * 0.99999f) << i;
            ASSERT_LE (step.gain, 1.0f) << i;
            // Outside the tail nothing is suppressed; in it the detector sees the suppressor's gain.
            ASSERT_EQ (step.adaptiveSustainGain, step.phase == 2 ? step.gain : 1.0f) << i;

            if (i > 0 && step.phase == 2)
            {
                // Only rises inside the tail are limited; falls and the jump at a phase change are
                // not checked here.
                ASSERT_LE (step.suppressionDb - steps[(size_t) i - 1].suppressionDb, largestStep + 1.0e-4f) << i;
            }
            // Records the first sample at exactly 24 dB, so the suppression must land on the limit
            // itself.
            if (reachedMaximum < 0 && step.suppressionDb == 24.0f)
                reachedMaximum = i;
        }

        // The ramp is at least the tail ramp of 8 dB per ms: full suppression within 3 ms of tail.
        ASSERT_GT (reachedMaximum, tailStart);
        // At 8 dB per ms, 24 dB takes 3 ms; at 48 kHz that is 144 samples, plus 2 samples of
        // slack.
        EXPECT_LE (reachedMaximum - tailStart, ms (3.0, sr) + 2);
        // At the buffer's end the tail still holds full suppression.
        EXPECT_EQ (steps.back().phase, 2);
        EXPECT_EQ (steps.back().suppressionDb, 24.0f);
    }
}

TEST (OnsetDetector, SuppressorReopensAtANewAttack)
{
    // Gaps between the two hits; each gap gets a fresh processor.
    for (const auto gapMs : { 40, 80, 150 })
    {
        SCOPED_TRACE (gapMs);
        auto processor = makeProcessor();
        const auto first = ms (100);
        const auto second = first + ms (gapMs);
        // Two full-band hits at 0.7 with seeds 30 and 31, placed by pattern at the two attacks.
        const auto input = pattern (ms (400), { first, second }, [] (int k) { return makeHit (Band::full, 0.7f, 0.03, ms (200), k + 30); });

        const auto steps = traceSuppressor (*processor, input);

        // The tail of the first hit was being suppressed right before the second attack...
        ASSERT_EQ (steps[(size_t) second - 1].phase, 2);
        // At least the 18 dB of reopenMinimumSuppressionDb in the default tuning.
        EXPECT_GE (steps[(size_t) second - 1].suppressionDb, 18.0f);
        // ...and the second attack opens it at once, for a new body with its cool-down.
        const auto reopened = firstSampleInPhase (steps, 1, second - 1);
        ASSERT_GE (reopened, second);
        // The reopening comes within half a millisecond of the second attack.
        EXPECT_LE (reopened, second + ms (0.5));
        EXPECT_EQ (steps[(size_t) reopened].suppressionDb, 0.0f);
        EXPECT_EQ (steps[(size_t) reopened].gain, 1.0f);
        // Reopening loads a fresh 10 ms cool-down.
        EXPECT_EQ (steps[(size_t) reopened].cooldown, realtime::sampleCount (0.010f, rate));
    }
}

TEST (OnsetDetector, NothingIsSuppressedBeforeTheFirstAcceptedHit)
{
    // A hit too soft to be accepted still drives the suppressor into its tail, but the detector keeps
    // seeing the input unchanged.
    auto processor = makeProcessor();
    // One hit with a peak of 0.05, at 100 ms.
    const auto input = pattern (ms (400), { ms (100) }, [] (int) { return makeHit (Band::full, 0.05f, 0.03, ms (200), 2); });
    const auto steps = traceSuppressor (*processor, input);

    // -1: the tracker accepted no hit.
    EXPECT_EQ (processor->onsetTracker.lastCandidateOnset, -1);
    // Even so, the suppressor reached its tail.
    EXPECT_GE (firstSampleInPhase (steps, 2), 0);
    for (const auto& step : steps)
        ASSERT_EQ (step.adaptiveSustainGain, 1.0f);
}

TEST (OnsetDetector, HistoryRingsHoldTheLastLookahead)
{
    auto processor = makeProcessor();
    // 60 ms of stereo noise, long enough to fill the look-ahead, as asserted below.
    const auto input = noiseBuffer (2, ms (60), 0.3f, 17);
    std::vector<float> novelty, frontScore, frontRise;
    run (*processor, input, [&] (Processor& p, std::int64_t)
    {
        novelty.push_back (p.onsetDetector.sample.normalizedTimingNovelty);
        frontScore.push_back (p.onsetDetector.sample.frontScore);
        frontRise.push_back (p.onsetDetector.sample.frontRise);
    });

    const auto& p = *processor;
    const auto latency = p.latencySamples;
    const auto last = input.getNumSamples() - 1;
    // The whole ring must have been written at least once.
    ASSERT_GT (last, latency);

    for (int k = 1; k < latency; ++k)
    {
        // The sample k back sits k positions before the write position, modulo the look-ahead.
        const auto position = (size_t) ((p.inputStage.writePosition - k + latency) % latency);
        // k = 1 is the last sample, so the write position is the slot after the newest entry.
        const auto n = last + 1 - k;
        // The peak ring stores the larger magnitude of the two channels.
        const auto peak = std::max (std::abs (input.getSample (0, n)), std::abs (input.getSample (1, n)));
        ASSERT_EQ (p.onsetDetector.peakHistory[position], peak) << k;
        // The other rings must hold the per-sample values recorded in the callback.
        ASSERT_EQ (p.onsetDetector.noveltyHistory[position], novelty[(size_t) n]) << k;
        ASSERT_EQ (p.onsetDetector.frontScoreHistory[position], frontScore[(size_t) n]) << k;
        ASSERT_EQ (p.onsetDetector.frontRiseHistory[position], frontRise[(size_t) n]) << k;
    }
}

TEST (OnsetDetector, SidechainGateDucksOnlyTheDisplayedDetectorSignal)
{
    struct Case
    {
        const char* name;
        bool sidechainBus;
        float gateAmount;
    };
    // Gate amounts include 0.001, at the dead zone, which must act as off, and one case turns the
    // gate up with no side-chain bus.
    const Case cases[] {
        { "gate fully on", true, 1.0f },
        { "gate half on", true, 0.5f },
        { "gate at its dead zone", true, 0.001f },
        { "no side-chain bus", false, 1.0f },
    };

    // Main input: three hits. Side-chain: a loud tone from 50 ms to 300 ms, covering the first two hits.
    const std::vector<int> attacks { ms (100), ms (250), ms (550) };
    const auto length = ms (700);
    // Channels 0 and 1 carry the hits and channels 2 and 3 the side-chain tone. The reference and
    // the no-bus case get the same four channels.
    juce::AudioBuffer<float> input (4, length);
    input.clear();
    const auto hits = pattern (length, attacks, [] (int k) { return makeHit (Band::full, 0.6f, 0.03, ms (120), k + 40); });
    for (int channel = 0; channel < 2; ++channel)
        input.copyFrom (channel, 0, hits, channel, 0, length);
    for (int i = ms (50); i < ms (300); ++i)
        for (int channel = 2; channel < 4; ++channel)
            input.setSample (channel, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));

    // The reference: no side-chain at all.
    auto reference = makeProcessor();
    std::vector<float> referenceSignal;
    const auto referenceSeen = run (*reference, input, [&] (Processor& p, std::int64_t)
                                    { referenceSignal.push_back (p.onsetDetector.sample.detectorSignal); });
    // Precondition: the reference finds all three hits.
    ASSERT_EQ (referenceSeen.onsets.size(), attacks.size()) << describe (referenceSeen);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case sets the bus and the gate amount in the makeProcessor setup callback.
        auto processor = makeProcessor (rate, [&] (Processor& p)
        {
            if (c.sidechainBus)
            {
                EXPECT_TRUE (enableSidechain (p));
            }
            setParameter (p, VastrinParameters::sidechainGate, c.gateAmount);
        });

        std::vector<float> signal, gateMult;
        const auto seen = run (*processor, input, [&] (Processor& p, std::int64_t)
        {
            signal.push_back (p.onsetDetector.sample.detectorSignal);
            gateMult.push_back (p.onsetDetector.sample.gateMult);
        });

        // The gate never changes which hits are accepted, where or how strong.
        ASSERT_EQ (seen.onsets.size(), referenceSeen.onsets.size()) << describe (seen);
        for (size_t k = 0; k < seen.onsets.size(); ++k)
        {
            EXPECT_EQ (seen.onsets[k].time, referenceSeen.onsets[k].time);
            EXPECT_EQ (seen.onsets[k].strength, referenceSeen.onsets[k].strength);
            EXPECT_EQ (seen.onsets[k].confidence, referenceSeen.onsets[k].confidence);
        }

        // With a bus and an amount above 0.001 the gate acts; otherwise the display must match the
        // reference exactly.
        const auto takesPart = c.sidechainBus && c.gateAmount > 0.001f;
        const auto whileOpen = ms (60);  // the side-chain envelope is above its threshold by then
        const auto afterwards = ms (500); // long after the tone, its envelope and hold have run out
        for (int i = 0; i < length; ++i)
        {
            if (! takesPart)
            {
                ASSERT_EQ (gateMult[(size_t) i], 1.0f) << i;
                ASSERT_EQ (signal[(size_t) i], referenceSignal[(size_t) i]) << i;
            }
            else if (i >= whileOpen && i < ms (300))
            {
                // While the side-chain is loud the multiplier is exactly 1 - amount, and the
                // displayed signal is at most the reference scaled by it.
                ASSERT_EQ (gateMult[(size_t) i], 1.0f - c.gateAmount) << i;
                ASSERT_LE (signal[(size_t) i], referenceSignal[(size_t) i] * (1.0f - c.gateAmount)) << i;
            }
            else if (i >= afterwards)
            {
                // The release between 300 and 500 ms is not checked; from 500 ms on, the
                // multiplier is back at 1.
                ASSERT_EQ (gateMult[(size_t) i], 1.0f) << i;
            }
        }

        if (takesPart && c.gateAmount == 1.0f)
        {
            // Fully gated: the display of the first two hits is flat.
            for (int i = whileOpen; i < ms (300); ++i)
                ASSERT_EQ (signal[(size_t) i], 0.0f) << i;
            // The third hit, at 550 ms, is not gated and must show above 0.1 within 5 ms of its
            // attack.
            EXPECT_GT (*std::max_element (signal.begin() + attacks[2], signal.begin() + attacks[2] + ms (5)), 0.1f);
        }
    }
}

TEST (OnsetDetector, SidechainGateHoldsOpenAfterTheSidechainFalls)
{
    auto processor = makeProcessor (rate, [] (Processor& p)
    {
        EXPECT_TRUE (enableSidechain (p));
        setParameter (p, VastrinParameters::sidechainGate, 1.0f);
    });

    // A side-chain click: its envelope rises above the threshold for a moment, then the 12 ms hold runs.
    juce::AudioBuffer<float> input (4, ms (400));
    input.clear();
    // 48 samples at 0.9 from 50 ms on both side-chain channels; the main channels stay silent.
    for (int i = ms (50); i < ms (50) + 48; ++i)
        for (int channel = 2; channel < 4; ++channel)
            input.setSample (channel, i, 0.9f);

    std::vector<float> envelope, gateMult;
    std::vector<int> hold;
    run (*processor, input, [&] (Processor& p, std::int64_t)
    {
        envelope.push_back (p.onsetDetector.sidechainEnvelope);
        gateMult.push_back (p.onsetDetector.sample.gateMult);
        hold.push_back (p.onsetDetector.sidechainHoldSamples);
    });

    const auto threshold = 0.007165928f; // the detector reference is at its floor in silence
    int lastAbove = -1;
    // lastAbove ends as the last sample whose envelope reaches the threshold.
    for (int i = 0; i < (int) envelope.size(); ++i)
        if (envelope[(size_t) i] >= threshold)
            lastAbove = i;

    // The envelope stayed above the threshold past the click's first sample.
    ASSERT_GT (lastAbove, ms (50));
    const auto holdSamples = realtime::sampleCount (0.012f, rate);
    // The buffer must be long enough to show the gate's release.
    ASSERT_LT (lastAbove + holdSamples, (int) gateMult.size());
    // At the last sample above the threshold, the hold counter is loaded with the full 12 ms.
    EXPECT_EQ (hold[(size_t) lastAbove], holdSamples);
    // Open while above and for the hold after it (the last held sample counts the hold down to 0).
    for (int i = ms (50) + 1; i < lastAbove + holdSamples; ++i)
        ASSERT_EQ (gateMult[(size_t) i], 0.0f) << i;
    // From the end of the hold to the end of the buffer, the display is not ducked.
    for (int i = lastAbove + holdSamples; i < (int) gateMult.size(); ++i)
        ASSERT_EQ (gateMult[(size_t) i], 1.0f) << i;
}

TEST (OnsetDetector, NonFiniteInputDoesNotStopDetection)
{
    // A burst of NaN or infinite samples from a host: the dry path carries them, but for detection they are
    // silence, so the hits after them are found as usual and no detector value turns non-finite.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto processor = makeProcessor (rate, [] (Processor& p)
        {
            EXPECT_TRUE (enableSidechain (p));
            setParameter (p, VastrinParameters::sidechainGate, 1.0f);
        });

        juce::AudioBuffer<float> input (4, ms (600));
        input.clear();
        // 64 samples of alternating +bad and -bad on all four channels from 50 ms; for NaN, both
        // signs are NaN.
        for (int i = ms (50); i < ms (50) + 64; ++i)
            for (int channel = 0; channel < 4; ++channel)
                input.setSample (channel, i, i % 2 == 0 ? bad : -bad);

        // Three hits well after the burst, added onto the main channels.
        const std::vector<int> attacks { ms (250), ms (370), ms (490) };
        const auto hits = pattern (ms (600), attacks, [] (int k) { return makeHit (Band::full, 0.8f, 0.03, ms (100), k + 1); });
        for (int channel = 0; channel < 2; ++channel)
            input.addFrom (channel, 0, hits, channel, 0, ms (600));

        const auto seen = run (*processor, input);

        ASSERT_EQ (seen.onsets.size(), attacks.size()) << describe (seen);
        for (size_t k = 0; k < attacks.size(); ++k)
        {
            // Each hit is found at its attack or up to half a millisecond after it.
            EXPECT_GE (seen.onsets[k].time, attacks[k]);
            EXPECT_LE (seen.onsets[k].time, attacks[k] + ms (0.5));
            // The strength equals the 0.8 peak given to makeHit.
            EXPECT_FLOAT_EQ (seen.onsets[k].strength, 0.8f);
        }

        const auto& p = *processor;
        // Followers, envelopes and band states read after the whole buffer; each must be finite.
        const float values[] { p.onsetDetector.suppressorInputEnv, p.onsetDetector.suppressorFastEnv, p.onsetDetector.suppressorBodyEnv, p.onsetDetector.suppressorHoldEnv,
                               p.onsetDetector.suppressorGain, p.onsetDetector.sidechainEnvelope, p.onsetDetector.detectorReference, p.onsetDetector.bandBodyEnv,
                               p.onsetDetector.bandPeakEnv, p.onsetDetector.timingNovelty, p.onsetDetector.frontFastEnv, p.onsetDetector.frontSlowEnv, p.onsetDetector.triggerSignal,
                               p.onsetDetector.bandFastEnv[0], p.onsetDetector.bandSlowEnv[1], p.onsetDetector.bandEnergyEnv[2], p.onsetDetector.detectorFastFollower };
        for (const auto value : values)
            EXPECT_TRUE (std::isfinite (value));
        for (int k = 0; k < p.latencySamples; ++k)
            ASSERT_TRUE (std::isfinite (p.onsetDetector.peakHistory[(size_t) k])) << k;
    }
}

TEST (OnsetDetector, ATailThatNeverFallsQuietKeepsItsAgeAtTheLargestCount)
{
    // A hit followed by a steady tone that never falls quiet: the tail lasts as long as the tone, here made to
    // have lasted over twelve hours at 48 kHz. Its age stops at the largest count instead of overflowing.
    auto processor = makeProcessor();
    // 600 ms, with the hit and the ring both starting at 100 ms.
    auto input = silence (ms (600));
    fixtures::mixInto (input, makeHit (Band::full, 0.7f, 0.03, ms (200), 4), ms (100));
    // A decay time of 1e9 seconds keeps the ring steady across the buffer.
    fixtures::mixInto (input, makeRing (150.0, 0.3f, 1.0e9, ms (500)), ms (100));

    constexpr auto largest = std::numeric_limits<int>::max();
    auto lowestLateAge = largest;
    std::vector<SuppressorStep> late;
    run (*processor, input, [&] (Processor& p, std::int64_t sample)
    {
        // The callback runs after each sample, so an age set here is first advanced at the next
        // sample.
        if (sample == ms (400))
        {
            // By 400 ms the steady tone must already hold the suppressor in its tail.
            ASSERT_EQ (p.onsetDetector.suppressorPhase, 2);
            // Leaves 50 ms of room below the largest int while nearly 200 ms of samples follow, so
            // the count has to stop instead of wrapping.
            p.onsetDetector.tailAgeSamples = largest - ms (50);
        }
        if (sample > ms (400))
        {
            lowestLateAge = std::min (lowestLateAge, p.onsetDetector.tailAgeSamples);
            late.push_back ({ p.onsetDetector.suppressorPhase, p.onsetDetector.suppressorSuppressionDb, p.onsetDetector.suppressorGain,
                              p.onsetDetector.sample.adaptiveSustainGain, p.onsetDetector.reopenCooldownSamples });
        }
    });

    // One sample after the set, the age has grown by exactly 1.
    EXPECT_EQ (lowestLateAge, largest - ms (50) + 1);
    // After more samples than the room left, the age rests at the largest int.
    EXPECT_EQ (processor->onsetDetector.tailAgeSamples, largest);
    // Samples ms(400) + 1 through ms(600) - 1.
    ASSERT_EQ (late.size(), (size_t) ms (200) - 1);
    for (const auto& step : late)
    {
        ASSERT_EQ (step.phase, 2);
        ASSERT_TRUE (step.suppressionDb >= 0.0f && step.suppressionDb <= 24.0f);
    }
}

TEST (OnsetDetector, RunsAloneAsInsideTheProcessor)
{
    // The class needs nothing of the processor: given the same block settings, filters, input and the tracker's
    // "hit accepted" flag, it computes every sample's values and its history rings as the processor's run did.
    // The first hit is too quiet to be accepted, so its tail is left unsuppressed: the flag matters.
    auto processor = makeProcessor();
    // Copied before the run, so the standalone detector starts from the filters as they were
    // before any sample.
    const auto filtersAtStart = processor->inputFilters;
    struct Hit
    {
        Band band;
        float peak;
        double decaySeconds;
        int at;
    };
    // The first hit, with a 0.05 peak, is too quiet to be accepted. The others are a loud
    // full-band hit and a low and a high band hit 20 ms apart.
    const Hit hits[] { { Band::full, 0.05f, 0.03, ms (20) }, { Band::full, 0.8f, 0.08, ms (250) },
                       { Band::low, 0.3f, 0.08, ms (380) }, { Band::high, 0.5f, 0.08, ms (400) } };
    std::vector<int> positions;
    for (const auto& hit : hits)
        positions.push_back (hit.at);
    const auto input = pattern (ms (700), positions, [&] (int k)
                                { return makeHit (hits[k].band, hits[k].peak, hits[k].decaySeconds, ms (200), k + 1); });

    struct Step
    {
        bool hitAcceptedBefore;
        OnsetDetector::SampleValues values;
        float triggerSignal, timingNovelty, frontSlowEnv, suppressorGain, detectorReference;
    };
    std::vector<Step> steps;
    auto hitAccepted = false;
    run (*processor, input, [&] (Processor& p, std::int64_t)
    {
        const auto& d = p.onsetDetector;
        // Stores the flag as it stood before this sample and only then updates it from the
        // tracker, so step n holds the flag that is replayed for sample n.
        steps.push_back ({ hitAccepted, d.sample, d.triggerSignal, d.timingNovelty, d.frontSlowEnv, d.suppressorGain,
                           d.detectorReference });
        hitAccepted = p.onsetTracker.lastCandidateOnset >= 0;
    });
    // At 240 ms, after the quiet first hit, no hit has been accepted.
    ASSERT_FALSE (steps[(size_t) ms (240)].hitAcceptedBefore);
    // One has been accepted before the end.
    ASSERT_TRUE (steps.back().hitAcceptedBefore);

    const auto& inside = processor->onsetDetector;
    const auto latency = processor->latencySamples;
    auto detector = std::make_unique<OnsetDetector>();
    detector->prepare (rate);
    detector->reset (false);
    // Uses the processor's own block settings.
    detector->prepareBlock (inside.block);
    auto filters = filtersAtStart;

    for (int n = 0; n < input.getNumSamples(); ++n)
    {
        const float x[2] { input.getSample (0, n), input.getSample (1, n) };
        // The same inputs the processor's run used: the larger magnitude, the recorded flag, both
        // channels and the ring position n % latency.
        detector->processSample (std::max (std::abs (x[0]), std::abs (x[1])), steps[(size_t) n].hitAcceptedBefore, x,
                                 nullptr, filters, n % latency);

        const auto& expected = steps[(size_t) n];
        const auto& v = detector->sample;
        const auto& e = expected.values;
        const float got[] { v.peak, v.adaptiveSustainGain, v.lowLevel, v.midLevel, v.highLevel, v.rawPeak,
                            v.detectorSignal, v.normalizedTimingNovelty, v.frontScore, v.frontRise, v.frontRatio,
                            v.displayPeakLocal, v.triggerSignalTarget, detector->triggerSignal,
                            detector->timingNovelty, detector->frontSlowEnv, detector->suppressorGain,
                            detector->detectorReference };
        const float want[] { e.peak, e.adaptiveSustainGain, e.lowLevel, e.midLevel, e.highLevel, e.rawPeak,
                             e.detectorSignal, e.normalizedTimingNovelty, e.frontScore, e.frontRise, e.frontRatio,
                             e.displayPeakLocal, e.triggerSignalTarget, expected.triggerSignal, expected.timingNovelty,
                             expected.frontSlowEnv, expected.suppressorGain, expected.detectorReference };
        // Every value is compared exactly, sample by sample.
        for (size_t k = 0; k < std::size (got); ++k)
            ASSERT_EQ (got[k], want[k]) << "sample " << n << ", value " << k;
        // The band mask and bandsOk are not floats, so they are compared separately.
        ASSERT_EQ (v.bandMask, e.bandMask) << n;
        ASSERT_EQ (v.bandsOk, e.bandsOk) << n;
    }

    // Each standalone ring paired with the processor's ring of the same role.
    const std::pair<const OnsetDetector::HistoryRing*, const OnsetDetector::HistoryRing*> rings[] {
        { &detector->peakHistory, &inside.peakHistory },
        { &detector->changeHistory, &inside.changeHistory },
        { &detector->noveltyHistory, &inside.noveltyHistory },
        { &detector->frontScoreHistory, &inside.frontScoreHistory },
        { &detector->frontRiseHistory, &inside.frontRiseHistory },
    };
    for (const auto& [alone, processors] : rings)
        for (int position = 0; position < latency; ++position)
            ASSERT_EQ ((*alone)[(size_t) position], (*processors)[(size_t) position]) << position;
}
