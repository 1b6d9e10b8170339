/*
 * Plays the host's part for processor tests: choosing the main buses and preparing, then
 * runInBlocks cuts one long buffer into consecutive in-place views for a callback, which
 * processInBlocks fills with a guarded processBlock call. runInBlocks stops at a bad block size or
 * when the callback returns false, and returns the buffer with every processed block written back.
 * whileHostChangesRates races prepareToPlay calls on a second thread against work on the calling
 * one.
 */
#include "ProcessorRunner.h"

#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ProcessorRunner
{
    bool setMainLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                        const juce::AudioChannelSet& output)
    {
        auto layout = processor.getBusesLayout();
        // Without a main input and a main output bus there is no bus 0 to replace, so the
        // processor is not asked at all.
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
            return false;

        layout.inputBuses.getReference (0) = input;
        layout.outputBuses.getReference (0) = output;
        return processor.setBusesLayout (layout);
    }

    void prepare (juce::AudioProcessor& processor, double sampleRate, int maximumBlockSize)
    {
        // The details come first, so the processor's getSampleRate and getBlockSize already hold
        // the new values inside prepareToPlay.
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);
    }

    juce::AudioBuffer<float> runInBlocks (int channels, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock,
                                          const ProcessBlock& processBlock, const char* file, int line)
    {
        const auto length = input.getNumSamples();

        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        // Only channels both buffers have are copied: extra ones here stay silent from the clear,
        // and extra ones in `input` are dropped.
        for (int channel = 0; channel < juce::jmin (channels, input.getNumChannels()); ++channel)
            audio.copyFrom (channel, 0, input, channel, 0, length);

        if (blockSizes.empty())
        {
            ADD_FAILURE_AT (file, line) << "processInBlocks needs at least one block size";
            return audio;
        }

        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        std::vector<float*> pointers ((size_t) channels);

        int position = 0;
        for (int block = 0; position < length; ++block)
        {
            // Sizes cycle and the last block is cut to what remains: sizes {64, 100} over 300
            // samples give blocks of 64, 100, 64 and 72.
            const auto size = juce::jmin (blockSizes[(size_t) block % blockSizes.size()], length - position);
            // A zero or negative size would never advance `position`, so the run stops rather than
            // loop.
            if (size <= 0)
            {
                ADD_FAILURE_AT (file, line) << "block sizes must be positive";
                break;
            }

            if (beforeBlock)
                beforeBlock (block, position, size);

            // A host hands each block over as a buffer that refers to its own memory.
            for (int channel = 0; channel < channels; ++channel)
                pointers[(size_t) channel] = audio.getWritePointer (channel, position);
            // The view writes straight into `audio`, so whatever the processor does to a block
            // shows in the returned buffer.
            juce::AudioBuffer<float> view (pointers.data(), channels, size);
            // Emptied for each block, so MIDI a processor leaves in it does not reach the next
            // one.
            midi.clear();

            if (! processBlock (view, midi, block, position))
                break;

            position += size;
        }

        return audio;
    }

    juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock,
                                              const char* file, int line)
    {
        // Enough channels for both sides, as in a host's in-place buffer: 2 inputs and 6 outputs
        // give 6.
        const auto channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        const auto name = processor.getName().toStdString();

        return runInBlocks (channels, input, blockSizes, beforeBlock,
                            [&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, int index, int start)
        {
            // Built before the guard starts: temporaries of the Scope's own statement die after it has armed.
            auto what = name + " processBlock, block " + std::to_string (index) + " ("
                        + std::to_string (block.getNumSamples()) + " samples from sample " + std::to_string (start) + ")";
            RealtimeGuard::Scope guard (std::move (what), file, line);
            processor.processBlock (block, midi);
            // A block that broke the guard returns false here, which ends runInBlocks' loop before
            // `position` moves on.
            return guard.end();
        }, file, line);
    }

    void whileHostChangesRates (juce::AudioProcessor& processor, int preparations, int maximumBlockSize,
                                const std::function<void()>& work)
    {
        std::atomic<bool> hostDone { false };
        std::thread host ([&]
        {
            for (int i = 0; i < preparations; ++i)
                processor.prepareToPlay (i % 2 == 0 ? 96000.0 : 44100.0, maximumBlockSize);
            hostDone.store (true);
        });

        // At least once, since on a busy machine the host thread can finish before this one starts.
        do
            work();
        while (! hostDone.load());
        // The thread captures these locals by reference, so it is joined before they go out of
        // scope.
        host.join();
    }
}
