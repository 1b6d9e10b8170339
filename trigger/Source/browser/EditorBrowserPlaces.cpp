// Places, favourites and path bar of the plug-in editor: the PLACES and path menus, the favourite star under the
// mouse, and the path bar.
#include "PluginEditor.h"

#include "EditorEnvironment.h"
#include "EditorFont.h"
#include "editor/EditorMetrics.h"
#include "platform/BrowserRoot.h"
#include "samples/SamplePaths.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using namespace editormetrics;

namespace
{
    // Shows a browser menu under `target`, sized by the UI scale; the result reaches `handler` only while the
    // editor exists, after the editor was repainted where the menu was.
    template <typename Handler>
    void showBrowserMenu (Editor& editor, const juce::PopupMenu& menu, juce::Component& target, float minimumWidth,
                          Handler handler)
    {
        // This uses the editor's scale directly, not the 1 to 2 clamp of the look: at s = 1.5 the
        // item height is 33 and a minimum width of 150 becomes 225.
        const auto s = editor.getUiScale();
        const auto options = juce::PopupMenu::Options()
                                 .withTargetComponent (&target)
                                 .withStandardItemHeight (juce::roundToInt (22.0f * s))
                                 .withMinimumWidth (juce::roundToInt (minimumWidth * s));

        EditorEnvironment::current().showPopupMenu (menu, options,
            [safeEditor = juce::Component::SafePointer<Editor> (&editor), handler = std::move (handler)] (int id)
            {
                if (safeEditor == nullptr)
                    return;

                // The menu's window covered some of the editor and its border and shadow reached past it: the
                // window system's own repaint of that area can come late, so the editor paints it over now.
                safeEditor->repaint();
                handler (*safeEditor, id);
            });
    }
}

//==============================================================================
void Editor::SampleBrowserPathBar::paint (juce::Graphics& g)
{
    // b is the rounded scale; it is used both as the outline width (at least 1) and as the
    // vertical text inset.
    const auto a = getComponentUiScale (*this);
    const auto b = r (a);
    const auto lw = (float) juce::jmax (1, b);

    const auto bounds = getLocalBounds().toFloat();
    const juce::Rectangle<float> box (lw / 2.0f, lw / 2.0f, juce::jmax (0.0f, bounds.getWidth() - lw),
                                      juce::jmax (0.0f, bounds.getHeight() - lw));
    g.setColour (juce::Colour (0xB805070A));
    g.fillRoundedRectangle (box, 3.0f * a);
    g.setColour (juce::Colour (0x6BD5BF7A));
    g.drawRoundedRectangle (box, 3.0f * a, lw);

    const auto x = r (8.0f * a);
    g.setColour (juce::Colour (0xEBF6F1E2));
    g.setFont (makeEditorFont (9.0f * a));
    // An empty path shows a placeholder, and a long path squeezes to at most 72% width on one
    // line.
    g.drawFittedText (pathText.isEmpty() ? juce::String ("Select folder") : pathText,
                      { x, b, juce::jmax (0, getWidth() - 2 * x), juce::jmax (0, getHeight() - 2 * b) },
                      juce::Justification::centredLeft, 1, 0.72f);
}

