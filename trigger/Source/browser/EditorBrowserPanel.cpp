// Sample browser panel: opening, layout and control state of the plug-in editor.
#include "PluginEditor.h"

#include "editor/EditorMetrics.h"
#include "samples/SamplePaths.h"
#include "platform/BrowserRoot.h"

#include <algorithm>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Takes at most `length` from what is left and returns what it took.
    int take (int& left, int length)
    {
        const auto taken = std::max (0, std::min (left, length));
        left -= taken;
        return taken;
    }
}

void Editor::handleSampleBrowserButtonClicked()
{
    if (sampleBrowserOpen)
        closeSampleBrowser();
    else
        openSampleBrowser();
}

void Editor::openSampleBrowser()
{
    // Start in the folder browsed last, else the last sample folder, else the root.
    const auto root = VastrinBrowserRoot::fileSystemRoot().isDirectory() ? VastrinBrowserRoot::fileSystemRoot()
                                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    auto startFolder = root;
    if (browserCurrentDirectory.isDirectory())
        startFolder = browserCurrentDirectory;
    else if (const auto last = audioProcessor.getLastSampleDirectory();
             last.isNotEmpty() && juce::File::isAbsolutePath (last) && juce::File (last).isDirectory())
        startFolder = juce::File (last);

    // The information panel and the instance-link list close.
    infoPanelOpen = false;
    instanceLinkOverlayOpen = false;
    if (instanceLinkList != nullptr)
        instanceLinkList->setVisible (false);

    // Open; the matrix menu hides under the browser.
    sampleBrowserOpen = true;
    lastFavoriteRevision = Processor::getSharedSampleBrowserFavoriteRevisionCounter().load();
    setMatrixMenuVisible (false);

    // No message left from before.
    binStatusOverlay = {};

    // The BIN starts as the active slot's files, with no back history.
    rebuildSampleBrowserBinFromSlot();
    browserBackHistory.clear();

    // Every folder is new to the opened panel: what could not be listed is said again.
    browserColumnDirectories.fill (juce::File());

    // The start folder, laid out.
    openSampleBrowserDirectory (startFolder, false, -1);
    updateSampleBrowserBounds();

    // The browser's widgets and lists show.
    juce::Component* const widgets[] { &sampleBrowserTitleLabel, &sampleBrowserPathBar, &browserBackButton,
                                       &browserUpButton, &browserPlacesButton, &browserPreviewButton,
                                       &addSelectedToBinButton, &addAllToBinButton, &removeFromBinButton,
                                       &clearBinButton, &binLabel, &loadBinButton, &browserCancelButton };
    for (auto* widget : widgets)
        widget->setVisible (true);
    for (auto& list : browserColumnLists)
        if (list != nullptr)
            list->setVisible (true);

    // The list's own selection notifications decide what stays selected.
    if (binList != nullptr)
    {
        binList->setVisible (true);
        binList->updateContent();
        binList->deselectAllRows();
        if (binSelectedRow >= 0)
            binList->selectRow (binSelectedRow, true, true);
    }

    // Keyboard focus goes to the first column.
    if (browserColumnLists[0] != nullptr)
        browserColumnLists[0]->grabKeyboardFocus();
    refreshSampleBrowserControls();
    repaint (getContentFadeArea());
}

// The BIN becomes the active slot's files that still exist, in tag order; what it held before is dropped.
void Editor::rebuildSampleBrowserBinFromSlot()
{
    binFiles.clearQuick();
    SampleFileSet staged;
    for (const auto& file : audioProcessor.getLoadedLayerFiles())
        if (Processor::isRegularFile (file) && staged.insert (file))
            binFiles.add (file);

    sortSampleBrowserBinFilesByTags (binFiles);
    if (binSelectedRow >= binFiles.size())
        binSelectedRow = binFiles.size() - 1;
}

// The widgets stay: the timer hides them once the fade has run out.
void Editor::closeSampleBrowser()
{
    sampleBrowserOpen = false;
    binDropHighlight = false;
    binListBounds = {};
    favoriteHoverColumn = favoriteHoverRow = -1;
    favoriteHoverActive = false;

    setMatrixMenuVisible (! infoPanelOpen && infoPanelAlpha <= 0.01f);
    repaint (getContentFadeArea());
}

