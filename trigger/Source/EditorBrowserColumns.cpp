// Folder columns and auto-preview of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

int Editor::SampleBrowserColumnModel::getNumRows()
{
    if (columnIndex < 0)
        return editor.binFiles.size();

    return columnIndex < (int) editor.browserColumnFiles.size() ? editor.browserColumnFiles[(size_t) columnIndex].size() : 0;
}

void Editor::SampleBrowserColumnModel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

void Editor::handleBrowserBackClicked() {}
void Editor::handleBrowserUpClicked() {}
void Editor::handleBrowserPreviewClicked() {}
