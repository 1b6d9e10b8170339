// BIN list and its actions of the plug-in editor.
#include "PluginEditor.h"

#include "samples/SamplePaths.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

// Files are refused as a whole (nothing staged) when they or the BIN with them would not fit; otherwise the new
// ones are appended, the BIN sorted by tags and the first of them selected. Callers refresh the buttons.
void Editor::addFilesToSampleBrowserBin (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;

    // More new files than the BIN has room for can never be staged: refused before a single file is opened, so
    // ADD ALL in a folder of thousands of files answers at once, with the text the validation would lead to.
    const auto slotsLeft = maxSampleBrowserBinFiles - binFiles.size();
    {
        const SampleFileSet staged (binFiles);
        SampleFileSet offered;
        auto newCount = 0;
        for (const auto& file : files)
            if (offered.insert (file) && ! staged.contains (file) && ++newCount > slotsLeft)
            {
                showSampleStatusOverlay (SampleStatusOverlayTarget::bin, formatSampleBrowserBinCapacityMessage (slotsLeft));
                return;
            }
    }

    const auto newReport = audioProcessor.validateSampleFilesForMatrixLoad (files);
    if (newReport.validFiles.isEmpty())
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, formatSampleLoadReport (newReport, "Added", -1));
        return;
    }

    if (newReport.binTooLarge || newReport.matrixFitFailed)
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin,
                                 newReport.matrixFitFailed && newReport.validFiles.size() > maxSampleBrowserBinFiles
                                     ? formatSampleBrowserBinCapacityMessage (slotsLeft)
                                     : formatSampleLoadReport (newReport, "Added", -1));
        return;
    }

    // The BIN with the new files must fit as a whole.
    auto combined = binFiles;
    SampleFileSet inCombined (binFiles);
    for (const auto& file : newReport.validFiles)
        if (inCombined.insert (file))
            combined.add (file);

    const auto combinedReport = audioProcessor.validateSampleFilesForMatrixLoad (combined);
    if (combinedReport.binTooLarge || combinedReport.matrixFitFailed)
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, combined.size() > maxSampleBrowserBinFiles
                                                                     ? formatSampleBrowserBinCapacityMessage (slotsLeft)
                                                                     : combinedReport.message);
        return;
    }

    // The new files are staged; the first one added is remembered.
    auto added = 0;
    juce::File firstAdded;
    SampleFileSet staged (binFiles);
    for (const auto& file : newReport.validFiles)
        if (staged.insert (file))
        {
            if (added++ == 0)
                firstAdded = file;
            binFiles.add (file);
        }

    auto firstAddedRow = -1;
    if (added > 0)
    {
        sortSampleBrowserBinFilesByTags (binFiles);
        firstAddedRow = binFiles.indexOf (firstAdded);
    }

    // The list tells its model about each selection change, which previews the selected file.
    refreshBinListWithoutSelection();
    if (firstAddedRow >= 0)
    {
        binSelectedRow = firstAddedRow;
        if (binList != nullptr)
            binList->selectRow (firstAddedRow, true, true);
    }

    // The outcome goes to the BIN's status overlay.
    if (added > 0)
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, formatSampleLoadReport (newReport, "Added", added));
    else if (newReport.skippedCount < 1)
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, "Already in BIN.");
    else
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, formatSampleLoadReport (newReport, "Added", -1));
}

// The list shows the BIN again with no row selected; the model hears of the cleared selection.
void Editor::refreshBinListWithoutSelection()
{
    if (binList != nullptr)
    {
        binList->updateContent();
        binList->deselectAllRows();
        binList->repaint();
    }
}

// The BIN becomes what the slot plays, in tag order (after a load into the slot).
void Editor::showSlotFilesInBin (const juce::Array<juce::File>& slotFiles)
{
    binFiles = slotFiles;
    sortSampleBrowserBinFilesByTags (binFiles);
    if (binSelectedRow >= binFiles.size())
        binSelectedRow = binFiles.size() - 1;
    if (binList != nullptr)
    {
        binList->updateContent();
        binList->repaint();
    }
}

// Every BIN action ends here: the list the user worked in stays focused and the buttons follow the change.
void Editor::finishBinAction (int focusedColumn)
{
    focusedBrowserColumn = focusedColumn;
    refreshSampleBrowserControls();
    restoreSampleBrowserListFocus();
}

