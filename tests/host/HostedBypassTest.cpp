#include <gtest/gtest.h>

#include "HostSupport.h"

#include <memory>

// The host's own bypass switch, as each wrapper hands it to the plug-in.
namespace
{
    class HostedBypass : public ::testing::TestWithParam<const char*>
    {
    protected:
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
    const auto output = host::processInBlocks (*plugin, input, { blockSize }, [&] (int block, int, int)
                                               { bypass->setValueNotifyingHost (isBypassed (block) ? 1.0f : 0.0f); });

    int mismatches = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < input.getNumSamples() && mismatches < 5; ++n)
        {
            const auto expected = isBypassed (n / blockSize) && n >= latency ? input.getSample (channel, n - latency) : 0.0f;
            if (output.getSample (channel, n) != expected)
            {
                ADD_FAILURE() << GetParam() << ": channel " << channel << " sample " << n << " (block " << n / blockSize
                              << ") is " << output.getSample (channel, n) << ", expected " << expected;
                ++mismatches;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBypass, ::testing::ValuesIn (host::formats));
