#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "ApplicationLookAndFeel.h"
#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "CaptureTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "FullDisk.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"
#include "SettingsFiles.h"
#include "StandaloneApp.h"
#include "StandaloneTestSupport.h"
#include "WaitingMessageBoxes.h"

#include <csignal>

#include <unistd.h>

using namespace standalonetest;

namespace
{
    juce::File settingsFileIn (const juce::File& home)
    {
        return home.getChildFile (".config").getChildFile ("Pendrel.settings");
    }

    void writeSettings (const juce::File& file, const juce::StringPairArray& values)
    {
        juce::XmlElement root ("PROPERTIES");

        for (const auto& key : values.getAllKeys())
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", key);
            value->setAttribute ("val", values[key]);
        }

        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
    {
        return juce::parseXMLIfTagMatches (file.loadFileAsString(), "PROPERTIES");
    }

    bool settingsHold (const juce::XmlElement& settings, const juce::String& key)
    {
        for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return true;

        return false;
    }

    bool quitWasRequested()
    {
        return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
    }

    using messagequeue::runPendingMessages;

    // A stored take on slot 0 (input 0), as the capture engine leaves it.
    void storeTake (VelmoraautosamplerAudioProcessor& processor)
    {
        VelmoraautosamplerAudioProcessor::CapturedSample take;
        take.audio.setSize (1, 64);
        take.audio.clear();
        take.audio.setSample (0, 3, 0.5f);
        take.slotNames = processor.getCaptureRoutingSnapshot().slotName;
        take.channelStart[0] = 0;
        take.channelCount[0] = 1;
        take.peak = 0.5f;
        take.sampleRate = 48000.0;
        capturetest::storeTake (processor, std::move (take));
        processor.hasUnexportedSamples = true;
    }

    // Clicks a dialog button the way a mouse click does, then lets the posted work run.
    void click (juce::Button& button)
    {
        button.triggerClick();
        runPendingMessages();
    }
}

TEST (CaptureApplicationShell, NamesAndVersion)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;

    EXPECT_EQ (app.get().getApplicationName(), "Pendrel");
    EXPECT_EQ (app.get().getApplicationVersion(), "0.2.0");
    EXPECT_TRUE (app.get().moreThanOneInstanceAllowed());
}

TEST (CaptureApplicationShell, WithoutADisplayRunsTheHolderWithoutAWindow)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    EXPECT_EQ (getCurrentStandaloneHolder(), nullptr);

    app.initialise();

    auto* holder = getCurrentStandaloneHolder();
    ASSERT_NE (holder, nullptr);
    ASSERT_NE (dynamic_cast<VelmoraautosamplerAudioProcessor*> (holder->processor.get()), nullptr);
    EXPECT_EQ (holder->processor->getActiveEditor(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (holder->getNumInputChannels(), 16);
    EXPECT_EQ (holder->getNumOutputChannels(), 2);
    EXPECT_FALSE (holder->autoOpenMidiDevices);

    app.shutdown();
    EXPECT_EQ (getCurrentStandaloneHolder(), nullptr);
}

TEST (CaptureApplicationShell, SavedPluginStateIsDroppedAndTheRestOfTheSettingsKept)
{
    fixtures::ScopedTempHome home;
    const auto settingsFile = settingsFileIn (home.get());

    juce::StringPairArray values;
    values.set ("filterState", juce::Base64::toBase64 ("stale processor state"));
    values.set ("windowX", "120");
    values.set ("windowY", "80");
    writeSettings (settingsFile, values);

    HeadlessApplication app;
    app.initialise();
    app.shutdown();

    auto saved = readSettings (settingsFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (settingsHold (*saved, "filterState"));
    EXPECT_TRUE (settingsHold (*saved, "windowX"));
    EXPECT_TRUE (settingsHold (*saved, "windowY"));
    EXPECT_TRUE (settingsHold (*saved, "audioSetup"));
    EXPECT_TRUE (settingsHold (*saved, "shouldMuteInput"));
}

TEST (CaptureApplicationShell, ASettingsFileTheReaderRefusesIsSetAsideAndSaidOnce)
{
    std::vector<craftedxml::settings::CraftedFile> cases {
        { "deep", craftedxml::inside ("PROPERTIES", craftedxml::inside ("VALUE", craftedxml::nested (100000), " name=\"audioSetup\"")) },
        { "a device setup nested deep inside a value's text",
          "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + craftedxml::entities ("&lt;a&gt;", 100000) + "\"/></PROPERTIES>" },
    };

    for (const auto& crafted : craftedxml::settings::craftedFiles())
        cases.push_back (crafted);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        const auto settingsFile = settingsFileIn (home.get());
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.makeAt (settingsFile));

        // The program starts, on its defaults; the file is kept beside itself.
        HeadlessApplication app;
        app.initialise();
        ASSERT_NE (getCurrentStandaloneHolder(), nullptr);
        const auto backup = settingsFile.getSiblingFile ("Pendrel.settings.bak");
        EXPECT_TRUE (c.isKeptAs (backup));

        // The editor says so where the presets file's message is said, once.
        std::unique_ptr<juce::AudioProcessorEditor> editor (captureProcessor().createEditorIfNeeded());
        ASSERT_EQ (environment.messageBoxes.size(), 1u);
        EXPECT_EQ (environment.messageBoxes[0].title, "SETTINGS NOT READ");
        EXPECT_TRUE (environment.messageBoxes[0].message.contains (settingsFile.getFullPathName()));
        EXPECT_TRUE (environment.messageBoxes[0].message.contains (backup.getFullPathName()));
        editor = nullptr;

        std::unique_ptr<juce::AudioProcessorEditor> again (captureProcessor().createEditorIfNeeded());
        EXPECT_EQ (environment.messageBoxes.size(), 1u);
        again = nullptr;

        // The new file holds the defaults the program ran on.
        app.shutdown();
        auto saved = readSettings (settingsFile);
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (settingsHold (*saved, "audioSetup"));
        EXPECT_TRUE (c.isKeptAs (backup));
    }
}

