#include "CaptureTestSupport.h"
#include "EditorFont.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "FakeZenity.h"
#include "FileSizeLimit.h"
#include "ForeignNames.h"
#include "FullDisk.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "RecordingGraphics.h"
#include "platform/FolderHandle.h"
#include "platform/UserFolders.h"

#include <iostream>
#include <limits>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Slots 0 and 1 mono on inputs 0 and 1 and six takes on both: twelve files from six cells.
    class ExportFlow : public ::testing::Test
    {
    protected:
        ExportFlow()
        {
            processor.setCaptureSlotInput (1, 1, false);

            for (int i = 0; i < 6; ++i)
                addTake (processor, 0.1f + 0.05f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });

            processor.hasUnexportedSamples = true;
        }

        juce::File kick() const { return temp / "Kick"; }

        FakeEditorEnvironment environment;
        Processor processor;
        Editor editor { processor };
        fixtures::TempFolder temp;
    };

    // The bytes of the files below `folder` (an export's leftovers hold no link).
    juce::int64 bytesBelow (const juce::File& folder)
    {
        juce::int64 total = 0;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            total += file.getSize();

        return total;
    }

    // A size as the boxes say it: "378.3 KB" with a no-break space, never parted at a line's end.
    juce::String boxSize (juce::int64 bytes)
    {
        return juce::File::descriptionOfSizeInBytes (bytes).replace (" ", juce::String::charToString (0x00a0));
    }

    // The box that names what cut-off exports left in `folder`, each folder with its size.
    juce::String keptFoldersBox (const juce::File& folder)
    {
        auto kept = folder.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
        kept.sort();
        juce::String text ("What cut-off exports left in this folder is kept, hidden, until you delete it:");

        for (const auto& each : kept)
            text << "\n" << each.getFullPathName() << " (" << boxSize (bytesBelow (each)) << ")";

        return text + "\nKeep what you need from these folders, then delete them.";
    }

    // The one leftovers folder in `folder`, or how many there are.
    juce::String leftoversIn (const juce::File& folder)
    {
        const auto found = folder.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
        return found.size() == 1 ? found[0].getFullPathName() : juce::String ("(" + juce::String (found.size()) + " leftovers folders)");
    }

    // Exports the session into `folder` with the processor alone, stopped as by a kill right after the step that
    // `isLast` picks (see journalWrite).
    void exportKilledAfter (Processor& processor, const juce::File& folder, const std::function<bool (const juce::String&)>& isLast)
    {
        const ScopedSwapObserver observer ([&isLast] (const juce::String& step)
        {
            if (isLast (step))
                throw Killed {};
        });
        juce::String text;
        EXPECT_THROW (processor.exportSamplesToFolder (folder, folder.getFileName(), false, text, nullptr), Killed);
    }

    // The dialogs that are children of the editor.
    int openDialogs (Editor& editor)
    {
        int count = 0;

        for (auto* child : editor.getChildren())
            count += dynamic_cast<Editor::ChoiceDialogComponent*> (child) != nullptr ? 1 : 0;

        return count;
    }

    // How many times the editor paints `text` as a dialog's title.
    size_t paintedTitles (Editor& editor, const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        editortest::RecordingGraphics recording (image);
        juce::Graphics g (recording);
        editor.paintEntireComponent (g, false);
        return recording.findText (text, makeEditorFont (12.0f, juce::Font::bold), juce::Colour (0xf5d9c186)).size();
    }

    // A click on the editor as its window hands it on: to the component under the point. Returns that component.
    juce::Component* clickAt (Editor& editor, juce::Point<int> point)
    {
        auto* hit = editor.getComponentAt (point);

        if (hit != nullptr)
            editortest::click (*hit, hit->getLocalPoint (&editor, point).toFloat());

        return hit;
    }
}

TEST_F (ExportFlow, ExportClickOpensTheChooserAtTheDocumentsFolder)
{
    ASSERT_FALSE (processor.hasDisabledSlotsWithSamples());
    editor.exportButton.onClick();

    EXPECT_EQ (editor.saveDisabledSlotsDialog, nullptr);
    ASSERT_EQ (environment.fileChoosers.size(), 1u);
    const auto& request = environment.fileChoosers.front().request;
    EXPECT_EQ (request.title, "Export library as");
    EXPECT_EQ (request.initialLocation, platform::documentsFolder().getChildFile ("autosample_library"));
    EXPECT_TRUE (request.patterns.isEmpty());
    // Save mode, folders selectable; a folder that exists is asked about in the window, not by the chooser. JUCE's
    // own chooser stands over the editor's window.
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories);
    EXPECT_EQ (request.centredOver, &editor);

    // The answer exports with the disabled slots left out.
    environment.answerFileChooser ({ kick() });
    environment.runPostedWork();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_TRUE (editor.exportCompleteDialog->message.contains ("| Slots: active slots\n"));
}

