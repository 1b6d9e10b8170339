// Mouse handling of the plug-in editor: presses on the painted canvas become parameter changes, matrix edits
// and cell auditions. Child controls take their own presses and never reach these handlers.
#include "PluginEditor.h"

#include "editor/EditorMetrics.h"
#include "editor/EditorParameterGesture.h"
#include "engine/Parameters.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using editormetrics::byScale;
using editormetrics::scaled;

namespace
{
    // Integer rectangles take the point truncated toward zero: left and top edges in, right and bottom out.
    bool containsPoint (juce::Rectangle<int> area, juce::Point<float> p)
    {
        return area.contains (juce::Point<int> ((int) p.x, (int) p.y));
    }

    // Command is Ctrl on Linux; both count, as on the other platforms.
    bool copyModifierHeld (const juce::ModifierKeys& mods)
    {
        return mods.isCommandDown() || mods.isCtrlDown();
    }

    // The left edge of velocity column b; b = 12 is the grid's right edge plus one gap.
    float boundaryX (const Editor::MatrixLayout& layout, int b)
    {
        return layout.originX + layout.gap + (float) b * (layout.cellWidth + layout.gap);
    }

    struct CellReading
    {
        bool occupied = false, missing = false, playable = false;
    };

    // A cell of a slot's playing matrix, in one hold of the matrix lock.
    CellReading readCell (const Processor& processor, int slot, int column, int row)
    {
        if (! Processor::isValidMatrixCell (column, row))
            return {};

        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        const auto& cell = processor.matrixSlots[(size_t) Processor::slotFromArgument (slot)].playingState().at (column, row);
        const auto missing = Processor::isMissingCell (cell);
        return { cell.occupied, missing, cell.occupied && cell.enabled && ! missing };
    }
}