void Editor::updateSampleBrowserBounds()
{
    if (browserPanelBounds.getWidth() < 1 || browserPanelBounds.getHeight() < 1)
        return;

    const auto s = getUiScale();
    const auto sc = [s] (float length) { return editormetrics::scaled (length, s); };

    // Inner area.
    const auto margin = sc (8);
    const auto x0 = browserPanelBounds.getX() + margin, y0 = browserPanelBounds.getY() + margin;
    const auto W = std::max (0, browserPanelBounds.getWidth() - 2 * margin);
    const auto H = std::max (0, browserPanelBounds.getHeight() - 2 * margin);

    // Title row, gap, body, gap, path row.
    auto heightLeft = H;
    const auto T = take (heightLeft, sc (20));
    const auto topGap = take (heightLeft, sc (6));
    const auto Pb = take (heightLeft, sc (20));
    take (heightLeft, sc (6));
    const auto B = heightLeft;
    const auto yB = y0 + T + topGap;

    // Columns and the BIN side.
    const auto Wc = std::min (W, std::max (sc (200), W - sc (4) - sc (192)));
    auto binX = x0 + Wc;
    auto binWidth = W - Wc;
    if (binWidth > 0 && B > 0)
        binX += take (binWidth, sc (4));
    const auto binSideExists = binWidth > 0 && B > 0;

    // A BIN side too narrow to exist has no zone either.
    if (binSideExists)
    {
        const auto grown = juce::Rectangle<int> (binX, y0, binWidth, T + topGap + B).expanded (sc (3));
        binListBounds = grown.withSize (std::max (0, grown.getWidth()), std::max (0, grown.getHeight()));
    }
    else
    {
        binListBounds = {};
    }

    // The path bar along the bottom.
    sampleBrowserPathBar.setBounds (x0, y0 + H - Pb, W, Pb);

    // Four columns of equal width with 4 px gaps.
    const auto columnWidth = std::max (sc (64), (Wc - 3 * sc (4)) / 4);
    auto widthLeft = Wc;
    auto x = x0;
    for (size_t c = 0; c < browserColumnLists.size(); ++c)
    {
        if (c > 0)
            x += take (widthLeft, sc (4));
        const auto width = take (widthLeft, columnWidth);
        if (browserColumnLists[c] != nullptr)
            browserColumnLists[c]->setBounds (x, yB, width, B);
        x += width;
    }

    // ADD SEL and ADD ALL end the title row's column part.
    const auto rightEnd = binSideExists ? x0 + Wc : x0 + W;
    const auto addSelectedX = rightEnd < x0 ? rightEnd : std::max (rightEnd - (sc (4) + 2 * sc (56)), x0);
    auto addWidthLeft = rightEnd - addSelectedX;
    const auto addSelectedWidth = take (addWidthLeft, sc (56));
    const auto addGap = take (addWidthLeft, sc (4));
    addSelectedToBinButton.setBounds (addSelectedX, y0, addSelectedWidth, T);
    addAllToBinButton.setBounds (addSelectedX + addSelectedWidth + addGap, y0, addWidthLeft, T);

    // The BIN's buttons, caption and list.
    if (binSideExists)
    {
        const auto third = std::max (0, (binWidth - 3 * sc (4) - sc (20)) / 3);
        auto binLeft = binWidth;
        auto bx = binX;
        const auto place = [&] (juce::Component& button, int length, bool gapAfter)
        {
            const auto width = take (binLeft, length);
            button.setBounds (bx, y0, width, sc (20));
            bx += width + (gapAfter ? take (binLeft, sc (4)) : 0);
        };
        place (removeFromBinButton, third, true);
        place (clearBinButton, third, true);
        place (loadBinButton, third, true);
        place (browserCancelButton, sc (20), false);

        const auto labelHeight = std::min (B, sc (18));
        binLabel.setBounds (binX, yB, std::min (binWidth, sc (80)), labelHeight);
        if (binList != nullptr)
            binList->setBounds (binX, yB + labelHeight, binWidth, B - labelHeight);
    }

    // The title row's left group, up to ADD SEL.
    const auto limit = addSelectedX - sc (4);
    auto groupLeft = std::max (limit - x0, 0);
    auto gx = std::min (x0, limit);
    const std::pair<juce::Component*, float> group[] { { &sampleBrowserTitleLabel, 92.0f }, { &browserBackButton, 26.0f },
                                                       { &browserUpButton, 38.0f }, { &browserPlacesButton, 58.0f },
                                                       { &browserPreviewButton, 70.0f } };
    for (size_t i = 0; i < std::size (group); ++i)
    {
        if (i > 0)
            gx += take (groupLeft, sc (4));
        const auto width = take (groupLeft, sc (group[i].second));
        group[i].first->setBounds (gx, y0, width, T);
        gx += width;
    }
}

