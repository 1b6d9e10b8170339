/*
 * Drives the capture editor with synthetic mouse events and checks what each click, drag, hover or
 * help hint does to the processor and to the editor's fields. MouseRig owns a
 * FakeEditorEnvironment, a Processor and an Editor built at a chosen scale preset. Its helpers
 * take points in logical units and multiply them by the preset's scale, so one set of coordinates
 * serves every preset. Each click first moves the fake clock on, which decides whether two clicks
 * form a double click. The free point helpers give the logical centres of each slot's controls,
 * whose rows lie 39 units apart.
 */
#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Held through the environment's modifiers to add slots to the solo set.
    const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };

    // Members are built in declaration order and destroyed in reverse, so the editor goes before
    // the processor it was built on and before the environment.
    struct MouseRig
    {
        explicit MouseRig (int preset = 0)
        {
            // Stored before the editor exists, so the editor opens at this preset.
            processor.uiScalePreset = preset;
            editor = std::make_unique<Editor> (processor);
            scale = Editor::scaleForPreset (preset);
        }

        // A click at a logical point, as the framework delivers it in pixels.
        void click (juce::Point<float> logical, double afterMs = 500.0)
        {
            // The default 500 ms gap is longer than the 360 ms double-click window seen in the
            // gain test, so back-to-back clicks count as single clicks unless a shorter gap is
            // passed.
            environment.advanceMs (afterMs);
            editortest::click (*editor, logical * scale);
        }

        // Press, drag and release leave the clock alone, so a press made right after another
        // shares its time.
        void press (juce::Point<float> logical) { editortest::mouseDown (*editor, logical * scale); }
        void dragTo (juce::Point<float> from, juce::Point<float> logical)
        {
            editortest::mouseDrag (*editor, from * scale, logical * scale);
        }
        void release (juce::Point<float> logical) { editortest::mouseUp (*editor, logical * scale); }

        juce::Point<float> cellCentre (int column, int row) const
        {
            // Takes the centre of a matrix cell from the editor's own cell geometry, so tests do
            // not hard-code the matrix layout. It is used only at preset 0, where logical and
            // pixel points agree.
            return editor->getCellBounds (editor->matrixBounds, column, row).getCentre();
        }

        FakeEditorEnvironment environment;
        Processor processor;
        std::unique_ptr<Editor> editor;
        float scale = 1.0f;
    };

    // The solo and mute buttons of slot 0 sit at y 83, and each further slot is 39 lower; slot 1's
    // solo sits at (122, 122).
    juce::Point<float> soloCentre (int slot) { return { 122.0f, 83.0f + 39.0f * (float) slot }; }
    juce::Point<float> muteCentre (int slot) { return { 132.0f, 83.0f + 39.0f * (float) slot }; }
    // The gain bar's line is 21 units below the solo row; the name's centre is 10.5 units below
    // it.
    juce::Point<float> gainAt (int slot, float x) { return { x, 104.0f + 39.0f * (float) slot }; }
    juce::Point<float> nameCentre (int slot) { return { 100.0f, 93.5f + 39.0f * (float) slot }; }
}

