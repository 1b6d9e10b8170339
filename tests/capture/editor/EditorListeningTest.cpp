/*
 * Tests the inline name field of the capture slots, slot selection, the RETRIGGER, VELOCITY and
 * ROUND ROBIN sliders, and the device check made when LISTEN is pressed. Each test builds a
 * Processor and an Editor on it and calls the editor's handlers directly. The rename helper opens
 * the field for a slot, puts text in it and commits, as typing and Return would. Results are read
 * back from the processor's stored names, matrix size, retrigger values and armed flag, and from
 * the editor's own fields. The last test runs inside a standalone application shell with a fake
 * device, so the sample rate can change under the editor.
 */
#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "EditorFont.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"
#include "StandaloneTestSupport.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Types `text` into the open name field and presses Return.
    void rename (Editor& editor, int slot, const juce::String& text)
    {
        // A failing ASSERT here returns only from this helper; the calling test goes on and
        // reports its own expectations.
        editor.beginSlotNameEdit (slot);
        ASSERT_TRUE (editor.slotNameEditor.isVisible());
        // The text is set without notification, so only the commit below stores the name.
        editor.slotNameEditor.setText (text, juce::dontSendNotification);
        editor.commitSlotNameEdit();
    }
}

TEST (CaptureEditorListening, SlotNamesAreTrimmedDefaultedAndKeptApart)
{
    struct Case
    {
        // name labels the case for SCOPED_TRACE, slot is the 0-based index being renamed,
        // otherNames are stored on other slots first, and stored is the expected result.
        const char* name;
        int slot;
        const char* typed;
        std::vector<std::pair<int, const char*>> otherNames;
        const char* stored;
    };

    // Worked cases. ' sl3 ' trims to 'sl3', which matches slot index 2's legacy default and
    // becomes SLOT3. An empty or blank entry takes SLOT plus the 1-based slot number. 'kick'
    // clashes with 'KICK' regardless of case and becomes 'kick_2'. An empty entry for index 1
    // gives SLOT2, which clashes with 'slot2' and becomes SLOT2_2. 'SL2' typed into index 0 is
    // kept as it is. A slot is not compared with itself, and the suffixed result is not compared
    // again.
    const Case cases[] {
        { "trimmed legacy default", 2, " sl3 ", {}, "SLOT3" },
        { "case-only duplicate", 1, "kick", { { 0, "KICK" } }, "kick_2" },
        { "empty", 0, "", {}, "SLOT1" },
        { "blank", 4, "   \t", {}, "SLOT5" },
        { "legacy name of another slot is a name", 0, "SL2", {}, "SL2" },
        { "kept as typed inside", 3, "  Hi Hat  ", {}, "Hi Hat" },
        { "own old name is no clash", 0, "slot1", {}, "slot1" },
        { "suffix appended once, not compared again", 2, "kick", { { 0, "KICK" }, { 1, "KICK_3" } }, "kick_3" },
        { "default that clashes", 1, "", { { 0, "slot2" } }, "SLOT2_2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so names from one case never reach the next.
        Processor processor;
        for (const auto& [slot, name] : c.otherNames)
            processor.captureSlots[(size_t) slot].name = name;

        Editor editor (processor);
        rename (editor, c.slot, c.typed);

        EXPECT_EQ (processor.captureSlots[(size_t) c.slot].name.get(), c.stored);
        // A commit closes the field, leaving no slot being edited.
        EXPECT_EQ (editor.slotNameEditIndex, -1);
        EXPECT_FALSE (editor.slotNameEditor.isVisible());
    }
}

TEST (CaptureEditorListening, NameFieldSitsOverTheRowAndEscapeKeepsTheName)
{
    for (const auto& [preset, scale] : { std::pair<int, float> { 0, 1.0f }, std::pair<int, float> { 1, 1.5f }, std::pair<int, float> { 2, 2.0f } })
    {
        SCOPED_TRACE (scale);
        Processor processor;
        processor.uiScalePreset = preset;
        processor.captureSlots[3].name = "Tom";
        Editor editor (processor);

        editor.beginSlotNameEdit (3);
        // Logical field rectangle for slot 3: x 79, y 76 + 3 x 39 + 9 = 202, size 186 x 24. At 1.5
        // it becomes 118.5, 303, 279 x 36, whose smallest integer container is (118, 303, 280,
        // 36).
        const juce::Rectangle<float> logical { 79.0f, 76.0f + 39.0f * 3.0f + 9.0f, 186.0f, 24.0f };
        EXPECT_EQ (editor.slotNameEditor.getBounds(), (logical * scale).getSmallestIntegerContainer());
        EXPECT_EQ (editor.slotNameEditor.getText(), "Tom");
        EXPECT_TRUE (editor.slotNameEditor.getFont().isBold());
        // The font is bold and 13 logical units high at every scale.
        EXPECT_FLOAT_EQ (editor.slotNameEditor.getFont().getHeight(), 13.0f * scale);
        EXPECT_EQ (editor.slotNameEditIndex, 3);

        // Escape: the field goes, the stored name stays.
        editor.slotNameEditor.setText ("Floor", juce::dontSendNotification);
        // Cancelling hides the field and drops the typed 'Floor'.
        editor.cancelSlotNameEdit();
        EXPECT_EQ (editor.slotNameEditIndex, -1);
        EXPECT_FALSE (editor.slotNameEditor.isVisible());
        EXPECT_EQ (processor.captureSlots[3].name.get(), "Tom");

        // A second commit (the field losing its focus as it hides) does nothing.
        editor.commitSlotNameEdit();
        // No slot is being edited any more, so the late commit has nothing to store.
        EXPECT_EQ (processor.captureSlots[3].name.get(), "Tom");
    }

    // Slots outside 0..4 open nothing.
    Processor processor;
    Editor editor (processor);
    // Only indices 0 to 4 open the field, so both calls leave it closed.
    editor.beginSlotNameEdit (5);
    editor.beginSlotNameEdit (-1);
    EXPECT_EQ (editor.slotNameEditIndex, -1);
    EXPECT_FALSE (editor.slotNameEditor.isVisible());
}

TEST (CaptureEditorListening, NameFieldFollowsTheStoredNameAndItsOwnSlot)
{
    Processor processor;
    // Gives slot 2 an input, so that it can be selected below.
    processor.setCaptureSlotInput (2, 3, false);
    Editor editor (processor);

    editor.beginSlotNameEdit (0);

    // A name stored meanwhile (a preset load) replaces the text of a field that does not have the focus.
    processor.captureSlots[0].name = "Kick In";
    // The refresh copies the stored name into the field, which has no keyboard focus in this test.
    editor.updateControlState();
    EXPECT_EQ (editor.slotNameEditor.getText(), "Kick In");

    // Selecting another slot while editing places the field again with the slot being edited.
    FakeEditorEnvironment environment;
    editor.slotNameEditor.setText ("typed", juce::dontSendNotification);
    // The selection moves to slot 2, but the edit stays on slot 0, and the typed text is replaced
    // by slot 0's stored name.
    editor.selectCaptureSlot (2);
    EXPECT_EQ (editor.selectedSlot, 2);
    EXPECT_EQ (editor.slotNameEditIndex, 0);
    EXPECT_EQ (editor.slotNameEditor.getText(), "Kick In");
    // Still slot 0's row: y 76 + 9 = 85.
    EXPECT_EQ (editor.slotNameEditor.getBounds(), juce::Rectangle<int> (79, 85, 186, 24));

    // A resize places it again too.
    processor.uiScalePreset = 2;
    // The tick applies preset 2 and lays out again, doubling the field to (158, 170, 372, 48).
    editor.timerCallback();
    EXPECT_EQ (editor.slotNameEditor.getBounds(), juce::Rectangle<int> (158, 170, 372, 48));
}

TEST (CaptureEditorListening, ClicksOnTheSlotBeingRenamedKeepTheTypedName)
{
    // Clicks on the selected slot's row, S, M, lead star and meter only point the display at it.
    using Bounds = decltype (Editor::slotRowBounds) Editor::*;
    // Pointers to the editor's per-slot bounds arrays; index 0 below takes slot 0's rectangle from
    // each.
    const std::pair<const char*, Bounds> targets[] {
        { "row", &Editor::slotRowBounds },
        { "solo", &Editor::soloButtonBounds },
        { "mute", &Editor::muteButtonBounds },
        { "lead star", &Editor::leadStarBounds },
        { "meter", &Editor::slotMeterBounds },
    };

    for (const auto& [name, bounds] : targets)
    {
        SCOPED_TRACE (name);
        FakeEditorEnvironment environment;
        Processor processor;
        processor.captureSlots[0].name = "Kick";
        Editor editor (processor);

        editor.beginSlotNameEdit (0);
        editor.slotNameEditor.setText ("Kick In", juce::dontSendNotification);
        environment.advanceMs (1000.0);
        // The click lands on the centre of slot 0's part of that control.
        editortest::click (editor, (editor.*bounds)[0].toFloat().getCentre());

        EXPECT_EQ (editor.selectedSlot, 0);
        EXPECT_EQ (editor.slotNameEditIndex, 0);
        EXPECT_EQ (editor.slotNameEditor.getText(), "Kick In");

        // The typed text survived the click and is stored on commit.
        editor.commitSlotNameEdit();
        EXPECT_EQ (processor.captureSlots[0].name.get(), "Kick In");
    }
}

TEST (CaptureEditorListening, SelectingASlot)
{
    FakeEditorEnvironment environment;
    Processor processor;
    processor.setCaptureSlotInput (3, 5, false);
    Editor editor (processor);
    // Progress starts at 1, so a new slide can be seen resetting it to 0.
    editor.slotSlideProgress = 1.0f;

    // A slot without input is ignored.
    editor.selectCaptureSlot (1);
    EXPECT_EQ (editor.selectedSlot, 0);
    EXPECT_EQ (editor.slotSlideProgress, 1.0f);

    environment.nowMs = 5000.0;
    // Selecting a new slot records the old one, points the processor's display at the new one, and
    // starts a slide at the fake clock's time.
    editor.selectCaptureSlot (3);
    EXPECT_EQ (editor.selectedSlot, 3);
    EXPECT_EQ (editor.previousSelectedSlot, 0);
    EXPECT_EQ (processor.displaySlot.load(), 3);
    EXPECT_EQ (editor.slotSlideStartMs, 5000.0);
    EXPECT_EQ (editor.slotSlideProgress, 0.0f);

    // Reselecting the selected slot does not restart the slide.
    environment.nowMs = 5200.0;
    editor.slotSlideProgress = 0.4f;
    processor.displaySlot.store (0);
    // The slide keeps its start and progress, but the display slot is written again, from 0 back
    // to 3.
    editor.selectCaptureSlot (3);
    EXPECT_EQ (editor.slotSlideStartMs, 5000.0);
    EXPECT_EQ (editor.slotSlideProgress, 0.4f);
    EXPECT_EQ (editor.previousSelectedSlot, 0);
    EXPECT_EQ (processor.displaySlot.load(), 3);

    // Out-of-range requests are clamped: 9 asks for slot 5, which has no input.
    editor.selectCaptureSlot (9);
    EXPECT_EQ (editor.selectedSlot, 3);
    // -4 clamps to index 0, which can be selected here.
    editor.selectCaptureSlot (-4);
    EXPECT_EQ (editor.selectedSlot, 0);
}

TEST (CaptureEditorListening, Steppers)
{
    Processor processor;
    prepare (processor, 48000.0, 2);
    Editor editor (processor);

    // RETRIGGER writes both the time and the samples at the current rate.
    editor.retriggerSlider.setValue (80.0, juce::sendNotificationSync);
    // Moving through 80 makes 70 a change. JUCE sliders notify only when the value changes, and 70
    // is where the mouse tests find RETRIGGER at the start.
    editor.retriggerSlider.setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.retriggerMs, 70);
    // The sample count follows the rate: 70 ms at 48000 Hz is 0.07 x 48000 = 3360.
    EXPECT_EQ (processor.retriggerSamples.load(), 3360);
    EXPECT_EQ (editor.retriggerSlider.getInterval(), 10.0);

    // Values stop at the limits.
    editor.retriggerSlider.setValue (5.0, juce::sendNotificationSync);
    // RETRIGGER clamps to 20..500 ms, which is 960 and 24000 samples at 48000 Hz.
    EXPECT_EQ (processor.retriggerMs, 20);
    EXPECT_EQ (processor.retriggerSamples.load(), 960);
    editor.retriggerSlider.setValue (900.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.retriggerMs, 500);
    EXPECT_EQ (processor.retriggerSamples.load(), 24000);
    // 40 velocity columns clamp to 12, and 0 round-robin rows clamp to 1.
    editor.velocitySlider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.matrixColumns.load(), 12);
    editor.roundRobinSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.matrixRows.load(), 1);
    editor.roundRobinSlider.setValue (5.0, juce::sendNotificationSync);

    // VELOCITY from 12 to 3 with 20 takes: 3 x 5 = 15 cells, full, listening stops.
    for (int i = 0; i < 20; ++i)
        addTake (processor, 0.1f + 0.01f * (float) i, 0.05f, i);

    // Slot 0's floor counts as learned, so LISTEN can arm. The toggle is set first, as a click
    // would set it before the handler runs.
    processor.slotNoiseFloorLearned[0].store (true);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    ASSERT_TRUE (processor.captureArmed.load());

    // 3 columns x 5 rows = 15 cells, all filled by the 20 takes, so the matrix is full and the
    // processor disarms.
    editor.velocitySlider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.matrixColumns.load(), 3);
    EXPECT_EQ (processor.matrixRows.load(), 5);
    EXPECT_EQ (processor.getCaptureStats().filledCells, 15);
    EXPECT_TRUE (processor.matrixFull.load());
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_EQ (editor.listenButton.getButtonText(), "LISTEN");
    // The status leads with FULL, followed by the filled and total cell counts.
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("FULL   15 / 15"));
}

