/*
 * Checks that DetectionFilters gives exactly the results of the framework's IIR filters. Reference
 * rebuilds the detection path from juce::dsp::IIR::Filter objects, one per pair and channel. Each
 * test loads the same factory coefficients into both, feeds them the same samples and compares
 * every output with a bytewise float check. Cut-offs come from a seeded generator, so every run
 * draws the same values. The last test checks that reset with a pair index clears that pair and
 * every later one while earlier pairs keep their state.
 */
#include "engine/DetectionFilters.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The inline filters against the framework's IIR filters they replace: the same results bit for bit.
namespace
{
    using Factory = juce::dsp::IIR::ArrayCoefficients<float>;
    using JuceFilter = juce::dsp::IIR::Filter<float>;

    // One filter's design: whether the framework's high-pass or low-pass factory makes its
    // coefficients, and the cut-off in hertz handed to it.
    struct PairSetting
    {
        bool highPass;
        float cutoff;
    };

    // The detection path's own layout, with user cut-offs anywhere in their range.
    std::array<PairSetting, DetectionFilters::numInputFilterPairs> settings (std::mt19937& random)
    {
        // High-pass cut-offs span 24 Hz to 2 kHz and low-pass 1 kHz to 20 kHz, so the two ranges
        // overlap between 1 and 2 kHz.
        std::uniform_real_distribution<float> highPassCutoff (24.0f, 2000.0f), lowPassCutoff (1000.0f, 20000.0f);
        // Each call draws one high-pass and one low-pass value and uses each twice in the returned
        // layout; the other five entries are fixed, so only these two change between calls.
        const auto hpf = highPassCutoff (random), lpf = lowPassCutoff (random);
        return { { { true, hpf }, { false, lpf }, { true, 28.0f }, { true, hpf }, { false, lpf },
                   { false, 180.0f }, { true, 140.0f }, { false, 2200.0f }, { true, 1800.0f } } };
    }

    // Compares stored bytes, not values: 0.0f and -0.0f count as different and a NaN can match
    // itself, which is what a bit-for-bit claim needs.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    // The framework's filters, one per pair and channel.
    struct Reference
    {
        // Indexed by pair, then channel, so each channel keeps its own filter state.
        std::array<std::array<JuceFilter, 2>, DetectionFilters::numInputFilterPairs> filters;

        // Gives both channels of a pair a fresh Coefficients object built from the six factory
        // values and leaves the filters' state alone, so coefficients can change mid-run.
        void set (int pair, const std::array<float, 6>& values)
        {
            for (auto& filter : filters[(size_t) pair])
                filter.coefficients = new juce::dsp::IIR::Coefficients<float> (values);
        }

        // Runs one sample through one pair and channel, advancing that filter's state.
        float process (int pair, int channel, float x) { return filters[(size_t) pair][(size_t) channel].processSample (x); }

        // Rebuilds the detection path by hand. Input high-pass, input low-pass and detector
        // high-pass give the detector signal d. From d, the low band takes one low-pass, the mid
        // band a high-pass and then a low-pass, and the high band one high-pass. Each level is the
        // largest magnitude over the channels, and the gated level scales d by gateMult before
        // taking its magnitude.
        DetectionFilters::BandLevels path (const float* x, int channels, float gateMult)
        {
            DetectionFilters::BandLevels levels;
            for (int channel = 0; channel < channels; ++channel)
            {
                const auto d = process (DetectionFilters::detectorHighPassPair, channel,
                                        process (DetectionFilters::inputLowPassPair, channel,
                                                 process (DetectionFilters::inputHighPassPair, channel, x[channel])));
                const auto low = process (DetectionFilters::lowBandLowPassPair, channel, d);
                const auto mid = process (DetectionFilters::midBandLowPassPair, channel,
                                          process (DetectionFilters::midBandHighPassPair, channel, d));
                const auto high = process (DetectionFilters::highBandHighPassPair, channel, d);
                levels.low = std::max (levels.low, std::abs (low));
                levels.mid = std::max (levels.mid, std::abs (mid));
                levels.high = std::max (levels.high, std::abs (high));
                levels.gatedDetectorAbs = std::max (levels.gatedDetectorAbs, std::abs (gateMult * d));
                levels.detectorAbs = std::max (levels.detectorAbs, std::abs (d));
            }
            return levels;
        }
    };
}

TEST (DetectionFilters, CoefficientsAreTheFrameworksNormalisedOnes)
{
    std::mt19937 random (3);
    // Five rates from 22050 Hz to 192 kHz, each with a fresh random layout from the one seeded
    // generator.
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& setting : settings (random))
        {
            // The factory returns six raw values, and the same array goes to both the class under
            // test and the framework's Coefficients.
            const auto values = setting.highPass ? Factory::makeHighPass (rate, setting.cutoff)
                                                 : Factory::makeLowPass (rate, setting.cutoff);
            DetectionFilters filters;
            // Every setting, high- or low-pass, goes into the same pair slot, since only the
            // stored coefficients are compared here.
            filters.setCoefficients (DetectionFilters::midBandLowPassPair, values);
            const juce::dsp::IIR::Coefficients<float> made (values);
            const auto& ours = filters.getCoefficients (DetectionFilters::midBandLowPassPair);
            // Stops the test unless the framework kept five values, before the loop below indexes
            // its array by our coefficients' positions.
            ASSERT_EQ (made.coefficients.size(), 5);
            for (size_t k = 0; k < ours.size(); ++k)
                EXPECT_TRUE (sameBits (ours[k], made.coefficients[(int) k])) << rate << " Hz, coefficient " << k;
        }
}