// A drag that ends on the bar is no click.
void Editor::SampleBrowserPathBar::mouseUp (const juce::MouseEvent& e)
{
    // A click does nothing unless onClick is set.
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void Editor::SampleBrowserPathBar::setPathText (const juce::String& text)
{
    // Repainting happens only when the text really changes.
    if (text != pathText)
    {
        pathText = text;
        repaint();
    }
}

//==============================================================================
Editor::SampleBrowserPlacesTargets Editor::collectSampleBrowserPlaces() const
{
    // Everything the menu shows is gathered here once, and the callback gets its own copy, so a
    // chosen id is resolved against the same lists that were shown.
    SampleBrowserPlacesTargets targets;

    if (isExistingFolder (browserCurrentDirectory))
    {
        targets.currentFolder = browserCurrentDirectory;
        targets.currentIsFavorite = audioProcessor.isSampleBrowserFavoriteFolder (browserCurrentDirectory);
    }

    // One copy under the lock; the folders are looked at after it.
    juce::StringArray favoritePaths;
    {
        // The lock is held only for the copy, so the disk checks below run without it.
        const std::lock_guard<std::mutex> lock (Processor::getSharedSampleBrowserFavoritesMutex());
        favoritePaths = Processor::getSharedSampleBrowserFavoriteFolderPaths();
    }
    // Favourites that no longer exist are dropped before the menu is built, so favourite j has id
    // placesFirstFavoriteId + j in both the menu and the result handler.
    for (const auto& path : favoritePaths)
        if (const auto folder = existingFolderAt (path); folder != juce::File())
            targets.favorites.add (folder);

    targets.lastLoadedFolder = existingFolderAt (audioProcessor.getLastSampleDirectory());
    // Places are listed only when the folder provider is set; otherwise the list stays empty.
    if (sampleBrowserPlaceFolders)
        targets.places = VastrinBrowserPlaces::listPlaces (sampleBrowserPlaceFolders());
    return targets;
}

juce::PopupMenu Editor::createSampleBrowserPlacesMenu (const SampleBrowserPlacesTargets& targets)
{
    // JUCE's menu adds no separator at the top or after another one.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&sampleBrowserPopupLookAndFeel);

    if (targets.currentFolder != juce::File())
    {
        // The toggle item shows only when the current folder exists.
        menu.addItem (placesToggleFavoriteId, targets.currentIsFavorite ? "Remove current folder from Favorites"
                                                                        : "Add current folder to Favorites");
        menu.addSeparator();
    }

    for (int j = 0; j < targets.favorites.size(); ++j)
        menu.addItem (placesFirstFavoriteId + j, VastrinBrowserRoot::rowName (targets.favorites.getReference (j)));
    menu.addSeparator();

    if (targets.lastLoadedFolder != juce::File())
    {
        menu.addItem (placesLastLoadedId, "Last loaded folder");
        menu.addSeparator();
    }

    for (const auto& place : targets.places.userFolders)
        menu.addItem (place.id, place.text);
    menu.addSeparator();

    for (const auto& place : targets.places.volumes)
        menu.addItem (place.id, place.text);

    return menu;
}

void Editor::showSampleBrowserPlacesMenu()
{
    const auto targets = collectSampleBrowserPlaces();
    // Volumes left out for unreadable names are reported in the BIN status before the menu opens:
    // 1 gives the singular message, and 3 gives "3 volumes with unreadable names not shown."
    if (const auto leftOut = targets.places.unreadableVolumeNames; leftOut > 0)
        showSampleStatusOverlay (SampleStatusOverlayTarget::bin,
                                 leftOut == 1 ? juce::String ("1 volume with an unreadable name not shown.")
                                              : juce::String (leftOut) + " volumes with unreadable names not shown.");
    showBrowserMenu (*this, createSampleBrowserPlacesMenu (targets), browserPlacesButton, 150.0f,
                     [targets] (Editor& editor, int id) { editor.handleSampleBrowserPlacesResult (id, targets); });
}

void Editor::handleSampleBrowserPlacesResult (int id, const SampleBrowserPlacesTargets& targets)
{
    // An id of 0 means the menu was dismissed without a choice.
    if (id == 0)
        return;

    if (id == placesToggleFavoriteId)
    {
        // The folder current when the choice is made.
        toggleSampleBrowserFavorite (browserCurrentDirectory);
        return;
    }

    juce::File target;

    if (id == placesLastLoadedId)
        target = targets.lastLoadedFolder;
    else if (id >= placesFirstFavoriteId && id - placesFirstFavoriteId < targets.favorites.size())
        target = targets.favorites[id - placesFirstFavoriteId];
    else
        for (const auto* group : { &targets.places.userFolders, &targets.places.volumes })
            for (const auto& place : *group)
                if (place.id == id)
                    target = place.folder;

    // A place gone since the menu opened is ignored.
    if (isExistingFolder (target))
        openSampleBrowserDirectory (target, true, -1);
    // Focus goes back to a list in every case, including when the chosen folder had gone.
    restoreSampleBrowserListFocus();
}

//==============================================================================
juce::PopupMenu Editor::createSampleBrowserPathMenu (const juce::Array<juce::File>& chain)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&sampleBrowserPopupLookAndFeel);

    // Each folder in the chain gets id pathMenuFirstId + i, and the current directory is shown
    // ticked.
    for (int i = 0; i < chain.size(); ++i)
        menu.addItem (pathMenuFirstId + i, VastrinBrowserRoot::rowName (chain.getReference (i)), true,
                      chain.getReference (i) == browserCurrentDirectory);

    return menu;
}

