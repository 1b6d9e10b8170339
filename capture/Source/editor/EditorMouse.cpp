// Mouse, hover and help hints of the capture editor.
#include "PluginEditor.h"
#include "editor/EditorAudioSettings.h"
#include "EditorEnvironment.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    // The window, in milliseconds of the high-resolution counter, in which a second click on the
    // same slot counts as a double click. Gain clicks and row clicks share it through
    // lastSlotClickSlot and lastSlotClickTime.
    constexpr double doubleClickMs = 360.0;

    // Half-open containment of a logical point.
    bool inside (juce::Rectangle<int> area, juce::Point<float> point)
    {
        // Rectangle contains() counts the left and top edges as inside but not the right and
        // bottom edges, so neighbouring areas never both claim a point.
        return area.toFloat().contains (point);
    }

    bool inside (juce::Rectangle<float> area, juce::Point<float> point)
    {
        return area.contains (point);
    }

    // The LEARN control's click and hint area: 3 px wider on each side, 2 px taller above and below.
    juce::Rectangle<int> learnTarget (juce::Rectangle<int> learn)
    {
        // Example: the learn area {335, 45, 48, 10} becomes {332, 43, 54, 14}.
        return learn.expanded (3, 2);
    }
}

//==============================================================================
bool Editor::hitTestSlotGain (juce::Point<float> point, int& slot) const
{
    // Reset first so a miss reports −1. Slots are tested in order and the first match wins.
    slot = -1;

    for (int i = 0; i < numSlots; ++i)
    {
        if (inside (slotGainBounds[(size_t) i].expanded (2), point))
        {
            slot = i;
            return true;
        }
    }

    return false;
}

int Editor::hitTestLeadStar (juce::Point<float> point) const
{
    // A 3 px margin around each 8 px star.
    for (int i = 0; i < numSlots; ++i)
        if (inside (leadStarBounds[(size_t) i].expanded (3), point))
            return i;

    return -1;
}

bool Editor::selectedSlotOutlineContains (juce::Point<float> point) const
{
    // selectedSlot is clamped so the path still exists while it is −1 or out of range.
    return createActiveSlotPath (juce::jlimit (0, numSlots - 1, selectedSlot), 1.0f).contains (point);
}

//==============================================================================
void Editor::updateManualControlHover (juce::Point<float> point)
{
    // While the About overlay shows, no stepper shows hover.
    if (aboutOverlay.isVisible())
    {
        clearManualControlHover();
        return;
    }

    const auto velocity = inside (velocityStepperBounds, point);
    const auto roundRobin = inside (roundRobinStepperBounds, point);
    const auto retrigger = inside (retriggerStepperBounds, point);

    // Repaints only when some hover flag changes, not on every mouse move.
    if (velocity == velocityStepperHovered && roundRobin == roundRobinStepperHovered && retrigger == retriggerStepperHovered)
        return;

    velocityStepperHovered = velocity;
    roundRobinStepperHovered = roundRobin;
    retriggerStepperHovered = retrigger;
    repaintLogical (velocityStepperBounds.getUnion (roundRobinStepperBounds).getUnion (retriggerStepperBounds).expanded (2));
}

void Editor::clearManualControlHover()
{
    if (! velocityStepperHovered && ! roundRobinStepperHovered && ! retriggerStepperHovered)
        return;

    velocityStepperHovered = roundRobinStepperHovered = retriggerStepperHovered = false;
    repaintLogical (velocityStepperBounds.getUnion (roundRobinStepperBounds).getUnion (retriggerStepperBounds).expanded (2));
}

bool Editor::handleStepperClick (juce::Point<float> point, juce::Rectangle<int> area, juce::Slider& slider)
{
    // Returning false lets mouseDown go on to the next stepper and then to matrix preview.
    if (! slider.isEnabled() || ! inside (area, point))
        return false;

    const auto value = (int) slider.getValue();
    // The slider's interval sets the step, never less than 1.
    const auto step = juce::jmax (1, juce::roundToInt (slider.getInterval()));
    const auto x = (float) area.getX(), width = (float) area.getWidth();
    int newValue;

    // The outer 32% on each side step the value. For {7, 154, 68, 35}, x < 28.76 steps down, x >
    // 53.24 steps up, and the value is clamped to the slider's range.
    if (point.x < x + 0.32f * width)
        newValue = juce::jmax ((int) slider.getMinimum(), value - step);
    else if (point.x > x + width - 0.32f * width)
        newValue = juce::jmin ((int) slider.getMaximum(), value + step);
    else
        return true;   // the value in the middle takes the click

    // The value-change handler applies it at once (matrix size or retrigger time).
    slider.setValue (newValue, juce::sendNotificationSync);
    // A full repaint, since the change can alter the matrix as well as the stepper.
    repaint();
    return true;
}