// A desktop in another language names its documents folder otherwise and has no ~/Documents: the chooser opens in
// the folder the desktop names, or in the home when there is none, never in a folder that is not there, and the
// first export goes where it was chosen there.
TEST_F (ExportFlow, TheChooserOpensInAFolderThatIsThere)
{
    struct Case
    {
        const char* what;
        const char* folder;     // made in the home; "" for none
        const char* userDirs;   // ~/.config/user-dirs.dirs; "" for none
        const char* opensIn;    // relative to the home
    };

    const Case cases[] {
        { "German desktop", "Dokumente", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente" },
        { "no documents folder at all", "", "", "" },
        { "the named folder removed", "", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const fixtures::ScopedTempHome home;
        ASSERT_FALSE (home.get().getChildFile ("Documents").exists());

        if (*c.folder != 0)
        {
            ASSERT_TRUE (home.get().getChildFile (c.folder).createDirectory().wasOk());
        }

        if (*c.userDirs != 0)
        {
            ASSERT_TRUE (home.writeUserDirs (c.userDirs));
        }

        environment.fileChoosers.clear();
        environment.messageBoxes.clear();
        editor.exportCompleteDialog.reset();
        editor.exportButton.onClick();
        ASSERT_EQ (environment.fileChoosers.size(), 1u);
        const auto start = environment.fileChoosers.front().request.initialLocation;
        EXPECT_EQ (start, home.get().getChildFile (c.opensIn).getChildFile ("autosample_library"));
        EXPECT_TRUE (start.getParentDirectory().isDirectory());

        // JUCE's own chooser answers with the name typed into the folder it shows.
        ASSERT_TRUE (environment.answerFileChooser ({ start.getSiblingFile ("Kit") }, { "Kit" }));
        environment.runPostedWork();
        EXPECT_TRUE (environment.messageBoxes.empty()) << environment.messageBoxes[0].message;
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
        EXPECT_EQ (start.getSiblingFile ("Kit").findChildFiles (juce::File::findFiles, true, "*.wav").size(), 12);
        processor.hasUnexportedSamples = true;
    }
}

// A big kit holds the message thread for seconds: the chooser's answer first puts EXPORTING in a box over the
// window, painted, and only the next turn of the message loop writes the kit, then shows the outcome as before.
TEST_F (ExportFlow, TheWindowSaysExportingBeforeAFileIsWrittenAndTheOutcomeAfter)
{
    editor.setVisible (true);
    editor.exportButton.onClick();
    ASSERT_TRUE (environment.answerFileChooser ({ kick() }));

    // Answered: the chooser is closed, the box is up and painted, and nothing is written yet.
    EXPECT_TRUE (environment.fileChoosers.empty());
    EXPECT_EQ (editor.flashMessage, "EXPORTING");
    ASSERT_NE (editor.exportRunningNotice, nullptr);
    const auto& notice = *editor.exportRunningNotice;
    EXPECT_EQ (notice.title, "EXPORTING");
    EXPECT_EQ (notice.message, "Writing the WAV files.\nFolder: Kick");
    EXPECT_FALSE (notice.button1.isVisible());
    EXPECT_FALSE (notice.button2.isVisible());
    EXPECT_FALSE (notice.button3.isVisible());
    EXPECT_EQ (notice.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (paintedTitles (editor, "EXPORTING"), 1u);
    EXPECT_FALSE (kick().exists());
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    // A click before the export starts lands on the box, not on CLEAR or EXPORT under it.
    for (auto* button : { &editor.clearButton, &editor.exportButton })
        EXPECT_EQ (editor.getComponentAt (button->getBounds().getCentre()), &notice);
    EXPECT_EQ (environment.postedWork.size(), 1u);

    // The next turn writes the kit; the outcome replaces the box.
    EXPECT_EQ (environment.runPostedWork(), 1);
    EXPECT_EQ (editor.exportRunningNotice, nullptr);
    EXPECT_EQ (editor.flashMessage, "EXPORTED 12 / 12 WAV FILES");
    EXPECT_TRUE (kick().getChildFile ("SLOT1/Kick_SLOT1_v02_rr01.wav").existsAsFile());
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
    EXPECT_EQ (openDialogs (editor), 1);
    EXPECT_EQ (paintedTitles (editor, "EXPORTING"), 0u);
    EXPECT_EQ (paintedTitles (editor, "EXPORT COMPLETE"), 1u);
}

// Clicks made while the export held the message thread are read after it. They are handed on once the outcome is
// painted, with the EXPORTING box still on top but no longer drawn: they land on the box and do nothing, also where
// NEW SESSION now stands after an incomplete export (which would drop takes not exported). Clicks read after that
// reach the summary's buttons.
TEST_F (ExportFlow, ClicksMadeWhileExportingPressNothingAndLaterOnesPressTheSummary)
{
    struct Case
    {
        juce::String folder;
        juce::TextButton Editor::ChoiceDialogComponent::* pressedLater;
        int takesAfter;
    };

    editor.setVisible (true);

    for (const auto& c : { Case { "Close", &Editor::ChoiceDialogComponent::button2, 6 },
                           Case { "NewSession", &Editor::ChoiceDialogComponent::button1, 0 } })
    {
        SCOPED_TRACE (c.folder);
        // A folder in the way of one file: the export is incomplete.
        const auto folder = temp / c.folder;
        const auto blocked = folder.getChildFile ("SLOT2/" + c.folder + "_SLOT2_v01_rr03.wav");
        ASSERT_TRUE (blocked.createDirectory().wasOk());
        ASSERT_TRUE (blocked.getChildFile ("old take").replaceWithText ("old"));

        editor.exportButton.onClick();
        ASSERT_TRUE (environment.answerFileChooser ({ folder }));
        ASSERT_NE (editor.overwriteQuestion, nullptr);
        editor.overwriteQuestion->button1.onClick();   // OVERWRITE

        int clicksMadeWhileExporting = 0;
        environment.inputDeliveries = 0;
        environment.queuedInput = [&]
        {
            // The outcome is what the window shows now ...
            ASSERT_NE (editor.exportCompleteDialog, nullptr);
            auto& summary = *editor.exportCompleteDialog;
            EXPECT_EQ (summary.title, "EXPORT INCOMPLETE");
            EXPECT_EQ (editor.flashMessage, "EXPORTED 11 / 12 WAV FILES");
            EXPECT_EQ (paintedTitles (editor, "EXPORT INCOMPLETE"), 1u);
            EXPECT_EQ (paintedTitles (editor, "EXPORTING"), 0u);

            // ... but the clicks made before it showed, on its buttons or anywhere, land on the box.
            for (const auto point : { editor.getLocalPoint (&summary, summary.button1.getBounds().getCentre()),
                                      editor.getLocalPoint (&summary, summary.button2.getBounds().getCentre()),
                                      editor.clearButton.getBounds().getCentre(), juce::Point<int> (3, 3) })
            {
                EXPECT_EQ (clickAt (editor, point), editor.exportRunningNotice.get()) << point.toString();
                ++clicksMadeWhileExporting;
            }
        };

        EXPECT_EQ (environment.runPostedWork(), 1);
        EXPECT_EQ (clicksMadeWhileExporting, 4);
        EXPECT_EQ (environment.inputDeliveries, 1);

        // They pressed nothing: the box is gone, the summary stays and the takes are kept.
        EXPECT_EQ (editor.exportRunningNotice, nullptr);
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT INCOMPLETE");
        EXPECT_EQ (editor.flashMessage, "EXPORTED 11 / 12 WAV FILES");
        EXPECT_EQ (takeCount (processor), 6);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (openDialogs (editor), 1);

        // A click made with the summary in sight presses its button.
        auto& summary = *editor.exportCompleteDialog;
        auto& button = summary.*c.pressedLater;
        EXPECT_EQ (clickAt (editor, editor.getLocalPoint (&summary, button.getBounds().getCentre())), &button);
        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (takeCount (processor), c.takesAfter);
    }
}

// An editor closed between the answer and the export's turn writes nothing.
TEST_F (ExportFlow, AnEditorClosedBeforeItsExportStartsWritesNothing)
{
    auto other = std::make_unique<Editor> (processor);
    other->beginSave (false);
    ASSERT_TRUE (environment.answerFileChooser ({ kick() }));
    ASSERT_NE (other->exportRunningNotice, nullptr);
    other = nullptr;

    environment.runPostedWork();
    EXPECT_FALSE (kick().exists());
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

// JUCE's dialog builds its answer from the folder it shows and the name typed there: a folder it could not name
// gave a path cut short ("/tX" for "KitX" typed inside "d\xe9mo"). Such an answer writes nothing, anywhere.
TEST_F (ExportFlow, AnAnswerThatIsNotTheFolderNamedWritesNothingAndSaysSo)
{
    struct Case
    {
        const char* what;
        juce::File answer;
        juce::String nameGiven;
        const char* reason;
    };

    // The bytes of a Latin-1 name kept as they are, as JUCE's String keeps them.
    const auto latin1Folder = juce::String (juce::CharPointer_UTF8 ((temp.get().getFullPathName() + "/d\xe9mo").toRawUTF8()));
    const Case cases[] {
        { "name cut short", temp / "tX", "KitX", "another name than the one chosen" },
        { "folder gone", (temp / "gone").getChildFile ("Kit"), "Kit", "not inside a folder that exists" },
        { "path not UTF-8", juce::File (latin1Folder + "/KitX"), "KitX", "not UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        const auto listTemp = [this]
        {
            auto all = temp.get().findChildFiles (juce::File::findFilesAndDirectories, true);
            all.sort();
            return all;
        };
        const auto before = listTemp();
        editor.flashMessage = "READY";

        editor.exportButton.onClick();
        ASSERT_TRUE (environment.answerFileChooser ({ c.answer }, { c.nameGiven }));

        ASSERT_EQ (environment.messageBoxes.size(), 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
        EXPECT_TRUE (environment.messageBoxes[0].message.contains (c.reason)) << environment.messageBoxes[0].message;
        EXPECT_TRUE (environment.messageBoxes[0].message.endsWith ("Nothing was written. The takes are kept."));
        // A folder that is simply missing, in a folder with no name that is not UTF-8: no hint about such names.
        if (juce::String (c.what) == "folder gone")
        {
            EXPECT_FALSE (environment.messageBoxes[0].message.contains ("UTF-8")) << environment.messageBoxes[0].message;
        }
        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.flashMessage, "READY");
        EXPECT_EQ (takeCount (processor), 6);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (listTemp(), before);
    }
    EXPECT_FALSE (juce::File ("/tX").exists());
}

// zenity answers with the path's bytes as they are; JUCE reads a Latin-1 name as Windows-1252, so the answer names
// "d\xc3\xa9mo", a folder that does not exist: refused, and nothing lands in the folder the user picked either.
TEST_F (ExportFlow, ZenitysAnswerOfALatin1FolderIsRefusedAndAPlainOneExported)
{
    fixtures::ForeignNames foreign (temp.get());
    foreign.addFolder ("d\xe9mo");
    const auto base = temp.get().getFullPathName().toStdString();

    struct Case
    {
        std::string printed;
        bool exported;
    };

    for (const auto& c : { Case { base + "/d\xe9mo/KitX", false }, Case { base + "/KitY", true } })
    {
        SCOPED_TRACE (c.printed);
        fixtures::ScopedFakeZenity zenity (c.printed);
        if (! juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "JUCE looked for zenity before the test put one on PATH";
        environment.desktopFileChoosers = true;
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();

        editor.exportButton.onClick();
        ASSERT_TRUE (messagequeue::runUntil ([&]
        {
            environment.runPostedWork();
            return ! environment.messageBoxes.empty() || editor.exportCompleteDialog != nullptr;
        }));

        if (c.exported)
        {
            EXPECT_TRUE (environment.messageBoxes.empty());
            EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
            EXPECT_TRUE ((temp / "KitY").isDirectory());
        }
        else
        {
            ASSERT_EQ (environment.messageBoxes.size(), 1u);
            EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
            EXPECT_TRUE (environment.messageBoxes[0].message.contains ("not inside a folder that exists")) << environment.messageBoxes[0].message;
            // The folder it was read in holds a name that is not UTF-8: the hint applies.
            EXPECT_TRUE (environment.messageBoxes[0].message.contains ("(A name that is not UTF-8 reads as another name here"));
            EXPECT_EQ (editor.exportCompleteDialog, nullptr);
            EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
            EXPECT_TRUE (processor.hasUnexportedSamples.load());
        }
    }
}

TEST_F (ExportFlow, SummaryOfACompleteExport)
{
    editor.flashMessage = "READY";
    editor.finishSave (kick(), false);

    EXPECT_EQ (editor.flashMessage, "EXPORTED 12 / 12 WAV FILES");
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    const auto& dialog = *editor.exportCompleteDialog;
    EXPECT_EQ (dialog.title, "EXPORT COMPLETE");
    EXPECT_EQ (dialog.message, "Exported 12 of 12 WAV files.\nFolder: Kick\nCells: 6 | Slots: active slots\n"
                               "New Session clears samples only.");
    EXPECT_EQ (dialog.button1.getButtonText(), "NEW SESSION");
    EXPECT_EQ (dialog.button2.getButtonText(), "CLOSE");
    EXPECT_FALSE (dialog.button3.isVisible());
    EXPECT_EQ (dialog.getParentComponent(), &editor);
    EXPECT_EQ (dialog.getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (kick().getChildFile ("SLOT1/Kick_SLOT1_v02_rr01.wav").existsAsFile());
    EXPECT_FALSE (processor.hasUnexportedSamples.load());

    // CLOSE keeps the takes.
    dialog.button2.onClick();
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (takeCount (processor), 6);
    EXPECT_EQ (openDialogs (editor), 0);
}

TEST_F (ExportFlow, BlockedFileGivesAnIncompleteExportAndNewSessionStillClears)
{
    // A folder with something in it stands in the way of one file: a file cannot replace it, whoever runs the test.
    const auto blocked = kick().getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("old take").replaceWithText ("old"));

    editor.finishSave (kick(), false);
    EXPECT_EQ (editor.flashMessage, "EXPORTED 11 / 12 WAV FILES");
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT INCOMPLETE");
    EXPECT_EQ (editor.exportCompleteDialog->message, "Exported 11 of 12 WAV files.\nFolder: Kick\n"
                                                     "Some files could not be written.\nNew Session clears samples only.");

    // The takes stay until the user chooses.
    EXPECT_EQ (takeCount (processor), 6);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    editor.exportCompleteDialog->button1.onClick();   // NEW SESSION
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.flashMessage, "NEW SESSION");
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_EQ (cellTake (processor, 0, 0), -1);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportFlow, NothingAttemptedShowsTheStatusWordAnUnmakeableFolderAMessageBoxAndAnEarlierSummaryStays)
{
    editor.finishSave (kick(), false);
    auto* earlier = editor.exportCompleteDialog.get();
    ASSERT_NE (earlier, nullptr);

    // A folder that cannot be created: a file stands where its parent should be.
    ASSERT_TRUE ((temp / "file").replaceWithText ("not a folder"));
    editor.finishSave ((temp / "file").getChildFile ("Kit"), false);
    EXPECT_EQ (editor.flashMessage, "CANNOT CREATE OUTPUT FOLDER");
    EXPECT_EQ (editor.exportCompleteDialog.get(), earlier);
    // The status line is hidden: a message box says it too.
    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
    EXPECT_EQ (environment.messageBoxes[0].message,
               "Cannot create output folder:\n" + (temp / "file").getChildFile ("Kit").getFullPathName() + "\nThe takes are kept.");

    // No filled cell.
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        processor.capturedSamples.clear();
        processor.rebuildMatrixLocked();
    }
    editor.finishSave (temp / "Empty", false);
    EXPECT_EQ (editor.flashMessage, "NO SAMPLES TO EXPORT");
    ASSERT_EQ (environment.messageBoxes.size(), 2u);
    EXPECT_EQ (environment.messageBoxes[1].title, "NOTHING EXPORTED");
    EXPECT_EQ (environment.messageBoxes[1].message, "No samples to export.\nThe takes are kept.");
    EXPECT_EQ (editor.exportCompleteDialog.get(), earlier);
    EXPECT_EQ (openDialogs (editor), 1);
    EXPECT_FALSE ((temp / "Empty").exists());
}

TEST_F (ExportFlow, ActiveOnlyWithEverySlotLeftOutSaysSoAndMakesNoFolder)
{
    editor.setVisible (true);
    processor.toggleCaptureSlotEnabled (0);
    processor.toggleCaptureSlotEnabled (1);
    editor.exportButton.onClick();
    ASSERT_NE (editor.saveDisabledSlotsDialog, nullptr);
    editor.saveDisabledSlotsDialog->button2.onClick();   // ACTIVE ONLY
    environment.answerFileChooser ({ kick() });

    // The input made while the export ran is taken before the message box opens (a key typed then would close it
    // unread), by the box over the window: a click aimed at CLEAR does nothing.
    bool delivered = false;
    environment.queuedInput = [&]
    {
        delivered = true;
        EXPECT_TRUE (environment.messageBoxes.empty());
        EXPECT_EQ (clickAt (editor, editor.clearButton.getBounds().getCentre()), editor.exportRunningNotice.get());
    };
    environment.runPostedWork();
    EXPECT_TRUE (delivered);
    EXPECT_EQ (editor.exportRunningNotice, nullptr);
    EXPECT_EQ (takeCount (processor), 6);

    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "NOTHING EXPORTED");
    EXPECT_EQ (environment.messageBoxes[0].message,
               "Every slot that holds samples is left out.\nNo folder was made. The takes are kept.");
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);
    EXPECT_FALSE (kick().exists());
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportFlow, AReExportThatFailsSaysTheKitInTheFolderIsUnchanged)
{
    editor.finishSave (kick(), false);
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    ASSERT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
    processor.hasUnexportedSamples = true;

    // A gain that is no number: that slot's files cannot be written, so the new kit is not complete.
    processor.captureSlots[1].outputGainDb = std::numeric_limits<float>::quiet_NaN();
    editor.finishSave (kick(), false);

    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT INCOMPLETE");
    EXPECT_EQ (editor.exportCompleteDialog->message,
               "Exported 0 of 12 WAV files.\nFolder: Kick\n"
               "Some files could not be written. The kit in the folder is unchanged.\nNew Session clears samples only.");
    EXPECT_EQ (kick().getChildFile ("SLOT2").findChildFiles (juce::File::findFiles, false, "*.wav").size(), 6);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportFlow, CancelledChooserChangesNothing)
{
    editor.flashMessage = "SOMETHING";
    editor.beginSave (false);
    ASSERT_TRUE (environment.answerFileChooser ({}));
    editor.finishSave (juce::File(), true);

    EXPECT_EQ (editor.flashMessage, "SOMETHING");
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (takeCount (processor), 6);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportFlow, TakesInADisabledSlotAskFirst)
{
    processor.toggleCaptureSlotEnabled (1);
    ASSERT_TRUE (processor.hasDisabledSlotsWithSamples());

    struct Case { int button; bool all; const char* slotsText; int files; };
    const Case cases[] { { 1, true, "all slots", 12 }, { 2, false, "active slots", 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slotsText);
        editor.exportButton.onClick();
        ASSERT_NE (editor.saveDisabledSlotsDialog, nullptr);
        EXPECT_TRUE (environment.fileChoosers.empty());

        // Asking again brings the open question forward and creates nothing.
        auto* question = editor.saveDisabledSlotsDialog.get();
        editor.showSaveDisabledSlotsDialog();
        EXPECT_EQ (editor.saveDisabledSlotsDialog.get(), question);
        EXPECT_EQ (openDialogs (editor), editor.exportCompleteDialog != nullptr ? 2 : 1);

        (c.button == 1 ? question->button1 : question->button2).onClick();   // EXPORT ALL or ACTIVE ONLY
        EXPECT_EQ (editor.saveDisabledSlotsDialog, nullptr);
        ASSERT_EQ (environment.fileChoosers.size(), 1u);

        const auto folder = temp / (c.all ? "All" : "Active");
        environment.answerFileChooser ({ folder });
        environment.runPostedWork();
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->message,
                   "Exported " + juce::String (c.files) + " of " + juce::String (c.files) + " WAV files.\nFolder: "
                       + folder.getFileName() + "\nCells: 6 | Slots: " + c.slotsText + "\nNew Session clears samples only.");
    }
}

TEST_F (ExportFlow, ANewExportReplacesTheSummary)
{
    editor.finishSave (temp / "First", false);
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    editor.finishSave (temp / "Second", false);

    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_TRUE (editor.exportCompleteDialog->message.contains ("Folder: Second\n"));
    EXPECT_EQ (openDialogs (editor), 1);
}

TEST_F (ExportFlow, SummariesSayWhatTheFolderHoldsAfterAnExportThatWasCutOffOrCouldNotPutThingsBack)
{
    const auto oldFile = juce::String ("SLOT1/Kick_SLOT1_v01_rr01.wav");
    const auto stagingOf = [] (const juce::File& folder) { return folder.getChildFile (KitSwap::stagingFolderName).getFullPathName(); };
    const auto asideOf = [] (const juce::File& folder) { return folder.getChildFile (KitSwap::asideFolderName).getFullPathName(); };

    const auto spoilSecondSlot = [this] { processor.captureSlots[1].outputGainDb = std::numeric_limits<float>::quiet_NaN(); };
    const auto summaryText = [this] { return editor.exportCompleteDialog != nullptr ? editor.exportCompleteDialog->message : juce::String(); };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> run;   // after a complete export into the folder
        std::function<juce::String (const juce::File&)> expected;
        std::function<juce::String (const juce::File&)> expectedBox;   // the message box's text, when one opens
        const char* boxTitle = "FILES SET ASIDE";
    };


    const Case cases[] {
        { "a cut-off export that the next one finishes", [&] (const juce::File& folder)
          {
              processor.captureSlots[0].outputGainDb = -6.0f;
              exportKilledAfter (processor, folder, journalWrite (2));
              spoilSecondSlot();
              editor.finishSave (folder, false);
          },
          [] (const juce::File&)
          {
              return juce::String ("Exported 0 of 12 WAV files.\nFolder: Kick\nSome files could not be written. Kept: the kit of a "
                                   "cut-off export.\nNew Session clears samples only.");
          },
          [&] (const juce::File& folder)
          {
              return "An earlier export into this folder was cut off; its kit was put in place.\nFinishing it deletes nothing: the"
                     " files its journal says it replaced are in:\n" + leftoversIn (folder) + "\nKeep what you need from that folder, then delete it.";
          },
          "EARLIER EXPORT FINISHED" },
        { "a cut-off export that the next one undoes", [&] (const juce::File& folder)
          {
              // One file of the earlier kit is missing and a folder stands in the way of the new one.
              const auto blocked = folder.getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav");
              ASSERT_TRUE (blocked.deleteFile() && blocked.getChildFile ("in the way").create().wasOk());
              exportKilledAfter (processor, folder, journalWrite (3));
              ASSERT_TRUE (blocked.deleteRecursively());
              spoilSecondSlot();
              editor.finishSave (folder, false);
          },
          [] (const juce::File&)
          {
              return juce::String ("Exported 0 of 12 WAV files.\nFolder: Kick\nSome files could not be written. Kept: the kit before "
                                   "a cut-off export.\nNew Session clears samples only.");
          },
          [&] (const juce::File& folder)
          {
              // Its own files moved back out of the kit are kept: a journal naming the user's files as its own
              // would have them deleted.
              return "An earlier export into this folder was cut off; the kit it was replacing is back in place.\nUndoing it deletes"
                     " nothing: the files its journal names as its own are in:\n" + leftoversIn (folder)
                   + "\nKeep what you need from that folder, then delete it.";
          },
          "EARLIER EXPORT UNDONE" },
        { "an old file that cannot go back", [&] (const juce::File& folder)
          {
              const ScopedSwapObserver observer ([&] (const juce::String& step)
              {
                  if (step == "move " + oldFile + " > .pendrel-replaced/" + oldFile)
                      folder.getChildFile (oldFile).getChildFile ("in its place").create();
              });
              editor.finishSave (folder, false);
          },
          [] (const juce::File&)
          {
              return juce::String ("Exported 0 of 12 WAV files.\nFolder: Kick\nSome files could not be written. The earlier kit is "
                                   "not whole.\nNew Session clears samples only.");
          },
          [&] (const juce::File& folder)
          {
              return "The earlier kit could not be put back whole. The rest of it is in:\n" + stagingOf (folder) + "\n"
                   + asideOf (folder);
          } },
        { "an old file that cannot be removed", [&] (const juce::File& folder)
          {
              processor.captureSlots[0].outputGainDb = -6.0f;
              const ScopedSwapObserver observer ([&] (const juce::String& step)
              {
                  // Just before the old kit is removed, one of its files turns into a folder that holds something.
                  if (step == "sync .pendrel-replaced")
                  {
                      const auto aside = juce::File (asideOf (folder)).getChildFile (oldFile);
                      aside.deleteFile();
                      aside.getChildFile ("kept").create();
                  }
              });
              editor.finishSave (folder, false);
          },
          [] (const juce::File&)
          {
              return juce::String ("Exported 12 of 12 WAV files.\nFolder: Kick\nCells: 6 | Slots: active slots\n"
                                   "New Session clears samples only.");
          },
          [&] (const juce::File& folder)
          {
              return "The earlier kit could not be removed. It is in:\n" + stagingOf (folder) + "\n" + asideOf (folder);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / juce::String (&c - cases)).getChildFile ("Kick");
        processor.captureSlots[0].outputGainDb = 0.0f;
        processor.captureSlots[1].outputGainDb = 0.0f;
        editor.finishSave (folder, false);
        ASSERT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");

        environment.closeMessageBoxes();

        environment.messageBoxes.clear();
        c.run (folder);

        // What a recovery keeps is named again, with its size, by a box of its own (and by every later export).
        const auto kept = folder.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");

        if (! kept.isEmpty())
        {
            ASSERT_EQ (environment.messageBoxes.size(), 2u);
            EXPECT_EQ (environment.messageBoxes[1].title, "CUT-OFF EXPORTS KEPT");
            EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (folder));
            environment.messageBoxes.pop_back();
        }

        if (c.expectedBox)
        {
            ASSERT_EQ (environment.messageBoxes.size(), 1u);
            EXPECT_EQ (environment.messageBoxes[0].title, c.boxTitle);
            EXPECT_EQ (environment.messageBoxes[0].message, c.expectedBox (folder));
            // The summary comes once the box is closed, never beside it (the earlier one is gone).
            EXPECT_EQ (editor.exportCompleteDialog, nullptr);
            environment.closeMessageBoxes();
        }
        else
        {
            EXPECT_TRUE (environment.messageBoxes.empty());
        }

        EXPECT_EQ (summaryText(), c.expected (folder));
    }

    environment.closeMessageBoxes();

    environment.messageBoxes.clear();

    // Something in the staging folder's place that is not an export's: nothing is written, and a message box says
    // where it is.
    const auto folder = (temp / "mine").getChildFile ("Kick");
    ASSERT_TRUE (folder.getChildFile (KitSwap::stagingFolderName).getChildFile ("mine.txt").create().wasOk());
    editor.exportCompleteDialog.reset();
    editor.finishSave (folder, false);

    EXPECT_EQ (editor.flashMessage, "CANNOT FINISH AN EARLIER EXPORT INTO THIS FOLDER");
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);
    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
    EXPECT_EQ (environment.messageBoxes[0].message,
               "Cannot finish an earlier export into this folder:\n" + folder.getFullPathName()
                   + "\nIt was cut off, and its files stay in:\n" + stagingOf (folder)
                   + "\nThis version cannot tell what they hold (a journal it cannot read, or files without one).\nMove these"
                     " folders out of the kit folder, then export again.\nNothing was written. The takes are kept.");
    EXPECT_FALSE (folder.getChildFile ("SLOT1").exists());
}

