// Mouse handling of the plug-in editor.
#include "PluginEditor.h"

#include "EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::mouseDown (const juce::MouseEvent&) {}
void Editor::mouseDrag (const juce::MouseEvent&) {}
void Editor::mouseUp (const juce::MouseEvent&) {}
bool Editor::hitTestIndicatorCell (juce::Point<float>, juce::Rectangle<int>&) const { return false; }

bool Editor::hitTestMatrixCell (juce::Point<float>, int& velocityStep, int& roundRobinRow) const
{
    // Both outputs become -1 before the miss is reported, so callers never read stale indices.
    velocityStep = -1;
    roundRobinRow = -1;
    return false;
}

bool Editor::hitTestMatrixRangeHandle (juce::Point<float>, bool& isStartHandle) const
{
    // The flag is cleared to false along with the miss.
    isStartHandle = false;
    return false;
}

// The handle columns from the active slot's range fractions over its loaded columns; the end always lies right
// of the start, whatever the fractions say.
void Editor::ensureMatrixRangeVisibleColumns (int)
{
    int first = 0, end = 0;

    // With no occupied column the handles span the whole matrix, 0 to matrixVelocityColumns.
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

    // The start index is held at most span - 1, leaving room for one column after it.
    const auto i = juce::jlimit (0, span - 1, editormetrics::r (start * (float) span));
    const auto j = editormetrics::r (stop * (float) span);
    // An end at or before the start moves to one past it, and an end beyond span is cut to span;
    // with first 2, span 4 and i and j both 2, k becomes 3, so the handles cover columns 4 to 5
    // exclusive.
    const auto k = i >= j ? i + 1 : juce::jmin (span, j);

    rangeVisibleStartColumn = first + i;
    rangeVisibleEndColumn = first + k;
}
void Editor::updateMatrixRangeHandleDrag (juce::Point<float>) {}
// No cell is previewed; false is returned and nothing changes.
bool Editor::previewMatrixCellAt (juce::Point<float>, bool) { return false; }
void Editor::cycleChoiceParameter (const juce::String&) {}
// Reports that instance-link mode was not switched off.
bool Editor::forceInstanceLinkModeOff() { return false; }