//==============================================================================
void Editor::mouseMove (const juce::MouseEvent& event)
{
    const auto point = toLogical (event.position);
    updateManualControlHover (point);
    updateHelpTooltip (point);
}

void Editor::mouseExit (const juce::MouseEvent&)
{
    clearManualControlHover();
    // The hint is cleared on leaving even while help mode stays on.
    helpHintText = {};
    repaint();
}

// Tests run from the smallest targets to the largest, and the first hit consumes the click. Solo,
// mute, gain and star lie inside a row, so they must be checked before the rows.
void Editor::mouseDown (const juce::MouseEvent& event)
{
    const auto point = toLogical (event.position);

    // The logo opens the About overlay.
    if (logoDrawable != nullptr && inside (logoBounds, point))
    {
        // A click on the logo while the overlay is already open is still consumed.
        if (! aboutOverlayOpen)
        {
            clearManualControlHover();
            openAboutOverlay();
        }

        return;
    }

    // The learn button learns the noise floor.
    if (inside (learnTarget (learnButtonBounds), point))
    {
        requestNoiseFloorLearn();
        return;
    }

    // Solo, then mute, each with a 2 px margin.
    for (int i = 0; i < numSlots; ++i)
    {
        if (inside (soloButtonBounds[(size_t) i].expanded (2), point))
        {
            handleSoloMuteClick (i, true);
            return;
        }
    }

    for (int i = 0; i < numSlots; ++i)
    {
        if (inside (muteButtonBounds[(size_t) i].expanded (2), point))
        {
            handleSoloMuteClick (i, false);
            return;
        }
    }

    // A slot's gain, then its lead star.
    int slot = -1;

    // hitTestSlotGain returns the slot through its reference argument.
    if (hitTestSlotGain (point, slot))
    {
        handleGainClick (slot, point);
        return;
    }

    if ((slot = hitTestLeadStar (point)) >= 0)
    {
        handleLeadStarClick (slot);
        return;
    }

    // The selected row reaches over the meter column; the others end 2 px short of their boxes.
    if (selectedSlotOutlineContains (point))
    {
        // The selected row's outline is tested first because it reaches past its row box into the
        // meter column.
        handleRowClick (juce::jlimit (0, numSlots - 1, selectedSlot), point);
        return;
    }

    for (int i = 0; i < numSlots; ++i)
    {
        const auto row = slotRowBounds[(size_t) i];

        // A row's last 2 px do not take the click.
        if (inside (row.withWidth (juce::jmax (0, row.getWidth() - 2)), point))
        {
            handleRowClick (i, point);
            return;
        }
    }

    // The steppers.
    if (handleStepperClick (point, velocityStepperBounds, velocitySlider)
        || handleStepperClick (point, roundRobinStepperBounds, roundRobinSlider)
        || handleStepperClick (point, retriggerStepperBounds, retriggerSlider))
        return;

    // Anything else may preview a matrix cell.
    previewMatrixCellAt (point, true);
}

void Editor::mouseDrag (const juce::MouseEvent& event)
{
    const auto point = toLogical (event.position);
    updateManualControlHover (point);
    updateHelpTooltip (point);

    // handleGainClick sets gainDragSlot only when samples exist; mouseUp clears it.
    if (gainDragSlot >= 0 && gainDragSlot < numSlots)
    {
        // The gain stays locked until a take exists.
        if (! captureProcessor.hasRecordedSamples())
            return;

        // The bar's whole width spans the 68 dB range, relative to where the drag began.
        const auto width = (float) slotGainBounds[(size_t) gainDragSlot].getWidth();
        // The drag is relative to the press: on a 40 px bar, moving 10 px right adds 0.25 × 68 =
        // 17 dB to the starting gain, clamped to −68…0 dB. A bar narrower than 1 px adds nothing.
        const auto fraction = width < 1.0f ? 0.0f : (point.x - gainDragStartX) / width;
        captureProcessor.captureSlots[(size_t) gainDragSlot].outputGainDb.store (
            juce::jlimit (-68.0f, 0.0f, gainDragStartDb + fraction * 68.0f));
        repaintLogical (slotRowBounds[(size_t) gainDragSlot].expanded (4));
        return;
    }

    // Without a gain drag, a left-button drag previews the cells it passes over.
    if (event.mods.isLeftButtonDown())
        previewMatrixCellAt (point, false);
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    // Ends any gain drag and forgets the last previewed cell when the button is released.
    gainDragSlot = -1;
    gainDragStartDb = 0.0f;
    gainDragStartX = 0.0f;
    lastPreviewedColumn = -1;
    lastPreviewedRow = -1;
}

