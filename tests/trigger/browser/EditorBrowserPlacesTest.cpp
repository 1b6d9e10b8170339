/*
 * Tests the sample browser's PLACES menu, its path menu and the favourite-star hover state, plus
 * the path bar's own painting. The BrowserPlacesMenus fixture gives each test a temporary home and
 * clears the shared favourites before and after each test. Its makeRig points the editor's place
 * folders at volume parents and a root inside that home. A rig's environment records each popup
 * the editor shows, with its options, and lets a test answer it by item id or text; the editor's
 * callback then runs. Favourites live in processor-wide shared state behind a mutex with a
 * revision counter, so a toggle in one editor reaches the other editors on their next tick.
 * RecordingGraphics captures fills and text, so a test can count star fills by colour.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "EditorRig.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"
#include "RepaintRecorder.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // One top-level menu item reduced to what the tests compare: id, text and tick. Every
    // separator collapses to the same entry, so whole menus compare as plain vectors.
    struct MenuEntry
    {
        int id;
        juce::String text;
        bool ticked = false;

        bool operator== (const MenuEntry& other) const
        {
            return id == other.id && text == other.text && ticked == other.ticked;
        }
    };

    // Lets gtest print entries in failure messages for vector comparisons.
    [[maybe_unused]] std::ostream& operator<< (std::ostream& out, const MenuEntry& entry)
    {
        return out << entry.id << " " << entry.text << (entry.ticked ? " (ticked)" : "");
    }

    const MenuEntry separator { 0, "---" };

    // Iterates the menu's own items only, without going into submenus.
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back (item.isSeparator ? separator : MenuEntry { item.itemID, item.text, item.isTicked });
            // Every real item must be enabled; a disabled entry fails the test here, naming its
            // text.
            EXPECT_TRUE (item.isSeparator || item.isEnabled) << item.text;
        }
        return entries;
    }

    // The shared list is process-wide, so it is written under its mutex; the loaded flag is set
    // alongside the new paths.
    void setFavorites (const juce::StringArray& paths)
    {
        const std::lock_guard<std::mutex> lock (Processor::getSharedSampleBrowserFavoritesMutex());
        Processor::getSharedSampleBrowserFavoriteFolderPaths() = paths;
        Processor::getSharedSampleBrowserFavoritesLoaded() = true;
    }

    // The column and row where the open browser lists `file`; (-1, -1) when it is not listed.
    std::pair<int, int> rowOf (const Editor& editor, const juce::File& file)
    {
        // Scans all four browser columns and returns the first column that lists the file.
        for (int c = 0; c < 4; ++c)
            if (const auto row = editor.browserColumnFiles[(size_t) c].indexOf (file); row >= 0)
                return { c, row };
        return { -1, -1 };
    }

    // The fills of one column row painted as the list paints it.
    std::unique_ptr<editortest::RecordingGraphics> paintRow (Editor& editor, int column, int row)
    {
        auto& list = *editor.browserColumnLists[(size_t) column];
        // The image is one visible row in size, so the recorded fills are exactly those of that
        // row.
        juce::Image image (juce::Image::ARGB, list.getVisibleRowWidth(), list.getRowHeight(), true);
        auto recording = std::make_unique<editortest::RecordingGraphics> (image);
        juce::Graphics g (*recording);
        // Paints through the column's model as unselected, the same call the list makes.
        editor.browserColumnModels[(size_t) column]->paintListBoxItem (row, g, image.getWidth(), image.getHeight(), false);
        return recording;
    }

    // Filled and outlined stars share their RGB and differ only in the alpha byte, so fills are
    // told apart by the full colour.
    const juce::Colour filledStar (0xEBD5BF7A), outlinedStar (0xADD5BF7A);

    // A home of its own, no favourites, and volumes and the root in temporary folders.
    class BrowserPlacesMenus : public ::testing::Test
    {
    protected:
        // Favourites are static shared state; resetting them on both ends keeps one test's stars
        // out of the next test.
        BrowserPlacesMenus() { setFavorites ({}); }
        ~BrowserPlacesMenus() override { setFavorites ({}); }

        juce::File folder (const juce::String& relativePath) const
        {
            return browsertest::makeFolder (home.get().getChildFile (relativePath));
        }

        std::unique_ptr<EditorRig> makeRig()
        {
            auto rig = std::make_unique<EditorRig>();
            // The lambda captures the fixture, so a rig must not outlive it. System places are
            // kept, but volumes and the root point into the temporary home, which keeps the menu
            // independent of the machine.
            rig->editor->sampleBrowserPlaceFolders = [this]
            {
                auto folders = VastrinBrowserPlaces::systemPlaceFolders();
                folders.volumeParents = { home.get().getChildFile ("media/me"), home.get().getChildFile ("mnt") };
                folders.root = home.get().getChildFile ("root");
                return folders;
            };
            // Opening here lets every test call the directory and menu methods straight away.
            rig->editor->openSampleBrowser();
            return rig;
        }

        // Opens PLACES and returns its entries; the menu stays open in the environment.
        static std::vector<MenuEntry> openPlaces (EditorRig& rig)
        {
            rig.editor->showSampleBrowserPlacesMenu();
            // Exactly one popup is expected; when there is none, an empty vector is returned so
            // the caller's checks fail instead of indexing an empty list.
            EXPECT_EQ (rig.environment.menus.size(), 1u);
            return rig.environment.menus.empty() ? std::vector<MenuEntry> {} : entriesOf (rig.environment.menus.back().menu);
        }

        fixtures::ScopedTempHome home;
    };
}

TEST_F (BrowserPlacesMenus, WithoutFavouritesOrLastFolderTheToggleComesFirstThenHome)
{
    auto rig = makeRig();
    rig->editor->openSampleBrowserDirectory (folder ("Samples"), false, -1);

    const auto entries = openPlaces (*rig);

    // Id 8 is the favourite toggle, offered as "Add" because the current folder is not a
    // favourite; without favourites or a last folder, a separator leads straight to Home.
    const std::vector<MenuEntry> start { { 8, "Add current folder to Favorites" }, separator, { 2, "Home" } };
    ASSERT_GE (entries.size(), 3u);
    EXPECT_EQ (std::vector<MenuEntry> (entries.begin(), entries.begin() + 3), start);
    const auto& shown = rig->environment.menus.back().options;
    EXPECT_EQ (shown.getTargetComponent(), &rig->editor->browserPlacesButton);
    // The popup is anchored to the PLACES button with 22-high items and at least 150 wide.
    EXPECT_EQ (shown.getStandardItemHeight(), 22);
    EXPECT_EQ (shown.getMinimumWidth(), 150);
}

TEST_F (BrowserPlacesMenus, EveryPlaceInOrderWithMusicAndTheVolumesAndDeletedFavouritesLeftOut)
{
    const auto kicks = folder ("Kits/Kicks");
    const auto deleted = folder ("Kits/Old");
    const auto snares = folder ("Kits/Snares");
    for (const auto* name : { "Desktop", "Downloads", "Documents", "Music", "media/me/USB", "media/me/Backup",
                              "mnt/nas", "root", "Last" })
        folder (name);
    // The deleted folder and the relative path must not be offered, and the current folder Kicks
    // is itself a favourite, so the toggle reads "Remove".
    setFavorites ({ kicks.getFullPathName(), deleted.getFullPathName(), snares.getFullPathName(), "relative/path" });
    ASSERT_TRUE (deleted.deleteRecursively());

    auto rig = makeRig();
    rig->processor.setLastSampleDirectory (home.get().getChildFile ("Last").getFullPathName());
    rig->editor->openSampleBrowserDirectory (kicks, false, -1);

    // Order: toggle, favourites from id 1000, last loaded folder (1), home places 2–5 with Music
    // as 9, then volumes from 2000 and Root as 7.
    const std::vector<MenuEntry> expected {
        { 8, "Remove current folder from Favorites" }, separator,
        { 1000, "Kicks" }, { 1001, "Snares" }, separator,
        { 1, "Last loaded folder" }, separator,
        { 2, "Home" }, { 3, "Desktop" }, { 4, "Downloads" }, { 5, "Documents" }, { 9, "Music" }, separator,
        { 2000, "Backup" }, { 2001, "USB" }, { 2002, "nas" }, { 7, "Root" },
    };
    EXPECT_EQ (openPlaces (*rig), expected);
    // The deleted favourite stays in the shared list.
    EXPECT_TRUE (Processor::getSharedSampleBrowserFavoriteFolderPaths().contains (deleted.getFullPathName()));

    // Back again (a drive plugged in): offered once more, in its place.
    ASSERT_TRUE (deleted.createDirectory());
    auto back = expected;
    // Favourite ids count only the favourites shown: once Old exists again it takes 1001, and
    // Snares moves from 1001 to 1002.
    back.insert (back.begin() + 3, { 1001, "Old" });
    back[4] = { 1002, "Snares" };
    // openPlaces expects exactly one recorded menu, so the earlier one is cleared first.
    rig->environment.menus.clear();
    EXPECT_EQ (openPlaces (*rig), back);
}

TEST_F (BrowserPlacesMenus, WithoutAnExistingCurrentFolderThereIsNoToggle)
{
    auto rig = makeRig();
    rig->editor->browserCurrentDirectory = home.get().getChildFile ("gone");

    const auto entries = openPlaces (*rig);
    ASSERT_FALSE (entries.empty());
    // With no existing current folder, no toggle or separator is added; with no favourites or last
    // folder, Home is first.
    EXPECT_EQ (entries.front(), (MenuEntry { 2, "Home" }));
}

TEST_F (BrowserPlacesMenus, AChosenPlaceOpensItsFolderUnlessItVanishedMeanwhile)
{
    struct Case
    {
        const char* name;
        const char* choice;
        const char* folder;   // relative to home
        bool vanishes = false;
    };

    const Case cases[] {
        { "music", "Music", "Music" },
        { "favourite", "Snares", "Kits/Snares" },
        { "volume", "nas", "mnt/nas" },
        { "root", "Root", "root" },
        { "last loaded", "Last loaded folder", "Last" },
        { "vanished volume", "nas", "mnt/nas", true },
        { "vanished favourite", "Snares", "Kits/Snares", true },
    };

    // Each case gets a fresh rig and recreates its folders, because the earlier vanished cases
    // deleted theirs from the shared home.
    for (const auto& c : cases)
    {
        for (const auto* name : { "Music", "Kits/Snares", "mnt/nas", "root", "Last", "Start" })
            folder (name);
        setFavorites ({ home.get().getChildFile ("Kits/Snares").getFullPathName() });
        auto rig = makeRig();
        rig->processor.setLastSampleDirectory (home.get().getChildFile ("Last").getFullPathName());
        const auto start = home.get().getChildFile ("Start");
        rig->editor->openSampleBrowserDirectory (start, false, -1);

        openPlaces (*rig);
        const auto target = home.get().getChildFile (c.folder);
        if (c.vanishes)
        {
            // Deleted after the menu was built but before the choice, so the folder exists when
            // the menu is listed but is gone when the choice is handled.
            ASSERT_TRUE (target.deleteRecursively());
        }
        ASSERT_TRUE (rig->environment.chooseMenuItem (juce::String (c.choice))) << c.name;

        // A vanished target leaves both the browser and its path bar at the starting folder.
        const auto expected = c.vanishes ? start : target;
        EXPECT_EQ (rig->editor->browserCurrentDirectory, expected) << c.name;
        EXPECT_EQ (rig->editor->sampleBrowserPathBar.pathText, expected.getFullPathName()) << c.name;
    }
}

TEST_F (BrowserPlacesMenus, DismissingOrAnsweringAfterTheEditorIsGoneDoesNothing)
{
    const auto samples = folder ("Samples");
    auto rig = makeRig();
    rig->editor->openSampleBrowserDirectory (samples, false, -1);
    const auto revision = Processor::getSharedSampleBrowserFavoriteRevisionCounter().load();

    openPlaces (*rig);
    // Item 0 is a dismissal and leaves the folder unchanged.
    ASSERT_TRUE (rig->environment.chooseMenuItem (0));
    EXPECT_EQ (rig->editor->browserCurrentDirectory, samples);

    openPlaces (*rig);
    rig->editor->showSampleBrowserPathMenu();
    // Both menus are still pending when the editor is destroyed; answering them afterwards must
    // neither toggle the favourite (8) nor navigate (100).
    rig->editor.reset();
    ASSERT_TRUE (rig->environment.chooseMenuItem (8));
    ASSERT_TRUE (rig->environment.chooseMenuItem (100));
    // An unchanged revision counter shows no favourite write happened at all.
    EXPECT_EQ (Processor::getSharedSampleBrowserFavoriteRevisionCounter().load(), revision);
    EXPECT_FALSE (rig->processor.isSampleBrowserFavoriteFolder (samples));
}

// A menu's window covered part of the editor: when it closes, answered or dismissed, the editor paints all of
// itself again instead of waiting for the window system to say where.
TEST_F (BrowserPlacesMenus, AClosingMenuRepaintsTheEditor)
{
    auto rig = makeRig();
    rig->editor->openSampleBrowserDirectory (folder ("Samples"), false, -1);
    auto& repaints = editortest::RepaintRecorder::install (*rig->editor);

    for (const auto& open : { std::function<void()> ([&] { openPlaces (*rig); }),
                              std::function<void()> ([&] { rig->editor->showSampleBrowserPathMenu(); }) })
    {
        for (const auto answer : { 0, -1 })
        {
            open();
            // Cleared after opening, so only repaints caused by closing are counted.
            repaints.clear();
            const auto& menu = rig->environment.menus.front();
            // Answering picks the menu's first item by its text, so the same check works for both
            // menus.
            ASSERT_TRUE (rig->environment.chooseMenuItem (answer == 0 ? 0 : menu.idOf (menu.itemTexts()[0])));
            EXPECT_TRUE (repaints.covered (rig->editor->getLocalBounds())) << (answer == 0 ? "dismissed" : "answered");
        }
    }
}

TEST_F (BrowserPlacesMenus, ToggleInOneInstanceReachesAnotherOpenBrowserWithinOneTick)
{
    const auto samples = folder ("Samples");
    auto first = makeRig();
    auto second = makeRig();
    // The environment installed last serves both editors.
    auto& environment = second->environment;
    first->editor->openSampleBrowserDirectory (samples, false, -1);
    second->editor->openSampleBrowserDirectory (home.get(), false, -1);
    second->tick();
    // The revision this editor last saw, which the next tick compares against the shared counter.
    const auto seenBefore = second->editor->lastFavoriteRevision;

    first->editor->showSampleBrowserPlacesMenu();
    ASSERT_TRUE (environment.chooseMenuItem (8));
    EXPECT_TRUE (first->processor.isSampleBrowserFavoriteFolder (samples));
    // Both processors read the same shared list, so the second one sees the change with no tick.
    EXPECT_TRUE (second->processor.isSampleBrowserFavoriteFolder (samples));

    // The other browser lists the folder: its row shows the star once the tick has repainted the lists.
    const auto [column, row] = rowOf (*second->editor, samples);
    ASSERT_GE (column, 0);
    auto& list = *second->editor->browserColumnLists[(size_t) column];
    auto& repaints = editortest::RepaintRecorder::install (list);
    // This tick notices the new revision and repaints the whole list, not just the changed row.
    second->tick();
    EXPECT_NE (second->editor->lastFavoriteRevision, seenBefore);
    EXPECT_TRUE (repaints.covered (list.getLocalBounds()));
    // The row now paints its star filled.
    EXPECT_EQ (paintRow (*second->editor, column, row)->fillsIn (filledStar).size(), 2u);

    // Toggled back from the other instance: the first one's menu offers adding again.
    second->editor->openSampleBrowserDirectory (samples, false, -1);
    second->editor->showSampleBrowserPlacesMenu();
    ASSERT_TRUE (environment.chooseMenuItem (8));
    EXPECT_FALSE (first->processor.isSampleBrowserFavoriteFolder (samples));
    first->editor->showSampleBrowserPlacesMenu();
    ASSERT_EQ (environment.menus.size(), 1u);
    // The toggle from the second editor removed the favourite, so the first editor's menu offers
    // "Add" again.
    EXPECT_EQ (entriesOf (environment.menus.front().menu).front(), (MenuEntry { 8, "Add current folder to Favorites" }));
}

TEST_F (BrowserPlacesMenus, TheTickTracksTheFolderRowAndStarUnderTheMouse)
{
    const auto samples = folder ("Samples");
    const auto file = home.get().getChildFile ("kick.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    auto rig = makeRig();
    auto& e = *rig->editor;
    e.openSampleBrowserDirectory (home.get(), false, -1);
    const auto [column, row] = rowOf (e, samples);
    ASSERT_GE (column, 0);
    auto& list = *e.browserColumnLists[(size_t) column];
    const auto rowArea = list.getRowPosition (row, true);
    // The star zone is relative to one row, so it is shifted by the row's position to get list
    // coordinates.
    const auto star = e.getSampleBrowserFavoriteStarZone (rowArea.getWidth(), rowArea.getHeight()) + rowArea.getPosition();
    const auto hover = [&e] { return std::tuple { e.favoriteHoverColumn, e.favoriteHoverRow, e.favoriteHoverActive }; };

    auto& repaints = editortest::RepaintRecorder::install (list);
    rig->environment.moveMouseTo (list, star.getCentre().toFloat());
    rig->tick();
    EXPECT_EQ (hover(), std::tuple (column, row, true));
    // A hover change repaints the row's whole area.
    EXPECT_TRUE (repaints.covered (rowArea));
    EXPECT_EQ (paintRow (e, column, row)->fillsIn (filledStar).size(), 2u) << "filled while on the star";

    // Beside the star: still the hovered row, the star outlined.
    repaints.clear();
    rig->environment.moveMouseTo (list, { (float) star.getX() - 10.0f, (float) star.getCentreY() });
    rig->tick();
    // Off the star but still on the row: the hover keeps the row but is not active, and the star
    // is drawn as a single outlined fill.
    EXPECT_EQ (hover(), std::tuple (column, row, false));
    EXPECT_TRUE (repaints.covered (rowArea));
    const auto outlined = paintRow (e, column, row);
    EXPECT_TRUE (outlined->fillsIn (filledStar).empty());
    EXPECT_EQ (outlined->fillsIn (outlinedStar).size(), 1u);


    // A file row, outside the lists, or a closed browser: nothing hovered.
    repaints.clear();
    const auto [fileColumn, fileRow] = rowOf (e, file);
    ASSERT_EQ (fileColumn, column);
    const auto fileArea = list.getRowPosition (fileRow, true);
    // Same x as the star but on the file row: file rows have no star, so hover clears, and the
    // previously hovered row is repainted to drop its star.
    rig->environment.moveMouseTo (list, (star.withY (fileArea.getY())).getCentre().toFloat());
    rig->tick();
    EXPECT_EQ (hover(), std::tuple (-1, -1, false));
    EXPECT_TRUE (repaints.covered (rowArea)) << "the row left behind";

    rig->environment.moveMouseTo (list, star.getCentre().toFloat());
    rig->tick();
    // Leaving the list clears the hover on the next tick.
    rig->environment.moveMouseAway();
    rig->tick();
    EXPECT_EQ (hover(), std::tuple (-1, -1, false));

    rig->environment.moveMouseTo (list, star.getCentre().toFloat());
    // Closing the browser clears the hover even with the mouse still on the star.
    e.closeSampleBrowser();
    rig->tick();
    EXPECT_EQ (hover(), std::tuple (-1, -1, false));
}

//==============================================================================
TEST_F (BrowserPlacesMenus, PathMenuListsEveryFolderFromTheRootWithTheCurrentOneTicked)
{
    const auto c = folder ("a/b/c");
    auto rig = makeRig();
    rig->editor->openSampleBrowserDirectory (c, false, -1);

    rig->editor->showSampleBrowserPathMenu();
    ASSERT_EQ (rig->environment.menus.size(), 1u);
    const auto entries = entriesOf (rig->environment.menus.front().menu);

    juce::StringArray expectedTexts { "/" };
    // Expected texts are "/" followed by each component of the absolute path, one entry per folder
    // from the root down.
    expectedTexts.addTokens (c.getFullPathName().substring (1), "/", {});
    ASSERT_EQ (entries.size(), (size_t) expectedTexts.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Ids run from 100 in path order, and only the last entry, the current folder, is ticked.
        EXPECT_EQ (entries[i].id, 100 + (int) i);
        EXPECT_EQ (entries[i].text, expectedTexts[(int) i]);
        EXPECT_EQ (entries[i].ticked, i + 1 == entries.size());
    }
    const auto n = entries.size();
    EXPECT_EQ (entries[n - 3].text + entries[n - 2].text + entries[n - 1].text, "abc");
    const auto& shown = rig->environment.menus.front().options;
    EXPECT_EQ (shown.getTargetComponent(), &rig->editor->sampleBrowserPathBar);
    // The popup is anchored to the path bar and is at least 180 wide.
    EXPECT_EQ (shown.getMinimumWidth(), 180);

    // Choosing "a" opens it with history; choosing the ticked entry lists the folder again without history.
    ASSERT_TRUE (rig->environment.chooseMenuItem ("a"));
    EXPECT_EQ (rig->editor->browserCurrentDirectory, c.getParentDirectory().getParentDirectory());
    const auto history = rig->editor->browserBackHistory.size();
    // Jumping to "a" pushes the previous folder, c, onto the back history.
    EXPECT_EQ (rig->editor->browserBackHistory.getLast(), c.getFullPathName());

    rig->editor->showSampleBrowserPathMenu();
    const auto last = entriesOf (rig->environment.menus.front().menu).back();
    EXPECT_TRUE (last.ticked);
    ASSERT_TRUE (rig->environment.chooseMenuItem (last.id));
    // Choosing the current folder relists it without adding to the history.
    EXPECT_EQ (rig->editor->browserBackHistory.size(), history);
}

TEST_F (BrowserPlacesMenus, AtTheRootThePathMenuIsOneTickedSlash)
{
    auto rig = makeRig();
    rig->editor->openSampleBrowserDirectory (juce::File ("/"), false, -1);
    EXPECT_EQ (rig->editor->sampleBrowserPathBar.pathText, "/");

    rig->editor->showSampleBrowserPathMenu();
    ASSERT_EQ (rig->environment.menus.size(), 1u);
    // At the root the path has no components, leaving the single "/" entry with id 100, ticked.
    EXPECT_EQ (entriesOf (rig->environment.menus.front().menu), (std::vector<MenuEntry> { { 100, "/", true } }));
}

TEST_F (BrowserPlacesMenus, PathBarClickOpensTheMenuButADragOrAMissingFolderDoesNot)
{
    auto rig = makeRig();
    auto& bar = rig->editor->sampleBrowserPathBar;
    rig->editor->openSampleBrowserDirectory (folder ("Samples"), false, -1);

    editortest::Press dragged;
    dragged.downPosition = { 5.0f, 5.0f };
    dragged.dragged = true;
    editortest::mouseDown (bar, { 5.0f, 5.0f });
    editortest::mouseDrag (bar, { 5.0f, 5.0f }, { 40.0f, 6.0f });
    // The press is recorded as dragged, so releasing it must not open the menu.
    editortest::mouseUp (bar, { 40.0f, 6.0f }, dragged);
    EXPECT_TRUE (rig->environment.menus.empty());

    editortest::click (bar, { 10.0f, 5.0f });
    EXPECT_EQ (rig->environment.menus.size(), 1u);

    rig->environment.menus.clear();
    rig->editor->browserCurrentDirectory = home.get().getChildFile ("gone");
    editortest::click (bar, { 10.0f, 5.0f });
    // With the current folder missing, a click shows no menu.
    EXPECT_TRUE (rig->environment.menus.empty());
}

TEST (SampleBrowserPathBar, PaintsItsBoxAndSelectFolderWhenThereIsNoPath)
{
    // Makes the embedded typeface the default, so that text found with a plain Font of the
    // expected size matches what the bar paints.
    makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());

    for (const auto scale : { 1.0f, 2.0f })
    {
        Editor::SampleBrowserPathBar bar;
        // The bar reads its scale from this property; the checks below scale every size with it.
        bar.getProperties().set ("uiScale", scale);
        bar.setSize (juce::roundToInt (300 * scale), juce::roundToInt (20 * scale));
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        editortest::RecordingGraphics recording (image);
        {
            juce::Graphics g (recording);
            bar.paint (g);
        }

        const auto font = juce::Font (9.0f * scale);
        const auto found = recording.findText ("Select folder", font, juce::Colour (0xEBF6F1E2));
        ASSERT_EQ (found.size(), 1u) << scale;
        // At scale 2 the placeholder must start at x ≥ 15, an 8 × scale inset with 1 pixel of
        // slack.
        EXPECT_GE (found[0].getX(), 8.0f * scale - 1.0f);
        // Each of the two box colours is filled exactly once.
        EXPECT_EQ (recording.fillsIn (juce::Colour (0xB805070A)).size(), 1u);
        EXPECT_EQ (recording.fillsIn (juce::Colour (0x6BD5BF7A)).size(), 1u);

        bar.setPathText ("/tmp");
        juce::Image again (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        editortest::RecordingGraphics second (again);
        {
            juce::Graphics g (second);
            bar.paint (g);
        }
        // Once the bar has a path, it is drawn in place of the placeholder.
        EXPECT_TRUE (second.findText ("Select folder", font).empty());
        EXPECT_EQ (second.findText ("/tmp", font).size(), 1u);
    }
}
