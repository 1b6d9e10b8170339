// Matrix menu buttons of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Every menu refresh, visibility change and button handler here, undo, mode, priority and slot
// included, does nothing.
void Editor::refreshMatrixMenuButtons() {}
void Editor::setMatrixMenuVisible (bool) {}
void Editor::updateMatrixMenuVisibility() {}
void Editor::handleAutoTrimClicked() {}
void Editor::handleMatrixUndoClicked() {}
void Editor::handleMatrixModeClicked() {}
void Editor::handlePriorityClicked (NewProjectAudioProcessor::MatrixAutoPriority) {}
void Editor::handleMatrixSlotClicked (int) {}
