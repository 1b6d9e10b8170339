#pragma once

#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Shared by the detector, tracker and debug-log tests: synthetic drum fixtures and a runner that feeds the
// processor one sample per block (each call under the real-time guard) and collects every onset candidate
// the tracker writes.
namespace onsettest
{
    using Processor = NewProjectAudioProcessor;

    constexpr double rate = 48000.0;

    inline int ms (double milliseconds, double sampleRate = rate)
    {
        return (int) std::lround (milliseconds * 0.001 * sampleRate);
    }

    inline void setParameter (Processor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A prepared processor with stereo main buses and the side-chain off (studio mode).
    inline std::unique_ptr<Processor> makeProcessor (double sampleRate = rate,
                                                     const std::function<void (Processor&)>& configure = {})
    {
        auto processor = std::make_unique<Processor>();
        EXPECT_TRUE (ProcessorRunner::setMainLayout (*processor, juce::AudioChannelSet::stereo(),
                                                     juce::AudioChannelSet::stereo()));
        if (configure)
            configure (*processor);
        ProcessorRunner::prepare (*processor, sampleRate, 512);
        return processor;
    }

    enum class Band
    {
        full,
        low,
        high
    };

    // A decaying noise burst (a rough drum hit) starting at its full level, optionally band-limited; the
    // filtered burst is scaled back to `peak`.
    inline juce::AudioBuffer<float> makeHit (Band band, float peak, double decaySeconds, int length,
                                             std::int64_t seed = 1, double sampleRate = rate)
    {
        auto hit = fixtures::makeDecayingNoiseBurst (1, length, sampleRate, 1.0f, decaySeconds, seed);

        if (band != Band::full)
        {
            using Coefficients = juce::dsp::IIR::Coefficients<float>;
            // Two sections each: steep enough that the other bands stay well below.
            for (int section = 0; section < 2; ++section)
            {
                juce::dsp::IIR::Filter<float> filter (band == Band::low ? Coefficients::makeLowPass (sampleRate, 120.0)
                                                                        : Coefficients::makeHighPass (sampleRate, 4000.0));
                auto* data = hit.getWritePointer (0);
                for (int i = 0; i < length; ++i)
                    data[i] = filter.processSample (data[i]);
            }
        }

        const auto magnitude = hit.getMagnitude (0, length);
        if (magnitude > 0.0f)
            hit.applyGain (peak / magnitude);
        return hit;
    }

    // A sine with a decaying envelope (a ringing drum shell), starting at `amplitude`.
    inline juce::AudioBuffer<float> makeRing (double frequency, float amplitude, double decaySeconds, int length,
                                              double sampleRate = rate)
    {
        juce::AudioBuffer<float> ring (1, length);
        for (int i = 0; i < length; ++i)
            ring.setSample (0, i, amplitude * (float) (std::exp (-(double) i / (decaySeconds * sampleRate))
                                                       * std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                                   * (double) i / sampleRate)));
        return ring;
    }

    inline juce::AudioBuffer<float> silence (int length, int channels = 2)
    {
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        return audio;
    }

    // Places hits of the same kind at the given positions into a stereo buffer of `length` samples.
    inline juce::AudioBuffer<float> pattern (int length, const std::vector<int>& positions,
                                             const std::function<juce::AudioBuffer<float> (int index)>& makeOne)
    {
        auto audio = silence (length);
        for (size_t k = 0; k < positions.size(); ++k)
            fixtures::mixInto (audio, makeOne ((int) k), positions[k]);
        return audio;
    }

    struct Detected
    {
        std::int64_t time = -1;
        float strength = 0.0f;
        float confidence = 0.0f;
        std::int64_t acceptedAt = -1; // the detectorClock of the sample that accepted it
    };

    struct Observation
    {
        std::vector<Detected> onsets;
        float smallestSuppressorGain = 1.0f;
        float largestSuppressionDb = 0.0f;
        bool suppressorInRange = true;
        float largestTriggerSignal = 0.0f;
        float largestDetectorSignal = 0.0f;
    };

    // Feeds `input` one sample per block and watches the detector after every sample.
    inline Observation run (Processor& processor, const juce::AudioBuffer<float>& input,
                            const std::function<void (Processor&, std::int64_t sample)>& afterSample = {})
    {
        Observation seen;
        auto lastTime = processor.lastOnsetCandidateTime;

        const auto observe = [&] (std::int64_t sample)
        {
            const auto& p = processor;
            if (p.lastOnsetCandidateTime != lastTime)
            {
                lastTime = p.lastOnsetCandidateTime;
                const auto written = (p.onsetCandidateWrite + Processor::onsetCandidateCapacity - 1)
                                     % Processor::onsetCandidateCapacity;
                const auto& candidate = p.onsetCandidates[(size_t) written];
                seen.onsets.push_back ({ lastTime, candidate.strength, candidate.confidence, sample });
            }

            const auto maxDb = p.onsetDetector.suppressionTuning.maxSuppressionDb;
            const auto minGain = std::pow (10.0f, -maxDb / 20.0f);
            seen.smallestSuppressorGain = std::min (seen.smallestSuppressorGain, p.onsetDetector.suppressorGain);
            seen.largestSuppressionDb = std::max (seen.largestSuppressionDb, p.onsetDetector.suppressorSuppressionDb);
            seen.suppressorInRange = seen.suppressorInRange && p.onsetDetector.suppressorSuppressionDb >= 0.0f
                                     && p.onsetDetector.suppressorSuppressionDb <= maxDb && p.onsetDetector.suppressorGain <= 1.0f
                                     && p.onsetDetector.suppressorGain >= minGain * 0.9999f;
            seen.largestTriggerSignal = std::max (seen.largestTriggerSignal, p.onsetDetector.triggerSignal);
            seen.largestDetectorSignal = std::max (seen.largestDetectorSignal, p.onsetDetector.sample.detectorSignal);

            if (afterSample)
                afterSample (processor, sample);
        };

        const auto start = processor.inputStage.detectorClock;
        ProcessorRunner::processInBlocks (processor, input, { 1 }, [&] (int block, int, int)
        {
            if (block > 0)
                observe (start + block - 1);
        });
        observe (start + input.getNumSamples() - 1);
        return seen;
    }

    // Feeds `input` in blocks of `blockSize` (each under the real-time guard) and returns the time of every onset
    // candidate the tracker wrote: faster than run() for tracks of many seconds.
    inline std::vector<std::int64_t> candidateTimes (Processor& processor, const juce::AudioBuffer<float>& input,
                                                     int blockSize = 64)
    {
        std::vector<std::int64_t> written;
        auto next = processor.onsetCandidateWrite;
        const auto harvest = [&]
        {
            for (; next != processor.onsetCandidateWrite; next = (next + 1) % Processor::onsetCandidateCapacity)
                written.push_back (processor.onsetCandidates[(size_t) next].time);
        };
        ProcessorRunner::processInBlocks (processor, input, { blockSize }, [&] (int, int, int) { harvest(); });
        harvest();
        return written;
    }

    inline std::vector<std::int64_t> times (const Observation& seen)
    {
        std::vector<std::int64_t> result;
        for (const auto& onset : seen.onsets)
            result.push_back (onset.time);
        return result;
    }

    inline std::string describe (const Observation& seen)
    {
        std::string text = "onsets:";
        for (const auto& onset : seen.onsets)
            text += " " + std::to_string (onset.time) + " (accepted at " + std::to_string (onset.acceptedAt)
                    + ", strength " + std::to_string (onset.strength) + ")";
        return text;
    }
}