TEST_F (ExportFlow, RefusalsSayWhatStoppedTheExportInAMessageBoxAndWriteNothing)
{
    const auto staging = kick().getChildFile (KitSwap::stagingFolderName);
    const auto slot = kick().getChildFile ("SLOT1");
    const auto elsewhere = juce::File ("/dev/shm").getNonexistentChildFile ("pendrel-flow-test", {}, false);
    struct RemoveAfterwards { juce::File folder; ~RemoveAfterwards() { folder.deleteRecursively(); } } removeAfterwards { elsewhere };

    struct Case
    {
        const char* name;
        std::function<bool()> prepare;   // false when the case cannot be set up here
        std::function<juce::String()> expected;
    };

    std::unique_ptr<platform::FolderHandle> otherExport;

    const Case cases[] {
        { "another export into the folder is running", [&]
          {
              otherExport = std::make_unique<platform::FolderHandle> (platform::FolderHandle::open (kick()));
              return otherExport->lockExclusively() == platform::FolderHandle::Lock::taken;
          },
          [&] { return "Another export into this folder is running:\n" + kick().getFullPathName() + "\nNothing was written. The takes are kept."; } },
        { "a link in the staging folder", [&]
          {
              return staging.createDirectory().wasOk()
                  && ::symlink ("/dev/zero", staging.getChildFile ("journal.tmp").getFullPathName().toRawUTF8()) == 0;
          },
          [&]
          {
              return "Cannot finish an earlier export into this folder:\n" + kick().getFullPathName()
                   + "\nIt was cut off, and its files stay in:\n" + staging.getFullPathName()
                   + "\nNot an export's own (a link, a special file or another user's), left as it is:\n"
                   + staging.getChildFile ("journal.tmp").getFullPathName()
                   + "\nMove these out of the folder, then export again.\nNothing was written. The takes are kept.";
          } },
        { "a slot folder on another file system", [&]
          {
              struct stat here {}, there {};
              return elsewhere.createDirectory().wasOk() && ::stat (temp.get().getFullPathName().toRawUTF8(), &here) == 0
                  && ::stat (elsewhere.getFullPathName().toRawUTF8(), &there) == 0 && here.st_dev != there.st_dev
                  && ::symlink (elsewhere.getFullPathName().toRawUTF8(), slot.getFullPathName().toRawUTF8()) == 0;
          },
          [&]
          {
              return "Cannot export into a slot folder on another file system:\n" + slot.getFullPathName()
                   + "\nNothing was written. The takes are kept.";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        otherExport.reset();
        ASSERT_TRUE (kick().deleteRecursively() && kick().createDirectory().wasOk());
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();

        if (! c.prepare())
        {
            std::cout << "skipped here: " << c.name << "\n";
            continue;
        }

        const auto before = capturetest::snapshotBelow (kick());
        editor.finishSave (kick(), false);

        ASSERT_EQ (environment.messageBoxes.size(), 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
        EXPECT_EQ (environment.messageBoxes[0].message, c.expected());
        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (capturetest::snapshotBelow (kick()), before);
    }
}

TEST_F (ExportFlow, AFirstExportWhoseFilesStayHiddenSpeaksOfNoEarlierKit)
{
    // A folder of the user's in the way of one new file, and a file of theirs in the staging folder once the
    // files move in, so that folder cannot go.
    const auto blocked = kick().getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav");
    ASSERT_TRUE (blocked.getChildFile ("old take").create().wasOk());
    const auto staging = kick().getChildFile (KitSwap::stagingFolderName);
    {
        const ScopedSwapObserver observer ([&] (const juce::String& step)
        {
            if (step.startsWith ("move .pendrel-export/"))
                staging.getChildFile ("SLOT1/mine.txt").create();
        });
        editor.finishSave (kick(), false);
    }

    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "FILES SET ASIDE");
    EXPECT_EQ (environment.messageBoxes[0].message, "Files are left in:\n" + staging.getFullPathName());
    EXPECT_EQ (editor.exportCompleteDialog, nullptr);

    // The summary once the box is closed.
    environment.closeMessageBoxes();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->message, "Exported 11 of 12 WAV files.\nFolder: Kick\n"
                                                     "Some files could not be written.\nNew Session clears samples only.");
}

TEST_F (ExportFlow, WhatFinishingACutOffExportDidIsSaidWithWhatToDo)
{
    const auto staging = kick().getChildFile (KitSwap::stagingFolderName);

    // The export is cut off once its journal says the new kit is whole.
    const auto cutOff = [this]
    {
        editor.finishSave (kick(), false);
        processor.captureSlots[0].outputGainDb = -6.0f;
        exportKilledAfter (processor, kick(), journalWrite (2));
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        editor.exportCompleteDialog.reset();
    };

    // The export went on whole after setting the cut-off one aside, and said so, then showed its summary once the
    // box was closed: the leftovers folders.
    const auto setAside = [this]
    {
        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        if (! environment.messageBoxes.empty())
            EXPECT_EQ (environment.messageBoxes[0].title, "EARLIER EXPORT SET ASIDE");
        environment.closeMessageBoxes();
        EXPECT_NE (editor.exportCompleteDialog, nullptr);
        if (editor.exportCompleteDialog != nullptr)
            EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
        return kick().findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
    };

    {
        SCOPED_TRACE ("a step of finishing it fails");
        cutOff();
        const auto inTheWay = kick().getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav/in the way");
        {
            const ScopedSwapObserver observer ([&] (const juce::String& step)
            {
                if (step.startsWith ("move ") && ! inTheWay.exists())
                    inTheWay.create();
            });
            editor.finishSave (kick(), false);
        }

        ASSERT_EQ (environment.messageBoxes.size(), 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, "EXPORT FAILED");
        EXPECT_EQ (environment.messageBoxes[0].message,
                   "Cannot finish an earlier export into this folder:\n" + kick().getFullPathName()
                       + "\nIt was cut off, and its files stay in:\n" + staging.getFullPathName() + "\n"
                       + kick().getChildFile (KitSwap::asideFolderName).getFullPathName()
                       + "\nA file or folder there could not be moved or removed just now. Export again to finish it; if this"
                         " comes back, check that the folder and its sub-folders can be written to.\nNothing was written. The"
                         " takes are kept.");

        // With the cause gone, the next export finishes it, keeps the kit it replaced where its box says, and writes
        // its own kit: the box first, then the summary.
        ASSERT_TRUE (inTheWay.getParentDirectory().deleteRecursively());
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        editor.finishSave (kick(), false);
        const auto leftovers = kick().findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
        ASSERT_EQ (leftovers.size(), 1);
        ASSERT_EQ (environment.messageBoxes.size(), 2u);
        EXPECT_EQ (environment.messageBoxes[0].title, "EARLIER EXPORT FINISHED");
        EXPECT_EQ (environment.messageBoxes[0].message,
                   "An earlier export into this folder was cut off; its kit was put in place.\nFinishing it deletes nothing: the files"
                   " its journal says it replaced are in:\n" + leftovers[0].getFullPathName() + "\nKeep what you need from that folder,"
                   " then delete it.");
        EXPECT_EQ (environment.messageBoxes[1].title, "CUT-OFF EXPORTS KEPT");
        EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (kick()));
        EXPECT_EQ (leftovers[0].findChildFiles (juce::File::findFiles, true, "*.wav").size(), 12);
        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        environment.closeMessageBoxes();
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
        ASSERT_TRUE (kick().deleteRecursively());
    }

    {
        SCOPED_TRACE ("what it left cannot be told apart");
        cutOff();
        ASSERT_TRUE (staging.getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav").replaceWithText ("changed"));
        editor.finishSave (kick(), false);

        const auto leftovers = setAside();
        ASSERT_EQ (leftovers.size(), 1);
        ASSERT_EQ (environment.messageBoxes.size(), 2u);
        EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (kick().exists() ? kick() : kick().getSiblingFile ("Kick 2")));
        EXPECT_EQ (environment.messageBoxes[0].message,
                   "An earlier export into this folder was cut off, and what it left could not be told apart.\nIts files were"
                   " changed, moved or removed since.\nIts hidden folders are now in:\n" + leftovers[0].getFullPathName()
                       + "\nTheir files are as it left them; its journal there was rewritten to name that folder."
                         "\nThis export then replaced the kit of its own name in the folder.\nKeep what you need from that folder, then"
                         " delete it.");
        ASSERT_TRUE (kick().deleteRecursively());
    }

    {
        SCOPED_TRACE ("its staging folder was removed by hand");
        editor.finishSave (kick(), false);
        processor.captureSlots[0].outputGainDb = -6.0f;
        {
            // Cut off once the first file of the earlier kit went aside.
            const ScopedSwapObserver observer ([] (const juce::String& step)
            {
                if (step.startsWith ("move ") && step.contains ("> .pendrel-replaced/"))
                    throw Killed {};
            });
            juce::String text;
            EXPECT_THROW (processor.exportSamplesToFolder (kick(), "Kick", false, text, nullptr), Killed);
        }

        ASSERT_TRUE (staging.deleteRecursively());
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        editor.exportCompleteDialog.reset();
        processor.captureSlots[0].outputGainDb = 0.0f;
        editor.finishSave (kick(), false);

        const auto leftovers = setAside();
        ASSERT_EQ (leftovers.size(), 1);
        ASSERT_EQ (environment.messageBoxes.size(), 2u);
        EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (kick().exists() ? kick() : kick().getSiblingFile ("Kick 2")));
        EXPECT_EQ (environment.messageBoxes[0].message,
                   "An earlier export into this folder was cut off, and what it left could not be told apart.\nIts hidden folder"
                   " .pendrel-export and the journal in it were removed.\nThe files it had moved aside (.pendrel-replaced) are now"
                   " in:\n" + leftovers[0].getFullPathName() + "\nThis export then replaced the kit of its own name in the folder.\n"
                   "Keep what you need from that folder, then delete it.");
        EXPECT_EQ (leftovers[0].findChildFiles (juce::File::findFiles, true).size(), 1);

        // The whole kit of this export, and no hidden folder.
        EXPECT_EQ (KitSwap::findKit (KitSwap::Folder::open (kick()), [] (const juce::String& base) { return base == "Kick"; }).size(), 12u);
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (kick())).isEmpty());
        ASSERT_TRUE (kick().deleteRecursively());
    }

    {
        SCOPED_TRACE ("the folder was renamed since");
        cutOff();
        const auto renamed = kick().getSiblingFile ("Kick 2");
        ASSERT_TRUE (kick().moveFileTo (renamed));
        processor.captureSlots[0].outputGainDb = 0.0f;
        editor.finishSave (renamed, false);

        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        ASSERT_EQ (environment.messageBoxes.size(), 2u);
        EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (kick().exists() ? kick() : kick().getSiblingFile ("Kick 2")));
        environment.closeMessageBoxes();
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
        EXPECT_EQ (environment.messageBoxes[0].title, "EARLIER EXPORT FINISHED");
        // The kit it replaced is kept, in the folder the same box names.
        const auto leftovers = renamed.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
        ASSERT_EQ (leftovers.size(), 1);
        EXPECT_EQ (leftovers[0].findChildFiles (juce::File::findFiles, true, "*.wav").size(), 12);
        EXPECT_EQ (environment.messageBoxes[0].message,
                   "An earlier export into this folder, as \"Kick\", was cut off.\nIt was finished: its kit (files named \"Kick_...\")"
                   " is whole in the folder.\nThis export's files are named \"Kick 2_...\".\nFinishing it deletes nothing: the files"
                   " its journal says it replaced are in:\n" + leftovers[0].getFullPathName() + "\nKeep what you need from that folder, then delete it.");

        // Both kits whole, each of its own name, and no hidden folder.
        const auto folder = KitSwap::Folder::open (renamed);
        EXPECT_EQ (KitSwap::findKit (folder, [] (const juce::String& base) { return base == "Kick"; }).size(), 12u);
        EXPECT_EQ (KitSwap::findKit (folder, [] (const juce::String& base) { return base == "Kick 2"; }).size(), 12u);
        EXPECT_TRUE (KitSwap::hiddenFolders (folder).isEmpty());
        ASSERT_TRUE (renamed.deleteRecursively());
    }

    {
        SCOPED_TRACE ("an empty staged slot folder could not be removed");
        editor.finishSave (kick(), false);
        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        processor.captureSlots[0].outputGainDb = -3.0f;
        const auto blocker = staging.getChildFile ("SLOT2/blocker");
        {
            const ScopedSwapObserver observer ([&] (const juce::String& step)
            {
                if (blocker.exists() && step == "remove .pendrel-export/journal")
                    blocker.deleteFile();
                else if (step.startsWith ("move .pendrel-export/SLOT2/")
                         && blocker.getParentDirectory().findChildFiles (juce::File::findFiles, false).isEmpty())
                    blocker.create();
            });
            editor.finishSave (kick(), false);
        }

        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        environment.closeMessageBoxes();
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
        ASSERT_EQ (environment.messageBoxes.size(), 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, "FOLDERS LEFT");
        EXPECT_EQ (environment.messageBoxes[0].message, "Empty folders of this export could not be removed. The next export into"
                                                        " this folder removes them:\n" + staging.getFullPathName());

        environment.closeMessageBoxes();

        environment.messageBoxes.clear();
        editor.finishSave (kick(), false);
        EXPECT_TRUE (environment.messageBoxes.empty());
        EXPECT_FALSE (staging.exists());
    }
}

