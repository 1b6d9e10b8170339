#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Small arithmetic helpers shared by the audio-thread stages. All of them are allocation-free and
// assume the default floating-point rounding mode (round to nearest, ties to even).
namespace realtime
{
    // Nearest integer with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4), saturated to int.
    inline int roundHalfEven (double value) noexcept
    {
        if (! (value == value))
            return 0;

        const auto r = std::nearbyint (value);
        if (r >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (r <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return (int) r;
    }

    inline int roundHalfEven (float value) noexcept
    {
        return roundHalfEven ((double) std::nearbyint (value));
    }

    inline std::int64_t roundHalfEven64 (double value) noexcept
    {
        if (! (value == value))
            return 0;

        const auto r = std::nearbyint (value);
        if (r >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (r <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return (std::int64_t) r;
    }

    // A duration as a sample count that a loop can rely on: max(1, round(seconds x rate)), with the
    // product formed in single precision.
    inline int sampleCount (float seconds, double sampleRate) noexcept
    {
        return std::max (1, roundHalfEven (seconds * (float) sampleRate));
    }

    // One-pole smoothing coefficient 1 - exp(-1 / (tau x rate)): the product in double precision,
    // the division and the exponential in single precision. 0 when the product is not positive.
    inline float onePoleCoefficient (double tauSeconds, double sampleRate) noexcept
    {
        const auto tauTimesRate = tauSeconds * sampleRate;
        if (! (tauTimesRate > 0.0))
            return 0.0f;
        return 1.0f - std::exp (-1.0f / (float) tauTimesRate);
    }

    // exp(-1 / (tau x rate)) for a time in milliseconds (at least 0.01 ms): the product in double precision, the
    // rest in single precision, like the one-pole coefficients. 0 when the product is not positive.
    inline float decayFactor (float milliseconds, double sampleRate) noexcept
    {
        const auto tauTimesRate = std::max ((double) milliseconds * 0.001, 0.00001) * sampleRate;
        if (! (tauTimesRate > 0.0))
            return 0.0f;
        return std::exp (-1.0f / (float) tauTimesRate);
    }

    // The slot `back` samples before `position` on a ring of `length` slots, for a position in [0, length) and
    // back in [0, length]: one compare and wrap instead of a modulo, which costs a division per read.
    inline int ringIndexBack (int position, int back, int length) noexcept
    {
        const auto index = position - back;
        return index < 0 ? index + length : index;
    }

    // 10^(dB / 20), and silence at or below -100 dB.
    inline float decibelsToGain (float decibels) noexcept
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
    }
}
