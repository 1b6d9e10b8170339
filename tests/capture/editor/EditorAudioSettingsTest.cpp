/*
 * Drives the standalone audio settings panel through a real editor inside a fake standalone
 * application whose audio devices are scripted. Each test opens the panel from the editor and
 * changes its combo boxes as a click on a popup item would. It then checks what reaches the device
 * manager (devices, rate, buffer size, open input channels), the processor (slot inputs, mute,
 * noise-floor state) and the saved settings. Other tests cover refused and unplugged devices,
 * Cancel restoring the state from when the panel opened, OK saving, deferred closing and reopening
 * in one turn, and layout and painting at several scales.
 */
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "EditorFont.h"
#include "CaptureTestSupport.h"
#include "editor/EditorAudioSettings.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "RecordingGraphics.h"
#include "StandaloneTestSupport.h"

#include <map>

using namespace standalonetest;
using Panel = MinimalAudioSettingsComponent;
using editortest::RecordingGraphics;

namespace
{
    // Item texts in list order, so a box's contents can be compared as one joined string.
    juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;

        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));

        return texts;
    }

    // Item IDs in list order. The IDs carry each choice's meaning: slot inputs, device positions,
    // rates and buffer sizes.
    juce::Array<int> itemIds (const juce::ComboBox& box)
    {
        juce::Array<int> ids;

        for (int i = 0; i < box.getNumItems(); ++i)
            ids.add (box.getItemId (i));

        return ids;
    }

    // A choice made in a box, as a click on a popup item makes it.
    void choose (juce::ComboBox& box, int id)
    {
        // Fails the test when the box does not list this ID, since choosing it would not model a
        // real click.
        ASSERT_GE (box.indexOfItemId (id), 0) << "no item " << id;
        // The synchronous notification runs the box's change handler before this returns, as a
        // popup click does, so tests can check the effects at once.
        box.setSelectedId (id, juce::sendNotificationSync);
    }

    juce::BigInteger openInputs (ApplicationWithEditor& shell)
    {
        auto* device = shell.deviceManager().getCurrentAudioDevice();
        // With no current device the result is an empty set, which channelBits shows as all zeros.
        return device != nullptr ? device->getActiveInputChannels() : juce::BigInteger();
    }

    // The device of the edge cases: four inputs named A, (empty), C and D.
    FakeDeviceSpec namedInterface()
    {
        auto spec = makeFakeDevice ("Interface A", 4);
        // An empty name and one with surrounding spaces exercise the "Input n" fallback and
        // trimming.
        spec.inputChannelNames = { "A", "", " C ", "D" };
        return spec;
    }

    struct PanelRig
    {
        // By default there are two devices: the named four-input interface and a plain two-channel
        // one, so tests can switch between them.
        explicit PanelRig (std::vector<FakeDeviceSpec> devices = { namedInterface(), makeFakeDevice ("Interface B", 2) })
            : shell (std::move (devices))
        {
        }

        Editor& editor() { return *shell.editor; }
        Processor& processor() { return captureProcessor(); }

        Panel& open()
        {
            editor().showStandaloneAudioSettings();
            EXPECT_NE (editor().audioSettingsPanel, nullptr);
            return *editor().audioSettingsPanel;
        }

        // Declared before shell, so the fake environment exists while the application and editor
        // are built, and is destroyed after them.
        FakeEditorEnvironment environment;
        ApplicationWithEditor shell;
    };
}

