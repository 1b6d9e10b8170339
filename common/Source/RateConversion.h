#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Audio held at one sample rate and played at another. Both programs decide the same way when a rate differs.

// Whether audio at `fromRate` must be converted to play at `toRate`: both rates are known and more than 0.5 Hz
// apart.
bool needsRateConversion (double fromRate, double toRate) noexcept;

// The length of `frames` at `fromRate` once held at `toRate`: unchanged when no conversion is needed, else
// rounded and at least 1.
std::int64_t framesAtRate (std::int64_t frames, double fromRate, double toRate) noexcept;

// `audio` converted from `fromRate` to `toRate` with JUCE's Lagrange interpolator, so that it keeps its pitch
// and duration; its length is framesAtRate's. Returned untouched when no conversion is needed. Allocates: never on
// the audio thread.
juce::AudioBuffer<float> convertToRate (juce::AudioBuffer<float> audio, double fromRate, double toRate);
