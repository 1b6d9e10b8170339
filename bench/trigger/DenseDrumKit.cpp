/*
 * Builds benchmark material: a looped stereo pattern of noise bursts, a filled sample layer for
 * every velocity column and round-robin row of every matrix slot, and a count of active voices.
 * Fixed random seeds make the pattern and the layers the same on every run. With a folder, each
 * layer is also written as a WAV file, so a saved state can name real files.
 */
#include "DenseDrumKit.h"

#include "AudioFixtures.h"

#include <cmath>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // A decaying noise burst; quieter columns are softer hits.
    Processor::SampleLayer makeSample (double sampleRate, float peakLevel, juce::Random& random)
    {
        // Half a second of audio, 24000 frames at 48 kHz.
        const auto frames = (int) (0.5 * sampleRate);
        Processor::SampleLayer layer;
        layer.audio.setSize (2, frames);
        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            // Time constant 0.08 s: at 48 kHz the envelope falls to about 37% after 3840 frames.
            const auto envelope = peakLevel * std::exp (-(float) i / (0.08f * (float) sampleRate));
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto value = (random.nextFloat() * 2.0f - 1.0f) * envelope;
                layer.audio.setSample (channel, i, value);
                peak = std::max (peak, std::abs (value));
                sumSquares += (double) value * value;
            }
        }
        layer.sampleRate = sampleRate;
        layer.peak = peak;
        // sumSquares holds both channels, so the mean divides by 2 * frames values.
        layer.rms = (float) std::sqrt (sumSquares / (2.0 * frames));
        layer.channels = 2;
        layer.lengthSamples = frames;
        layer.lengthSeconds = frames / sampleRate;
        return layer;
    }
}

juce::AudioBuffer<float> densekit::densePattern (double sampleRate)
{
    const auto length = (int) (2.0 * sampleRate);
    // At 48 kHz, 2400 frames between hits: twenty hits a second over 96000 frames.
    const auto hitSpacing = (int) (0.05 * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (3);
    for (int i = 0; i < length; ++i)
    {
        const auto hit = i / hitSpacing;
        const auto age = i % hitSpacing;
        // (hit * 7) % 10 runs 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, so ten hits in a row take ten levels
        // from 0.25 to 0.95.
        const auto strength = 0.25f + 0.7f * (float) ((hit * 7) % 10) / 9.0f;
        // The 0.0005 floor keeps faint noise between hits, so the input is never exactly silent.
        const auto envelope = strength * std::exp (-(float) age / (0.006f * (float) sampleRate)) + 0.0005f;
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * envelope);
    }
    return audio;
}

void densekit::loadFourFullSlots (Processor& processor, double sampleRate, const juce::File& folder)
{
    juce::Random random (11);
    for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
    {
        Processor::MatrixState state;
        for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
            for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            {
                const auto name = "slot" + juce::String (slot) + "_v" + juce::String (column + 1) + "_rr"
                                  + juce::String (row + 1) + ".wav";
                // Peak level grows by 0.075 per column from 0.1.
                auto layer = makeSample (sampleRate, 0.1f + 0.075f * (float) column, random);
                // The default folder gives a placeholder path and writes no file; the layer's
                // audio is still built.
                layer.file = folder == juce::File() ? juce::File ("/bench/" + name) : folder.getChildFile (name);
                if (folder != juce::File())
                    fixtures::writeWav (layer.file, layer.audio, sampleRate, 32);

                auto shared = std::make_shared<const Processor::SampleLayer> (std::move (layer));
                state.at (column, row) = Processor::placeSampleLayer ({ std::move (shared) },
                                                                      Processor::MatrixMappingSource::manual);
            }
        // Each slot is committed once, with all its cells filled, in manual mapping mode.
        processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
    }
}

// Reads the pool's active flags directly and counts the set ones.
int densekit::activeVoices (const Processor& processor)
{
    int count = 0;
    for (const auto& voice : processor.voicePool.voices)
        count += voice.active ? 1 : 0;
    return count;
}
