#include <gtest/gtest.h>

#include <algorithm>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "EditorFont.h"
#include "FakeEditorEnvironment.h"
#include "RecordingGraphics.h"
#include "StandaloneDevice.h"
#include "StandaloneTestSupport.h"

using namespace standalonetest;

namespace
{
    // Runs refresh ticks until `condition` holds; the number of ticks it took, or -1 after `limit`.
    int ticksUntil (Editor& editor, const std::function<bool()>& condition, int limit = 30)
    {
        for (int tick = 1; tick <= limit; ++tick)
        {
            editor.timerCallback();

            if (condition())
                return tick;
        }

        return -1;
    }

    // The shell's editor made again after the processor changed, as a new window's content would be.
    void reopenEditor (ApplicationWithEditor& shell)
    {
        shell.editor = nullptr;
        shell.editor.reset (dynamic_cast<Editor*> (captureProcessor().createEditorIfNeeded()));
        ASSERT_NE (shell.editor, nullptr);
    }

    std::vector<FakeDeviceSpec> twoInterfaces()
    {
        auto first = makeFakeDevice ("Interface A", 16);
        first.inputChannelNames.set (3, {});   // drivers may leave names empty
        return { first, makeFakeDevice ("Interface B", 8) };
    }
}

TEST (StandaloneDevice, InputMaskIsTheBlockUpToTheHighestSlotChannel)
{
    struct SlotInput { int slot, input; bool stereo; };
    struct Case { const char* name; std::vector<SlotInput> inputs; const char* mask; };
    const Case cases[] {
        { "nothing routed", { { 0, -1, false } }, "0000000000000000" },
        { "mono on 0", { { 0, 0, false } }, "1000000000000000" },
        { "mono on 3", { { 0, 3, false } }, "1111000000000000" },
        { "stereo pair on 14-15", { { 0, -1, false }, { 1, 14, true } }, "1111111111111111" },
        { "mono on 15", { { 0, 15, false } }, "1111111111111111" },
        { "mixed", { { 0, 2, false }, { 2, 6, true }, { 4, 1, false } }, "1111111100000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        for (const auto& in : c.inputs)
            processor.setCaptureSlotInput (in.slot, in.input, in.stereo);

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputChannels.setRange (0, 40, true);
        setup.useDefaultInputChannels = true;
        assignStandaloneInputMaskForSlots (processor, setup);

        EXPECT_EQ (channelBits (setup.inputChannels), c.mask);
        EXPECT_EQ (setup.inputChannels.getHighestBit(), juce::String (c.mask).lastIndexOfChar ('1'));
        EXPECT_FALSE (setup.useDefaultInputChannels);
    }
}

TEST (StandaloneDevice, SignatureNamesDeviceRateBufferAndInputs)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = "In";
    setup.outputDeviceName = "Out";
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    juce::BigInteger inputs;
    inputs.setRange (0, 3, true);
    inputs.setBit (20);

    const auto signature = makeStandaloneDeviceSignature (setup, inputs);
    EXPECT_EQ (signature, "In|Out|" + juce::String (48000.0) + "|256|1110000000000000");

    auto changed = setup;
    changed.sampleRate = 44100.0;
    EXPECT_NE (makeStandaloneDeviceSignature (changed, inputs), signature);
    changed = setup;
    changed.bufferSize = 512;
    EXPECT_NE (makeStandaloneDeviceSignature (changed, inputs), signature);
    inputs.setBit (15);
    EXPECT_NE (makeStandaloneDeviceSignature (setup, inputs), signature);
}

TEST (StandaloneDevice, ActiveInputsWithoutAnOpenDevice)
{
    juce::AudioDeviceManager deviceManager;
    auto& fake = installFakeAudioDevices (deviceManager, { makeFakeDevice ("Interface A", 4) });
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);

    // A bare manager asks for no inputs, so the input side is named here.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = "Interface A";
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    setup.useDefaultInputChannels = false;
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    EXPECT_EQ (channelBits (getActiveStandaloneInputChannels (deviceManager)), "1100000000000000");

    // Refused: no device is open, and the inputs asked for stand in.
    fake.find ("Interface A")->openError = "Device busy";
    setup.inputChannels.setBit (2);
    EXPECT_EQ (deviceManager.setAudioDeviceSetup (setup, true), "Device busy");
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (channelBits (getActiveStandaloneInputChannels (deviceManager)), "1110000000000000");
}

