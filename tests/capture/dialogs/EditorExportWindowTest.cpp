// EXPORT in a real window, through JUCE's own folder chooser (a desktop without zenity or kdialog) and with clicks
// made while the kit is written, driven with xdotool: ctest runs this under `xvfb-run -a`; without a display it is
// skipped.
#include "CaptureTestSupport.h"
#include "EditorEnvironment.h"
#include "ForeignNames.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "RealWindow.h"

#include <deque>
#include <memory>

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // Every path, one a line, in order.
    juce::String sortedPaths (const juce::Array<juce::File>& files)
    {
        juce::StringArray paths;
        for (const auto& file : files)
            paths.add (file.getFullPathName());
        paths.sort (false);
        return paths.joinIntoString ("\n");
    }

    // Three takes on slots 1 and 2 (six files to export), and the editor that shows them.
    std::unique_ptr<Editor> editorWithTakes (Processor& processor)
    {
        processor.setCaptureSlotInput (1, 1, false);
        for (int i = 0; i < 3; ++i)
            addTake (processor, 0.1f + 0.05f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });

        return std::make_unique<Editor> (processor);
    }
}

// The documents folder holds names an unzipped pack left that are not UTF-8. The chooser lists only the readable
// ones; the kit goes to the folder named in it, and a name in a folder that does not exist is refused with a
// message: never a kit elsewhere.
TEST (RealWindowJuceChooser, ExportEndsWhereChosenOrWithARefusal)
{
    if (const auto why = realwindow::juceChooser::whyItCannotRunHere(); why.isNotEmpty())
        GTEST_SKIP() << why;

    realwindow::StepRecorder steps ("pendrel-export-chooser");

    fixtures::ScopedTempHome home;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.isAChildOf (home.get())) << documents.getFullPathName();
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (documents.getChildFile ("Kits").createDirectory());
    ASSERT_TRUE (documents.getChildFile (juce::CharPointer_UTF8 ("\xc3\x96lkit")).createDirectory());
    fixtures::ForeignNames foreign (documents);
    foreign.addFolder ("d\xe9mo");
    foreign.addFile ("\xc1\x81x.wav");
    foreign.addFile ("caf\xe9.wav");
    // Everything a person sees in the home folder (the desktop's hidden caches left out).
    const auto visible = juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles;
    const auto everything = [&] { return sortedPaths (home.get().findChildFiles (visible, true)); };
    const auto before = everything();

    Processor processor;
    auto editor = editorWithTakes (processor);
    realwindow::SteadyRepaint repainter (*editor);
    ASSERT_TRUE (realwindow::showInWindow (*editor));

    const auto openChooser = [&]
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        EXPECT_TRUE (realwindow::clickAt (editor->exportButton.getScreenBounds().getCentre()));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return (dialog = realwindow::juceChooser::find()) != nullptr && dialog->isShowing(); }));
        EXPECT_TRUE (dialog == nullptr || messagequeue::runUntil ([&] { return realwindow::juceChooser::listedNames (*dialog).size() >= 2; }));
        realwindow::waitMs (300);
        return dialog;
    };

    const auto choose = [&] (juce::FileChooserDialogBox& dialog)
    {
        auto* button = realwindow::findButton (dialog, "Choose");
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (realwindow::clickAt (button->getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::juceChooser::find() == nullptr; }));
    };

    ASSERT_TRUE (steps.run ("chooser-lists-readable-folders", [&]
    {
        auto* dialog = openChooser();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Export library as");
        auto names = realwindow::juceChooser::listedNames (*dialog);
        juce::StringArray expected { juce::String ("Kits"), juce::String (juce::CharPointer_UTF8 ("\xc3\x96lkit")) };
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));
        ASSERT_TRUE (realwindow::juceChooser::typeName (*dialog, "missing/KitX"));
        steps.capture ("typed-into-a-missing-folder");
        choose (*dialog);
    }));

    ASSERT_TRUE (steps.run ("missing-folder-refused", [&]
    {
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*editor) != nullptr; }));
        auto* box = dynamic_cast<juce::AlertWindow*> (realwindow::otherWindow (*editor));
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "EXPORT FAILED");
        EXPECT_EQ (editor->exportCompleteDialog, nullptr);
        EXPECT_EQ (everything(), before);
        EXPECT_FALSE (juce::File ("/tX").exists());
        EXPECT_FALSE (juce::File ("/KitX").exists());
        realwindow::waitMs (300);
        steps.capture ("refusal-message");

        auto* ok = realwindow::findButton (*box, "OK");
        ASSERT_NE (ok, nullptr);
        ASSERT_TRUE (realwindow::clickAt (ok->getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*editor) == nullptr; }));
    }));

    ASSERT_TRUE (steps.run ("kit-exported-where-chosen", [&]
    {
        auto* dialog = openChooser();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (realwindow::juceChooser::typeName (*dialog, "KitX"));
        choose (*dialog);

        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr; }));
        EXPECT_EQ (editor->exportCompleteDialog->title, "EXPORT COMPLETE");
        const auto kit = documents.getChildFile ("KitX");
        const auto written = kit.findChildFiles (juce::File::findFiles, true, "*.wav");
        EXPECT_EQ (written.size(), 6);
        for (const auto& file : written)
            EXPECT_TRUE (file.getFileName().startsWith ("KitX_")) << file.getFullPathName();

        // Nothing anywhere else: only the kit's own folder tree is new.
        juce::Array<juce::File> elsewhere;
        for (const auto& file : home.get().findChildFiles (visible, true))
            if (file != kit && ! file.isAChildOf (kit))
                elsewhere.add (file);
        EXPECT_EQ (sortedPaths (elsewhere), before);
        EXPECT_FALSE (juce::File ("/tX").exists());
        realwindow::waitMs (300);
    }));

    editor = nullptr;
    messagequeue::runPendingMessages();
}