void Editor::showSampleBrowserPathMenu()
{
    // No path menu opens while the current directory does not exist.
    if (! isExistingFolder (browserCurrentDirectory))
        return;

    const auto chain = buildSampleBrowserHierarchy (browserCurrentDirectory);
    showBrowserMenu (*this, createSampleBrowserPathMenu (chain), sampleBrowserPathBar, 180.0f,
                     [chain] (Editor& editor, int id) { editor.handleSampleBrowserPathResult (id, chain); });
}

void Editor::handleSampleBrowserPathResult (int id, const juce::Array<juce::File>& chain)
{
    // Ids below pathMenuFirstId, including 0 for a dismissed menu, do nothing.
    if (id < pathMenuFirstId)
        return;

    // The index is checked against the chain captured when the menu opened.
    if (id - pathMenuFirstId < chain.size())
        openSampleBrowserDirectory (chain[id - pathMenuFirstId], true, -1);
    restoreSampleBrowserListFocus();
}

//==============================================================================
void Editor::updateSampleBrowserFavoriteHover (juce::Point<int> position)
{
    closeTooltipOfScrolledBrowserRow();

    int column = -1, row = -1;
    bool active = false;

    if (sampleBrowserOpen)
    {
        // Only the first visible column under the point is examined; once one contains it, the
        // loop stops even if no folder row is hit.
        for (int c = 0; c < (int) browserColumnLists.size(); ++c)
        {
            auto* list = browserColumnLists[(size_t) c].get();
            if (list == nullptr || ! list->isVisible() || ! getLocalArea (list, list->getLocalBounds()).contains (position))
                continue;

            const auto local = list->getLocalPoint (this, position);
            const auto& files = browserColumnFiles[(size_t) c];
            // The list's own row under the point, from its scroll position and row height.
            const auto rowUnder = list->getRowContainingPosition (local.x, local.y);

            // Only folder rows can have a favourite star, and file rows leave the hover cleared.
            if (rowUnder >= 0 && rowUnder < files.size() && files.getReference (rowUnder).isDirectory())
            {
                const auto rowArea = list->getRowPosition (rowUnder, true);
                column = c;
                row = rowUnder;
                // The star zone is tested in row-local coordinates, so the same zone works for
                // every row and scroll position.
                active = getSampleBrowserFavoriteStarZone (rowArea.getWidth(), rowArea.getHeight())
                             .contains (local - rowArea.getPosition());
            }
            break;
        }
    }

    // When nothing has changed, the method returns without repainting.
    if (column == favoriteHoverColumn && row == favoriteHoverRow && active == favoriteHoverActive)
        return;

    const auto repaintRow = [this] (int c, int r)
    {
        if (c >= 0 && c < (int) browserColumnLists.size() && r >= 0 && browserColumnLists[(size_t) c] != nullptr)
            browserColumnLists[(size_t) c]->repaintRow (r);
    };

    // The old row is repainted to clear its star, the state is stored, and then the new row is
    // repainted; the lambda skips -1 and missing lists.
    repaintRow (favoriteHoverColumn, favoriteHoverRow);
    favoriteHoverColumn = column;
    favoriteHoverRow = row;
    favoriteHoverActive = active;
    repaintRow (column, row);
}