//==============================================================================
TEST (AudioSettingsPanel, SlotItemsNameEveryChannelAndPair)
{
    struct Case
    {
        const char* name;
        juce::StringArray channels;
        std::vector<Panel::Item> items;
    };

    // IDs are 1 for None, 1000 + index for mono, and 2000 + first index for a stereo pair. Pairs
    // start on even indices only, so with three channels the third has no pair. Unnamed or blank
    // channels become "Input n", with n counted from 1, and names are trimmed.
    const Case cases[] {
        { "four channels, one unnamed", { "A", "", "C", "D" },
          { { 1, "None" }, { 1000, "Mono 1: A" }, { 1001, "Mono 2: Input 2" }, { 1002, "Mono 3: C" }, { 1003, "Mono 4: D" },
            { 2000, "Stereo 1-2: A / Input 2" }, { 2002, "Stereo 3-4: C / D" } } },
        { "three channels: only the pair 1-2", { "A", "B", "C" },
          { { 1, "None" }, { 1000, "Mono 1: A" }, { 1001, "Mono 2: B" }, { 1002, "Mono 3: C" }, { 2000, "Stereo 1-2: A / B" } } },
        { "names trimmed, blanks count as unnamed", { "  Kick ", "   " },
          { { 1, "None" }, { 1000, "Mono 1: Kick" }, { 1001, "Mono 2: Input 2" }, { 2000, "Stereo 1-2: Kick / Input 2" } } },
        { "no channels", {}, { { 1, "None" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto items = Panel::makeSlotInputItems (c.channels);
        ASSERT_EQ (items.size(), c.items.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, c.items[i].id);
            EXPECT_EQ (items[i].text, c.items[i].text);
        }
    }

    // The processor records 16 inputs at most: a larger device offers channels 1..16 and pairs up to 15-16.
    juce::StringArray many;

    // 24 channels named Ch1 to Ch24.
    for (int channel = 0; channel < 24; ++channel)
        many.add ("Ch" + juce::String (channel + 1));

    const auto items = Panel::makeSlotInputItems (many);
    // None, 16 mono items and 8 pairs (1-2 up to 15-16); the last pair's ID is 2000 + 14 = 2014.
    ASSERT_EQ (items.size(), 1u + 16u + 8u);
    EXPECT_EQ (items[16].text, "Mono 16: Ch16");
    EXPECT_EQ (items.back().id, 2014);
    EXPECT_EQ (items.back().text, "Stereo 15-16: Ch15 / Ch16");
}

TEST (AudioSettingsPanel, BufferSizeTexts)
{
    // Latency is samples / rate in milliseconds to one decimal, with a rate of 0 treated as 48000.
    // For example, 512 / 48000 * 1000 = 10.67, shown as 10.7, and 256 / 44100 gives 5.8.
    EXPECT_EQ (Panel::bufferSizeText (512, 0.0), "512 samples (10.7 ms)");
    EXPECT_EQ (Panel::bufferSizeText (512, 48000.0), "512 samples (10.7 ms)");
    EXPECT_EQ (Panel::bufferSizeText (256, 44100.0), "256 samples (5.8 ms)");
    EXPECT_EQ (Panel::bufferSizeText (96, 96000.0), "96 samples (1.0 ms)");
}

TEST (AudioSettingsPanel, OpensWithTheDeviceTheSlotsAndTheMute)
{
    PanelRig rig;
    // Arguments are 0-based slot, 0-based first channel, and stereo. Slot 1 gets the pair 3-4 (ID
    // 2002) and slot 2 gets mono channel 2 (ID 1001).
    rig.processor().setCaptureSlotInput (1, 2, true);
    rig.processor().setCaptureSlotInput (2, 1, false);
    rig.processor().outputMuted.store (true);
    auto& panel = rig.open();

    EXPECT_TRUE (panel.isVisible());
    // The panel covers the whole editor and uses its own look, which also sets the popup menu
    // background.
    EXPECT_EQ (panel.getBounds(), rig.editor().getLocalBounds());
    EXPECT_EQ (panel.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff11130f));
    EXPECT_EQ (&panel.slotInputBoxes[0].getLookAndFeel(), &panel.lookAndFeel);
    EXPECT_TRUE (panel.muteOutputToggle.getToggleState());

    for (const auto& box : panel.slotInputBoxes)
    {
        EXPECT_TRUE (box.isEnabled());
        EXPECT_EQ (itemTexts (box).joinIntoString ("|"),
                   "None|Mono 1: A|Mono 2: Input 2|Mono 3: C|Mono 4: D|Stereo 1-2: A / Input 2|Stereo 3-4: C / D");
        EXPECT_EQ (itemIds (box), juce::Array<int> ({ 1, 1000, 1001, 1002, 1003, 2000, 2002 }));
    }

    // Slot 1 mono on channel 1 (the default), slot 2 the pair 3-4, slot 3 mono 2, the rest none.
    EXPECT_EQ (panel.slotInputBoxes[0].getSelectedId(), 1000);
    EXPECT_EQ (panel.slotInputBoxes[1].getSelectedId(), 2002);
    EXPECT_EQ (panel.slotInputBoxes[2].getSelectedId(), 1001);
    EXPECT_EQ (panel.slotInputBoxes[3].getSelectedId(), 1);
    EXPECT_EQ (panel.slotInputBoxes[4].getSelectedId(), 1);

    // Output devices appear in order with IDs 1 and 2, then "<< none >>" with ID -1.
    EXPECT_EQ (itemTexts (panel.outputDeviceBox).joinIntoString ("|"), "Interface A|Interface B|<< none >>");
    EXPECT_EQ (itemIds (panel.outputDeviceBox), juce::Array<int> ({ 1, 2, -1 }));
    EXPECT_EQ (panel.outputDeviceBox.getSelectedId(), 1);
    EXPECT_EQ (panel.inputDeviceBox.getSelectedId(), 1);
    EXPECT_TRUE (panel.inputDeviceBox.isEnabled()) << "ALSA keeps inputs and outputs apart";

    // The device's current rate drives both the selected rate ID, which is the rate itself, and
    // the latency text in the buffer box.
    const auto rate = juce::roundToInt (rig.shell.deviceManager().getCurrentAudioDevice()->getCurrentSampleRate());
    EXPECT_EQ (itemTexts (panel.sampleRateBox).joinIntoString ("|"), "44100 Hz|48000 Hz");
    EXPECT_EQ (panel.sampleRateBox.getSelectedId(), rate);
    EXPECT_EQ (panel.sampleRateBox.getText(), juce::String (rate) + " Hz");
    EXPECT_EQ (itemIds (panel.bufferSizeBox), juce::Array<int> ({ 128, 256, 512 }));
    EXPECT_EQ (panel.bufferSizeBox.getSelectedId(), 512);
    EXPECT_EQ (panel.bufferSizeBox.getText(), Panel::bufferSizeText (512, rate));

    // A stored input the device lacks leaves the box showing nothing.
    rig.processor().setCaptureSlotInput (4, 9, false);
    panel.updateControls();
    // With no matching ID, the box shows no selection (ID 0) and empty text rather than falling
    // back to None.
    EXPECT_EQ (panel.slotInputBoxes[4].getSelectedId(), 0);
    EXPECT_EQ (panel.slotInputBoxes[4].getText(), "");
}

TEST (AudioSettingsPanel, OpeningSwitchesTheHolderInputMuteOff)
{
    PanelRig rig;
    auto& holder = standaloneHolder();
    // The holder's input mute is switched on first, so the test can show that opening the panel
    // clears it.
    holder.getMuteInputValue().setValue (true);
    rig.open();
    EXPECT_FALSE ((bool) holder.getMuteInputValue().getValue());
}

TEST (AudioSettingsPanel, SlotChoicesOpenTheBlockOfChannelsTheyNeed)
{
    PanelRig rig;
    auto& panel = rig.open();
    auto& processor = rig.processor();

    // Mono 1 on slot 1 and the pair 3-4 on slot 2 open channels 0 to 3.
    choose (panel.slotInputBoxes[0], 1000);
    choose (panel.slotInputBoxes[1], 2002);
    // Channels open as one block, from channel 0 up to the highest channel any slot uses. Mono 1
    // plus the pair 3-4 therefore opens channels 0 to 3.
    EXPECT_EQ (channelBits (openInputs (rig.shell)), "1111000000000000");
    EXPECT_EQ (processor.getCaptureSlotInfo (1).input, 2);
    EXPECT_TRUE (processor.getCaptureSlotInfo (1).stereo);
    // The processor's input channel map gains an entry for each open channel. Entry 3 holds 3
    // here, and entry 0 returns to -1 once nothing is open.
    EXPECT_EQ (processor.inputChannelMap[3].load(), 3);
    EXPECT_EQ (panel.slotInputBoxes[1].getSelectedId(), 2002);

    // Mono 2 on slot 3: still the same block.
    choose (panel.slotInputBoxes[2], 1001);
    EXPECT_EQ (processor.getCaptureSlotInfo (2).input, 1);
    EXPECT_FALSE (processor.getCaptureSlotInfo (2).stereo);

    // No input anywhere opens no channel.
    for (auto& box : panel.slotInputBoxes)
        if (box.getSelectedId() != 1)
            choose (box, 1);

    EXPECT_EQ (channelBits (openInputs (rig.shell)), "0000000000000000");

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        EXPECT_FALSE (processor.getCaptureSlotInfo (slot).hasInput) << slot;

    EXPECT_EQ (processor.inputChannelMap[0].load(), -1);
}

TEST (AudioSettingsPanel, ASlotChangedInThePanelMustBeLearnedAgain)
{
    PanelRig rig;
    auto& processor = rig.processor();
    auto& panel = rig.open();
    // Marks slot 0's noise floor as learned, so that all active slots count as learned before the
    // change.
    processor.slotNoiseFloorLearned[0].store (true);
    ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());

    // Moving slot 0 to mono 3 clears its learned flag.
    choose (panel.slotInputBoxes[0], 1002);
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_FALSE (processor.areActiveNoiseFloorsLearned());

    // LISTEN then asks for a learn instead of arming.
    rig.editor().listenButton.setToggleState (true, juce::dontSendNotification);
    // With LISTEN on and a slot not learned, the click handler does not arm capture; it flashes
    // the learn hint at full strength instead.
    rig.editor().handleListenClicked();
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_EQ (rig.editor().learnHintFlash, 1.0f);
}