TEST_F (ExportFlow, FilesWrittenButNotPutInPlaceAreNotSaidToBeUnwritten)
{
    // An earlier kit of 301 files with the kit's names: the journal that names them all is larger than the disk
    // takes one file to be, while each new WAV file fits.
    for (int i = 0; i < 301; ++i)
    {
        const auto slot = "S" + juce::String (i / 60);
        ASSERT_TRUE (kick().getChildFile (slot).getChildFile (KitSwap::kitFileName ("Kick", slot, (i % 60) / 5, i % 5)).create().wasOk());
    }

    const auto before = capturetest::filesBelow (kick());
    {
        const fixtures::ScopedFileSizeLimit smallFiles (12 * 1024);
        editor.finishSave (kick(), false);
    }

    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT INCOMPLETE");
    EXPECT_EQ (editor.exportCompleteDialog->message, "Exported 0 of 12 WAV files.\nFolder: Kick\nWritten, but not put in place: its journal"
                                                     " could not be saved. The kit in the folder is unchanged.\nNew Session clears samples only.");
    EXPECT_EQ (capturetest::filesBelow (kick()), before);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    // With room, the next export replaces all of them.
    editor.finishSave (kick(), false);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
    EXPECT_EQ (capturetest::filesBelow (kick()).size(), 2 + 12);
}

