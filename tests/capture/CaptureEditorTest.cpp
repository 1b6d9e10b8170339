#include "CaptureTestSupport.h"
#include "PluginEditor.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // The logical centre of a matrix cell (the lattice is always 12 x 5 inside the matrix area).
    juce::Point<float> cellCentre (int column, int row)
    {
        const auto area = juce::Rectangle<float> (161.0f, 76.0f, 529.0f, 191.0f);   // the matrix on the canvas
        const auto gap = juce::jmax (1.0f, area.getWidth() / 532.0f * 4.0f);
        const auto width = (area.getWidth() - 11.0f * gap) / 12.0f;
        const auto height = (area.getHeight() - 4.0f * gap) / 5.0f;
        return { area.getX() + (float) column * (width + gap) + width / 2.0f,
                 area.getY() + (float) row * (height + gap) + height / 2.0f };
    }

    // A take whose slot 0 channel holds `value` and whose slot 1 (stereo) channels hold 0.2 and 0.4.
    void addAudibleTake (Processor& processor, float value)
    {
        addTake (processor, value, value, takeCount (processor), { 1, 2, 0, 0, 0 }, 500, [value] (juce::AudioBuffer<float>& audio)
        {
            juce::FloatVectorOperations::fill (audio.getWritePointer (0), value, 500);
            juce::FloatVectorOperations::fill (audio.getWritePointer (1), 0.2f, 500);
            juce::FloatVectorOperations::fill (audio.getWritePointer (2), 0.4f, 500);
        });
    }
}

TEST (CaptureEditor, SizeFollowsTheUiScalePreset)
{
    struct Case { int preset; int width; int height; };
    const Case cases[] { { 0, 700, 304 }, { 1, 1050, 456 }, { 2, 1400, 608 }, { 5, 1400, 608 }, { -3, 700, 304 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        Processor processor;
        processor.uiScalePreset = c.preset;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<Editor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }

    // A preset changed by a preset load is applied by the next refresh, and that refresh does nothing else:
    // no meter is read, no flash fades, the status line stays.
    Processor processor;
    Editor editor (processor);
    const auto status = editor.statusLabel.getText();
    processor.uiScalePreset = 1;
    processor.slotPeakLevels[2].store (0.5f);
    processor.inputPeakLevel.store (0.25f);
    processor.matrixFull.store (true);
    editor.cellFlash[3] = 1.0f;
    editor.learnHintFlash = 1.0f;

    editor.timerCallback();
    EXPECT_EQ (editor.getWidth(), 1050);
    EXPECT_EQ (editor.getHeight(), 456);
    EXPECT_EQ (editor.appliedUiScalePreset, Editor::scale150);
    EXPECT_EQ (processor.uiScalePreset, 1);
    EXPECT_EQ (processor.slotPeakLevels[2].load(), 0.5f);
    EXPECT_EQ (processor.inputPeakLevel.load(), 0.25f);
    EXPECT_EQ (editor.slotMeterDb[2], -60.0f);
    EXPECT_EQ (editor.statusLabel.getText(), status);
    EXPECT_EQ (editor.cellFlash[3], 1.0f);
    EXPECT_EQ (editor.learnHintFlash, 1.0f);

    // The tick after it refreshes as usual.
    editor.timerCallback();
    EXPECT_EQ (processor.slotPeakLevels[2].load(), 0.0f);
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("FULL"));

    // Stored values outside 0..2 map to the nearest preset without being rewritten.
    for (const auto& [stored, width] : { std::pair<int, int> { 9, 1400 }, std::pair<int, int> { -4, 700 } })
    {
        processor.uiScalePreset = stored;
        editor.timerCallback();
        EXPECT_EQ (editor.getWidth(), width);
        EXPECT_EQ (processor.uiScalePreset, stored);
    }
}