// Every button stays enabled: the look draws the unavailable ones dimmed and each handler checks its own case.
void Editor::refreshSampleBrowserControls()
{
    const SampleFileSet staged (binFiles);
    const auto newSampleFile = [this, &staged] (const juce::File& file)
    {
        return ! staged.contains (file) && isSupportedSampleFile (file);
    };

    auto addSelected = false;
    if (focusedBrowserColumn >= 0 && focusedBrowserColumn < (int) browserColumnLists.size())
    {
        const auto column = (size_t) focusedBrowserColumn;
        if (const auto* list = browserColumnLists[column].get(); list != nullptr && ! browserColumnFiles[column].isEmpty())
            for (int i = 0; i < list->getNumSelectedRows() && ! addSelected; ++i)
                if (const auto row = list->getSelectedRow (i); row >= 0 && row < browserColumnFiles[column].size())
                    addSelected = newSampleFile (browserColumnFiles[column][row]);
    }
    if (! addSelected && juce::File::isAbsolutePath (selectedSampleFilePath))
        addSelected = newSampleFile (juce::File (selectedSampleFilePath));

    // Only the file rows are looked at (the listing put the folders first), up to the first candidate: a folder
    // of thousands of sub-folders costs nothing per selection.
    auto addAll = false;
    for (size_t c = 0; c < browserColumnFiles.size() && ! addAll; ++c)
        if (browserColumnDirectories[c] == browserCurrentDirectory)
        {
            const auto& rows = browserColumnFiles[c];
            addAll = std::any_of (rows.begin() + juce::jlimit (0, rows.size(), browserColumnFolderCounts[c]), rows.end(),
                                  newSampleFile);
        }

    const auto current = browserCurrentDirectory;
    const auto parent = current.getParentDirectory();
    const auto upAvailable = current.isDirectory() && parent.isDirectory() && parent != current;

    const auto removeAvailable = (binList != nullptr && ! binFiles.isEmpty() && binList->getNumSelectedRows() > 0)
                              || (binSelectedRow >= 0 && binSelectedRow < binFiles.size());
    const auto loadAvailable = ! binFiles.isEmpty() || ! audioProcessor.getLoadedLayerFiles().isEmpty();

    const std::pair<juce::Button*, bool> states[] {
        { &browserBackButton, ! browserBackHistory.isEmpty() },
        { &browserUpButton, upAvailable },
        { &browserPlacesButton, true },
        { &browserPreviewButton, true },
        { &addSelectedToBinButton, addSelected },
        { &addAllToBinButton, addAll },
        { &removeFromBinButton, removeAvailable },
        { &clearBinButton, ! binFiles.isEmpty() },
        { &loadBinButton, loadAvailable },
        { &browserCancelButton, true },
    };

    for (const auto& [button, available] : states)
    {
        button->setEnabled (true);
        button->getProperties().set ("browserActionAvailable", available);
        button->repaint();
    }
}

// The arrow and Return keys keep working in the list the user worked in.
void Editor::restoreSampleBrowserListFocus()
{
    if (! sampleBrowserOpen)
        return;

    const auto usable = [] (const std::unique_ptr<juce::ListBox>& list) { return list != nullptr && list->isVisible(); };

    if (focusedBrowserColumn == -1 && usable (binList))
    {
        binList->grabKeyboardFocus();
        return;
    }

    if (focusedBrowserColumn >= 0 && focusedBrowserColumn < (int) browserColumnLists.size()
        && usable (browserColumnLists[(size_t) focusedBrowserColumn]))
    {
        browserColumnLists[(size_t) focusedBrowserColumn]->grabKeyboardFocus();
        return;
    }

    for (int c = 3; c >= 1; --c)
        if (usable (browserColumnLists[(size_t) c]) && browserColumnSelectedRows[c] >= 0)
        {
            browserColumnLists[(size_t) c]->grabKeyboardFocus();
            return;
        }

    if (usable (browserColumnLists[0]))
        browserColumnLists[0]->grabKeyboardFocus();
}
