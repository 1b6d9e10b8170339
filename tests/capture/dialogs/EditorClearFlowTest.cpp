/*
 * Tests the CLEAR question in the editor and what each answer does to the processor's takes,
 * matrix cells and flags. answerClear opens the dialog through the CLEAR button and fires one of
 * its three buttons. addFilledTake adds a take through the shared capture helpers, with each
 * channel holding its own constant value, so a silenced channel is easy to tell from a kept one.
 * The tests show that CLEAR ALL drops every take, CURRENT SLOT silences the selected slot in
 * replacement takes and drops any take left with no slot, and CANCEL changes nothing. Further
 * cases cover the matrix resort, stopping the preview, reuse of storage by the audio thread, and
 * actions that outlive their editor.
 */
#include "CaptureTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"

#include <cmath>

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // The values follow the dialog's button order: 1 is button1, 2 is button2 and 3 is button3.
    enum ClearButton { clearAll = 1, currentSlot = 2, cancel = 3 };

    // Opens the clear question with the CLEAR button and answers it.
    void answerClear (Editor& editor, ClearButton answer)
    {
        // onClick is called directly, so the dialog opens without a real mouse event.
        editor.clearButton.onClick();
        ASSERT_NE (editor.clearDialog, nullptr);
        auto& dialog = *editor.clearDialog;
        (answer == clearAll ? dialog.button1 : answer == currentSlot ? dialog.button2 : dialog.button3).onClick();
    }

    // A take on the slots of `channelCount`, every channel holding its own non-zero value.
    void addFilledTake (Processor& processor, float peak, std::array<int, 5> channelCount)
    {
        // Each take is 64 samples long, and channel n is filled with 0.1 × (n + 1): channel 0
        // holds 0.1, channel 1 holds 0.2 and channel 2 holds 0.3. The second level passed is half
        // the peak and is read back later as slotRms.
        addTake (processor, peak, peak * 0.5f, takeCount (processor), channelCount, 64, [] (juce::AudioBuffer<float>& audio)
        {
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (audio.getWritePointer (channel), 0.1f * (float) (channel + 1), 64);
        });
    }

    Processor::TakePtr takeAt (const Processor& processor, int index)
    {
        // samplesLock guards capturedSamples; copying the shared pointer under it gives a take the
        // test can still read after the lock is released.
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        return processor.capturedSamples[(size_t) index];
    }

    bool channelIsSilent (const juce::AudioBuffer<float>& audio, int channel)
    {
        // A peak magnitude of 0 means every sample in the channel is zero.
        return audio.getMagnitude (channel, 0, audio.getNumSamples()) == 0.0f;
    }

    class ClearFlow : public ::testing::Test
    {
    protected:
        // Declared first, so the environment exists before the editor is built and outlives it.
        FakeEditorEnvironment environment;
        Processor processor;
        Editor editor { processor };
    };
}

TEST_F (ClearFlow, TheQuestionAndItsButtons)
{
    editor.clearButton.onClick();
    ASSERT_NE (editor.clearDialog, nullptr);
    auto* dialog = editor.clearDialog.get();
    EXPECT_EQ (dialog->title, "CLEAR SAMPLES");
    EXPECT_EQ (dialog->message, "This will permanently remove recorded samples.");
    EXPECT_EQ (dialog->button1.getButtonText(), "CLEAR ALL");
    EXPECT_EQ (dialog->button2.getButtonText(), "CURRENT SLOT");
    EXPECT_EQ (dialog->button3.getButtonText(), "CANCEL");
    EXPECT_EQ (dialog->getParentComponent(), &editor);
    // The dialog is a child of the editor and covers all of it.
    EXPECT_EQ (dialog->getBounds(), editor.getLocalBounds());

    // While it is open a further CLEAR only brings it forward.
    editor.clearButton.onClick();
    // The same dialog object stays open; no second one is created.
    EXPECT_EQ (editor.clearDialog.get(), dialog);
}

