// Dropping files on the matrix or the BIN of the plug-in editor.
#include "PluginEditor.h"

#include "samples/SamplePaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    enum class DropTarget { none, bin, matrix };

    DropTarget dropTargetAt (bool browserOpen, juce::Rectangle<int> browserPanel, juce::Rectangle<int> matrix, int x, int y)
    {
        if (browserOpen && browserPanel.contains (x, y))
            return DropTarget::bin;
        return matrix.contains (x, y) ? DropTarget::matrix : DropTarget::none;
    }

    // A dropped regular file with a sample's extension whose name is not UTF-8 (pathKeepsItsBytes): JUCE's string
    // functions read such a name as other characters, so its extension and the file are looked at in its bytes.
    bool isSampleFileWithUnkeptName (const juce::String& path)
    {
        if (pathKeepsItsBytes (path))
            return false;

        const std::string bytes (path.toRawUTF8());
        const auto dot = bytes.rfind ('.');
        if (bytes.empty() || bytes[0] != '/' || dot == std::string::npos || dot < bytes.rfind ('/'))
            return false;

        const auto extension = bytes.substr (dot);
        if (std::any_of (extension.begin(), extension.end(), [] (char c) { return (unsigned char) c >= 0x80; })
            || ! Processor::isSupportedSampleFile (juce::File ("/x" + juce::String (extension.c_str()))))
            return false;

        struct stat status {};
        return ::stat (bytes.c_str(), &status) == 0 && S_ISREG (status.st_mode);
    }
}

bool Editor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if ((juce::File::isAbsolutePath (path) && isSupportedSampleFile (juce::File (path))) || isSampleFileWithUnkeptName (path))
            return true;
    return false;
}

void Editor::fileDragEnter (const juce::StringArray& files, int x, int y) { fileDragMove (files, x, y); }

void Editor::fileDragMove (const juce::StringArray& files, int x, int y)
{
    const auto target = isInterestedInFileDrag (files)
                          ? dropTargetAt (sampleBrowserOpen, browserPanelBounds, matrixBounds, x, y)
                          : DropTarget::none;

    if (const auto bin = target == DropTarget::bin; binDropHighlight != bin)
    {
        binDropHighlight = bin;
        repaint (contentAreaBounds);
    }

    if (const auto matrix = target == DropTarget::matrix; matrixDropHighlight != matrix)
    {
        matrixDropHighlight = matrix;
        repaint (matrixBounds);
    }
}

void Editor::fileDragExit (const juce::StringArray&)
{
    if (binDropHighlight)
    {
        binDropHighlight = false;
        repaint (contentAreaBounds);
    }

    if (matrixDropHighlight)
    {
        matrixDropHighlight = false;
        repaint (matrixBounds);
    }
}

void Editor::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto target = dropTargetAt (sampleBrowserOpen, browserPanelBounds, matrixBounds, x, y);
    fileDragExit (files);

    // One new file more than the target can take (the BIN and a slot hold 60) means the drop is refused: the rest
    // of a drop of thousands of files is not looked at.
    const SampleFileSet inSlot (target == DropTarget::matrix ? audioProcessor.getLoadedLayerFiles() : juce::Array<juce::File>());
    SampleFileSet listed;
    auto newFiles = 0;
    auto unkeptNames = 0;
    juce::Array<juce::File> list;
    for (const auto& path : files)
    {
        // A name that is not UTF-8 may open now but is saved as other characters, naming another file or none at
        // the next load: refused here, as the browser and the choosers leave such names out.
        if (isSampleFileWithUnkeptName (path))
        {
            ++unkeptNames;
            continue;
        }

        if (! juce::File::isAbsolutePath (path) || ! pathKeepsItsBytes (path))
            continue;

        const juce::File file (path);
        if (! isSupportedSampleFile (file))
            continue;

        list.add (file);
        if (listed.insert (file) && ! inSlot.contains (file) && ++newFiles > Processor::matrixCellCount)
            break;
    }

    if (target == DropTarget::none)
        return;

    const auto overlayTarget = target == DropTarget::bin ? SampleStatusOverlayTarget::bin : SampleStatusOverlayTarget::matrix;
    auto& overlay = getSampleStatusOverlay (overlayTarget);
    const auto textBefore = overlay.text;
    const auto visibleBefore = overlay.visible;

    if (target == DropTarget::bin && ! list.isEmpty())
    {
        addFilesToSampleBrowserBin (list);
        refreshSampleBrowserControls();
        repaint (contentAreaBounds);
    }
    else if (target == DropTarget::matrix && ! list.isEmpty())
    {
        loadDroppedFilesIntoMatrix (list);
    }

    // Said with what the drop's other files came to, when it said anything.
    if (unkeptNames > 0)
    {
        const auto said = overlay.visible && ! overlay.held && (overlay.text != textBefore || ! visibleBefore);
        const auto refusal = formatUnkeptNameDropMessage (unkeptNames);
        showSampleStatusOverlay (overlayTarget, said ? overlay.text + " " + refusal : refusal);
    }
}

