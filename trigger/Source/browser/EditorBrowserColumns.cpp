// Folder columns and auto-preview of the plug-in editor.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"
#include "platform/BrowserRoot.h"
#include "platform/FolderListing.h"
#include "samples/SamplePaths.h"

#include <cmath>
#include <map>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Ten corners alternating between the outer and the inner radius, the first straight above the centre,
    // turning clockwise.
    juce::Path makeFavoriteStar (juce::Point<float> centre, float outerRadius)
    {
        juce::Path star;
        for (int corner = 0; corner < 10; ++corner)
        {
            const auto radius = corner % 2 == 0 ? outerRadius : 0.46f * outerRadius;
            const auto angle = juce::degreesToRadians (36.0f * (float) corner);
            const juce::Point<float> point { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
            if (corner == 0)
                star.startNewSubPath (point);
            else
                star.lineTo (point);
        }
        star.closeSubPath();
        return star;
    }

    // The extension test of isSupportedSampleFile on a name's raw bytes: a name that is not UTF-8 as a whole
    // still ends in ".wav" when it is a sample.
    bool hasSupportedSampleExtension (const std::string& name)
    {
        const auto dot = name.rfind ('.');
        if (dot == std::string::npos)
            return false;

        const auto extension = name.substr (dot);
        return FolderListing::isWellFormedUtf8 (extension.data(), extension.size())
            && Processor::isSupportedSampleFile (juce::File ("/x" + juce::String::fromUTF8 (extension.data(), (int) extension.size())));
    }
}

//==============================================================================
// The list model of the four columns and of the BIN (column -1).

int Editor::SampleBrowserColumnModel::getNumRows()
{
    if (columnIndex < 0)
        return editor.binFiles.size();

    return columnIndex < (int) editor.browserColumnFiles.size() ? editor.browserColumnFiles[(size_t) columnIndex].size() : 0;
}

void Editor::SampleBrowserColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (columnIndex < -1 || columnIndex > 3 || row < 0 || row >= getNumRows())
        return;

    const auto s = editor.getUiScale();
    const auto lw = (float) editormetrics::lineUnit (s);
    const auto isBin = columnIndex < 0;
    const auto file = isBin ? editor.binFiles[row] : editor.browserColumnFiles[(size_t) columnIndex][row];
    const auto isFolder = ! isBin && isExistingFolder (file);

    if (selected)
    {
        const auto box = juce::Rectangle<float> (lw, lw, (float) width - 2.0f * lw, (float) height - 2.0f * lw);
        g.setColour (juce::Colour (isBin ? 0x6B8F2F2Fu : 0x33D5BF7Au));
        g.fillRoundedRectangle (box, 3.0f * s);
        g.setColour (juce::Colour (isBin ? 0xD9C48768u : 0xA6D5BF7Au));
        g.drawRoundedRectangle (box, 3.0f * s, lw);
    }

    const auto textColour = juce::Colour (selected ? 0xFFF6F1E2u
                                                   : (isBin ? 0xFFC48768u : (isFolder ? 0xFFD8E3EDu : 0xFFF6F1E2u)));
    auto text = VastrinBrowserRoot::rowName (file);
    if (isBin && file.existsAsFile()
        && Processor::containsSampleFile (editor.audioProcessor.getLoadedLayerFiles(), file))
        text = juce::String::fromUTF8 ("\xE2\x9C\x93 ") + text;   // already in the active slot

    const auto textX = editormetrics::scaled (8.0f, s);
    const auto reserve = editormetrics::scaled (isFolder ? 42.0f : 10.0f, s);
    g.setColour (textColour);
    g.setFont (makeEditorFont (10.0f * s));
    g.drawText (text, juce::Rectangle<int> (textX, 0, juce::jmax (0, width - textX - reserve), height),
                juce::Justification::centredLeft, true);

    if (! isFolder)
        return;

    const auto zone = editor.getSampleBrowserFavoriteStarZone (width, height);
    const auto favorite = editor.audioProcessor.isSampleBrowserFavoriteFolder (file);
    const auto hovered = editor.favoriteHoverColumn == columnIndex && editor.favoriteHoverRow == row;
    if (favorite || hovered)
    {
        const auto filled = favorite || (hovered && editor.favoriteHoverActive);
        const auto radius = ((float) juce::jmin (zone.getWidth(), height) - 5.0f * s) / 4.0f;
        const auto star = makeFavoriteStar ({ (float) zone.getX() + (float) zone.getWidth() / 2.0f, (float) height / 2.0f }, radius);
        const juce::PathStrokeType stroke (lw, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setColour (juce::Colour (filled ? 0xEBD5BF7Au : 0xADD5BF7Au));
        if (filled)
            g.fillPath (star);
        g.strokePath (star, stroke);
    }

    const auto right = (float) width - (float) editormetrics::scaled (8.0f, s);
    const auto middle = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (right - 3.0f * s, middle - 3.5f * s);
    chevron.lineTo (right, middle);
    chevron.lineTo (right - 3.0f * s, middle + 3.5f * s);
    g.setColour (textColour.withAlpha ((juce::uint8) (selected ? 0xD9 : 0x8C)));
    g.strokePath (chevron, juce::PathStrokeType (lw));
}