TEST (StandaloneDevice, TheHolderRunsOnTheFakeDevice)
{
    auto device = makeFakeDevice ("Interface A", 4);
    device.sampleRates = { 48000.0 };
    device.bufferSizes = { 64 };
    ApplicationWithEditor shell ({ device });

    auto* open = shell.fakeDevices->openDevice();
    ASSERT_NE (open, nullptr);
    EXPECT_EQ (shell.deviceManager().getCurrentAudioDevice(), open);
    EXPECT_TRUE (open->isPlaying());
    EXPECT_EQ (captureProcessor().getSampleRate(), 48000.0);
    EXPECT_EQ (captureProcessor().currentSampleRate.load(), 48000.0);

    // A block from the device reaches the processor.
    juce::AudioBuffer<float> input (4, 64);
    input.clear();
    input.setSample (0, 10, 0.5f);
    open->renderBlock (input);
    EXPECT_EQ (captureProcessor().inputPeakLevel.load(), 0.5f);
}

TEST (StandaloneDevice, ConstructionOpensTheSlotInputsAndOnlyRecordsTheDevice)
{
    ApplicationWithEditor shell (twoInterfaces());
    auto& processor = captureProcessor();
    processor.setCaptureSlotInput (1, 14, true);
    processor.slotNoiseFloorLearned[0].store (true);
    processor.slotNoiseFloorLearned[1].store (true);

    reopenEditor (shell);
    auto& editor = *shell.editor;

    // A stereo pair on 14-15 opens 0-15.
    auto* device = shell.deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (channelBits (device->getActiveInputChannels()), "1111111111111111");
    EXPECT_EQ (processor.inputChannelMap[15].load(), 15);
    EXPECT_TRUE (editor.lastDeviceSignature.startsWith ("Interface A|Interface A|"));
    EXPECT_TRUE (editor.lastDeviceSignature.endsWith ("|1111111111111111"));

    // The opened inputs changed the channel map, which forgets the floors. Learned again, a new editor on the
    // same device only records it, and the floors stay while nothing changes.
    processor.slotNoiseFloorLearned[0].store (true);
    processor.slotNoiseFloorLearned[1].store (true);
    const auto signature = editor.lastDeviceSignature;
    reopenEditor (shell);
    EXPECT_EQ (shell.editor->lastDeviceSignature, signature);
    EXPECT_TRUE (processor.areActiveNoiseFloorsLearned());
    EXPECT_EQ (shell.editor->learnHintFlash, 0.0f);

    EXPECT_EQ (ticksUntil (*shell.editor, [&] { return ! processor.areActiveNoiseFloorsLearned(); }, 90), -1);
    EXPECT_EQ (shell.editor->learnHintFlash, 0.0f);
    EXPECT_FALSE ((bool) shell.editor->listenButton.getProperties()["forceDimmed"]);
}

TEST (StandaloneDevice, AChangedRateForgetsTheFloorsAndFlashesTheHint)
{
    ApplicationWithEditor shell (twoInterfaces());
    auto& processor = captureProcessor();
    auto& editor = *shell.editor;
    processor.slotNoiseFloorLearned[0].store (true);
    editor.timerCallback();
    ASSERT_FALSE ((bool) editor.listenButton.getProperties()["forceDimmed"]);

    auto setup = shell.deviceManager().getAudioDeviceSetup();
    setup.sampleRate = setup.sampleRate == 48000.0 ? 44100.0 : 48000.0;
    ASSERT_TRUE (shell.deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (processor.slotNoiseFloorLearned[0].load()) << "the same inputs keep the channel map";

    const auto ticks = ticksUntil (editor, [&] { return ! processor.slotNoiseFloorLearned[0].load(); });
    EXPECT_GE (ticks, 1);
    EXPECT_LE (ticks, 30);
    EXPECT_EQ (editor.learnHintFlash, 1.0f);
    EXPECT_TRUE ((bool) editor.listenButton.getProperties()["forceDimmed"]);
    EXPECT_TRUE (editor.lastDeviceSignature.contains ("|" + juce::String (setup.sampleRate) + "|"));
}

TEST (StandaloneDevice, AnUnpluggedDeviceStopsListening)
{
    ApplicationWithEditor shell (twoInterfaces());
    auto& processor = captureProcessor();
    auto& editor = *shell.editor;
    processor.slotNoiseFloorLearned[0].store (true);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    ASSERT_TRUE (processor.captureArmed.load());

    shell.fakeDevices->unplug ("Interface A");
    ASSERT_FALSE (shell.deviceManager().getAudioDeviceSetup().inputDeviceName == "Interface A");

    const auto ticks = ticksUntil (editor, [&] { return ! processor.captureArmed.load(); });
    EXPECT_GE (ticks, 1);
    EXPECT_LE (ticks, 30);
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (editor.learnHintFlash, 1.0f);
    EXPECT_EQ (editor.listenButton.getButtonText(), "LISTEN");
}

TEST (StandaloneDevice, ARefusedSetupShowsAudioFallback)
{
    ApplicationWithEditor shell (twoInterfaces());
    auto& processor = captureProcessor();
    auto& editor = *shell.editor;
    ASSERT_EQ (editor.flashMessage, "READY");

    FakeEditorEnvironment environment;
    shell.fakeDevices->find ("Interface A")->openError = "Device busy";
    processor.setCaptureSlotInput (2, 9, false);
    editor.applyCurrentSlotInputsToAudioDevice();

    EXPECT_EQ (editor.flashMessage, "AUDIO FALLBACK");
    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "AUDIO FALLBACK");
    EXPECT_TRUE (environment.messageBoxes[0].message.contains ("Device busy"));
    EXPECT_EQ (shell.deviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (channelBits (getActiveStandaloneInputChannels (shell.deviceManager())), "1111111111000000");
    EXPECT_EQ (processor.inputChannelMap[9].load(), 9);

    editor.updateControlState();
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("AUDIO FALLBACK   0 / 60   IN "));

    // The error text itself is not shown.
    EXPECT_FALSE (editor.statusLabel.getText().contains ("busy"));
}

