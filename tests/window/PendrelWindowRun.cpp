// Pendrel's standalone program in its real window on an X server, used as a person uses it: the application
// object started as JUCE starts it, with its own main window; mouse, keys and the window's close request through
// the window's peer; a fake sound card whose two inputs play a generated drum session from a WAV file in real
// time, every device block under the real-time guard (the processor may take only its brief samplesLock and
// previewLock). The folder chooser's answer is given through its result function. ctest runs this program
// under `xvfb-run -a`; without a display it is skipped. Screenshots of each step go to VELMORA_WINDOW_SHOTS_DIR;
// the exported kit goes to VELMORA_WINDOW_EXPORT_DIR, from where Vastrin's run drops it on its matrix.
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "editor/EditorAudioSettings.h"
#include "engine/KitSwap.h"
#include "EditorEnvironment.h"
#include "FakeAudioDevice.h"
#include "MessageBoxLook.h"
#include "MessageQueue.h"
#include "RealWindow.h"
#include "StandaloneApp.h"
#include "StandaloneTestSupport.h"
#include "WindowRun.h"

#include <memory>

using namespace standalonetest;
namespace peer = realwindow::peer;

namespace
{
    constexpr const char* processorClass = "VelmoraautosamplerAudioProcessor";

    // Two microphones: a kick on input 1, a snare on input 2 with a little of the kick in it. A quiet lead-in of
    // room noise (for learning the noise floor), then `hits` hits of rising strength 600 ms apart.
    juce::AudioBuffer<float> makeSession (double rate, double leadIn, int hits)
    {
        juce::AudioBuffer<float> session (2, (int) (rate * (leadIn + 0.6 * hits + 0.8)));
        juce::Random random (7);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < session.getNumSamples(); ++i)
                session.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.0003f);

        for (int n = 0; n < hits; ++n)
        {
            const auto peak = juce::Decibels::decibelsToGain (-24.0f + 20.0f * (float) n / (float) juce::jmax (1, hits - 1));
            const auto position = (int) (rate * (leadIn + 0.6 * n));
            auto kick = fixtures::makeDecayingNoiseBurst (1, (int) (rate * 0.25), rate, peak, 0.05, n + 1);
            auto snare = fixtures::makeDecayingNoiseBurst (1, (int) (rate * 0.25), rate, peak * 0.8f, 0.04, n + 101);
            snare.addFrom (0, 0, kick, 0, 0, kick.getNumSamples(), 0.1f);

            juce::AudioBuffer<float> kickChannel (2, kick.getNumSamples()), snareChannel (2, snare.getNumSamples());
            kickChannel.clear();
            snareChannel.clear();
            kickChannel.copyFrom (0, 0, kick, 0, 0, kick.getNumSamples());
            snareChannel.copyFrom (1, 0, snare, 0, 0, snare.getNumSamples());
            fixtures::mixInto (session, kickChannel, position);
            fixtures::mixInto (session, snareChannel, position);
        }

        return session;
    }

    // JUCE's own desktop, except that the folder chooser is answered by the test through its result function
    // (the dialog itself is the desktop's: zenity, kdialog or JUCE's own).
    struct ChooserAnsweringEnvironment : DesktopEditorEnvironment
    {
        void launchFileChooser (std::unique_ptr<juce::FileChooser>&, const FileChooserRequest& request,
                                std::function<void (const FileChooserAnswer&)> onResult) override
        {
            lastRequest = request;
            pendingResult = std::move (onResult);
        }

        // Answers the open chooser with the folder, named as the user would have named it.
        void answer (const juce::File& folder)
        {
            std::exchange (pendingResult, {}) ({ { folder }, { folder.getFileName() } });
        }

        FileChooserRequest lastRequest;
        std::function<void (const FileChooserAnswer&)> pendingResult;
    };

    //==============================================================================
    class PendrelWindowRun : public WindowRun
    {
    protected:
        PendrelWindowRun() : WindowRun (processorClass, "pendrel") {}

        void SetUp() override
        {
            WindowRun::SetUp();

            if (IsSkipped())
                return;

            environment = std::make_unique<EditorEnvironment::ScopedOverride> (chooser);
            app = std::make_unique<HeadlessApplication> (true);
            app->initialise();

            // The sound card: two microphone inputs, two outputs.
            devices = &installFakeAudioDevices (standaloneHolder().deviceManager, { makeFakeDevice ("Interface", 2) });
            // Between the recordings it goes on delivering silence, as a card does (or the program says it delivers
            // nothing).
            devices->silenceWhileIdle = true;
            devices->openDevice()->deliverSilenceWhileIdle();
            ASSERT_TRUE (messagequeue::runUntil ([this] { return mainWindow() != nullptr && editor() != nullptr; }));
            mainWindow()->toFront (true);
            pump = std::make_unique<realwindow::XEventPump>();
            realwindow::waitMs (500);
        }

        void TearDown() override
        {
            stopInputAndPump();

            if (app != nullptr)
                app->shutdown();

            app = nullptr;
            messagequeue::runPendingMessages();
            environment = nullptr;
        }

        Editor* editor() { return dynamic_cast<Editor*> (captureProcessor().getActiveEditor()); }

        juce::DocumentWindow* mainWindow()
        {
            auto* e = editor();
            return e != nullptr ? dynamic_cast<juce::DocumentWindow*> (e->getTopLevelComponent()) : nullptr;
        }

        // A point of the editor's 700 x 304 design in its pixels at the scale in force.
        juce::Point<float> at (juce::Rectangle<int> logical)
        {
            return editor()->toScaled (logical).getCentre().toFloat();
        }

        // Plays audio through the fake device in real time, as a WAV file of a recorded session, calling `during`
        // with the seconds played about every 16 ms; it stops early when `during` returns false. The processor
        // may take its brief samplesLock and previewLock there.
        fakeaudio::RealtimeInputReport play (const juce::AudioBuffer<float>& audio, const std::function<bool (double)>& during)
        {
            auto& processor = captureProcessor();
            return fakeaudio::playInRealTime (*devices, audio, files / "session.wav",
                                              audioThreadCheck ({ &processor.samplesLock, &processor.previewLock }), during);
        }

        // Plays the room's quiet lead-in, clicks LEARN, and LISTEN once the floors are learned (however slow the
        // machine); `whileLearning` gets the seconds since LEARN was clicked. True when LISTEN was clicked.
        bool learnThenListen (double rate, const std::function<void (double)>& whileLearning = {})
        {
            auto& processor = captureProcessor();
            auto* ed = editor();
            double learnClickedAt = -1.0;
            bool listenClicked = false;

            const auto leadIn = play (makeSession (rate, 30.0, 0), [&] (double seconds)
            {
                if (learnClickedAt < 0.0 && seconds > 0.3)
                {
                    peer::click (*ed, at (ed->learnButtonBounds));
                    learnClickedAt = seconds;
                }

                if (learnClickedAt >= 0.0 && whileLearning)
                    whileLearning (seconds - learnClickedAt);

                if (learnClickedAt >= 0.0 && ! listenClicked && processor.areActiveNoiseFloorsLearned())
                {
                    peer::click (ed->listenButton);
                    listenClicked = true;
                }

                return ! listenClicked;
            });
            fakeaudio::expectCleanAudioThread (leadIn);
            return listenClicked;
        }

        // Picks an item of an open combo box's menu with the mouse, by its position in the menu.
        void chooseMenuItem (juce::ComboBox& box, int itemIndex)
        {
            peer::click (box);
            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*mainWindow()) != nullptr; }));
            juce::Component::SafePointer<juce::Component> menu (realwindow::otherWindow (*mainWindow()));
            realwindow::waitMs (350);   // a menu takes no choice in its first moments
            ASSERT_NE (menu.getComponent(), nullptr) << "the menu closed before a choice";
            ASSERT_LT (itemIndex, menu->getNumChildComponents());
            auto* item = menu->getChildComponent (itemIndex);
            peer::click (*item);
            EXPECT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*mainWindow()) == nullptr; }));
        }

        int takeCount()
        {
            return captureProcessor().getCaptureStats().capturedCount;
        }

        fixtures::ScopedTempHome home;
        ChooserAnsweringEnvironment chooser;
        std::unique_ptr<EditorEnvironment::ScopedOverride> environment;
        std::unique_ptr<HeadlessApplication> app;
        fixtures::TempFolder files;
    };
}

