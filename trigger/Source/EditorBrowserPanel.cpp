// Sample browser panel: opening, layout and control state of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::handleSampleBrowserButtonClicked() {}
void Editor::closeSampleBrowser() {}
void Editor::updateSampleBrowserBounds() {}
void Editor::refreshSampleBrowserControls() {}