// A folder that exists is asked about in the window: CANCEL writes nothing, OVERWRITE exports into it. A new folder
// is exported into without a question.
TEST_F (ExportFlow, AChosenFolderThatExistsIsAskedAboutInTheWindow)
{
    editor.setVisible (true);
    ASSERT_TRUE (kick().getChildFile ("notes.txt").create().wasOk());

    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite ? "OVERWRITE" : "CANCEL");
        editor.exportButton.onClick();
        ASSERT_TRUE (environment.answerFileChooser ({ kick() }));

        ASSERT_NE (editor.overwriteQuestion, nullptr);
        const auto& question = *editor.overwriteQuestion;
        EXPECT_EQ (question.title, "FOLDER ALREADY EXISTS");
        EXPECT_EQ (question.message, "There's already a folder called:\nKick\nExport into it? Files with this kit's names are\n"
                                     "replaced; other files in it stay.");
        EXPECT_EQ (question.button1.getButtonText(), "OVERWRITE");
        EXPECT_EQ (question.button2.getButtonText(), "CANCEL");
        EXPECT_EQ (question.getBounds(), editor.getLocalBounds());
        EXPECT_EQ (openDialogs (editor), 1);
        EXPECT_EQ (editor.exportRunningNotice, nullptr);
        EXPECT_TRUE (environment.postedWork.empty());

        (overwrite ? question.button1 : question.button2).onClick();
        EXPECT_EQ (editor.overwriteQuestion, nullptr);
        EXPECT_EQ (editor.exportRunningNotice != nullptr, overwrite);
        environment.runPostedWork();

        EXPECT_EQ (kick().getChildFile ("SLOT1").isDirectory(), overwrite);
        EXPECT_EQ (editor.exportCompleteDialog != nullptr, overwrite);
        EXPECT_TRUE (kick().getChildFile ("notes.txt").existsAsFile());
    }

    editor.exportCompleteDialog.reset();
    editor.exportButton.onClick();
    ASSERT_TRUE (environment.answerFileChooser ({ temp / "New" }));
    EXPECT_EQ (editor.overwriteQuestion, nullptr);
    EXPECT_NE (editor.exportRunningNotice, nullptr);
    environment.runPostedWork();
    EXPECT_NE (editor.exportCompleteDialog, nullptr);
}