// The list hands its row's own mouse events to the model, so positions are row coordinates.
bool Editor::SampleBrowserColumnModel::isOnFavoriteStar (const juce::MouseEvent& e) const
{
    if (e.eventComponent == nullptr)
        return false;
    return editor.getSampleBrowserFavoriteStarZone (e.eventComponent->getWidth(), e.eventComponent->getHeight())
        .contains (e.getPosition());
}

void Editor::SampleBrowserColumnModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (editor.browserSelectionGuard)
        return;

    if (columnIndex < 0)
    {
        editor.handleSampleBrowserRowSelected (-1, row, false, false);
        return;
    }

    if (row < 0 || row >= getNumRows())
        return;

    const auto file = editor.browserColumnFiles[(size_t) columnIndex][row];
    if (! isExistingFolder (file))
        return;

    if (isOnFavoriteStar (e))
        editor.toggleSampleBrowserFavorite (file);
    else
        editor.handleSampleBrowserRowSelected (columnIndex, row, false, true);
}

// A double click on the star arrives after its two clicks, which toggled the favourite twice.
void Editor::SampleBrowserColumnModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (editor.browserSelectionGuard)
        return;

    if (columnIndex < 0)
    {
        editor.handleSampleBrowserRowSelected (-1, row, true, false);
        return;
    }

    if (row < 0 || row >= getNumRows())
        return;

    if (isExistingFolder (editor.browserColumnFiles[(size_t) columnIndex][row]))
    {
        if (! isOnFavoriteStar (e))
            editor.handleSampleBrowserRowSelected (columnIndex, row, false, true);
        return;
    }

    editor.handleSampleBrowserRowSelected (columnIndex, row, true, false);
}

void Editor::SampleBrowserColumnModel::selectedRowsChanged (int lastRowSelected)
{
    editor.handleSampleBrowserRowSelected (columnIndex, lastRowSelected, false, false);
}

void Editor::SampleBrowserColumnModel::returnKeyPressed (int lastRowSelected)
{
    if (editor.browserSelectionGuard)
        return;

    if (columnIndex < 0)
    {
        editor.handleSampleBrowserRowSelected (-1, lastRowSelected, true, false);
        return;
    }

    if (lastRowSelected >= getNumRows())
        return;

    const auto isFolder = lastRowSelected >= 0
                       && isExistingFolder (editor.browserColumnFiles[(size_t) columnIndex][lastRowSelected]);
    editor.handleSampleBrowserRowSelected (columnIndex, lastRowSelected, ! isFolder, isFolder);
}

//==============================================================================
// Folders, listings and rows.

juce::Array<juce::File> Editor::buildSampleBrowserHierarchy (juce::File folder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! folder.isDirectory())
        folder = home;

    juce::Array<juce::File> hierarchy;
    while (folder.isDirectory())
    {
        hierarchy.insert (0, folder);
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            break;
        folder = parent;
    }

    if (hierarchy.isEmpty())
        hierarchy.add (home);
    return hierarchy;
}

