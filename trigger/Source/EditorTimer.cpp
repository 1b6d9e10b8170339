// Refresh timer of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::timerCallback() {}