// A desktop in another language has no ~/Documents: JUCE's chooser opens in the documents folder the desktop names
// (its user-dirs.dirs), or in the home where it names none, lists what is there, and the first export goes where it
// was chosen, with no refusal.
TEST (RealWindowJuceChooser, OpensInAFolderThatIsThereOnAHomeWithoutDocuments)
{
    if (const auto why = realwindow::juceChooser::whyItCannotRunHere(); why.isNotEmpty())
        GTEST_SKIP() << why;

    realwindow::StepRecorder steps ("pendrel-export-chooser-start");

    struct Case
    {
        const char* what;
        const char* userDirs;    // "" for none
        const char* opensIn;     // relative to the home
    };

    for (const auto& c : { Case { "german-desktop", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente" },
                           Case { "no-documents-folder", "", "" } })
    {
        SCOPED_TRACE (c.what);
        fixtures::ScopedTempHome home;
        const auto start = home.get().getChildFile (c.opensIn);
        ASSERT_TRUE (start.getChildFile ("Projekte").createDirectory().wasOk());
        if (*c.userDirs != 0)
        {
            ASSERT_TRUE (home.writeUserDirs (c.userDirs));
        }
        ASSERT_FALSE (home.get().getChildFile ("Documents").exists());

        Processor processor;
        auto editor = editorWithTakes (processor);
        realwindow::SteadyRepaint repainter (*editor);
        ASSERT_TRUE (realwindow::showInWindow (*editor));

        ASSERT_TRUE (steps.run (juce::String (c.what) + "-chooser", [&]
        {
            juce::FileChooserDialogBox* dialog = nullptr;
            ASSERT_TRUE (realwindow::clickAt (editor->exportButton.getScreenBounds().getCentre()));
            ASSERT_TRUE (messagequeue::runUntil ([&] { return (dialog = realwindow::juceChooser::find()) != nullptr && dialog->isShowing(); }));
            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::juceChooser::listedNames (*dialog).contains ("Projekte"); }))
                << realwindow::juceChooser::listedNames (*dialog).joinIntoString ("|");
            auto* browser = dynamic_cast<juce::FileBrowserComponent*> (realwindow::findComponent (*dialog, [] (juce::Component& child)
            {
                return dynamic_cast<juce::FileBrowserComponent*> (&child) != nullptr;
            }));
            ASSERT_NE (browser, nullptr);
            EXPECT_EQ (browser->getRoot(), start);
            realwindow::waitMs (300);
            steps.capture (juce::String (c.what) + "-chooser-open");

            ASSERT_TRUE (realwindow::juceChooser::typeName (*dialog, "KitX"));
            auto* button = realwindow::findButton (*dialog, "Choose");
            ASSERT_NE (button, nullptr);
            ASSERT_TRUE (realwindow::clickAt (button->getScreenBounds().getCentre()));
            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::juceChooser::find() == nullptr; }));
        }));

        ASSERT_TRUE (steps.run (juce::String (c.what) + "-exported", [&]
        {
            ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr
                                                              || realwindow::otherWindow (*editor) != nullptr; }));
            EXPECT_EQ (realwindow::otherWindow (*editor), nullptr) << "no box: nothing was refused";
            ASSERT_NE (editor->exportCompleteDialog, nullptr);
            EXPECT_EQ (editor->exportCompleteDialog->title, "EXPORT COMPLETE");
            EXPECT_EQ (start.getChildFile ("KitX").findChildFiles (juce::File::findFiles, true, "KitX_*.wav").size(), 6);
            realwindow::waitMs (300);
        }));

        editor = nullptr;
        messagequeue::runPendingMessages();
    }
}