TEST (CaptureEditor, ConstructionReadsTheProcessor)
{
    Processor processor;
    processor.setMatrixDimensions (6, 3);
    processor.retriggerMs = 120;
    processor.displaySlot.store (3);

    Editor editor (processor);
    EXPECT_EQ (processor.displaySlot.load(), editor.selectedSlot);
    EXPECT_EQ ((int) editor.velocitySlider.getValue(), 6);
    EXPECT_EQ ((int) editor.roundRobinSlider.getValue(), 3);
    EXPECT_EQ ((int) editor.retriggerSlider.getValue(), 120);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 16);

    editor.velocitySlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.matrixColumns.load(), 2);
    editor.retriggerSlider.setValue (480.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.retriggerMs, 480);
}

TEST (CaptureEditor, ListenArmsOnlyWhenEverythingIsReady)
{
    // Without an active slot the floors are not ready either: refused with the hint.
    struct Case { const char* name; bool learned; bool full; bool routed; bool armed; bool refused; };
    const Case cases[] {
        { "ready", true, false, true, true, false },
        { "floor not learned", false, false, true, false, true },
        { "matrix full", true, true, true, false, false },
        { "no routed slot", true, false, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        if (! c.routed)
            processor.setCaptureSlotInput (0, -1, false);
        processor.slotNoiseFloorLearned[0].store (c.learned);
        processor.matrixFull.store (c.full);
        processor.hitActive.store (true);
        processor.detectorRearmed.store (true);

        Editor editor (processor);
        editor.listenButton.setToggleState (true, juce::dontSendNotification);
        editor.handleListenClicked();

        EXPECT_EQ (processor.captureArmed.load(), c.armed);
        // A refusal touches nothing on the processor; arming and disarming clear the re-arm flag.
        EXPECT_EQ (processor.detectorRearmed.load(), c.refused);
        EXPECT_EQ (processor.hitActive.load(), c.refused);
        EXPECT_EQ (editor.learnHintFlash, c.refused ? 1.0f : 0.0f);
        EXPECT_EQ (editor.listenButton.getToggleState(), c.armed);
    }

    // Switching off disarms and resets the detector.
    Processor processor;
    processor.slotNoiseFloorLearned[0].store (true);
    Editor editor (processor);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    ASSERT_TRUE (processor.captureArmed.load());
    processor.hitActive.store (true);
    editor.listenButton.setToggleState (false, juce::dontSendNotification);
    editor.handleListenClicked();
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_FALSE (processor.hitActive.load());
    EXPECT_EQ (editor.listenButton.getButtonText(), "LISTEN");
}

TEST (CaptureEditor, LearnRequestNamesTheSelectedSlot)
{
    Processor processor;
    Editor editor (processor);

    editor.selectedSlot = 3;
    editor.requestNoiseFloorLearn();
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), 3);

    editor.selectedSlot = 9;
    editor.requestNoiseFloorLearn();
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), 4);
}

TEST (CaptureEditor, MatrixHitTest)
{
    Processor processor;
    Editor editor (processor);
    int column = -1, row = -1;

    EXPECT_TRUE (editor.hitTestCell (cellCentre (0, 0), column, row));
    EXPECT_EQ (column, 0);
    EXPECT_EQ (row, 0);
    EXPECT_TRUE (editor.hitTestCell (cellCentre (11, 4), column, row));
    EXPECT_EQ (column, 11);
    EXPECT_EQ (row, 4);

    EXPECT_FALSE (editor.hitTestCell ({ 10.0f, 10.0f }, column, row));
    EXPECT_EQ (column, -1);
    EXPECT_EQ (row, -1);

    // Columns and rows beyond the current dimensions hit nothing.
    processor.setMatrixDimensions (3, 2);
    EXPECT_FALSE (editor.hitTestCell (cellCentre (5, 0), column, row));
    EXPECT_FALSE (editor.hitTestCell (cellCentre (0, 3), column, row));
    EXPECT_TRUE (editor.hitTestCell (cellCentre (2, 1), column, row));
}

