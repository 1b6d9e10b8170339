/*
 * Runs the capture processor under RealtimeGuard. It first confirms that the guard reports a heap
 * allocation, a release and a lock taken inside its scope, so that a clean result later means
 * something. It then feeds two seconds of synthetic drum hits through several input layouts and
 * block sizes. Each case prepares at its largest block before the audio is fed in the listed
 * sizes.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <vector>

// The capture application's audio thread allocates nothing and waits on nothing; the only locks it may take
// are the brief previewLock/samplesLock ones (allowed with RealtimeGuard::AllowLocks where they are taken).

namespace
{
    juce::AudioBuffer<float> drumHits (int channels, double sampleRate)
    {
        // At 48 kHz this is 96000 samples.
        const auto length = (int) (2.0 * sampleRate);
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        int hit = 0;
        // At 48 kHz, hits start at 3000 and then every 14880 samples, giving seven hits. Their
        // gains cycle 0.8, 0.4, about 0.27, and each hit gets its own seed.
        for (int position = 3000; position < length; position += (int) (0.31 * sampleRate), ++hit)
            fixtures::mixInto (audio,
                               fixtures::makeDecayingNoiseBurst (channels, (int) (0.2 * sampleRate), sampleRate,
                                                                 0.8f / (float) (1 + hit % 3), 0.04, hit + 7),
                               position);
        return audio;
    }
}

TEST (PendrelRealtimeSafety, TheGuardWorksInThisTestProgram)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << RealtimeGuard::unavailableReason();

    juce::CriticalSection lock;
    juce::String text ("a");
    RealtimeGuard::Scope scope ("check");
    // Growing past the short text's storage forces one new allocation and the release of the old
    // one.
    text += " text too long to stay where it was";
    { const juce::ScopedLock locked (lock); }
    const auto violations = scope.takeViolations();

    ASSERT_EQ (violations.size(), 3u); // the new text, releasing the old one, and the lock
    EXPECT_EQ (violations[0].call, RealtimeGuard::Call::operatorNew);
    EXPECT_EQ (violations[1].call, RealtimeGuard::Call::operatorDelete);
    EXPECT_EQ (violations[2].call, RealtimeGuard::Call::mutexLock);
}

TEST (PendrelRealtimeSafety, ProcessBlockNeitherAllocatesNorWaits)
{
    struct BlockCase
    {
        const char* name;
        int inputs;
        std::vector<int> blockSizes;
    };

    const BlockCase cases[] {
        { "16 inputs, 1-sample blocks", 16, { 1 } },
        { "16 inputs, 7-sample blocks", 16, { 7 } },
        { "16 inputs, 64-sample blocks", 16, { 64 } },
        { "16 inputs, 512-sample blocks", 16, { 512 } },
        { "16 inputs, 4096-sample blocks", 16, { 4096 } },
        { "2 inputs, 64-sample blocks", 2, { 64 } },
        { "1 input, blocks of varying size", 1, { 1, 7, 64, 512, 4096, 100, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VelmoraautosamplerAudioProcessor processor;
        ASSERT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::discreteChannels (c.inputs),
                                                     juce::AudioChannelSet::stereo()));

        // Preparing for the largest size keeps every later block within what prepare was told.
        const auto largest = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
        ProcessorRunner::prepare (processor, 48000.0, largest);
        // Sizes such as 1, 7 and 100 test block sizes that are not powers of two.
        ProcessorRunner::processInBlocks (processor, drumHits (c.inputs, 48000.0), c.blockSizes);
        processor.releaseResources();
    }
}
