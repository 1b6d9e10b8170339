/*
 * Drives the editor's sample browser through its real row components and buttons, then checks the
 * four folder columns, the BIN list, previews, favourites, scrolling, tooltips and the status
 * overlay. BrowserRig opens the browser at a chosen folder with the SAMPLES button. It then finds
 * a list by column (negative means the BIN), presses rows as the mouse would, and reads whether a
 * preview start was requested. Previews are seen through the processor's previewStartPending flag.
 * The rig clears it after opening and each previewed() call consumes it, so a check sees only
 * requests made since the last one. Paint tests record rows through RecordingGraphics and count
 * glyphs, paths and fills by colour.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "EditorFont.h"
#include "EditorRig.h"
#include "RecordingGraphics.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using browsertest::makeFolder;
using browsertest::namesOf;
using browsertest::writeSample;

namespace
{
    // The editor with its browser opened by the SAMPLES button at `folder`.
    struct BrowserRig : EditorRig
    {
        // The last sample directory is set before the click so the browser opens there. The two
        // expectations confirm it opened at exactly that folder and not at a fallback.
        explicit BrowserRig (const juce::File& folder, int preset = 0) : EditorRig (preset)
        {
            processor.setLastSampleDirectory (folder.getFullPathName());
            clickButton (editor->sampleBrowserButton);
            EXPECT_TRUE (editor->sampleBrowserOpen);
            EXPECT_EQ (editor->browserCurrentDirectory, folder);
            // Drops any preview request the opening made, so a test's first previewed() reports
            // only what its own actions caused.
            processor.previewStartPending.store (false);
        }

        // Any negative column picks the BIN list and 0 to 3 pick the folder columns. There is no
        // range check, so callers must pass -1 or 0 to 3.
        juce::ListBox& list (int column) const
        {
            return column < 0 ? *editor->binList : *editor->browserColumnLists[(size_t) column];
        }

        // Gives -1 when the file is not listed, which tests guard with ASSERT_GE before using the
        // row.
        int rowOf (int column, const juce::File& file) const
        {
            return (column < 0 ? editor->binFiles : editor->browserColumnFiles[(size_t) column]).indexOf (file);
        }

        // The list's own row component (JUCE hands out only custom row components): the one at the row's place.
        juce::Component& rowComponent (int column, int row) const
        {
            // Rows are matched by position: a visible child whose Y equals row times row height
            // within the viewed content is that row's component. A row scrolled out of the built
            // set is not found.
            auto& content = *list (column).getViewport()->getViewedComponent();
            for (auto* child : content.getChildren())
                if (child->isVisible() && child->getY() == row * list (column).getRowHeight())
                    return *child;
            // On a miss the failure is recorded and the content itself is returned, so callers
            // still get a component and the test goes on reporting.
            ADD_FAILURE() << "row " << row << " of list " << column << " is not on screen";
            return content;
        }

        // A press and release at x in the row (the middle of its text when not given), as the mouse gives them.
        void clickRow (int column, int row, float x = 20.0f, int clicks = 1)
        {
            auto& component = rowComponent (column, row);
            editortest::Press how;
            how.clicks = clicks;
            // The press lands at mid-height. The default x of 20 sits on the text, away from the
            // star zone that starX returns.
            const juce::Point<float> at { x, (float) component.getHeight() / 2.0f };
            // Press and release share the point and click count, so the row sees one complete
            // click.
            editortest::mouseDown (component, at, how);
            editortest::mouseUp (component, at, how);
        }

        // Two clicks and the double click the second one makes.
        void doubleClickRow (int column, int row, float x = 20.0f)
        {
            clickRow (column, row, x, 1);
            // The second press carries a click count of 2, as a real second click would.
            clickRow (column, row, x, 2);
            auto& component = rowComponent (column, row);
            editortest::Press how;
            how.clicks = 2;
            // The double-click callback is then sent directly to the row, completing the sequence
            // a mouse double click would produce.
            component.mouseDoubleClick (editortest::mouseEvent (component, { x, (float) component.getHeight() / 2.0f }, how));
        }

        float starX (int column) const
        {
            // The star zone depends on the list's visible row width, which excludes a scroll bar,
            // and on its row height. Its centre is an x that hits the star in any column.
            const auto zone = editor->getSampleBrowserFavoriteStarZone (list (column).getVisibleRowWidth(), list (column).getRowHeight());
            return (float) zone.getCentreX();
        }

        void pressReturn (int column) { list (column).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }

        // exchange reads and clears in one step. Two calls with no new request in between give
        // true, then false.
        bool previewed() { return processor.previewStartPending.exchange (false); }

        // The column listing the current folder.
        int currentColumn() const
        {
            // Searches from the last column down, so the rightmost column listing the current
            // folder wins. Returns 0 after recording a failure so the caller can continue.
            for (int c = 3; c >= 0; --c)
                if (editor->browserColumnDirectories[(size_t) c] == editor->browserCurrentDirectory)
                    return c;
            ADD_FAILURE() << "no column lists the current folder";
            return 0;
        }
    };
}

// Hidden entries (.DS_Store, .git) and the non-sample snare.txt are left out, and folders come
// before files. Names compare ignoring case, character by character: "kick1" against "kick2" meets
// '1' before '2', so kick10.wav precedes Kick2.WAV, which a natural-number order would reverse.
TEST (EditorBrowserColumns, AFolderListsItsFoldersThenItsSampleFilesIgnoringCaseWithoutNaturalNumbers)
{
    EditorRig rig;
    fixtures::TempFolder folder;
    ASSERT_TRUE ((folder / ".DS_Store").replaceWithText ("x"));
    writeSample (folder / "kick10.wav");
    writeSample (folder / "Kick2.WAV");
    ASSERT_TRUE ((folder / "snare.txt").replaceWithText ("x"));
    makeFolder (folder / "Loops");
    makeFolder (folder / ".git");

    EXPECT_EQ (namesOf (rig.editor->listSampleBrowserFolder (folder.get()).rows),
               juce::StringArray ({ "Loops", "kick10.wav", "Kick2.WAV" }));
}

// Linux folders can hold both; the order must not depend on the order the file system lists them in.
TEST (EditorBrowserColumns, NamesDifferingOnlyInCaseAlwaysListInTheSameOrder)
{
    EditorRig rig;
    for (int round = 0; round < 2; ++round)
    {
        fixtures::TempFolder folder;
        // The two rounds create the same names in opposite orders. The same expected list for both
        // shows the case-only tie is broken by the names themselves, with "A.wav" before "a.wav".
        const auto names = round == 0 ? juce::StringArray ({ "a.wav", "A.wav", "b.wav" }) : juce::StringArray ({ "b.wav", "A.wav", "a.wav" });
        for (const auto& name : names)
            writeSample (folder / name);
        EXPECT_EQ (namesOf (rig.editor->listSampleBrowserFolder (folder.get()).rows), juce::StringArray ({ "A.wav", "a.wav", "b.wav" }));
    }
}

TEST (EditorBrowserColumns, TheRootListsItsFoldersAndAFolderGoneListsNothing)
{
    EditorRig rig;
    const auto rootRows = rig.editor->listSampleBrowserFolder (juce::File ("/")).rows;
    ASSERT_FALSE (rootRows.isEmpty());
    // Each row under "/" must be a folder whose parent is the root, so files there are not listed.
    for (const auto& row : rootRows)
        EXPECT_TRUE (row.isDirectory() && row.getParentDirectory() == juce::File ("/")) << row.getFullPathName();

    juce::File gone;
    {
        fixtures::TempFolder folder;
        writeSample (folder / "kick.wav");
        // The TempFolder is destroyed at the end of this block, so gone names a folder no longer
        // on disk.
        gone = folder.get();
    }
    // Listing a vanished folder yields no rows rather than failing.
    EXPECT_TRUE (rig.editor->listSampleBrowserFolder (gone).rows.isEmpty());
}

TEST (EditorBrowserColumns, TheHierarchyRunsFromTheRootAndAMissingFolderGivesHome)
{
    fixtures::TempFolder folder;
    const auto deep = makeFolder (folder / "a");
    const auto hierarchy = Editor::buildSampleBrowserHierarchy (deep);
    // The hierarchy holds at least the root, the temp folder and "a", hence the minimum of 3
    // entries.
    ASSERT_GE (hierarchy.size(), 3);
    EXPECT_EQ (hierarchy.getFirst(), juce::File ("/"));
    EXPECT_EQ (hierarchy.getLast(), deep);
    EXPECT_EQ (hierarchy[hierarchy.size() - 2], folder.get());

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A missing folder does not yield a partial path: the hierarchy ends at the user's home folder
    // instead.
    EXPECT_EQ (Editor::buildSampleBrowserHierarchy (folder / "missing").getLast(), home);
}

TEST (EditorBrowserColumns, OpeningFromColumnOneKeepsTwoColumnsAndFromColumnThreeShiftsLeft)
{
    fixtures::TempFolder top;
    const auto l1 = makeFolder (top / "L1"), l2 = makeFolder (l1.getChildFile ("L2")), l3 = makeFolder (l2.getChildFile ("L3"));
    const auto l4 = makeFolder (l3.getChildFile ("L4"));
    const auto other = makeFolder (l1.getChildFile ("Other"));
    writeSample (other.getChildFile ("tom.wav"));

    // Opened at L3, the four columns list top, L1, L2 and L3. Column 1 therefore shows L1's
    // contents, L2 and Other.
    BrowserRig rig (l3);
    auto& e = *rig.editor;
    ASSERT_EQ (e.browserColumnDirectories[0], top.get());
    ASSERT_EQ (e.browserColumnDirectories[3], l3);
    const auto firstLevel = e.browserFirstColumnLevel;

    // From column 1 (L1, listing L2 and Other): columns 0 and 1 stay, 2 lists Other, 3 is empty.
    rig.clickRow (1, rig.rowOf (1, other));
    EXPECT_EQ (e.browserCurrentDirectory, other);
    EXPECT_EQ (e.browserFirstColumnLevel, firstLevel);
    EXPECT_EQ (e.browserColumnDirectories[0], top.get());
    EXPECT_EQ (e.browserColumnDirectories[1], l1);
    EXPECT_EQ (e.browserColumnSelectedRows[1], e.browserColumnFiles[1].indexOf (other));
    EXPECT_TRUE (rig.list (1).isRowSelected (e.browserColumnSelectedRows[1]));
    EXPECT_EQ (e.browserColumnDirectories[2], other);
    EXPECT_EQ (namesOf (e.browserColumnFiles[2]), juce::StringArray ({ "tom.wav" }));
    EXPECT_EQ (e.browserColumnDirectories[3], juce::File());
    EXPECT_TRUE (e.browserColumnFiles[3].isEmpty());
    EXPECT_EQ (rig.list (3).getModel()->getNumRows(), 0);
    // The folder left, L3, is the only back-history entry.
    EXPECT_EQ (e.browserBackHistory, juce::Array<juce::String> ({ l3.getFullPathName() }));

    // From column 3: everything moves one level left and the opened folder is listed in column 3.
    e.openSampleBrowserDirectory (l3, true, -1);
    rig.clickRow (3, rig.rowOf (3, l4));
    EXPECT_EQ (e.browserCurrentDirectory, l4);
    // Opening from the last column shifts every column left by one, so the first column's level
    // rises by exactly one.
    EXPECT_EQ (e.browserFirstColumnLevel, firstLevel + 1);
    EXPECT_EQ (e.browserColumnDirectories[0], l1);
    EXPECT_EQ (e.browserColumnDirectories[2], l3);
    EXPECT_EQ (e.browserColumnDirectories[3], l4);
    EXPECT_EQ (e.sampleBrowserPathBar.pathText, l4.getFullPathName());
}

TEST (EditorBrowserColumns, TheSelectedFileIsMarkedAgainWhenItsFolderIsListed)
{
    fixtures::TempFolder top;
    const auto kick = writeSample (top / "kick.wav"), snare = writeSample (top / "snare.wav");
    BrowserRig rig (top.get());
    auto& e = *rig.editor;
    const auto column = rig.currentColumn();
    ASSERT_EQ (e.browserColumnDirectories[(size_t) column], top.get());

    rig.clickRow (column, rig.rowOf (column, snare));
    EXPECT_EQ (e.selectedSampleFilePath, snare.getFullPathName());
    EXPECT_TRUE (rig.previewed());

    // Relisting the same folder rebuilds its rows. The selected file's row is found again from the
    // selection, without passing through the row-click handler that would start a preview.
    e.openSampleBrowserDirectory (top.get(), false, -1);
    EXPECT_EQ (e.browserColumnSelectedRows[column], rig.rowOf (column, snare));
    EXPECT_TRUE (rig.list (column).isRowSelected (rig.rowOf (column, snare)));
    EXPECT_FALSE (rig.previewed()) << "a refill reaches no row handler";
    // Confirms the refill listed the whole folder, not just the selected file.
    EXPECT_NE (rig.rowOf (column, kick), -1);
}

TEST (EditorBrowserColumns, ASelectedFileRowPreviewsOnceWhileASelectedBinRowPreviewsOnEveryClick)
{
    fixtures::TempFolder top;
    const auto kick = writeSample (top / "kick.wav");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;

    rig.clickRow (c, rig.rowOf (c, kick));
    EXPECT_TRUE (rig.previewed());
    EXPECT_EQ (e.focusedBrowserColumn, c);
    // A second click on the row already selected makes no new preview request.
    rig.clickRow (c, rig.rowOf (c, kick));
    EXPECT_FALSE (rig.previewed());

    e.addFilesToSampleBrowserBin ({ kick });
    // Consumes any request made while adding to the BIN, so the next check sees only the BIN row
    // click.
    rig.previewed();
    rig.clickRow (-1, 0);
    EXPECT_TRUE (rig.previewed());
    EXPECT_EQ (e.focusedBrowserColumn, -1);
    EXPECT_EQ (e.binSelectedRow, 0);
    rig.clickRow (-1, 0);
    // A BIN row previews again even though it is already selected.
    EXPECT_TRUE (rig.previewed());
}

TEST (EditorBrowserColumns, AFileTheAuditionRefusesShowsItsMessageInTheBinOverlayAndPlaysNothing)
{
    fixtures::TempFolder top;
    // Longer than the 30 seconds a sample may last.
    const auto tooLong = top / "ambience.wav";
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (tooLong, 1, 8000, 16, 8000 * 40));
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();

    // The audition refuses the file, so no preview is pending. The overlay names the file instead.
    rig.clickRow (c, rig.rowOf (c, tooLong));
    EXPECT_FALSE (rig.previewed());
    EXPECT_TRUE (rig.editor->binStatusOverlay.visible);
    EXPECT_TRUE (rig.editor->binStatusOverlay.text.contains ("ambience.wav")) << rig.editor->binStatusOverlay.text;
}

TEST (EditorBrowserColumns, AStarClickTogglesTheFavouriteWithoutOpeningAndADoubleClickTogglesTwice)
{
    fixtures::TempFolder top;
    const auto loops = makeFolder (top / "Loops");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;
    const auto row = rig.rowOf (c, loops);
    ASSERT_GE (row, 0);
    ASSERT_FALSE (rig.processor.isSampleBrowserFavoriteFolder (loops));

    // A click on the star toggles the favourite only: the current folder and the back history stay
    // unchanged.
    rig.clickRow (c, row, rig.starX (c));
    EXPECT_TRUE (rig.processor.isSampleBrowserFavoriteFolder (loops));
    EXPECT_EQ (e.browserCurrentDirectory, top.get());
    EXPECT_TRUE (e.browserBackHistory.isEmpty());

    // The two clicks toggle off and back on, and the double-click callback neither toggles again
    // nor opens the folder, so it ends a favourite in the same folder.
    rig.doubleClickRow (c, row, rig.starX (c));
    EXPECT_TRUE (rig.processor.isSampleBrowserFavoriteFolder (loops));
    EXPECT_EQ (e.browserCurrentDirectory, top.get());

    // Beside the star the click opens the folder.
    rig.clickRow (c, row, 20.0f);
    EXPECT_EQ (e.browserCurrentDirectory, loops);
    // Toggles the favourite back so the folder is no longer one after the test.
    rig.processor.toggleSampleBrowserFavoriteFolder (loops);
}

TEST (EditorBrowserColumns, ADoubleClickedFileGoesToTheBinAndTheFocusStaysInItsColumn)
{
    fixtures::TempFolder top;
    const auto kick = writeSample (top / "kick.wav");
    const auto gone = writeSample (top / "gone.wav");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;

    rig.doubleClickRow (c, rig.rowOf (c, kick));
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ kick }));
    EXPECT_EQ (e.focusedBrowserColumn, c);
    // The overlay counts the files added, here one, in the singular.
    EXPECT_EQ (e.binStatusOverlay.text, "Added 1 file to BIN.");

    // A file deleted since the listing: only the row selection changes.
    ASSERT_TRUE (gone.deleteFile());
    const auto row = rig.rowOf (c, gone);
    // The double click selects the deleted file's row, but adds nothing and keeps kick as the
    // selected sample.
    rig.doubleClickRow (c, row);
    EXPECT_EQ (e.binFiles.size(), 1);
    EXPECT_EQ (e.browserColumnSelectedRows[c], row);
    EXPECT_EQ (e.selectedSampleFilePath, kick.getFullPathName());
}

TEST (EditorBrowserColumns, ReturnOpensAFolderAddsAFileAndOnTheBinOnlyPreviews)
{
    fixtures::TempFolder top;
    const auto loops = makeFolder (top / "Loops");
    const auto kick = writeSample (top / "kick.wav");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;

    // selectRow is used instead of a click so no preview or add happens before Return.
    rig.list (c).selectRow (rig.rowOf (c, kick));
    rig.pressReturn (c);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ kick }));

    rig.list (-1).selectRow (0);
    rig.previewed();
    // The overlay is reset so the check below can show Return on the BIN offered nothing to it.
    e.binStatusOverlay = {};
    // On the BIN, Return only previews: the BIN still holds one file.
    rig.pressReturn (-1);
    EXPECT_TRUE (rig.previewed());
    EXPECT_EQ (e.binFiles.size(), 1);
    EXPECT_TRUE (e.binStatusOverlay.text.isEmpty()) << "nothing was offered to the BIN";

    rig.list (c).selectRow (rig.rowOf (c, loops));
    rig.pressReturn (c);
    EXPECT_EQ (e.browserCurrentDirectory, loops);
}

TEST (EditorBrowserColumns, UpAndBackWalkTheFoldersAndAFolderGoneIsConsumedByOneBack)
{
    fixtures::TempFolder top;
    const auto a = makeFolder (top / "a"), b = makeFolder (top / "b");
    BrowserRig rig (a);
    auto& e = *rig.editor;

    // UP from a opens its parent and records a in the back history.
    EditorRig::clickButton (e.browserUpButton);
    EXPECT_EQ (e.browserCurrentDirectory, top.get());
    e.openSampleBrowserDirectory (b, true, -1);
    // Each folder left is pushed in order, so the history reads a, then top.
    EXPECT_EQ (e.browserBackHistory, juce::Array<juce::String> ({ a.getFullPathName(), top.get().getFullPathName() }));

    // Back pops top and returns there, leaving a as the only entry.
    EditorRig::clickButton (e.browserBackButton);
    EXPECT_EQ (e.browserCurrentDirectory, top.get());

    // a is deleted: one "<" takes it from the history and changes nothing else.
    ASSERT_TRUE (a.deleteRecursively());
    const auto columnsBefore = e.browserColumnFiles;
    // With a gone, one back press removes its entry and stays in top. The columns compare equal to
    // before, so nothing was relisted.
    EditorRig::clickButton (e.browserBackButton);
    EXPECT_TRUE (e.browserBackHistory.isEmpty());
    EXPECT_EQ (e.browserCurrentDirectory, top.get());
    EXPECT_EQ (e.browserColumnFiles, columnsBefore);
    // The back button carries a property telling it no action is left.
    EXPECT_FALSE ((bool) e.browserBackButton.getProperties()["browserActionAvailable"]);
}

TEST (EditorBrowserColumns, WithPreviewOffNothingPlaysAndSwitchingItOnDoesNotReplay)
{
    fixtures::TempFolder top;
    const auto kick = writeSample (top / "kick.wav"), snare = writeSample (top / "snare.wav");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;

    // The first press turns preview off, and the button then reads "PREVIEW".
    EditorRig::clickButton (e.browserPreviewButton);
    EXPECT_FALSE (e.autoPreviewEnabled);
    EXPECT_EQ (e.browserPreviewButton.getButtonText(), "PREVIEW");
    rig.clickRow (c, rig.rowOf (c, kick));
    EXPECT_EQ (e.selectedSampleFilePath, kick.getFullPathName());
    EXPECT_FALSE (rig.previewed());

    EditorRig::clickButton (e.browserPreviewButton);
    EXPECT_TRUE (e.autoPreviewEnabled);
    // Turning preview on does not preview the file already selected while it was off.
    EXPECT_FALSE (rig.previewed());
    rig.clickRow (c, rig.rowOf (c, snare));
    EXPECT_TRUE (rig.previewed());
}

namespace
{
    using editortest::RecordingGraphics;

    std::unique_ptr<RecordingGraphics> paintRow (Editor::SampleBrowserColumnModel& model, int row, bool selected,
                                                 int width = 150, int height = 19)
    {
        // The image is kept in a static so it outlives this call alongside the returned recording.
        // Each call replaces it with a fresh transparent image of the requested size.
        static juce::Image image;
        image = juce::Image (juce::Image::ARGB, width, height, true);
        auto recording = std::make_unique<RecordingGraphics> (image);
        juce::Graphics g (*recording);
        model.paintListBoxItem (row, g, width, height, selected);
        return recording;
    }

    // Counts recorded fills of one kind. With no colour given it counts every fill of that kind,
    // otherwise only exact colour matches.
    int countKind (const RecordingGraphics& recording, RecordingGraphics::Kind kind, std::optional<juce::Colour> colour = {})
    {
        return recording.countFills ([&] (const RecordingGraphics::Operation& op)
                                     { return op.kind == kind && (! colour || op.colour == *colour); });
    }
}

TEST (EditorBrowserColumns, BinRowsMarkWhatTheSlotPlaysAndFolderRowsCarryTheirStarAndChevron)
{
    fixtures::TempFolder top;
    const auto played = writeSample (top / "kick1.wav"), staged = writeSample (top / "kick2.wav");
    const auto loops = makeFolder (top / "Loops");
    BrowserRig rig (top.get());
    const auto c = rig.currentColumn();
    auto& e = *rig.editor;
    // Loading kick1 into the active slot makes it the played file that its BIN row marks.
    ASSERT_TRUE (rig.processor.loadSampleSetIntoActiveSlot ({ played }, nullptr, top.get().getFullPathName()));
    e.binFiles = { played, staged };

    // The played file's row reads "✓ kick1.wav": more glyphs than "kick2.wav", in the BIN's text colour.
    const juce::Colour binText (0xFFC48768);
    const auto playedRow = paintRow (*e.binListModel, 0, false), stagedRow = paintRow (*e.binListModel, 1, false);
    // The played row draws more BIN-coloured glyphs than the staged row because of its check mark
    // prefix.
    EXPECT_GT (countKind (*playedRow, RecordingGraphics::Kind::glyph, binText), countKind (*stagedRow, RecordingGraphics::Kind::glyph, binText));
    EXPECT_GT (countKind (*stagedRow, RecordingGraphics::Kind::glyph, binText), 0);

    // A selected BIN row: its box in the BIN's red and the text in ivory.
    const auto selectedRow = paintRow (*e.binListModel, 1, true);
    EXPECT_FALSE (selectedRow->fillsIn (juce::Colour (0x6B8F2F2F)).empty());
    EXPECT_FALSE (selectedRow->fillsIn (juce::Colour (0xD9C48768)).empty());
    EXPECT_GT (countKind (*selectedRow, RecordingGraphics::Kind::glyph, juce::Colour (0xFFF6F1E2)), 0);

    // A folder row: folder text colour and the chevron; the filled star only once it is a favourite.
    auto& column = *e.browserColumnModels[(size_t) c];
    const auto folderRow = e.browserColumnFiles[(size_t) c].indexOf (loops);
    // Loops is row 0 because folders list before files.
    ASSERT_EQ (folderRow, 0);
    const juce::Colour filledStar (0xEBD5BF7A);
    auto plain = paintRow (column, folderRow, false);
    EXPECT_GT (countKind (*plain, RecordingGraphics::Kind::glyph, juce::Colour (0xFFD8E3ED)), 0);
    EXPECT_FALSE (plain->fillsIn (juce::Colour (0xFFD8E3ED).withAlpha ((juce::uint8) 0x8C)).empty()) << "chevron";
    // Before Loops is a favourite, no fill in the filled-star colour appears.
    EXPECT_TRUE (plain->fillsIn (filledStar).empty());

    rig.processor.toggleSampleBrowserFavoriteFolder (loops);
    const auto favourite = paintRow (column, folderRow, false);
    const auto stars = favourite->fillsIn (filledStar);
    // The star is filled and then stroked in the same colour, giving exactly two fills.
    ASSERT_EQ (stars.size(), 2u) << "filled, then stroked";
    // 150 by 19 is paintRow's default size, so this is the zone the star was painted in.
    const auto zone = e.getSampleBrowserFavoriteStarZone (150, 19).toFloat();
    EXPECT_TRUE (zone.contains (stars.front().bounds.getCentre()));
    rig.processor.toggleSampleBrowserFavoriteFolder (loops);

    // A file row has no star and no chevron; a row beyond the list paints nothing.
    const auto fileRow = paintRow (column, e.browserColumnFiles[(size_t) c].indexOf (staged), false);
    EXPECT_EQ (countKind (*fileRow, RecordingGraphics::Kind::path), 0);
    // Even a selected row beyond the list's end records no drawing at all.
    EXPECT_TRUE (paintRow (column, 99, true)->operations.empty());
}

//==============================================================================
// Folders as musicians have them: packs unzipped from other systems, folders without permission, long lists.

TEST (EditorBrowserColumns, NamesThatAreNotUtf8AreLeftOutSaidOnceAndAddAllTakesTheRest)
{
    fixtures::TempFolder folder;
    const auto kit = makeFolder (folder / "Kit");
    const auto kick = writeSample (kit.getChildFile ("kick_v1.wav")), snare = writeSample (kit.getChildFile ("snare_v2.wav"));
    const auto loops = makeFolder (kit.getChildFile ("Loops"));
    browsertest::ForeignNames foreign (kit);
    // Each added name is counted if it would otherwise be shown. Four sample files and one folder
    // count, while the .txt and the hidden file do not, which gives the message below.
    foreign.addFile ("\xc0_kick_v3.wav");   // Latin-1 names
    foreign.addFile ("caf\xe9.WAV");
    foreign.addFile ("\x80hat_v5.wav");     // a lone continuation byte
    foreign.addFile ("\xc1\x81.aif");       // an overlong form
    foreign.addFile ("caf\xe9.txt");        // no sample: it would not show anyway
    foreign.addFile (".\xe9hidden.wav");    // hidden: likewise
    foreign.addFolder ("M\xfcnchen");

    BrowserRig rig (kit);
    auto& e = *rig.editor;
    const auto c = rig.currentColumn();
    EXPECT_EQ (namesOf (e.browserColumnFiles[(size_t) c]), juce::StringArray ({ "Loops", "kick_v1.wav", "snare_v2.wav" }));
    EXPECT_EQ (e.binStatusOverlay.text, "4 files and 1 folder with unreadable names not shown.");

    // Said once: the kit stays in view while its sub-folder opens and when UP comes back to it.
    e.binStatusOverlay = {};
    rig.clickRow (c, rig.rowOf (c, loops));
    ASSERT_EQ (e.browserCurrentDirectory, loops);
    EditorRig::clickButton (e.browserUpButton);
    ASSERT_EQ (e.browserCurrentDirectory, kit);
    EXPECT_TRUE (e.binStatusOverlay.text.isEmpty()) << e.binStatusOverlay.text;

    // Add all takes only the readable sample files, kick and snare, not the Loops folder or the
    // unreadable names.
    EditorRig::clickButton (e.addAllToBinButton);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ kick, snare }));
    EXPECT_EQ (e.binStatusOverlay.text, "Added 2 files to BIN.");
}

TEST (EditorBrowserColumns, OneUnreadableNameIsSaidInTheSingular)
{
    struct Case { bool folder; const char* text; };
    // Each case makes exactly one unreadable entry, either a file or a folder, so the message must
    // use the singular form for that kind.
    for (const auto& c : { Case { false, "1 file with an unreadable name not shown." },
                           Case { true, "1 folder with an unreadable name not shown." } })
    {
        fixtures::TempFolder folder;
        writeSample (folder / "kick.wav");
        browsertest::ForeignNames foreign (folder.get());
        if (c.folder)
            foreign.addFolder ("\xe9t\xe9");
        else
            foreign.addFile ("\xe9t\xe9.flac");

        BrowserRig rig (folder.get());
        EXPECT_EQ (rig.editor->binStatusOverlay.text, c.text);
    }
}

TEST (EditorBrowserColumns, AFolderThatCannotBeReadSaysSoAndSoDoesAddAll)
{
    fixtures::TempFolder folder;
    browsertest::UnreadableFolder locked (folder / "locked");
    BrowserRig rig (folder.get());
    auto& e = *rig.editor;
    const auto c = rig.currentColumn();
    // Listing the parent of the locked folder reports nothing: the failure only appears once the
    // locked folder itself is opened.
    EXPECT_TRUE (e.binStatusOverlay.text.isEmpty());

    browsertest::ScopedPermissionsOfNobody nobody;
    rig.clickRow (c, rig.rowOf (c, locked.get()));
    ASSERT_EQ (e.browserCurrentDirectory, locked.get());
    EXPECT_TRUE (e.browserColumnFiles[(size_t) rig.currentColumn()].isEmpty());
    EXPECT_EQ (e.binStatusOverlay.text, "Folder \"locked\" could not be read.");

    e.binStatusOverlay = {};
    EditorRig::clickButton (e.addAllToBinButton);
    // Add all on the unreadable folder reports the same message and adds nothing.
    EXPECT_EQ (e.binStatusOverlay.text, "Folder \"locked\" could not be read.");
    EXPECT_TRUE (e.binFiles.isEmpty());
}

TEST (EditorBrowserColumns, ANewlyListedColumnStartsAtItsTopAndAFolderKeepsItsOffsetWhenItMoves)
{
    fixtures::TempFolder folder;
    const auto big = makeFolder (folder / "big"), other = makeFolder (folder / "other");
    for (int i = 0; i < 80; ++i)
    {
        // Names are zero-padded to two digits, so b00 to b79 sort in creation order and rows match
        // numbers.
        makeFolder (big.getChildFile ("b" + juce::String (i).paddedLeft ('0', 2)));
        makeFolder (other.getChildFile ("o" + juce::String (i).paddedLeft ('0', 2)));
    }

    BrowserRig rig (big);
    auto& e = *rig.editor;
    // The deepest folder opened sits in column 3, so its siblings are in column 2.
    ASSERT_EQ (rig.currentColumn(), 3);
    const auto offsetOf = [&rig] (int column) { return rig.list (column).getViewport()->getViewPositionY(); };
    const auto rowHeight = rig.list (3).getRowHeight();

    // Scrolled down in "big", then its sibling opened from column 2: "other" starts at its top.
    rig.list (3).getViewport()->setViewPosition (0, 30 * rowHeight);
    ASSERT_EQ (offsetOf (3), 30 * rowHeight);
    rig.clickRow (2, rig.rowOf (2, other));
    ASSERT_EQ (e.browserCurrentDirectory, other);
    EXPECT_EQ (offsetOf (3), 0);

    // A folder opened from column 3 shifts the columns left: "other" keeps its offset in column 2, the new
    // folder starts at its top.
    rig.list (3).getViewport()->setViewPosition (0, 20 * rowHeight);
    const auto o25 = other.getChildFile ("o25");
    rig.clickRow (3, rig.rowOf (3, o25));
    ASSERT_EQ (e.browserCurrentDirectory, o25);
    EXPECT_EQ (e.browserColumnDirectories[2], other);
    EXPECT_EQ (offsetOf (2), 20 * rowHeight);
    EXPECT_EQ (offsetOf (3), 0);

    // UP from there lists "other" in the last column again, at the offset it had.
    EditorRig::clickButton (e.browserUpButton);
    ASSERT_EQ (e.browserCurrentDirectory, other);
    // Returning with UP restores other's remembered offset of 20 rows, so offsets follow the
    // folder rather than the column.
    EXPECT_EQ (offsetOf (3), 20 * rowHeight);
}

TEST (EditorBrowserColumns, ANewFolderScrollsItsSelectedRowIntoView)
{
    fixtures::TempFolder folder;
    const auto parent = makeFolder (folder / "parent");
    for (int i = 0; i < 80; ++i)
        makeFolder (parent.getChildFile ("p" + juce::String (i).paddedLeft ('0', 2)));
    const auto deep = parent.getChildFile ("p70");

    BrowserRig rig (deep);
    const auto& list = rig.list (2);
    ASSERT_EQ (rig.editor->browserColumnDirectories[2], parent);
    const auto row = rig.rowOf (2, deep);
    const auto visible = list.getViewport()->getViewArea();
    // The selected row, at y equal to row times row height and one row high, must lie inside the
    // viewport's view area.
    EXPECT_TRUE (visible.contains (juce::Rectangle<int> (0, row * list.getRowHeight(), 1, list.getRowHeight())))
        << "row " << row << " in " << visible.toString();
}

TEST (EditorBrowserColumns, ARowTooltipClosesWhenAWheelScrollMovesItsRowAway)
{
    fixtures::TempFolder folder;
    for (int i = 0; i < 60; ++i)
        makeFolder (folder / (juce::String (i).paddedLeft ('0', 2) + "_" + juce::String::repeatedString ("long_folder_name_", 6)));

    BrowserRig rig (folder.get());
    auto& e = *rig.editor;
    const auto c = rig.currentColumn();
    auto& list = rig.list (c);
    // The point is in the middle of row 2, at x 30, inside the text.
    const auto point = list.getRowPosition (2, true).getCentre().toFloat().withX (30.0f);
    rig.environment.moveMouseTo (list, point);
    // Ticks until the tooltip shows, with 300 as an upper bound so a missing tooltip fails instead
    // of looping.
    for (int i = 0; i < 300 && ! e.tooltipBubble.isVisible(); ++i)
        rig.tick();
    ASSERT_TRUE (e.tooltipBubble.isVisible());
    // The id names row 2, which the later checks use to tell the rows apart.
    ASSERT_TRUE (e.hoveredTooltip.id.startsWith ("browser.column.file.2.")) << e.hoveredTooltip.id;

    // The wheel scrolls the list under the still mouse: row 2 moves away and its tooltip goes with it.
    juce::MouseWheelDetails wheel {};
    // A negative deltaY scrolls the list down, taking row 2 out from under the still mouse.
    wheel.deltaY = -1.0f;
    list.mouseWheelMove (editortest::mouseEvent (list, point), wheel);
    messagequeue::runPendingMessages();   // the scroll bar moves the view by an async update
    ASSERT_GT (list.getViewport()->getViewPositionY(), 0);
    rig.tick();
    // One tick after the scroll is enough for the old row's tooltip to close.
    EXPECT_FALSE (e.tooltipBubble.isVisible());

    // The row now under the mouse gets its own tooltip after the usual wait.
    for (int i = 0; i < 300 && ! e.tooltipBubble.isVisible(); ++i)
        rig.tick();
    EXPECT_TRUE (e.tooltipBubble.isVisible());
    EXPECT_TRUE (e.hoveredTooltip.id.startsWith ("browser.column.file."));
    // The new tooltip belongs to a different row than row 2.
    EXPECT_FALSE (e.hoveredTooltip.id.startsWith ("browser.column.file.2.")) << e.hoveredTooltip.id;
}
