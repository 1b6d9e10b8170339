#include <gtest/gtest.h>

#include "CraftedXml.h"
#include "HostSupport.h"

#include <memory>

// The state a host saves with its project, restored into another instance of the same process.
namespace
{
    class HostedState : public ::testing::TestWithParam<const char*>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto plugin = host::loadPlugin (GetParam(), error);
            EXPECT_NE (plugin, nullptr) << error;
            if (plugin != nullptr)
            {
                plugin->setRateAndBufferSizeDetails (48000.0, 256);
                plugin->prepareToPlay (48000.0, 256);
            }
            return plugin;
        }

        // Lets automation reach the processor and the processor's changes reach the host.
        static void settle (juce::AudioPluginInstance& plugin)
        {
            juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 256);
            juce::MidiBuffer midi;
            for (int block = 0; block < 2; ++block)
            {
                silence.clear();
                host::processGuarded (plugin, silence, midi);
                host::pumpMessages (20);
            }
        }
    };

    const std::pair<const char*, float> nonDefaultValues[] {
        { "detail", 0.25f }, { "sensitivity", 0.7f }, { "retrigger", 40.0f }, { "leveling", 0.3f }, { "mix", 0.6f },
        { "output", -6.0f }, { "phaseInvert", 1.0f }, { "liveMode", 1.0f }, { "velocityCurve", -0.5f },
        { "velocityRangeStart", 0.2f }, { "velocityRangeEnd", 0.8f }, { "rrMode", 2.0f }, { "rrReset", 2.0f },
        { "inputHPF", 120.0f }, { "inputLPF", 9000.0f }, { "sidechainGate", 0.4f }, { "instanceLinkEnable", 1.0f },
        { "instanceLinkWindowMs", 22.0f }, { "instanceLinkMode", 0.0f }, { "inputGain", 4.5f },
    };
}

TEST_P (HostedState, ParametersSavedByOneInstanceRestoreIntoAnother)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    for (const auto& [id, plain] : nonDefaultValues)
        host::setPlainValue (*source, id, plain);
    settle (*source);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*restored);

    for (const auto& [id, plain] : nonDefaultValues)
    {
        auto* parameter = host::findParameter (*restored, id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_NEAR (host::toPlain (*restored, id, parameter->getValue()), plain, juce::jmax (1.0e-3f, std::abs (plain) * 1.0e-3f)) << id;
    }

    // The restored instance saves what it was given.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    const auto first = host::stateXml (host::processorStateOf (*source));
    const auto second = host::stateXml (host::processorStateOf (*restored));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    for (auto* param : first->getChildWithTagNameIterator ("PARAM"))
    {
        auto* other = second->getChildByAttribute ("id", param->getStringAttribute ("id"));
        ASSERT_NE (other, nullptr) << param->getStringAttribute ("id");
        EXPECT_NEAR (other->getDoubleAttribute ("value"), param->getDoubleAttribute ("value"), 1.0e-4)
            << param->getStringAttribute ("id");
    }
}

TEST_P (HostedState, ACraftedProjectStateNeitherCrashesNorStallsTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    host::setPlainValue (*plugin, "detail", 0.25f);
    settle (*plugin);

    // The processor's block as JUCE wraps it: "VC2!", the text's length, the text, a zero byte.
    auto blockOf = [] (const juce::String& text)
    {
        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return block.getMemoryBlock();
    };

    // Refused before the parser: 2,000 rounds that open a comment on "<!-->" would overflow the host's stack.
    host::restoreProcessorState (*plugin, blockOf (craftedxml::inside ("PARAMETERS", craftedxml::commentRounds (2000, "<!-->", "-->"))));
    settle (*plugin);
    auto* detail = host::findParameter (*plugin, "detail");
    ASSERT_NE (detail, nullptr);
    EXPECT_NEAR (host::toPlain (*plugin, "detail", detail->getValue()), 0.25f, 1.0e-3f);

    // Each text that froze, crashed or stalled a host (an instruction followed by text looped JUCE's parser for
    // ever): refused at once, and the project's values stay. The host is handed back the bytes it gave, unchanged
    // (never parsed here: JUCE's parser is what they stall).
    for (const auto& hostile : craftedxml::hostileTexts ("PARAMETERS"))
    {
        SCOPED_TRACE (hostile.name);
        const auto block = blockOf (hostile.text);
        host::restoreProcessorState (*plugin, block);
        settle (*plugin);
        EXPECT_NEAR (host::toPlain (*plugin, "detail", detail->getValue()), 0.25f, 1.0e-3f);
        EXPECT_EQ (host::processorStateOf (*plugin), block);
    }

    // Read at once: one attribute of 400,000 "&lt;" took JUCE's parser tens of seconds on the host's thread.
    host::restoreProcessorState (*plugin, blockOf ("<PARAMETERS instanceLinkName=\"" + craftedxml::entities ("&lt;", 400000) + "\"/>"));
    settle (*plugin);
    const auto state = host::stateXml (host::processorStateOf (*plugin));
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->getStringAttribute ("instanceLinkName").startsWith ("<<<"));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedState, ::testing::ValuesIn (host::formats));
