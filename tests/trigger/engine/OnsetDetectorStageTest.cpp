/*
 * Tests OnsetDetector on its own, outside any processor. prepare turns the rate and the timing and
 * suppression tunings into follower coefficients and sample counts, prepareBlock takes block
 * settings, and processSample then runs one sample at a time against a set of detection filters
 * and a ring position. The first test checks prepare against coefficients rebuilt here. The second
 * feeds silence and then a noise burst under a real-time guard, and checks the trigger signal and
 * the state after a reset.
 */
#include "engine/OnsetDetector.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The onset detector alone: prepared for its rate, fed samples by the test, with filters that pass everything.

namespace
{
    // Smoothing coefficient 1 - exp(-1 / (tau x rate)). For 2 ms at 48 kHz, tau x rate = 96 and
    // the coefficient is about 0.0104. The product is formed in double and the rest in float, so
    // EXPECT_EQ can compare exactly.
    float onePole (double tauSeconds, double rate) { return 1.0f - std::exp (-1.0f / (float) (tauSeconds * rate)); }
    // The float milliseconds are widened before scaling, so 0.05f gives that float's exact value
    // times 0.001, not exactly 0.00005.
    double widened (float ms) { return (double) ms * 0.001; }

    // Every input filter pair gets the coefficient set that passes everything. reset then clears
    // the pairs' state, so each sample reaches the detector as the test gave it.
    DetectionFilters passingFilters()
    {
        DetectionFilters filters;
        for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
            filters.setCoefficients (pair, { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
        filters.reset();
        return filters;
    }
}

TEST (OnsetDetectorStage, PrepareComputesEveryFollowerFromTheRateAndTheTuning)
{
    constexpr double rate = 48000.0;
    auto detector = std::make_unique<OnsetDetector>();
    detector->prepare (rate);
    const auto& f = detector->block.followers;

    // Each follower's time, by role: the tuning's times and the fixed ones (single-precision milliseconds
    // widened to double).
    const std::pair<float, double> followers[] {
        { f.suppressorInputRise, widened (0.05f) }, { f.suppressorInputFall, 0.002 },
        { f.suppressorFastRise, widened (0.35f) },  { f.suppressorFastFall, 0.012 },
        { f.suppressorBodyRise, 0.006 },            { f.suppressorBodyFall, 0.085 },
        { f.suppressorHoldFall, 1.25 },
        { f.suppressorGainRise, widened (0.2f) },   { f.suppressorGainFall, widened (0.45f) },
        { f.reopenReferenceRise, widened (0.8f) },  { f.reopenReferenceFall, 0.036 },
        { f.sidechainRise, widened (0.35f) },       { f.sidechainFall, 0.035 },
        { f.bandFastRise, widened (0.45f) },        { f.bandFastFall, 0.0055 },
        { f.bandSlowRise, 0.016 },                  { f.bandSlowFall, 0.072 },
        { f.bandEnergy, widened (0.8f) },
        { f.energyRiseFastRise, widened (0.55f) },  { f.energyRiseSlowRise, 0.012 },
        { f.energyRiseFall, 0.007 },
        { f.displayRise, widened (0.3f) },          { f.displayFall, 0.003 },
        { f.detectorSlowRise, 0.020 },              { f.detectorSlowFall, 0.120 },
        { f.referenceRise, 0.008 },                 { f.referenceFall, 0.220 },
    };
    // Exact equality: each follower must come from the same float arithmetic as onePole.
    for (size_t k = 0; k < std::size (followers); ++k)
        EXPECT_EQ (followers[k].first, onePole (followers[k].second, rate)) << "follower " << k;

    // 13.5 ms, 10 ms and 12 ms.
    EXPECT_EQ (f.bodyHoldMinSamples, 648);
    // 0.0135 x 48000 = 648, 0.010 x 48000 = 480 and 0.012 x 48000 = 576. Under the default tuning
    // the minimum and maximum hold are equal.
    EXPECT_EQ (f.bodyHoldMaxSamples, 648);
    EXPECT_EQ (f.reopenCooldownSamples, 480);
    EXPECT_EQ (f.sidechainHoldSamples, 576);
    // block keeps the rate as a float.
    EXPECT_EQ (detector->block.sampleRate, 48000.0f);

    // A rate that is not positive keeps every time constant of the last rate.
    const auto before = detector->block;
    // A rate of 0 is refused. The copy taken above lets the followers be compared byte for byte.
    detector->prepare (0.0);
    EXPECT_EQ (std::memcmp (&detector->block.followers, &before.followers, sizeof (before.followers)), 0);
    EXPECT_EQ (detector->block.bandBodyRise, before.bandBodyRise);
    EXPECT_EQ (detector->block.timingBaselineFall, before.timingBaselineFall);
    // The suppression limit also stays at its default of 24 dB.
    EXPECT_EQ (detector->block.maxSuppressionDb, 24.0f);

    // The tuning set before prepare is the one used, limited where it has limits.
    auto tuned = std::make_unique<OnsetDetector>();
    // The tuning is changed after construction and before prepare, which reads it.
    tuned->timingTuning.suppressorInputRiseMs = 1.0f;
    tuned->timingTuning.bodyHoldMs = 20.0f;
    tuned->suppressionTuning.maxSuppressionDb = 200.0f;
    tuned->prepare (rate);
    EXPECT_EQ (tuned->block.followers.suppressorInputRise, onePole (widened (1.0f), rate));
    // 20 ms x 48 kHz = 960 samples.
    EXPECT_EQ (tuned->block.followers.bodyHoldMinSamples, 960);
    // 200 dB is limited to 96 dB.
    EXPECT_EQ (tuned->block.maxSuppressionDb, 96.0f);
    // A time the tuning change did not touch still matches the default detector's.
    EXPECT_EQ (tuned->block.followers.suppressorInputFall, f.suppressorInputFall);
}

TEST (OnsetDetectorStage, RunsAloneWithoutAllocatingAndRestsAfterAReset)
{
    constexpr double rate = 48000.0;
    // Length of the history ring; the position is passed as n % latency so it wraps.
    constexpr int latency = 1114;
    auto detector = std::make_unique<OnsetDetector>();
    detector->prepare (rate);
    // reset(false) before the run; the later reset(true) also sets candidateQuietGate.
    detector->reset (false);
    OnsetDetector::BlockSettings settings;
    settings.numMainChannels = 2;
    // Two main channels, matching the two-sample array passed with each sample.
    detector->prepareBlock (settings);
    auto filters = passingFilters();

    // 100 ms of silence, then a decaying noise burst.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input (9600, 0.0f);
    for (size_t n = 4800; n < input.size(); ++n)
        input[n] = 0.8f * std::exp (-(float) (n - 4800) / 1500.0f) * noise (random);

    std::vector<float> triggerSignal (input.size());
    // The guard wraps the whole loop, so it covers every processSample call of the run.
    RealtimeGuard::expectRealtimeSafe ([&] {
        for (size_t n = 0; n < input.size(); ++n)
        {
            const float x[2] { input[n], input[n] };
            // The first argument is the sample's magnitude, and the accepted-hit flag stays false
            // throughout.
            detector->processSample (std::abs (x[0]), false, x, nullptr, filters, (int) n % latency);
            triggerSignal[n] = detector->triggerSignal;
        }
    }, "detector samples");

    // Before the burst, every trigger value must be exactly 0.
    for (size_t n = 0; n < 4800; ++n)
        ASSERT_EQ (triggerSignal[n], 0.0f) << n;
    // Within 500 samples (about 10 ms) of the burst's start, the trigger signal passes 0.5.
    EXPECT_GT (*std::max_element (triggerSignal.begin() + 4800, triggerSignal.begin() + 5300), 0.5f);
    for (const auto value : triggerSignal)
        ASSERT_TRUE (std::isfinite (value));

    // After a reset, silence leaves every signal at rest again and the rings hold nothing.
    detector->reset (true);
    EXPECT_TRUE (detector->candidateQuietGate);
    for (int n = 0; n < 16; ++n)
    {
        const float silence[2] {};
        detector->processSample (0.0f, false, silence, nullptr, filters, n);
    }
    EXPECT_EQ (detector->triggerSignal, 0.0f);
    EXPECT_EQ (detector->sample.detectorSignal, 0.0f);
    EXPECT_EQ (detector->suppressorGain, 1.0f);
    for (const auto value : detector->peakHistory)
        ASSERT_EQ (value, 0.0f);
}