// Return on FOLDER ALREADY EXISTS answers that question (CANCEL, its button marked with the Return sign), whichever
// part of the window holds the focus when the chooser has gone: no second chooser opens, the folder's kit stays, and
// EXPORT pressed under an open question opens nothing either.
TEST_F (ExportFlow, ReturnOnTheOverwriteQuestionAnswersItAndOpensNoSecondChooser)
{
    editor.setVisible (true);
    ASSERT_TRUE (kick().getChildFile ("notes.txt").create().wasOk());

    editor.exportButton.onClick();
    ASSERT_TRUE (environment.answerFileChooser ({ kick() }));
    ASSERT_NE (editor.overwriteQuestion, nullptr);
    EXPECT_EQ (editor.overwriteQuestion->getReturnButton(), &editor.overwriteQuestion->button2);

    // EXPORT under the question, as a key that reached it would press it: nothing opens.
    editor.handleExportClicked();
    EXPECT_TRUE (environment.fileChoosers.empty());

    // Return reaching the editor (the window gave the focus back to it) goes to the question.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    environment.runPostedWork();
    EXPECT_EQ (editor.overwriteQuestion, nullptr);
    EXPECT_EQ (editor.exportRunningNotice, nullptr);
    EXPECT_TRUE (environment.fileChoosers.empty());
    EXPECT_EQ (openDialogs (editor), 0);
    EXPECT_FALSE (kick().getChildFile ("SLOT1").exists());

    // With the question gone EXPORT works again.
    editor.exportButton.onClick();
    EXPECT_EQ (environment.fileChoosers.size(), 1u);
}

