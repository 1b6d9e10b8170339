// Listening, steppers and slot names of the capture editor.
#include "PluginEditor.h"
#include "EditorEnvironment.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

// The velocity stepper sets the matrix column count and keeps the current row count, because
// setMatrixDimensions takes both at once; updateControlState then refreshes the listen button from
// the processor's stats.
void Editor::handleVelocityStepperChanged()
{
    captureProcessor.setMatrixDimensions ((int) velocitySlider.getValue(), captureProcessor.matrixRows.load());
    updateControlState();
}

// The round-robin stepper sets the row count and keeps the current column count.
void Editor::handleRoundRobinStepperChanged()
{
    captureProcessor.setMatrixDimensions (captureProcessor.matrixColumns.load(), (int) roundRobinSlider.getValue());
    updateControlState();
}

void Editor::handleRetriggerStepperChanged()
{
    // Clamped to 20 to 500 ms, the same range the constructor gives the slider.
    captureProcessor.retriggerMs = juce::jlimit (20, 500, (int) retriggerSlider.getValue());
}

void Editor::selectCaptureSlot (int slot)
{
    // Clamping first sends an out-of-range index to the nearest edge, so 99 selects the last slot.
    slot = juce::jlimit (0, numSlots - 1, slot);

    // A slot without an input is never selected.
    if (! captureProcessor.getCaptureSlotInfo (slot).hasInput)
        return;

    // Re-selecting the current slot keeps the slide running but still stores displaySlot.
    if (slot != selectedSlot)
    {
        previousSelectedSlot = selectedSlot;
        selectedSlot = slot;
        // Remembers the slot being left and restarts the slide from this moment at progress 0.
        slotSlideStartMs = EditorEnvironment::current().getMillisecondCounterHiRes();
        slotSlideProgress = 0.0f;
    }

    captureProcessor.displaySlot.store (slot);
}

void Editor::beginSlotNameEdit (int) {}
void Editor::updateSelectedSlotNameEditorText() {}
void Editor::commitSlotNameEdit() {}
void Editor::cancelSlotNameEdit() {}
