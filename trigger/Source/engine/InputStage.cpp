/*
 * Applies the smoothed input gain to at most two main channels and delays the gained signal by the
 * look-ahead in a ring held in delay. Per sample, gainSample and exchangeSample do this for one
 * sample. Per chunk, processGain fills chunk.input, peak and signedPeak, and exchangeChunk swaps
 * chunk.input into the ring and fills chunk.dry. exchangeChunk starts at writePosition but does
 * not move it, so advanceClocks must still step it once per sample before the next chunk.
 */
#include "engine/InputStage.h"
#include "engine/RealtimeMath.h"

#include <algorithm>
#include <cmath>

void InputStage::prepare (double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        gainSmoothing = realtime::onePoleCoefficient (0.008, sampleRate);
}

void InputStage::prepareDelay (int numChannels)
{
    numChannels = std::max (1, numChannels);
    // The buffer is always maxLookaheadSamples long; the latency only sets where advanceClocks
    // wraps, so the latency must stay between 1 and that size.
    if (delay.getNumChannels() != numChannels || delay.getNumSamples() != maxLookaheadSamples)
        delay.setSize (numChannels, maxLookaheadSamples);
}

void InputStage::reset() noexcept
{
    // A delay that is already silent is not zeroed again.
    if (! delay.hasBeenCleared())
        delay.clear();

    writePosition = 0;
    fillCount = 0;
    validCount = 0;
    streamSampleCount = 0;
}

//==============================================================================
void InputStage::gainSample (const float* const* input, int numChannels, int sample, float target,
                             GainedSample& out) noexcept
{
    // This is one one-pole step: gain 1 towards target 0 with coefficient 0.1 gives 0.9.
    gain += (target - gain) * gainSmoothing;

    out.peak = 0.0f;
    out.signedPeak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto x = input[channel][sample] * gain;
        out.input[channel] = x;

        // With a strict comparison from zero, an all-silent sample leaves both peak and signedPeak
        // at 0.
        if (std::abs (x) > out.peak)
        {
            out.peak = std::abs (x);
            out.signedPeak = x;
        }
    }
}

void InputStage::exchangeSample (const float* gained, int numChannels, float* dry) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (channel < delay.getNumChannels())
        {
            auto* samples = delay.getWritePointer (channel);
            // The slot is read before it is written, so dry is the value written one full lap of
            // the ring earlier, latency samples ago.
            dry[channel] = samples[writePosition];
            samples[writePosition] = gained[channel];
        }
        else
        {
            dry[channel] = 0.0f;
        }
    }

    // dry must have room for two floats even for a mono input.
    if (numChannels < 2)
        dry[1] = dry[0];
}

void InputStage::advanceCounts (int latency) noexcept
{
    // Both counts saturate at the latency; only reset() brings them back to zero.
    if (fillCount < latency)
        ++fillCount;
    if (validCount < latency)
        ++validCount;
}

void InputStage::advanceClocks (int latency) noexcept
{
    // detectorClock and streamSampleCount advance together; reset() zeroes only the stream count.
    if (++writePosition >= latency)
        writePosition = 0;
    ++detectorClock;
    ++streamSampleCount;
}

//==============================================================================
void InputStage::gainFrames (const float* const* input, int numChannels, int start, int from, int to,
                             float frameGain) noexcept
{
    auto* peak = chunk.peak.data();
    auto* signedPeak = chunk.signedPeak.data();

    if (numChannels < 1)
    {
        std::fill (peak + from, peak + to, 0.0f);
        std::fill (signedPeak + from, signedPeak + to, 0.0f);
        return;
    }

    // As gainSample's comparisons from a zero peak, channel by channel, without branches.
    const auto* left = input[0] + start;
    auto* gainedLeft = chunk.input[0].data();
    for (int k = from; k < to; ++k)
    {
        const auto x = left[k] * frameGain;
        gainedLeft[k] = x;
        // From a zero peak the first channel is louder only when it is nonzero, so a -0.0 sample
        // keeps signedPeak at +0, as in gainSample.
        const auto louder = std::abs (x) > 0.0f;
        peak[k] = louder ? std::abs (x) : 0.0f;
        signedPeak[k] = louder ? x : 0.0f;
    }

    if (numChannels < 2)
        return;

    const auto* right = input[1] + start;
    auto* gainedRight = chunk.input[1].data();
    for (int k = from; k < to; ++k)
    {
        const auto x = right[k] * frameGain;
        gainedRight[k] = x;
        // Strictly louder only, so on a tie the left channel keeps the peak and its sign.
        const auto louder = std::abs (x) > peak[k];
        peak[k] = louder ? std::abs (x) : peak[k];
        signedPeak[k] = louder ? x : signedPeak[k];
    }
}

void InputStage::processGain (const float* const* input, int numChannels, int start, int length, float target) noexcept
{
    const auto coefficient = gainSmoothing;
    // The chunk holds only two channels.
    numChannels = std::min (numChannels, 2);

    // The smoothing runs sample by sample until a step leaves the gain where it is: from then on every step
    // would, and the rest of the chunk takes the settled gain at once.
    auto k = 0;
    for (; k < length; ++k)
    {
        const auto next = gain + (target - gain) * coefficient;
        if (next == gain)
            break;
        gain = next;
        // Each smoothing step is written as a one-sample run, so every sample gets its own gain.
        gainFrames (input, numChannels, start, k, k + 1, gain);
    }

    // The settled gain covers what is left; when the smoothing used the whole chunk, k equals
    // length and this run is empty.
    gainFrames (input, numChannels, start, k, length, gain);
}

void InputStage::exchangeChunk (int numChannels, int length, int latency) noexcept
{
    numChannels = std::min (numChannels, 2);
    // With no channels, dry[0] is silenced here and copied to dry[1] at the end.
    if (numChannels < 1)
        std::fill (chunk.dry[0].begin(), chunk.dry[0].begin() + length, 0.0f);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* dry = chunk.dry[channel].data();
        if (channel >= delay.getNumChannels())
        {
            std::fill (dry, dry + length, 0.0f);
            continue;
        }

        // In runs up to the wrap: within one run every position is read before it is written, and a later run
        // reads what an earlier one wrote, as sample by sample.
        auto* samples = delay.getWritePointer (channel);
        const auto* gained = chunk.input[channel].data();
        // The position is a local copy; writePosition stays where it is for advanceClocks.
        auto position = writePosition;
        for (int done = 0; done < length;)
        {
            // For example, with latency 100, position 90 and length 30, the first run is 10
            // samples, then the position wraps to 0 and the second run is 20.
            const auto run = std::min (length - done, latency - position);
            std::copy (samples + position, samples + position + run, dry + done);
            std::copy (gained + done, gained + done + run, samples + position);
            done += run;
            position += run;
            if (position >= latency)
                position = 0;
        }
    }

    if (numChannels < 2)
        std::copy (chunk.dry[0].begin(), chunk.dry[0].begin() + length, chunk.dry[1].begin());
}
