#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The input stage of the audio thread: the input gain with its smoothing, the look-ahead delay that holds the
// dry signal back by the reported latency, its fill counts, and the sample clocks. No lock, no allocation
// outside prepareDelay.
//
// Two forms give the same floats. The per-sample services step one sample; the chunk forms run the gain and
// the delay over a chunk ahead of the detection, which reads the clocks and the write position per sample, so
// advanceCounts and advanceClocks still step with it.
class InputStage
{
public:
    static constexpr int maxLookaheadSamples = 8192;
    static constexpr int maxChunkLength = 512;

    // The gain smoothing of `sampleRate` (8 ms); a rate that is not positive keeps the last one.
    void prepare (double sampleRate) noexcept;

    // Message thread: the delay for `numChannels` main channels (at least one); allocates only when that changes.
    void prepareDelay (int numChannels);

    // The delay silent, its position and counts at zero, the stream clock too (the detector clock is reset by
    // its owner with the rest of the detection).
    void reset() noexcept;

    //==============================================================================
    // Per-sample form. One step of the gain smoothing towards `target`, then the gained input of each main channel
    // and the largest of them (with its sign: the first channel wins a tie).
    struct GainedSample
    {
        float input[2] {};
        float peak = 0.0f;
        float signedPeak = 0.0f;
    };
    void gainSample (const float* const* input, int numChannels, int sample, float target, GainedSample& out) noexcept;
    // The gained input goes into the delay and the sample of one look-ahead ago comes out (both channels of a
    // mono input; silence for a channel the delay does not hold).
    void exchangeSample (const float* gained, int numChannels, float* dry) noexcept;
    void advanceCounts (int latency) noexcept;
    // The write position wraps at `latency`, which only changes together with clear().
    void advanceClocks (int latency) noexcept;

    //==============================================================================
    // Chunk form: gainSample over `length` samples from `start` of the block into `chunk`, then exchangeSample
    // over them from the current write position (which advanceClocks moves on sample by sample).
    struct Chunk
    {
        std::array<float, maxChunkLength> input[2];
        std::array<float, maxChunkLength> peak, signedPeak;
        std::array<float, maxChunkLength> dry[2];
    };
    void processGain (const float* const* input, int numChannels, int start, int length, float target) noexcept;
    void exchangeChunk (int numChannels, int length, int latency) noexcept;
    Chunk chunk;

    //==============================================================================
    float gainSmoothing = 0.0f; // one-pole coefficient of the gain's steps
    juce::AudioBuffer<float> delay;
    int writePosition = 0;
    int fillCount = 0;
    int validCount = 0;
    float gain = 1.0f;
    std::int64_t detectorClock = 0;     // samples since the last detection reset (onsets)
    std::int64_t streamSampleCount = 0; // the same samples, time base of due times

private:
    // The gained input with a fixed gain, and its peaks.
    void gainFrames (const float* const* input, int numChannels, int start, int from, int to, float frameGain) noexcept;
};
