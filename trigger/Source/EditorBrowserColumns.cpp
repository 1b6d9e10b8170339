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
// At the root the parent is the root itself: it is listed again without history.
void Editor::handleBrowserUpClicked()
{
    if (browserCurrentDirectory.isDirectory())
        openSampleBrowserDirectory (browserCurrentDirectory.getParentDirectory(), true, -1);
    restoreSampleBrowserListFocus();
}

// Makes the folder current, with its history; the columns' listing comes with the column view.
void Editor::openSampleBrowserDirectory (const juce::File& folder, bool addToHistory, int)
{
    if (! folder.isDirectory())
        return;

    const auto changed = browserCurrentDirectory != folder;
    if (addToHistory && changed && browserCurrentDirectory.isDirectory())
        browserBackHistory.add (browserCurrentDirectory.getFullPathName());
    if (changed)
        selectedSampleFilePath.clear();

    browserCurrentDirectory = folder;

    if (sampleBrowserPathBar.pathText != folder.getFullPathName())
        sampleBrowserPathBar.setPathText (folder.getFullPathName());

    refreshSampleBrowserControls();
    if (sampleBrowserOpen)
        updateSampleBrowserBounds();
}
void Editor::handleBrowserPreviewClicked() {}