// Both detection paths and the single filters over noise, drum-like bursts and cut-offs moving mid-run, with
// partial resets, against the framework's filters.
TEST (DetectionFilters, MatchTheFrameworkBitForBit)
{
    // Mono and stereo at three rates, each combination with new filter objects and its own 40000
    // samples.
    for (const auto channels : { 1, 2 })
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (rate) + " Hz");
            // Seeds from rate plus channel count, for example 48001 for mono at 48 kHz, so each
            // combination draws different but repeatable noise and cut-offs.
            std::mt19937 random ((unsigned) (rate + channels));
            std::uniform_real_distribution<float> sample (-1.0f, 1.0f), gate (0.0f, 1.0f);

            DetectionFilters filters;
            Reference reference;
            // Designs every pair from the chosen layout and loads the same coefficients into both
            // implementations, so any later mismatch comes from processing alone.
            const auto apply = [&] (const std::array<PairSetting, DetectionFilters::numInputFilterPairs>& chosen) {
                for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
                {
                    const auto& setting = chosen[(size_t) pair];
                    const auto values = setting.highPass ? Factory::makeHighPass (rate, setting.cutoff)
                                                         : Factory::makeLowPass (rate, setting.cutoff);
                    filters.setCoefficients (pair, values);
                    reference.set (pair, values);
                }
            };
            apply (settings (random));

            // 40000 samples cover four coefficient changes (at 8999, 17999, 26999 and 35999),
            // three partial resets (at 12999, 25999 and 38999) and eight alternating gate
            // segments.
            for (int i = 0; i < 40000; ++i)
            {
                if (i % 9000 == 8999)
                    apply (settings (random)); // cut-offs move; the state stays
                if (i % 13000 == 12999)
                {
                    // A detection reset silences the side-chain and band filters only.
                    filters.reset (DetectionFilters::sidechainHighPassPair);
                    // Resets every reference pair from the side-chain high-pass to the end,
                    // matching the single reset call, as the last test in this file checks.
                    for (auto pair = (size_t) DetectionFilters::sidechainHighPassPair; pair < reference.filters.size(); ++pair)
                        for (auto& filter : reference.filters[pair])
                            filter.reset();
                }

                // Each 4000-sample cycle opens with a 200-sample burst at 0.9, then a quiet tail
                // of 0.01 times exp(-n/900). At n = 900 that is about 0.0037, so the filters see
                // both loud onsets and near-silent decay.
                const auto level = (i % 4000) < 200 ? 0.9f : 0.01f * std::exp (-(float) (i % 4000) / 900.0f);
                // Both entries are filled even in mono, because the side-chain loop below reads
                // the other channel's sample.
                const float x[2] { sample (random) * level, sample (random) * level };
                // The gate multiplier is exactly 1 for 5000 samples, then random in [0, 1) for the
                // next 5000, and so on in turn.
                const auto gateMult = (i / 5000) % 2 == 0 ? 1.0f : gate (random);

                // Both paths see the same input and gate multiplier; every field must match to the
                // bit, and the first mismatch ends the run and reports its sample number.
                const auto ours = filters.processDetectionPath (x, channels, gateMult);
                const auto theirs = reference.path (x, channels, gateMult);
                ASSERT_TRUE (sameBits (ours.low, theirs.low)) << "sample " << i;
                ASSERT_TRUE (sameBits (ours.mid, theirs.mid)) << "sample " << i;
                ASSERT_TRUE (sameBits (ours.high, theirs.high)) << "sample " << i;
                ASSERT_TRUE (sameBits (ours.detectorAbs, theirs.detectorAbs)) << "sample " << i;
                ASSERT_TRUE (sameBits (ours.gatedDetectorAbs, theirs.gatedDetectorAbs)) << "sample " << i;

                for (int channel = 0; channel < channels; ++channel)
                {
                    // The side-chain pairs run as single filters on the opposite channel's sample,
                    // so in mono channel 0 reads x[1]. The high-pass output feeds the low-pass, in
                    // the same order as the reference.
                    const auto high = filters.processSample (DetectionFilters::sidechainHighPassPair, channel, x[1 - channel]);
                    const auto low = filters.processSample (DetectionFilters::sidechainLowPassPair, channel, high);
                    const auto expected = reference.process (DetectionFilters::sidechainLowPassPair, channel,
                                                             reference.process (DetectionFilters::sidechainHighPassPair,
                                                                                channel, x[1 - channel]));
                    ASSERT_TRUE (sameBits (low, expected)) << "side-chain, sample " << i;
                }
            }
        }
}

TEST (DetectionFilters, ResetSilencesOnlyThePairsFromTheFirstGiven)
{
    DetectionFilters filters;
    // Every pair gets the same 1 kHz low-pass at 48 kHz, so afterwards the pairs differ only in
    // whether reset cleared them.
    for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
        filters.setCoefficients (pair, Factory::makeLowPass (48000.0, 1000.0f));

    // One sample of 1.0 on both channels leaves state in every filter.
    for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
        for (int channel = 0; channel < 2; ++channel)
            filters.processSample (pair, channel, 1.0f);

    filters.reset (DetectionFilters::sidechainHighPassPair);
    for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
    {
        // With silence in, a silenced filter gives silence; one that kept its state rings on.
        const auto out = filters.processSample (pair, 1, 0.0f);
        if (pair < DetectionFilters::sidechainHighPassPair)
            EXPECT_NE (out, 0.0f) << "pair " << pair;
        else
            EXPECT_EQ (out, 0.0f) << "pair " << pair;
    }
}