// What the boxes say of a cut-off export holds for the history it met: a journal planted from elsewhere, a rename,
// a file removed by the user.
TEST_F (ExportFlow, TheBoxesSayWhatTheRecoveryMetForEveryHistory)
{
    const auto staging = [] (const juce::File& folder) { return folder.getChildFile (KitSwap::stagingFolderName); };
    const auto killedAfter = [this] (const juce::File& folder, const std::function<bool (const juce::String&)>& isLast)
    {
        processor.captureSlots[0].outputGainDb = -6.0f;
        exportKilledAfter (processor, folder, isLast);
        processor.captureSlots[0].outputGainDb = 0.0f;
    };

    // A folder in the way of a new file makes the replacement fail and undo itself; it is cut off once its journal
    // says so.
    const auto cutOffWhileUndone = [&] (const juce::File& folder)
    {
        const auto blocked = folder.getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav");
        blocked.deleteFile();
        blocked.getChildFile ("in the way").create();
        killedAfter (folder, journalWrite (3));
        blocked.deleteRecursively();
    };

    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File&)> history;   // from a folder with a complete export; the folder to export into
        const char* title;
        std::function<juce::String (const juce::File&)> message;
    };

    const auto otherKit = juce::String::repeatedString ("L", KitSwap::minBaseCutBytes) + " v2";

    const Case cases[] {
        { "a journal planted from elsewhere naming another kit's files",
          [&] (const juce::File& folder)
          {
              for (const auto* slot : { "SLOT1", "SLOT2" })
                  folder.getChildFile (slot).getChildFile (otherKit + "_" + slot + "_v01_rr01.wav").replaceWithText ("the user's");

              const auto cut = otherKit.substring (0, KitSwap::minBaseCutBytes);
              staging (folder).getChildFile ("journal").create();
              staging (folder).getChildFile ("journal").replaceWithText (
                  "<EXPORTSWAP phase=\"forward\" base=\"" + cut + "\"><OLD folder=\"SLOT1\" file=\"" + otherKit + "_SLOT1_v01_rr01.wav\"/>"
                  "<OLD folder=\"SLOT2\" file=\"" + otherKit + "_SLOT2_v01_rr01.wav\"/></EXPORTSWAP>");
              return folder;
          },
          "EARLIER EXPORT SET ASIDE",
          [&] (const juce::File& folder)
          {
              return "This folder held an export's hidden folder .pendrel-export whose journal names files\nthat no export into it"
                     " writes (another kit's). Nothing it names was touched.\nThat hidden folder is now, as it was, in:\n"
                     + leftoversIn (folder) + "\nThis export then replaced the kit of its own name in the folder.\nKeep what you"
                     " need from that folder, then delete it.";
          } },
        { "cut off with its kit whole, a staged file changed, the folder renamed",
          [&] (const juce::File& folder)
          {
              killedAfter (folder, journalWrite (2));
              staging (folder).getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav").replaceWithText ("changed");
              const auto renamed = folder.getSiblingFile ("Kick 2");
              folder.moveFileTo (renamed);
              return renamed;
          },
          "EARLIER EXPORT SET ASIDE",
          [&] (const juce::File& folder)
          {
              return "An earlier export into this folder was cut off, and what it left could not be told apart.\nIts files were"
                     " changed, moved or removed since.\nIts hidden folders are now in:\n" + leftoversIn (folder)
                     + "\nTheir files are as it left them; its journal there was rewritten to name that folder.\nThis export then"
                       " wrote its kit into the folder.\nFiles named \"Kick_...\" (a kit of the folder's earlier name) stay beside"
                       " it.\nKeep what you need from that folder, then delete it.";
          } },
        { "cut off while it removed the old kit, a file of its kit removed by the user, the folder renamed",
          [&] (const juce::File& folder)
          {
              killedAfter (folder, [] (const juce::String& step) { return step == "remove .pendrel-replaced"; });
              folder.getChildFile ("SLOT2/Kick_SLOT2_v01_rr03.wav").deleteFile();
              const auto renamed = folder.getSiblingFile ("Kick 2");
              folder.moveFileTo (renamed);
              return renamed;
          },
          "EARLIER EXPORT FINISHED",
          [] (const juce::File&)
          {
              return juce::String ("An earlier export into this folder, as \"Kick\", was cut off.\nIt was finished, but 1 file of its"
                                   " kit (files named \"Kick_...\")\nis not in the folder as it wrote it (removed or changed since).\n"
                                   "This export's files are named \"Kick 2_...\".");
          } },
        { "a failed replacement cut off while it was undone, its journal an earlier Pendrel's that knows its files by place",
          [&] (const juce::File& folder)
          {
              // Its journal then says nothing of what its new files hold.
              cutOffWhileUndone (folder);
              const auto journal = staging (folder).getChildFile ("journal");
              journal.replaceWithText (std::regex_replace (journal.loadFileAsString().toStdString(),
                                                           std::regex (R"( size="[0-9]+" sha256="[0-9a-f]+")"), ""));
              return folder;
          },
          "EARLIER EXPORT UNDONE",
          [&] (const juce::File& folder)
          {
              return "An earlier export into this folder was cut off; the kit it was replacing is back in place.\nUndoing it"
                     " deletes nothing: the files its journal names as its own are in:\n" + leftoversIn (folder)
                   + "\nKeep what you need from that folder, then delete it.";
          } },
        { "cut off while it wrote its files",
          [&] (const juce::File& folder)
          {
              killedAfter (folder, [] (const juce::String& step) { return step == "sync .pendrel-export/SLOT2/Kick_SLOT2_v01_rr02.wav"; });
              return folder;
          },
          "EARLIER EXPORT CUT OFF",
          [&] (const juce::File& folder)
          {
              return "An earlier export into this folder was cut off while it wrote its files; nothing in the folder had changed."
                     "\nNothing is deleted: the files it had written are in:\n" + leftoversIn (folder)
                   + "\nKeep what you need from that folder, then delete it.";
          } },
        { "a failed replacement cut off, then the export that undid it cut off while it moved what it keeps",
          [&] (const juce::File& folder)
          {
              cutOffWhileUndone (folder);
              // (its journal names the leftovers folder, made, its hidden folders not moved yet)
              killedAfter (folder, [] (const juce::String& step)
              {
                  return step.startsWith ("make .pendrel-cut-off-export-") && step.endsWith ("/.unfinished");
              });
              return folder;
          },
          "EARLIER EXPORT UNDONE",
          [&] (const juce::File& folder)
          {
              return "An earlier export into this folder was cut off; the kit it was replacing is back in place.\nUndoing it"
                     " deletes nothing: the files its journal names as its own are in:\n" + leftoversIn (folder)
                   + "\nKeep what you need from that folder, then delete it.";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / juce::String (&c - cases)).getChildFile ("Kick");
        editor.finishSave (folder, false);
        editor.exportCompleteDialog.reset();
        const auto exportInto = c.history (folder);

        environment.closeMessageBoxes();
        environment.messageBoxes.clear();
        editor.finishSave (exportInto, false);

        // The box first, then the one that names every leftovers folder, then the summary.
        const auto keepsLeftovers = ! exportInto.findChildFiles (juce::File::findDirectories, false,
                                                                 juce::String (KitSwap::leftoversFolderPrefix) + "*").isEmpty();
        ASSERT_EQ (environment.messageBoxes.size(), keepsLeftovers ? 2u : 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, c.title);
        EXPECT_EQ (environment.messageBoxes[0].message, c.message (exportInto));

        if (keepsLeftovers)
        {
            EXPECT_EQ (environment.messageBoxes[1].title, "CUT-OFF EXPORTS KEPT");
            EXPECT_EQ (environment.messageBoxes[1].message, keptFoldersBox (exportInto));
        }

        EXPECT_EQ (editor.exportCompleteDialog, nullptr);
        environment.closeMessageBoxes();
        ASSERT_NE (editor.exportCompleteDialog, nullptr);
        EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");
    }

    // The planted journal's other kit is where it was.
    for (const auto* slot : { "SLOT1", "SLOT2" })
        EXPECT_EQ ((temp / "0/Kick").getChildFile (slot).getChildFile (otherKit + "_" + slot + "_v01_rr01.wav").loadFileAsString(), "the user's");
}