TEST (AudioSettingsPanel, ASlotInputTheProcessorRefusesShowsTheOldChoice)
{
    PanelRig rig;
    auto& processor = rig.processor();
    // A recorded take makes slot 0 the lead slot of existing takes, and the processor refuses to
    // change that slot's input.
    capturetest::addTake (processor, 0.5f, 0.1f, 0);
    auto& panel = rig.open();

    // The lead slot of existing takes keeps its input.
    choose (panel.slotInputBoxes[0], 1);
    EXPECT_EQ (processor.getCaptureSlotInfo (0).input, 0);
    // The box resets to the input the processor kept (1000) instead of keeping the refused None.
    EXPECT_EQ (panel.slotInputBoxes[0].getSelectedId(), 1000);
}

TEST (AudioSettingsPanel, RateAndBufferSizeGoToTheDevice)
{
    PanelRig rig;
    auto& panel = rig.open();
    auto& deviceManager = rig.shell.deviceManager();

    choose (panel.sampleRateBox, 44100);
    // Rate and buffer IDs are the values themselves and go straight to the device.
    EXPECT_EQ (deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    choose (panel.bufferSizeBox, 128);
    EXPECT_EQ (deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    // 128 / 44100 gives 2.9 ms. After switching to 48 kHz the same buffer reads 128 / 48000 =
    // 2.67, shown as 2.7, so a rate change rewrites the buffer texts.
    EXPECT_EQ (panel.bufferSizeBox.getText(), "128 samples (2.9 ms)");
    choose (panel.sampleRateBox, 48000);
    EXPECT_EQ (panel.bufferSizeBox.getText(), "128 samples (2.7 ms)");
    EXPECT_EQ (panel.sampleRateBox.getText(), "48000 Hz");
}

TEST (AudioSettingsPanel, ADeviceReportingRateZeroCountsAt48k)
{
    auto spec = makeFakeDevice ("Odd Interface", 2);
    // With no sample rates listed, the fake device reports a current rate of 0.
    spec.sampleRates.clear();
    PanelRig rig ({ spec });
    auto& panel = rig.open();

    ASSERT_EQ (rig.shell.deviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 0.0);
    // The texts use 48 kHz in place of 0, for example 128 / 48000 = 2.7 ms, while the rate box
    // stays empty.
    EXPECT_EQ (itemTexts (panel.bufferSizeBox).joinIntoString ("|"),
               "128 samples (2.7 ms)|256 samples (5.3 ms)|512 samples (10.7 ms)");
    EXPECT_EQ (panel.bufferSizeBox.getText(), "512 samples (10.7 ms)");
    EXPECT_EQ (panel.sampleRateBox.getNumItems(), 0);
}

TEST (AudioSettingsPanel, NoInputDeviceLeavesTheSlotsOnlyNone)
{
    PanelRig rig;
    auto& panel = rig.open();

    // Choosing noDeviceId selects no input device, leaving the device manager with an empty input
    // name.
    choose (panel.inputDeviceBox, Panel::noDeviceId);
    EXPECT_EQ (rig.shell.deviceManager().getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_EQ (channelBits (openInputs (rig.shell)), "0000000000000000");

    for (const auto& box : panel.slotInputBoxes)
    {
        // Without input channels, every slot box offers only None and is disabled.
        EXPECT_FALSE (box.isEnabled());
        EXPECT_EQ (itemTexts (box).joinIntoString ("|"), "None");
        EXPECT_EQ (box.getSelectedId(), 1);
    }

    // Another interface as input: its own channels, the slot inputs opened on it.
    choose (panel.inputDeviceBox, 2);
    EXPECT_EQ (rig.shell.deviceManager().getAudioDeviceSetup().inputDeviceName, "Interface B");
    EXPECT_EQ (rig.shell.deviceManager().getAudioDeviceSetup().outputDeviceName, "Interface A");
    // The second interface's channels replace the first's in the slot boxes. Slot 0 shows mono 1,
    // only channel 0 opens, and the output stays on the first interface.
    EXPECT_EQ (itemTexts (panel.slotInputBoxes[0]).joinIntoString ("|"), "None|Mono 1: In 1|Mono 2: In 2|Stereo 1-2: In 1 / In 2");
    EXPECT_EQ (panel.slotInputBoxes[0].getSelectedId(), 1000);
    EXPECT_EQ (channelBits (openInputs (rig.shell)), "1000000000000000");
}

TEST (AudioSettingsPanel, WithOneCombinedDeviceTheInputFollowsTheOutput)
{
    PanelRig rig;
    // Set before the panel opens, so the panel builds its boxes in combined mode.
    rig.shell.fakeDevices->separateInputsAndOutputs = false;
    auto& panel = rig.open();
    // In combined mode the input box is disabled, and a change of output moves the input to the
    // same device.
    EXPECT_FALSE (panel.inputDeviceBox.isEnabled());
    EXPECT_TRUE (panel.outputDeviceBox.isEnabled());

    choose (panel.outputDeviceBox, 2);
    const auto setup = rig.shell.deviceManager().getAudioDeviceSetup();
    EXPECT_EQ (setup.outputDeviceName, "Interface B");
    EXPECT_EQ (setup.inputDeviceName, "Interface B");
    EXPECT_EQ (channelBits (openInputs (rig.shell)), "1000000000000000");
    EXPECT_EQ (panel.inputDeviceBox.getText(), "Interface B");
}

TEST (AudioSettingsPanel, ARefusedSetupIsReportedAndThePanelStays)
{
    PanelRig rig;
    auto& panel = rig.open();
    // From now on, opening the first interface fails with this error text.
    rig.shell.fakeDevices->find ("Interface A")->openError = "Device busy";

    choose (panel.bufferSizeBox, 128);
    // Exactly one message box appears, titled Audio Settings, with the device's error text as its
    // message.
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "Audio Settings");
    EXPECT_EQ (rig.environment.messageBoxes[0].message, "Device busy");

    // Still open, showing what the device manager now holds: no open device.
    rig.environment.runPostedWork();
    messagequeue::runPendingMessages();
    // Running posted work and messages shows no close was queued. The same panel remains, with the
    // rate, buffer and slot boxes disabled because no device is open.
    ASSERT_EQ (rig.editor().audioSettingsPanel.get(), &panel);
    EXPECT_FALSE (panel.closeRequested);
    EXPECT_EQ (rig.shell.deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (panel.sampleRateBox.isEnabled());
    EXPECT_FALSE (panel.bufferSizeBox.isEnabled());
    EXPECT_FALSE (panel.slotInputBoxes[0].isEnabled());

    // Another choice that the device accepts opens it again.
    choose (panel.inputDeviceBox, 2);
    // A choice the device accepts opens a device again, re-enables the slot boxes and adds no new
    // message box.
    EXPECT_NE (rig.shell.deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (panel.slotInputBoxes[0].isEnabled());
    EXPECT_EQ (rig.environment.messageBoxes.size(), 1u);
}

TEST (AudioSettingsPanel, AnUnplugWhileOpenRefreshesTheBoxes)
{
    PanelRig rig;
    auto& panel = rig.open();
    ASSERT_EQ (panel.outputDeviceBox.getText(), "Interface A");

    // The unplug notice arrives through the message queue, so pending messages must run before the
    // boxes update.
    rig.shell.fakeDevices->unplug ("Interface A");
    messagequeue::runPendingMessages();

    // The manager fell back to what is left; the boxes list and show only that.
    const auto setup = rig.shell.deviceManager().getAudioDeviceSetup();
    EXPECT_FALSE (itemTexts (panel.outputDeviceBox).contains ("Interface A"));
    EXPECT_FALSE (itemTexts (panel.inputDeviceBox).contains ("Interface A"));
    // The shown texts match the device manager's fallback, or "<< none >>" when a side has no
    // device.
    EXPECT_EQ (panel.outputDeviceBox.getText(), setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : "<< none >>");
    EXPECT_EQ (panel.inputDeviceBox.getText(), setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : "<< none >>");

    if (auto* device = rig.shell.deviceManager().getCurrentAudioDevice())
        EXPECT_EQ (panel.slotInputBoxes[0].getNumItems(), 1 + device->getInputChannelNames().size() + device->getInputChannelNames().size() / 2);
    else
        EXPECT_FALSE (panel.slotInputBoxes[0].isEnabled());

    EXPECT_FALSE (itemTexts (panel.slotInputBoxes[0]).contains ("Mono 1: A"));
}

TEST (AudioSettingsPanel, CancelPutsBackDeviceMuteAndSlotInputs)
{
    PanelRig rig;
    auto& processor = rig.processor();
    // The state Cancel must restore: slot 0 mono on channel index 2, slot 3 on the pair 1-2, and
    // slot 3 switched off.
    processor.setCaptureSlotInput (0, 2, false);
    processor.setCaptureSlotInput (3, 0, true);
    processor.toggleCaptureSlotEnabled (3);
    // Opens the block these slots need before the panel opens: channels 0 to 2.
    rig.editor().applyCurrentSlotInputsToAudioDevice();
    ASSERT_EQ (channelBits (openInputs (rig.shell)), "1110000000000000");
    const auto bufferBefore = rig.shell.deviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples();
    ASSERT_EQ (bufferBefore, 512);

    auto& panel = rig.open();
    choose (panel.bufferSizeBox, 128);
    // A real click on the mute toggle, which mutes the output at once.
    editortest::click (panel.muteOutputToggle, panel.muteOutputToggle.getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (processor.outputMuted.load());
    choose (panel.slotInputBoxes[0], 1);
    choose (panel.slotInputBoxes[3], 1);
    // Slot 1 on mono 4 widens the open block to channels 0 to 3.
    choose (panel.slotInputBoxes[1], 1003);
    ASSERT_EQ (channelBits (openInputs (rig.shell)), "1111000000000000");
    ASSERT_EQ (processor.getCaptureSlotInfo (0).input, -1);

    // Cancel puts back the buffer size, the mute and the slot inputs as they were when the panel
    // opened.
    editortest::click (panel.cancelButton, panel.cancelButton.getLocalBounds().getCentre().toFloat());

    EXPECT_FALSE (processor.outputMuted.load());
    EXPECT_EQ (rig.shell.deviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (processor.getCaptureSlotInfo (0).input, 2);
    EXPECT_TRUE (processor.getCaptureSlotInfo (0).active);
    EXPECT_EQ (processor.getCaptureSlotInfo (1).input, -1);
    EXPECT_EQ (processor.getCaptureSlotInfo (3).input, 0);
    EXPECT_TRUE (processor.getCaptureSlotInfo (3).stereo);
    EXPECT_FALSE (processor.getCaptureSlotInfo (3).enabled) << "a slot switched off stays off";

    // The slot's input channel is open again and mapped.
    EXPECT_EQ (channelBits (openInputs (rig.shell)), "1110000000000000");
    EXPECT_EQ (processor.inputChannelMap[2].load(), 2);
    EXPECT_TRUE (rig.environment.messageBoxes.empty());

    // Closed on the next turn; the state saved is the restored one.
    EXPECT_TRUE (panel.closeRequested);
    // Exactly one job was posted, the close, and running it deletes the panel.
    EXPECT_EQ (rig.environment.runPostedWork(), 1);
    EXPECT_EQ (rig.editor().audioSettingsPanel, nullptr);
    auto saved = standaloneHolder().settings->getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    // The saved setup does not hold the 128 chosen in the panel. If the attribute is missing it
    // reads as 512, which also passes.
    EXPECT_NE (saved->getIntAttribute ("audioDeviceBufferSize", 512), 128);
}

TEST (AudioSettingsPanel, CancelReportsARestoreTheDeviceRefuses)
{
    PanelRig rig;
    auto& panel = rig.open();
    // Both sides move to the second interface and then the first is unplugged, so restoring the
    // first on Cancel must fail.
    choose (panel.outputDeviceBox, 2);
    choose (panel.inputDeviceBox, 2);
    rig.shell.fakeDevices->unplug ("Interface A");
    messagequeue::runPendingMessages();

    panel.cancelButton.onClick();
    // The refused restore is reported once, and the panel still closes on the next turn.
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "Audio Settings");
    EXPECT_EQ (rig.environment.runPostedWork(), 1);
    EXPECT_EQ (rig.editor().audioSettingsPanel, nullptr);
}

TEST (AudioSettingsPanel, OkKeepsTheChangesAndSavesThem)
{
    PanelRig rig;
    auto& panel = rig.open();
    choose (panel.bufferSizeBox, 256);
    choose (panel.slotInputBoxes[2], 2002);

    // OK only requests the close. The panel is deleted by posted work, so the button is not
    // destroyed inside its own click callback.
    editortest::click (panel.okButton, panel.okButton.getLocalBounds().getCentre().toFloat());
    EXPECT_NE (rig.editor().audioSettingsPanel, nullptr) << "deleted on a later turn, not inside its own click";
    rig.environment.runPostedWork();
    EXPECT_EQ (rig.editor().audioSettingsPanel, nullptr);

    EXPECT_EQ (rig.shell.deviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    // The pair 3-4 chosen for slot 2 is stored as first channel index 2.
    EXPECT_EQ (rig.processor().getCaptureSlotInfo (2).input, 2);
    auto saved = standaloneHolder().settings->getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    // OK saves the device setup into the holder's settings, including the 256-sample buffer.
    EXPECT_EQ (saved->getIntAttribute ("audioDeviceBufferSize"), 256);
}

TEST (AudioSettingsPanel, ClosingAndReopeningInOneTurn)
{
    PanelRig rig;
    auto& editor = rig.editor();

    // OK, then SETTINGS again before the posted deletion runs: the new panel stays.
    rig.open().okButton.onClick();
    // Reopening before the deletion runs gives a fresh panel that is not marked for closing. The
    // stale post must leave it in place.
    editor.showStandaloneAudioSettings();
    auto* reopened = editor.audioSettingsPanel.get();
    ASSERT_NE (reopened, nullptr);
    EXPECT_FALSE (reopened->closeRequested);
    rig.environment.runPostedWork();
    EXPECT_EQ (editor.audioSettingsPanel.get(), reopened);
    EXPECT_TRUE (reopened->isVisible());

    // Both buttons in one turn: one deletion, the second post finds nothing.
    reopened->okButton.onClick();
    reopened->cancelButton.onClick();
    // Two posted closes run, but only the first deletes a panel; the second finds nothing to
    // close.
    EXPECT_EQ (rig.environment.runPostedWork(), 2);
    EXPECT_EQ (editor.audioSettingsPanel, nullptr);

    // A device change after the panel went reaches no listener of it.
    rig.shell.fakeDevices->unplug ("Interface B");
    // Nothing happens here, which shows the deleted panel no longer listens to the device manager.
    messagequeue::runPendingMessages();

    // SETTINGS while a panel is open only raises it.
    auto& open = rig.open();
    editor.showStandaloneAudioSettings();
    EXPECT_EQ (editor.audioSettingsPanel.get(), &open);
    // Raising puts the existing panel last among the editor's children, which is the front of the
    // z-order.
    EXPECT_EQ (editor.getNumChildComponents(), editor.getIndexOfChildComponent (&open) + 1);
}

TEST (AudioSettingsPanel, TheEditorGoesWithThePanelOpenAndAClosePending)
{
    PanelRig rig;
    rig.open().okButton.onClick();
    // Destroys the editor while its panel is open and a close is posted.
    rig.shell.editor = nullptr;

    // The posted close still runs and must cope with the editor being gone, as must the device
    // change that follows.
    EXPECT_EQ (rig.environment.runPostedWork(), 1);
    rig.shell.fakeDevices->unplug ("Interface B");
    messagequeue::runPendingMessages();
}

TEST (AudioSettingsPanel, NothingOpensWithoutTheStandaloneHolder)
{
    FakeEditorEnvironment environment;
    // A standalone wrapper without ApplicationWithEditor, so no standalone holder exists, yet the
    // SETTINGS button still shows.
    ScopedStandaloneWrapper standalone;
    Processor processor;
    Editor editor (processor);
    ASSERT_TRUE (editor.settingsButton.isVisible());

    editor.showStandaloneAudioSettings();
    EXPECT_EQ (editor.audioSettingsPanel, nullptr);
    editor.closeStandaloneAudioSettings();
    // Closing when no panel exists posts no work.
    EXPECT_EQ (environment.runPostedWork(), 0);
}

TEST (AudioSettingsPanel, SettingsOpensThePanelAndHidesTheAboutOverlay)
{
    PanelRig rig;
    auto& editor = rig.editor();
    editor.openAboutOverlay();

    // Four timer ticks fade the about overlay in past half opacity.
    for (int i = 0; i < 4; ++i)
        editor.timerCallback();

    ASSERT_TRUE (editor.aboutOverlay.isVisible());
    ASSERT_GT (editor.aboutOverlayAlpha, 0.5f);

    editor.setVisible (true);
    // Clicking SETTINGS opens the panel and hides the overlay at once, setting its alpha to 0 with
    // no fade-out.
    editor.settingsButton.onClick();
    ASSERT_NE (editor.audioSettingsPanel, nullptr);
    EXPECT_FALSE (editor.aboutOverlayOpen);
    EXPECT_EQ (editor.aboutOverlayAlpha, 0.0f);
    EXPECT_FALSE (editor.aboutOverlay.isVisible());

    // The panel covers the whole editor: the footer and header buttons under it get no clicks.
    for (auto* button : { &editor.presetButton, &editor.settingsButton, &editor.helpButton })
    {
        // A hit test at each button's centre must land on the panel or one of its children.
        const auto centre = button->getBounds().getCentre();
        auto* hit = editor.getComponentAt (centre);
        EXPECT_TRUE (hit == editor.audioSettingsPanel.get() || editor.audioSettingsPanel->isParentOf (hit))
            << button->getButtonText();
    }

    // The layout keeps it covering the editor at another scale.
    editor.applyUiScalePreset (Editor::scale200, false);
    // After switching to 200 %, the panel matches the editor's new 1400 x 608 bounds.
    EXPECT_EQ (editor.audioSettingsPanel->getBounds(), juce::Rectangle<int> (0, 0, 1400, 608));
}

//==============================================================================
TEST (AudioSettingsPanel, LayoutAtScaleOneAndTwo)
{
    PanelRig rig;
    auto& panel = rig.open();
    // At 100 % the card is 560 x 195 at (70, 74). The content sits 16 in from its sides and 6 from
    // its top and bottom, giving (86, 80, 528, 183).
    panel.setBounds (0, 0, 700, 304);

    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (70, 74, 560, 195));
    EXPECT_EQ (panel.getContentBounds(), juce::Rectangle<int> (86, 80, 528, 183));
    EXPECT_EQ (panel.okButton.getBounds(), juce::Rectangle<int> (492, 248, 50, 15));
    EXPECT_EQ (panel.cancelButton.getBounds(), juce::Rectangle<int> (550, 248, 64, 15));
    EXPECT_EQ (panel.feedbackLabel.getBounds(), juce::Rectangle<int> (86, 95, 82, 14));
    // The first row holds the feedback label, the mute toggle, the output label and the output
    // box, all 14 high at y 95.
    EXPECT_EQ (panel.muteOutputToggle.getBounds(), juce::Rectangle<int> (177, 95, 154, 14));
    EXPECT_EQ (panel.outputLabel.getBounds(), juce::Rectangle<int> (345, 95, 82, 14));
    EXPECT_EQ (panel.outputDeviceBox.getBounds(), juce::Rectangle<int> (436, 95, 178, 14));

    std::vector<std::pair<juce::Label*, juce::ComboBox*>> rows { { &panel.inputLabel, &panel.inputDeviceBox } };

    for (int slot = 0; slot < Panel::numSlots; ++slot)
        rows.push_back ({ &panel.slotInputLabels[(size_t) slot], &panel.slotInputBoxes[(size_t) slot] });

    rows.push_back ({ &panel.sampleRateLabel, &panel.sampleRateBox });
    rows.push_back ({ &panel.bufferSizeLabel, &panel.bufferSizeBox });

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Rows follow from y 110 at a 15 px pitch (14 high, 1 apart): input device, each slot,
        // sample rate and buffer size. Labels take the 82 px column at x 86, and boxes run from x
        // 177 to the content's right edge at 614.
        const auto y = 110 + 15 * (int) i;
        EXPECT_EQ (rows[i].first->getBounds(), juce::Rectangle<int> (86, y, 82, 14)) << i;
        EXPECT_EQ (rows[i].second->getBounds(), juce::Rectangle<int> (177, y, 437, 14)) << i;
        EXPECT_FLOAT_EQ (rows[i].first->getFont().getHeight(), 10.5f);
        EXPECT_TRUE (rows[i].first->getFont().isBold());
    }

    // 215 = 110 + 15 * 7, so exactly seven rows sit above the buffer size row.
    EXPECT_EQ (panel.bufferSizeBox.getY(), 215);

    // At 200 % every rectangle doubles.
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> atOne;

    for (auto* child : panel.getChildren())
        atOne.push_back ({ child, child->getBounds() });

    panel.setBounds (0, 0, 1400, 608);
    // Every bound at 100 % is an integer, so at exactly twice the size each child's rectangle
    // doubles with no rounding.
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int> (140, 148, 1120, 390));

    for (const auto& [child, bounds] : atOne)
        EXPECT_EQ (child->getBounds(), bounds * 2) << child->getName();

    EXPECT_FLOAT_EQ (panel.inputLabel.getFont().getHeight(), 21.0f);

    // Too narrow a panel still lays out without negative sizes.
    panel.setBounds (0, 0, 100, 40);

    for (auto* child : panel.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST (AudioSettingsPanel, PaintsBackdropCardTitleAndSeparator)
{
    PanelRig rig;
    auto& panel = rig.open();

    for (const auto size : { 1, 2 })
    {
        SCOPED_TRACE (size);
        const auto s = (float) size;
        // The same checks run at 100 % and 200 %, with every expected rectangle scaled by s.
        panel.setBounds (0, 0, 700 * size, 304 * size);
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        RecordingGraphics recording (image);
        juce::Graphics g (recording);
        panel.paint (g);

        // One dimming fill spans the band from y 69 to 274, followed by one card fill and a gold
        // outline rectangle one pixel larger than the card on each side.
        EXPECT_EQ (recording.fillsIn (juce::Colour (0xb8000000), juce::Rectangle<float> (0, 69, 700, 205) * s).size(), 1u);
        EXPECT_EQ (recording.fillsIn (juce::Colour (0x1ff2e8d1), juce::Rectangle<float> (70, 74, 560, 195) * s).size(), 1u);
        EXPECT_EQ (recording.fillsIn (optionsGold, juce::Rectangle<float> (69, 73, 562, 197) * s).size(), 1u);
        // Glyph boxes are the font's size, placed within the title box (86, 80, 528, 16).
        EXPECT_EQ (recording.fillsIn (optionsGold.withAlpha ((juce::uint8) 0xf0), juce::Rectangle<float> (86, 79, 528, 18) * s).size(), 8u);
        // The separator is a 1 px gold band from y 240.5 to 241.5, matched with a small tolerance
        // on its bounds.
        EXPECT_EQ (recording.fillsIn (optionsGold.withAlpha ((juce::uint8) 0x33),
                                      (juce::Rectangle<float> (86, 241 - 0.5f, 528, 1) * s).expanded (0.01f)).size(), 1u);

        // Header and footer stay undimmed.
        EXPECT_EQ (recording.countFills ([&] (const auto& op) { return op.bounds.getY() < 69.0f * s - 1.0f || op.bounds.getBottom() > 274.0f * s + 1.0f; }), 0);
        EXPECT_EQ (image.getPixelAt (10, (int) (30 * s)).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (10, (int) (290 * s)).getAlpha(), 0);
    }
}

TEST (AudioSettingsPanel, EveryBoxAndLabelScalesWithThePanel)
{
    PanelRig rig;
    auto& panel = rig.open();
    // Off, so no tick is drawn and the box is the only fill at its alpha.
    panel.muteOutputToggle.setToggleState (false, juce::dontSendNotification);

    struct Drawn { juce::Rectangle<float> tickBox, muteText, feedbackText; };
    std::map<float, Drawn> drawn;

    for (const auto s : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (s);
        panel.setBounds (0, 0, juce::roundToInt (700 * s), juce::roundToInt (304 * s));
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        RecordingGraphics recording (image);
        juce::Graphics g (recording);
        panel.paintEntireComponent (g, true);

        // The union of all glyph runs of a text drawn bold in the editor font at height * s,
        // giving one box per text.
        const auto runsOf = [&] (const juce::String& text, float height)
        {
            juce::Rectangle<float> all;
            for (const auto& run : recording.findText (text, makeEditorFont (height * s, juce::Font::bold)))
                all = all.isEmpty() ? run : all.getUnion (run);
            return all;
        };

        // The toggle's box is the one fill of its alpha; its text and the labels' are in the panel's fonts.
        const auto boxes = recording.fillsIn (juce::Colours::black.withAlpha ((juce::uint8) 0x8a));
        ASSERT_EQ (boxes.size(), 1u);
        drawn[s] = { boxes[0].bounds, runsOf ("Mute output", 11.5f), runsOf ("Feedback Loop:", 10.5f) };
        ASSERT_FALSE (drawn[s].muteText.isEmpty());
        ASSERT_FALSE (drawn[s].feedbackText.isEmpty());

        // A square box as high as the toggle's row (14 px at 100 %), wholly inside it, the text 24 px to its right.
        const auto toggle = panel.muteOutputToggle.getBounds().toFloat();
        EXPECT_NEAR (toggle.getHeight(), std::round (14.0f * s), 0.01f);
        // The drawn box is the toggle's height minus one, from the half-pixel inset on each side,
        // so a 14 px row gives a 13 px box at 100 %.
        EXPECT_NEAR (drawn[s].tickBox.getWidth(), toggle.getHeight() - 1.0f, 0.01f);
        EXPECT_NEAR (drawn[s].tickBox.getHeight(), toggle.getHeight() - 1.0f, 0.01f);
        EXPECT_NEAR (drawn[s].tickBox.getX(), toggle.getX() + 0.5f, 0.01f);
        EXPECT_TRUE (toggle.contains (drawn[s].tickBox)) << drawn[s].tickBox.toString();
        EXPECT_GE (drawn[s].muteText.getX(), toggle.getX() + std::round (24.0f * s) - 0.5f);
    }

    // Box and text grow with the labels beside them.
    for (const auto s : { 1.5f, 2.0f })
    {
        SCOPED_TRACE (s);
        // Adding back the 1 px inset makes the ratio exact. Toggle heights are round (14 s) = 14,
        // 21 and 28, so at 1.5 the ratio is (20 + 1) / (13 + 1) = 1.5.
        EXPECT_NEAR ((drawn[s].tickBox.getWidth() + 1.0f) / (drawn[1.0f].tickBox.getWidth() + 1.0f), s, 0.01f);
        // Text sizes only need to match s within 10 %, since glyph boxes do not scale exactly.
        EXPECT_NEAR (drawn[s].muteText.getHeight() / drawn[1.0f].muteText.getHeight(), s, 0.1f * s);
        EXPECT_NEAR (drawn[s].feedbackText.getHeight() / drawn[1.0f].feedbackText.getHeight(), s, 0.1f * s);
        EXPECT_NEAR (drawn[s].muteText.getWidth() / drawn[1.0f].muteText.getWidth(), s, 0.1f * s);
    }
}