//==============================================================================
void Editor::handleSoloMuteClick (int slot, bool solo)
{
    // A snapshot taken before any change; solo and mute are toggled from its values.
    const auto info = captureProcessor.getCaptureSlotInfo (slot);

    if (! info.hasInput)
        return;

    selectCaptureSlot (slot);
    auto& slots = captureProcessor.captureSlots;

    if (info.input >= 0 && solo)
    {
        // A plain click makes this the only soloed slot (or un-solos it); with the command key it toggles alone.
        if (! EditorEnvironment::current().getRealtimeModifiers().isCommandDown())
            for (auto& state : slots)
                state.solo.store (false);

        slots[(size_t) slot].solo.store (! info.solo);
    }
    else if (info.input >= 0)
    {
        // Mute is never exclusive.
        slots[(size_t) slot].muted.store (! info.muted);
    }

    // The last previewed cell is forgotten after solo or mute changes.
    lastPreviewedColumn = -1;
    lastPreviewedRow = -1;
    repaintLogical (slotRowBounds[(size_t) slot].expanded (4));
}

void Editor::handleGainClick (int slot, juce::Point<float> point)
{
    const auto info = captureProcessor.getCaptureSlotInfo (slot);

    if (! info.hasInput)
        return;

    const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();
    // Worked out before selectCaptureSlot. A gain click followed within the window by a row click
    // on the same slot also counts as a double click in handleRowClick.
    const auto doubleClick = slot == lastSlotClickSlot && now - lastSlotClickTime <= doubleClickMs;
    selectCaptureSlot (slot);

    // Before any take, the click only selects the slot; no drag starts.
    if (! captureProcessor.hasRecordedSamples())
        return;

    if (doubleClick)
    {
        // A double click resets the gain to 0 dB. The click record is cleared, so a third quick
        // click starts a new pair.
        captureProcessor.captureSlots[(size_t) slot].outputGainDb.store (0.0f);
        lastSlotClickSlot = -1;
        lastSlotClickTime = 0.0;
        repaint();
        return;
    }

    // The press position and gain are kept so mouseDrag can work from them.
    gainDragSlot = slot;
    gainDragStartDb = info.outputGainDb;
    gainDragStartX = point.x;
    lastSlotClickSlot = slot;
    lastSlotClickTime = now;
}

void Editor::handleLeadStarClick (int slot)
{
    if (! captureProcessor.getCaptureSlotInfo (slot).hasInput)
        return;

    // The processor refuses silently while takes exist; the editor says why.
    const auto stats = captureProcessor.getCaptureStats();

    // A lead change is refused while any take or filled cell exists; flashMessage shows why.
    if (stats.capturedCount > 0 || stats.filledCells > 0)
        flashMessage = "CLEAR TO CHANGE LEAD";
    else
        captureProcessor.setLeadCaptureSlot (slot);

    repaint();
}

void Editor::handleRowClick (int slot, juce::Point<float> point)
{
    if (! captureProcessor.getCaptureSlotInfo (slot).hasInput)
        return;

    const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();

    // A second click on the same slot within the window renames it when the click lands on the
    // name, and otherwise toggles whether the slot is enabled.
    if (slot == lastSlotClickSlot)
    {
        selectCaptureSlot (slot);

        if (now - lastSlotClickTime <= doubleClickMs)
        {
            if (inside (slotNameBounds[(size_t) slot].expanded (3), point))
                beginSlotNameEdit (slot);
            else
                captureProcessor.toggleCaptureSlotEnabled (slot);

            lastSlotClickSlot = -1;
            lastSlotClickTime = 0.0;
        }
        else
        {
            // A slower second click restarts the window from now.
            lastSlotClickTime = now;
        }
    }
    else
    {
        selectCaptureSlot (slot);
        lastSlotClickSlot = slot;
        lastSlotClickTime = now;
    }

    repaint();
}

//==============================================================================
void Editor::handleHelpButtonClicked()
{
    // helpModeEnabled follows the toggle state that the help button has just taken.
    helpModeEnabled = helpButton.getToggleState();

    if (! helpModeEnabled)
        helpHintText = {};

    repaint();
}

void Editor::updateHelpTooltip (juce::Point<float> point)
{
    helpHintPosition = point;
    // With help mode off, the hint is empty. The editor repaints only when the hint text changes;
    // the position is always kept.
    const auto hint = helpModeEnabled ? helpHintAt (point) : juce::String();

    if (hint != helpHintText)
    {
        helpHintText = hint;
        repaint();
    }
}

