/*
 * Drives the editor's drag-and-drop handlers directly, with no window, and checks where dropped
 * files end up. DropRig adds a temporary folder to EditorRig, writes short noise-burst WAVs into
 * it, and sends a drop as fileDragEnter followed by filesDropped at a point, usually the matrix
 * centre. Each test then reads back the highlight flags, the processor's loaded layer files, the
 * BIN list, the status overlay text and the last sample directory. With the browser closed, a drop
 * on the matrix adds to the active slot. With the browser panel covering that area, the same drop
 * feeds the BIN instead.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "MatrixTestSupport.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Each test builds its own rig, so the folder, the editor and the processor start fresh every
    // time.
    struct DropRig : EditorRig
    {
        // This is the default parent for sample(). Tests also build non-sample paths in it with
        // the / operator.
        fixtures::TempFolder folder;

        // Writes a valid WAV named name into in, or into the temp folder when in is a default
        // File. It creates the parent directory first, then returns the file so the test can drop
        // it.
        juce::File sample (const juce::String& name, const juce::File& in = {})
        {
            const auto file = (in == juce::File() ? folder.get() : in).getChildFile (name);
            file.getParentDirectory().createDirectory();
            writeOrFail (file);
            return file;
        }

        // The helper is static because it needs only the file. It records a failure with EXPECT
        // and lets the test go on.
        static void writeOrFail (const juce::File& file)
        {
            // Seeding from the name's 64-bit hash ties the noise to the name, so the same name
            // writes the same samples on every run.
            const auto seed = (std::int64_t) file.getFileName().hashCode64();
            // One channel of 2400 samples at 48000 Hz gives 2400 / 48000 = 0.05 s of audio.
            EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.6f, 0.01f, seed), 48000.0));
        }

        // A point inside matrixBounds, which is the matrix target whenever the browser panel does
        // not cover it.
        juce::Point<int> matrixCentre() const { return editor->matrixBounds.getCentre(); }

        // Sends enter, then the drop, with no move in between. Tests that need to see the
        // highlight call the handlers one at a time instead.
        void drop (const juce::StringArray& paths, juce::Point<int> at)
        {
            editor->fileDragEnter (paths, at.x, at.y);
            editor->filesDropped (paths, at.x, at.y);
        }

        // Keeps only file names, in getLoadedLayerFiles order, so comparisons do not depend on the
        // temp folder's path.
        juce::StringArray loadedNames() const
        {
            juce::StringArray names;
            for (const auto& file : processor.getLoadedLayerFiles())
                names.add (file.getFileName());
            return names;
        }
    };
}

TEST (EditorFileDrop, OnlyNonSampleFilesGiveNoHighlightAndTheDropDoesNothing)
{
    DropRig rig;
    // A directory with a sample extension, so the extension alone must not make it count.
    const auto folderNamedLikeASample = rig.folder / "drums.wav";
    ASSERT_TRUE (folderNamedLikeASample.createDirectory());
    const auto text = rig.folder / "notes.txt";
    ASSERT_TRUE (text.replaceWithText ("hello"));

    // gone.wav is never written. The list therefore mixes a folder, a non-audio file and a path
    // that does not exist.
    const juce::StringArray paths { folderNamedLikeASample.getFullPathName(), text.getFullPathName(),
                                    (rig.folder / "gone.wav").getFullPathName() };
    EXPECT_FALSE (rig.editor->isInterestedInFileDrag (paths));
    // An empty list is declined as well.
    EXPECT_FALSE (rig.editor->isInterestedInFileDrag ({}));

    const auto at = rig.matrixCentre();
    rig.editor->fileDragEnter (paths, at.x, at.y);
    EXPECT_FALSE (rig.editor->matrixDropHighlight);
    EXPECT_FALSE (rig.editor->binDropHighlight);

    rig.editor->filesDropped (paths, at.x, at.y);
    // Nothing is loaded, no status text is set, and the last folder stays unset.
    EXPECT_TRUE (rig.processor.getLoadedLayerFiles().isEmpty());
    EXPECT_TRUE (rig.editor->matrixStatusOverlay.text.isEmpty());
    EXPECT_TRUE (rig.processor.getLastSampleDirectory().isEmpty());
}

TEST (EditorFileDrop, HighlightFollowsTheTargetUnderThePointer)
{
    DropRig rig;
    const juce::StringArray paths { rig.sample ("kick_v1.wav").getFullPathName() };
    EXPECT_TRUE (rig.editor->isInterestedInFileDrag (paths));

    const auto at = rig.matrixCentre();
    rig.editor->fileDragEnter (paths, at.x, at.y);
    EXPECT_TRUE (rig.editor->matrixDropHighlight);
    EXPECT_FALSE (rig.editor->binDropHighlight);

    // The matrix's right and bottom edges are outside it.
    const auto& m = rig.editor->matrixBounds;
    // Because the right edge is outside, a move to x = getRight() clears the highlight.
    rig.editor->fileDragMove (paths, m.getRight(), m.getCentreY());
    EXPECT_FALSE (rig.editor->matrixDropHighlight);

    // getX and getY give the first pixel inside, so the highlight comes back.
    rig.editor->fileDragMove (paths, m.getX(), m.getY());
    EXPECT_TRUE (rig.editor->matrixDropHighlight);
    // Exit clears the highlight no matter where the pointer was last.
    rig.editor->fileDragExit (paths);
    EXPECT_FALSE (rig.editor->matrixDropHighlight);

    // A drop on the knobs clears the highlight and loads nothing.
    rig.editor->fileDragMove (paths, at.x, at.y);
    // The pointer last hovered over the matrix with the highlight on. Dropping on the input knob
    // shows that the drop point, not the last hover, picks the target.
    const auto knob = rig.editor->inputKnob.getBounds().getCentre();
    rig.editor->filesDropped (paths, knob.x, knob.y);
    EXPECT_FALSE (rig.editor->matrixDropHighlight);
    EXPECT_TRUE (rig.processor.getLoadedLayerFiles().isEmpty());
}

TEST (EditorFileDrop, WithTheBrowserOpenADropOnTheMatrixAreaGoesToTheBin)
{
    DropRig rig;
    // Setting the flag and stretching the panel over the whole content area puts the matrix centre
    // inside the browser without any layout pass.
    rig.editor->sampleBrowserOpen = true;
    rig.editor->browserPanelBounds = rig.editor->contentAreaBounds;
    const auto file = rig.sample ("snare_v2.wav");
    const juce::StringArray paths { file.getFullPathName() };

    const auto at = rig.matrixCentre();
    rig.editor->fileDragEnter (paths, at.x, at.y);
    EXPECT_TRUE (rig.editor->binDropHighlight);
    EXPECT_FALSE (rig.editor->matrixDropHighlight);

    // The file joins binFiles only. The slot stays empty, and a BIN drop does not record a
    // directory.
    rig.editor->filesDropped (paths, at.x, at.y);
    EXPECT_FALSE (rig.editor->binDropHighlight);
    ASSERT_EQ (rig.editor->binFiles.size(), 1);
    EXPECT_EQ (rig.editor->binFiles[0], file);
    EXPECT_TRUE (rig.processor.getLoadedLayerFiles().isEmpty());
    EXPECT_TRUE (rig.processor.getLastSampleDirectory().isEmpty());
}

TEST (EditorFileDrop, NewFilesJoinTheSlotAndAreReportedWithTheOnesAlreadyThere)
{
    DropRig rig;
    const auto a = rig.sample ("hit_v1.wav"), b = rig.sample ("hit_v2.wav"), c = rig.sample ("hit_v3.wav");
    // Preloading a records an unrelated directory, so the drop's change of folder can be seen
    // afterwards.
    ASSERT_TRUE (rig.processor.loadSampleSetIntoActiveSlot ({ a }, nullptr, "/elsewhere"));
    // A row that does not exist in the three-file result, so the check further down shows that the
    // drop sets the selection anew.
    rig.editor->binSelectedRow = 7;

    // The files arrive out of tag order and include a. So a counts as already in the matrix, while
    // c and b count as added: 2 added and 1 already there.
    rig.drop ({ a.getFullPathName(), c.getFullPathName(), b.getFullPathName() }, rig.matrixCentre());

    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "Added 2 samples to matrix. 1 sample already in matrix.");
    EXPECT_EQ (rig.loadedNames().size(), 3);
    // The BIN mirrors the slot in tag order.
    juce::StringArray bin;
    // The file names follow binFiles order, which the existing comment calls tag order.
    for (const auto& file : rig.editor->binFiles)
        bin.add (file.getFileName());
    EXPECT_EQ (bin, juce::StringArray ({ "hit_v1.wav", "hit_v2.wav", "hit_v3.wav" }));
    // Row 2 of the tag-sorted BIN is hit_v3.wav.
    EXPECT_EQ (rig.editor->binSelectedRow, 2);

    // Counts cells whose flash level is above zero. At least the cells of the two new samples must
    // be lit.
    int lit = 0;
    for (const auto flash : rig.editor->matrixCellFlash)
        lit += flash > 0.0f ? 1 : 0;
    EXPECT_GE (lit, 2);

    // The folder of the first dropped file, although that one was loaded before.
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), rig.folder.get().getFullPathName());
}

TEST (EditorFileDrop, FilesAlreadyInTheSlotLoadNothing)
{
    DropRig rig;
    const auto a = rig.sample ("hit_v1.wav"), b = rig.sample ("hit_v2.wav");
    ASSERT_TRUE (rig.processor.loadSampleSetIntoActiveSlot ({ a, b }, nullptr, "/elsewhere"));
    // A snapshot of slot 0's visible cells, used to prove that the repeated drop moved nothing.
    const auto before = rig.editor->captureVisibleMatrixFiles (0);

    rig.drop ({ b.getFullPathName(), a.getFullPathName() }, rig.matrixCentre());

    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "No new samples. 2 samples already in matrix.");
    EXPECT_EQ (rig.editor->captureVisibleMatrixFiles (0), before);
    // When nothing new is added, the directory keeps the value from the preload.
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), "/elsewhere");
}

TEST (EditorFileDrop, ASlotWithAMissingSampleRefusesTheDropAndStaysAsItWas)
{
    DropRig rig;
    Processor::MatrixState state;
    // A single occupied cell whose sample is missing makes the slot refuse every addition.
    state.at (0, 0) = matrixtest::makeMissingCell ("/gone/missing_v1.wav");
    rig.processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);
    // A known directory shows that the refused drop leaves it alone.
    rig.processor.setLastSampleDirectory ("/before");
    const auto before = rig.editor->captureVisibleMatrixFiles (0);

    rig.drop ({ rig.sample ("new_v2.wav").getFullPathName() }, rig.matrixCentre());

    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "Relink or remove missing samples before adding new files.");
    EXPECT_EQ (rig.editor->captureVisibleMatrixFiles (0), before);
    // The refusal also leaves the BIN empty.
    EXPECT_TRUE (rig.editor->binFiles.isEmpty());
    EXPECT_EQ (rig.processor.getLastSampleDirectory(), "/before");
}

// The same path twice is one file; the other letter case names another file on Linux, loaded as well.
TEST (EditorFileDrop, AFileDroppedTwiceInOneDropLoadsOnceAndAnotherLetterCaseIsAnotherFile)
{
    DropRig rig;
    const auto upper = rig.sample ("KICK_v1.wav");
    // The same path given twice in one drop collapses to one loaded file.
    rig.drop ({ upper.getFullPathName(), upper.getFullPathName() }, rig.matrixCentre());
    EXPECT_EQ (rig.loadedNames(), juce::StringArray ({ "KICK_v1.wav" }));
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "Added 1 sample to matrix.");

    const auto lower = rig.sample ("kick_v1.wav");
    // upper is already loaded and lower differs only in letter case. The report therefore counts 1
    // added and 1 already there.
    rig.drop ({ upper.getFullPathName(), lower.getFullPathName() }, rig.matrixCentre());
    EXPECT_EQ (rig.loadedNames().size(), 2);
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "Added 1 sample to matrix. 1 sample already in matrix.");
}

// Sixty-one new files never fit a slot: refused at once with the processor's words, none of them opened (these
// are not even audio), the slot as it was.
TEST (EditorFileDrop, ADropOfMoreNewFilesThanASlotHoldsIsRefusedBeforeAnyIsRead)
{
    DropRig rig;
    const auto kept = rig.sample ("kept.wav");
    // Loads one sample first, so the refused drop has a slot state to keep.
    rig.drop ({ kept.getFullPathName() }, rig.matrixCentre());
    ASSERT_EQ (rig.loadedNames().size(), 1);

    juce::StringArray paths { kept.getFullPathName() };
    // These are 61 text files with .wav names. Together with kept, that makes 61 new files, one
    // more than the 60 the message names.
    for (int i = 0; i < 61; ++i)
    {
        const auto fake = rig.folder / ("fake" + juce::String (i) + ".wav");
        ASSERT_TRUE (fake.replaceWithText ("not audio"));
        paths.add (fake.getFullPathName());
    }
    rig.drop (paths, rig.matrixCentre());
    // The drop is refused on the count alone, so the non-audio content is never reached.
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "BIN full. Maximum 60 samples.");
    EXPECT_EQ (rig.loadedNames(), juce::StringArray ({ "kept.wav" }));

    // Sixty new ones are read, and refused one by one for what they are.
    paths.remove (paths.size() - 1);
    // With the last path removed, kept plus 60 fakes remain. Sixty new files pass the count, so
    // each fake is read and skipped as unreadable.
    rig.drop (paths, rig.matrixCentre());
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "No new samples. 1 sample already in matrix. Skipped 60 files unreadable.");
    EXPECT_EQ (rig.loadedNames(), juce::StringArray ({ "kept.wav" }));
}
