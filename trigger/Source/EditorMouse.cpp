// Mouse handling of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::mouseDown (const juce::MouseEvent&) {}
void Editor::mouseDrag (const juce::MouseEvent&) {}
void Editor::mouseUp (const juce::MouseEvent&) {}
bool Editor::hitTestIndicatorCell (juce::Point<float>, juce::Rectangle<int>&) const { return false; }

bool Editor::hitTestMatrixCell (juce::Point<float>, int& velocityStep, int& roundRobinRow) const
{
    velocityStep = -1;
    roundRobinRow = -1;
    return false;
}

bool Editor::hitTestMatrixRangeHandle (juce::Point<float>, bool& isStartHandle) const
{
    isStartHandle = false;
    return false;
}

void Editor::ensureMatrixRangeVisibleColumns (int) {}
void Editor::updateMatrixRangeHandleDrag (juce::Point<float>) {}
bool Editor::previewMatrixCellAt (juce::Point<float>, bool) { return false; }
void Editor::cycleChoiceParameter (const juce::String&) {}
bool Editor::forceInstanceLinkModeOff() { return false; }
