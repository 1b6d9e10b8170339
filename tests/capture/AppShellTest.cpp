#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "StandaloneApp.h"

#include <cstdlib>

// The application's factory, as JUCE's start-up calls it.
juce::JUCEApplicationBase* juce_CreateApplication();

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

    // The application object driven as JUCE's start-up drives it, with HOME in a temporary folder and no display.
    class HeadlessApplication
    {
    public:
        HeadlessApplication()
        {
            unsetenv ("DISPLAY");
            unsetenv ("WAYLAND_DISPLAY");
            juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
            app.reset (juce_CreateApplication());
        }

        ~HeadlessApplication()
        {
            shutdown();
            app = nullptr;
            juce::JUCEApplicationBase::createInstance = nullptr;
        }

        void initialise()
        {
            app->initialise ({});
            initialised = true;
        }

        void shutdown()
        {
            if (initialised)
                app->shutdown();

            initialised = false;
        }

        juce::JUCEApplicationBase& get() { return *app; }

    private:
        std::unique_ptr<juce::JUCEApplicationBase> app;
        bool initialised = false;
    };

    bool quitWasRequested()
    {
        return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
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

TEST (CaptureApplicationShell, QuitRequestWithoutTakesQuitsAtOnce)
{
    fixtures::ScopedTempHome home;
    HeadlessApplication app;
    app.initialise();

    ASSERT_FALSE (quitWasRequested());
    app.get().systemRequestedQuit();
    EXPECT_TRUE (quitWasRequested());
}
