// Relinking a missing sample of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::locateMissingSample (int, int, int) {}