TEST (CaptureApplicationShell, TheSettingsFileItWroteReadsBackUnchangedAndALinkStaysALink)
{
    fixtures::ScopedTempHome home;
    const auto settingsFile = settingsFileIn (home.get());
    const auto target = home.get().getChildFile ("dotfiles/Pendrel.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink ("../dotfiles/Pendrel.settings", settingsFile.getFullPathName().toRawUTF8()), 0);

    // As an earlier version left it: JUCE's own writing, a device setup this machine does not have, which the
    // holder keeps and saves again.
    const auto setup = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Card &amp; &#1046;\" "
                                       "audioInputDeviceName=\"In\" audioDeviceRate=\"48000.0\" audioDeviceInChans=\"11\">"
                                       "<MIDIINPUT name=\"Keys\" identifier=\"id-1\"/></DEVICESETUP>");
    {
        juce::PropertiesFile earlier (target, juce::PropertiesFile::Options());
        earlier.setValue ("audioSetup", setup.get());
        earlier.setValue ("windowX", 12);
        ASSERT_TRUE (earlier.save());
    }

    {
        HeadlessApplication app;
        app.initialise();
        app.shutdown();
    }

    EXPECT_TRUE (settingsFile.isSymbolicLink());
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    const auto read = settingsfiles::readSettings (settingsFile);
    const auto savedSetup = settingsfiles::readXmlValue ("audioSetup", read.values["audioSetup"]);
    ASSERT_NE (savedSetup, nullptr);
    EXPECT_TRUE (savedSetup->isEquivalentTo (setup.get(), false));
    EXPECT_EQ (read.values["windowX"], "12");
    EXPECT_TRUE (read.values.containsKey ("shouldMuteInput"));
    EXPECT_EQ (settingsfiles::formatSettings (read.values), written);

    // A second run on it reads it and leaves it as it was.
    {
        HeadlessApplication app;
        app.initialise();
        app.shutdown();
    }

    juce::MemoryBlock again;
    ASSERT_TRUE (target.loadFileAsData (again));
    EXPECT_EQ (again, written);
    EXPECT_TRUE (settingsFile.isSymbolicLink());
    EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
}

TEST (CaptureApplicationShell, QuitRequestWithoutTakesQuitsAtOnce)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    app.initialise();

    ASSERT_FALSE (quitWasRequested());
    app.get().systemRequestedQuit();
    EXPECT_TRUE (quitWasRequested());
}

