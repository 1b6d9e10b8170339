#pragma once

#include <array>
#include <cstddef>

// The detector's nine second-order filter pairs (one filter per main or side-chain channel), written inline in
// transposed direct form II with the framework's IIR filter arithmetic in the same order, so their results are
// the framework's bit for bit. Both channels of a pair share its coefficients; the channels and the three band
// filters fed by the detector path run as lanes of one loop.
class DetectionFilters
{
public:
    // Index 0 and 1 of a pair filter channel 0 and 1 of their signal.
    enum Pair : int
    {
        inputHighPassPair = 0,     // follows inputHPF
        inputLowPassPair,          // follows inputLPF
        detectorHighPassPair,      // 28 Hz, detector path
        sidechainHighPassPair,     // follows inputHPF
        sidechainLowPassPair,      // follows inputLPF
        lowBandLowPassPair,        // 180 Hz
        midBandHighPassPair,       // 140 Hz
        midBandLowPassPair,        // 2200 Hz
        highBandHighPassPair,      // 1800 Hz
        numInputFilterPairs
    };

    // b0, b1, b2, a1, a2, divided by a0.
    using Coefficients = std::array<float, 5>;

    // What the detection path of one sample leaves: the largest magnitude over the channels of each band and of
    // the detector path (before and after the gate's ducking).
    struct BandLevels
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
        float detectorAbs = 0.0f;
        float gatedDetectorAbs = 0.0f;
    };

    // Unnormalised b0, b1, b2, a0, a1, a2 as the framework's array factories give them; normalised the way the
    // framework's coefficient objects do it.
    void setCoefficients (int pair, const std::array<float, 6>& values) noexcept;
    const Coefficients& getCoefficients (int pair) const noexcept { return coefficients[(size_t) pair]; }

    // Silence in the filters of the pairs from `firstPair` on.
    void reset (int firstPair = 0) noexcept;

    // One filter of a pair on one sample.
    float processSample (int pair, int channel, float x) noexcept
    {
        const auto& c = coefficients[(size_t) pair];
        auto& s = state[(size_t) pair];
        return step (c, s[0][(size_t) channel], s[1][(size_t) channel], x);
    }

    // The detection path of one sample: input high- and low-pass, the detector high-pass, then the bands.
    // `x` holds the channels' samples after the suppressor's gain; `gateMult` ducks the gated level only.
    BandLevels processDetectionPath (const float* x, int numChannels, float gateMult) noexcept;

private:
    // Both channels of a pair as two lanes, in place.
    void stepChannels (int pair, float* x) noexcept
    {
        const auto& c = coefficients[(size_t) pair];
        auto& s = state[(size_t) pair];
        for (size_t channel = 0; channel < 2; ++channel)
            x[channel] = step (c, s[0][channel], s[1][channel], x[channel]);
    }

    static float step (const Coefficients& c, float& s0, float& s1, float x) noexcept
    {
        const auto out = (c[0] * x) + s0;
        s0 = (c[1] * x) - (c[3] * out) + s1;
        s1 = (c[2] * x) - (c[4] * out);
        return out;
    }

    std::array<Coefficients, numInputFilterPairs> coefficients {};
    // Per pair: the first and the second state value, each for channel 0 and 1 side by side.
    std::array<std::array<std::array<float, 2>, 2>, numInputFilterPairs> state {};
};
