// The shared fix for devices that open more inputs than asked (JUCE 7.0.5's ALSA device on an ordinary two-channel
// card), through Pendrel's application and JUCE's real standalone holder on a fake device that behaves so.
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "MessageQueue.h"
#include "StandaloneDeviceInputs.h"
#include "StandaloneTestSupport.h"

using namespace standalonetest;

namespace
{
    FakeDeviceSpec twoChannelCard()
    {
        auto card = makeFakeDevice ("Onboard", 2);
        card.minimumInputs = 2;
        return card;
    }

    // One unmuted block: input 1 at 0.5, input 2 at 0.25. The processor's loudest input is what it read.
    float loudestInputAfterABlock (ApplicationWithEditor& shell)
    {
        auto* device = shell.fakeDevices->openDevice();
        juce::AudioBuffer<float> input (2, device->getCurrentBufferSizeSamples());
        input.clear();
        input.setSample (0, 10, 0.5f);
        input.setSample (1, 20, 0.25f);
        captureProcessor().inputPeakLevel.store (0.0f);
        device->renderBlock (input);
        return captureProcessor().inputPeakLevel.load();
    }
}

TEST (StandaloneDeviceInputs, TheEditorsSlotInputsOpenEveryInputTheCardOpens)
{
    // The editor routes slot 1 to input 1 and asks the card for it alone; the card opens two.
    ApplicationWithEditor shell ({ twoChannelCard() });
    auto* device = shell.fakeDevices->openDevice();
    ASSERT_NE (device, nullptr);

    EXPECT_EQ (channelBits (device->getActiveInputChannels()), "1100000000000000");
    EXPECT_EQ (device->getDeliveredInputChannels(), device->getActiveInputChannels());
    EXPECT_FALSE ((bool) standaloneHolder().getMuteInputValue().getValue()) << "the editor's unmute is kept";
    EXPECT_EQ (loudestInputAfterABlock (shell), 0.5f);
}

TEST (StandaloneDeviceInputs, EverySetupChangeKeepsTheInputsWhole)
{
    ApplicationWithEditor shell ({ twoChannelCard() });
    auto& holder = standaloneHolder();

    struct Case { const char* name; const char* asked; bool muted; };
    const Case cases[] {
        { "second input alone", "10", false },
        { "first input alone", "1", false },
        { "both", "11", false },
        { "first alone while muted", "1", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        holder.getMuteInputValue().setValue (c.muted);
        messagequeue::runPendingMessages();

        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.inputChannels.parseString (c.asked, 2);
        setup.useDefaultInputChannels = false;
        EXPECT_TRUE (setStandaloneAudioDeviceSetup (holder, setup).isEmpty());

        auto* device = shell.fakeDevices->openDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (channelBits (device->getActiveInputChannels()), "1100000000000000");
        EXPECT_EQ (device->getDeliveredInputChannels(), device->getActiveInputChannels());
        EXPECT_EQ ((bool) holder.getMuteInputValue().getValue(), c.muted);

        messagequeue::runPendingMessages();
        EXPECT_EQ (loudestInputAfterABlock (shell), c.muted ? 0.0f : 0.5f);
    }
}

TEST (StandaloneDeviceInputs, ASavedSetupAskingForFewerInputsIsAskedAgainAtStart)
{
    ApplicationWithEditor shell ({ twoChannelCard() });
    auto& holder = standaloneHolder();

    // As the holder opens the device at start, from saved settings that name input 1 alone.
    auto saved = holder.deviceManager.createStateXml();
    ASSERT_NE (saved, nullptr);
    saved->setAttribute ("audioDeviceInChans", "1");
    ASSERT_NE (holder.settings.get(), nullptr);
    holder.settings->setValue ("audioSetup", saved.get());
    holder.deviceManager.closeAudioDevice();
    ASSERT_TRUE (holder.deviceManager.initialise (16, 2, saved.get(), true).isEmpty());
    auto* device = shell.fakeDevices->openDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->getDeliveredInputChannels(), device->getActiveInputChannels());

    keepStandaloneInputsWhole (holder);
    device = shell.fakeDevices->openDevice();
    EXPECT_EQ (device->getDeliveredInputChannels(), device->getActiveInputChannels());
    EXPECT_EQ (channelBits (device->getActiveInputChannels()), "1100000000000000");
    EXPECT_EQ (loudestInputAfterABlock (shell), 0.5f);
}
