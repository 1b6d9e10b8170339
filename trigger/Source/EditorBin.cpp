// BIN list and its actions of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// Stages the supported files not yet in the BIN, up to its capacity, in tag order.
void Editor::addFilesToSampleBrowserBin (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
        if (binFiles.size() < maxSampleBrowserBinFiles && isSupportedSampleFile (file)
            && ! NewProjectAudioProcessor::containsSampleFile (binFiles, file))
            binFiles.add (file);

    sortSampleBrowserBinFilesByTags (binFiles);
    if (binList != nullptr)
    {
        binList->updateContent();
        binList->repaint();
    }
}
void Editor::handleLoadBinClicked() {}
void Editor::handleAddSelectedToBinClicked() {}
void Editor::handleAddAllToBinClicked() {}
void Editor::handleRemoveFromBinClicked() {}
void Editor::handleClearBinClicked() {}
