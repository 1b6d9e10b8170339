// The standalone program's application object: JUCE's own (juce_StandaloneFilterApp.cpp of JUCE 7.0.5), with its
// settings file read and written by the program (SettingsFiles.h) instead of by JUCE, whose parser a damaged or
// hostile file would crash or stall at every start; a file that cannot be read is set aside and the defaults are
// used (the editor says so in its status overlay). The plug-in's state is saved while the window is open, a few
// seconds after each change (StandaloneStateSaver.h), not only at quit. Another window on the same home writes only
// what it changed, and asks, over its own window, before it replaces the plug-in's state that window saved; a quit
// that cannot ask keeps this window's state in a file of its own, or says over the window that it could not
// (KeptWindowStates.h). The display's end (a log-out ending the X server) saves and keeps as such a quit does,
// without a box (platform/DisplayLoss.h). A device that opens but delivers no audio is said over the matrix
// (AudioDeliveryWatch.h). Options > Save current state... replaces the chosen file whole or not at all, and says a
// failure (StateFileSave.h).
// Without a display it ends at once with a line saying so: JUCE's window would crash it, and the program is used
// through that window alone.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioDeliveryWatch.h"
#include "SettingsFiles.h"
#include "WaitingMessageBoxes.h"
#include "platform/DisplayDetection.h"
#include "platform/DisplayLoss.h"
#include "platform/FileSizeSignal.h"
#include "platform/TerminationSignals.h"
#include "standalone/KeptWindowStates.h"
#include "standalone/StateFileSave.h"
#include "standalone/StandaloneStateSaver.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace
{
    const char* const otherWindowsSaveTitle = "Settings saved by another Vastrin window";

    class VastrinStandaloneApp final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            const platform::DisplayConnectionCheck displayCheck;   // held until JUCE's own connection is open

            if (! displayCheck.isDisplayAvailable() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            {
                std::fputs ("Vastrin: no display to open its window on (DISPLAY is unset or no X server answers)\n", stderr);
                setApplicationReturnValue (1);
                quit();
                return;
            }

            settings = std::make_unique<settingsfiles::SettingsFile> (settingsfiles::standaloneOptions (getApplicationName()));
            mainWindow = std::make_unique<Window> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                settings.get(), false, juce::String(), nullptr,
               #ifdef JucePlugin_PreferredChannelConfigurations
                juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels))
               #else
                juce::Array<juce::StandalonePluginHolder::PluginInOuts>()
               #endif
            );

            // JUCE's window is made on the desktop before its content, size and place: made there again now, it shows
            // at its size and place from the start (not at the screen's corner, or at 128 x 128, for a while). It is
            // made visible first, so that JUCE paints it inside addToDesktop: its first paint sets the window's place
            // again from the component's, which after a window manager's reparenting (handled later) would be the
            // manager's not yet placed frame at the screen's corner.
            mainWindow->removeFromDesktop();
            mainWindow->setVisible (true);
            mainWindow->addToDesktop();
            stateSaver = std::make_unique<StandaloneStateSaver> (*mainWindow->pluginHolder);
            settings->keysAskedAbout = { "filterState" };
            settings->onConflict = [this] (const juce::StringArray&) { askAboutOtherWindowsSave(); };
            // A log-out that ends the X server ends the program: its work is kept first, as at SIGTERM.
            platform::keepWorkWhenTheDisplayIsLost ([this] { keepWorkWithoutDisplay(); });

            // The last end kept another window's state beside the settings, or could not: said over this window,
            // by this window alone of those starting now; each note goes once its box was read, so a start that
            // ends first leaves it to the next.
            auto notes = keptwindowstates::findNotes (*settings);
            const auto say = [] (bool any, const char* title, const juce::String& text, settingsnotes::Found& found)
            {
                if (any)
                    messageboxes::showOverEditor (title, text, [note = std::make_shared<settingsnotes::Found> (std::move (found))]
                                                               { note->said(); });
            };
            say (! notes.kept.isEmpty(), keptwindowstates::title, keptwindowstates::describe (notes.kept), notes.keptNotes);
            say (! notes.keptUnsaved.isEmpty(), keptwindowstates::unsavedTitle,
                 keptwindowstates::describeUnsaved (notes.keptUnsaved), notes.keptUnsavedNotes);
            say (! notes.lost.isEmpty(), keptwindowstates::lostTitle, keptwindowstates::describeLost (notes.lost), notes.lostNotes);
            say (! notes.lostUnsaved.isEmpty(), keptwindowstates::unsavedLostTitle,
                 keptwindowstates::describeLostUnsaved (notes.lostUnsaved), notes.lostUnsavedNotes);
            // The editor says a device that opened but delivers nothing.
            deliveryWatch = std::make_unique<AudioDeliveryWatch> (mainWindow->pluginHolder->deviceManager);
        }

        void shutdown() override
        {
            // Every quit saves the state, Ctrl-C too (JUCE ends its loop for it without asking for a quit).
            if (stateSaver != nullptr)
                stateSaver->putIntoSettings();

            stateSaver = nullptr;
            deliveryWatch = nullptr;
            mainWindow = nullptr;   // puts its position into the settings

            // Ctrl-C comes here without a quit asked for; no window is left to say a loss (the next start does).
            keepUnwrittenState();

            settings = nullptr;   // saves what is pending
        }

        void systemRequestedQuit() override
        {
            // A signal (SIGTERM, SIGHUP: a log-out, a service manager) quits without waiting for anyone: the quit
            // keeps this window's state beside the settings where it would replace the other's.
            if (mainWindow != nullptr && stateSaver != nullptr && ! platform::isTerminationSignalled())
            {
                stateSaver->putIntoSettings();

                // Another window's saved work is not replaced at quit without the question answered first.
                if (settings->hasOpenConflict() || (! settings->saveIfChanged() && settings->hasOpenConflict()))
                {
                    quitWhenAnswered = true;
                    bringQuestionToFront();
                    return;
                }
            }

            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                if (stateSaver != nullptr)
                    stateSaver->putIntoSettings();

                // This window's work could not be kept: said over it while it is still there, then the quit goes on
                // (at once where no box can show now: a minimised window; a second signal closes the box).
                if (! keepUnwrittenState() && mainWindow != nullptr)
                {
                    messageboxes::showOverEditor (keptwindowstates::notKeptTitle,
                                                  keptwindowstates::describeNotKept (settings->getSettingsFile(), notKeptReason));

                    if (messageboxes::numWaiting() == 0)
                    {
                        messageboxes::afterAll ([] { if (auto* app = juce::JUCEApplicationBase::getInstance()) app->quit(); });
                        return;
                    }
                }

                quit();
            }
        }

    private:
        // JUCE's window, its close button asking to quit as the system does (JUCE's own quits at once), its Options
        // menu saving the state through the durable writer (JUCE's cuts an earlier save on a full disk).
        struct Window final : juce::StandaloneFilterWindow
        {
            using juce::StandaloneFilterWindow::StandaloneFilterWindow;

            void closeButtonPressed() override
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            }

            // The Options button, the only button JUCE's window listens to itself.
            void buttonClicked (juce::Button*) override { statefilesave::showOptionsMenu (*this); }
        };

        // Another Vastrin window on this home saved the plug-in's state since this one read or wrote it, and this
        // one's user changed it too: replacing it is asked, saying what each window changed, over this window in its
        // look (a minimised window is asked once it shows again). Neither answer that drops a window's work is pressed
        // by Return; Escape is Not now. The device setup, input mute and window position are this window's, as a
        // single window's would be.
        void askAboutOtherWindowsSave()
        {
            if (std::exchange (asking, true))
                return;

            const auto question = juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (otherWindowsSaveTitle)
                                      .withMessage (StandaloneStateSaver::describeConflict (
                                          stateSaver->getEdits(), settings->getConflictingValue (StandaloneStateSaver::editsKey),
                                          settings->getConflictingValue ("filterState")))
                                      .withButton ("Replace")
                                      .withButton ("Keep the other's")
                                      .withButton ("Not now");

            messageboxes::askOverEditor (question, [this] (int answer)
            {
                asking = false;

                if (settings == nullptr || mainWindow == nullptr || stateSaver == nullptr)
                    return;

                if (answer == 1)
                {
                    settings->resolveConflict (true);
                }
                else if (answer == 2)
                {
                    settings->resolveConflict (false);
                    mainWindow->pluginHolder->reloadPluginState();
                    // What it gives now is the other window's state in its form: no change of this window's.
                    stateSaver->takeUntouchedState();
                }
                else
                {
                    settings->postponeConflict();
                    quitWhenAnswered = false;
                }

                if (std::exchange (quitWhenAnswered, false))
                    juce::MessageManager::callAsync ([] { if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
            });
        }

        // Once per run, as the program ends: a state the other window's saved one keeps out of the file
        // (unanswered, or no one to ask: a signal, Ctrl-C, the display gone), or one whose save could not take the
        // file's lock in time, is kept beside it, and the next start says where; where no file can be made there, the
        // loss is noted for the next start instead. False when it was lost.
        bool keepUnwrittenState()
        {
            if (settings == nullptr || keptOrLost)
                return true;

            if (settings->saveBeforeClosing())
                return true;

            const auto lockHeld = settings->wasLockedOut() && settings->getUnsavedKeys().contains ("filterState");

            if (! lockHeld && ! settings->getUnwrittenConflicts().contains ("filterState"))
                return true;

            keptOrLost = true;
            const auto outcome = keptwindowstates::keepAside (*settings, settings->getSettingsFile(), settings->getValue ("filterState"),
                                                              lockHeld ? keptwindowstates::Cause::lockHeld
                                                                       : keptwindowstates::Cause::otherWindowsSave);
            settings->saveBeforeClosing();   // the rest, and a note that could not go in a file of its own

            if (outcome.wasKept())
                return true;

            notKeptReason = outcome.failure;
            std::fprintf (stderr, "Vastrin: this window's changes could not be kept beside %s: %s\n",
                          settings->getSettingsFile().getFullPathName().toRawUTF8(), notKeptReason.toRawUTF8());
            return false;
        }

        // The display is gone (see platform/DisplayLoss.h): everything a quit saves is saved, the question's open
        // work kept beside the settings as at SIGTERM, without an X call or a box; the next start says what was kept
        // or lost.
        void keepWorkWithoutDisplay()
        {
            std::fputs ("Vastrin: the connection to the display was lost; keeping the window's work before it ends\n", stderr);

            if (stateSaver != nullptr)
                stateSaver->putIntoSettings();

            // Where the window was, as JUCE's window puts it at quit (from the place it last knew, asking nothing).
            if (mainWindow != nullptr && settings != nullptr)
            {
                settings->setValue ("windowX", mainWindow->getX());
                settings->setValue ("windowY", mainWindow->getY());
            }

            keepUnwrittenState();   // saves, and keeps aside what the other window's save keeps out
        }

        void bringQuestionToFront()
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); box != nullptr && box->getName() == otherWindowsSaveTitle)
                    box->toFront (true);
        }

       #ifdef JucePlugin_PreferredChannelConfigurations
        static constexpr juce::StandalonePluginHolder::PluginInOuts channels[] { JucePlugin_PreferredChannelConfigurations };
       #endif

        // Outlives the window's holder, which keeps it.
        std::unique_ptr<settingsfiles::SettingsFile> settings;
        std::unique_ptr<Window> mainWindow;
        std::unique_ptr<StandaloneStateSaver> stateSaver;   // goes before the window's holder
        std::unique_ptr<AudioDeliveryWatch> deliveryWatch;  // the same
        bool asking = false;
        bool quitWhenAnswered = false;
        bool keptOrLost = false;
        juce::String notKeptReason;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Before anything writes: a file-size limit then refuses a save, which is said, instead of ending the program.
    platform::refuseWritesPastTheSizeLimit();
    return new VastrinStandaloneApp();
}
