/*
 * Drives the sample browser's BIN through its add, remove, clear and load actions, and checks the
 * files it holds, its selected row, the focused column and the status text. The BIN is the list of
 * files staged before they are loaded into a slot. Files are generated into temporary folders, and
 * BinRig points the processor's last sample directory at that folder before opening the browser.
 * Tests either call addFilesToSampleBrowserBin directly or click the editor's buttons. Some assign
 * binFiles outright to reach a fill level without the add checks. The BIN holds sixty files, and a
 * request that does not fit is refused as a whole.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "EditorRig.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using browsertest::writeSample;

namespace
{
    // `count` short files named prefix_v<column>_rr<row>.wav, filling velocity columns before round robins.
    juce::Array<juce::File> writeKit (const juce::File& folder, const juce::String& prefix, int count, int firstIndex = 0)
    {
        juce::Array<juce::File> files;
        // Index i goes to column i % 12 + 1 and round robin i / 12 + 1, so i = 13 gives
        // prefix_v2_rr2.wav. firstIndex lets a second kit continue the numbering.
        for (int i = firstIndex; i < firstIndex + count; ++i)
            files.add (writeSample (folder.getChildFile (prefix + "_v" + juce::String (i % 12 + 1) + "_rr"
                                                         + juce::String (i / 12 + 1) + ".wav"), 480));
        return files;
    }

    struct BinRig : EditorRig
    {
        explicit BinRig (const juce::File& folder)
        {
            // Set before the browser opens, so the browser starts at the test folder; AddSelected
            // below looks for that folder among the column directories.
            processor.setLastSampleDirectory (folder.getFullPathName());
            clickButton (editor->sampleBrowserButton);
            EXPECT_TRUE (editor->sampleBrowserOpen);
        }

        // The BIN's status text, which most checks compare.
        const juce::String& binText() const { return editor->binStatusOverlay.text; }
    };
}

TEST (EditorBin, FilesBeyondTheFreePlacesAreRefusedAsAWholeWithTheCapacityText)
{
    fixtures::TempFolder folder;
    BinRig rig (folder.get());
    auto& e = *rig.editor;

    // binFiles is set directly to 55 files. Offering 10 more makes 65, over 60, so none of the 10
    // are added and the text names the 5 free places.
    e.binFiles = writeKit (folder.get(), "staged", 55);
    const auto before = e.binFiles;
    e.addFilesToSampleBrowserBin (writeKit (folder.get(), "more", 10));
    EXPECT_EQ (rig.binText(), "BIN has 5 slots left. Remove samples or load fewer files.");
    EXPECT_EQ (e.binFiles, before);

    // At exactly 60, even a single file gets the full text instead, and nothing is added.
    e.binFiles = writeKit (folder.get(), "staged", 60);
    e.addFilesToSampleBrowserBin ({ writeSample (folder / "one_more.wav") });
    EXPECT_EQ (rig.binText(), "BIN is full. Maximum 60 samples.");
    EXPECT_EQ (e.binFiles.size(), 60);
}

// On Linux Kick.wav and KICK.WAV are two files: the second is staged too; the same paths again are not.
TEST (EditorBin, FilesAlreadyStagedGiveAlreadyInBinAndAnotherLetterCaseIsAnotherFile)
{
    fixtures::TempFolder folder;
    const auto kick = writeSample (folder / "Kick.wav"), snare = writeSample (folder / "snare.wav");
    const auto upper = writeSample (folder / "KICK.WAV");
    BinRig rig (folder.get());
    auto& e = *rig.editor;

    e.addFilesToSampleBrowserBin ({ kick, snare });
    EXPECT_EQ (rig.binText(), "Added 2 files to BIN.");
    ASSERT_EQ (e.binFiles.size(), 2);
    const auto selectedBefore = e.binSelectedRow;

    // The same two paths again add nothing, and the selection drops to -1 because no new file came
    // in.
    e.addFilesToSampleBrowserBin ({ kick, snare });
    EXPECT_EQ (rig.binText(), "Already in BIN.");
    EXPECT_EQ (e.binFiles.size(), 2);
    EXPECT_EQ (e.binSelectedRow, -1) << "nothing new is selected";
    EXPECT_NE (selectedBefore, -1);

    // KICK.WAV differs from Kick.wav only in letter case and is added; snare is already held, so
    // the count added is 1.
    e.addFilesToSampleBrowserBin ({ upper, snare });
    EXPECT_EQ (rig.binText(), "Added 1 file to BIN.");
    EXPECT_EQ (e.binFiles.size(), 3);
    EXPECT_TRUE (e.binFiles.contains (upper) && e.binFiles.contains (kick));
}

// A request that cannot fit is refused before a single file is opened: sixty-one files that are not even audio
// get the capacity text, not the reasons they would be skipped for.
TEST (EditorBin, AddAllOfMoreFilesThanTheBinHoldsIsRefusedBeforeAnyIsRead)
{
    fixtures::TempFolder folder;
    // Padding to two digits names them fake00 to fake60. That is 61 files, one more than the empty
    // BIN holds, and none of them audio.
    for (int i = 0; i < 61; ++i)
        ASSERT_TRUE ((folder / ("fake" + juce::String (i).paddedLeft ('0', 2) + ".wav")).replaceWithText ("not audio"));

    BinRig rig (folder.get());
    auto& e = *rig.editor;
    EditorRig::clickButton (e.addAllToBinButton);
    // Getting the capacity text rather than an unreadable count shows the count was checked before
    // any file was opened.
    EXPECT_EQ (rig.binText(), "BIN has 60 slots left. Remove samples or load fewer files.");
    EXPECT_TRUE (e.binFiles.isEmpty());

    // With room for all of them they are read, and each one is refused for what it is.
    ASSERT_TRUE ((folder / "fake60.wav").deleteFile());
    EditorRig::clickButton (e.addAllToBinButton);
    EXPECT_EQ (rig.binText(), "Skipped 60 files. 60 files unreadable.");
    EXPECT_TRUE (e.binFiles.isEmpty());
}

TEST (EditorBin, TheFirstAddedFileIsSelectedWhereTheTagSortPutsIt)
{
    fixtures::TempFolder folder;
    const auto v3 = writeSample (folder / "tom_v3.wav"), v1 = writeSample (folder / "tom_v1.wav"),
               v2 = writeSample (folder / "tom_v2.wav");
    BinRig rig (folder.get());
    auto& e = *rig.editor;

    // Offered in the order v3, v1, v2, the files are sorted by tag. The first one offered, v3,
    // lands at row 2, and only that row is selected.
    e.addFilesToSampleBrowserBin ({ v3, v1, v2 });
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ v1, v2, v3 }));
    EXPECT_EQ (e.binSelectedRow, 2);
    EXPECT_TRUE (e.binList->isRowSelected (2));
    EXPECT_EQ (e.binList->getNumSelectedRows(), 1);
}

TEST (EditorBin, NothingAcceptedShowsTheValidationMessageAndLeavesTheBin)
{
    fixtures::TempFolder folder;
    const auto tooLong = folder / "ambience.wav";
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (tooLong, 1, 8000, 16, 8000 * 40));
    BinRig rig (folder.get());
    auto& e = *rig.editor;

    // The file is a header-only WAV the add validation refuses; the text must be that validation's
    // message, not empty and not the duplicate text.
    e.addFilesToSampleBrowserBin ({ tooLong });
    EXPECT_TRUE (e.binFiles.isEmpty());
    EXPECT_FALSE (rig.binText().isEmpty());
    EXPECT_NE (rig.binText(), "Already in BIN.");

    // An empty offer changes nothing.
    e.binStatusOverlay = {};
    // The overlay is cleared first, so any text an empty offer set would show up.
    e.addFilesToSampleBrowserBin ({});
    EXPECT_TRUE (rig.binText().isEmpty());
}

TEST (EditorBin, RemoveTakesEverySelectedRowAndTheLastRowLeavesNoSelection)
{
    fixtures::TempFolder folder;
    const auto files = writeKit (folder.get(), "hat", 5);
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    e.addFilesToSampleBrowserBin (files);
    ASSERT_EQ (e.binFiles, files);

    e.binList->selectRow (2);
    // Row 4 is added to the selection of row 2; remove takes both rows and leaves no selection.
    e.binList->selectRow (4, true, false);
    EditorRig::clickButton (e.removeFromBinButton);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ files[0], files[1], files[3] }));
    EXPECT_EQ (e.binList->getNumSelectedRows(), 0);

    // A row remembered without a list selection, the BIN focused: the row after it is selected.
    e.binList->deselectAllRows();
    // With no list selection, the remembered row 1 (files[1]) is removed, and focus -1 means the
    // BIN. Row 1 then holds files[3], the row after, and it is selected.
    e.binSelectedRow = 1;
    e.focusedBrowserColumn = -1;
    EditorRig::clickButton (e.removeFromBinButton);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ files[0], files[3] }));
    EXPECT_EQ (e.binSelectedRow, 1);
    EXPECT_TRUE (e.binList->isRowSelected (1));

    e.binFiles = { files[0] };
    e.binList->updateContent();
    e.binList->selectRow (0);
    // Removing the only file leaves row -1 and marks the button unavailable through its
    // browserActionAvailable property.
    EditorRig::clickButton (e.removeFromBinButton);
    EXPECT_TRUE (e.binFiles.isEmpty());
    EXPECT_EQ (e.binSelectedRow, -1);
    EXPECT_FALSE ((bool) e.removeFromBinButton.getProperties()["browserActionAvailable"]);
}

TEST (EditorBin, ClearEmptiesTheBinWithoutAskingAndKeepsTheFocusedList)
{
    fixtures::TempFolder folder;
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    e.addFilesToSampleBrowserBin (writeKit (folder.get(), "ride", 3));
    e.focusedBrowserColumn = 2;

    // There is no confirmation step: one click empties the BIN and focus stays on column 2. The
    // button then reports nothing more to do.
    EditorRig::clickButton (e.clearBinButton);
    EXPECT_TRUE (e.binFiles.isEmpty());
    EXPECT_EQ (e.binSelectedRow, -1);
    EXPECT_EQ (e.focusedBrowserColumn, 2);
    EXPECT_FALSE ((bool) e.clearBinButton.getProperties()["browserActionAvailable"]);

    // A second click on the empty BIN changes nothing.
    EditorRig::clickButton (e.clearBinButton);
    EXPECT_TRUE (e.binFiles.isEmpty());
}

TEST (EditorBin, LoadBinWithAnEmptyBinEmptiesAPlayingSlotAsOneUndoStepAndCloses)
{
    fixtures::TempFolder folder;
    const auto kit = writeKit (folder.get(), "snare", 3);
    EditorRig plain;
    // The slot is loaded straight through the processor, then the BIN is cleared, so Load BIN
    // offers an empty set against a playing slot.
    ASSERT_TRUE (plain.processor.loadSampleSetIntoActiveSlot (kit, nullptr, folder.get().getFullPathName()));
    plain.processor.setLastSampleDirectory (folder.get().getFullPathName());
    EditorRig::clickButton (plain.editor->sampleBrowserButton);
    auto& e = *plain.editor;
    EditorRig::clickButton (e.clearBinButton);
    const auto undoBefore = plain.undoSteps (0);

    // Emptying the slot counts as one undo step, closes the browser and keeps the last sample
    // directory; undo brings the three files back.
    EditorRig::clickButton (e.loadBinButton);
    EXPECT_TRUE (plain.processor.getLoadedLayerFiles().isEmpty());
    EXPECT_FALSE (e.sampleBrowserOpen);
    EXPECT_EQ (plain.undoSteps (0), undoBefore + 1);
    EXPECT_EQ (plain.processor.getLastSampleDirectory(), folder.get().getFullPathName());

    EditorRig::clickButton (e.matrixUndoButton);
    EXPECT_EQ (plain.processor.getLoadedLayerFiles().size(), 3);

    // On an empty slot an empty BIN does nothing and the browser stays open.
    EditorRig::clickButton (e.sampleBrowserButton);
    EditorRig::clickButton (e.clearBinButton);
    // The slot is emptied directly, so the next Load BIN has nothing to change: no undo step is
    // added and the browser stays open.
    ASSERT_TRUE (plain.processor.loadSampleSetIntoActiveSlot ({}, nullptr, {}));
    const auto undoEmpty = plain.undoSteps (0);
    EditorRig::clickButton (e.loadBinButton);
    EXPECT_TRUE (e.sampleBrowserOpen);
    EXPECT_EQ (plain.undoSteps (0), undoEmpty);
}

TEST (EditorBin, LoadBinOfGoodFilesClosesAndTheBinShowsWhatTheSlotPlays)
{
    fixtures::TempFolder folder;
    const auto kit = writeKit (folder.get(), "kick", 4);
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    e.addFilesToSampleBrowserBin (kit);
    rig.editor->binStatusOverlay = {};

    // A full load closes the browser with no status text, and the BIN still lists the four files
    // the slot now plays.
    EditorRig::clickButton (e.loadBinButton);
    EXPECT_FALSE (e.sampleBrowserOpen);
    EXPECT_TRUE (rig.binText().isEmpty());
    EXPECT_EQ (rig.processor.getLoadedLayerFiles().size(), 4);
    EXPECT_EQ (e.binFiles, kit);
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), folder.get().getFullPathName());
}

TEST (EditorBin, LoadBinWithASkippedFileLoadsTheRestAndStaysOpenNamingIt)
{
    fixtures::TempFolder folder;
    const auto kit = writeKit (folder.get(), "tom", 3);
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    e.addFilesToSampleBrowserBin (kit);
    // Spoilt after staging: no longer audio.
    ASSERT_TRUE (kit[1].replaceWithText ("not audio any more"));

    // Two files load and the browser stays open with text naming the skip. The BIN drops the
    // spoilt file so it matches the slot.
    EditorRig::clickButton (e.loadBinButton);
    EXPECT_TRUE (e.sampleBrowserOpen);
    EXPECT_TRUE (rig.binText().startsWith ("Loaded 2 files. Skipped ")) << rig.binText();
    EXPECT_EQ (rig.processor.getLoadedLayerFiles().size(), 2);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ kit[0], kit[2] }));
}

TEST (EditorBin, AddAllTakesTheFolderSampleFilesInTheColumnsOrderOnEveryRun)
{
    fixtures::TempFolder folder;
    // Four real audio files are written in an order other than their case-blind alphabetical one.
    // The hidden files, the text file and the folder named like a sample must not be taken, not
    // even .shadow.wav, which is real audio.
    for (const auto* name : { "zeta.wav", "Alpha.wav", "beta.aif", "gamma.flac" })
        ASSERT_TRUE (fixtures::writeAudioFile (folder / name, fixtures::makeDecayingNoiseBurst (1, 480, 48000.0, 0.6f, 0.01f), 48000.0));
    ASSERT_TRUE ((folder / ".hidden.wav").replaceWithText ("x"));
    writeSample (folder / ".shadow.wav");
    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("x"));
    ASSERT_TRUE ((folder / "sub.wav").createDirectory());

    // Two fresh rigs must give the same order, and Add all leaves the focused column where it was.
    for (int run = 0; run < 2; ++run)
    {
        BinRig rig (folder.get());
        auto& e = *rig.editor;
        e.focusedBrowserColumn = 3;
        EditorRig::clickButton (e.addAllToBinButton);
        juce::StringArray names;
        for (const auto& file : e.binFiles)
            names.add (file.getFileName());
        EXPECT_EQ (names, juce::StringArray ({ "Alpha.wav", "beta.aif", "gamma.flac", "zeta.wav" }));
        EXPECT_EQ (e.focusedBrowserColumn, 3);
    }

    // A folder gone since it was shown: nothing at all happens.
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    // The current directory is set to a folder that does not exist; Add all then leaves the status
    // text empty.
    e.browserCurrentDirectory = folder / "gone";
    e.binStatusOverlay = {};
    EditorRig::clickButton (e.addAllToBinButton);
    EXPECT_TRUE (e.binStatusOverlay.text.isEmpty());
}

TEST (EditorBin, AddSelectedTakesTheColumnSelectionElseTheLastSelectedFile)
{
    fixtures::TempFolder folder;
    const auto a = writeSample (folder / "a.wav"), b = writeSample (folder / "b.wav"), c = writeSample (folder / "c.wav");
    juce::ignoreUnused (c);
    BinRig rig (folder.get());
    auto& e = *rig.editor;
    auto column = 3;
    // The search runs from column 3 down to the first column showing the test folder. It stops at
    // 0 regardless, so the assert below checks the folder was found.
    while (column > 0 && e.browserColumnDirectories[(size_t) column] != folder.get())
        --column;
    auto& list = *e.browserColumnLists[(size_t) column];
    ASSERT_EQ (e.browserColumnDirectories[(size_t) column], folder.get());

    // a and b are selected in that column, b added to the selection. Both go to the BIN and focus
    // stays on the column.
    list.selectRow (e.browserColumnFiles[(size_t) column].indexOf (a));
    list.selectRow (e.browserColumnFiles[(size_t) column].indexOf (b), true, false);
    EditorRig::clickButton (e.addSelectedToBinButton);
    EXPECT_EQ (e.binFiles, juce::Array<juce::File> ({ a, b }));
    EXPECT_EQ (e.focusedBrowserColumn, column);

    // With the BIN focused, the last selected supported file is taken.
    e.selectedSampleFilePath = c.getFullPathName();
    e.focusedBrowserColumn = -1;
    EditorRig::clickButton (e.addSelectedToBinButton);
    EXPECT_EQ (e.binFiles.size(), 3);
    EXPECT_EQ (e.focusedBrowserColumn, -1);
}
