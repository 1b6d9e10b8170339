/*
 * Checks the processor's sample-analysis helpers against synthetic audio whose expected results
 * can be worked out by hand. resampleBuffer is checked for output length, interpolation and pitch,
 * findSampleOnset for where the onset lands after silent or noisy lead-ins and for its search
 * limit, detectSamplePolarity for its choice of lobe after a given onset, and
 * measureSampleLoudnessDb for whole and trimmed windows. The local builders make ramps, sines,
 * noise-led bursts and two-channel kicks. measuredFrequency recovers a sine's frequency from
 * interpolated zero crossings.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // n(t) as the analysis counts it.
    int framesFor (float seconds, float rate) { return (int) std::nearbyint (seconds * rate); }

    // Channel 0 holds its own index (0, 1, 2, ...) and every other channel holds -2 times it, so
    // an interpolated output value shows the read position directly.
    juce::AudioBuffer<float> ramp (int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, (float) i * (channel == 0 ? 1.0f : -2.0f));
        return buffer;
    }

    juce::AudioBuffer<float> sine (double frequency, double rate, int length, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (1, length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        return buffer;
    }

    // Frequency from the spacing of upward zero crossings.
    double measuredFrequency (const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto* x = audio.getReadPointer (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = 1; i < audio.getNumSamples(); ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // Linear interpolation of the crossing point. With x[i-1] = -0.1 and x[i] = 0.3,
                // the crossing lies at i - 1 + 0.25.
                const auto at = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        // n crossings span n - 1 periods between the first and the last. Fewer than two crossings
        // give 0.
        return crossings > 1 ? rate * (crossings - 1) / (last - first) : 0.0;
    }

    // A drum-like hit: `leadIn` frames of noise at `noiseLevel` (0 for digital silence), then a burst.
    juce::AudioBuffer<float> hitAfter (int leadIn, float noiseLevel, double rate, int channels = 1)
    {
        // The burst after the lead-in lasts 0.3 s, and the fixed seed 7 makes the lead-in noise
        // identical on every run.
        const auto length = leadIn + (int) (0.3 * rate);
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        juce::Random random (7);
        for (int i = 0; i < leadIn; ++i)
            for (int channel = 0; channel < channels; ++channel)
                audio.setSample (channel, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));
        fixtures::mixInto (audio, fixtures::makeDecayingNoiseBurst (channels, length - leadIn, rate, 0.9f, 0.05), leadIn);
        return audio;
    }

    // A kick: a low half-wave swinging one way first, then the other way, decaying.
    juce::AudioBuffer<float> kick (bool positiveFirst, double rate, int leadIn = 0)
    {
        const auto length = leadIn + (int) (0.2 * rate);
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();
        const auto sign = positiveFirst ? 1.0f : -1.0f;
        for (int i = 0; i < length - leadIn; ++i)
        {
            const auto t = i / rate;
            // A 60 Hz sine under a 60 ms exponential decay. Its first half-cycle, about 8.3 ms,
            // carries the sign, and channel 1 repeats it at 0.9 of the level.
            const auto value = sign * 0.8f * (float) (std::exp (-t / 0.06) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t));
            audio.setSample (0, leadIn + i, value);
            audio.setSample (1, leadIn + i, value * 0.9f);
        }
        return audio;
    }
}

TEST (SampleDecoding, ResampledLengthsRoundHalvesAwayFromZero)
{
    Processor processor;
    // Each expected length is length * to / from, rounded half away from zero, with a floor of one
    // frame. 1 * 8000 / 96000 = 0.083 still gives 1.
    const struct { int length; double from, to; int expected; } cases[] {
        { 4410, 44100.0, 48000.0, 4800 },
        { 1000, 44100.0, 48000.0, 1088 },   // 1088.43
        { 44101, 44100.0, 48000.0, 48001 }, // 48001.09
        { 3, 32000.0, 48000.0, 5 },         // 4.5 rounds up
        { 5, 48000.0, 24000.0, 3 },         // 2.5 rounds up
        { 1, 96000.0, 8000.0, 1 },          // never below one frame
        { 4800, 48000.0, 44100.0, 4410 },
        { 100, 44100.0, 96000.0, 218 },     // 217.69
    };

    for (const auto& c : cases)
    {
        const auto out = processor.resampleBuffer (ramp (2, c.length), c.from, c.to);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.length << " at " << c.from << " -> " << c.to;
        EXPECT_EQ (out.getNumChannels(), 2);
    }
}

TEST (SampleDecoding, ResamplingInterpolatesLinearlyAndHoldsTheLastFrame)
{
    Processor processor;
    const auto input = ramp (2, 10);
    const auto out = processor.resampleBuffer (input, 10.0, 25.0); // ratio 2.5: positions step by 0.4
    ASSERT_EQ (out.getNumSamples(), 25);

    for (int k = 0; k < out.getNumSamples(); ++k)
    {
        // Output k reads position k / 2.5, clamped to the last index 9. So k = 23 (9.2) and k = 24
        // (9.6) both hold the value at 9.
        const auto position = std::min (9.0, k / 2.5);
        EXPECT_NEAR (out.getSample (0, k), (float) position, 1.0e-5f) << k;
        EXPECT_NEAR (out.getSample (1, k), -2.0f * (float) position, 1.0e-5f) << k;
    }
    EXPECT_EQ (out.getSample (0, 24), 9.0f); // past the end the last sample is held

    // A zero or negative rate is expected to return the input unchanged, frame for frame.
    for (const auto& rates : { std::pair { 0.0, 48000.0 }, std::pair { 44100.0, -1.0 } })
    {
        const auto copy = processor.resampleBuffer (input, rates.first, rates.second);
        ASSERT_EQ (copy.getNumSamples(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (copy.getSample (0, i), input.getSample (0, i));
    }
}

TEST (SampleDecoding, ResamplingKeepsPitch)
{
    Processor processor;
    // One second of 1 kHz must become exactly 48000 frames. The test expects the same pitch within
    // 0.5 Hz and the 0.5 peak within 0.01.
    const auto input = sine (1000.0, 44100.0, 44100);
    const auto out = processor.resampleBuffer (input, 44100.0, 48000.0);
    EXPECT_EQ (out.getNumSamples(), 48000);
    EXPECT_NEAR (measuredFrequency (out, 48000.0), 1000.0, 0.5);
    EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 0.5f, 0.01f);
}

TEST (SampleDecoding, OnsetAfterSilentLeadInLandsJustBeforeTheAttack)
{
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        // At 44100 Hz the lead-in is 4410 frames and the pre-roll rounds to 7, so the onset is
        // 4403. At 96000 Hz it is 9600 - 14 = 9586.
        const auto leadIn = (int) (0.1f * rate);
        const auto audio = hitAfter (leadIn, 0.0f, rate);
        // Digital silence before the burst: the attack is its first frame; only the pre-roll precedes it.
        EXPECT_EQ (Processor::findSampleOnset (audio, rate), leadIn - framesFor (0.00015f, rate)) << rate;
    }
}

TEST (SampleDecoding, OnsetAfterNoisyLeadInStaysWithinTheBacktrackRange)
{
    const float rate = 44100.0f;
    const auto leadIn = 4410;
    for (const auto noise : { 0.0005f, 0.002f, 0.01f })
    {
        const auto audio = hitAfter (leadIn, noise, rate, 2);
        const auto onset = Processor::findSampleOnset (audio, rate);
        // The lower bound allows a backtrack of the larger of 3 ms and 12 ms (capped at the
        // lead-in), plus the pre-roll. At 44100 Hz that is 4410 - 529 - 7 = 3874.
        const auto earliest = leadIn - std::max (framesFor (0.003f, rate), std::min (leadIn, framesFor (0.012f, rate)))
                            - framesFor (0.00015f, rate);
        EXPECT_LE (onset, leadIn) << noise;
        EXPECT_GE (onset, earliest) << noise;
    }
}

TEST (SampleDecoding, OnsetIsOnlySearchedInTheFirstQuarterSecond)
{
    const float rate = 44100.0f;

    // Digital silence over the whole search window: no onset.
    EXPECT_EQ (Processor::findSampleOnset (hitAfter (12000, 0.0f, rate), rate), 0);

    // Silent or too short material has no onset.
    juce::AudioBuffer<float> silent (2, 4410);
    silent.clear();
    EXPECT_EQ (Processor::findSampleOnset (silent, rate), 0);
    EXPECT_EQ (Processor::findSampleOnset (fixtures::makeImpulse (1, 1, 0), rate), 0);

    // A hit at the very start stays at 0.
    EXPECT_EQ (Processor::findSampleOnset (hitAfter (0, 0.0f, rate), rate), 0);
}

TEST (SampleDecoding, PolarityFollowsTheFirstStrongLobe)
{
    for (const auto rate : { 44100.0f, 96000.0f })
    {
        EXPECT_TRUE (Processor::detectSamplePolarity (kick (true, rate), 0, rate)) << rate;
        EXPECT_FALSE (Processor::detectSamplePolarity (kick (false, rate), 0, rate)) << rate;

        // Measured from the onset: what comes before it does not count.
        auto late = kick (false, rate, 2000);
        // Frames 100 to 399 form a positive plateau ahead of the negative kick at frame 2000.
        // Searching from 0 meets the plateau first; searching from 1990 finds only the kick.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (late.getWritePointer (channel, 100), 0.9f, 300);
        EXPECT_TRUE (Processor::detectSamplePolarity (late, 0, rate)) << rate;
        EXPECT_FALSE (Processor::detectSamplePolarity (late, 1990, rate)) << rate;
    }

    // A click whose lobes are all shorter than the minimum run decides nothing.
    juce::AudioBuffer<float> click (1, 2000);
    click.clear();
    // (i / 2) % 2 flips the sign every two frames, so each lobe is two frames long and the result
    // falls back to false.
    for (int i = 0; i < 40; ++i)
        click.setSample (0, 10 + i, (i / 2) % 2 == 0 ? 0.8f : -0.8f);
    EXPECT_FALSE (Processor::detectSamplePolarity (click, 0, 44100.0f));

    // Silence, a single frame and an onset at the very end decide nothing either.
    juce::AudioBuffer<float> silent (1, 1000);
    silent.clear();
    EXPECT_FALSE (Processor::detectSamplePolarity (silent, 0, 44100.0f));
    EXPECT_FALSE (Processor::detectSamplePolarity (fixtures::makeImpulse (1, 1, 0), 0, 44100.0f));
    // An onset far past the end of the buffer.
    EXPECT_FALSE (Processor::detectSamplePolarity (kick (true, 44100.0f), 1000000, 44100.0f));
}

TEST (SampleDecoding, LoudnessOfShortWindows)
{
    const float rate = 44100.0f;

    juce::AudioBuffer<float> silent (2, 10000);
    silent.clear();
    // Silence reads as the -120 dB floor in both modes.
    EXPECT_EQ (Processor::measureSampleLoudnessDb (silent, false, rate), -120.0f);
    EXPECT_EQ (Processor::measureSampleLoudnessDb (silent, true, rate), -120.0f);

    juce::AudioBuffer<float> constant (2, 10000);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (constant.getWritePointer (channel), 0.5f, 10000);
    // A constant 0.5 level gives 20 * log10(0.5) = -6.0206 dB.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (constant, false, rate), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (constant, true, rate), -6.0206f, 1.0e-3f);

    // Quiet start, loud burst at 100 ms: only the trimmed measure looks past the first 15 ms.
    juce::AudioBuffer<float> late (1, 22050);
    juce::FloatVectorOperations::fill (late.getWritePointer (0), 0.01f, 22050);
    // The full-scale run starts at frame 4410 (100 ms). The untrimmed measure sees only the 0.01
    // level, 20 * log10(0.01) = -40 dB, while the trimmed measure reaches the 0 dB run.
    juce::FloatVectorOperations::fill (late.getWritePointer (0, 4410), 1.0f, 1323); // 30 ms at full scale
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (late, false, rate), -40.0f, 1.0e-3f);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (late, true, rate), 0.0f, 1.0e-3f);

    // A burst after the first 250 ms is outside the trimmed window.
    juce::AudioBuffer<float> tooLate (1, 22050);
    juce::FloatVectorOperations::fill (tooLate.getWritePointer (0), 0.01f, 22050);
    // Frame 11100 is about 251.7 ms at 44100 Hz, just past the 11025-frame quarter second.
    juce::FloatVectorOperations::fill (tooLate.getWritePointer (0, 11100), 1.0f, 1000);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (tooLate, true, rate), -40.0f, 1.0e-3f);

    // Shorter than the window: the whole sample is measured.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (fixtures::makeImpulse (1, 4, 0, 1.0f), false, rate), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (fixtures::makeImpulse (1, 4, 0, 1.0f), true, rate), -6.0206f, 1.0e-3f);
}
