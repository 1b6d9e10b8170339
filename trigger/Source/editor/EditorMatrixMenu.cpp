// Matrix menu buttons of the plug-in editor: TRIM, UNDO, AUTO/MAN, V, R and the four slot buttons. The buttons
// only mirror the processor; every handler ends by making them agree with it again.
#include "PluginEditor.h"

#include "EditorEnvironment.h"
#include "editor/EditorMetrics.h"

#include <algorithm>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    constexpr double slotDoubleClickMs = 360.0;

    struct SlotMenuState
    {
        Processor::MatrixMappingMode mode = Processor::MatrixMappingMode::automatic;
        Processor::MatrixAutoPriority priority = Processor::MatrixAutoPriority::velocityPriority;
        bool hasTagPlacedCell = false;
        bool undoAvailable = false;
    };
}

void Editor::refreshMatrixMenuButtons()
{
    // What the column shows of the active slot, read before any button is touched.
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    SlotMenuState state;
    {
        const std::lock_guard<std::mutex> lock (audioProcessor.matrixMutex);
        const auto& slotState = audioProcessor.matrixSlots[(size_t) slot];
        state.mode = slotState.mode;
        state.priority = slotState.priority;
        state.undoAvailable = ! slotState.undoStack.empty();

        for (const auto& cell : slotState.playingState().cells)
            state.hasTagPlacedCell = state.hasTagPlacedCell
                                  || (cell.occupied && cell.source == Processor::MatrixMappingSource::tag);
    }

    const auto automatic = state.mode == Processor::MatrixMappingMode::automatic;
    const auto priorityEditable = automatic && ! state.hasTagPlacedCell;

    const auto accent = getMatrixSlotColour (slot, true);

    const juce::String modeText (automatic ? "AUTO" : "MAN");

    if (matrixModeButton.getButtonText() != modeText)
    {
        matrixModeButton.setButtonText (modeText);
        matrixModeButton.repaint();
    }

    // The priority buttons' disabled look comes from their property alone, never from the opacity.
    matrixModeButton.setEnabled (true);

    for (auto* button : { &velocityPriorityButton, &roundRobinPriorityButton })
    {
        button->setEnabled (priorityEditable);
        button->setAlpha (1.0f);
    }

    for (auto* button : { &velocityPriorityButton, &roundRobinPriorityButton })
        button->getProperties().set ("disabledVisualAlpha", priorityEditable ? 1.0 : 0.34);

    autoTrimButton.setEnabled (true);
    matrixUndoButton.setEnabled (state.undoAvailable);

    // In manual mode neither priority is lit.
    velocityPriorityButton.setToggleState (automatic && state.priority == Processor::MatrixAutoPriority::velocityPriority,
                                           juce::dontSendNotification);
    roundRobinPriorityButton.setToggleState (automatic && state.priority == Processor::MatrixAutoPriority::roundRobinPriority,
                                             juce::dontSendNotification);
    autoTrimButton.setToggleState (audioProcessor.sampleAutoTrim.load(), juce::dontSendNotification);

    // Every button of the column takes the slot's colour.
    for (auto* button : { &autoTrimButton, &matrixModeButton, &matrixUndoButton, &velocityPriorityButton, &roundRobinPriorityButton })
    {
        button->getProperties().set ("matrixAccentArgb", (int) accent.getARGB());
        button->repaint();
    }

    // The four slot buttons: colour, mute and whether the slot holds samples.
    for (int i = 0; i < Processor::matrixSlotCount; ++i)
    {
        auto& button = matrixSlotButtons[(size_t) i];
        const auto muted = audioProcessor.slotMuted[i].load (std::memory_order_relaxed);
        bool hasContent = false;
        {
            const std::lock_guard<std::mutex> lock (audioProcessor.matrixMutex);
            const auto& cells = audioProcessor.matrixSlots[(size_t) i].playingState().cells;
            hasContent = std::any_of (cells.begin(), cells.end(), [] (const Processor::MatrixCell& c) { return c.occupied; });
        }

        auto& buttonProperties = button.getProperties();
        buttonProperties.set ("matrixAccentArgb", (int) getMatrixSlotColour (i, i == slot).getARGB());
        buttonProperties.set ("matrixExactAccent", true);
        buttonProperties.set ("matrixSlotButton", true);
        buttonProperties.set ("matrixSlotMuted", muted);
        buttonProperties.set ("matrixSlotHasContent", hasContent);
        buttonProperties.set ("matrixFilledFillAlpha", i == slot ? 0.8 : 0.62);
        button.setEnabled (true);
        button.setToggleState (i == slot, juce::dontSendNotification);
        button.repaint();
    }
}

