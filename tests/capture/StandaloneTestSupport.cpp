/*
 * Sets up the capture application inside a test program the way JUCE's start-up would. A scope
 * object sets the standalone wrapper type for processors made while it lives. The application
 * object is created through its factory and initialised without a display. The running holder and
 * its processor are then looked up and checked by type. ApplicationWithEditor does these steps in
 * a fixed order: it prepares the temporary HOME, initialises the application, installs fake
 * devices into the holder's device manager, and only then makes the editor, so the editor is built
 * against the final device state. The preset helpers write the presets file through the editor's
 * own save path.
 */
#include "StandaloneTestSupport.h"
#include "MessageQueue.h"
#include "StandaloneApp.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

// The application's factory, as JUCE's start-up calls it.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace standalonetest
{
    ScopedStandaloneWrapper::ScopedStandaloneWrapper()
    {
        // Only processors constructed after this call take the standalone wrapper type; the
        // destructor sets it back to undefined so processors made later in the same test program
        // are not affected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    }

    ScopedStandaloneWrapper::~ScopedStandaloneWrapper()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    //==============================================================================
    HeadlessApplication::HeadlessApplication (bool keepDisplay)
    {
        // Not unset: JUCE would take ":0.0" then.
        if (! keepDisplay)
            setenv ("DISPLAY", VELMORA_NO_DISPLAY, 1);

        // WAYLAND_DISPLAY is removed even when keepDisplay is set, so the X display is the only
        // one left in play.
        unsetenv ("WAYLAND_DISPLAY");
        // Registered as the factory that JUCE's start-up uses; the destructor resets it to null
        // after the application object is destroyed.
        juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
        app.reset (juce_CreateApplication());
    }

    HeadlessApplication::~HeadlessApplication()
    {
        // Runs first so that an initialised application is shut down before it is destroyed.
        shutdown();
        app = nullptr;
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    void HeadlessApplication::initialise()
    {
        // Passes an empty command line.
        app->initialise ({});
        initialised = true;
    }

    void HeadlessApplication::shutdown()
    {
        // The flag makes shutdown idempotent: a second call, or a call without a prior initialise,
        // never reaches the application.
        if (initialised)
            app->shutdown();

        initialised = false;
    }

    namespace
    {
        // Adds one PRESET element holding the name and, when present, the state and audio-setup
        // XML. Ownership of those trees moves into the element, so the preset's pointers are null
        // afterwards and its content can be appended only once.
        void appendTo (juce::XmlElement& list, Editor::UserPreset& preset)
        {
            auto* entry = list.createNewChildElement ("PRESET");
            entry->setAttribute ("name", preset.name);

            if (preset.stateXml != nullptr)
                entry->addChildElement (preset.stateXml.release());

            if (preset.audioSetupXml != nullptr)
                entry->addChildElement (preset.audioSetupXml.release());
        }
    }

    void writePresetList (Editor& editor, std::vector<Editor::UserPreset> presets)
    {
        // The callback clears whatever list the save path loaded and rebuilds it from presets, so
        // the file ends up holding exactly these entries in this order.
        const auto result = editor.saveUserPresets ([&presets] (juce::XmlElement& list)
        {
            list.deleteAllChildElements();

            for (auto& preset : presets)
                appendTo (list, preset);

            return juce::String();
        });

        // On failure ASSERT_NE returns only from this helper; the calling test carries on unless
        // it checks for a fatal failure itself.
        ASSERT_NE (result, Editor::PresetsSaveResult::failed);
    }

    void appendPresetToFile (Editor& editor, Editor::UserPreset preset)
    {
        // Unlike writePresetList, this keeps the existing entries and adds one more at the end.
        const auto result = editor.saveUserPresets ([&preset] (juce::XmlElement& list) { appendTo (list, preset); return juce::String(); });
        ASSERT_NE (result, Editor::PresetsSaveResult::failed);
    }

    juce::String channelBits (const juce::BigInteger& channels)
    {
        juce::String text;

        // The result is always 16 characters, whatever the set's highest bit; for example,
        // channels 0 and 2 on give "1010000000000000".
        for (int channel = 0; channel < 16; ++channel)
            text << (channels[channel] ? "1" : "0");

        return text;
    }

    juce::StandalonePluginHolder& standaloneHolder()
    {
        if (auto* holder = getCurrentStandaloneHolder())
            return *holder;

        throw std::runtime_error ("no standalone holder");
    }

    Processor& captureProcessor()
    {
        // dynamic_cast rejects a processor of any other type, so the function throws instead of
        // returning a wrong reference.
        if (auto* processor = dynamic_cast<Processor*> (standaloneHolder().processor.get()))
            return *processor;

        throw std::runtime_error ("no capture processor");
    }

    ApplicationWithEditor::ApplicationWithEditor (std::vector<FakeDeviceSpec> devices,
                                                  const std::function<void (const juce::File&)>& prepareHome)
    {
        // Runs before initialise so that files placed in HOME are already there when the
        // application starts.
        if (prepareHome)
            prepareHome (home.get());

        app.initialise();

        // With no specs the holder keeps whatever device it opened, and fakeDevices stays null.
        if (! devices.empty())
            fakeDevices = &installFakeAudioDevices (deviceManager(), std::move (devices));

        // The editor is owned here, not by a window.
        editor.reset (dynamic_cast<Editor*> (captureProcessor().createEditorIfNeeded()));

        if (editor == nullptr)
            throw std::runtime_error ("no capture editor");

        // The holder hears of the input mute the editor switched off through an asynchronous value change.
        messagequeue::runPendingMessages();
    }

    ApplicationWithEditor::~ApplicationWithEditor()
    {
        // The editor is destroyed before the application shuts down, because it was made from the
        // holder's processor.
        editor = nullptr;
        app.shutdown();
    }

    juce::AudioDeviceManager& ApplicationWithEditor::deviceManager()
    {
        return standaloneHolder().deviceManager;
    }
}