TEST (CaptureEditorMouse, StepperClicksStepByTheirThirds)
{
    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        MouseRig rig (preset);
        // Points at 31%, 50% and 70% of the 68-unit stepper from x 7: 28.08 is in the left third,
        // 41 in the middle and 54.6 in the right third.
        const auto left = juce::Point<float> (7.0f + 0.31f * 68.0f, 170.0f);
        const auto middle = juce::Point<float> (7.0f + 0.5f * 68.0f, 170.0f);
        const auto right = juce::Point<float> (7.0f + 0.7f * 68.0f, 170.0f);

        // From 70 ms, one left click steps down by the 10 ms interval to 60. The middle does
        // nothing, and two right clicks reach 80.
        rig.click (left);
        EXPECT_EQ (rig.processor.retriggerMs, 60);
        rig.click (middle);
        EXPECT_EQ (rig.processor.retriggerMs, 60);
        rig.click (right);
        rig.click (right);
        EXPECT_EQ (rig.processor.retriggerMs, 80);

        // Values stop at the limits.
        for (int i = 0; i < 60; ++i)
            rig.click (right);
        // Sixty 10 ms steps overshoot both ends, which clamp at 500 and 20 ms.
        EXPECT_EQ (rig.processor.retriggerMs, 500);
        for (int i = 0; i < 60; ++i)
            rig.click (left);
        EXPECT_EQ (rig.processor.retriggerMs, 20);

        // VELOCITY and ROUND ROBIN by one.
        rig.click ({ 10.0f, 210.0f });
        // A left click on VELOCITY takes 12 columns to 11. Right and then left on ROUND ROBIN go
        // from 4 rows to 5 and back.
        EXPECT_EQ (rig.processor.matrixColumns.load(), 11);
        rig.click ({ 70.0f, 250.0f });
        EXPECT_EQ (rig.processor.matrixRows.load(), 5);
        rig.click ({ 10.0f, 250.0f });
        EXPECT_EQ (rig.processor.matrixRows.load(), 4);
    }

    // A disabled stepper lets the click through.
    MouseRig rig;
    rig.editor->retriggerSlider.setEnabled (false);
    // handleStepperClick returns false for a disabled slider, which leaves the click to others and
    // the value at 70.
    EXPECT_FALSE (rig.editor->handleStepperClick ({ 10.0f, 170.0f }, rig.editor->retriggerStepperBounds, rig.editor->retriggerSlider));
    EXPECT_EQ (rig.processor.retriggerMs, 70);
}

TEST (CaptureEditorMouse, SoloAndMute)
{
    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        MouseRig rig (preset);
        auto& slots = rig.processor.captureSlots;

        // Gives slots 1 to 3 inputs; slot 4 has none.
        for (int slot = 1; slot < 4; ++slot)
            rig.processor.setCaptureSlotInput (slot, slot, false);

        // Three slots soloed with Ctrl held, then a plain click on a fourth: only that one.
        rig.environment.modifiers = ctrl;
        // With Ctrl held, each solo click adds to the set. Each click also selects its slot, so
        // the selection ends at 2.
        for (int slot = 0; slot < 3; ++slot)
            rig.click (soloCentre (slot));
        EXPECT_TRUE (slots[0].solo.load() && slots[1].solo.load() && slots[2].solo.load());
        EXPECT_EQ (rig.editor->selectedSlot, 2);

        rig.environment.modifiers = {};
        // Without Ctrl a solo click is exclusive and clears the other solos.
        rig.click (soloCentre (3));
        EXPECT_FALSE (slots[0].solo.load() || slots[1].solo.load() || slots[2].solo.load());
        EXPECT_TRUE (slots[3].solo.load());

        // A plain click on the soloed slot leaves none soloed.
        rig.click (soloCentre (3));
        for (auto& slot : slots)
            EXPECT_FALSE (slot.solo.load());

        // Mute toggles one slot, never exclusive.
        rig.click (muteCentre (1));
        rig.click (muteCentre (2));
        EXPECT_TRUE (slots[1].muted.load() && slots[2].muted.load());
        // Clicking slot 1 again unmutes it, while slot 2 stays muted.
        rig.click (muteCentre (1));
        EXPECT_FALSE (slots[1].muted.load());

        // A slot without input ignores both.
        rig.click (soloCentre (4));
        rig.click (muteCentre (4));
        EXPECT_FALSE (slots[4].solo.load() || slots[4].muted.load());
        // The selection stays on slot 1, where the last mute click put it, so mute clicks select
        // just as solo clicks do.
        EXPECT_EQ (rig.editor->selectedSlot, 1);
    }
}