TEST (CaptureEditor, PreviewOfACell)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    processor.setCaptureSlotInput (1, 1, true);
    addAudibleTake (processor, 0.5f);
    processor.captureSlots[1].outputGainDb.store (-6.0f);

    Editor editor (processor);
    EXPECT_FALSE (editor.previewMatrixCellAt (cellCentre (1, 0), true)) << "empty cell";
    EXPECT_EQ (editor.cellFlash[1], 0.0f);
    EXPECT_EQ (editor.flashMessage, "READY");

    ASSERT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    EXPECT_EQ (editor.cellFlash[0], 1.0f);
    EXPECT_EQ (editor.flashMessage, "PLAY V01 RR01");
    {
        const std::lock_guard<std::mutex> lock (processor.previewLock);
        const auto g = std::pow (10.0f, -6.0f / 20.0f);
        ASSERT_EQ (processor.previewBuffer.getNumChannels(), 2);
        ASSERT_EQ (processor.previewBuffer.getNumSamples(), 500);
        EXPECT_FLOAT_EQ (processor.previewBuffer.getSample (0, 10), 0.5f + 0.2f * g);
        EXPECT_FLOAT_EQ (processor.previewBuffer.getSample (1, 10), 0.5f + 0.4f * g);
        EXPECT_EQ (processor.previewDisplayBuffer.getNumChannels(), 1);
        EXPECT_FLOAT_EQ (processor.previewDisplayBuffer.getSample (0, 10), 0.5f);
        EXPECT_EQ (processor.previewPosition, 0);
        EXPECT_EQ (processor.previewDisplaySlot, 0);
    }
    EXPECT_TRUE (processor.displayRingShowsPreview.load());
    EXPECT_EQ (processor.previewDisplayCountdown.load(), processor.previewDisplayHoldSamples.load());

    // A drag that stays on the cell does not restart it; a click does.
    run (processor, silence (2, 100));
    EXPECT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), false));
    EXPECT_EQ (processor.previewPosition, 100);
    EXPECT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    EXPECT_EQ (processor.previewPosition, 0);
    EXPECT_EQ (processor.previewFadeLength, 220);

    // The shown slot follows the selection when the take holds it; stereo slots show half of each channel.
    editor.selectedSlot = 1;
    ASSERT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    {
        const std::lock_guard<std::mutex> lock (processor.previewLock);
        const auto g = std::pow (10.0f, -6.0f / 20.0f);
        EXPECT_FLOAT_EQ (processor.previewDisplayBuffer.getSample (0, 0), 0.2f * g / 2.0f + 0.4f * g / 2.0f);
        EXPECT_EQ (processor.previewDisplaySlot, 1);
    }

    // Solo leaves only the soloed slot audible.
    processor.captureSlots[1].solo.store (true);
    ASSERT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    {
        const std::lock_guard<std::mutex> lock (processor.previewLock);
        const auto g = std::pow (10.0f, -6.0f / 20.0f);
        EXPECT_FLOAT_EQ (processor.previewBuffer.getSample (0, 10), 0.2f * g);
    }
    processor.captureSlots[1].solo.store (false);

    // With the shown slot muted nothing happens and the running preview goes on.
    run (processor, silence (2, 50));
    processor.captureSlots[1].muted.store (true);
    EXPECT_FALSE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    EXPECT_EQ (processor.previewPosition, 50);

    // With every slot of the take silenced (here soloed away) the preview stops at once, without a fade, and
    // flashes nothing.
    editor.selectedSlot = 0;
    processor.setCaptureSlotInput (3, 3, false);
    processor.captureSlots[3].solo.store (true);
    editor.cellFlash[0] = 0.0f;
    editor.flashMessage = "READY";
    EXPECT_FALSE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
    EXPECT_EQ (processor.previewPosition, -1);
    EXPECT_EQ (processor.previewFadePosition, -1);
    EXPECT_FALSE (processor.displayRingValid.load());
    EXPECT_EQ (editor.cellFlash[0], 0.0f);
    EXPECT_EQ (editor.flashMessage, "READY");

    // A started preview flashes its cell and names it in the status line: column 2, row 0 is V03 RR01.
    processor.captureSlots[3].solo.store (false);
    processor.captureSlots[1].muted.store (false);
    processor.setMatrixDimensions (12, 1);
    addAudibleTake (processor, 0.6f);
    addAudibleTake (processor, 0.7f);
    ASSERT_TRUE (editor.previewMatrixCellAt (cellCentre (2, 0), true));
    EXPECT_EQ (editor.cellFlash[2], 1.0f);
    EXPECT_EQ (editor.flashMessage, "PLAY V03 RR01");
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("PLAY V03 RR01   3 / 12"));
}