TEST (StandaloneDevice, ADeviceThatDeliversNothingIsSaidOnceAndHeldInTheStatus)
{
    ApplicationWithEditor shell (twoInterfaces());
    FakeEditorEnvironment environment;
    auto& editor = *shell.editor;
    auto* device = shell.fakeDevices->openDevice();
    ASSERT_NE (device, nullptr);

    const auto tick = [&] { environment.advanceMs (16.0); editor.timerCallback(); };
    const auto noAudioBoxes = [&] { return environment.countMessageBoxes ("NO AUDIO"); };
    const auto statusSaysNoAudio = [&] { editor.updateControlState(); return editor.statusLabel.getText().startsWith ("NO AUDIO"); };

    // Open and started, no block for the watch's time (the device check runs about every 480 ms): said once.
    for (int i = 0; i < 30 * 9 && noAudioBoxes() == 0; ++i)
        tick();

    // The footer's line, where NO AUDIO and the device's name are painted (empty when it is not).
    const auto paintedNoAudioLine = [&]
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        editortest::RecordingGraphics recording (image);
        juce::Graphics g (recording);
        editor.paintEntireComponent (g, false);
        const auto word = recording.findText ("NO AUDIO", makeEditorFont (9.5f, juce::Font::bold), juce::Colour (0xffe2583e));
        const auto name = recording.findText ("\"Interface A\"", makeEditorFont (9.5f, juce::Font::plain));
        juce::Rectangle<float> line;

        if (word.size() == 1 && name.size() == 1)
            line = word[0].getUnion (name[0]);

        return line;
    };

    ASSERT_EQ (noAudioBoxes(), 1);
    const auto& box = environment.messageBoxes.back();
    EXPECT_EQ (box.message, "The audio device \"Interface A\" delivers no audio.\nChoose another device in SETTINGS.");
    EXPECT_TRUE (statusSaysNoAudio());

    // Painted in the footer left of the preset button for as long as it lasts, at either scale.
    for (const auto preset : { Editor::scale200, Editor::scale100 })
    {
        editor.applyUiScalePreset (preset, false);
        const auto line = paintedNoAudioLine();
        ASSERT_FALSE (line.isEmpty()) << "no NO AUDIO line at scale " << (int) preset;
        EXPECT_TRUE (editor.toScaled ({ 0, 275, 272, 29 }).toFloat().contains (line)) << line.toString();
    }

    for (int i = 0; i < 30 * 8; ++i)
        tick();

    EXPECT_EQ (noAudioBoxes(), 1) << "said once while it stays silent";

    // A block: the status goes back to its usual word at the next check.
    juce::AudioBuffer<float> input (16, 64);
    input.clear();
    device->renderBlock (input);

    for (int i = 0; i < 31; ++i)
        tick();

    EXPECT_FALSE (statusSaysNoAudio());
    EXPECT_TRUE (paintedNoAudioLine().isEmpty());

    // Silent again: said again.
    for (int i = 0; i < 30 * 9 && noAudioBoxes() == 1; ++i)
        tick();

    EXPECT_EQ (noAudioBoxes(), 2);
    EXPECT_TRUE (statusSaysNoAudio());
}

