/*
 * A bank of second-order filter pairs whose coefficients are normalised by a0 when they are set,
 * and a per-sample detection path that runs the input through the input high- and low-pass and the
 * detector high-pass, branches into low, mid and high bands, and reduces each result to its
 * largest channel magnitude. Stereo runs both channels as lanes; mono uses channel 0 state only.
 */
#include "engine/DetectionFilters.h"

#include <algorithm>
#include <cmath>

// Values {2, 0, 0, 2, 1, 0} become {1, 0, 0, 0.5, 0}; a1 and a2 come from indices 4 and 5.
void DetectionFilters::setCoefficients (int pair, const std::array<float, 6>& values) noexcept
{
    // The framework divides by a0 through its reciprocal, and sets everything to zero for a0 = 0.
    const auto a0 = values[3];
    const auto a0Inverse = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    coefficients[(size_t) pair] = { values[0] * a0Inverse, values[1] * a0Inverse, values[2] * a0Inverse,
                                    values[4] * a0Inverse, values[5] * a0Inverse };
}

void DetectionFilters::reset (int firstPair) noexcept
{
    // A negative firstPair is clamped to 0, and pairs before firstPair keep their state.
    for (auto pair = (size_t) std::max (0, firstPair); pair < state.size(); ++pair)
        state[pair] = {};
}

DetectionFilters::BandLevels DetectionFilters::processDetectionPath (const float* x, int numChannels,
                                                                     float gateMult) noexcept
{
    BandLevels levels;

    // Only the first two channels are read, so more than two are treated like stereo.
    if (numChannels >= 2)
    {
        float d[2] { x[0], x[1] };
        stepChannels (inputHighPassPair, d);
        stepChannels (inputLowPassPair, d);
        // The three stages run in series, and every band below branches from their output d.
        stepChannels (detectorHighPassPair, d);

        float low[2] { d[0], d[1] };
        float mid[2] { d[0], d[1] };
        float high[2] { d[0], d[1] };
        stepChannels (lowBandLowPassPair, low);
        stepChannels (midBandHighPassPair, mid);
        stepChannels (highBandHighPassPair, high);
        // The mid band is high-pass then low-pass on its own copy of d.
        stepChannels (midBandLowPassPair, mid);

        // Each level is the largest magnitude over both channels: low samples of -0.3 and 0.2 give
        // 0.3.
        for (size_t channel = 0; channel < 2; ++channel)
        {
            levels.low = std::max (levels.low, std::abs (low[channel]));
            levels.mid = std::max (levels.mid, std::abs (mid[channel]));
            levels.high = std::max (levels.high, std::abs (high[channel]));
            // gateMult scales only the measured level, after filtering, so the filter state never
            // depends on the gate.
            levels.gatedDetectorAbs = std::max (levels.gatedDetectorAbs, std::abs (gateMult * d[channel]));
            levels.detectorAbs = std::max (levels.detectorAbs, std::abs (d[channel]));
        }
        return levels;
    }

    // A channel count of zero or less skips both branches and returns all levels at zero.
    if (numChannels == 1)
    {
        const auto h = processSample (inputHighPassPair, 0, x[0]);
        const auto l = processSample (inputLowPassPair, 0, h);
        const auto d = processSample (detectorHighPassPair, 0, l);

        // Compared with zero like the stereo lanes, so a level is never below it.
        levels.low = std::max (0.0f, std::abs (processSample (lowBandLowPassPair, 0, d)));
        levels.mid = std::max (0.0f, std::abs (processSample (midBandLowPassPair, 0,
                                                              processSample (midBandHighPassPair, 0, d))));
        levels.high = std::max (0.0f, std::abs (processSample (highBandHighPassPair, 0, d)));
        levels.gatedDetectorAbs = std::max (0.0f, std::abs (gateMult * d));
        levels.detectorAbs = std::max (0.0f, std::abs (d));
    }

    return levels;
}
