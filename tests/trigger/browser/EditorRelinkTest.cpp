/*
 * Tests how the editor relinks missing matrix cells. The rig's environment records file chooser
 * requests and message boxes instead of showing them. RelinkRig commits slot 0 in manual mode with
 * the chosen missing cells plus one present cell. A test then double-clicks a cell or calls
 * locateMissingSample, answers the recorded chooser request, and checks cell info, the status
 * overlay, message boxes, the BIN and the last sample directory. The zenity test instead puts a
 * fake zenity on PATH and pumps the message queue until the asynchronous answer arrives.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "EditorRig.h"
#include "FakeZenity.h"
#include "MatrixTestSupport.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Adds a temp folder and helpers that all address slot 0.
    struct RelinkRig : EditorRig
    {
        fixtures::TempFolder folder;

        // Takes a path relative to the temp folder, so names like found/snare_v1.wav land in
        // subfolders.
        juce::File sample (const juce::String& relativePath) { return browsertest::writeSample (folder / relativePath); }

        // Slot 0 in manual mode with these missing cells (column, row, path) and one present sample at (11, 4).
        void placeMissing (std::initializer_list<std::tuple<int, int, juce::String>> cells)
        {
            Processor::MatrixState state;
            // The present cell at (11, 4) gives each layout one occupied, non-missing cell that
            // the relink must ignore.
            state.at (11, 4) = matrixtest::makeCell (matrixtest::samplePath ("present"));
            for (const auto& [column, row, path] : cells)
                state.at (column, row) = matrixtest::makeMissingCell (path);
            // An ASSERT inside a void helper returns only from the helper, so the calling test
            // keeps running after a failed commit.
            ASSERT_TRUE (processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state));
        }

        // Reaches the relink through the editor's mouse handling rather than by calling
        // locateMissingSample.
        void doubleClickCell (int column, int row) { click (cellCentre (column, row), 0, 2); }

        // Always reads slot 0, which is the slot placeMissing fills.
        Processor::MatrixCellInfo cell (int column, int row) const { return processor.getCellInfo (0, column, row); }

        const SampleStatusOverlay& overlay() const { return editor->matrixStatusOverlay; }
    };
}

TEST (EditorRelink, DoubleClickOnAMissingCellAsksForItStartingInItsOldFolderElseTheLastOne)
{
    struct Case
    {
        const char* name;
        bool oldFolderExists;
        bool pathFromAnotherSystem;
        bool lastFolderSet;
        const char* expectedStart;   // "old", "last" or "" (none)
    };

    // The cases differ in three things: whether the old folder exists, whether the path belongs to
    // another system, and whether a last folder is known. Only an existing old folder beats the
    // last folder.
    const Case cases[] {
        { "old folder still there", true, false, true, "old" },
        { "old folder gone", false, false, true, "last" },
        { "saved on another system", false, true, true, "last" },
        { "nothing to start in", false, false, false, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh rig per case, so chooser requests from one case do not pile up in the next.
        RelinkRig rig;
        const auto oldFolder = rig.folder / "Kit";
        const auto lastFolder = rig.folder / "Last";
        // The Last folder always exists, so only lastFolderSet decides whether the processor knows
        // about it.
        ASSERT_TRUE (lastFolder.createDirectory());
        if (c.oldFolderExists)
        {
            ASSERT_TRUE (oldFolder.createDirectory());
        }
        if (c.lastFolderSet)
            rig.processor.setLastSampleDirectory (lastFolder.getFullPathName());

        // A /Volumes path whose folder does not exist here, so in this case the chooser falls back
        // like it does for a gone folder.
        const auto oldPath = c.pathFromAnotherSystem ? juce::String ("/Volumes/Drums/Kit/Snare Hit.wav")
                                                     : oldFolder.getChildFile ("Snare Hit.wav").getFullPathName();
        rig.placeMissing ({ { 4, 2, oldPath } });

        rig.doubleClickCell (4, 2);

        // Exactly one chooser opens per double click. The case name is streamed into any failure
        // message.
        ASSERT_EQ (rig.environment.fileChoosers.size(), 1u) << c.name;
        const auto& request = rig.environment.fileChoosers.front().request;
        EXPECT_EQ (request.title, "Locate Snare Hit.wav") << c.name;
        EXPECT_EQ (request.patterns, "*.wav;*.aif;*.aiff;*.flac;*.mp3") << c.name;
        EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles) << c.name;
        // Maps expectedStart to a File. The empty string expects a default File, which means no
        // start location.
        const auto expected = juce::String (c.expectedStart) == "old"    ? oldFolder
                            : juce::String (c.expectedStart) == "last" ? lastFolder
                                                                        : juce::File();
        EXPECT_EQ (request.initialLocation, expected) << c.name;
    }

    // A file that lay directly in "/" starts there.
    RelinkRig rig;
    rig.placeMissing ({ { 4, 2, "/Snare Hit.wav" } });
    rig.doubleClickCell (4, 2);
    ASSERT_EQ (rig.environment.fileChoosers.size(), 1u);
    EXPECT_EQ (rig.environment.fileChoosers.front().request.initialLocation, juce::File ("/"));
}

TEST (EditorRelink, OnlyAnOccupiedMissingCellInTheGridOpensAChooser)
{
    RelinkRig rig;
    rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });

    // The present cell at (11, 4) is the last in the grid. Column 12, row 5 and column -1
    // therefore lie past its edges, and like the present and empty cells they open nothing.
    rig.editor->locateMissingSample (0, 11, 4);   // present
    rig.editor->locateMissingSample (0, 5, 1);    // empty
    rig.editor->locateMissingSample (0, 12, 0);
    rig.editor->locateMissingSample (0, 0, 5);
    rig.editor->locateMissingSample (0, -1, 0);
    EXPECT_TRUE (rig.environment.fileChoosers.empty());

    rig.editor->locateMissingSample (0, 0, 0);
    EXPECT_EQ (rig.environment.fileChoosers.size(), 1u);
}

TEST (EditorRelink, CancellingChangesAndShowsNothing)
{
    RelinkRig rig;
    rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });

    rig.editor->locateMissingSample (0, 0, 0);
    // An empty answer is how the environment cancels the chooser.
    ASSERT_TRUE (rig.environment.answerFileChooser ({}));

    EXPECT_TRUE (rig.cell (0, 0).missing);
    EXPECT_FALSE (rig.overlay().visible);
    EXPECT_TRUE (rig.overlay().text.isEmpty());
    // A cancel changes no cell, sets no overlay and opens no message box.
    EXPECT_TRUE (rig.environment.messageBoxes.empty());
}

// Only the file the user named is relinked: an answer that JUCE's dialog built from a name it could not hold
// ("\xc1\x81x.wav" listed as "Ax.wav"), one in a folder that is gone, one whose path is not UTF-8, or one that is
// no file there (a desktop dialog's Latin-1 name arrives as another name) is refused with a message box, and the
// cell stays missing.
TEST (EditorRelink, AnAnswerThatIsNotTheFileNamedIsRefusedWithAMessage)
{
    struct Case
    {
        const char* what;
        const char* answer;   // in the rig's folder
        const char* nameGiven;
        const char* reason;
    };

    // answer is the path the chooser hands back, and nameGiven is the name the dialog showed for
    // it. Only the first case has the two differ; the other cases fail on the path itself. reason
    // is a substring expected in the message.
    const Case cases[] {
        { "another name", "Ax.wav", "\xc3\x81x.wav", "another name than the one chosen" },
        { "folder gone", "gone/kick.wav", "kick.wav", "not inside a folder that exists" },
        { "path not UTF-8", "caf\xe9.wav", "caf\xe9.wav", "not UTF-8 text" },
        { "no file there", "vanished.wav", "vanished.wav", "not there" },
        { "a folder", "folder.wav", "folder.wav", "not there" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RelinkRig rig;
        rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });
        // Ax.wav exists, so the first case fails on the name alone and not on a missing file.
        rig.sample ("Ax.wav");
        // A directory with a .wav name makes the last case fail as not being a file.
        browsertest::makeFolder (rig.folder / "folder.wav");
        // The bytes kept as they are, as JUCE's String keeps them.
        const juce::File answer (juce::String (juce::CharPointer_UTF8 ((rig.folder.get().getFullPathName() + "/").toStdString().append (c.answer).c_str())));

        rig.editor->locateMissingSample (0, 0, 0);
        // The second list supplies the name given for the answer file.
        ASSERT_TRUE (rig.environment.answerFileChooser ({ answer }, { juce::String (juce::CharPointer_UTF8 (c.nameGiven)) }));

        ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
        EXPECT_EQ (rig.environment.messageBoxes[0].title, "RELINK FAILED");
        EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains (c.reason)) << rig.environment.messageBoxes[0].message;
        EXPECT_TRUE (rig.cell (0, 0).missing);
        // The stored path is left as it was.
        EXPECT_EQ (rig.cell (0, 0).file.getFullPathName(), "/gone/kick.wav");
        EXPECT_FALSE (rig.overlay().visible);
    }
}

// zenity answers with the file's bytes as they are; JUCE reads a Latin-1 name as Windows-1252 ("caf\xc3\xa9.wav"),
// which is no file there: refused with a message. A plain name is relinked.
TEST (EditorRelink, ZenitysAnswerOfALatin1FileIsRefusedAndAPlainOneRelinked)
{
    RelinkRig rig;
    rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });
    const auto kick = rig.sample ("kick.wav");
    fixtures::ForeignNames foreign (rig.folder.get());
    foreign.addFile ("caf\xe9.wav");
    // Sends the request to the platform dialog instead of the recorded chooser.
    rig.environment.desktopFileChoosers = true;

    {
        // The fake zenity answers with the raw bytes of that path. It is scoped so that it is gone
        // before the second part.
        fixtures::ScopedFakeZenity zenity (rig.folder.get().getFullPathName().toStdString() + "/caf\xe9.wav");
        if (! juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "JUCE looked for zenity before the test put one on PATH";

        rig.editor->locateMissingSample (0, 0, 0);
        // The answer comes back through the message queue, so the queue is pumped until a message
        // box appears.
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ! rig.environment.messageBoxes.empty(); }));
        EXPECT_EQ (rig.environment.messageBoxes[0].title, "RELINK FAILED");
        EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains ("not there")) << rig.environment.messageBoxes[0].message;
        EXPECT_TRUE (rig.cell (0, 0).missing);
    }

    // A second fake zenity that answers with kick's plain path.
    fixtures::ScopedFakeZenity zenity (kick.getFullPathName().toStdString());
    rig.editor->locateMissingSample (0, 0, 0);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return ! rig.cell (0, 0).missing; }));
    EXPECT_EQ (rig.cell (0, 0).file, kick);
    // There is still only one message box, because the successful relink adds none.
    EXPECT_EQ (rig.environment.messageBoxes.size(), 1u);
}

// SNARE.WAV beside Snare.wav is another file on Linux: its cell waits for a relink of its own.
TEST (EditorRelink, ASupportedFileRelinksEveryMissingCellOfTheSameFile)
{
    RelinkRig rig;
    const auto gone = (rig.folder / "gone").getChildFile ("Snare.wav").getFullPathName();
    const auto goneOtherCase = (rig.folder / "gone").getChildFile ("SNARE.WAV").getFullPathName();
    // Two cells share gone, one holds the same path in other letter case, and one holds an
    // unrelated file.
    rig.placeMissing ({ { 1, 0, gone }, { 6, 3, gone }, { 7, 4, goneOtherCase }, { 2, 2, "/gone/other.wav" } });
    const auto replacement = rig.sample ("found/snare_v1.wav");

    rig.doubleClickCell (1, 0);
    ASSERT_TRUE (rig.environment.answerFileChooser ({ replacement }));

    // Both cells with the identical path take the replacement from a single answer.
    for (const auto& [column, row] : { std::pair { 1, 0 }, std::pair { 6, 3 } })
    {
        EXPECT_EQ (rig.cell (column, row).file, replacement);
        EXPECT_FALSE (rig.cell (column, row).missing);
    }
    EXPECT_TRUE (rig.cell (7, 4).missing);
    EXPECT_TRUE (rig.cell (2, 2).missing);
    EXPECT_EQ (rig.overlay().text, "Relinked: snare_v1.wav");
    EXPECT_TRUE (rig.overlay().visible);
    // The last folder becomes the replacement's folder, found.
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), replacement.getParentDirectory().getFullPathName());
    // The BIN mirrors the slot's files.
    EXPECT_TRUE (Processor::containsSampleFile (rig.editor->binFiles, replacement));
    // The BIN holds as many files as the slot has loaded.
    EXPECT_EQ (rig.editor->binFiles.size(), rig.processor.getLoadedLayerFiles().size());
}

TEST (EditorRelink, AnUnsupportedFileShowsTheProcessorsMessageAndTheCellStaysMissing)
{
    RelinkRig rig;
    rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });
    // A known folder, so the failed relink can be seen not to change it.
    rig.processor.setLastSampleDirectory ((rig.folder / "before").getFullPathName());
    const auto text = rig.folder / "notes.txt";
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    rig.editor->locateMissingSample (0, 0, 0);
    ASSERT_TRUE (rig.environment.answerFileChooser ({ text }));

    EXPECT_TRUE (rig.cell (0, 0).missing);
    EXPECT_EQ (rig.cell (0, 0).file.getFullPathName(), "/gone/kick.wav");
    // The overlay shows the processor's validation message for the same file, word for word.
    EXPECT_EQ (rig.overlay().text, rig.processor.validateSampleFilesForLoad ({ text }).message);
    EXPECT_TRUE (rig.overlay().text.contains ("notes.txt")) << rig.overlay().text;
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), (rig.folder / "before").getFullPathName());
}

TEST (EditorRelink, ACellRelinkedOrRemovedMeanwhileIsLeftAlone)
{
    // One pass relinks the cell elsewhere and the other clears it. Both changes happen after the
    // chooser opens and before it is answered.
    for (const auto removed : { false, true })
    {
        RelinkRig rig;
        rig.placeMissing ({ { 3, 1, "/gone/tom.wav" } });
        const auto first = rig.sample ("first/tom.wav");
        const auto late = rig.sample ("late/tom.wav");

        rig.editor->locateMissingSample (0, 3, 1);
        if (removed)
            ASSERT_TRUE (rig.processor.clearMatrixCell (0, 3, 1));
        else
            ASSERT_TRUE (rig.processor.relinkMissingSample (0, 3, 1, first, nullptr));

        ASSERT_TRUE (rig.environment.answerFileChooser ({ late }));

        // The late answer is refused with generic text. The cell keeps whatever the change in
        // between left there.
        EXPECT_EQ (rig.overlay().text, "Could not relink sample.") << removed;
        EXPECT_EQ (rig.cell (3, 1).occupied, ! removed);
        if (! removed)
        {
            EXPECT_EQ (rig.cell (3, 1).file, first);
        }
    }
}

TEST (EditorRelink, AnAnswerAfterTheEditorIsGoneDoesNothing)
{
    RelinkRig rig;
    rig.placeMissing ({ { 0, 0, "/gone/kick.wav" } });
    const auto replacement = rig.sample ("kick.wav");

    rig.editor->locateMissingSample (0, 0, 0);
    // Destroying the editor while its chooser is still pending. The later answer then leaves the
    // cell missing, as the checks below show.
    rig.editor.reset();
    ASSERT_TRUE (rig.environment.answerFileChooser ({ replacement }));

    EXPECT_TRUE (rig.cell (0, 0).missing);
    EXPECT_EQ (rig.cell (0, 0).file.getFullPathName(), "/gone/kick.wav");
}
