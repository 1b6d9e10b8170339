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

TEST_P (HostedState, ARefusedStateStaysTheHostsThroughAutomationAudioAndOtherInstances)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Past the bounds (61 cells in one matrix), saved at 150 %.
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("uiScalePreset", 1);
    auto* cells = root.createNewChildElement ("matrixState")->createNewChildElement ("slot")->createNewChildElement ("state");
    for (int i = 0; i < 61; ++i)
        cells->createNewChildElement ("cell")->setAttribute ("col", i % 12);
    const auto refused = host::stateBlock (root);

    host::restoreProcessorState (*plugin, refused);
    settle (*plugin);
    ASSERT_EQ (host::processorStateOf (*plugin), refused);

    // Automation on a parameter, played through audio.
    host::setPlainValue (*plugin, "mix", 0.4f);
    host::setPlainValue (*plugin, "detail", 0.6f);
    settle (*plugin);
    EXPECT_EQ (host::processorStateOf (*plugin), refused);

    // The same value set again, and a re-prepare.
    host::setPlainValue (*plugin, "mix", 0.4f);
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 256);
    settle (*plugin);
    EXPECT_EQ (host::processorStateOf (*plugin), refused);

    // Another instance restored after it from a state saved at another scale, then a new instance.
    auto other = load();
    ASSERT_NE (other, nullptr);
    auto otherState = host::stateXml (host::processorStateOf (*other));
    ASSERT_NE (otherState, nullptr);
    otherState->setAttribute ("uiScalePreset", 2);
    host::restoreProcessorState (*other, host::stateBlock (*otherState));
    host::setPlainValue (*other, "mix", 0.1f);
    settle (*other);
    auto third = load();
    ASSERT_NE (third, nullptr);
    settle (*plugin);
    EXPECT_EQ (host::processorStateOf (*plugin), refused);

    // Another state from the host replaces it.
    host::restoreProcessorState (*plugin, host::processorStateOf (*other));
    settle (*plugin);
    EXPECT_NE (host::processorStateOf (*plugin), refused);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedState, ::testing::ValuesIn (host::formats));
