#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "ApplicationLookAndFeel.h"
#include "AudioDeliveryWatch.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "StandaloneApp.h"
#include "StandaloneDevice.h"
#include "StandaloneDeviceInputs.h"
#include "SettingsFiles.h"
#include "WaitingMessageBoxes.h"
#include "platform/DisplayDetection.h"
#include "platform/DisplayLoss.h"
#include "platform/FileSizeSignal.h"
#include "platform/TerminationSignals.h"
#include "platform/WindowFrame.h"

#include <cstdio>
#include <utility>

namespace
{
    // JUCE 7's holder does not register itself, and its own lookup finds it only through a
    // StandaloneFilterWindow, which we do not use; so the application publishes the holder here.
    juce::StandalonePluginHolder* currentHolder = nullptr;

    //==============================================================================
    // The main window: the editor under the operating system's title bar. JUCE 7's StandaloneFilterWindow always
    // builds its own holder (and the editor with it) and adds an "Options" menu offering JUCE's own audio
    // settings and state files, so this window is a plain DocumentWindow that takes the ready holder and keeps
    // the rest of that window's behaviour: saved position, editor-sized content, holder torn down after the editor.
    class NativeStandaloneWindow final : public juce::DocumentWindow
    {
    public:
        NativeStandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                std::unique_ptr<juce::StandalonePluginHolder> holderToUse)
            : juce::DocumentWindow (title, backgroundColour,
                                    juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false),
              holder (std::move (holderToUse))
        {
            // Made on the desktop only once it has its content, size and place: a window made there first showed
            // at 128 x 128 in the screen's corner for seconds (for good, at times), its message boxes with it.
            setUsingNativeTitleBar (true);

            auto& processor = *holder->processor;
            auto* editor = processor.hasEditor() ? processor.createEditorIfNeeded() : nullptr;

            if (editor == nullptr)
                editor = new juce::GenericAudioProcessorEditor (processor);

            // Sizing to the content keeps the editor at its own size inside the native frame.
            setContentOwned (editor, true);
            setResizable (editor->isResizable(), false);
            setBoundsConstrained (getInitialBounds());

            // Visible before it goes on the desktop, so that JUCE paints it inside addToDesktop: its first paint sets
            // the window's place again from the component's, which after a window manager's reparenting (handled
            // later) would be the manager's not yet placed frame at the screen's corner.
            setVisible (true);
            addToDesktop();
            notePlace();
        }

        ~NativeStandaloneWindow() override
        {
            putPlaceIntoSettings();
            holder->stopPlaying();
            clearContentComponent();

            if (currentHolder == holder.get())
                currentHolder = nullptr;

            holder = nullptr;
        }

        juce::StandalonePluginHolder* getPluginHolder() const noexcept { return holder.get(); }

        // The place a start asks for is taken by a window manager for its frame's corner (the window's own without
        // one): that corner is kept, or every start would open the frame's size further down. The place noted at
        // the last move: no X call, so it serves where the display is gone too.
        void putPlaceIntoSettings()
        {
            if (auto* props = holder->settings.get())
            {
                props->setValue ("windowX", place.x);
                props->setValue ("windowY", place.y);
            }
        }

        void moved() override
        {
            juce::DocumentWindow::moved();
            notePlace();
        }

        // The editor changes its size with the interface scale and the window follows it from its top-left
        // corner; moved back onto the display that holds most of it, the whole window, title bar included,
        // stays on screen.
        void childBoundsChanged (juce::Component* child) override
        {
            juce::DocumentWindow::childBoundsChanged (child);
            keepOnItsDisplay();
        }