TEST (CaptureApplicationShell, StartsFromFactoryDefaultsWhateverStateWasSaved)
{
    fixtures::ScopedTempHome home;

    juce::MemoryBlock state;
    {
        VelmoraautosamplerAudioProcessor changed;
        changed.setMatrixDimensions (3, 2);
        changed.retriggerMs = 250;
        changed.captureSlots[0].name = "SAVED";
        changed.getStateInformation (state);
    }

    juce::StringPairArray values;
    values.set ("filterState", state.toBase64Encoding());
    writeSettings (settingsFileIn (home.get()), values);

    HeadlessApplication app;
    app.initialise();

    auto& processor = captureProcessor();
    EXPECT_EQ (processor.matrixColumns.load(), 12);
    EXPECT_EQ (processor.matrixRows.load(), 5);
    EXPECT_EQ (processor.retriggerMs, 70);
    EXPECT_EQ (processor.captureSlots[0].name.get(), "SLOT1");
}

TEST (CaptureApplicationShell, HangupQuitsThroughTheQuitPath)
{
    // Like SIGTERM (the built program is stopped by both in AppShellTest.sh): the handler only wakes the message
    // loop, which quits without the takes prompt; without the handler the signal would end this test program.
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    app.initialise();
    storeTake (captureProcessor());

    ASSERT_FALSE (quitWasRequested());
    ASSERT_EQ (std::raise (SIGHUP), 0);
    EXPECT_TRUE (messagequeue::runUntil (quitWasRequested));
}

TEST (CaptureApplicationShell, WithoutAnEditorUnexportedTakesDoNotHoldTheQuitBack)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    app.initialise();
    storeTake (captureProcessor());

    app.get().systemRequestedQuit();
    EXPECT_TRUE (quitWasRequested());
}

TEST (CaptureApplicationShell, UnexportedTakesAskOnceAndCancelKeepsRunning)
{
    ApplicationWithEditor shell;
    storeTake (captureProcessor());

    shell.app.get().systemRequestedQuit();
    auto* prompt = shell.editor->unexportedSamplesDialog.get();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->title, "UNEXPORTED SAMPLES");
    EXPECT_EQ (prompt->message, "Recorded samples have not been exported.");
    EXPECT_EQ (prompt->button1.getButtonText(), "EXPORT");
    EXPECT_EQ (prompt->button2.getButtonText(), "CLOSE");
    EXPECT_EQ (prompt->button3.getButtonText(), "CANCEL");
    EXPECT_EQ (prompt->getParentComponent(), shell.editor.get());
    EXPECT_EQ (prompt->getBounds(), shell.editor->getLocalBounds());

    // Further requests while the question is open neither quit nor open a second question.
    shell.app.get().systemRequestedQuit();
    shell.app.get().systemRequestedQuit();
    EXPECT_EQ (shell.editor->unexportedSamplesDialog.get(), prompt);
    EXPECT_FALSE (quitWasRequested());

    int questions = 0;
    for (auto* child : shell.editor->getChildren())
        questions += dynamic_cast<VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (questions, 1);

    click (prompt->button3);   // CANCEL
    EXPECT_EQ (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_FALSE (quitWasRequested());
    EXPECT_TRUE (captureProcessor().hasUnexportedSamples.load());

    // The takes are still unexported, so the next request asks again.
    shell.app.get().systemRequestedQuit();
    EXPECT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_FALSE (quitWasRequested());
}

TEST (CaptureApplicationShell, CloseInTheQuestionQuitsWithoutAskingAgain)
{
    ApplicationWithEditor shell;
    storeTake (captureProcessor());

    shell.app.get().systemRequestedQuit();
    ASSERT_NE (shell.editor->unexportedSamplesDialog, nullptr);

    // The click itself only posts the work: the question stays on screen until that work runs.
    shell.editor->unexportedSamplesDialog->button2.onClick();   // CLOSE
    EXPECT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_FALSE (quitWasRequested());

    runPendingMessages();
    EXPECT_TRUE (quitWasRequested());
    EXPECT_EQ (shell.editor->unexportedSamplesDialog, nullptr);
}