// A device that opens nothing (its sound server does not run) is said at the start, naming it, and again when LEARN
// or LISTEN is pressed, which then start nothing: no learn waits for good without a word. Another device that opens
// ends it, and LEARN then learns.
TEST (StandaloneDevice, ADeviceThatOpensNothingIsSaidAtTheStartAndAtLearnAndListen)
{
    auto devices = twoInterfaces();
    devices[0].openError = "Connection refused";
    ApplicationWithEditor shell (devices);
    FakeEditorEnvironment environment;
    auto& editor = *shell.editor;
    auto& processor = captureProcessor();
    ASSERT_EQ (shell.deviceManager().getCurrentAudioDevice(), nullptr);

    const auto noAudioBoxes = [&] { return environment.countMessageBoxes ("NO AUDIO"); };
    const auto statusSaysNoAudio = [&] { editor.updateControlState(); return editor.statusLabel.getText().startsWith ("NO AUDIO"); };
    const juce::String said ("The audio device \"Interface A\" does not open.\nChoose another device in SETTINGS.");

    // At the first device check (about 480 ms), without waiting for blocks that cannot come.
    ASSERT_GT (ticksUntil (editor, [&] { return noAudioBoxes() > 0; }), 0);
    EXPECT_EQ (environment.messageBoxes.back().message, said);
    EXPECT_TRUE (statusSaysNoAudio());
    EXPECT_EQ (ticksUntil (editor, [&] { return noAudioBoxes() > 1; }, 300), -1) << "said once while it lasts";

    // LEARN: said again; no learn is asked for.
    editor.requestNoiseFloorLearn();
    EXPECT_EQ (noAudioBoxes(), 2);
    EXPECT_EQ (environment.messageBoxes.back().message, said);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);

    // LISTEN with the floors learned: said again; listening stays off.
    processor.slotNoiseFloorLearned[0].store (true);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    EXPECT_EQ (noAudioBoxes(), 3);
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_EQ (editor.listenButton.getButtonText(), "LISTEN");

    // Another device that opens: the status takes its usual word again, and LEARN asks for a learn.
    auto setup = shell.deviceManager().getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Interface B";
    ASSERT_TRUE (shell.deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_GT (ticksUntil (editor, [&] { return ! statusSaysNoAudio(); }), 0);
    editor.requestNoiseFloorLearn();
    EXPECT_EQ (noAudioBoxes(), 3);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), 0);
}

// A take during which the device reports lost input (an overrun) is dropped through the application as it runs, and
// said in a TAKE DROPPED box naming the device, with what helps; the hit after it is taken.
TEST (StandaloneDevice, ATakeTheDeviceLostInputOfIsDroppedAndSaid)
{
    ApplicationWithEditor shell (twoInterfaces());
    FakeEditorEnvironment environment;
    auto& editor = *shell.editor;
    auto& processor = captureProcessor();
    auto* device = shell.fakeDevices->openDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (processor.getCaptureSlotInfo (0).input, 0);
    processor.slotNoiseFloorLearned[0].store (true);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    ASSERT_TRUE (processor.captureArmed.load());

    const auto block = device->getCurrentBufferSizeSamples();
    const auto rate = device->getCurrentSampleRate();
    const auto hit = fixtures::makeDecayingNoiseBurst (1, (int) (0.5 * rate), rate, 0.8f, 0.05, 3);
    const auto takeCount = [&] { const std::lock_guard<std::mutex> lock (processor.samplesLock);
                                 return (int) processor.capturedSamples.size(); };

    // Silence, then the hit from the start of a block, then silence until any take has ended; the device reports a
    // loss before block `lossBlock` (-1: none) and hands that block on cleared.
    const auto play = [&] (int lossBlock)
    {
        const auto blocks = (int) (1.5 * rate) / block;

        for (int n = 0; n < blocks; ++n)
        {
            juce::AudioBuffer<float> input (16, block);
            input.clear();
            const auto offset = (n - 4) * block;

            if (n == lossBlock)
                device->reportLostInput();
            else if (offset >= 0 && offset < hit.getNumSamples())
                input.copyFrom (0, 0, hit, 0, offset, juce::jmin (block, hit.getNumSamples() - offset));

            device->renderBlock (input);
        }
    };

    play (8);
    EXPECT_EQ (takeCount(), 0);
    EXPECT_EQ (processor.takesLostToTheDevice.load(), 1);
    EXPECT_FALSE (processor.hitActive.load());

    const auto droppedBoxes = [&] { return environment.countMessageBoxes ("TAKE DROPPED"); };

    ASSERT_GT (ticksUntil (editor, [&] { return droppedBoxes() > 0; }), 0);
    EXPECT_EQ (environment.messageBoxes.back().message,
               "The audio device \"Interface A\" lost audio during a take: the take was dropped.\n"
               "Choose a larger Buffer size in SETTINGS.");

    // The next hit, nothing lost: taken, and nothing more is said.
    play (-1);
    EXPECT_EQ (takeCount(), 1);
    EXPECT_EQ (ticksUntil (editor, [&] { return droppedBoxes() > 1; }, 60), -1);

    // Two takes lost between two checks: said once, counting them.
    play (8);
    play (9);
    ASSERT_GT (ticksUntil (editor, [&] { return droppedBoxes() > 1; }), 0);
    EXPECT_EQ (environment.messageBoxes.back().message,
               "The audio device \"Interface A\" lost audio during 2 takes: they were dropped.\n"
               "Choose a larger Buffer size in SETTINGS.");
    EXPECT_EQ (takeCount(), 1);
}