        void keepOnItsDisplay()
        {
            const auto frame = getFrame();
            const auto outer = frame.addedTo (getBounds());

            if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer))
            {
                const auto placed = outer.constrainedWithin (display->userArea);

                if (placed.getPosition() != outer.getPosition())
                    setTopLeftPosition (frame.subtractedFrom (placed).getPosition());
            }
        }

        // The close button is a quit request like the system's: it may ask about unexported takes first, and
        // it never saves the processor state.
        void closeButtonPressed() override
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }

    private:
        // The frame's corner as the X server has it, the window's own place where nothing frames it. Once a
        // window manager framed the window, a place without a frame is where the manager's end left the window (a
        // log-out that ends the manager before the X server gives it back to the root off its frame's place), not
        // where the user put it: the last framed place stands.
        void notePlace()
        {
            if (getPeer() == nullptr)
                return;

            if (const auto corner = platform::frameCorner (*this))
            {
                place = *corner;
                framed = true;
            }
            else if (! framed)
            {
                place = getPosition();
            }
        }

        // A window manager's title bar and border around the window; none without one.
        juce::BorderSize<int> getFrame() const
        {
            if (auto* peer = getPeer())
                if (const auto size = peer->getFrameSizeIfPresent())
                    return *size;

            return {};
        }

        juce::Rectangle<int> getInitialBounds() const
        {
            const auto width = getWidth();
            const auto height = getHeight();
            const auto& displays = juce::Desktop::getInstance().getDisplays();

            if (auto* props = holder->settings.get())
            {
                constexpr int unset = -100;
                const auto x = props->getIntValue ("windowX", unset);
                const auto y = props->getIntValue ("windowY", unset);

                if (x != unset && y != unset)
                {
                    if (auto* display = displays.getDisplayForRect ({ x, y, width, height }))
                    {
                        const auto limits = display->userArea;
                        return { juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - width), x),
                                 juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - height), y),
                                 width, height };
                    }
                }
            }

            if (auto* primary = displays.getPrimaryDisplay())
                return juce::Rectangle<int> (width, height).withCentre (primary->userArea.getCentre());

            return { width, height };
        }

        std::unique_ptr<juce::StandalonePluginHolder> holder;
        juce::Point<int> place;
        bool framed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeStandaloneWindow)
    };

    //==============================================================================
    // The capture application: JUCE's standalone holder around the processor, in a window when a display is
    // attached and without one otherwise. Every launch starts from the processor's factory defaults.
    class StandaloneApp final : public juce::JUCEApplication
    {
    public:
        ~StandaloneApp() override = default;

        const juce::String getApplicationName() override { return "Pendrel"; }
        const juce::String getApplicationVersion() override { return pendrelApplicationVersion; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            platform::installTerminationHandler ([this] { quitAfterTheClosingSave(); });

            const platform::DisplayConnectionCheck displayCheck;   // held until JUCE's own connection is open

            if (displayCheck.isDisplayAvailable() && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            {
                // Before anything can show a box: JUCE's own (its chooser's questions) take Pendrel's look too.
                lookAndFeel = std::make_unique<ApplicationLookAndFeel> (getPluginTypefaceRegistry(), messageBoxPalette);
                lookAndFeel->makeDefault();

                const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                            .findColour (juce::ResizableWindow::backgroundColourId);
                mainWindow = nullptr;
                mainWindow = std::make_unique<NativeStandaloneWindow> ("Pendrel", background, createPluginHolder());

                // A log-out that ends the X server ends Pendrel: its settings are saved first, as at SIGTERM (the
                // takes go with it, as they do then).
                platform::keepWorkWhenTheDisplayIsLost ([this] { keepWorkWithoutDisplay(); });
            }
            else
            {
                // Without a display the device still runs and the processor works, but no editor exists.
                pluginHolder = createPluginHolder();
            }
        }

        void shutdown() override
        {
            // The processor asks the watch in every block: it lets go first (the watch's removal waits for a block
            // that runs).
            if (auto* capture = dynamic_cast<VelmoraautosamplerAudioProcessor*> (getProcessor()))
                capture->setDeliveryWatch (nullptr);

            deliveryWatch = nullptr;

            if (currentHolder == pluginHolder.get())
                currentHolder = nullptr;

            pluginHolder = nullptr;
            mainWindow = nullptr;
            lookAndFeel = nullptr;
            settings = nullptr;   // saves what is pending
            platform::removeTerminationHandler();
        }

        void anotherInstanceStarted (const juce::String&) override {}

        void systemRequestedQuit() override
        {
            if (quitPromptShowing)
                return;

            // The quit prompt stands in the window, where no message box may stand over it: a box standing now is
            // taken down, and comes back as it was if the user stays (a DISK FULL box is not lost to a quit).
            messageboxes::holdBackForQuit();

            // A menu or other modal component would otherwise outlive the window's content.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
                return;
            }

            if (! quitConfirmed)
            {
                auto* processor = getProcessor();

                if (auto* capture = dynamic_cast<VelmoraautosamplerAudioProcessor*> (processor);
                    capture != nullptr && capture->hasUnexportedSamples.load())
                {
                    // Without an editor (no display) nobody can answer, so the takes go with the program.
                    if (auto* editor = dynamic_cast<VelmoraautosamplerAudioProcessorEditor*> (capture->getActiveEditor()))
                    {
                        quitPromptShowing = true;
                        editor->showStandaloneUnexportedSamplesDialog ([this]
                                                                       {
                                                                           quitConfirmed = true;
                                                                           systemRequestedQuit();
                                                                       },
                                                                       [this]
                                                                       {
                                                                           quitPromptShowing = false;
                                                                           resumeBoxesUnlessQuitting();
                                                                       });
                        return;
                    }
                }
            }

            quitAfterTheClosingSave();
        }

    private:
        // The settings are saved before the window goes: where another program holds their lock past the wait and
        // what this one changed could not be kept beside them either (a full disk), that is said over the window,
        // and the quit goes on once the box is closed (a second quit request or signal does not wait for it).
        void quitAfterTheClosingSave()
        {
            if (std::exchange (closingSaveDone, true) || settings == nullptr)
            {
                quit();
                return;
            }

            if (mainWindow != nullptr)
            {
                mainWindow->putPlaceIntoSettings();

                if (auto* holder = mainWindow->getPluginHolder())
                    holder->saveAudioDeviceState();
            }

            if (settings->saveBeforeClosing() || settings->getKeepAsideFailure().isEmpty())
            {
                quit();
                return;
            }

            std::fprintf (stderr, "Pendrel: the changed settings could not be kept beside %s: %s\n",
                          settings->getSettingsFile().getFullPathName().toRawUTF8(), settings->getKeepAsideFailure().toRawUTF8());

            if (mainWindow == nullptr)
            {
                quit();
                return;
            }

            settingsfiles::takeSaveFailures();   // this box says it
            messageboxes::showAtQuit ("SETTINGS NOT KEPT",
                                      settingsfiles::describeNotKept (settings->getSettingsFile(), settings->getKeepAsideFailure()),
                                      [] { quit(); });
        }

        // Once the prompt's button has done its work (posted: CLOSE quits right after this is called), the boxes
        // held back come again unless the program is quitting.
        static void resumeBoxesUnlessQuitting()
        {
            juce::MessageManager::callAsync ([]
            {
                if (auto* app = dynamic_cast<StandaloneApp*> (juce::JUCEApplicationBase::getInstance()); app != nullptr && ! app->quitConfirmed)
                    messageboxes::resumeHeldBack();
            });
        }

        juce::AudioProcessor* getProcessor() const
        {
            if (mainWindow != nullptr)
                if (auto* holder = mainWindow->getPluginHolder())
                    return holder->processor.get();

            return pluginHolder != nullptr ? pluginHolder->processor.get() : nullptr;
        }

        // The display is gone (see platform/DisplayLoss.h): what a quit saves is saved, without an X call.
        void keepWorkWithoutDisplay()
        {
            std::fputs ("Pendrel: the connection to the display was lost; saving its settings before it ends\n", stderr);

            if (mainWindow != nullptr)
            {
                mainWindow->putPlaceIntoSettings();

                if (auto* holder = mainWindow->getPluginHolder())
                    holder->saveAudioDeviceState();
            }

            if (settings != nullptr)
                settings->saveBeforeClosing();
        }

        std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder()
        {
            // A settings file that cannot be read is set aside (the editor says so) and the defaults are used.
            settings = std::make_unique<settingsfiles::SettingsFile> (settingsfiles::standaloneOptions ("Pendrel"));
            // A quit that cannot take the file's lock in time keeps what it changed beside it; the editor says so.
            settings->keepsUnsavedValuesAside = true;

            // Takes and settings never survive a launch: only presets keep them.
            settings->removeValue ("filterState");

            juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
            channels.add ({ 16, 2 });

            auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.get(), false, juce::String(), nullptr,
                                                                          channels, false);
            currentHolder = holder.get();

            // The holder's input is still muted (its listener has not run yet): a saved setup that asked a device
            // for fewer inputs than it opens is asked again before anything reads them.
            keepStandaloneInputsWhole (*holder);

            // The holder has already started the device, so blocks may run before the reset.
            if (auto* capture = dynamic_cast<VelmoraautosamplerAudioProcessor*> (holder->processor.get()))
            {
                capture->resetToDefaultPresetState();
                capture->setStandaloneInputChannelMap (getActiveStandaloneInputChannels (holder->deviceManager));
            }

            // The editor says a device that did not open or delivers nothing; the processor drops a take the device
            // lost input of.
            deliveryWatch = std::make_unique<AudioDeliveryWatch> (holder->deviceManager);

            if (auto* capture = dynamic_cast<VelmoraautosamplerAudioProcessor*> (holder->processor.get()))
                capture->setDeliveryWatch (deliveryWatch.get());

            return holder;
        }

        // ~/.config/Pendrel.settings; outlives the holder, which keeps it.
        std::unique_ptr<settingsfiles::SettingsFile> settings;
        // The process's default look while the window lives.
        std::unique_ptr<ApplicationLookAndFeel> lookAndFeel;
        std::unique_ptr<NativeStandaloneWindow> mainWindow;
        std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
        // Listens to the holder's device manager: goes before the holder.
        std::unique_ptr<AudioDeliveryWatch> deliveryWatch;
        bool quitConfirmed = false;
        bool quitPromptShowing = false;
        bool closingSaveDone = false;
    };
}

juce::StandalonePluginHolder* getCurrentStandaloneHolder()
{
    return currentHolder;
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    // Before anything writes: a file-size limit then refuses a save, which is said, instead of ending the program.
    platform::refuseWritesPastTheSizeLimit();
    return new StandaloneApp();
}