TEST_F (ClearFlow, CancelChangesNothingNotEvenTheStatusWord)
{
    addFilledTake (processor, 0.5f, { 1, 0, 0, 0, 0 });
    processor.hasUnexportedSamples = true;
    // A known flash message shows that cancelling leaves the status word as it was.
    editor.flashMessage = "BEFORE";

    answerClear (editor, cancel);
    EXPECT_EQ (editor.clearDialog, nullptr);
    EXPECT_EQ (editor.flashMessage, "BEFORE");
    EXPECT_EQ (takeCount (processor), 1);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ClearFlow, ClearAllDropsEveryTakeAndSaysSoEvenWithNone)
{
    // Even with no takes, clearing everything reports CLEARED and closes the dialog.
    answerClear (editor, clearAll);
    EXPECT_EQ (editor.clearDialog, nullptr);
    EXPECT_EQ (editor.flashMessage, "CLEARED");

    addFilledTake (processor, 0.5f, { 1, 0, 0, 0, 0 });
    addFilledTake (processor, 0.4f, { 1, 1, 0, 0, 0 });
    processor.hasUnexportedSamples = true;
    // Both flags are set by hand so the test can see clear-all reset them.
    processor.matrixFull = true;
    editor.flashMessage = "BEFORE";

    answerClear (editor, clearAll);
    EXPECT_EQ (editor.flashMessage, "CLEARED");
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_EQ (cellTake (processor, 0, 0), -1);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
    EXPECT_FALSE (processor.matrixFull.load());
}

TEST_F (ClearFlow, CurrentSlotOnTheOnlyRecordedSlotRemovesEveryTake)
{
    for (int i = 0; i < 3; ++i)
        addFilledTake (processor, 0.2f + 0.1f * (float) i, { 0, 0, 2, 0, 0 });

    processor.hasUnexportedSamples = true;
    // All three takes use only slot 2, so clearing that slot leaves each take with no slot, and
    // each is removed.
    editor.selectedSlot = 2;

    answerClear (editor, currentSlot);
    EXPECT_EQ (editor.clearDialog, nullptr);
    EXPECT_EQ (editor.flashMessage, "SLOT CLEARED");
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
    EXPECT_EQ (processor.filledCellCount.load(), 0);

    // Every cell of the largest matrix must then be empty (-1).
    for (int row = 0; row < Processor::maxMatrixRows; ++row)
        for (int column = 0; column < Processor::maxMatrixColumns; ++column)
            EXPECT_EQ (cellTake (processor, column, row), -1);
}

TEST_F (ClearFlow, CurrentSlotSilencesOnlyThatSlotAndLeavesEarlierReferencesAlone)
{
    // Slot 1 mono on channel 0, slot 3 stereo on channels 1 and 2.
    addFilledTake (processor, 0.6f, { 0, 1, 0, 2, 0 });
    processor.hasUnexportedSamples = true;
    // Kept from before the clear to show that the stored take is replaced, not edited in place.
    const auto before = takeAt (processor, 0);
    editor.selectedSlot = 1;

    answerClear (editor, currentSlot);
    ASSERT_EQ (takeCount (processor), 1);
    const auto after = takeAt (processor, 0);

    // Channel 0 is zeroed, but the audio keeps three channels; slot 1's start becomes -1 and its
    // count, peak and RMS become 0.
    EXPECT_TRUE (channelIsSilent (after->audio, 0));
    EXPECT_EQ (after->audio.getNumChannels(), 3) << "the channel layout stays";
    EXPECT_EQ (after->channelStart[1], -1);
    EXPECT_EQ (after->channelCount[1], 0);
    EXPECT_EQ (after->slotPeak[1], 0.0f);
    EXPECT_EQ (after->slotRms[1], 0.0f);

    // Slot 3 and the take's own levels are untouched.
    EXPECT_EQ (after->channelStart[3], 1);
    EXPECT_EQ (after->channelCount[3], 2);
    EXPECT_EQ (after->slotPeak[3], 0.6f);
    EXPECT_EQ (after->slotRms[3], 0.3f);
    // Channels 1 and 2 still hold the 0.2 and 0.3 written by addFilledTake.
    EXPECT_FLOAT_EQ (after->audio.getSample (1, 10), 0.2f);
    EXPECT_FLOAT_EQ (after->audio.getSample (2, 10), 0.3f);
    EXPECT_EQ (after->peak, before->peak);
    EXPECT_EQ (after->rms, before->rms);
    EXPECT_EQ (after->captureIndex, before->captureIndex);
    // Slot 3 remains, so the take keeps its cell and unexported audio is still flagged.
    EXPECT_EQ (cellTake (processor, 0, 0), 0);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    // A stored take is never written: whoever still holds the old one keeps its audio.
    EXPECT_NE (before, after);
    EXPECT_FLOAT_EQ (before->audio.getSample (0, 10), 0.1f);
    EXPECT_EQ (before->channelCount[1], 1);
}