TEST (CaptureEditorMouse, GainBarDragAndDoubleClick)
{
    for (const auto preset : { 0, 1, 2 })
    {
        SCOPED_TRACE (preset);
        MouseRig rig (preset);
        auto& gain = rig.processor.captureSlots[0].outputGainDb;

        // Locked until a take exists.
        rig.press (gainAt (0, 136.0f));
        rig.dragTo (gainAt (0, 136.0f), gainAt (0, 116.0f));
        rig.release (gainAt (0, 116.0f));
        // With no take yet, the drag changes nothing.
        EXPECT_EQ (gain.load(), 0.0f);

        addTake (rig.processor, 0.5f, 0.1f, 0);

        // 20 px left on a 40 px bar from 0 dB: -34 dB; further than the bar stops at -68.
        rig.environment.advanceMs (1000.0);
        rig.press (gainAt (0, 136.0f));
        rig.dragTo (gainAt (0, 136.0f), gainAt (0, 116.0f));
        // The range of 68 dB over 40 units is 1.7 dB per unit, so 20 units left of 136 gives -34.
        EXPECT_FLOAT_EQ (gain.load(), -34.0f);
        rig.dragTo (gainAt (0, 116.0f), gainAt (0, 30.0f));
        EXPECT_FLOAT_EQ (gain.load(), -68.0f);
        // Past the right end the value clamps at 0 dB.
        rig.dragTo (gainAt (0, 30.0f), gainAt (0, 300.0f));
        EXPECT_FLOAT_EQ (gain.load(), 0.0f);
        rig.dragTo (gainAt (0, 300.0f), gainAt (0, 126.0f));
        rig.release (gainAt (0, 126.0f));
        // The value follows the pointer's place on the bar, not the distance dragged. Coming back
        // from x 300 to 126 gives (126 - 136) x 1.7 = -17, not the floor.
        EXPECT_FLOAT_EQ (gain.load(), -17.0f);
        // Release ends the drag, leaving no slot being dragged.
        EXPECT_EQ (rig.editor->gainDragSlot, -1);

        // A double click within 360 ms returns to 0 dB; a slower second click starts a drag again.
        rig.click (gainAt (0, 110.0f), 1000.0);
        // The second click comes exactly 360 ms after the first, so it is a double click and the
        // gain returns to 0 dB.
        rig.click (gainAt (0, 110.0f), 360.0);
        EXPECT_EQ (gain.load(), 0.0f);

        gain.store (-20.0f);
        rig.click (gainAt (0, 110.0f), 1000.0);
        rig.click (gainAt (0, 110.0f), 361.0);
        // 361 ms is outside the window. A press and release without movement leaves the gain at
        // -20.
        EXPECT_EQ (gain.load(), -20.0f);
    }
}

