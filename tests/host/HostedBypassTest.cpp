/*
 * Drives each format in host::formats through a host, switching the plug-in's host-visible bypass
 * parameter per block, and checks that bypassed blocks carry the input shifted by the learned
 * latency while other blocks stay silent. A second test checks the reported tail: first the
 * latency alone, then the latency plus a two-second sample restored through the processor state.
 * load() gives each test a prepared instance at 48 kHz with 256-sample blocks, and both tests
 * learn the latency before relying on it.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostSupport.h"

#include <memory>

// The host's own bypass switch, as each wrapper hands it to the plug-in, and the tail a host reads.
namespace
{
    class HostedBypass : public ::testing::TestWithParam<const char*>
    {
    protected:
        // Only EXPECTs a loaded plug-in, so it can return null; callers must ASSERT on the result.
        // Prepares only an instance that loaded.
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto plugin = host::loadPlugin (GetParam(), error, 48000.0, blockSize);
            EXPECT_NE (plugin, nullptr) << error;
            if (plugin != nullptr)
            {
                plugin->setRateAndBufferSizeDetails (48000.0, blockSize);
                plugin->prepareToPlay (48000.0, blockSize);
            }
            return plugin;
        }

        static constexpr int blockSize = 256;
    };
}

TEST_P (HostedBypass, BypassedBlocksPassTheInputDelayedByTheReportedLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper offers the host a bypass switch";
    const auto latency = host::learnLatency (*plugin, blockSize);
    ASSERT_EQ (latency, 1114);

    // "mix" at its default of 1: unbypassed, the output holds only the (absent) samples' voices.
    const auto isBypassed = [] (int block) { return (block >= 20 && block < 50) || (block >= 70 && block < 80) || block == 90; };
    const auto input = host::makeNoise (2, 100 * blockSize, 0.5f, 17);
    // Runs before each block is processed, so the bypass state of block b applies to that block's
    // samples; 1.0 switches bypass on and 0.0 off.
    const auto output = host::processInBlocks (*plugin, input, { blockSize }, [&] (int block, int, int)
                                               { bypass->setValueNotifyingHost (isBypassed (block) ? 1.0f : 0.0f); });

    // The cap is not reset between channels, so the loops stop after five failures in total.
    int mismatches = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < input.getNumSamples() && mismatches < 5; ++n)
        {
            // A bypassed sample n takes input sample n - latency, which may come from an
            // unbypassed block; with latency 1114, n = 5120 (block 20) expects input sample 4006.
            // A sample at n = 5000 falls in block 19, is not bypassed and expects 0.
            const auto expected = isBypassed (n / blockSize) && n >= latency ? input.getSample (channel, n - latency) : 0.0f;
            if (output.getSample (channel, n) != expected)
            {
                ADD_FAILURE() << GetParam() << ": channel " << channel << " sample " << n << " (block " << n / blockSize
                              << ") is " << output.getSample (channel, n) << ", expected " << expected;
                ++mismatches;
            }
        }
}

TEST_P (HostedBypass, TheTailCoversTheLatencyAndTheLongestLoadedSample)
{
    // Checked before loading, so LV2 runs never load an instance for this test.
    if (juce::String (GetParam()) == "LV2")
        GTEST_SKIP() << "LV2 has no tail, and JUCE's LV2 hosting reports none";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto latency = host::learnLatency (*plugin, blockSize);
    ASSERT_EQ (latency, 1114);
    // With no sample loaded, the tail is the latency alone, to within one sample: 1114 / 48000 is
    // about 0.0232 s.
    EXPECT_NEAR (plugin->getTailLengthSeconds(), latency / 48000.0, 1.0 / 48000.0);

    // A restored project with a two-second sample.
    fixtures::TempFolder folder;
    const auto sample = folder / "long.wav";
    // 96000 samples at 48 kHz make a two-second mono file.
    ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeImpulse (1, 96000, 0, 0.5f), 48000.0, 16));

    // Adds to the instance's current state a matrixState child holding slot 0 with a manual state
    // whose cell names the file, then restores that state as a host would.
    auto state = host::stateXml (host::processorStateOf (*plugin));
    ASSERT_NE (state, nullptr);
    auto* matrix = state->createNewChildElement ("matrixState");
    auto* slot = matrix->createNewChildElement ("slot");
    slot->setAttribute ("index", 0);
    slot->setAttribute ("mode", 1);
    auto* manual = slot->createNewChildElement ("state");
    manual->setAttribute ("name", "manual");
    auto* cell = manual->createNewChildElement ("cell");
    cell->setAttribute ("path", sample.getFullPathName());
    host::restoreProcessorState (*plugin, host::stateBlock (*state));

    // The tail now adds the sample's length: (1114 + 96000) / 48000 is about 2.0232 s.
    EXPECT_NEAR (plugin->getTailLengthSeconds(), (latency + 96000) / 48000.0, 1.0 / 48000.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBypass, ::testing::ValuesIn (host::formats));
