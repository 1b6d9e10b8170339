// Relinking a missing sample of the plug-in editor: a chooser for the file's new place, then the processor's
// relink of every unresolved cell of that file.
#include "PluginEditor.h"

#include "EditorEnvironment.h"
#include "platform/ChosenPath.h"
#include "samples/SamplePaths.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

void Editor::locateMissingSample (int slot, int velocityColumn, int roundRobinRow)
{
    if (! Processor::isValidMatrixCell (velocityColumn, roundRobinRow))
        return;

    const auto cell = audioProcessor.getCellInfo (slot, velocityColumn, roundRobinRow);
    if (! cell.occupied || ! cell.missing)
        return;

    // The old folder when it is still there, else the last folder samples came from.
    auto startFolder = existingFolderAt (folderPartOfSamplePath (cell.file.getFullPathName()));
    if (startFolder == juce::File())
        startFolder = existingFolderAt (audioProcessor.getLastSampleDirectory());

    EditorEnvironment::FileChooserRequest request;
    request.title = "Locate " + cell.file.getFileName();
    request.initialLocation = startFolder;
    request.patterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    EditorEnvironment::current().launchFileChooser (locateFileChooser, request,
        [safeThis = juce::Component::SafePointer<Editor> (this), slot, velocityColumn,
         roundRobinRow] (const EditorEnvironment::FileChooserAnswer& answer)
        {
            if (safeThis == nullptr || answer.files.isEmpty())
                return;

            // Only the file the user named is relinked: an answer elsewhere is refused before the cell changes.
            const auto refusal = ChosenPath::refusalFor (answer.files.getFirst(), answer.names[0], ChosenPath::Use::fileToOpen);
            if (refusal.isNotEmpty())
            {
                EditorEnvironment::current().showMessageBox ("RELINK FAILED", refusal + "\nThe sample stays missing.");
                return;
            }

            safeThis->handleLocatedSample (slot, velocityColumn, roundRobinRow, answer.files.getFirst());
        });
}

// The cell is read again by the processor: one relinked, emptied or refilled meanwhile is left alone.
void Editor::handleLocatedSample (int slot, int velocityColumn, int roundRobinRow, const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    Processor::SampleLoadReport report;
    const auto relinked = Processor::isValidMatrixCell (velocityColumn, roundRobinRow)
                       && audioProcessor.relinkMissingSample (slot, velocityColumn, roundRobinRow, chosen, &report);

    if (! relinked)
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::matrix,
                                 report.message.isNotEmpty() ? report.message : juce::String ("Could not relink sample."));
        return;
    }

    showSlotFilesInBin (audioProcessor.getLoadedLayerFiles());
    refreshMatrixMenuButtons();
    repaint (matrixBounds);
    repaint (waveCellBounds);
    showSampleStatusOverlay (SampleStatusOverlayTarget::matrix, "Relinked: " + chosen.getFileName());
}