void Editor::setMatrixMenuVisible (bool visible)
{
    // The column is shown and hidden as a whole, so TRIM stands for all nine.
    if (autoTrimButton.isVisible() == visible)
        return;

    juce::Component* const buttons[] { &autoTrimButton, &matrixUndoButton, &matrixModeButton, &velocityPriorityButton,
                                       &roundRobinPriorityButton, &matrixSlotButtons[0], &matrixSlotButtons[1],
                                       &matrixSlotButtons[2], &matrixSlotButtons[3] };

    // The area the buttons cover, to repaint.
    juce::Rectangle<int> area;

    for (auto* button : buttons)
        if (const auto bounds = button->getBounds(); ! bounds.isEmpty())
            area = area.isEmpty() ? bounds : area.getUnion (bounds);

    // Shown or hidden together; the repaint takes in the outlines' margin.
    for (auto* button : buttons)
        button->setVisible (visible);

    repaintGrown (area, editormetrics::byScale (getUiScale(), 2, 3, 4));
}

void Editor::updateMatrixMenuVisibility()
{
    // The browser's own fade is not waited for.
    setMatrixMenuVisible (! infoPanelOpen && infoPanelAlpha <= 0.01f && ! sampleBrowserOpen);
}

//==============================================================================
void Editor::handleAutoTrimClicked()
{
    // The click toggled the button already, so its state is the wanted value.
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto before = captureVisibleMatrixFiles (slot);
    const auto wanted = autoTrimButton.getToggleState();

    // Refused while the active slot has a missing cell; the processor refuses that case on its own too.
    if (countMissingCellsOfActiveSlot() == 0)
        audioProcessor.setSampleAutoTrim (wanted);

    // A refused click snaps back. The reload keeps every path, so nothing flashes.
    autoTrimButton.setToggleState (audioProcessor.sampleAutoTrim.load(), juce::dontSendNotification);
    flashChangedMatrixCells (before, slot);
    repaint (matrixBounds);
    repaint (waveCellBounds);
}

void Editor::handleMatrixUndoClicked()
{
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto before = captureVisibleMatrixFiles (slot);

    if (audioProcessor.undoMatrixEdit (slot))
    {
        flashChangedMatrixCells (before, slot);
        repaint (waveCellBounds);
    }

    refreshMatrixMenuButtons();
    repaint (matrixBounds);
}

void Editor::handleMatrixModeClicked()
{
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto before = captureVisibleMatrixFiles (slot);

    audioProcessor.toggleMatrixMappingMode (slot);
    clearWavePreview();

    flashChangedMatrixCells (before, slot);
    refreshMatrixMenuButtons();
    repaint (matrixBounds);
    repaint (waveCellBounds);
}

void Editor::handlePriorityClicked (Processor::MatrixAutoPriority priority)
{
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto before = captureVisibleMatrixFiles (slot);

    audioProcessor.setAutoPriority (slot, priority);

    // The refresh puts V and R back to the processor's priority, whatever the click toggled.
    flashChangedMatrixCells (before, slot);
    refreshMatrixMenuButtons();
    repaint (matrixBounds);
}

void Editor::handleMatrixSlotClicked (int slot)
{
    // A second click on the same slot within 360 ms (inclusive) toggles its mute; a third starts over.
    const auto now = EditorEnvironment::current().getMillisecondCounterHiRes();

    if (lastSlotButtonClickIndex == slot)
    {
        audioProcessor.setActiveSlot (slot);

        if (now - lastSlotButtonClickMs <= slotDoubleClickMs)
        {
            if (audioProcessor.toggleSlotMuted (slot))
            {
                std::fill (matrixCellFlash.begin(), matrixCellFlash.begin() + Processor::matrixCellCount, 0.0f);
                lastPreviewedCell = { -1, -1 };
                cellDragActive = false;
            }

            lastSlotButtonClickIndex = -1;
            lastSlotButtonClickMs = 0.0;
        }
        else
        {
            lastSlotButtonClickMs = now;
        }
    }
    else
    {
        audioProcessor.setActiveSlot (slot);
        lastSlotButtonClickIndex = slot;
        lastSlotButtonClickMs = now;
    }

    // The old slot's wave preview goes; the column and the matrix follow the new slot.
    clearWavePreview();
    refreshMatrixMenuButtons();
    repaint (matrixBounds);
    repaint (waveCellBounds);

    // The selected slot's missing cells; an overlay already showing stays when there are none.
    if (const auto missing = countMissingCellsOfActiveSlot(); missing > 0)
        showSampleStatusOverlay (SampleStatusOverlayTarget::matrix, formatMissingSampleMessage (missing));
}

void Editor::clearWavePreview()
{
    wavePreviewEnvelope.fill (0.0f);
    wavePreviewPointCount = 0;
}

void Editor::repaintGrown (juce::Rectangle<int> area, int margin)
{
    if (const auto clipped = area.expanded (margin).getIntersection (getLocalBounds()); ! clipped.isEmpty())
        repaint (clipped);
}