//==============================================================================
void Editor::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    const auto s = getUiScale();
    const auto mods = event.mods;
    const auto doubleClick = event.getNumberOfClicks() >= 2;
    auto& tree = audioProcessor.parameters;

    // A press elsewhere ends a name edit; the press itself goes on.
    if (instanceNameEditing && ! containsPoint (instanceNameEditor.getBounds(), p) && ! containsPoint (nameCellBounds, p))
        commitInstanceNameEdit();

    // An open link list closes on a press outside it and its button.
    if (instanceLinkOverlayOpen)
    {
        if (containsPoint (instanceLinkButton.getBounds(), p) || containsPoint (instanceLinkOverlayBounds, p))
            return;

        instanceLinkOverlayOpen = false;
        if (instanceLinkList != nullptr)
            instanceLinkList->setVisible (false);
        repaintGrown (instanceLinkOverlayBounds, byScale (s, 2, 3, 4));
        return;
    }

    // Nothing under an open scale callout reacts.
    if (uiScaleOverlayOpen)
        return;

    // A press outside the open browser closes it and does nothing else.
    if (sampleBrowserOpen)
    {
        if (containsPoint (browserPanelBounds, p))
            return;

        closeSampleBrowser();
        return;
    }

    // Any press closes the information panel at once.
    if (infoPanelOpen)
    {
        infoPanelOpen = false;
        infoPanelAlpha = 0.0f;
        setMatrixMenuVisible (true);
        repaint (getContentFadeArea());
        return;
    }

    // The logo opens it; the timer fades it in.
    if (logoDrawable != nullptr && containsPoint (scaledRect ({ logoPosition.x, logoPosition.y, 156, 46 }), p))
    {
        infoPanelOpen = true;
        instanceLinkOverlayOpen = false;
        if (instanceLinkList != nullptr)
            instanceLinkList->setVisible (false);
        updateMatrixMenuVisibility();
        repaint (getContentFadeArea());
        return;
    }

    // Indicator cells.
    if (juce::Rectangle<int> cell; hitTestIndicatorCell (p, cell))
    {
        if (cell == rrModeCellBounds)
        {
            cycleChoiceParameter (VastrinParameters::rrMode);
        }
        else if (cell == rrResetCellBounds)
        {
            cycleChoiceParameter (VastrinParameters::rrReset);
        }
        else if (cell == phaseCellBounds)
        {
            if (auto* phase = tree.getParameter (VastrinParameters::phaseInvert))
                setEditorParameter (phase, phase->getValue() >= 0.5f ? 0.0f : 1.0f, true);
        }
        else if (cell == linkCellBounds)
        {
            refreshInstanceLinkButtonState();

            if (! linkSelection.empty())
                cycleChoiceParameter (VastrinParameters::instanceLinkMode);
            else
                forceInstanceLinkModeOff();
        }
        else if (cell == nameCellBounds)
        {
            beginInstanceNameEdit();
        }
        else if (cell == hpfCellBounds || cell == lpfCellBounds)
        {
            const auto mode = cell == hpfCellBounds ? 1 : 2;
            auto* filter = tree.getParameter (mode == 1 ? VastrinParameters::inputHPF : VastrinParameters::inputLPF);

            if (doubleClick)
            {
                filterDragMode = 0;
                if (filter != nullptr)
                    setEditorParameter (filter, filter->getDefaultValue(), true);
            }
            else
            {
                filterDragMode = mode;
                if (filter != nullptr)
                    filter->beginChangeGesture();
                filterDragStartValue = filter != nullptr ? editormetrics::unitClamp (filter->getValue()) : 0.0f;
                filterDragStart = p;
            }
        }

        repaint (indicatorPanelBounds);
        return;
    }

    // VEL CURVE: a drag bends the curve; a double click makes it straight, the plain value 0 (its normalised
    // form is 0.5: normalised 0 would be the most bent curve, -1).
    if (containsPoint (velocityCurveBounds, p))
    {
        auto* curve = tree.getParameter (VastrinParameters::velocityCurve);

        if (doubleClick)
        {
            velocityCurveDragActive = false;
            if (curve != nullptr)
                setEditorParameter (curve, curve->convertTo0to1 (0.0f), true);
            repaintGrown (velocityCurveBounds, byScale (s, 4, 6, 8));
            repaint (matrixBounds);
        }
        else
        {
            velocityCurveDragActive = true;
            if (curve != nullptr)
                curve->beginChangeGesture();
            const auto value = curve != nullptr ? curve->convertFrom0to1 (curve->getValue()) : 0.0f;
            velocityCurveDragStartValue = value == value ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
            velocityCurveDragStart = p;
        }
        return;
    }

    // The handle jumps to the nearest boundary at once.
    if (bool isStartHandle = false; hitTestMatrixRangeHandle (p, isStartHandle))
    {
        rangeStartHandleDragging = isStartHandle;
        rangeEndHandleDragging = ! isStartHandle;
        updateMatrixRangeHandleDrag (p);
        repaint (matrixBounds);
        return;
    }

    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));

    // Matrix cells.
    if (int v = -1, row = -1; hitTestMatrixCell (p, v, row))
    {
        if (audioProcessor.slotMuted[slot].load (std::memory_order_relaxed))
        {
            lastPreviewedCell = { -1, -1 };
            cellDragActive = false;
            return;
        }

        const auto manual = audioProcessor.getMatrixMode (slot) == Processor::MatrixMappingMode::manual;
        const auto cell = readCell (audioProcessor, slot, v, row);

        if (mods.isAltDown())
        {
            if (manual && cell.occupied)
            {
                if (! audioProcessor.clearMatrixCell (slot, v, row))
                    return;
            }
            else
            {
                audioProcessor.clearMatrix (slot);
            }

            refreshMatrixMenuButtons();
            repaint (matrixBounds);
            repaint (waveCellBounds);
            return;
        }

        if (doubleClick)
        {
            if (cell.missing)
            {
                locateMissingSample (slot, v, row);
                return;
            }

            if (manual && cell.occupied)
            {
                if (audioProcessor.toggleMatrixCellEnabled (slot, v, row))
                {
                    refreshMatrixMenuButtons();
                    repaint (matrixBounds);
                    repaint (waveCellBounds);
                }
                return;
            }
        }

        // A single click, or a double click that toggles nothing: audition, then a manual cell starts a drag.
        previewMatrixCellAt (p, true);

        if (manual && cell.occupied)
        {
            cellDragActive = true;
            cellDragSource = cellDragTarget = { v, row };
            cellDragCopies = copyModifierHeld (mods);
        }
        return;
    }

    // Alt on the rest of the matrix band clears the active slot.
    if (mods.isAltDown() && containsPoint (matrixBounds, p))
    {
        audioProcessor.clearMatrix (slot);
        refreshMatrixMenuButtons();
        repaint (matrixBounds);
        repaint (waveCellBounds);
    }
}

