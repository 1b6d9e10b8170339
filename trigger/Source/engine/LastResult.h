#pragma once

#include <cmath>
#include <limits>

// The last result of a costly pure function of one float, reused while its argument repeats exactly (an envelope
// at rest, a setting that holds): the same value the function gives, without calling it again.
template <float (*Function) (float) noexcept>
class LastResult
{
public:
    float operator() (float x) noexcept
    {
        if (! (x == argument))
        {
            argument = x;
            result = Function (x);
        }
        return result;
    }

private:
    float argument = std::numeric_limits<float>::quiet_NaN();
    float result = 0.0f;
};

namespace lastresult
{
    inline float logOf (float x) noexcept { return std::log (x); }
    inline float expOf (float x) noexcept { return std::exp (x); }
    // 10^(-dB / 20): the gain of an attenuation in decibels.
    inline float attenuationGain (float decibels) noexcept { return std::pow (10.0f, -decibels / 20.0f); }
}