TEST_F (PendrelWindowRun, CapturesPreviewsExportsAndQuits)
{
    auto* ed = editor();
    ASSERT_NE (ed, nullptr);
    auto& processor = captureProcessor();

    if (! steps.run ("window-opens", [&]
    {
        EXPECT_EQ (ed->getWidth(), 700);
        EXPECT_EQ (ed->getHeight(), 304);
        EXPECT_EQ (mainWindow()->getName(), "Pendrel");
        EXPECT_TRUE (mainWindow()->isShowing());
        ASSERT_NE (devices->openDevice(), nullptr);
        EXPECT_TRUE (devices->openDevice()->isPlaying());
        EXPECT_EQ (devices->openDevice()->getName(), "Interface");
    }))
        return;

    if (! steps.run ("200-percent-keeps-the-window-on-its-display", [&]
    {
        // The window near the right edge of a display, as on a 1600-pixel screen; 200 % from the scale menu.
        auto* window = mainWindow();
        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
        window->setTopLeftPosition (area.getRight() - 720, area.getY() + 40);
        realwindow::waitMs (200);

        const auto chooseScale = [&] (int itemIndex)
        {
            peer::click (ed->uiScaleButton);
            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*window) != nullptr; }));
            juce::Component::SafePointer<juce::Component> menu (realwindow::otherWindow (*window));
            realwindow::waitMs (350);   // a menu takes no choice in its first moments
            ASSERT_NE (menu.getComponent(), nullptr) << "the menu closed before a choice";
            ASSERT_LT (itemIndex, menu->getNumChildComponents());
            peer::click (*menu->getChildComponent (itemIndex));
            EXPECT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*window) == nullptr; }));
        };

        chooseScale (2);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->getWidth() == 1400; }));
        realwindow::waitMs (200);
        const auto frameIfPresent = window->getPeer()->getFrameSizeIfPresent();
        const auto frame = frameIfPresent ? *frameIfPresent : juce::BorderSize<int>();
        EXPECT_TRUE (area.contains (frame.addedTo (window->getScreenBounds()))) << window->getScreenBounds().toString();
        EXPECT_EQ (window->getScreenBounds().getRight() + frame.getRight(), area.getRight());
        steps.capture ("window-at-200");

        chooseScale (0);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->getWidth() == 700; }));
        EXPECT_TRUE (area.contains (frame.addedTo (window->getScreenBounds())));
    }))
        return;

    if (! steps.run ("two-slots-routed-in-settings", [&]
    {
        peer::click (ed->settingsButton);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->audioSettingsPanel != nullptr && ed->audioSettingsPanel->isShowing(); }));
        auto& panel = *ed->audioSettingsPanel;
        const auto items = MinimalAudioSettingsComponent::makeSlotInputItems ({ "In 1", "In 2" });
        const auto indexOf = [&items] (int id)
        {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].id == id)
                    return (int) i;
            return -1;
        };

        chooseMenuItem (panel.slotInputBoxes[0], indexOf (MinimalAudioSettingsComponent::monoInputIdBase + 0));
        chooseMenuItem (panel.slotInputBoxes[1], indexOf (MinimalAudioSettingsComponent::monoInputIdBase + 1));
        EXPECT_EQ (processor.getCaptureSlotInfo (0).hasInput, true);
        EXPECT_EQ (processor.getCaptureSlotInfo (1).hasInput, true);
        EXPECT_EQ (processor.getCaptureRoutingSnapshot().totalChannels, 2);
        steps.capture ("settings-panel");

        peer::click (panel.okButton);
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->audioSettingsPanel == nullptr; }));
    }))
        return;

    if (! steps.run ("slot-renamed-with-the-keyboard", [&]
    {
        // A double click on slot 1's name edits it; typed letters and Return go through the window.
        peer::doubleClick (*ed, at (ed->slotNameBounds[0]));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->slotNameEditor.isShowing() && ed->slotNameEditor.hasKeyboardFocus (false); }));
        ed->slotNameEditor.selectAll();

        for (auto character : juce::String ("KICK"))
            peer::typeKey (*ed, juce::KeyPress ((int) character, {}, character));

        realwindow::waitMs (200);
        steps.capture ("slot-name-editing");

        peer::typeKey (*ed, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (processor.getCaptureRoutingSnapshot().slotName[0], "KICK");
    }))
        return;

    const auto rate = devices->openDevice()->getCurrentSampleRate();
    const int hits = 8;

    if (! steps.run ("learn-then-listen-captures-both-slots", [&]
    {
        juce::File learningShot, countdownShot;

        EXPECT_TRUE (learnThenListen (rate, [&] (double sinceLearn)
        {
            if (learningShot == juce::File() && sinceLearn > 1.7)
                learningShot = steps.capture ("learning");

            // A second later the countdown's bar ends inside its text.
            if (countdownShot == juce::File() && sinceLearn > 2.9)
                countdownShot = steps.capture ("learning-countdown");
        }));
        EXPECT_EQ (takeCount(), 0) << "the room's noise made takes";

        // Then the hits.
        const auto report = play (makeSession (rate, 0.3, hits), [] (double) { return true; });
        fakeaudio::expectCleanAudioThread (report);
        EXPECT_TRUE (ed->listenButton.getToggleState());
        EXPECT_TRUE (processor.captureArmed.load());
        EXPECT_EQ (takeCount(), hits);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());

        // Each take holds both microphones: the kick's slot and the snare's.
        for (int slot = 0; slot < 2; ++slot)
        {
            int filled = 0;
            for (int column = 0; column < Processor::maxMatrixColumns; ++column)
                for (int row = 0; row < Processor::maxMatrixRows; ++row)
                    if (const auto cell = processor.getCellInfoForSlot (slot, column, row); cell.hasSample && cell.peak > 0.01f)
                        ++filled;
            EXPECT_EQ (filled, hits) << "slot " << slot + 1;
        }

        realwindow::waitMs (200);
    }))
        return;

    if (! steps.run ("cell-preview-plays", [&]
    {
        int column = -1, row = -1;

        for (int c = Processor::maxMatrixColumns - 1; c >= 0 && column < 0; --c)
            if (processor.getCellInfoForSlot (0, c, 0).hasSample)
                column = c, row = 0;

        ASSERT_GE (column, 0);
        const auto cell = ed->getCellBounds (ed->matrixBounds, column, row);
        bool clicked = false;
        // Quiet input plays on until the preview has played to its end: the click comes when the message thread
        // gets to it, late in a sanitizer build, where a short preview may also end before the click returns. The
        // outputs carry only previews, so what they hold was the preview.
        juce::AudioBuffer<float> quiet (2, (int) (rate * 30.0));
        quiet.clear();

        const auto report = play (quiet, [&] (double seconds)
        {
            if (! clicked && seconds > 0.1)
            {
                peer::click (*ed, ed->toScaled (cell.toNearestInt()).getCentre().toFloat());
                clicked = true;
            }

            return ! clicked || processor.previewPlaying.load();
        });

        fakeaudio::expectCleanAudioThread (report);
        EXPECT_TRUE (clicked);
        EXPECT_GT (report.outputs.getMagnitude (0, report.outputs.getNumSamples()), 0.01f) << "the preview was not heard";
        EXPECT_TRUE (ed->flashMessage.startsWith ("PLAY V")) << ed->flashMessage;
    }))
        return;

    if (! steps.run ("a-take-from-before-a-rate-change-keeps-its-length", [&]
    {
        // SETTINGS switches the device to its other rate and the takes stay; a click on one plays it as long as it
        // was recorded (at the device's new rate unconverted it would be 8.8 % short or long). Then back.
        const auto otherRate = rate == 44100.0 ? 48000.0 : 44100.0;
        const auto switchTo = [&] (double newRate)
        {
            peer::click (ed->settingsButton);
            ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->audioSettingsPanel != nullptr && ed->audioSettingsPanel->isShowing(); }));
            auto& panel = *ed->audioSettingsPanel;
            chooseMenuItem (panel.sampleRateBox, panel.sampleRateBox.indexOfItemId (juce::roundToInt (newRate)));
            ASSERT_TRUE (messagequeue::runUntil ([&]
            {
                return devices->openDevice() != nullptr && devices->openDevice()->getCurrentSampleRate() == newRate
                       && processor.currentSampleRate.load() == newRate;
            }));
            peer::click (panel.okButton);
            EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->audioSettingsPanel == nullptr; }));
        };

        switchTo (otherRate);
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        EXPECT_EQ (takeCount(), hits);

        int column = -1;
        for (int c = 0; c < Processor::maxMatrixColumns && column < 0; ++c)
            if (processor.getCellInfoForSlot (0, c, 0).hasSample)
                column = c;

        ASSERT_GE (column, 0);
        const auto take = processor.getCellInfoForSlot (0, column, 0);
        EXPECT_EQ (take.sampleRate, rate);
        const auto cell = ed->getCellBounds (ed->matrixBounds, column, 0);
        juce::AudioBuffer<float> quiet (2, (int) (otherRate * 30.0));
        quiet.clear();
        double clickedAt = -1.0;
        juce::File shot;

        const auto report = play (quiet, [&] (double seconds)
        {
            if (clickedAt < 0.0 && seconds > 0.1)
            {
                peer::click (*ed, ed->toScaled (cell.toNearestInt()).getCentre().toFloat());
                clickedAt = seconds;
            }

            // The header's waveform follows the preview's start.
            if (clickedAt >= 0.0 && shot == juce::File() && seconds > clickedAt + 0.12)
                shot = steps.capture ("preview-after-rate-change");

            return clickedAt < 0.0 || processor.previewPlaying.load();
        });
        fakeaudio::expectCleanAudioThread (report);

        // The outputs carry only the preview: from its first sound to its last.
        const auto& out = report.outputs;
        int first = -1, last = -1;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (0, i) != 0.0f)
            {
                first = first < 0 ? i : first;
                last = i;
            }

        ASSERT_GE (first, 0) << "the preview was not heard";
        EXPECT_NEAR (last - first + 1, take.lengthSamples * otherRate / rate, 2.0);

        // The device change asks for the noise floors again: learned and listening as before.
        switchTo (rate);
        EXPECT_TRUE (learnThenListen (rate));
        EXPECT_TRUE (ed->listenButton.getToggleState());
        EXPECT_EQ (takeCount(), hits);
    }))
        return;

    if (! steps.run ("export-into-an-unwritable-folder-fails", [&]
    {
        const auto blocker = files / "Kit";
        ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

        peer::click (ed->exportButton);
        ASSERT_TRUE (static_cast<bool> (chooser.pendingResult)) << "no folder chooser";
        chooser.answer (blocker);
        messagequeue::runPendingMessages();

        // A message box says so (the status line too), and every take stays, still marked as not exported. The box
        // is whole, over the main panel, in Pendrel's look at the editor's scale: 100 %, then again at 200 %.
        for (const auto preset : { Editor::scale100, Editor::scale200 })
        {
            const auto scale = Editor::scaleForPreset (preset);
            SCOPED_TRACE (scale);

            if (preset != ed->appliedUiScalePreset)
            {
                ed->applyUiScalePreset (preset, true);
                ASSERT_TRUE (messagequeue::runUntil ([&] { return mainWindow()->getContentComponent()->getWidth() == ed->getWidth(); }));
                realwindow::waitMs (300);
                peer::click (ed->exportButton);
                ASSERT_TRUE (static_cast<bool> (chooser.pendingResult)) << "no folder chooser";
                chooser.answer (blocker);
                messagequeue::runPendingMessages();
            }

            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*mainWindow()) != nullptr; }));
            auto* messageBox = dynamic_cast<juce::AlertWindow*> (realwindow::otherWindow (*mainWindow()));
            ASSERT_NE (messageBox, nullptr);
            EXPECT_EQ (messageBox->getName(), "EXPORT FAILED");

            auto* look = dynamic_cast<MessageBoxLookAndFeel*> (&messageBox->getLookAndFeel());
            ASSERT_NE (look, nullptr) << "drawn in JUCE's own look";
            EXPECT_EQ (look, &ed->messageBoxAnchor.getLook());
            EXPECT_FLOAT_EQ (look->getScale(), scale);
            EXPECT_TRUE (ed->getScreenBounds().contains (messageBox->getScreenBounds()))
                << messageBox->getScreenBounds().toString() << " over " << ed->getScreenBounds().toString();

            auto* ok = realwindow::findButton (*messageBox, "OK");
            ASSERT_NE (ok, nullptr);
            EXPECT_TRUE (messageBox->getLocalBounds().contains (ok->getBounds()));
            EXPECT_EQ (ok->getHeight(), juce::roundToInt (24.0f * scale));

            realwindow::waitMs (300);   // its first paint
            steps.capture (preset == Editor::scale100 ? "export-failed-message" : "export-failed-message-200");
            peer::click (*ok);
            EXPECT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*mainWindow()) == nullptr; }));

            EXPECT_EQ (ed->flashMessage, "CANNOT CREATE OUTPUT FOLDER");
            EXPECT_EQ (ed->exportCompleteDialog, nullptr);
            EXPECT_EQ (takeCount(), hits);
            EXPECT_TRUE (processor.hasUnexportedSamples.load());
            EXPECT_TRUE (blocker.existsAsFile());
        }

        ed->applyUiScalePreset (Editor::scale100, true);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return mainWindow()->getContentComponent()->getWidth() == 700; }));
    }))
        return;

    const auto exportFolder = [this]
    {
        const auto* configured = std::getenv ("VELMORA_WINDOW_EXPORT_DIR");
        return configured != nullptr ? juce::File (configured) : files / "export";
    }();

    if (! steps.run ("export-writes-the-tagged-tree", [&]
    {
        exportFolder.deleteRecursively();
        ASSERT_TRUE (exportFolder.createDirectory());

        peer::click (ed->exportButton);
        ASSERT_TRUE (static_cast<bool> (chooser.pendingResult)) << "no folder chooser";
        chooser.answer (exportFolder);
        messagequeue::runPendingMessages();

        // The folder is there already (empty): the window asks, and OVERWRITE exports into it.
        ASSERT_NE (ed->overwriteQuestion, nullptr);
        steps.capture ("export-into-a-folder-that-exists");
        peer::click (*realwindow::findButton (*ed->overwriteQuestion, "OVERWRITE"));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->exportCompleteDialog != nullptr; }));
        EXPECT_EQ (ed->exportCompleteDialog->title, "EXPORT COMPLETE");
        EXPECT_FALSE (processor.hasUnexportedSamples.load());

        // One folder per slot, one 24-bit WAV per take, named by velocity and round robin.
        const auto kicks = exportFolder.getChildFile ("KICK").findChildFiles (juce::File::findFiles, false, "*.wav");
        const auto snares = exportFolder.getChildFile ("SLOT2").findChildFiles (juce::File::findFiles, false, "*.wav");
        EXPECT_EQ (kicks.size(), hits);
        EXPECT_EQ (snares.size(), hits);

        for (const auto& file : kicks)
        {
            EXPECT_TRUE (file.getFileName().matchesWildcard (exportFolder.getFileName() + "_KICK_v??_rr??.wav", false)) << file.getFileName();
            double fileRate = 0.0;
            const auto audio = fixtures::readAudioFile (file, &fileRate);
            EXPECT_EQ (fileRate, rate);
            EXPECT_EQ (audio.getNumChannels(), 1);
            EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.02f) << file.getFileName();
        }

        steps.capture ("export-complete");
        peer::click (*realwindow::findButton (*ed->exportCompleteDialog, "CLOSE"));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->exportCompleteDialog == nullptr; }));
    }))
        return;

    if (! steps.run ("re-export-says-where-files-it-could-not-place-are", [&]
    {
        // Into the folder that exists: OVERWRITE, then the export runs until its outcome shows.
        const auto exportAgain = [&]
        {
            peer::click (ed->exportButton);
            ASSERT_TRUE (static_cast<bool> (chooser.pendingResult)) << "no folder chooser";
            chooser.answer (exportFolder);
            messagequeue::runPendingMessages();
            ASSERT_NE (ed->overwriteQuestion, nullptr);
            peer::click (*realwindow::findButton (*ed->overwriteQuestion, "OVERWRITE"));
            ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->overwriteQuestion == nullptr && ed->exportRunningNotice == nullptr; }));
        };

        // The summary once the boxes before it are closed.
        const auto summaryShows = [&] { return messagequeue::runUntil ([&] { return ed->exportCompleteDialog != nullptr; }); };

        const auto close = [&]
        {
            peer::click (*realwindow::findButton (*ed->exportCompleteDialog, "CLOSE"));
            EXPECT_TRUE (messagequeue::runUntil ([&] { return ed->exportCompleteDialog == nullptr; }));
        };

        // The message box over the editor, titled so, captured, then closed with its OK button (another box may
        // come in its place).
        const auto expectBoxOverEditorThenClose = [&] (const juce::String& title, const juce::String& shot, bool anotherFollows = false)
        {
            ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*mainWindow()) != nullptr; }));
            auto* box = dynamic_cast<juce::AlertWindow*> (realwindow::otherWindow (*mainWindow()));
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getName(), title);
            EXPECT_TRUE (ed->getScreenBounds().contains (box->getScreenBounds()));
            realwindow::waitMs (300);
            steps.capture (shot);
            const juce::Component::SafePointer<juce::Component> closed (box);   // (the click may delete it)
            peer::click (*realwindow::findButton (*box, "OK"));
            EXPECT_TRUE (messagequeue::runUntil ([&]
            {
                auto* other = realwindow::otherWindow (*mainWindow());
                return anotherFollows ? closed == nullptr || other != closed.getComponent() : other == nullptr;
            }));
        };

        // Once a file of the earlier kit is set aside, something takes its place: neither the new file of that
        // name can move in nor the old one back. The summary says where the rest of the earlier kit is.
        const auto kicks = exportFolder.getChildFile ("KICK").findChildFiles (juce::File::findFiles, false, "*.wav");
        ASSERT_FALSE (kicks.isEmpty());
        const auto taken = "KICK/" + kicks.getFirst().getFileName();
        const auto inItsPlace = exportFolder.getChildFile (taken).getChildFile ("in its place");
        KitSwap::stepObserver() = [&] (const juce::String& step)
        {
            if (step == "move " + taken + " > .pendrel-replaced/" + taken)
                inItsPlace.create();
        };
        exportAgain();
        KitSwap::stepObserver() = nullptr;

        // A message box says where the rest of it is, alone over the window; the summary comes once it is closed.
        EXPECT_EQ (ed->exportCompleteDialog, nullptr);
        expectBoxOverEditorThenClose ("FILES SET ASIDE", "export-incomplete-kit-left-aside");
        ASSERT_TRUE (summaryShows());
        EXPECT_EQ (ed->exportCompleteDialog->title, "EXPORT INCOMPLETE");
        EXPECT_TRUE (ed->exportCompleteDialog->message.contains ("The earlier kit is not whole.\n"));
        realwindow::waitMs (300);
        steps.capture ("export-incomplete-summary");
        close();

        // With the way clear, the next export puts that file back first, then replaces the kit whole.
        ASSERT_TRUE (inItsPlace.getParentDirectory().deleteRecursively());
        exportAgain();
        ASSERT_TRUE (summaryShows());
        EXPECT_EQ (ed->exportCompleteDialog->title, "EXPORT COMPLETE");
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (exportFolder)).isEmpty());
        EXPECT_EQ (exportFolder.getChildFile ("KICK").findChildFiles (juce::File::findFiles, false, "*.wav").size(), hits);
        close();

        // Something in the export's hidden folder that is not an export's own: nothing is written, and a message
        // box says where it is.
        const auto mine = exportFolder.getChildFile (KitSwap::stagingFolderName).getChildFile ("mine.txt");
        ASSERT_TRUE (mine.create().wasOk());
        exportAgain();
        expectBoxOverEditorThenClose ("EXPORT FAILED", "export-cannot-finish-an-earlier-one");
        EXPECT_EQ (ed->flashMessage, "CANNOT FINISH AN EARLIER EXPORT INTO THIS FOLDER");
        ASSERT_TRUE (mine.getParentDirectory().deleteRecursively());

        // A cut-off export's aside folder whose staging folder was deleted by hand: set aside, the kit written
        // whole, and a box alone over the window names where the files went; the summary after it.
        const auto asideFile = exportFolder.getChildFile (KitSwap::asideFolderName).getChildFile (taken);
        ASSERT_TRUE (asideFile.getParentDirectory().createDirectory().wasOk() && asideFile.replaceWithText ("old"));
        exportAgain();
        EXPECT_EQ (ed->exportCompleteDialog, nullptr);
        expectBoxOverEditorThenClose ("EARLIER EXPORT SET ASIDE", "export-earlier-export-set-aside", true);
        // Then the box that names every leftovers folder in the kit folder, with its size.
        expectBoxOverEditorThenClose ("CUT-OFF EXPORTS KEPT", "export-cut-off-exports-kept");
        ASSERT_TRUE (summaryShows());
        EXPECT_EQ (ed->exportCompleteDialog->title, "EXPORT COMPLETE");
        close();
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (exportFolder)).isEmpty());

        // An export cut off while it wrote its files (its journal and a staged file): nothing in the folder had
        // changed, and the box says it was cut off, not undone, and where its files went.
        const auto staging = exportFolder.getChildFile (KitSwap::stagingFolderName);
        ASSERT_TRUE (staging.getChildFile ("KICK").createDirectory().wasOk());
        ASSERT_TRUE (staging.getChildFile ("journal").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPORTSWAP phase=\"staging\""
                                                                       " base=\"" + exportFolder.getFileName() + "\">\n</EXPORTSWAP>\n",
                                                                       false, false, "\n"));
        ASSERT_TRUE (staging.getChildFile ("KICK/" + exportFolder.getFileName() + "_KICK_v01_rr01.wav").replaceWithText ("cut off"));
        exportAgain();
        EXPECT_EQ (ed->exportCompleteDialog, nullptr);
        expectBoxOverEditorThenClose ("EARLIER EXPORT CUT OFF", "export-earlier-export-cut-off-while-writing", true);
        expectBoxOverEditorThenClose ("CUT-OFF EXPORTS KEPT", "export-cut-off-exports-kept-twice");
        ASSERT_TRUE (summaryShows());
        EXPECT_EQ (ed->exportCompleteDialog->title, "EXPORT COMPLETE");
        close();
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (exportFolder)).isEmpty());

        for (const auto& leftovers : exportFolder.findChildFiles (juce::File::findDirectories, false, juce::String (KitSwap::leftoversFolderPrefix) + "*"))
            EXPECT_TRUE (leftovers.deleteRecursively());
    }))
        return;

    if (! steps.run ("new-takes-then-close-asks-and-quits", [&]
    {
        // Still listening: two more hits make takes that are not exported.
        const auto report = play (makeSession (rate, 0.3, 2), [] (double) { return true; });
        fakeaudio::expectCleanAudioThread (report);
        EXPECT_EQ (takeCount(), hits + 2);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());

        // The window manager's close request, as the title bar's close button sends it.
        mainWindow()->getPeer()->handleUserClosingWindow();
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ed->unexportedSamplesDialog != nullptr; }));
        EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        steps.capture ("quit-prompt");

        auto* close = realwindow::findButton (*ed->unexportedSamplesDialog, "CLOSE");
        ASSERT_NE (close, nullptr);
        peer::click (*close);
        EXPECT_TRUE (messagequeue::runUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }));
    }))
        return;

    // The loop ends; JUCE then shuts the application down, and the holder's device manager with the fake devices.
    stopInputAndPump();
    devices = nullptr;
    app->shutdown();
    EXPECT_EQ (getCurrentStandaloneHolder(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