juce::String Editor::formatUnkeptNameDropMessage (int count)
{
    return count == 1 ? juce::String ("1 file not loaded: its name is not UTF-8 and would not be found again.")
                      : juce::String (count) + " files not loaded: their names are not UTF-8 and would not be found again.";
}

// The dropped files join the active slot's samples; the BIN mirrors the slot afterwards, open or not.
void Editor::loadDroppedFilesIntoMatrix (const juce::Array<juce::File>& list)
{
    const SampleFileSet loadedBefore (audioProcessor.getLoadedLayerFiles());

    // More new files than a slot has cells can never load: the processor refuses them before it opens a single
    // one, so a drop of thousands of files answers at once, in the processor's words. One more than a slot holds
    // is enough to know.
    {
        juce::Array<juce::File> candidates;
        SampleFileSet dropped;
        for (const auto& file : list)
        {
            if (dropped.insert (file) && ! loadedBefore.contains (file))
                candidates.add (file);
            if (candidates.size() > Processor::matrixCellCount)
                break;
        }

        if (candidates.size() > Processor::matrixCellCount)
        {
            Processor::SampleLoadReport refusal;
            audioProcessor.loadSampleLayersInternal (candidates, &refusal, false, true, nullptr);
            showSampleStatusOverlay (SampleStatusOverlayTarget::matrix, refusal.message);
            return;
        }
    }

    const auto validationReport = audioProcessor.validateSampleFilesForLoad (list);

    int alreadyInMatrixCount = 0;
    juce::Array<juce::File> newFiles;
    SampleFileSet listedNew;
    for (const auto& file : validationReport.validFiles)
    {
        if (loadedBefore.contains (file))
            ++alreadyInMatrixCount;
        else if (listedNew.insert (file))
            newFiles.add (file);
    }

    if (newFiles.isEmpty())
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::matrix,
                                 formatMatrixSampleAddReport (validationReport, {}, 0, alreadyInMatrixCount));
        return;
    }

    const auto slot = Processor::limitSlotIndex (audioProcessor.activeSlot.load());
    const auto before = captureVisibleMatrixFiles (slot);

    Processor::SampleLoadReport loadReport;
    if (! audioProcessor.loadSampleLayersInternal (newFiles, &loadReport, false, true, nullptr))
    {
        showSampleStatusOverlay (SampleStatusOverlayTarget::matrix,
                                 loadReport.message.isNotEmpty()
                                     ? loadReport.message
                                     : formatMatrixSampleAddReport (validationReport, loadReport, 0, alreadyInMatrixCount));
        return;
    }

    audioProcessor.setLastSampleDirectory (list.getFirst().getParentDirectory().getFullPathName());

    const auto loadedAfter = audioProcessor.getLoadedLayerFiles();
    const SampleFileSet playing (loadedAfter);
    int addedCount = 0;
    for (const auto& file : newFiles)
        if (playing.contains (file))
            ++addedCount;

    showSlotFilesInBin (loadedAfter);

    flashChangedMatrixCells (before, slot);
    refreshMatrixMenuButtons();
    repaint (matrixBounds);

    showSampleStatusOverlay (SampleStatusOverlayTarget::matrix,
                             formatMatrixSampleAddReport (validationReport, loadReport, addedCount, alreadyInMatrixCount));
}