// A folder that cannot be read lists nothing. Both groups sort with the one path order (case folded, then exact),
// so a Linux listing's arbitrary order never shows. Names that are not UTF-8 cannot be opened through JUCE: they
// are left out and counted, hidden ones and files the browser would not show anyway excepted.
Editor::SampleBrowserFolderListing Editor::listSampleBrowserFolder (const juce::File& folder) const
{
    SampleBrowserFolderListing listing;

    if (VastrinBrowserRoot::isFileSystemRoot (folder))
    {
        listing.rows = VastrinBrowserRoot::listRootFolders (folder, &listing.unreadableFolders);
        listing.folderCount = listing.rows.size();
        return listing;
    }

    const auto entries = FolderListing::listFolder (folder);
    listing.readable = entries.readable;

    juce::Array<juce::File> files;
    for (const auto& entry : entries.entries)
    {
        if (entry.file.getFileName().startsWithChar ('.'))
            continue;
        // The listing knows the entry's type: no file is looked at again.
        if (entry.isFolder)
            listing.rows.add (entry.file);
        else if (entry.isFile && Processor::isSupportedSampleFile (entry.file))
            files.add (entry.file);
    }

    for (const auto& name : entries.unreadableNames)
    {
        if (name.bytes[0] == '.')
            continue;
        if (name.isFolder)
            ++listing.unreadableFolders;
        else if (hasSupportedSampleExtension (name.bytes))
            ++listing.unreadableFiles;
    }

    Processor::sortSampleFilesByPath (listing.rows);
    Processor::sortSampleFilesByPath (files);
    listing.folderCount = listing.rows.size();
    listing.rows.addArray (files);
    return listing;
}

// What the user is told about a listing: a folder that cannot be read, or the names left out. Empty when all
// is well.
juce::String Editor::describeSampleBrowserListing (const SampleBrowserFolderListing& listing, const juce::File& folder)
{
    if (! listing.readable)
        return "Folder \"" + VastrinBrowserRoot::rowName (folder) + "\" could not be read.";

    const auto files = listing.unreadableFiles, folders = listing.unreadableFolders;
    if (files + folders < 1)
        return {};

    const auto counted = [] (int count, const char* one, const char* many)
    {
        return juce::String (count) + " " + (count == 1 ? one : many);
    };

    juce::StringArray parts;
    if (files > 0)
        parts.add (counted (files, "file", "files"));
    if (folders > 0)
        parts.add (counted (folders, "folder", "folders"));

    return parts.joinIntoString (" and ")
         + (files + folders == 1 ? " with an unreadable name not shown." : " with unreadable names not shown.");
}