void Editor::mouseDrag (const juce::MouseEvent& event)
{
    const auto p = event.position;
    auto& tree = audioProcessor.parameters;

    if (filterDragMode == 1 || filterDragMode == 2)
    {
        // The cell's width less 16 s covers the whole normalised range.
        const auto& cell = filterDragMode == 1 ? hpfCellBounds : lpfCellBounds;
        const auto span = (float) juce::jmax (cell.getWidth() - scaled (16.0f, getUiScale()), 1);
        const auto value = juce::jlimit (0.0f, 1.0f, filterDragStartValue + (p.x - filterDragStart.x) / span);
        setEditorParameter (tree.getParameter (filterDragMode == 1 ? VastrinParameters::inputHPF : VastrinParameters::inputLPF),
                      value, false);
        repaint (indicatorPanelBounds);
    }
    else if (velocityCurveDragActive)
    {
        // Upward raises the curve; the full height spans 2. The timer repaints the panel.
        if (velocityCurveBounds.getWidth() > 0 && velocityCurveBounds.getHeight() > 0)
        {
            auto* curve = tree.getParameter (VastrinParameters::velocityCurve);
            const auto value = juce::jlimit (-1.0f, 1.0f, velocityCurveDragStartValue
                                                              + 2.0f * (velocityCurveDragStart.y - p.y) / (float) velocityCurveBounds.getHeight());
            if (curve != nullptr)
                setEditorParameter (curve, curve->convertTo0to1 (value), false);
        }
    }
    else if (rangeStartHandleDragging || rangeEndHandleDragging)
    {
        updateMatrixRangeHandleDrag (p);
        repaint (matrixBounds);
    }
    else if (cellDragActive)
    {
        if (int v = -1, row = -1; hitTestMatrixCell (p, v, row))
            cellDragTarget = { v, row };

        cellDragCopies = copyModifierHeld (event.mods);
        repaint (matrixBounds);
    }
    else if (event.mods.isLeftButtonDown())
    {
        previewMatrixCellAt (p, false);
    }
}

void Editor::mouseUp (const juce::MouseEvent& event)
{
    // A filter or curve drag ends its gesture.
    endPointerGestures();

    // A range handle drag ends.
    if (rangeStartHandleDragging || rangeEndHandleDragging)
    {
        rangeStartHandleDragging = rangeEndHandleDragging = false;
        repaint (matrixBounds);
    }

    // The drop: the processor refuses it when the slot left manual mode or the source emptied meanwhile.
    if (cellDragActive)
    {
        const auto copy = cellDragCopies || copyModifierHeld (event.mods);

        if (int v = -1, row = -1; hitTestMatrixCell (event.position, v, row) && std::make_pair (v, row) != cellDragSource)
        {
            const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
            const auto before = captureVisibleMatrixFiles (slot);

            if (audioProcessor.moveMatrixCell (slot, cellDragSource.first, cellDragSource.second, v, row, copy))
            {
                flashChangedMatrixCells (before, slot);
                refreshMatrixMenuButtons();
                repaint (waveCellBounds);
            }
        }

        cellDragActive = false;
        cellDragSource = cellDragTarget = { -1, -1 };
        cellDragCopies = false;
        repaint (matrixBounds);
    }

    // The next sweep may audition the same cell again.
    lastPreviewedCell = { -1, -1 };
}

