// Listening, steppers and slot names of the capture editor.
#include "PluginEditor.h"
#include "EditorEnvironment.h"
#include "EditorFont.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

void Editor::handleMatrixStepperChanged()
{
    // The processor clamps both, re-sorts the takes and disarms when the smaller matrix is full.
    captureProcessor.setMatrixDimensions ((int) velocitySlider.getValue(), (int) roundRobinSlider.getValue());
    updateControlState();
    repaint();
}

void Editor::handleRetriggerStepperChanged()
{
    auto& p = captureProcessor;
    const auto milliseconds = juce::jlimit (20, 500, (int) retriggerSlider.getValue());
    p.retriggerMs = milliseconds;
    p.retriggerSamples.store (juce::jmax (1, (int) std::lround ((double) milliseconds * p.currentSampleRate.load() / 1000.0)));
    repaintLogical (retriggerStepperBounds.expanded (2));
}

void Editor::selectCaptureSlot (int slot)
{
    slot = juce::jlimit (0, numSlots - 1, slot);

    if (! captureProcessor.getCaptureSlotInfo (slot).hasInput)
        return;

    captureProcessor.displaySlot.store (slot);

    // The slot already selected: a click on its row, S, M, star or meter leaves a name being typed alone.
    if (slot == selectedSlot)
        return;

    previousSelectedSlot = selectedSlot;
    selectedSlot = slot;
    slotSlideStartMs = EditorEnvironment::current().getMillisecondCounterHiRes();
    slotSlideProgress = 0.0f;

    // The open field is placed again and shows its own slot's stored name.
    if (slotNameEditIndex >= 0)
        beginSlotNameEdit (slotNameEditIndex);
}

void Editor::beginSlotNameEdit (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;

    slotNameEditIndex = slot;

    const auto row = slotRowBounds[(size_t) slot];
    const auto width = 3 * row.getWidth() > 180 ? 3 * row.getWidth() : 180;
    slotNameEditor.setBounds (toScaled ({ row.getX(), row.getY() + 9, width, 24 }));
    slotNameEditor.applyFontToAllText (makeEditorFont (13.0f * scaleForPreset (appliedUiScalePreset), juce::Font::bold));
    slotNameEditor.setText (captureProcessor.getCaptureSlotInfo (slot).name, juce::dontSendNotification);

    slotNameEditor.setVisible (true);
    slotNameEditor.toFront (true);
    slotNameEditor.grabKeyboardFocus();
    slotNameEditor.selectAll();
}

void Editor::updateSelectedSlotNameEditorText()
{
    if (slotNameEditIndex < 0 || slotNameEditIndex >= numSlots)
        return;

    // While the user types, the text is left alone.
    if (slotNameEditor.hasKeyboardFocus (true))
        return;

    const auto stored = captureProcessor.getCaptureSlotInfo (slotNameEditIndex).name;

    if (stored != slotNameEditor.getText())
        slotNameEditor.setText (stored, juce::dontSendNotification);
}

void Editor::commitSlotNameEdit()
{
    const auto slot = slotNameEditIndex;

    if (slot < 0 || slot >= numSlots)
        return;

    // Cleared first: hiding the field loses its focus, which calls here again.
    slotNameEditIndex = -1;

    auto name = slotNameEditor.getText().trim();

    if (name.isEmpty() || Processor::isLegacyDefaultCaptureSlotName (name, slot))
        name = Processor::defaultCaptureSlotName (slot);

    // Names become folder names, which must differ even on file systems that ignore case.
    for (int other = 0; other < numSlots; ++other)
    {
        if (other != slot && name.equalsIgnoreCase (captureProcessor.captureSlots[(size_t) other].name.get()))
        {
            name << "_" << (slot + 1);
            break;
        }
    }

    // Takes samplesLock briefly for the swap: nothing here holds it.
    captureProcessor.captureSlots[(size_t) slot].name = name;

    slotNameEditor.setVisible (false);
    repaintLogical (slotRowBounds[(size_t) slot].expanded (3));
}

void Editor::cancelSlotNameEdit()
{
    slotNameEditIndex = -1;
    slotNameEditor.setVisible (false);
    repaint();
}
