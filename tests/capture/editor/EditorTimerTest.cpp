/*
 * Drives the capture editor through its timer callback and its refresh helpers, and checks the
 * state each one derives from a `Processor`: the status line and its input level, button states,
 * slot meters with peak hold, flashes and overlays that fade, the sliding slot selection, help
 * hints, the preset mark and control sync. Each test builds its own `Processor`, sets it up, and
 * only then builds the `Editor`, because the first refresh in the constructor already shows that
 * state. Only the tests that need time or the mouse create a `FakeEditorEnvironment`, and they
 * advance it explicitly.
 */
#include "CaptureTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"
#include "StandaloneTestSupport.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Calls `timerCallback` `times` times in a row. It moves no fake clock, so only state that
    // changes per tick advances.
    void tick (Editor& editor, int times)
    {
        for (int i = 0; i < times; ++i)
            editor.timerCallback();
    }

    juce::String statusOf (const Editor& editor)
    {
        return editor.statusLabel.getText();
    }

    // Takes on slot 0, then the dimensions set again so the processor finds the matrix full, as after captures.
    void fillMatrix (Processor& processor, int columns, int rows, int takes)
    {
        // Each take gets a distinct first argument (0.10, 0.11, …) and its own index as the last
        // one, so 60 takes with 12 x 5 fill every cell.
        for (int i = 0; i < takes; ++i)
            addTake (processor, 0.1f + 0.01f * (float) i, 0.05f, i);

        processor.setMatrixDimensions (columns, rows);
    }

    float linear (float dB)
    {
        // Converts dB to linear amplitude, for example -20 dB gives 0.1 and -42.3 dB gives about
        // 0.00767.
        return std::pow (10.0f, dB / 20.0f);
    }
}

TEST (CaptureEditorTimer, FormatMeterDb)
{
    struct Case { float dB; const char* text; };
    // A positive value gets a "+" even when it rounds to 0.0, exactly 0 has no sign, and the text
    // is clamped to the range -60 to +12 (-100 shows -60.0, 20 shows +12.0).
    const Case cases[] { { 0.04f, "+0.0" }, { -100.0f, "-60.0" }, { 20.0f, "+12.0" }, { 0.0f, "0.0" },
                         { -6.0f, "-6.0" }, { 3.5f, "+3.5" }, { -42.3f, "-42.3" }, { -60.0f, "-60.0" } };

    for (const auto& c : cases)
        EXPECT_EQ (Editor::formatMeterDb (c.dB), c.text) << c.dB;
}

TEST (CaptureEditorTimer, StatusLine)
{
    {
        SCOPED_TRACE ("full 12 x 5, silent");
        Processor processor;
        fillMatrix (processor, 12, 5, 60);
        Editor editor (processor);
        editor.timerCallback();
        // The status line is the state word, three spaces, takes / cells, three spaces, then the
        // level in dBFS. A silent input sits at the -60 floor.
        EXPECT_EQ (statusOf (editor), "FULL   60 / 60   IN -60.0 dBFS");
    }
    {
        SCOPED_TRACE ("full 3 x 2");
        Processor processor;
        fillMatrix (processor, 3, 2, 6);
        Editor editor (processor);
        // No tick runs here, so this checks the status that the constructor writes.
        EXPECT_TRUE (statusOf (editor).startsWith ("FULL   6 / 6   IN "));
    }
    {
        SCOPED_TRACE ("ready with a level");
        Processor processor;
        fillMatrix (processor, 12, 5, 3);
        processor.slotNoiseFloorLearned[0].store (true);
        arm (processor);
        processor.inputPeakLevel.store (linear (-42.3f));
        Editor editor (processor);
        // Three takes leave the next capture cell at column 0, row 3. A learned floor together
        // with arming makes the editor ready.
        EXPECT_EQ (statusOf (editor), "READY   3 / 60   IN -42.3 dBFS");
        EXPECT_EQ (editor.nextCaptureColumn, 0);
        EXPECT_EQ (editor.nextCaptureRow, 3);
        EXPECT_TRUE (editor.captureReady);
    }
    {
        SCOPED_TRACE ("armed while a hit is captured");
        Processor processor;
        processor.slotNoiseFloorLearned[0].store (true);
        arm (processor);
        processor.hitActive.store (true);
        Editor editor (processor);
        // An active hit turns the word into LISTENING and clears `captureReady` while the slot is
        // still armed.
        EXPECT_TRUE (statusOf (editor).startsWith ("LISTENING   0 / 60"));
        EXPECT_TRUE (editor.captureHitActive);
        EXPECT_FALSE (editor.captureReady);
    }
    {
        SCOPED_TRACE ("idle shows the flash word");
        Processor processor;
        Editor editor (processor);
        EXPECT_TRUE (statusOf (editor).startsWith ("READY   0 / 60"));
        // A flash word replaces the state word, but only from the next tick on.
        editor.flashMessage = "CLEAR TO CHANGE LEAD";
        editor.timerCallback();
        EXPECT_TRUE (statusOf (editor).startsWith ("CLEAR TO CHANGE LEAD   0 / 60"));
    }
}

