#include "AudioFixtures.h"
#include "RateConversion.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RateConversion, ConvertsOnlyBetweenKnownRatesMoreThanHalfAHertzApart)
{
    const struct { double from, to; bool converts; std::int64_t frames, expected; } cases[] {
        { 44100.0, 48000.0, true, 44100, 48000 },
        { 48000.0, 44100.0, true, 48000, 44100 },
        { 44100.0, 96000.0, true, 1000, 2177 },      // 2176.87
        { 48000.0, 8000.0, true, 1, 1 },             // never shorter than a frame
        { 44100.0, 44100.6, true, 1000, 1000 },
        { 44100.0, 44100.4, false, 1000, 1000 },     // within half a hertz: left as it is
        { 44100.0, 44100.0, false, 1000, 1000 },
        { 0.0, 48000.0, false, 1000, 1000 },         // an unknown rate converts nothing
        { 44100.0, 0.0, false, 1000, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        EXPECT_EQ (needsRateConversion (c.from, c.to), c.converts);
        EXPECT_EQ (framesAtRate (c.frames, c.from, c.to), c.expected);
    }
}

TEST (RateConversion, KeepsPitchDurationAndTiming)
{
    // A tone converted to another rate equals the same tone generated at that rate, sample for sample (away from
    // the ends, where the tone itself starts and stops abruptly), and lasts as long.
    const struct { double from, to; } cases[] { { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 22050.0, 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        const auto frames = (int) c.from / 2;
        auto stereo = juce::AudioBuffer<float> (2, frames);
        const auto tone = fixtures::makeSine (1000.0, c.from, frames);
        stereo.copyFrom (0, 0, tone, 0, 0, frames);
        stereo.copyFrom (1, 0, tone, 0, 0, frames);
        stereo.applyGain (1, 0, frames, -0.5f);

        const auto out = convertToRate (stereo, c.from, c.to);
        const auto expected = fixtures::makeSine (1000.0, c.to, (int) framesAtRate (frames, c.from, c.to));

        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());
        EXPECT_NEAR (fixtures::measureFrequency (out, c.to), 1000.0, 0.5);

        const auto edge = (int) (0.005 * c.to);
        float worst = 0.0f;
        for (int i = edge; i < out.getNumSamples() - edge; ++i)
        {
            worst = juce::jmax (worst, std::abs (out.getSample (0, i) - expected.getSample (0, i)));
            worst = juce::jmax (worst, std::abs (out.getSample (1, i) + 0.5f * expected.getSample (0, i)));
        }
        EXPECT_LT (worst, 1.0e-4f) << "the converted tone is neither shifted, nor quieter, nor distorted";
    }
}

TEST (RateConversion, HighFrequenciesKeepTheirLevel)
{
    // Cymbals and hi-hats are judged by their top end: a 10 kHz tone loses under 0.3 dB either way (linear
    // interpolation would lose about 1.5 dB).
    for (const auto& rates : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 } })
    {
        SCOPED_TRACE (juce::String (rates.first) + " -> " + juce::String (rates.second));
        const auto out = convertToRate (fixtures::makeSine (10000.0, rates.first, (int) rates.first / 2), rates.first, rates.second);
        const auto edge = (int) (0.01 * rates.second);
        const auto level = out.getRMSLevel (0, edge, out.getNumSamples() - 2 * edge);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (level / (0.5f / std::sqrt (2.0f))), 0.0f, 0.3f);
        EXPECT_NEAR (fixtures::measureFrequency (out, rates.second), 10000.0, 1.0);
    }
}

TEST (RateConversion, AnImpulseLandsAtItsTimeAtTheNewRate)
{
    // 0.1 s at 44.1 kHz is frame 4410, and frame 4800 at 48 kHz: no delay from the interpolator.
    const auto out = convertToRate (fixtures::makeImpulse (1, 8820, 4410), 44100.0, 48000.0);
    ASSERT_EQ (out.getNumSamples(), 9600);

    int loudest = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, loudest)))
            loudest = i;
    EXPECT_EQ (loudest, 4800);
}

TEST (RateConversion, AudioAtTheSameRateIsReturnedUntouched)
{
    auto audio = fixtures::makeDecayingNoiseBurst (2, 1000, 48000.0, 0.8f, 0.01);
    const auto copy = audio;
    const auto* data = audio.getReadPointer (0);

    for (const auto& rates : { std::pair { 48000.0, 48000.0 }, std::pair { 48000.0, 48000.3 }, std::pair { 0.0, 48000.0 } })
    {
        SCOPED_TRACE (juce::String (rates.first) + " -> " + juce::String (rates.second));
        audio = convertToRate (std::move (audio), rates.first, rates.second);
        ASSERT_EQ (audio.getReadPointer (0), data) << "moved through, not copied";
        ASSERT_EQ (audio.getNumSamples(), 1000);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (audio.getSample (channel, i), copy.getSample (channel, i));
    }
}

TEST (RateConversion, ShortAndEmptyAudio)
{
    // Shorter than the interpolator's look-ahead: still converted whole, with nothing read past the end.
    auto shortAudio = fixtures::makeImpulse (1, 10, 0, 0.5f);
    const auto out = convertToRate (shortAudio, 44100.0, 48000.0);
    ASSERT_EQ (out.getNumSamples(), 11);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 0.01f) << "the impulse stays at the start";

    EXPECT_EQ (convertToRate (juce::AudioBuffer<float> (2, 0), 44100.0, 48000.0).getNumSamples(), 0);
    EXPECT_EQ (convertToRate (juce::AudioBuffer<float> (0, 100), 44100.0, 48000.0).getNumChannels(), 0);
}