void Editor::openSampleBrowserDirectory (const juce::File& folder, bool addToHistory, int originColumn)
{
    // A move to another folder goes on the back history and forgets the selected file.
    if (! folder.isDirectory())
        return;

    const auto changed = browserCurrentDirectory != folder;
    const auto previousFirstLevel = browserFirstColumnLevel;
    if (addToHistory && changed && browserCurrentDirectory.isDirectory())
        browserBackHistory.add (browserCurrentDirectory.getFullPathName());
    if (changed)
        selectedSampleFilePath.clear();

    browserCurrentDirectory = folder;
    const auto hierarchy = buildSampleBrowserHierarchy (folder);

    // The column the folder was opened from keeps its place; otherwise the last four levels show.
    auto level = std::max (hierarchy.size(), 4) - 4;
    if (originColumn >= 0 && originColumn <= 2)
    {
        const auto parentIndex = hierarchy.indexOf (folder.getParentDirectory());
        level = parentIndex >= 0 ? parentIndex - originColumn : previousFirstLevel;
    }
    browserFirstColumnLevel = juce::jlimit (0, std::max (hierarchy.size(), 1) - 1, level);

    // The lists' own notifications of the refill never reach the row handler.
    favoriteHoverColumn = favoriteHoverRow = -1;
    favoriteHoverActive = false;
    browserSelectionGuard = true;

    // A folder keeps the scroll offset it had in whichever column showed it; a folder new to the columns starts
    // at its top (then its selected row is scrolled into view), never at the offset of the folder shown before.
    std::map<juce::String, int> previousOffsets;
    for (int c = 0; c < 4; ++c)
        if (const auto* list = browserColumnLists[(size_t) c].get(); list != nullptr && browserColumnDirectories[(size_t) c] != juce::File())
            if (const auto* viewport = list->getViewport())
                previousOffsets[browserColumnDirectories[(size_t) c].getFullPathName()] = viewport->getViewPositionY();

    juce::StringArray notes;
    const juce::File selectedFile (juce::File::isAbsolutePath (selectedSampleFilePath) ? selectedSampleFilePath : juce::String());
    for (int c = 0; c < 4; ++c)
    {
        const auto column = (size_t) c;
        browserColumnFiles[column].clearQuick();
        browserColumnFolderCounts[column] = 0;
        browserColumnDirectories[column] = juce::File();
        browserColumnSelectedRows[c] = -1;
        const auto columnLevel = browserFirstColumnLevel + c;
        auto* list = browserColumnLists[column].get();

        if (columnLevel < hierarchy.size())
        {
            const auto& shown = hierarchy.getReference (columnLevel);
            const auto previous = previousOffsets.find (shown.getFullPathName());
            const auto newlyShown = previous == previousOffsets.end();

            auto listing = listSampleBrowserFolder (shown);
            if (newlyShown)
                notes.addIfNotAlreadyThere (describeSampleBrowserListing (listing, shown));
            browserColumnDirectories[column] = shown;
            browserColumnFiles[column] = std::move (listing.rows);
            browserColumnFolderCounts[column] = listing.folderCount;

            auto selectedRow = -1;
            if (columnLevel + 1 < hierarchy.size())
                selectedRow = browserColumnFiles[column].indexOf (hierarchy[columnLevel + 1]);
            else if (selectedFile.existsAsFile() && selectedFile.getParentDirectory() == shown)
                selectedRow = browserColumnFiles[column].indexOf (selectedFile);
            browserColumnSelectedRows[c] = selectedRow;

            if (list != nullptr)
            {
                list->updateContent();
                list->deselectAllRows();
                if (selectedRow >= 0)
                    list->selectRow (selectedRow, true, true);
                if (auto* viewport = list->getViewport())
                    viewport->setViewPosition (viewport->getViewPositionX(), newlyShown ? 0 : previous->second);
                if (newlyShown && selectedRow >= 0)
                    list->scrollToEnsureRowIsOnscreen (selectedRow);
                list->repaint();
            }
        }
        else if (list != nullptr)
        {
            list->updateContent();
            list->deselectAllRows();
            if (auto* viewport = list->getViewport())
                viewport->setViewPosition (viewport->getViewPositionX(), 0);
            list->repaint();
        }
    }

    browserSelectionGuard = false;

    // Said once, when the folder comes into view: what could not be listed would otherwise go unnoticed.
    notes.removeEmptyStrings();
    if (! notes.isEmpty())
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, notes.joinIntoString (" "));

    // The path bar and the controls follow the folder.
    if (sampleBrowserPathBar.pathText != folder.getFullPathName())
        sampleBrowserPathBar.setPathText (folder.getFullPathName());

    refreshSampleBrowserControls();
    if (sampleBrowserOpen)
        updateSampleBrowserBounds();
}

void Editor::handleSampleBrowserRowSelected (int column, int row, bool addToBin, bool openFolder)
{
    if (browserSelectionGuard)
        return;

    if (column < 0)
    {
        focusedBrowserColumn = -1;
        binSelectedRow = row >= 0 && row < binFiles.size() ? row : -1;
        if (binSelectedRow >= 0 && autoPreviewEnabled)
            previewSampleBrowserFile (binFiles[binSelectedRow]);
        refreshSampleBrowserControls();
        return;
    }

    if (column > 3)
        return;

    focusedBrowserColumn = column;
    const auto& rows = browserColumnFiles[(size_t) column];
    if (row < 0 || row >= rows.size())
        return;

    browserColumnSelectedRows[column] = row;
    const auto file = rows[row];

    if (isExistingFolder (file))
    {
        selectedSampleFilePath.clear();
        if (openFolder)
        {
            openSampleBrowserDirectory (file, true, column == 3 ? -1 : column);
            return;
        }
        sampleBrowserPathBar.setPathText (browserCurrentDirectory.getFullPathName());
        refreshSampleBrowserControls();
        return;
    }

    // A file deleted since the listing, or not a sample, is ignored.
    if (! isSupportedSampleFile (file))
        return;

    selectedSampleFilePath = file.getFullPathName();
    sampleBrowserPathBar.setPathText (browserCurrentDirectory.getFullPathName());
    if (autoPreviewEnabled)
        previewSampleBrowserFile (file);

    if (addToBin)
    {
        const auto focused = focusedBrowserColumn;
        addFilesToSampleBrowserBin ({ file });
        focusedBrowserColumn = focused;
        refreshSampleBrowserControls();
        restoreSampleBrowserListFocus();
        return;
    }

    refreshSampleBrowserControls();
}