namespace
{
    // The desktop's own environment, with a look at the program before each piece of posted work runs: the export
    // is posted, so the look sees the screen as it stands when the export starts to block the message thread.
    struct LookBeforePostedWork : DesktopEditorEnvironment
    {
        void post (std::function<void()> work) override
        {
            DesktopEditorEnvironment::post ([this, work = std::move (work)]
            {
                if (look)
                    look();
                work();
            });
        }

        std::function<void()> look;
        ScopedOverride installed { *this };
    };

    // The OVERWRITE button of the window's question about a folder that exists, while it shows.
    juce::Button* overwriteButton (Editor& editor)
    {
        return editor.overwriteQuestion != nullptr ? &editor.overwriteQuestion->button1 : nullptr;
    }
}

// The kit's folder is there already: JUCE's chooser, centred over the window wherever it stands, closes and the
// window asks about the folder; OVERWRITE answers. When the export starts, with the message thread busy from then
// on, the screen shows the window whole, as it paints itself, with EXPORTING over it: nothing of the closed chooser
// stays painted over it.
TEST (RealWindowJuceChooser, ExportSaysSoBeforeWritingWithTheClosedBoxesGone)
{
    if (const auto why = realwindow::juceChooser::whyItCannotRunHere(); why.isNotEmpty())
        GTEST_SKIP() << why;

    realwindow::StepRecorder steps ("pendrel-export-exporting");
    fixtures::ScopedTempHome home;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto kit = documents.getChildFile ("MyKit");
    ASSERT_TRUE (kit.createDirectory());
    LookBeforePostedWork environment;

    Processor processor;
    auto editor = editorWithTakes (processor);
    realwindow::SteadyRepaint repainter (*editor);
    ASSERT_TRUE (realwindow::showInWindow (*editor));
    // Away from the middle of the screen, where JUCE would centre its chooser on its own.
    auto& window = *editor->getTopLevelComponent();
    const auto screenCentre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
    const auto windowCentre = screenCentre - juce::Point<int> (screenCentre.x / 3, screenCentre.y / 4);
    window.setCentrePosition (windowCentre);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return window.getScreenBounds().getCentre() == windowCentre; }));
    realwindow::waitMs (300);

    ASSERT_TRUE (steps.run ("overwrite-question", [&]
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (realwindow::clickAt (editor->exportButton.getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return (dialog = realwindow::juceChooser::find()) != nullptr && dialog->isShowing(); }));
        // The chooser stands centred over the window (a window manager places it on its own time first).
        EXPECT_TRUE (messagequeue::runUntil ([&] { return dialog->getScreenBounds().getCentre().getDistanceFrom (window.getScreenBounds().getCentre()) <= 2; }))
            << dialog->getScreenBounds().toString() << " over " << window.getScreenBounds().toString();
        ASSERT_TRUE (realwindow::juceChooser::typeName (*dialog, "MyKit"));
        auto* choose = realwindow::findButton (*dialog, "Choose");
        ASSERT_NE (choose, nullptr);
        ASSERT_TRUE (realwindow::clickAt (choose->getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return overwriteButton (*editor) != nullptr; }));
        // The question is the window's own: the chooser is gone and no box of JUCE's stands anywhere.
        EXPECT_TRUE (messagequeue::runUntil ([] { return realwindow::juceChooser::find() == nullptr; }));
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());
        EXPECT_EQ (editor->overwriteQuestion->getBounds(), editor->getLocalBounds());
    }));

    ASSERT_TRUE (steps.run ("exporting-then-the-outcome", [&]
    {
        int looks = 0;
        environment.look = [&]
        {
            ++looks;
            EXPECT_NE (editor->exportRunningNotice, nullptr);
            EXPECT_EQ (realwindow::juceChooser::find(), nullptr);
            EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());
            EXPECT_TRUE (kit.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

            const auto onScreen = realwindow::screenWhileBusy (editor->getScreenBounds(),
                                                               steps.folder().getChildFile ("screen-as-the-export-starts.png"));
            ASSERT_TRUE (onScreen.isValid());
            const auto itself = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_LT (realwindow::changedShare (onScreen, itself, onScreen.getBounds()), 0.01f);
            // ... which is the box with its word over the dimmed panel, not the panel alone.
            editor->exportRunningNotice->setVisible (false);
            const auto panelAlone = editor->createComponentSnapshot (editor->getLocalBounds());
            editor->exportRunningNotice->setVisible (true);
            EXPECT_GT (realwindow::changedShare (onScreen, panelAlone, onScreen.getBounds()), 0.2f);
        };

        auto* overwrite = overwriteButton (*editor);
        ASSERT_NE (overwrite, nullptr);
        ASSERT_TRUE (realwindow::clickAt (overwrite->getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr; }));
        environment.look = nullptr;

        EXPECT_EQ (looks, 1);
        EXPECT_EQ (editor->exportRunningNotice, nullptr);
        EXPECT_EQ (editor->exportCompleteDialog->title, "EXPORT COMPLETE");
        EXPECT_EQ (kit.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 6);
        realwindow::waitMs (300);
    }));

    // A new folder: the export starts as soon as the chooser has closed. Under a window manager the chooser's
    // frame leaves the screen on the manager's time; when the kit's first file is made, the screen shows the
    // window as it paints itself all the same.
    ASSERT_TRUE (steps.run ("a-new-folder-exports-with-the-chooser-gone", [&]
    {
        editor->exportCompleteDialog.reset();
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (realwindow::clickAt (editor->exportButton.getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return (dialog = realwindow::juceChooser::find()) != nullptr && dialog->isShowing(); }));
        realwindow::waitMs (300);
        ASSERT_TRUE (realwindow::juceChooser::typeName (*dialog, "NewKit"));
        auto* choose = realwindow::findButton (*dialog, "Choose");
        ASSERT_NE (choose, nullptr);

        int looks = 0;
        KitSwap::stepObserver() = [&] (const juce::String&)
        {
            if (looks++ > 0)
                return;

            const auto onScreen = realwindow::screenWhileBusy (editor->getScreenBounds(),
                                                               steps.folder().getChildFile ("screen-as-the-new-folder-is-written.png"));
            ASSERT_TRUE (onScreen.isValid());
            const auto itself = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_LT (realwindow::changedShare (onScreen, itself, onScreen.getBounds()), 0.01f);
        };
        ASSERT_TRUE (realwindow::clickAt (choose->getScreenBounds().getCentre()));
        const auto done = messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr; });
        KitSwap::stepObserver() = nullptr;
        ASSERT_TRUE (done);
        EXPECT_GT (looks, 0);
        EXPECT_EQ (editor->overwriteQuestion, nullptr);
        EXPECT_EQ (documents.getChildFile ("NewKit").findChildFiles (juce::File::findFiles, true, "*.wav").size(), 6);
    }));

    editor = nullptr;
    messagequeue::runPendingMessages();
}