TEST (CaptureApplicationShell, ExportInTheQuestionStartsTheExportFlowAndKeepsRunning)
{
    ApplicationWithEditor shell;
    auto& processor = captureProcessor();
    storeTake (processor);

    // The take's slot is disabled now, so the export flow asks about disabled slots first (no file chooser).
    processor.toggleCaptureSlotEnabled (0);
    ASSERT_TRUE (processor.hasDisabledSlotsWithSamples());

    shell.app.get().systemRequestedQuit();
    ASSERT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    click (shell.editor->unexportedSamplesDialog->button1);   // EXPORT

    EXPECT_EQ (shell.editor->unexportedSamplesDialog, nullptr);
    ASSERT_NE (shell.editor->saveDisabledSlotsDialog, nullptr);
    EXPECT_EQ (shell.editor->saveDisabledSlotsDialog->title, "EXPORT");
    EXPECT_EQ (shell.editor->saveDisabledSlotsDialog->message, "Disabled slots contain samples.");
    EXPECT_EQ (shell.editor->saveDisabledSlotsDialog->button1.getButtonText(), "EXPORT ALL");
    EXPECT_EQ (shell.editor->saveDisabledSlotsDialog->button2.getButtonText(), "ACTIVE ONLY");
    EXPECT_FALSE (shell.editor->saveDisabledSlotsDialog->button3.isVisible());
    EXPECT_FALSE (quitWasRequested());

    // The application's prompt flag was cleared: a new request asks again while the takes are unexported.
    shell.app.get().systemRequestedQuit();
    EXPECT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_FALSE (quitWasRequested());
}

TEST (CaptureApplicationShell, ExportInTheQuestionThenACancelledChooserKeepsTheTakesAndAsksAgain)
{
    FakeEditorEnvironment environment;   // answers the folder chooser; the prompt's posted work waits in it
    ApplicationWithEditor shell;
    auto& processor = captureProcessor();
    storeTake (processor);

    shell.app.get().systemRequestedQuit();
    ASSERT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    shell.editor->unexportedSamplesDialog->button1.onClick();   // EXPORT
    environment.runPostedWork();

    EXPECT_EQ (shell.editor->unexportedSamplesDialog, nullptr);
    ASSERT_EQ (environment.fileChoosers.size(), 1u);
    EXPECT_EQ (environment.fileChoosers.front().request.title, "Export library as");

    const auto statusBefore = shell.editor->flashMessage;
    ASSERT_TRUE (environment.answerFileChooser ({}));   // cancelled
    EXPECT_EQ (shell.editor->flashMessage, statusBefore);
    EXPECT_EQ (shell.editor->exportCompleteDialog, nullptr);
    EXPECT_EQ (capturetest::takeCount (processor), 1);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    EXPECT_FALSE (quitWasRequested());

    // Still unexported: the next quit request asks again.
    shell.app.get().systemRequestedQuit();
    EXPECT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_FALSE (quitWasRequested());
}

TEST (CaptureApplicationShell, ExportedTakesQuitWithoutAsking)
{
    ApplicationWithEditor shell;
    auto& processor = captureProcessor();
    storeTake (processor);

    fixtures::TempFolder folder;
    juce::String message;
    ASSERT_TRUE (processor.exportSamplesToFolder (folder / "Kit", "Kit", false, message, nullptr));
    ASSERT_FALSE (processor.hasUnexportedSamples.load());

    shell.app.get().systemRequestedQuit();
    EXPECT_EQ (shell.editor->unexportedSamplesDialog, nullptr);
    EXPECT_TRUE (quitWasRequested());
}

TEST (CaptureApplicationShell, QuestionDestroyedWithItsEditorCallsNothing)
{
    ApplicationWithEditor shell;
    storeTake (captureProcessor());

    shell.app.get().systemRequestedQuit();
    ASSERT_NE (shell.editor->unexportedSamplesDialog, nullptr);
    shell.editor->unexportedSamplesDialog->button2.onClick();   // CLOSE, then the editor goes before the work runs
    shell.editor = nullptr;
    runPendingMessages();

    EXPECT_FALSE (quitWasRequested());
}

TEST (CaptureApplicationShell, QuitRequestClosesAnOpenModalComponentAndRetries)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    app.initialise();

    juce::Component menu;
    menu.enterModalState (false);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    app.get().systemRequestedQuit();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (quitWasRequested());

    // The request comes back by itself shortly after and then quits.
    EXPECT_TRUE (messagequeue::runUntil (quitWasRequested));
}