TEST (CaptureEditorMouse, LeadStarAndRows)
{
    MouseRig rig;
    // Gives slot 1 an input, so its star and row respond.
    rig.processor.setCaptureSlotInput (1, 2, false);
    // Slot 1's lead star is at x 100, y 83 + 39.
    const juce::Point<float> star1 { 100.0f, 122.0f };

    // Without takes the lead moves.
    rig.click (star1);
    EXPECT_TRUE (rig.processor.getCaptureSlotInfo (1).isLead);

    // With takes it stays, and the status says why.
    addTake (rig.processor, 0.5f, 0.1f, 0, { 1, 1, 0, 0, 0 });
    // Slot 0's star, clicked once takes exist: the lead stays on slot 1, and the reason is
    // flashed.
    rig.click ({ 100.0f, 83.0f });
    EXPECT_TRUE (rig.processor.getCaptureSlotInfo (1).isLead);
    EXPECT_EQ (rig.editor->flashMessage, "CLEAR TO CHANGE LEAD");
    // The refresh shows the flash message in the status label.
    rig.editor->updateControlState();
    EXPECT_TRUE (rig.editor->statusLabel.getText().startsWith ("CLEAR TO CHANGE LEAD"));

    // A row click selects; a double click on the name opens the field, elsewhere in the row toggles the slot.
    rig.click ({ 120.0f, 135.0f });
    // (120, 135) lies in slot 1's row.
    EXPECT_EQ (rig.editor->selectedSlot, 1);
    // Clicks 1000 ms and then 200 ms apart make a double click on the name, which opens the field
    // for slot 1.
    rig.click (nameCentre (1), 1000.0);
    rig.click (nameCentre (1), 200.0);
    EXPECT_EQ (rig.editor->slotNameEditIndex, 1);
    rig.editor->cancelSlotNameEdit();

    // x 85 lies in slot 1's row outside the name; the double click disables the slot.
    rig.click ({ 85.0f, 146.0f }, 1000.0);
    rig.click ({ 85.0f, 146.0f }, 300.0);
    EXPECT_FALSE (rig.processor.captureSlots[1].enabled.load());
    // This click comes 300 ms after the previous one but does not pair with it, because that click
    // already completed a double click.
    rig.click ({ 85.0f, 146.0f }, 300.0);
    EXPECT_FALSE (rig.processor.captureSlots[1].enabled.load()) << "the double click was used up";

    // The selected row reaches over the meter column; a row without input does nothing.
    rig.click ({ 85.0f, 80.0f });
    // (85, 80) is in slot 0's row. Both clicks at y 250, in the meter column at x 150 and inside
    // the row at x 100, fall in slot 4's row, which has no input.
    EXPECT_EQ (rig.editor->selectedSlot, 0);
    rig.click ({ 150.0f, 250.0f });
    EXPECT_EQ (rig.editor->selectedSlot, 0);
    rig.click ({ 100.0f, 250.0f });
    EXPECT_EQ (rig.editor->selectedSlot, 0);

    // LEARN posts a request for the selected slot; the logo opens About.
    rig.click ({ 333.0f, 44.0f });
    // LEARN at (333, 44) posts a request for the selected slot, index 0.
    EXPECT_EQ (rig.processor.pendingNoiseFloorLearnRequest.load(), 0);
    // The logo at (60, 30) opens the About overlay.
    rig.click ({ 60.0f, 30.0f });
    EXPECT_TRUE (rig.editor->aboutOverlayOpen);
    EXPECT_TRUE (rig.editor->aboutOverlay.isVisible());
}