juce::String Editor::helpHintAt (juce::Point<float> point) const
{
    const auto scale = scaleForPreset (appliedUiScalePreset);
    // Child bounds are in scaled pixels, so they are divided back into logical units before the
    // test.
    const auto over = [&] (const juce::Component& child) { return inside (child.getBounds().toFloat() / scale, point); };

    // Open dialogs and the settings panel mask everything under them, so their hints come first,
    // whatever the position.
    if (clearDialog != nullptr)
        return "Choose whether to clear all samples, only the current slot, or cancel.";

    if (saveDisabledSlotsDialog != nullptr)
        return "Choose if disabled slots with recorded samples should be exported.";

    if (audioSettingsPanel != nullptr)
        return "Assign audio devices and slot inputs. OK keeps changes; Cancel restores the previous setup.";

    if (over (listenButton))
        return captureProcessor.areActiveNoiseFloorsLearned()
                   ? "Start or stop listening for hits and recording samples automatically."
                   : "Learn the room noise floor first. Select a slot input, keep the room quiet, then press LEARN.";

    if (inside (learnTarget (learnButtonBounds), point))
        return "Measure the room noise floor for all active slot inputs for 5 seconds before sampling.";

    if (over (clearButton))
        return "Open clear options for the current slot or the full recorded matrix.";

    if (over (exportButton))
        return "Export the recorded library into folders named after active slots.";

    if (settingsButton.isVisible() && over (settingsButton))
        return "Choose audio devices and assign mono or stereo inputs to slots.";

    if (presetButton.isVisible() && over (presetButton))
        return "Load, save, rename, or delete standalone user presets.";

    // Areas drawn by the editor with no child component, tested with their logical rectangles.
    const std::pair<juce::Rectangle<int>, const char*> painted[] {
        { helpButtonBounds, "Toggle contextual hints for controls under the mouse." },
        { uiScaleButtonBounds, "Change interface scale: 100%, 150%, or 200%." },
        { logoBounds, "Show the product name and version information." },
        { velocityStepperBounds, "Set how many velocity columns are recorded in the matrix." },
        { roundRobinStepperBounds, "Set how many round-robin rows are recorded per velocity." },
        { retriggerStepperBounds, "Set the minimum time before another hit can be detected." },
    };

    for (const auto& [area, hint] : painted)
        if (inside (area, point))
            return hint;

    int slot = -1;

    if (hitTestSlotGain (point, slot))
        return captureProcessor.hasRecordedSamples() ? "Adjust output gain for samples already recorded in this slot."
                                                     : "Output gain becomes available after recording samples.";

    if (hitTestLeadStar (point) >= 0)
        return "Set the lead slot used for hit detection and trimming.";

    for (int i = 0; i < numSlots; ++i)
    {
        const auto row = slotRowBounds[(size_t) i];

        // A 14 × 14 area at the row's left, 25 px in, tested before the row itself.
        if (inside (juce::Rectangle<int> (row.getX() + 25, row.getY(), 14, 14), point))
            return "Shows assigned input format: bright linked rings mean stereo.";

        if (inside (soloButtonBounds[(size_t) i].expanded (2), point))
            return "Solo this slot for sample playback. Hold Cmd/Ctrl to solo multiple slots.";

        if (inside (muteButtonBounds[(size_t) i].expanded (2), point))
            return "Mute this slot during sample playback without disabling recording.";

        if (inside (slotNameBounds[(size_t) i].expanded (3), point))
            return "Double-click the slot name to rename exported files and folders.";

        if (inside (slotMeterBounds[(size_t) i], point))
            return "Input level meter for the selected slot, with peak hold.";

        // The parts of a row take priority; the row's own hint, with a 2 px margin, comes last and
        // depends on whether an input is assigned.
        if ((i == juce::jlimit (0, numSlots - 1, selectedSlot) && selectedSlotOutlineContains (point))
            || inside (row.expanded (2), point))
            return captureProcessor.getCaptureSlotInfo (i).hasInput
                       ? "Select this slot. Double-click to enable or disable it."
                       : "Assign an audio input in Settings before this slot can record.";
    }

    int column = -1, row = -1;

    if (hitTestCell (point, column, row))
        return "Preview this sample cell. Columns are velocity; rows are round-robin.";

    // Points inside the matrix that miss every cell still get a general hint.
    if (inside (matrixBounds, point))
        return "Sample matrix: velocity layers across columns, round-robin takes across rows.";

    return {};
}