void Editor::handleAddSelectedToBinClicked()
{
    const auto focused = focusedBrowserColumn;

    juce::Array<juce::File> files;
    if (focused >= 0 && focused < (int) browserColumnLists.size())
    {
        const auto column = (size_t) focused;
        const auto& rows = browserColumnFiles[column];
        if (const auto* list = browserColumnLists[column].get(); list != nullptr && ! rows.isEmpty())
        {
            // A folder is no supported sample file. One file more than the BIN holds decides the answer (it is
            // refused whatever the BIN holds), so a selection of thousands of rows is not looked at to its end.
            SampleFileSet listed;
            auto selected = list->getSelectedRows();
            for (int i = 0; i < selected.size() && files.size() <= maxSampleBrowserBinFiles; ++i)
            {
                const auto row = selected[i];
                if (row < 0 || row >= rows.size())
                    continue;
                const auto& file = rows.getReference (row);
                if (! listed.contains (file) && isSupportedSampleFile (file))
                {
                    listed.insert (file);
                    files.add (file);
                }
            }
        }
    }

    if (files.isEmpty() && juce::File::isAbsolutePath (selectedSampleFilePath)
        && isSupportedSampleFile (juce::File (selectedSampleFilePath)))
        files.add (juce::File (selectedSampleFilePath));

    addFilesToSampleBrowserBin (files);
    finishBinAction (focused);
}

// The files the current folder's column lists, in its order (a Linux folder listing has no useful order of its
// own); untagged ones keep it after the tag sort. A folder that cannot be read says so.
void Editor::handleAddAllToBinClicked()
{
    if (! browserCurrentDirectory.isDirectory())
        return;

    const auto focused = focusedBrowserColumn;

    const auto listing = listSampleBrowserFolder (browserCurrentDirectory);
    if (! listing.readable)
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, describeSampleBrowserListing (listing, browserCurrentDirectory));
    }
    else
    {
        juce::Array<juce::File> files;
        for (int row = listing.folderCount; row < listing.rows.size(); ++row)
            files.add (listing.rows.getReference (row));
        addFilesToSampleBrowserBin (files);
    }

    finishBinAction (focused);
}

void Editor::handleRemoveFromBinClicked()
{
    const auto focused = focusedBrowserColumn;

    // The list's selection, else the remembered row.
    juce::Array<int> rows;
    if (binList != nullptr && ! binFiles.isEmpty())
    {
        const auto selected = binList->getSelectedRows();
        for (int i = 0; i < selected.size(); ++i)
            rows.addUsingDefaultSort (selected[i]);
    }
    if (rows.isEmpty() && binSelectedRow >= 0 && binSelectedRow < binFiles.size())
        rows.add (binSelectedRow);

    if (! rows.isEmpty())
    {
        // The selected rows go, last first; the selection moves to the first removed row's place.
        for (int i = rows.size(); --i >= 0;)
            if (rows[i] >= 0 && rows[i] < binFiles.size())
                binFiles.remove (rows[i]);

        binSelectedRow = binFiles.isEmpty() ? -1 : juce::jlimit (0, binFiles.size() - 1, rows.getFirst());

        // Clearing a selection reports "no row" to the model, which then forgets the row; a row kept without
        // a list selection is selected again while the BIN has the focus.
        refreshBinListWithoutSelection();
        if (focused == -1 && binSelectedRow >= 0 && binList != nullptr)
            binList->selectRow (binSelectedRow, true, true);
    }

    finishBinAction (focused);
}

void Editor::handleClearBinClicked()
{
    const auto focused = focusedBrowserColumn;
    binFiles.clear();
    binSelectedRow = -1;
    refreshBinListWithoutSelection();
    finishBinAction (focused);
}

// A non-empty BIN replaces the active slot's samples; an empty one empties the slot. Both are one undo step.
void Editor::handleLoadBinClicked()
{
    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load());

    if (binFiles.isEmpty())
    {
        if (audioProcessor.getLoadedLayerFiles().isEmpty())
        {
            restoreSampleBrowserListFocus();
            return;
        }

        audioProcessor.loadSampleSetIntoActiveSlot ({}, nullptr, {});
        refreshMatrixMenuButtons();
        repaint (matrixBounds);
        closeSampleBrowser();
        return;
    }

    // The BIN loads into the active slot; the sample folder is the one being browsed, else the first file's.
    const auto folder = browserCurrentDirectory.isDirectory() ? browserCurrentDirectory.getFullPathName()
                                                              : binFiles.getFirst().getParentDirectory().getFullPathName();
    const auto before = captureVisibleMatrixFiles (slot);
    Processor::SampleLoadReport report;
    const auto ok = audioProcessor.loadSampleSetIntoActiveSlot (binFiles, &report, folder);

    // The load itself made `folder` the last sample folder; the BIN now shows what the slot plays.
    if (ok)
    {
        showSlotFilesInBin (audioProcessor.getLoadedLayerFiles());
        flashChangedMatrixCells (before, slot);
        refreshMatrixMenuButtons();
        repaint (matrixBounds);
    }

    // A refused or partial load keeps the browser open with its report; a full one closes it.
    if (! ok || report.skippedCount > 0 || report.binTooLarge)
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, formatSampleLoadReport (report, "Loaded", -1));
        return;
    }

    closeSampleBrowser();
}
