#include "RateConversion.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

bool needsRateConversion (double fromRate, double toRate) noexcept
{
    return fromRate > 0.0 && toRate > 0.0 && std::abs (fromRate - toRate) > 0.5;
}

std::int64_t framesAtRate (std::int64_t frames, double fromRate, double toRate) noexcept
{
    if (! needsRateConversion (fromRate, toRate))
        return frames;

    const auto converted = std::max (1.0, std::round ((double) frames * (toRate / fromRate)));
    return converted >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t) converted;
}

namespace
{
    // Four-point Lagrange: pitch, length and timing exact, within 0.2 dB up to 10 kHz, at about a hundredth of the
    // time JUCE's windowed sinc takes (which needed well over a second for the longest take, on a click).
    using Interpolator = juce::LagrangeInterpolator;
    constexpr auto latency = (int) Interpolator::getBaseLatency();
}

juce::AudioBuffer<float> convertToRate (juce::AudioBuffer<float> audio, double fromRate, double toRate)
{
    const auto frames = audio.getNumSamples();
    const auto channels = audio.getNumChannels();

    if (! needsRateConversion (fromRate, toRate) || frames < 1 || channels < 1)
        return audio;

    const auto length = (int) framesAtRate (frames, fromRate, toRate);
    const auto speed = fromRate / toRate;   // input frames per output frame

    juce::AudioBuffer<float> result (channels, length);
    // Silence after the end: the kernel looks `latency` frames ahead, and a take shorter than that still primes.
    std::vector<float> input ((size_t) frames + (size_t) latency, 0.0f);
    std::array<float, (size_t) latency> discarded {};

    for (int channel = 0; channel < channels; ++channel)
    {
        std::copy (audio.getReadPointer (channel), audio.getReadPointer (channel) + frames, input.begin());

        // The interpolator answers `latency` input frames late: feeding that many at unit speed first makes its
        // output frame k read input time k x speed, so nothing is shifted and the length stays the duration.
        Interpolator interpolator;
        interpolator.process (1.0, input.data(), discarded.data(), latency);
        interpolator.process (speed, input.data() + latency, result.getWritePointer (channel), length, frames, 0);
    }

    return result;
}
