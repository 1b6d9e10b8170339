// Dropping files on the matrix or the BIN of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

bool Editor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void Editor::fileDragEnter (const juce::StringArray& files, int x, int y) { fileDragMove (files, x, y); }
void Editor::fileDragMove (const juce::StringArray&, int, int) {}
void Editor::fileDragExit (const juce::StringArray&) {}
void Editor::filesDropped (const juce::StringArray&, int, int) {}
