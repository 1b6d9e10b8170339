/*
 * Tests what prepareToPlay sets up: reported latency, each stage's rate-dependent time constants,
 * the nine detection filter pairs, the lookahead buffer, and the return of running state to rest.
 * The helpers set parameters through plain values, copy raw filter coefficients, build reference
 * coefficients from JUCE's IIR factories, and make seeded noise. One test prepares standalone
 * stages at the same rate and compares them byte for byte with the processor's own. The static
 * helpers for rounding, sample counts, latency, cut-off clamping and seeding are checked directly
 * without audio.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "engine/RealtimeMath.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Preparation: reported latency, time constants, the nine filter pairs and the reset to rest.

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Converts the plain value to 0..1 and sets it with host notification, the same route a host
    // change takes; a failed ASSERT here returns only from this helper.
    void setParameter (Processor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Copies the pair's coefficient array into a vector so it compares element by element with
    // expectedCoefficients.
    std::vector<float> rawCoefficients (const DetectionFilters& filters, int pair)
    {
        const auto& c = filters.getCoefficients (pair);
        return { c.begin(), c.end() };
    }

    std::vector<float> expectedCoefficients (bool highPass, double rate, float cutoff)
    {
        // Reference coefficients from the same JUCE factories; callers pass a cut-off that is
        // already clamped, so exact equality means the processor clamped and built them
        // identically.
        const auto made = highPass ? juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, cutoff)
                                   : juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, cutoff);
        return { made->coefficients.begin(), made->coefficients.end() };
    }

    // Uniform noise in -0.25..0.25 from a seeded juce::Random, so every run sees the same input.
    juce::AudioBuffer<float> noise (int channels, int length, std::int64_t seed)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
        return audio;
    }
}

// Halves go to the even neighbour on both sides of zero: 2.5 gives 2 and -1.5 gives -2, while
// 2.4999 and 2.5001 round normally. The int version saturates at INT_MAX for 1e12, but the 64-bit
// version keeps 1e12, hence the split expectation. NaN gives 0.
TEST (Preparation, RoundingSendsHalvesToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] {
        { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 3.5, 4 }, { -0.5, 0 }, { -1.5, -2 }, { -2.5, -2 },
        { 2.4999, 2 }, { 2.5001, 3 }, { 1113.6000366, 1114 }, { 0.0, 0 }, { 1e12, std::numeric_limits<int>::max() },
    };
    for (const auto& [value, rounded] : cases)
    {
        EXPECT_EQ (realtime::roundHalfEven (value), rounded) << value;
        EXPECT_EQ (realtime::roundHalfEven64 (value), value < 1e11 ? (std::int64_t) rounded : (std::int64_t) 1e12) << value;
    }
    EXPECT_EQ (realtime::roundHalfEven (std::nan ("")), 0);

    // Sample counts are at least 1 and formed in single precision.
    EXPECT_EQ (realtime::sampleCount (0.0012f, 48000.0), 58);
    EXPECT_EQ (realtime::sampleCount (0.0f, 48000.0), 1);
    EXPECT_EQ (realtime::sampleCount (0.001f, 0.0), 1);
    EXPECT_EQ (realtime::sampleCount (0.45f, 44100.0), 19845);
    EXPECT_EQ (realtime::sampleCount (0.45f, 48000.0), 21600);
}

// Studio latency is round(rate × 0.0232) and ignores the block: 48 kHz gives 1113.6 → 1114, and
// 44.1 kHz gives 1023 for blocks of 512 and 64. Live latency is the block, limited to 1..8192,
// plus round(rate × 0.0035), at least 1: 512 + 168 = 680 at 48 kHz. Both are limited to 8192, and
// a rate of 0 or below gives 1.
TEST (Preparation, LatencyFollowsRateBlockSizeAndLiveMode)
{
    struct Case
    {
        double rate;
        int block;
        bool live;
        int latency;
    };
    const Case cases[] {
        { 48000.0, 512, false, 1114 },
        { 48000.0, 512, true, 680 },
        { 44100.0, 512, false, 1023 },
        { 44100.0, 64, false, 1023 },
        { 96000.0, 512, false, 2227 },
        { 192000.0, 512, false, 4454 },
        { 22050.0, 512, false, 512 },
        { 44100.0, 4096, true, 4250 },
        { 48000.0, 1, true, 169 },
        { 48000.0, 64, true, 232 },
        { 384000.0, 512, false, 8192 },  // 8909 is limited to the ring length
        { 384000.0, 64, true, 1408 },
        { 48000.0, 8192, true, 8192 },   // the sum is limited
        { 48000.0, 20000, true, 8192 },  // a block above 8192 counts as 8192
        { 48000.0, 0, true, 169 },       // a block of 0 counts as 1
        { 48000.0, -5, true, 169 },
        { 48000.0, 8192, false, 1114 },
        { 0.0, 512, false, 1 },
        { 0.0, 512, true, 1 },
        { -44100.0, 512, true, 1 },
        { 10.0, 512, false, 1 },         // round(0.232) = 0 is raised to 1
        { 10.0, 512, true, 513 },        // the live margin is at least 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block) + (c.live ? ", live" : ", studio"));
        // The static formula is checked first; then a real preparation must store the same number
        // and report it to the host.
        EXPECT_EQ (Processor::computeLatencySamples (c.rate, c.live, c.block), c.latency);

        Processor processor;
        // Live mode is set before prepareToPlay, and liveModeActive must then match the mode the
        // latency was computed for.
        setParameter (processor, VastrinParameters::liveMode, c.live ? 1.0f : 0.0f);
        processor.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (processor.latencySamples, c.latency);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
        EXPECT_EQ (processor.liveModeActive, c.live);
        // The stored block size is limited to 1..8192, so 0 and -5 become 1 and 20000 becomes
        // 8192.
        EXPECT_EQ (processor.maxBlockSize, juce::jlimit (1, 8192, c.block));
        EXPECT_EQ (processor.currentSampleRate, c.rate);
    }
}

// The ceiling is 0.45 × rate. That gives 19845 Hz at 44.1 kHz and 9922.5 at 22.05 kHz, while at 48
// kHz the ceiling of 21600 lets 20 kHz through unchanged. At a 30 Hz rate the ceiling of 13.5 wins
// over the 20 Hz floor.
TEST (Preparation, FilterCutoffsStayBelowTheRatesLimit)
{
    struct Case
    {
        float cutoff;
        double rate;
        float clamped;
    };
    const Case cases[] {
        { 20000.0f, 44100.0, 19845.0f },
        { 20000.0f, 22050.0, 9922.5f },
        { 20000.0f, 48000.0, 20000.0f },
        { 2200.0f, 22050.0, 2200.0f },
        { 58.0f, 48000.0, 58.0f },
        { 5.0f, 48000.0, 20.0f },     // floor of 20 Hz
        { 20000.0f, 0.0, 1.0f },      // rate 0 counts as 1: every cut-off becomes 1 Hz
        { 58.0f, -1.0, 1.0f },
        { 10.0f, 30.0, 13.5f },       // the floor never exceeds the ceiling
    };
    for (const auto& c : cases)
        EXPECT_EQ (Processor::clampFilterCutoff (c.cutoff, c.rate), c.clamped) << c.cutoff << " Hz at " << c.rate;
}

// At each rate, every pair's coefficients must equal JUCE's factory output at its fixed cut-off
// after the same clamp, bit for bit. The two input pairs use 58 Hz and 20 kHz even though the
// parameters were set elsewhere.
TEST (Preparation, BuildsTheNineFilterPairsAtTheirPreparedCutoffs)
{
    struct Pair
    {
        int index;
        bool highPass;
        float cutoff;
    };
    using Filters = DetectionFilters;
    const Pair pairs[] {
        { Filters::inputHighPassPair, true, 58.0f },        { Filters::inputLowPassPair, false, 20000.0f },
        { Filters::detectorHighPassPair, true, 28.0f },     { Filters::sidechainHighPassPair, true, 58.0f },
        { Filters::sidechainLowPassPair, false, 20000.0f }, { Filters::lowBandLowPassPair, false, 180.0f },
        { Filters::midBandHighPassPair, true, 140.0f },     { Filters::midBandLowPassPair, false, 2200.0f },
        { Filters::highBandHighPassPair, true, 1800.0f },
    };

    for (const auto rate : { 48000.0, 44100.0, 22050.0, 96000.0 })
    {
        Processor processor;
        // The user's cut-offs do not matter here: the first block applies them.
        setParameter (processor, VastrinParameters::inputHPF, 300.0f);
        setParameter (processor, VastrinParameters::inputLPF, 5000.0f);
        processor.prepareToPlay (rate, 512);

        // The applied cut-offs record what the input pairs were built at, which preparation sets
        // to 58 Hz and 20 kHz.
        EXPECT_EQ (processor.appliedInputHpfHz, 58.0f);
        EXPECT_EQ (processor.appliedInputLpfHz, 20000.0f);

        for (const auto& pair : pairs)
        {
            const auto cutoff = Processor::clampFilterCutoff (pair.cutoff, rate);
            SCOPED_TRACE (juce::String (rate) + " Hz, pair " + juce::String (pair.index + 1));
            EXPECT_EQ (rawCoefficients (processor.inputFilters, pair.index),
                       expectedCoefficients (pair.highPass, rate, cutoff));
        }
    }

    // At 22.05 kHz the 20 kHz low-passes are built at 9922.5 Hz; the band filters keep theirs.
    Processor low;
    low.prepareToPlay (22050.0, 256);
    EXPECT_EQ (rawCoefficients (low.inputFilters, DetectionFilters::inputLowPassPair),
               expectedCoefficients (false, 22050.0, 9922.5f));
    EXPECT_EQ (rawCoefficients (low.inputFilters, DetectionFilters::midBandLowPassPair),
               expectedCoefficients (false, 22050.0, 2200.0f));
    EXPECT_EQ (rawCoefficients (low.inputFilters, DetectionFilters::highBandHighPassPair),
               expectedCoefficients (true, 22050.0, 1800.0f));
}

// timeConstantSampleRate is 0 until the first preparation and afterwards holds the rate the time
// constants were computed for.
TEST (Preparation, EveryStageIsPreparedForTheRate)
{
    Processor processor;
    EXPECT_EQ (processor.timeConstantSampleRate, 0.0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.timeConstantSampleRate, 48000.0);

    // Each stage holds what it computes alone for the rate.
    auto inputStage = std::make_unique<InputStage>();
    auto detector = std::make_unique<OnsetDetector>();
    auto tracker = std::make_unique<OnsetTracker>();
    inputStage->prepare (48000.0);
    detector->prepare (48000.0);
    tracker->prepare (48000.0);
    EXPECT_EQ (processor.inputStage.gainSmoothing, inputStage->gainSmoothing);
    EXPECT_EQ (std::memcmp (&processor.onsetDetector.block.followers, &detector->block.followers,
                            sizeof (detector->block.followers)), 0);
    EXPECT_EQ (processor.onsetDetector.block.frontSlowFall, detector->block.frontSlowFall);
    EXPECT_EQ (std::memcmp (&processor.onsetTracker.getSpans(), &tracker->getSpans(), sizeof (OnsetTracker::Spans)), 0);

    // The window a hit's strength is read from, the tracker's (1 and 8 ms), and the scheduling's own spans
    // (3.5 and 1.2 ms).
    EXPECT_EQ (processor.onsetTracker.getSpans().preOnsetSamples, 48);
    EXPECT_EQ (processor.onsetTracker.getSpans().postOnsetSamples, 384);
    const auto& spans = processor.schedulingSpans;
    // 3.5 ms × 48000 = 168, and 1.2 ms × 48000 = 57.6, which rounds to 58, as sampleCount does.
    EXPECT_EQ (spans.linkCloseWindow, 168);
    EXPECT_EQ (spans.linkPublishInterval, 58);
}

// A rate of 0 still sets the latency to 1 but leaves timeConstantSampleRate at 48 kHz, so gain
// smoothing, followers and both sets of spans keep their earlier values.
TEST (Preparation, RateZeroKeepsThePreviousTimeConstants)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto gainSmoothing = processor.inputStage.gainSmoothing;
    const auto followers = processor.onsetDetector.block.followers;
    const auto trackerSpans = processor.onsetTracker.getSpans();
    const auto schedulingSpans = processor.schedulingSpans;

    // With mix at 0 the check below expects the output to be the input, delayed and scaled by the
    // input-stage gain.
    setParameter (processor, VastrinParameters::mix, 0.0f);
    processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (processor.latencySamples, 1);
    EXPECT_EQ (processor.getLatencySamples(), 1);
    EXPECT_EQ (processor.timeConstantSampleRate, 48000.0);
    EXPECT_EQ (processor.inputStage.gainSmoothing, gainSmoothing);
    EXPECT_EQ (std::memcmp (&processor.onsetDetector.block.followers, &followers, sizeof (followers)), 0);
    EXPECT_EQ (std::memcmp (&processor.onsetTracker.getSpans(), &trackerSpans, sizeof (trackerSpans)), 0);
    EXPECT_EQ (std::memcmp (&processor.schedulingSpans, &schedulingSpans, sizeof (schedulingSpans)), 0);
    EXPECT_EQ (Processor::clampFilterCutoff (20000.0f, 0.0), 1.0f);

    // The block still runs with them, delaying by the one-sample latency.
    const auto input = noise (2, 300, 3);
    const auto output = ProcessorRunner::processInBlocks (processor, input, { 64 });
    // Starts at 1 because sample 0 has no earlier input to compare against.
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - 1) * processor.inputStage.gain) << i;
}

// Preparation sets the gain straight to 10^(dB/20) of the current parameter, compared with exact
// float equality, so no ramp may have moved it: 6 dB gives about 1.9953.
TEST (Preparation, InputGainStartsAtItsTargetWithoutARamp)
{
    const std::pair<float, float> cases[] { { 6.0f, std::pow (10.0f, 6.0f / 20.0f) }, { 0.0f, 1.0f },
                                            { -24.0f, std::pow (10.0f, -24.0f / 20.0f) } };
    for (const auto& [db, gain] : cases)
    {
        Processor processor;
        setParameter (processor, VastrinParameters::inputGain, db);
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (processor.inputStage.gain, gain) << db << " dB";
    }
    EXPECT_NEAR (std::pow (10.0f, 6.0f / 20.0f), 1.9953f, 1e-4f);
    // decibelsToGain returns exactly 0 at -100 and -120 dB rather than a tiny positive gain.
    EXPECT_EQ (realtime::decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (realtime::decibelsToGain (-120.0f), 0.0f);
}

// Before preparation the delay buffer has no channels; afterwards it has one per main input
// channel, each 8192 samples long, which is the limit the latency is held to.
TEST (Preparation, LookaheadBufferFollowsTheMainInput)
{
    Processor processor;
    EXPECT_EQ (processor.inputStage.delay.getNumChannels(), 0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.inputStage.delay.getNumChannels(), 2);
    EXPECT_EQ (processor.inputStage.delay.getNumSamples(), 8192);
    const auto* storage = processor.inputStage.delay.getReadPointer (0);

    // Same shape: the storage is kept.
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.inputStage.delay.getReadPointer (0), storage);

    // Switching the main bus to mono and preparing again leaves one channel, with the length
    // unchanged.
    ASSERT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.inputStage.delay.getNumChannels(), 1);
    EXPECT_EQ (processor.inputStage.delay.getNumSamples(), 8192);
}

// Runs noise so the counters move, then plants host-transport and applied-cut-off values; one
// prepareToPlay must return them all to their starting values and zero the whole lookahead buffer.
TEST (Preparation, EndsAtRest)
{
    Processor processor;
    ProcessorRunner::prepare (processor, 48000.0, 512);
    ProcessorRunner::processInBlocks (processor, noise (2, 3000, 7), { 512 });

    ASSERT_GT (processor.inputStage.streamSampleCount, 0);
    ASSERT_GT (processor.inputStage.detectorClock, 0);
    ASSERT_GT (processor.inputStage.fillCount, 0);
    processor.hostWasPlaying = true;
    processor.hostSamplePositionValid = true;
    processor.lastHostSamplePosition = 1234;
    processor.appliedInputHpfHz = 100.0f;
    processor.appliedInputLpfHz = 8000.0f;

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.inputStage.streamSampleCount, 0);
    EXPECT_EQ (processor.inputStage.detectorClock, 0);
    EXPECT_EQ (processor.inputStage.writePosition, 0);
    EXPECT_EQ (processor.inputStage.fillCount, 0);
    EXPECT_EQ (processor.inputStage.validCount, 0);
    EXPECT_TRUE (processor.inputStage.delay.hasBeenCleared());
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (processor.inputStage.delay.findMinMax (channel, 0, 8192), juce::Range<float>());
    EXPECT_FALSE (processor.hostWasPlaying.load());
    EXPECT_FALSE (processor.hostSamplePositionValid);
    EXPECT_EQ (processor.lastHostSamplePosition, -1);
    EXPECT_EQ (processor.appliedInputHpfHz, 58.0f);
    EXPECT_EQ (processor.appliedInputLpfHz, 20000.0f);
}

TEST (Preparation, RoundRobinSeedComesFromTheTimeOfDay)
{
    // Time 0 gives 0x9e3779b9 unchanged and 1 flips its lowest bit, so the seed is the time value
    // XORed with that constant.
    EXPECT_EQ (Processor::roundRobinSeedFromTimeOfDay (0), 0x9e3779b9u);
    EXPECT_EQ (Processor::roundRobinSeedFromTimeOfDay (1), 0x9e3779b8u);
    // Seconds x 1000 + milliseconds in 32-bit arithmetic: only the low 32 bits take part.
    const std::int64_t millisecondsOfDay = 1765000000123;
    EXPECT_EQ (Processor::roundRobinSeedFromTimeOfDay (millisecondsOfDay),
               (std::uint32_t) ((std::uint32_t) 1765000000u * 1000u + 123u) ^ 0x9e3779b9u);
}

// releaseResources leaves latency and rate as they were; a second prepare at a new rate and block
// recomputes them, giving 1023 at 44.1 kHz in studio mode.
TEST (Preparation, ReleaseThenPrepareNeedsNoReconstruction)
{
    Processor processor;
    ProcessorRunner::prepare (processor, 48000.0, 512);
    ProcessorRunner::processInBlocks (processor, noise (2, 4096, 1), { 512 });
    processor.releaseResources();

    // The members keep their values until the next preparation.
    EXPECT_EQ (processor.latencySamples, 1114);
    EXPECT_EQ (processor.currentSampleRate, 48000.0);

    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 1023);

    const auto input = noise (2, 5000, 2);
    const auto output = ProcessorRunner::processInBlocks (processor, input, { 256 });
    // With mix 0 and the default 0 dB input gain, the output is the input delayed by exactly the
    // reported latency, with zeros before it. This shows the lookahead restarts empty after the
    // second preparation.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ (output.getSample (channel, i), i < 1023 ? 0.0f : input.getSample (channel, i - 1023)) << i;
}