TEST (CaptureEditorTimer, StatusLevelHoldsANewPeakForTwoRefreshesThenDecays)
{
    Processor processor;
    Editor editor (processor);

    // The first refresh takes the -20 dB peak at once. The second and third hold it, and the
    // fourth moves 32 % of the way to -60: -20 + (-40 × 0.32) = -32.8.
    processor.inputPeakLevel.store (linear (-20.0f));
    editor.updateControlState();
    EXPECT_NEAR (editor.statusInputDb, -20.0f, 1.0e-3f);
    editor.updateControlState();
    editor.updateControlState();
    EXPECT_NEAR (editor.statusInputDb, -20.0f, 1.0e-3f);

    editor.updateControlState();
    EXPECT_NEAR (editor.statusInputDb, -20.0f + (-60.0f + 20.0f) * 0.32f, 1.0e-3f);

    // Close to the target it lands on it.
    for (int i = 0; i < 40; ++i)
        editor.updateControlState();
    // The level lands exactly on -60 and does not approach it forever, so EXPECT_EQ can compare it
    // directly.
    EXPECT_EQ (editor.statusInputDb, -60.0f);
    EXPECT_TRUE (statusOf (editor).endsWith ("IN -60.0 dBFS"));
}

TEST (CaptureEditorTimer, ListenAndButtonStates)
{
    struct Case
    {
        const char* name;
        // `routed` keeps slot 0's input; when it is false, slot 0 gets -1, which means no input.
        bool routed, learned, armed;
        int takes;
        const char* listenText;
        bool listenOn, listenEnabled, dimmed, clearEnabled, exportEnabled;
    };

    // An unlearned floor dims LISTEN but leaves it enabled. Without input, LISTEN is disabled.
    // Clear and export are enabled only in the case that has takes.
    const Case cases[] {
        { "floors to learn", true, false, false, 0, "LISTEN", false, true, true, false, false },
        { "learned", true, true, false, 2, "LISTEN", false, true, false, true, true },
        { "armed", true, true, true, 0, "STOP", true, true, false, false, false },
        { "no active slot", false, false, false, 0, "LISTEN", false, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        if (! c.routed)
            processor.setCaptureSlotInput (0, -1, false);
        processor.slotNoiseFloorLearned[0].store (c.learned);
        for (int i = 0; i < c.takes; ++i)
            addTake (processor, 0.2f, 0.1f, i);
        if (c.armed)
            arm (processor);

        Editor editor (processor);
        editor.timerCallback();
        EXPECT_EQ (editor.listenButton.getButtonText(), c.listenText);
        EXPECT_EQ (editor.listenButton.getToggleState(), c.listenOn);
        EXPECT_EQ (editor.listenButton.isEnabled(), c.listenEnabled);
        EXPECT_EQ ((bool) editor.listenButton.getProperties()["forceDimmed"], c.dimmed);
        EXPECT_EQ (editor.clearButton.isEnabled(), c.clearEnabled);
        EXPECT_EQ (editor.exportButton.isEnabled(), c.exportEnabled);
        // The velocity slider and the retrigger label stay enabled in every case.
        EXPECT_TRUE (editor.velocitySlider.isEnabled());
        EXPECT_TRUE (editor.retriggerLabel.isEnabled());
    }

    // Disarmed by the processor: the button follows at the next refresh.
    Processor processor;
    processor.slotNoiseFloorLearned[0].store (true);
    arm (processor);
    Editor editor (processor);
    ASSERT_EQ (editor.listenButton.getButtonText(), "STOP");
    // The editor does not change the armed flag itself. It mirrors the processor's flag, so the
    // button text and toggle change back at the next tick.
    processor.captureArmed.store (false);
    editor.timerCallback();
    EXPECT_EQ (editor.listenButton.getButtonText(), "LISTEN");
    EXPECT_FALSE (editor.listenButton.getToggleState());
}

TEST (CaptureEditorTimer, SlotMetersFallAndHoldTheirPeak)
{
    Processor processor;
    Editor editor (processor);

    // 0.5 is about -6.02 dB. One tick copies it into both the meter and the hold, starts a
    // 600-tick hold and zeroes the processor's peak, so each peak is read only once.
    processor.slotPeakLevels[1].store (0.5f);
    editor.timerCallback();
    const auto peakDb = 20.0f * std::log10 (0.5f);
    EXPECT_NEAR (editor.slotMeterDb[1], peakDb, 1.0e-4f);
    EXPECT_NEAR (editor.slotPeakHoldDb[1], peakDb, 1.0e-4f);
    EXPECT_EQ (editor.slotPeakHoldTicks[1], 600);
    EXPECT_EQ (processor.slotPeakLevels[1].load(), 0.0f);

    // Silence: the meter falls by 16 % of the distance per tick; the hold stays 600 ticks, then drops.
    editor.timerCallback();
    // About -6.02 + (-53.98 × 0.16), which is about -14.66 dB.
    EXPECT_NEAR (editor.slotMeterDb[1], peakDb + (-60.0f - peakDb) * 0.16f, 1.0e-4f);

    // 599 more ticks count the hold down to 0 without moving it. The next tick drops the hold to
    // -60 and restarts the counter at 600.
    tick (editor, 599);
    EXPECT_NEAR (editor.slotPeakHoldDb[1], peakDb, 1.0e-4f);
    EXPECT_EQ (editor.slotPeakHoldTicks[1], 0);
    editor.timerCallback();
    EXPECT_EQ (editor.slotPeakHoldDb[1], -60.0f);
    EXPECT_EQ (editor.slotPeakHoldTicks[1], 600);

    // Above the ceiling the meter stops at +12.
    processor.slotPeakLevels[4].store (100.0f);
    editor.timerCallback();
    EXPECT_EQ (editor.slotMeterDb[4], 12.0f);
}

TEST (CaptureEditorTimer, CellFlashesAndTheLearnHintFade)
{
    Processor processor;
    Editor editor (processor);
    editor.cellFlash[7] = 1.0f;
    editor.cellFlash[59] = 0.5f;
    editor.learnHintFlash = 1.0f;

    // The learn hint drops from 1 to 0.78 in one tick.
    editor.timerCallback();
    EXPECT_NEAR (editor.learnHintFlash, 0.78f, 1.0e-6f);

    // After 35 ticks, the flash that started at 1.0 is still lit. The one that started at 0.5 and
    // the learn hint are already gone.
    tick (editor, 34);
    EXPECT_GT (editor.cellFlash[7], 0.0f);
    EXPECT_EQ (editor.cellFlash[59], 0.0f);
    EXPECT_EQ (editor.learnHintFlash, 0.0f);

    editor.timerCallback();   // the 36th
    EXPECT_EQ (editor.cellFlash[7], 0.0f);
}

TEST (CaptureEditorTimer, LearnAnimationContentFadesBeforeTheLevel)
{
    Processor processor;
    Editor editor (processor);

    processor.pendingNoiseFloorLearnRequest.store (0);
    editor.timerCallback();
    // A learn request on the selected slot raises the overlay level to 0.42 in one tick, while the
    // content stays at 0 until later ticks.
    EXPECT_NEAR (editor.learnOverlayAmount, 0.42f, 1.0e-6f);
    EXPECT_EQ (editor.learnOverlayContentAmount, 0.0f);

    tick (editor, 20);
    EXPECT_GT (editor.learnOverlayAmount, 0.99f);
    EXPECT_GT (editor.learnOverlayContentAmount, 0.9f);

    // Another slot learning does not animate the selected slot's display.
    processor.pendingNoiseFloorLearnRequest.store (-1);
    // A learn that is running on slot 2 (mask bit 2, target 2) is not a request for selected slot
    // 0, so the overlay starts to close: first the content, then the level.
    processor.learnSamplesRemaining.store (100);
    processor.learnSlotMask.store (1 << 2);
    processor.learnTargetSlot.store (2);
    editor.timerCallback();
    EXPECT_LT (editor.learnOverlayContentAmount, 0.9f);
    EXPECT_GT (editor.learnOverlayAmount, 0.99f) << "the level holds while the content fades";

    tick (editor, 60);
    EXPECT_EQ (editor.learnOverlayContentAmount, 0.0f);
    EXPECT_EQ (editor.learnOverlayAmount, 0.0f);
}

TEST (CaptureEditorTimer, NewlyLearnedFloorFlashesOnceAndASlotChangeDoesNot)
{
    fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;
    Processor processor;
    processor.setCaptureSlotInput (1, 1, false);
    Editor editor (processor);
    editor.timerCallback();
    // -9999 means that no floor value has flashed yet.
    EXPECT_EQ (editor.noiseFloorFlashValue, -9999);

    processor.slotNoiseFloorDb[0].store (-61.5f);
    processor.slotNoiseFloorLearned[0].store (true);
    editor.timerCallback();
    EXPECT_EQ (editor.noiseFloorFlash, 1.0f);
    // A newly learned -61.5 dB floor starts a full flash and is stored rounded to -62.
    EXPECT_EQ (editor.noiseFloorFlashValue, -62);
    editor.timerCallback();
    // One tick later the flash has decayed to 0.84, and 30 ticks after that it is at 0.
    EXPECT_NEAR (editor.noiseFloorFlash, 0.84f, 1.0e-6f);
    tick (editor, 30);
    EXPECT_EQ (editor.noiseFloorFlash, 0.0f);

    processor.slotNoiseFloorDb[1].store (-50.0f);
    processor.slotNoiseFloorLearned[1].store (true);
    // Selecting a slot that already has a learned floor records its slot and value without
    // flashing, so only a floor learned while the slot is shown flashes.
    editor.selectCaptureSlot (1);
    editor.timerCallback();
    EXPECT_EQ (editor.noiseFloorFlash, 0.0f);
    EXPECT_EQ (editor.noiseFloorFlashSlot, 1);
    EXPECT_EQ (editor.noiseFloorFlashValue, -50);
}

TEST (CaptureEditorTimer, SelectionSlidesOver430MillisecondsAndEases)
{
    FakeEditorEnvironment environment;
    Processor processor;
    processor.setCaptureSlotInput (2, 2, false);
    Editor editor (processor);

    editor.selectCaptureSlot (2);
    EXPECT_EQ (editor.selectedSlot, 2);
    EXPECT_EQ (editor.previousSelectedSlot, 0);
    // Selecting a slot also tells the processor which slot to display.
    EXPECT_EQ (processor.displaySlot.load(), 2);

    environment.advanceMs (215.0);
    editor.timerCallback();
    // At 215 of 430 ms the slide progress is 0.5. The selection amounts are 0.16 and 0.84, and the
    // previous slot is kept until the slide ends.
    EXPECT_NEAR (editor.slotSlideProgress, 0.5f, 1.0e-6f);
    EXPECT_NEAR (editor.slotSelectAmount[2], 0.16f, 1.0e-6f);
    EXPECT_NEAR (editor.slotSelectAmount[0], 0.84f, 1.0e-6f);
    EXPECT_EQ (editor.previousSelectedSlot, 0);

    // 515 ms is past the end, so progress clamps to 1 and the new slot becomes the previous one.
    environment.advanceMs (300.0);
    editor.timerCallback();
    EXPECT_EQ (editor.slotSlideProgress, 1.0f);
    EXPECT_EQ (editor.previousSelectedSlot, 2);

    tick (editor, 40);
    EXPECT_EQ (editor.slotSelectAmount[2], 1.0f);
    EXPECT_EQ (editor.slotSelectAmount[0], 0.0f);
}

TEST (CaptureEditorTimer, ASlotWithoutInputHandsTheSelectionToTheFirstThatHasOne)
{
    FakeEditorEnvironment environment;
    Processor processor;
    processor.setCaptureSlotInput (1, 3, false);
    processor.setCaptureSlotInput (3, 5, true);
    Editor editor (processor);
    editor.selectCaptureSlot (3);
    ASSERT_EQ (editor.selectedSlot, 3);

    processor.setCaptureSlotInput (3, -1, false);
    editor.timerCallback();
    // Slot 3 lost its input, so the selection moves to the lowest-indexed slot that still has one,
    // here slot 0.
    EXPECT_EQ (editor.selectedSlot, 0);

    processor.setCaptureSlotInput (0, -1, false);
    editor.timerCallback();
    EXPECT_EQ (editor.selectedSlot, 1);

    // With no input anywhere the selection stays.
    processor.setCaptureSlotInput (1, -1, false);
    editor.timerCallback();
    EXPECT_EQ (editor.selectedSlot, 1);

    // A selection outside the slots is corrected.
    processor.setCaptureSlotInput (4, 0, false);
    editor.selectedSlot = 9;
    editor.timerCallback();
    // Index 9 is out of range, so it is corrected to slot 4, the only slot with input.
    EXPECT_EQ (editor.selectedSlot, 4);
}

TEST (CaptureEditorTimer, AboutOverlayFadesInAndOut)
{
    Processor processor;
    Editor editor (processor);

    editor.aboutOverlayOpen = true;
    editor.timerCallback();
    // One tick gives an alpha of 0.22. The overlay becomes visible as soon as the alpha is above 0
    // and is hidden only once the alpha reaches 0.
    EXPECT_NEAR (editor.aboutOverlayAlpha, 0.22f, 1.0e-6f);
    EXPECT_TRUE (editor.aboutOverlay.isVisible());

    tick (editor, 40);
    editor.aboutOverlayOpen = false;
    editor.timerCallback();
    EXPECT_LT (editor.aboutOverlayAlpha, 0.7f);
    EXPECT_TRUE (editor.aboutOverlay.isVisible()) << "visible while it fades";

    tick (editor, 20);
    EXPECT_EQ (editor.aboutOverlayAlpha, 0.0f);
    EXPECT_FALSE (editor.aboutOverlay.isVisible());
}

TEST (CaptureEditorTimer, HelpModeFeedsTheMouseEveryTick)
{
    FakeEditorEnvironment environment;
    Processor processor;
    processor.uiScalePreset = 1;
    Editor editor (processor);

    environment.moveMouseTo (editor, { 300.0f, 150.0f });
    editor.timerCallback();
    EXPECT_EQ (editor.helpHintPosition, juce::Point<float>());

    editor.helpModeEnabled = true;
    editor.timerCallback();
    // Preset 1 divides the mouse position by 1.5 (300, 150 becomes 200, 100). The hint position is
    // fed only while help mode is on.
    EXPECT_EQ (editor.helpHintPosition, juce::Point<float> (200.0f, 100.0f));
}

TEST (CaptureEditorTimer, PresetButtonMarksAChangeAtTheNextCheck)
{
    fixtures::ScopedTempHome home;
    standalonetest::ScopedStandaloneWrapper standalone;
    Processor processor;
    Editor editor (processor);
    ASSERT_TRUE (editor.presetButton.isVisible());

    processor.setMatrixDimensions (6, 5);
    // The preset is compared once every 30 ticks: 29 ticks leave the name unchanged, and the 30th
    // adds " *".
    tick (editor, 29);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");
    editor.timerCallback();
    EXPECT_TRUE (editor.presetModified);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT *");

    // Undone: the mark goes at the next check.
    processor.setMatrixDimensions (12, 5);
    tick (editor, 30);
    EXPECT_FALSE (editor.presetModified);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");

    // Takes are not part of a preset.
    addTake (processor, 0.3f, 0.1f, 0);
    tick (editor, 30);
    EXPECT_FALSE (editor.presetModified);
}

TEST (CaptureEditorTimer, SyncFromProcessorReloadsTheControlsWithoutTheirHandlers)
{
    Processor processor;
    Editor editor (processor);

    processor.setMatrixDimensions (4, 3);
    processor.retriggerMs = 250;
    // Preset 7 resizes the editor to a width of 1400, but the processor's stored value is not
    // changed.
    processor.uiScalePreset = 7;
    processor.slotNoiseFloorLearned[0].store (true);
    arm (processor);

    editor.syncEditorControlsFromProcessor();
    EXPECT_EQ (editor.velocitySlider.getValue(), 4.0);
    EXPECT_EQ (editor.roundRobinSlider.getValue(), 3.0);
    EXPECT_EQ (editor.retriggerSlider.getValue(), 250.0);
    // The toggle is set without notification, so LISTEN's handler never runs and the capture stays
    // armed.
    EXPECT_TRUE (editor.listenButton.getToggleState());
    EXPECT_EQ (editor.getWidth(), 1400);
    EXPECT_EQ (processor.uiScalePreset, 7) << "applied, not stored";
    EXPECT_TRUE (processor.captureArmed.load()) << "no LISTEN handler ran";
}

TEST (CaptureEditorTimer, WithoutAHolderTheDeviceStepsDoNothing)
{
    standalonetest::ScopedStandaloneWrapper standalone;
    Processor processor;
    processor.slotNoiseFloorLearned[0].store (true);
    Editor editor (processor);

    // With the standalone wrapper but no device holder, these steps write no device signature,
    // keep the learned floor and leave the flash word at READY.
    editor.applyCurrentSlotInputsToAudioDevice();
    editor.syncStandaloneAudioDeviceState (true);
    tick (editor, 60);
    EXPECT_TRUE (editor.lastDeviceSignature.isEmpty());
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (editor.flashMessage, "READY");
}