//==============================================================================
bool Editor::hitTestIndicatorCell (juce::Point<float> p, juce::Rectangle<int>& cellBounds) const
{
    // The WAVE cell is never a hit.
    for (const auto* cell : { &rrModeCellBounds, &rrResetCellBounds, &phaseCellBounds, &linkCellBounds, &nameCellBounds,
                              &hpfCellBounds, &lpfCellBounds })
    {
        if (containsPoint (*cell, p))
        {
            cellBounds = *cell;
            return true;
        }
    }

    return false;
}

bool Editor::hitTestMatrixCell (juce::Point<float> p, int& velocityStep, int& roundRobinRow) const
{
    velocityStep = -1;
    roundRobinRow = -1;

    if (! containsPoint (matrixBounds, p))
        return false;

    // Cell edges count as inside; gaps and margins do not.
    const auto layout = computeMatrixLayout (matrixBounds, getUiScale());
    const auto find = [] (float position, float origin, float size, float gap, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto start = origin + gap + (float) i * (size + gap);
            if (position >= start && position <= start + size)
                return i;
        }
        return -1;
    };

    const auto column = find (p.x, layout.originX, layout.cellWidth, layout.gap, Processor::matrixVelocityColumns);
    const auto row = find (p.y, layout.originY, layout.cellHeight, layout.gap, Processor::matrixRoundRobinRows);

    if (column < 0 || row < 0)
        return false;

    velocityStep = column;
    roundRobinRow = row;
    return true;
}

bool Editor::hitTestMatrixRangeHandle (juce::Point<float> p, bool& isStartHandle) const
{
    isStartHandle = false;

    // Only over the matrix, with loaded columns.
    int first = 0, end = 0;

    if (! containsPoint (matrixBounds, p) || ! getLoadedMatrixVelocityStepRange (first, end))
        return false;

    const auto s = getUiScale();
    const auto layout = computeMatrixLayout (matrixBounds, s);

    // Along every loaded column, a little beyond both ends.
    const auto reach = 6.0f * s;

    if (p.x < boundaryX (layout, first) - reach || p.x >= boundaryX (layout, end) + reach)
        return false;

    // A band around the range line in the margin above row 0. Its offsets stay unrounded: at 150 % a rounded 5 s
    // (8 instead of 7.5) would move the band up by half a pixel and hand its last row to the cells below.
    const auto top = editormetrics::roundHalfAway (layout.originY) - (float) editormetrics::lineUnit (s) / 2.0f - 5.0f * s;

    if (p.y < top || p.y >= top + 10.0f * s)
        return false;

    // The nearer handle, the start handle on a tie.
    isStartHandle = std::abs (p.x - boundaryX (layout, rangeVisibleStartColumn))
                 <= std::abs (p.x - boundaryX (layout, rangeVisibleEndColumn));
    return true;
}

// The handle columns from the active slot's range fractions over its loaded columns; the end always lies right
// of the start, whatever the fractions say.
void Editor::ensureMatrixRangeVisibleColumns (int)
{
    int first = 0, end = 0;

    if (! getLoadedMatrixVelocityStepRange (first, end))
    {
        rangeVisibleStartColumn = 0;
        rangeVisibleEndColumn = NewProjectAudioProcessor::matrixVelocityColumns;
        return;
    }

    const auto slot = NewProjectAudioProcessor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    const auto span = juce::jmax (end - first, 1);
    const auto start = editormetrics::unitClamp (audioProcessor.slotVelocityRangeStart[slot].load (std::memory_order_relaxed));
    const auto stop = editormetrics::unitClamp (audioProcessor.slotVelocityRangeEnd[slot].load (std::memory_order_relaxed));

    const auto i = juce::jlimit (0, span - 1, editormetrics::r (start * (float) span));
    const auto j = editormetrics::r (stop * (float) span);
    const auto k = i >= j ? i + 1 : juce::jmin (span, j);

    rangeVisibleStartColumn = first + i;
    rangeVisibleEndColumn = first + k;
}