// A size and its unit stay on one line of the box whatever its width: laid out as JUCE's message box lays out its
// title and text, "(25.3 KB)" never ends one line with "(25.3" and starts the next with "KB)". The same text with a
// plain space does part them at some of these widths, so the widths tried would show the fault.
TEST_F (ExportFlow, ABoxNeverPartsASizeFromItsUnit)
{
    editor.finishSave (kick(), false);
    processor.captureSlots[0].outputGainDb = -6.0f;
    exportKilledAfter (processor, kick(), journalWrite (2));
    processor.captureSlots[0].outputGainDb = 0.0f;
    environment.closeMessageBoxes();
    environment.messageBoxes.clear();
    editor.finishSave (kick(), false);

    juce::String message;
    for (const auto& box : environment.messageBoxes)
        if (box.title == "CUT-OFF EXPORTS KEPT")
            message = box.message;
    ASSERT_TRUE (message.isNotEmpty());

    const auto noBreakSpace = juce::String::charToString (0x00a0);
    EXPECT_TRUE (message.contains (noBreakSpace + "KB)") || message.contains (noBreakSpace + "bytes)")) << message;
    EXPECT_FALSE (message.contains (" KB") || message.contains (" bytes")) << message;

    // How many times, over the widths a box may take, a "(number unit)" is laid out across two lines.
    auto& look = editor.messageBoxAnchor.getLook();
    const auto partedSizes = [&look] (const juce::String& text)
    {
        juce::AttributedString laidOut;
        laidOut.append ("CUT-OFF EXPORTS KEPT", look.getAlertWindowTitleFont());
        laidOut.append ("\n\n" + text, look.getAlertWindowMessageFont());
        laidOut.setJustification (juce::Justification::topLeft);
        const auto whole = laidOut.getText();

        std::vector<juce::Range<int>> sizes;
        for (int open = whole.indexOfChar ('('); open >= 0; open = whole.indexOfChar (open + 1, '('))
        {
            const auto close = whole.indexOfChar (open, ')');
            const auto inside = whole.substring (open + 1, close);
            const auto unit = inside.fromLastOccurrenceOf (" ", false, false).fromLastOccurrenceOf (juce::String::charToString (0x00a0), false, false);
            if (close > open && unit != inside && juce::StringArray { "bytes", "KB", "MB", "GB" }.contains (unit))
                sizes.push_back ({ open, close + 1 });
        }
        EXPECT_FALSE (sizes.empty());

        int parted = 0;
        for (float width = 120.0f; width <= 900.0f; width += 3.0f)
        {
            juce::TextLayout layout;
            layout.createLayoutWithBalancedLineLengths (laidOut, width);

            for (const auto& size : sizes)
            {
                bool onOneLine = false;
                for (int i = 0; i < layout.getNumLines(); ++i)
                    onOneLine = onOneLine || layout.getLine (i).stringRange.contains (size);
                parted += onOneLine ? 0 : 1;
            }
        }
        return parted;
    };

    EXPECT_EQ (partedSizes (message), 0);
    EXPECT_GT (partedSizes (message.replace (noBreakSpace, " ")), 0);
}

TEST_F (ExportFlow, AFullDiskIsSaidWithWhatTheKitNeedsAndWhatCutOffExportsLeft)
{
    const auto stick = temp / "stick";
    ASSERT_TRUE (stick.createDirectory().wasOk());
    fixtures::ScopedFullDisk disk (stick, 8192, 256);

    if (! disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root's rights";

    // A kit, a re-export of it cut off once its kit was whole, and the export that finished it: the kit it
    // replaced is kept in a leftovers folder.
    const auto folder = stick.getChildFile ("Kick");
    editor.finishSave (folder, false);
    processor.captureSlots[0].outputGainDb = -6.0f;
    exportKilledAfter (processor, folder, journalWrite (2));

    processor.captureSlots[0].outputGainDb = 0.0f;
    editor.finishSave (folder, false);
    environment.closeMessageBoxes();
    const auto kept = folder.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*");
    ASSERT_EQ (kept.size(), 1);

    // What the kit takes on this disk: each file and folder the export makes, as the file system allocates it (the
    // re-export writes the same names as the kit it replaces).
    std::vector<KitSwap::SizedFile> kitFiles;
    std::vector<KitSwap::KitFile> oldKit;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "Kick_*.wav", juce::File::FollowSymlinks::no))
    {
        if (file.getFullPathName().contains ("/.pendrel-"))
            continue;

        kitFiles.push_back ({ { file.getParentDirectory().getFileName(), file.getFileName() }, file.getSize() });
        oldKit.push_back (kitFiles.back().file);
    }

    const auto kitNeeds = KitSwap::roomNeeded (KitSwap::Folder::open (folder), kitFiles, oldKit);

    // Then the disk is full.
    disk.fill();
    environment.messageBoxes.clear();
    editor.exportCompleteDialog.reset();
    editor.finishSave (folder, false);

    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "DISK FULL");
    const auto keptSize = boxSize (bytesBelow (kept[0]));
    EXPECT_EQ (environment.messageBoxes[0].message,
               "Some files could not be written: the disk is full.\nFolder: " + folder.getFullPathName() + "\nThis kit needs "
                   + boxSize (kitNeeds) + ", beside the kit it replaces until it is in place."
                   + "\nWhat cut-off exports left in this folder, kept hidden, takes " + keptSize + ":\n" + kept[0].getFullPathName()
                   + " (" + keptSize + ")\nKeep what you need from these folders, then delete them to make room.\nThe takes are kept.");
    environment.closeMessageBoxes();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->message, "Exported 0 of 12 WAV files.\nFolder: Kick\nThe disk is full. The kit in the folder is"
                                                     " unchanged.\nNew Session clears samples only.");
    EXPECT_EQ (editor.flashMessage, "EXPORTED 0 / 12 WAV FILES");

    // Once the user makes room, the export goes ahead, and still names what it keeps.
    disk.release();
    environment.messageBoxes.clear();
    editor.finishSave (folder, false);
    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "CUT-OFF EXPORTS KEPT");
    EXPECT_EQ (environment.messageBoxes[0].message, keptFoldersBox (folder));
    environment.closeMessageBoxes();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");

    // Another re-export cut off the same way, then the disk full: the disk has no room even for the folder's lock
    // file, and nothing is changed without it. Nothing is written, the box says the disk is full, and another says
    // where the cut-off export's files are.
    processor.captureSlots[0].outputGainDb = -9.0f;
    exportKilledAfter (processor, folder, journalWrite (2));

    processor.captureSlots[0].outputGainDb = 0.0f;
    disk.fill();
    environment.messageBoxes.clear();
    editor.exportCompleteDialog.reset();
    editor.finishSave (folder, false);
    ASSERT_EQ (environment.messageBoxes.size(), 2u);
    EXPECT_EQ (environment.messageBoxes[0].title, "DISK FULL");
    EXPECT_TRUE (environment.messageBoxes[0].message.startsWith ("Some files could not be written: the disk is full.\n"))
        << environment.messageBoxes[0].message;
    EXPECT_EQ (environment.messageBoxes[1].title, "FILES SET ASIDE");
    EXPECT_TRUE (environment.messageBoxes[1].message.contains (folder.getChildFile (".pendrel-export").getFullPathName()))
        << environment.messageBoxes[1].message;
    environment.closeMessageBoxes();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT INCOMPLETE");

    // With room again, the next export finishes it and keeps what it replaced.
    disk.release();
    environment.messageBoxes.clear();
    editor.finishSave (folder, false);
    ASSERT_GE (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "EARLIER EXPORT FINISHED");
    environment.closeMessageBoxes();
    ASSERT_NE (editor.exportCompleteDialog, nullptr);
    EXPECT_EQ (editor.exportCompleteDialog->title, "EXPORT COMPLETE");

    // A new folder the full disk has no room for: said as a full disk too, and nothing is attempted.
    disk.fill();
    environment.messageBoxes.clear();
    const auto unmade = stick.getChildFile ("Snare");
    editor.finishSave (unmade, false);
    ASSERT_EQ (environment.messageBoxes.size(), 1u);
    EXPECT_EQ (environment.messageBoxes[0].title, "DISK FULL");
    EXPECT_EQ (environment.messageBoxes[0].message, "Cannot create output folder: the disk is full.\n" + unmade.getFullPathName()
                                                        + "\nNothing was written. The takes are kept.");
    environment.closeMessageBoxes();
    disk.release();
}
