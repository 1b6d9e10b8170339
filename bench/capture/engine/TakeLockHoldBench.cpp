#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// How long the message thread keeps `samplesLock` while a full session is exported or previewed: the audio thread
// takes that lock to store a take, so the longest hold is the longest a capture can be made to wait.
//
// The session is 60 takes of the longest capture (5 s) from all five slots in stereo on a 16-input device, stored
// by the audio path itself. A probe thread stands in for the audio thread: it takes and drops the lock over and
// over and records its longest wait for it.
namespace
{
    using Processor = VelmoraautosamplerAudioProcessor;
    using Editor = VelmoraautosamplerAudioProcessorEditor;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    class LockWaitProbe
    {
    public:
        explicit LockWaitProbe (std::mutex& lockToProbe) : lock (lockToProbe)
        {
            thread = std::thread ([this]
            {
                while (running.load (std::memory_order_relaxed))
                {
                    // Only a lock found taken is timed, so that the probe's own preemption on a busy machine
                    // is not mistaken for a hold.
                    if (lock.try_lock())
                    {
                        lock.unlock();
                    }
                    else
                    {
                        const auto before = std::chrono::steady_clock::now();
                        lock.lock();
                        const auto waited = std::chrono::steady_clock::now() - before;
                        lock.unlock();
                        longest = std::max (longest, std::chrono::duration<double, std::milli> (waited).count());
                    }

                    std::this_thread::yield();
                }
            });
        }

        // Stops the probe; the longest wait it saw, in milliseconds.
        double finish()
        {
            running.store (false);
            thread.join();
            return longest;
        }

    private:
        std::mutex& lock;
        std::atomic<bool> running { true };
        double longest = 0.0;
        std::thread thread;
    };

    // A processor holding 60 takes of the longest capture at the widest frame, captured through processBlock.
    struct FullSession
    {
        FullSession()
        {
            processor.setPlayConfigDetails (16, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);

            for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
            {
                processor.setCaptureSlotInput (slot, slot * 2, true);
                processor.slotNoiseFloorDb[(size_t) slot].store (-70.0f);
                processor.slotNoiseFloorLearned[(size_t) slot].store (true);
            }

            processor.captureArmed.store (true);

            // Silence to arm the detector, then a tone that never decays, so every capture runs to its 5 s limit.
            juce::AudioBuffer<float> loud (16, blockSize), quiet (16, blockSize);
            quiet.clear();

            for (int channel = 0; channel < loud.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    loud.setSample (channel, i, 0.5f * std::sin (0.05f * (float) (i + channel)));

            const auto loudBlocks = (int) (Processor::captureSeconds * sampleRate) / blockSize + 8;
            juce::AudioBuffer<float> buffer (16, blockSize);
            juce::MidiBuffer midi;

            for (int take = 0; take < Processor::maxStoredTakes && processor.captureArmed.load(); ++take)
            {
                for (int block = 0; block < loudBlocks + 16; ++block)
                {
                    buffer.makeCopyOf (block < 16 ? quiet : loud, true);
                    processor.processBlock (buffer, midi);
                }
            }
        }

        int storedTakes() const
        {
            const std::lock_guard<std::mutex> lock (processor.samplesLock);
            return (int) processor.capturedSamples.size();
        }

        Processor processor;
    };

    void reportSession (benchmark::State& state, const FullSession& session, double longestHoldMs)
    {
        state.counters["takes"] = session.storedTakes();
        state.counters["longestHoldMs"] = longestHoldMs;
    }
}

// Exporting every take of the session (300 WAV files).
static void exportLockHold (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FullSession session;
    const auto folder = juce::File::createTempFile ("pendrel-lock-bench");
    double longestHoldMs = 0.0;

    for (auto _ : state)
    {
        LockWaitProbe probe (session.processor.samplesLock);
        juce::String message;
        const auto written = session.processor.exportSamplesToFolder (folder, "Kit", true, message, nullptr);
        longestHoldMs = std::max (longestHoldMs, probe.finish());

        if (! written)
            state.SkipWithError (message.toRawUTF8());

        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();
    }

    reportSession (state, session, longestHoldMs);
}

// Clicking every filled cell of the editor's matrix once (each click auditions a whole take).
static void previewLockHold (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    FullSession session;
    Editor editor (session.processor);

    // One logical point inside each cell, found through the editor's own hit test.
    std::vector<juce::Point<float>> cellPoints;
    std::array<std::array<bool, Processor::maxMatrixColumns>, Processor::maxMatrixRows> seen {};

    for (int y = 0; y < Editor::designHeight; ++y)
    {
        for (int x = 0; x < Editor::designWidth; ++x)
        {
            int column = -1, row = -1;
            const juce::Point<float> point ((float) x + 0.5f, (float) y + 0.5f);

            if (editor.hitTestCell (point, column, row) && ! seen[(size_t) row][(size_t) column])
            {
                seen[(size_t) row][(size_t) column] = true;
                cellPoints.push_back (point);
            }
        }
    }

    double longestHoldMs = 0.0;

    for (auto _ : state)
    {
        LockWaitProbe probe (session.processor.samplesLock);

        for (const auto& point : cellPoints)
            if (! editor.previewMatrixCellAt (point, true))
                state.SkipWithError ("a filled cell did not preview");

        longestHoldMs = std::max (longestHoldMs, probe.finish());
    }

    session.processor.stopPreview();
    reportSession (state, session, longestHoldMs);
}

BENCHMARK (exportLockHold)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (previewLockHold)->Unit (benchmark::kMillisecond)->Iterations (3);