TEST_F (ClearFlow, CurrentSlotOnAnEmptySlotKeepsEveryTake)
{
    addFilledTake (processor, 0.5f, { 1, 0, 0, 0, 0 });
    addFilledTake (processor, 0.3f, { 1, 0, 0, 0, 0 });
    processor.hasUnexportedSamples = true;
    const auto first = takeAt (processor, 0);
    // Slot 4 is used by neither take.
    editor.selectedSlot = 4;

    answerClear (editor, currentSlot);
    EXPECT_EQ (editor.flashMessage, "SLOT CLEARED");
    EXPECT_EQ (takeCount (processor), 2);
    EXPECT_EQ (takeAt (processor, 0), first) << "a take without the slot is kept as it is";
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ClearFlow, CurrentSlotResortsTheMatrixAndRecomputesFullness)
{
    processor.setMatrixDimensions (2, 1);
    addFilledTake (processor, 0.2f, { 1, 1, 0, 0, 0 });   // softest: column 0
    addFilledTake (processor, 0.7f, { 1, 0, 0, 0, 0 });   // loudest: column 1
    processor.matrixFull = true;
    processor.hasUnexportedSamples = true;
    // Before the clear, the loud take sits in column 1 and the matrix is flagged full.
    ASSERT_EQ (cellTake (processor, 1, 0), 1);

    editor.selectedSlot = 0;
    answerClear (editor, currentSlot);

    // The loud take held only slot 0 and is gone; the soft one keeps slot 1 and stays in the first cell.
    ASSERT_EQ (takeCount (processor), 1);
    EXPECT_EQ (takeAt (processor, 0)->channelCount[1], 1);
    EXPECT_EQ (cellTake (processor, 0, 0), 0);
    EXPECT_EQ (cellTake (processor, 1, 0), -1);
    EXPECT_FALSE (processor.matrixFull.load());
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ClearFlow, CurrentSlotStopsAPlayingPreview)
{
    addFilledTake (processor, 0.5f, { 1, 1, 0, 0, 0 });
    juce::AudioBuffer<float> mix (2, 4800), display (1, 4800);
    mix.clear();
    display.clear();
    processor.installPreview (std::move (mix), std::move (display), 0);
    // Installing the preview starts it playing.
    ASSERT_TRUE (processor.previewPlaying.load());

    editor.selectedSlot = 1;
    answerClear (editor, currentSlot);

    // Clearing a slot stops the preview and resets every preview buffer and position; these are
    // checked under previewLock.
    EXPECT_FALSE (processor.previewPlaying.load());
    const std::lock_guard<std::mutex> lock (processor.previewLock);
    EXPECT_EQ (processor.previewBuffer.getNumChannels(), 0);
    EXPECT_EQ (processor.previewDisplayBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.previewFadeBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.previewPosition, -1);
    EXPECT_EQ (processor.previewDisplaySlot, -1);
    EXPECT_EQ (processor.previewFadePosition, -1);
    EXPECT_EQ (processor.previewFadeLength, 0);
}

TEST_F (ClearFlow, AfterCurrentSlotSixtyTakesCanBeCapturedAgain)
{
    // The audio thread stores takes only into spare storage: the erased takes' room must be refilled.
    constexpr int spacing = 30000;
    prepare (processor, 44100.0, 2);
    learnOnSilence (processor, 2);

    // There is one burst every 30000 samples, each starting 1000 samples into its gap, and one
    // burst for each storable take.
    auto input = silence (2, spacing * Processor::maxStoredTakes);
    for (int hit = 0; hit < Processor::maxStoredTakes; ++hit)
    {
        const auto burst = fixtures::makeDecayingNoiseBurst (1, 4000, 44100.0, 0.5f, 0.01, 100 + hit);
        input.copyFrom (0, hit * spacing + 1000, burst, 0, 0, burst.getNumSamples());
    }

    // The second round repeats the full capture, checking that no take is dropped after the first
    // round's takes were cleared.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        arm (processor);
        run (processor, input);
        ASSERT_EQ (takeCount (processor), Processor::maxStoredTakes);
        EXPECT_EQ (processor.droppedCaptureCount.load(), 0);

        editor.selectedSlot = 0;
        answerClear (editor, currentSlot);
        ASSERT_EQ (takeCount (processor), 0);
        EXPECT_FALSE (processor.matrixFull.load());
    }
}

TEST (ClearFlowLifetime, ActionsKeptBeyondTheirEditorDoNothing)
{
    FakeEditorEnvironment environment;
    Processor processor;
    addFilledTake (processor, 0.5f, { 1, 0, 0, 0, 0 });

    auto editor = std::make_unique<Editor> (processor);
    editor->showClearDialog();
    ASSERT_NE (editor->clearDialog, nullptr);
    // The dialog's action callbacks are copied out so they can be called after the editor is
    // destroyed.
    const auto clearAllAction = editor->clearDialog->action1;
    const auto currentSlotAction = editor->clearDialog->action2;
    editor = nullptr;

    clearAllAction();
    currentSlotAction();
    // Neither action touched the processor, so the take remains.
    EXPECT_EQ (takeCount (processor), 1);
}
