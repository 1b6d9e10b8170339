/*
 * Checks that, with "mix" at 0, the plug-in outputs its main input unchanged, only delayed by the
 * latency it reports. The parameterised tests run this for each format in host::formats. Each test
 * loads a plug-in, sets its parameters and prepares it. It then learns the latency from the first
 * blocks and prepares again, so processing starts from rest. Seeded noise is pushed through a
 * cycled list of block sizes and compared sample for sample.
 */
#include <gtest/gtest.h>

#include "HostSupport.h"

#include <memory>
#include <vector>

// Processing through the formats at the rates and block patterns hosts use.
namespace
{
    struct BlockPattern
    {
        const char* name;
        int preparedBlockSize;
        // In every pattern, each size is at most preparedBlockSize.
        std::vector<int> sizes; // cycled
    };

    // Each of the seven rates runs with each of these four patterns, so one test makes 28
    // preparations.
    const BlockPattern blockPatterns[] {
        { "single samples", 1, { 1 } },
        { "4096-sample blocks", 4096, { 4096 } },
        { "sizes varying from block to block", 4096, { 1, 7, 64, 129, 4096, 1000, 333, 2, 4095, 511 } },
        { "odd sizes below the prepared one", 512, { 511, 3, 512, 17, 255 } },
    };

    const double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    class HostedProcessing : public ::testing::TestWithParam<const char*>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto plugin = host::loadPlugin (GetParam(), error);
            // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function;
            // callers assert on the returned pointer.
            EXPECT_NE (plugin, nullptr) << error;
            return plugin;
        }

        // Prepares, lets the first blocks apply the parameters and learns the latency the host is told.
        static int prepareAndLearnLatency (juce::AudioPluginInstance& plugin, double rate, int blockSize)
        {
            // The same instance is prepared again for each rate and pattern, so its resources are
            // released first.
            plugin.releaseResources();
            plugin.setRateAndBufferSizeDetails (rate, blockSize);
            plugin.prepareToPlay (rate, blockSize);
            return host::learnLatency (plugin, blockSize);
        }

        // With "mix" at 0 the output is the main input delayed by the reported latency, sample for sample.
        static void expectDelayedDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                      int latency, int outputChannels, const std::string& context)
        {
            // The count is shared across channels and never reset, so at most five mismatches are
            // reported in total.
            int mismatches = 0;
            for (int channel = 0; channel < outputChannels; ++channel)
            {
                for (int i = 0; i < input.getNumSamples() && mismatches < 5; ++i)
                {
                    // The look-ahead holds silence until the first input arrives, and the delayed stream
                    // continues where the previous preparation left it at rest.
                    const auto expected = i >= latency ? input.getSample (channel, i - latency) : 0.0f;
                    if (output.getSample (channel, i) != expected)
                    {
                        ADD_FAILURE() << context << ": channel " << channel << " sample " << i << " is "
                                      << output.getSample (channel, i) << ", expected " << expected
                                      << " (latency " << latency << ")";
                        ++mismatches;
                    }
                }
            }
        }
    };
}

TEST_P (HostedProcessing, WithMixAtZeroPassesTheInputDelayedByTheReportedLatencyAtEveryRateAndBlockPattern)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    host::setPlainValue (*plugin, "mix", 0.0f);

    for (const auto rate : sampleRates)
    {
        for (const auto& pattern : blockPatterns)
        {
            const auto latency = prepareAndLearnLatency (*plugin, rate, pattern.preparedBlockSize);
            ASSERT_GT (latency, 0);

            // Prepared again: the engine starts from rest with the parameter already applied.
            plugin->prepareToPlay (rate, pattern.preparedBlockSize);

            // The compared length is capped: 4096-sample blocks give min(13288, 9000) = 9000, 512
            // gives 2536, and single samples give 1003, each plus the latency.
            const auto length = latency + juce::jmin (3 * pattern.preparedBlockSize + 1000, 9000);
            // The seed differs per combination, e.g. 44100 + 512 = 44612.
            const auto input = host::makeNoise (2, length, 0.5f, (std::uint32_t) (rate + pattern.preparedBlockSize));
            const auto output = host::processInBlocks (*plugin, input, pattern.sizes);

            expectDelayedDry (input, output, latency, plugin->getTotalNumOutputChannels(),
                              juce::String (rate) .toStdString() + " Hz, " + pattern.name);
            // Stops at the first failing combination, so one fault does not repeat across every
            // later rate and pattern.
            if (HasFailure())
                return;
        }
    }
}

TEST_P (HostedProcessing, WithMixAtZeroInLiveModePassesTheInputDelayedByTheShorterLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    host::setPlainValue (*plugin, "mix", 0.0f);
    host::setPlainValue (*plugin, "liveMode", 1.0f);

    const auto latency = prepareAndLearnLatency (*plugin, 44100.0, 256);
    // In live mode at 44100 Hz with 256-sample blocks, the expected latency is 410 samples.
    EXPECT_EQ (latency, 256 + 154);
    plugin->prepareToPlay (44100.0, 256);

    const auto input = host::makeNoise (2, 4000, 0.5f, 7);
    // Blocks of 100 and 13 fall below the prepared 256 to exercise partial blocks.
    const auto output = host::processInBlocks (*plugin, input, { 256, 100, 13, 256 });
    expectDelayedDry (input, output, latency, plugin->getTotalNumOutputChannels(), "Live Mode");
}

TEST (HostedVst3Processing, WithMixAtZeroAMonoLayoutPassesItsOneChannelDelayed)
{
    juce::String error;
    auto plugin = host::loadPlugin ("VST3", error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Two mono inputs (main and side-chain) and one mono output; the test stops if the plug-in
    // refuses this layout.
    ASSERT_TRUE (plugin->setBusesLayout (mono));
    host::setPlainValue (*plugin, "mix", 0.0f);

    plugin->setRateAndBufferSizeDetails (48000.0, 480);
    plugin->prepareToPlay (48000.0, 480);
    const auto latency = host::learnLatency (*plugin, 480);
    EXPECT_EQ (latency, 1114);
    plugin->prepareToPlay (48000.0, 480);

    // Channel 0 is the main input, channel 1 the side-chain, which never reaches the output.
    auto input = host::makeNoise (2, 4000, 0.5f, 11);
    // The two noise channels feed the two mono input buses, in bus order.
    const auto output = host::processInBlocks (*plugin, input, { 480, 33, 480 });
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto expected = i >= latency ? input.getSample (0, i - latency) : 0.0f;
        // Exact equality, because the delayed dry path must be bit-identical; the first mismatch
        // ends the test.
        ASSERT_EQ (output.getSample (0, i), expected) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedProcessing, ::testing::ValuesIn (host::formats));