TEST (CaptureEditor, PreviewPlaysATakeAtItsRecordedPitchAndLength)
{
    // Takes are kept when the device's rate changes: a quarter second of 1 kHz recorded at one rate and heard on
    // a device at another. At the same rate the take reaches the processor bit for bit.
    const struct { double takeRate, deviceRate; } cases[] {
        { 44100.0, 48000.0 },
        { 48000.0, 44100.0 },
        { 48000.0, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.takeRate) + " Hz take on a " + juce::String (c.deviceRate) + " Hz device");
        Processor processor;
        prepare (processor, c.deviceRate, 2);

        const auto frames = (int) (0.25 * c.takeRate);
        Processor::CapturedSample take;
        take.audio = fixtures::makeSine (1000.0, c.takeRate, frames);
        take.channelStart[0] = 0;
        take.channelCount[0] = 1;
        take.sampleRate = c.takeRate;
        const auto recorded = take.audio;
        storeTake (processor, std::move (take));

        Editor editor (processor);
        ASSERT_TRUE (editor.previewMatrixCellAt (cellCentre (0, 0), true));
        {
            const std::lock_guard<std::mutex> lock (processor.previewLock);
            const auto& mix = processor.previewBuffer;
            const auto& display = processor.previewDisplayBuffer;
            ASSERT_EQ (display.getNumSamples(), mix.getNumSamples()) << "the overview keeps the played time base";

            for (int i = 0; i < mix.getNumSamples(); ++i)
                ASSERT_EQ (display.getSample (0, i), mix.getSample (0, i)) << i;

            if (c.takeRate == c.deviceRate)
            {
                ASSERT_EQ (mix.getNumSamples(), frames);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < frames; ++i)
                        ASSERT_EQ (mix.getSample (channel, i), recorded.getSample (0, i)) << channel << ", " << i;
            }
        }

        // What the device plays, with room after the end.
        const auto out = run (processor, silence (2, (int) (0.5 * c.deviceRate)));
        int played = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f)
                played = i + 1;

        EXPECT_NEAR (played, 0.25 * c.deviceRate, 2.0) << "lasts as long as it was recorded";
        juce::AudioBuffer<float> heard (1, played);
        heard.copyFrom (0, 0, out, 0, 0, played);
        EXPECT_NEAR (fixtures::measureFrequency (heard, c.deviceRate), 1000.0, 5.0) << "plays at its recorded pitch";
    }
}

TEST (CaptureEditor, RefreshSwapsTheMetersAndReadsTheInputPeak)
{
    Processor processor;
    prepare (processor, 44100.0, 2);

    // The constructor's control refresh starts the peak window.
    Editor editor (processor);
    auto input = silence (2, 440);
    input.setSample (0, 3, 0.25f);
    run (processor, input);
    editor.timerCallback();

    EXPECT_NEAR (editor.slotMeterDb[0], -12.04f, 0.01f);
    EXPECT_NEAR (editor.slotPeakHoldDb[0], -12.04f, 0.01f);
    EXPECT_EQ (processor.slotPeakLevels[0].load(), 0.0f);
    EXPECT_NEAR (editor.statusInputDb, -12.04f, 0.01f);
    EXPECT_EQ (processor.inputPeakLevel.load(), 0.0f);

    // Nothing new: the meter falls by 16 % of the distance to -60 per tick.
    editor.timerCallback();
    EXPECT_NEAR (editor.slotMeterDb[0], -12.04f + (-60.0f + 12.04f) * 0.16f, 0.01f);
}