// Started in a window as a user starts it (ctest runs RealWindow cases under xvfb-run): a presets file that cannot
// be read is said once the window shows, over the editor and in its look, not in JUCE's look before the editor
// exists; while the application runs, JUCE's own boxes (its chooser's overwrite question) are made in Pendrel's
// message-box look through the default look-and-feel, which is JUCE's again once the application has gone.
TEST (RealWindowCaptureApplicationShell, StartMessagesWaitForTheWindowAndJuceBoxesWearPendrelsLook)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    fixtures::ScopedTempHome home;
    const auto presets = home.get().getChildFile (".config/Pendrel/UserPresets.xml");
    ASSERT_TRUE (presets.getParentDirectory().createDirectory());
    ASSERT_TRUE (presets.replaceWithText ("not xml at all <"));

    const auto findBox = [] (const juce::String& title) -> juce::AlertWindow*
    {
        for (auto* box : realwindow::showingAlertWindows())
            if (box->getName() == title)
                return box;

        return nullptr;
    };

    {
        HeadlessApplication app (true);
        app.initialise();
        auto* editor = dynamic_cast<VelmoraautosamplerAudioProcessorEditor*> (captureProcessor().getActiveEditor());
        ASSERT_NE (editor, nullptr);

        ASSERT_TRUE (messagequeue::runUntil ([&] { return findBox ("PRESETS NOT READ") != nullptr; }));
        auto* box = findBox ("PRESETS NOT READ");
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (&box->getLookAndFeel(), &editor->messageBoxAnchor.getLook());
        EXPECT_TRUE (editor->getScreenBounds().contains (box->getScreenBounds()))
            << box->getScreenBounds().toString() << " over " << editor->getScreenBounds().toString();
        box->exitModalState (0);

        auto* look = dynamic_cast<ApplicationLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        ASSERT_NE (look, nullptr);
        EXPECT_EQ (juce::Font (12.0f).getTypefacePtr().get(), getPluginTypefaceRegistry().regularTypeface.get())
            << "the editor kept the application's look";

        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                            "There's already a file called: " + home.get().getFullPathName(),
                                            "Overwrite", "Cancel", nullptr, juce::ModalCallbackFunction::create ([] (int) {}));
        auto* question = findBox ("File already exists");
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (&question->getLookAndFeel(), &look->getBoxLook());
        EXPECT_EQ (look->getBoxLook().getPalette().background, messageBoxPalette.background);
        EXPECT_EQ (look->getBoxLook().getPalette().title, optionsGold);
        question->exitModalState (0);
        messagequeue::runPendingMessages();

        app.shutdown();
    }

    EXPECT_EQ (dynamic_cast<ApplicationLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// A quit request while the DISK FULL box of an export stands (the summary waiting behind it): the box goes while
// the quit prompt asks, and CANCEL brings it back as it was, then the summary once it is read; EXPORT brings it back
// before the export goes on. A quit that goes through (CLOSE) quits without showing it again. Clicked with the
// mouse (xdotool) in the application's real window. Its quit ends the process's message loop for good (JUCE posts
// nothing after it), so ctest runs it in a process of its own (RealWindowQuitting*).
TEST (RealWindowQuittingCaptureApplication, ADiskFullBoxOutlivesAQuitRequestThatDoesNotQuit)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    realwindow::StepRecorder steps ("pendrel-quit-over-disk-full");
    fixtures::ScopedTempHome home;
    const fixtures::TempFolder temp;
    const auto stick = temp / "stick";
    ASSERT_TRUE (stick.createDirectory().wasOk());
    fixtures::ScopedFullDisk disk (stick, 8192, 256);

    if (! disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root's rights";

    HeadlessApplication app (true);
    app.initialise();
    auto* editor = dynamic_cast<VelmoraautosamplerAudioProcessorEditor*> (captureProcessor().getActiveEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->isShowing(); }));
    realwindow::SteadyRepaint repainter (*editor);


    auto& processor = captureProcessor();
    processor.setCaptureSlotInput (1, 1, false);
    for (int i = 0; i < 6; ++i)
        capturetest::addTake (processor, 0.1f + 0.05f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });

    const auto findBox = [] (const juce::String& title) -> juce::AlertWindow*
    {
        for (auto* box : realwindow::showingAlertWindows())
            if (box->getName() == title)
                return box;

        return nullptr;
    };

    // A kit on the stick, then the stick full: exporting it again says DISK FULL, the summary waits behind the box.
    const auto exportOntoTheFullStick = [&]
    {
        processor.hasUnexportedSamples = true;
        editor->finishSave (stick.getChildFile ("Kick"), false);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return findBox ("DISK FULL") != nullptr; }));
        EXPECT_EQ (editor->exportCompleteDialog, nullptr);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
    };

    const auto quitRequest = [&]
    {
        app.get().systemRequestedQuit();
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->unexportedSamplesDialog != nullptr; }));
        realwindow::waitMs (300);
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty()) << "no box stands over the quit prompt";
        EXPECT_EQ (editor->exportCompleteDialog, nullptr) << "the summary still waits for the box";
    };

    const auto clickButton = [] (juce::Button& button)
    {
        return realwindow::clickAt (button.getScreenBounds().getCentre());
    };

    // This application opens whatever device the machine's ALSA offers, often none (no sound server): its first
    // device check says so in a NO AUDIO box, which queues with the export's boxes and holds the summary behind it
    // too. The check is made now, and its box read, so that the export's boxes are the only ones.
    ASSERT_TRUE (steps.run ("device-checked", [&]
    {
        editor->sayAudioDelivery();

        if (editor->silentDeviceSaid.isEmpty())
            return;

        ASSERT_TRUE (messagequeue::runUntil ([&] { return findBox ("NO AUDIO") != nullptr; }));
        auto* ok = realwindow::findButton (*findBox ("NO AUDIO"), "OK");
        ASSERT_NE (ok, nullptr);
        ASSERT_TRUE (clickButton (*ok));
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); }));
        EXPECT_EQ (messageboxes::numWaiting(), 0);
    }));

    ASSERT_TRUE (steps.run ("disk-full", [&]
    {
        editor->finishSave (stick.getChildFile ("Kick"), false);
        ASSERT_NE (editor->exportCompleteDialog, nullptr);
        editor->exportCompleteDialog.reset();
        disk.fill();
        exportOntoTheFullStick();
    }));

    ASSERT_TRUE (steps.run ("quit-prompt-without-the-box", [&] { quitRequest(); }));

    ASSERT_TRUE (steps.run ("cancel-brings-the-box-back", [&]
    {
        ASSERT_TRUE (clickButton (editor->unexportedSamplesDialog->button3));   // CANCEL
        ASSERT_TRUE (messagequeue::runUntil ([&] { return findBox ("DISK FULL") != nullptr; }));
        EXPECT_EQ (editor->unexportedSamplesDialog, nullptr);
        EXPECT_EQ (editor->exportCompleteDialog, nullptr);
        EXPECT_FALSE (quitWasRequested());
        EXPECT_TRUE (findBox ("DISK FULL")->getScreenBounds().intersects (editor->getScreenBounds()));
    }));

    ASSERT_TRUE (steps.run ("summary-after-the-box", [&]
    {
        auto* ok = realwindow::findButton (*findBox ("DISK FULL"), "OK");
        ASSERT_NE (ok, nullptr);
        ASSERT_TRUE (clickButton (*ok));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->exportCompleteDialog != nullptr; }));
        EXPECT_EQ (editor->exportCompleteDialog->title, "EXPORT INCOMPLETE");
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());
        editor->exportCompleteDialog.reset();
    }));

    // EXPORT in the prompt: the box comes back first; the export goes on once it is closed.
    ASSERT_TRUE (steps.run ("export-brings-the-box-back-first", [&]
    {
        exportOntoTheFullStick();
        quitRequest();
        processor.toggleCaptureSlotEnabled (0);   // so EXPORT asks about disabled slots (no chooser window)
        ASSERT_TRUE (clickButton (editor->unexportedSamplesDialog->button1));   // EXPORT
        ASSERT_TRUE (messagequeue::runUntil ([&] { return findBox ("DISK FULL") != nullptr; }));
        realwindow::waitMs (300);
        EXPECT_EQ (editor->saveDisabledSlotsDialog, nullptr) << "the export waits for the box";
        ASSERT_TRUE (clickButton (*realwindow::findButton (*findBox ("DISK FULL"), "OK")));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->saveDisabledSlotsDialog != nullptr; }));
        editor->saveDisabledSlotsDialog.reset();
        editor->exportCompleteDialog.reset();
        processor.toggleCaptureSlotEnabled (0);
    }));

    // CLOSE: the program quits and the box is not shown again meanwhile.
    ASSERT_TRUE (steps.run ("close-quits-without-the-box", [&]
    {
        exportOntoTheFullStick();
        quitRequest();
        ASSERT_TRUE (clickButton (editor->unexportedSamplesDialog->button2));   // CLOSE
        bool boxSeen = false;
        EXPECT_TRUE (messagequeue::runUntil ([&]
        {
            boxSeen = boxSeen || ! realwindow::showingAlertWindows().isEmpty();
            return quitWasRequested();
        }));
        realwindow::waitMs (300);
        EXPECT_FALSE (boxSeen || ! realwindow::showingAlertWindows().isEmpty());
    }));
}
