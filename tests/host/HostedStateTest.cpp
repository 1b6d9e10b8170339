#include <gtest/gtest.h>

#include "CraftedXml.h"
#include "HostSupport.h"

#include <functional>
#include <memory>

// The state a host saves with its project, restored into another instance of the same process.
namespace
{
    class HostedState : public ::testing::TestWithParam<const char*>
    {
    protected:
        // `prepared` false: a new instance given its project's state first. (JUCE's LV2 hosting makes a new instance
        // at every prepareToPlay and gives it the old one's state, which it then holds as its own.)
        std::unique_ptr<juce::AudioPluginInstance> load (bool prepared = true)
        {
            juce::String error;
            auto plugin = host::loadPlugin (GetParam(), error);
            EXPECT_NE (plugin, nullptr) << error;
            if (plugin != nullptr && prepared)
                prepare (*plugin);
            return plugin;
        }

        static void prepare (juce::AudioPluginInstance& plugin)
        {
            plugin.setRateAndBufferSizeDetails (48000.0, 256);
            plugin.prepareToPlay (48000.0, 256);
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

// The project reopened: a new instance given the saved state takes every value, LINK's too, and saves what it was
// given. The same state given to a further new instance while that one runs (a copy of it) brings the sound and
// leaves LINK as the copy had it.
TEST_P (HostedState, ParametersSavedByOneInstanceRestoreIntoAnother)
{
    juce::MemoryBlock saved;
    std::unique_ptr<juce::XmlElement> first;
    {
        auto source = load();
        ASSERT_NE (source, nullptr);
        for (const auto& [id, plain] : nonDefaultValues)
            host::setPlainValue (*source, id, plain);
        settle (*source);
        source->getStateInformation (saved);
        first = host::stateXml (host::processorStateOf (*source));
        ASSERT_NE (first, nullptr);
    }

    auto restored = load (false);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    prepare (*restored);
    settle (*restored);

    auto copy = load (false);
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (saved.getData(), (int) saved.getSize());
    prepare (*copy);
    settle (*copy);

    for (const auto& [id, plain] : nonDefaultValues)
    {
        auto* parameter = host::findParameter (*restored, id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_NEAR (host::toPlain (*restored, id, parameter->getValue()), plain, juce::jmax (1.0e-3f, std::abs (plain) * 1.0e-3f)) << id;
    }

    // Each saves what it plays: the restored one what it was given; the copy LINK as it had it (read from its own
    // state: an LV2 host shows the control values it saved and gave back, which the copy does not play).
    const auto second = host::stateXml (host::processorStateOf (*restored));
    const auto ofCopy = host::stateXml (host::processorStateOf (*copy));
    ASSERT_NE (second, nullptr);
    ASSERT_NE (ofCopy, nullptr);
    for (auto* param : first->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* other = second->getChildByAttribute ("id", id);
        auto* copied = ofCopy->getChildByAttribute ("id", id);
        ASSERT_TRUE (other != nullptr && copied != nullptr) << id;
        EXPECT_NEAR (other->getDoubleAttribute ("value"), param->getDoubleAttribute ("value"), 1.0e-4) << id;
        EXPECT_NEAR (copied->getDoubleAttribute ("value"), id == "instanceLinkMode" ? 1.0 : id == "instanceLinkEnable" ? 0.0
                                                                                      : param->getDoubleAttribute ("value"), 1.0e-4)
            << id << " (the copy)";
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
    // ever): refused at once, and the project's values stay. The host's save carries the bytes it gave, unchanged
    // (never parsed here: JUCE's parser is what they stall).
    for (const auto& hostile : craftedxml::hostileTexts ("PARAMETERS"))
    {
        SCOPED_TRACE (hostile.name);
        const auto block = blockOf (hostile.text);
        host::restoreProcessorState (*plugin, block);
        settle (*plugin);
        EXPECT_NEAR (host::toPlain (*plugin, "detail", detail->getValue()), 0.25f, 1.0e-3f);
        EXPECT_EQ (host::carriedStateOf (host::processorStateOf (*plugin)), block);
    }

    // Read at once: one attribute of 400,000 "&lt;" took JUCE's parser tens of seconds on the host's thread. (The
    // instance already took a state of its own, so this one leaves its name: the value it holds shows it was read.)
    host::restoreProcessorState (*plugin, blockOf ("<PARAMETERS instanceLinkName=\"" + craftedxml::entities ("&lt;", 400000)
                                                   + "\"><PARAM id=\"detail\" value=\"0.5\"/></PARAMETERS>"));
    settle (*plugin);
    const auto state = host::stateXml (host::processorStateOf (*plugin));
    ASSERT_NE (state, nullptr);
    auto* restoredDetail = state->getChildByAttribute ("id", "detail");
    ASSERT_NE (restoredDetail, nullptr);
    EXPECT_NEAR (restoredDetail->getDoubleAttribute ("value"), 0.5, 1.0e-3);
}

TEST_P (HostedState, ARefusedStateIsCarriedBesideEverythingTheHostSetsAndOnThroughAReopen)
{
    // Past the bounds (61 cells in one matrix), saved at 150 %.
    juce::XmlElement root ("PARAMETERS");
    root.setAttribute ("uiScalePreset", 1);
    auto* cells = root.createNewChildElement ("matrixState")->createNewChildElement ("slot")->createNewChildElement ("state");
    for (int i = 0; i < 61; ++i)
        cells->createNewChildElement ("cell")->setAttribute ("col", i % 12);
    const auto refused = host::stateBlock (root);

    // JUCE's LV2 hosting needs an X display for any plug-in window; the VST3 view is a plain component.
    const bool windows = juce::String (GetParam()) == "VST3";
    const auto withWindow = [] (juce::AudioPluginInstance& plugin, const std::function<void()>& meanwhile)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        host::pumpMessages (100);   // the editor's ticks
        meanwhile();
        settle (plugin);
        host::pumpMessages (100);
        editor.reset();
        host::pumpMessages (20);
    };

    struct Event
    {
        const char* name;
        bool window;
        std::function<void (juce::AudioPluginInstance&)> happen;
        std::vector<std::pair<const char*, float>> set;   // plain values the host set, to be there after a reopen
    };

    const Event events[] {
        { "automation on two parameters, played through audio", false, [] (juce::AudioPluginInstance& plugin)
          {
              host::setPlainValue (plugin, "mix", 0.4f);
              host::setPlainValue (plugin, "detail", 0.6f);
          },
          { { "mix", 0.4f }, { "detail", 0.6f } } },
        { "the same value set again, and a re-prepare", false, [] (juce::AudioPluginInstance& plugin)
          {
              host::setPlainValue (plugin, "mix", 0.4f);
              host::setPlainValue (plugin, "mix", 0.4f);
              plugin.releaseResources();
              plugin.prepareToPlay (44100.0, 256);
          },
          { { "mix", 0.4f } } },
        { "another instance restored at another scale, then a new instance", false, [this] (juce::AudioPluginInstance&)
          {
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
          } },
        { "the host turns the link on with the window open", true, [&withWindow] (juce::AudioPluginInstance& plugin)
          {
              withWindow (plugin, [&plugin]
              {
                  host::setPlainValue (plugin, "instanceLinkMode", 0.0f);
                  host::setPlainValue (plugin, "instanceLinkEnable", 1.0f);
                  host::setPlainValue (plugin, "output", -3.0f);
              });
          },
          { { "output", -3.0f } } },
        { "the host turns the link on, then the window opens", true, [&withWindow] (juce::AudioPluginInstance& plugin)
          {
              host::setPlainValue (plugin, "instanceLinkMode", 0.0f);
              host::setPlainValue (plugin, "instanceLinkEnable", 1.0f);
              host::setPlainValue (plugin, "output", -9.0f);
              settle (plugin);
              withWindow (plugin, [] {});
          },
          { { "output", -9.0f } } },
    };

    for (const auto& event : events)
    {
        SCOPED_TRACE (event.name);
        if (event.window && ! windows)
            continue;

        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        host::restoreProcessorState (*plugin, refused);
        settle (*plugin);
        event.happen (*plugin);
        settle (*plugin);

        // The instance's own state with every value as it is now, the refused bytes beside it.
        const auto saved = host::processorStateOf (*plugin);
        ASSERT_NE (host::stateXml (saved), nullptr);
        EXPECT_EQ (host::carriedStateOf (saved), refused);

        // Reopened: every value of the processor's back (the editor's own corrections of the link included), each
        // the host set among them, the bytes carried on.
        auto reopened = load();
        ASSERT_NE (reopened, nullptr);
        host::restoreProcessorState (*reopened, saved);
        settle (*reopened);
        const auto before = host::stateXml (saved);
        const auto after = host::stateXml (host::processorStateOf (*reopened));
        ASSERT_NE (after, nullptr);
        for (auto* param : before->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            auto* other = after->getChildByAttribute ("id", id);
            ASSERT_NE (other, nullptr) << id;
            EXPECT_NEAR (other->getDoubleAttribute ("value"), param->getDoubleAttribute ("value"), 1.0e-4) << id;
        }
        for (const auto& [id, plain] : event.set)
        {
            auto* param = after->getChildByAttribute ("id", id);
            ASSERT_NE (param, nullptr) << id;
            EXPECT_NEAR (param->getDoubleAttribute ("value"), plain, 1.0e-3) << id;
            // An LV2 host's own copy is its control port, which a restored state does not write: hosts restore
            // their ports from the project beside the state, and the editor writes them when it opens.
            if (! host::isLv2 (*reopened))
                EXPECT_NEAR (host::toPlain (*reopened, id, host::findParameter (*reopened, id)->getValue()), plain, 1.0e-3f) << id;
        }
        EXPECT_EQ (host::carriedStateOf (host::processorStateOf (*reopened)), refused);

        // Another state from the host ends it.
        auto other = load();
        ASSERT_NE (other, nullptr);
        host::restoreProcessorState (*reopened, host::processorStateOf (*other));
        settle (*reopened);
        EXPECT_EQ (host::carriedStateOf (host::processorStateOf (*reopened)).getSize(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedState, ::testing::ValuesIn (host::formats));
