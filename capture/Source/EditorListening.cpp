// Listening, steppers and slot names of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::handleVelocityStepperChanged()
{
    captureProcessor.setMatrixDimensions ((int) velocitySlider.getValue(), captureProcessor.matrixRows.load());
    refreshControls();
}

void Editor::handleRoundRobinStepperChanged()
{
    captureProcessor.setMatrixDimensions (captureProcessor.matrixColumns.load(), (int) roundRobinSlider.getValue());
    refreshControls();
}

void Editor::handleRetriggerStepperChanged()
{
    captureProcessor.retriggerMs = juce::jlimit (20, 500, (int) retriggerSlider.getValue());
}

void Editor::selectCaptureSlot (int) {}
void Editor::beginSlotNameEdit (int) {}
void Editor::updateSelectedSlotNameEditorText() {}
void Editor::commitSlotNameEdit() {}
void Editor::cancelSlotNameEdit() {}
