/*
 * Feeds generated drum hits through ProcessorRunner for a table of bus layouts and block-size
 * sequences, then across repeated prepares at changing rates and block sizes. Each table case
 * builds a fresh processor and sets a main/side-chain layout on it. It prepares the processor for
 * the largest block it will receive, feeds two seconds of audio and checks that the full length
 * comes back. The second test keeps one processor and prepares it again without releasing in
 * between, so whatever an earlier prepare left behind meets the next rate.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <vector>

// The plug-in's audio thread never allocates, locks or waits: every processBlock call runs under the
// real-time guard, over drum hits, for the block sizes and bus layouts a host may use.

namespace
{
    using Set = juce::AudioChannelSet;

    // Two seconds of hits of falling level on every channel, the side-chain included.
    juce::AudioBuffer<float> drumHits (int channels, double sampleRate)
    {
        // Length in frames; at 48000 Hz this is 96000.
        const auto length = (int) (2.0 * sampleRate);
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        int hit = 0;
        // Hits start at frame 2000 and repeat every 0.23 s. At 48000 Hz the step is 11040 frames,
        // which gives nine hits (frames 2000 to 90320) inside the 96000 frames.
        for (int position = 2000; position < length; position += (int) (0.23 * sampleRate), ++hit)
        {
            // Each burst lasts 0.15 s. Its peak cycles 0.9, 0.45, 0.3, 0.225 with hit % 4, and the
            // seed hit + 1 gives each hit its own noise.
            const auto burst = fixtures::makeDecayingNoiseBurst (channels, (int) (0.15 * sampleRate), sampleRate,
                                                                 0.9f / (float) (1 + hit % 4), 0.03, hit + 1);
            fixtures::mixInto (audio, burst, position);
        }
        return audio;
    }

    // One table row: the set used for both the main input and the output, the side-chain input
    // set, and the block sizes fed in turn.
    struct BlockCase
    {
        const char* name;
        Set main;
        Set sidechain;
        std::vector<int> blockSizes;
    };

    void expectCleanRun (const BlockCase& c, double sampleRate)
    {
        NewProjectAudioProcessor processor;
        auto layout = processor.getBusesLayout();
        // Input bus 0 and output bus 0 take the main set and input bus 1 the side-chain. The
        // assertion ends the case if the processor refuses the combination.
        layout.inputBuses.getReference (0) = c.main;
        layout.inputBuses.getReference (1) = c.sidechain;
        layout.outputBuses.getReference (0) = c.main;
        ASSERT_TRUE (processor.setBusesLayout (layout));

        // Prepares for the largest block in the list, because a host never sends more frames than
        // it announced. The mixed list {4096, 1, 7, 512, 64, 333} is prepared for 4096.
        const auto largest = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
        ProcessorRunner::prepare (processor, sampleRate, largest);
        // The input is sized by getTotalNumInputChannels, so side-chain channels carry hits as
        // well.
        const auto output = ProcessorRunner::processInBlocks (processor, drumHits (processor.getTotalNumInputChannels(),
                                                                                   sampleRate),
                                                              c.blockSizes);
        // Every input frame must come back as output: 96000 frames at 48000 Hz.
        EXPECT_EQ (output.getNumSamples(), (int) (2.0 * sampleRate));
        processor.releaseResources();
    }
}

TEST (VastrinRealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorWaits)
{
    const BlockCase cases[] {
        { "stereo, 1-sample blocks", Set::stereo(), Set::disabled(), { 1 } },
        { "stereo, 7-sample blocks", Set::stereo(), Set::disabled(), { 7 } },
        { "stereo, 64-sample blocks", Set::stereo(), Set::disabled(), { 64 } },
        { "stereo, 512-sample blocks", Set::stereo(), Set::disabled(), { 512 } },
        { "stereo, 4096-sample blocks", Set::stereo(), Set::disabled(), { 4096 } },
        { "mono, 1-sample blocks", Set::mono(), Set::disabled(), { 1 } },
        { "mono, 7-sample blocks", Set::mono(), Set::disabled(), { 7 } },
        { "mono, 64-sample blocks", Set::mono(), Set::disabled(), { 64 } },
        { "mono, 512-sample blocks", Set::mono(), Set::disabled(), { 512 } },
        { "mono, 4096-sample blocks", Set::mono(), Set::disabled(), { 4096 } },
        { "stereo with stereo side-chain, 64-sample blocks", Set::stereo(), Set::stereo(), { 64 } },
        { "mono with mono side-chain, 7-sample blocks", Set::mono(), Set::mono(), { 7 } },
        { "stereo with mono side-chain, mixed blocks", Set::stereo(), Set::mono(), { 4096, 1, 7, 512, 64, 333 } },
        { "stereo, blocks of varying size", Set::stereo(), Set::disabled(), { 1, 7, 64, 512, 4096, 100, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectCleanRun (c, 48000.0);
    }
}

TEST (VastrinRealtimeSafety, ProcessBlockStaysCleanAfterTheHostPreparesAgain)
{
    NewProjectAudioProcessor processor;
    // Rate and block size move both up and down, and the sequence ends on single-frame blocks at
    // 44100 Hz.
    const std::pair<double, int> settings[] { { 44100.0, 512 }, { 96000.0, 64 }, { 48000.0, 4096 }, { 44100.0, 1 } };

    for (const auto& [rate, block] : settings)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (block));
        // Prepared again with no releaseResources call in between.
        ProcessorRunner::prepare (processor, rate, block);
        ProcessorRunner::processInBlocks (processor, drumHits (processor.getTotalNumInputChannels(), rate), { block });
    }
    processor.releaseResources();
}