// The processor decodes here, on the message thread, and hands the audition to the audio thread lock-free.
// Only refusals with a message are shown; a missing or unreadable file plays nothing quietly.
void Editor::previewSampleBrowserFile (const juce::File& file)
{
    juce::String message;
    if (! audioProcessor.previewSampleFile (file, &message) && message.isNotEmpty())
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin, message);
}

// Called every tick with the favourite hover. Only the row tooltips close: a column's own tooltip still holds.
void Editor::closeTooltipOfScrolledBrowserRow()
{
    auto scrolled = false;
    for (size_t i = 0; i < browserListScrollOffsets.size(); ++i)
    {
        const auto* list = i < browserColumnLists.size() ? browserColumnLists[i].get() : binList.get();
        const auto* viewport = list != nullptr ? list->getViewport() : nullptr;
        const auto offset = viewport != nullptr ? viewport->getViewPositionY() : 0;
        scrolled = scrolled || offset != browserListScrollOffsets[i];
        browserListScrollOffsets[i] = offset;
    }

    if (! scrolled
        || ! (hoveredTooltip.id.startsWith ("browser.column.file.") || hoveredTooltip.id.startsWith ("browser.bin.file.")))
        return;

    hoveredTooltip = {};
    tooltipHoverSeconds = 0.0f;
    shownTooltipText.clear();
    shownTooltipTargetBounds = {};
    lastTooltipMousePosition = { -100000, -100000 };   // the row now under the mouse is looked up at the next tick
    hideTooltipBubble();
}

juce::Rectangle<int> Editor::getSampleBrowserFavoriteStarZone (int rowWidth, int rowHeight) const
{
    const auto s = getUiScale();
    const auto zoneWidth = editormetrics::scaled (17.0f, s);
    const auto zoneX = std::max (0, std::max (0, rowWidth - editormetrics::scaled (18.0f, s)) - zoneWidth);
    return { zoneX, 0, zoneWidth, std::max (0, rowHeight) };
}

void Editor::toggleSampleBrowserFavorite (const juce::File& folder)
{
    audioProcessor.toggleSampleBrowserFavoriteFolder (folder);
    for (auto& list : browserColumnLists)
        if (list != nullptr)
            list->repaint();
    restoreSampleBrowserListFocus();
}

//==============================================================================
// UP, "<" and PREVIEW.

// At the root the parent is the root itself: it is listed again without history.
void Editor::handleBrowserUpClicked()
{
    if (browserCurrentDirectory.isDirectory())
        openSampleBrowserDirectory (browserCurrentDirectory.getParentDirectory(), true, -1);
    restoreSampleBrowserListFocus();
}

// A folder gone since it was visited is consumed without any other change.
void Editor::handleBrowserBackClicked()
{
    if (! browserBackHistory.isEmpty())
    {
        const juce::String previous = browserBackHistory.getLast();
        browserBackHistory.removeLast();
        if (juce::File::isAbsolutePath (previous))
            openSampleBrowserDirectory (juce::File (previous), false, -1);
        refreshSampleBrowserControls();   // the history is shorter even when the folder was gone
    }
    restoreSampleBrowserListFocus();
}

// Switching it on does not replay the current selection; switching it off lets a playing audition finish.
void Editor::handleBrowserPreviewClicked()
{
    autoPreviewEnabled = browserPreviewButton.getToggleState();
    if (browserPreviewButton.getButtonText() != "PREVIEW")
        browserPreviewButton.setButtonText ("PREVIEW");
    restoreSampleBrowserListFocus();
}