TEST (CaptureEditorListening, ListenChecksTheDeviceFirst)
{
    // The floors were learned on the device in use; its rate changes and LISTEN is pressed before any tick.
    standalonetest::ApplicationWithEditor shell ({ standalonetest::makeFakeDevice ("Interface A", 4) });
    auto& processor = standalonetest::captureProcessor();
    auto& editor = *shell.editor;
    processor.slotNoiseFloorLearned[0].store (true);
    // One tick while the original rate is in use; the change below then happens with no tick
    // between it and the LISTEN press.
    editor.timerCallback();

    auto setup = shell.deviceManager().getAudioDeviceSetup();
    // Swapping between 48000 and 44100 always picks a rate other than the current one.
    setup.sampleRate = setup.sampleRate == 48000.0 ? 44100.0 : 48000.0;
    // JUCE's setAudioDeviceSetup returns an empty error string on success.
    ASSERT_TRUE (shell.deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    // Changing the rate alone leaves the learned flag set; only the LISTEN press finds the change.
    ASSERT_TRUE (processor.slotNoiseFloorLearned[0].load());

    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();

    // The press drops the learned floor, does not arm, releases the toggle and flashes the learn
    // hint.
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_FALSE (editor.listenButton.getToggleState());
    EXPECT_EQ (editor.learnHintFlash, 1.0f);

    // Learned again on the new rate, the same click arms.
    processor.slotNoiseFloorLearned[0].store (true);
    // The flash is reset, so the check below shows that an arming press does not raise it.
    editor.learnHintFlash = 0.0f;
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    EXPECT_TRUE (processor.captureArmed.load());
    EXPECT_EQ (editor.learnHintFlash, 0.0f);
}