// While a kit is written the window reads no input: a person clicks where the summary's NEW SESSION button is about
// to appear (after an incomplete export it would drop takes not exported). That click, read after the export, lands
// on the EXPORTING box and does nothing; the summary stays and the takes are kept. A click made with the summary in
// sight presses NEW SESSION. Keys typed meanwhile do not close the outcome's message box either.
TEST (RealWindowExport, AClickMadeWhileAKitIsWrittenPressesNothingThatShowsAfterIt)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    realwindow::StepRecorder steps ("pendrel-export-clicks-while-busy");
    fixtures::ScopedTempHome home;
    const auto kit = home.get().getChildFile ("MyKit");
    // A folder in the way of one file: the export is incomplete.
    const auto blocked = kit.getChildFile ("SLOT2/MyKit_SLOT2_v01_rr03.wav");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("old take").replaceWithText ("old"));
    LookBeforePostedWork environment;

    Processor processor;
    processor.setCaptureSlotInput (1, 1, false);
    for (int i = 0; i < 6; ++i)
        addTake (processor, 0.1f + 0.05f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });
    processor.hasUnexportedSamples = true;

    auto editor = std::make_unique<Editor> (processor);
    realwindow::SteadyRepaint repainter (*editor);
    ASSERT_TRUE (realwindow::showInWindow (*editor));

    // Where the summary's NEW SESSION button stands on the screen.
    Editor::ChoiceDialogComponent summaryShape ({}, {}, "NEW SESSION", "CLOSE", nullptr, nullptr, {}, nullptr);
    summaryShape.setBounds (editor->getLocalBounds());
    const auto newSession = editor->localPointToGlobal (summaryShape.button1.getBounds().getCentre());

    ASSERT_TRUE (steps.run ("clicked-while-exporting", [&]
    {
        int clicks = 0;
        environment.look = [&]
        {
            // The export's own turn of the message loop, which holds it until the kit is written.
            if (editor->exportRunningNotice == nullptr || clicks++ > 0)
                return;
            EXPECT_TRUE (realwindow::clickWhileBusy (newSession));
        };

        editor->startExport (kit, false);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr; }));
        environment.look = nullptr;
        EXPECT_EQ (clicks, 1);
        {
            // Time for the window to read whatever was still waiting, as the pointer moving over it would make it.
            realwindow::XEventPump pump;
            realwindow::waitMs (500);
        }

        EXPECT_EQ (editor->exportRunningNotice, nullptr);
        ASSERT_NE (editor->exportCompleteDialog, nullptr);
        EXPECT_EQ (editor->exportCompleteDialog->title, "EXPORT INCOMPLETE");
        EXPECT_EQ (editor->exportCompleteDialog->button1.getScreenBounds().getCentre(), newSession);
        EXPECT_EQ (editor->flashMessage, "EXPORTED 11 / 12 WAV FILES");
        EXPECT_EQ (takeCount (processor), 6);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
    }));

    ASSERT_TRUE (steps.run ("new-session-clicked-after", [&]
    {
        ASSERT_TRUE (realwindow::clickAt (newSession));
        EXPECT_EQ (editor->exportCompleteDialog, nullptr);
        EXPECT_EQ (editor->flashMessage, "NEW SESSION");
        EXPECT_EQ (takeCount (processor), 0);
    }));

    // With no take left the export ends in a message box, whose OK takes Return: a Return typed while the export
    // runs does not close it unread.
    ASSERT_TRUE (steps.run ("return-typed-while-exporting", [&]
    {
        int keys = 0;
        environment.look = [&]
        {
            if (editor->exportRunningNotice == nullptr || keys++ > 0)
                return;
            EXPECT_TRUE (realwindow::xdotoolWhileBusy ({ "key", "Return" }));
        };

        editor->startExport (kit, false);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportRunningNotice == nullptr; }));
        environment.look = nullptr;
        EXPECT_EQ (keys, 1);
        {
            realwindow::XEventPump pump;
            realwindow::waitMs (500);
        }

        const auto boxes = realwindow::showingAlertWindows();
        ASSERT_EQ (boxes.size(), 1);
        EXPECT_EQ (boxes[0]->getName(), "NOTHING EXPORTED");
        ASSERT_TRUE (realwindow::clickAt (realwindow::findButton (*boxes[0], "OK")->getScreenBounds().getCentre()));
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());
    }));

    editor = nullptr;
    messagequeue::runPendingMessages();
}