TEST (CaptureEditorMouse, MatrixClicksAndSweeps)
{
    MouseRig rig;
    prepare (rig.processor, 44100.0, 2);
    // Four velocity columns of one round-robin row.
    rig.processor.setMatrixDimensions (4, 1);

    // One take per column; each take's audio is silenced except for one 0.5 sample at index 3.
    for (int i = 0; i < 4; ++i)
        addTake (rig.processor, 0.2f + 0.1f * (float) i, 0.1f, i, { 1, 0, 0, 0, 0 }, 400,
                 [] (juce::AudioBuffer<float>& audio) { audio.applyGain (0.0f); audio.setSample (0, 3, 0.5f); });

    // Cells beyond four columns preview nothing and read as the matrix.
    rig.click (rig.cellCentre (6, 0));
    // Column index 6 lies past the four filled columns, so no preview starts and the help hint is
    // the general matrix one.
    EXPECT_EQ (rig.processor.previewPosition, -1);
    rig.editor->helpModeEnabled = true;
    rig.editor->updateHelpTooltip (rig.cellCentre (6, 0));
    EXPECT_EQ (rig.editor->helpHintText, "Sample matrix: velocity layers across columns, round-robin takes across rows.");
    rig.editor->updateHelpTooltip (rig.cellCentre (2, 0));
    EXPECT_EQ (rig.editor->helpHintText, "Preview this sample cell. Columns are velocity; rows are round-robin.");

    // A click on column 3 auditions it, flashes it and names it.
    rig.click (rig.cellCentre (2, 0));
    // Column index 2 previews from position 0, flashes that cell, and names it with 1-based
    // numbers, V03 RR01. The click's release clears the previewed column.
    EXPECT_EQ (rig.processor.previewPosition, 0);
    EXPECT_EQ (rig.editor->flashMessage, "PLAY V03 RR01");
    EXPECT_EQ (rig.editor->cellFlash[2], 1.0f);
    EXPECT_EQ (rig.editor->lastPreviewedColumn, -1) << "released";

    // A sweep starts each newly entered cell once.
    run (rig.processor, silence (2, 64));
    // After a 64-sample block, the press starts column 0 afresh.
    rig.press (rig.cellCentre (0, 0));
    EXPECT_EQ (rig.editor->flashMessage, "PLAY V01 RR01");
    // Another 64-sample block advances the preview, so a restart would show as 0.
    run (rig.processor, silence (2, 64));
    // A 5-unit move inside the same cell keeps the preview at 64.
    rig.dragTo (rig.cellCentre (0, 0), rig.cellCentre (0, 0) + juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (rig.processor.previewPosition, 64) << "no restart inside the cell";
    rig.dragTo (rig.cellCentre (0, 0), rig.cellCentre (1, 0));
    EXPECT_EQ (rig.processor.previewPosition, 0);
    EXPECT_EQ (rig.editor->flashMessage, "PLAY V02 RR01");
    rig.release (rig.cellCentre (1, 0));
}

TEST (CaptureEditorMouse, HelpHints)
{
    MouseRig rig;
    auto& editor = *rig.editor;
    // Gives slot 1 an input, so its row, solo and mute have hints.
    rig.processor.setCaptureSlotInput (1, 1, true);

    // Off: no hint at all.
    editor.updateHelpTooltip ({ 10.0f, 90.0f });
    // With help mode off, no point yields a hint.
    EXPECT_TRUE (editor.helpHintText.isEmpty());

    // The toggle is set before the handler runs, as a click would set it.
    editor.helpButton.setToggleState (true, juce::dontSendNotification);
    editor.handleHelpButtonClicked();
    ASSERT_TRUE (editor.helpModeEnabled);

    struct Case { juce::Point<float> point; const char* hint; };
    // Each point gets the hint of the control under it, and the position is kept as given, in
    // logical units. (500, 285) gives an empty hint.
    const Case cases[] {
        { { 345.0f, 44.0f }, "Measure the room noise floor for all active slot inputs for 5 seconds before sampling." },
        { { 60.0f, 30.0f }, "Show the product name and version information." },
        { { 668.0f, 290.0f }, "Toggle contextual hints for controls under the mouse." },
        { { 686.0f, 290.0f }, "Change interface scale: 100%, 150%, or 200%." },
        { { 40.0f, 200.0f }, "Set how many velocity columns are recorded in the matrix." },
        { { 40.0f, 250.0f }, "Set how many round-robin rows are recorded per velocity." },
        { { 40.0f, 160.0f }, "Set the minimum time before another hit can be detected." },
        { gainAt (1, 120.0f), "Output gain becomes available after recording samples." },
        { { 100.0f, 83.0f }, "Set the lead slot used for hit detection and trimming." },
        { { 110.0f, 120.0f }, "Shows assigned input format: bright linked rings mean stereo." },
        { soloCentre (1), "Solo this slot for sample playback. Hold Cmd/Ctrl to solo multiple slots." },
        { muteCentre (2), "Mute this slot during sample playback without disabling recording." },
        { nameCentre (1), "Double-click the slot name to rename exported files and folders." },
        { { 150.0f, 250.0f }, "Input level meter for the selected slot, with peak hold." },
        { { 82.0f, 108.0f }, "Select this slot. Double-click to enable or disable it." },
        { { 82.0f, 225.0f }, "Assign an audio input in Settings before this slot can record." },
        { { 200.0f, 100.0f }, "Preview this sample cell. Columns are velocity; rows are round-robin." },
        { { 500.0f, 285.0f }, "" },
    };

    for (const auto& c : cases)
    {
        editor.updateHelpTooltip (c.point);
        EXPECT_EQ (editor.helpHintText, c.hint) << c.point.toString();
        EXPECT_EQ (editor.helpHintPosition, c.point);
    }

    // The gain hint once takes exist.
    addTake (rig.processor, 0.5f, 0.1f, 0);
    // Once a take exists, the same gain point gives the hint for recorded samples.
    editor.updateHelpTooltip (gainAt (1, 120.0f));
    EXPECT_EQ (editor.helpHintText, "Adjust output gain for samples already recorded in this slot.");

    // The hints follow the mouse over child components: the refresh feeds it every tick.
    for (const auto preset : { 0, 2 })
    {
        rig.processor.uiScalePreset = preset;
        // The preset is applied first, so the buttons' pixel bounds are those of that scale.
        editor.timerCallback();
        const auto s = Editor::scaleForPreset (preset);

        // Over a child button, the hint comes only through the tick, which reads the mouse
        // position.
        rig.environment.moveMouseTo (editor, editor.listenButton.getBounds().getCentre().toFloat());
        editor.timerCallback();
        EXPECT_EQ (editor.helpHintText, "Learn the room noise floor first. Select a slot input, keep the room quiet, then press LEARN.");
        // The hint position is stored in logical units: the pixel centre divided by the scale.
        EXPECT_EQ (editor.helpHintPosition, editor.listenButton.getBounds().getCentre().toFloat() / s);

        // With the floors of both slots learned, LISTEN gives its ordinary hint instead of the
        // learn instruction.
        rig.processor.slotNoiseFloorLearned[0].store (true);
        rig.processor.slotNoiseFloorLearned[1].store (true);
        editor.timerCallback();
        EXPECT_EQ (editor.helpHintText, "Start or stop listening for hits and recording samples automatically.");
        // Slot 0 is unlearned again, so the next round starts with the learn hint.
        rig.processor.slotNoiseFloorLearned[0].store (false);

        rig.environment.moveMouseTo (editor, editor.clearButton.getBounds().getCentre().toFloat());
        editor.timerCallback();
        EXPECT_EQ (editor.helpHintText, "Open clear options for the current slot or the full recorded matrix.");

        rig.environment.moveMouseTo (editor, editor.exportButton.getBounds().getCentre().toFloat());
        editor.timerCallback();
        EXPECT_EQ (editor.helpHintText, "Export the recorded library into folders named after active slots.");
    }

    // An open clear dialog speaks for the whole editor; leaving the editor clears the hint.
    editor.showClearDialog();
    // An open clear dialog overrides every point with its own hint.
    editor.updateHelpTooltip ({ 200.0f, 100.0f });
    EXPECT_EQ (editor.helpHintText, "Choose whether to clear all samples, only the current slot, or cancel.");
    editortest::mouseMove (editor, { 1.0f, 1.0f });
    // Leaving the editor clears the hint.
    editor.mouseExit (editortest::mouseEvent (editor, { -5.0f, -5.0f }));
    EXPECT_TRUE (editor.helpHintText.isEmpty());

    // Switching help off clears the hint at once.
    editor.helpHintText = "x";
    // The placeholder hint shows that switching help off empties it at once.
    editor.helpButton.setToggleState (false, juce::dontSendNotification);
    editor.handleHelpButtonClicked();
    EXPECT_TRUE (editor.helpHintText.isEmpty());
}

TEST (CaptureEditorMouse, StepperHover)
{
    MouseRig rig;
    auto& editor = *rig.editor;

    // Moving over a stepper marks only that stepper as hovered: y 200 is VELOCITY and y 160 is
    // RETRIGGER.
    editortest::mouseMove (editor, { 40.0f, 200.0f });
    EXPECT_TRUE (editor.velocityStepperHovered);
    EXPECT_FALSE (editor.roundRobinStepperHovered || editor.retriggerStepperHovered);
    editortest::mouseMove (editor, { 40.0f, 160.0f });
    EXPECT_TRUE (editor.retriggerStepperHovered);
    EXPECT_FALSE (editor.velocityStepperHovered);

    // Leaving the editor clears the hover.
    editor.mouseExit (editortest::mouseEvent (editor, { -5.0f, -5.0f }));
    EXPECT_FALSE (editor.retriggerStepperHovered);

    // Under the About overlay nothing hovers.
    editor.aboutOverlay.setVisible (true);
    // With the About overlay visible, a move over a stepper hovers nothing.
    editortest::mouseMove (editor, { 40.0f, 160.0f });
    EXPECT_FALSE (editor.retriggerStepperHovered);
}
