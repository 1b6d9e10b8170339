// BIN list and its actions of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::addFilesToSampleBrowserBin (const juce::Array<juce::File>&) {}
void Editor::handleLoadBinClicked() {}
void Editor::handleAddSelectedToBinClicked() {}
void Editor::handleAddAllToBinClicked() {}
void Editor::handleRemoveFromBinClicked() {}
void Editor::handleClearBinClicked() {}