void Editor::updateMatrixRangeHandleDrag (juce::Point<float> p)
{
    // Nothing loaded, nothing to drag.
    int first = 0, end = 0;

    if (! getLoadedMatrixVelocityStepRange (first, end))
        return;

    ensureMatrixRangeVisibleColumns (0);

    // The nearest boundary; the lower one on equal distances.
    const auto layout = computeMatrixLayout (matrixBounds, getUiScale());
    auto nearest = first;

    for (int b = first + 1; b <= end; ++b)
        if (std::abs (p.x - boundaryX (layout, b)) < std::abs (p.x - boundaryX (layout, nearest)))
            nearest = b;

    // A handle dragged past the other stops one column short of it.
    if (rangeStartHandleDragging)
        rangeVisibleStartColumn = juce::jlimit (first, juce::jmax (first, rangeVisibleEndColumn - 1), nearest);
    else
        rangeVisibleEndColumn = nearest <= rangeVisibleStartColumn ? rangeVisibleStartColumn + 1 : juce::jmin (nearest, end);

    // Fractions of the loaded span, in real division, start never above end.
    const auto span = (float) juce::jmax (end - first, 1);
    const auto u = editormetrics::unitClamp ((float) (rangeVisibleStartColumn - first) / span);
    const auto w = editormetrics::unitClamp ((float) (rangeVisibleEndColumn - first) / span);
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));
    audioProcessor.setSlotVelocityRange (slot, juce::jmin (u, w), juce::jmax (u, w));
}

bool Editor::previewMatrixCellAt (juce::Point<float> p, bool force)
{
    // Only over a matrix cell.
    int v = -1, row = -1;

    if (! hitTestMatrixCell (p, v, row))
    {
        lastPreviewedCell = { -1, -1 };
        return false;
    }

    // Only in-range columns of an unmuted slot.
    ensureMatrixRangeVisibleColumns (0);
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load (std::memory_order_relaxed));

    if (v < rangeVisibleStartColumn || v >= rangeVisibleEndColumn || audioProcessor.slotMuted[slot].load (std::memory_order_relaxed))
    {
        lastPreviewedCell = { -1, -1 };
        return false;
    }

    // Empty, missing and disabled cells are never auditioned.
    if (! readCell (audioProcessor, slot, v, row).playable)
    {
        lastPreviewedCell = { -1, -1 };
        return false;
    }

    // A sweep auditions each cell once, when the pointer enters it.
    if (force || lastPreviewedCell != std::make_pair (v, row))
    {
        audioProcessor.requestPreviewVoiceForCell (slot, v, row);
        lastPreviewedCell = { v, row };
        matrixCellFlash[(size_t) (row * Processor::matrixVelocityColumns + v)] = 1.0f;
        repaint (matrixBounds);
    }

    return true;
}

void Editor::cycleChoiceParameter (const juce::String& parameterID)
{
    auto& tree = audioProcessor.parameters;
    const auto isLinkMode = parameterID == VastrinParameters::instanceLinkMode;

    // Linking needs a chosen instance.
    if (isLinkMode && linkSelection.empty())
    {
        forceInstanceLinkModeOff();
        repaint (indicatorPanelBounds);
        return;
    }

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (parameterID));

    if (choice == nullptr)
        return;

    // The next choice, wrapping round.
    const auto n = choice->choices.size();
    const auto next = (choice->getIndex() + 1) % juce::jmax (n, 1);
    setEditorParameter (choice, n < 2 ? 0.0f : (float) next / (float) (n - 1), true);

    // "Hard" turns the link on, "Off" turns it off.
    if (isLinkMode)
        setEditorParameter (tree.getParameter (VastrinParameters::instanceLinkEnable), next == 0 ? 1.0f : 0.0f, true);
}

bool Editor::forceInstanceLinkModeOff()
{
    return setInstanceLinkParameters (audioProcessor.parameters, false);
}
