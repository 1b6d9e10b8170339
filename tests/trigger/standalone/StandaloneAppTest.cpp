#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"

// The standalone program's settings as its application object keeps them (that object is linked into the standalone
// program alone): ~/.config/Vastrin.settings read into the program's SettingsFile, which JUCE's holder is given.
namespace
{
    const auto options = settingsfiles::standaloneOptions ("Vastrin");

    struct Standalone
    {
        Standalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
        ~Standalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }

        // The holder goes first (it saves the device setup as it goes), then the settings (they save what is pending).
        settingsfiles::SettingsFile settings { options };
        std::unique_ptr<juce::StandalonePluginHolder> holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);

        NewProjectAudioProcessor& processor() { return *dynamic_cast<NewProjectAudioProcessor*> (holder->processor.get()); }
    };
}

TEST (VastrinStandaloneSettings, TheFileTheProgramWroteReadsBackUnchanged)
{
    const fixtures::ScopedTempHome home;
    const auto file = home.get().getChildFile (".config/Vastrin.settings");
    ASSERT_EQ (options.getDefaultFile(), file);

    {
        Standalone run;
        run.processor().setInstanceLinkName ("Kit A & <1>");
        run.holder->savePluginState();   // as the program does when asked to quit
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const auto read = settingsfiles::readSettings (file);
    EXPECT_TRUE (read.values.containsKey ("filterState"));
    EXPECT_TRUE (read.values.containsKey ("audioSetup"));
    EXPECT_TRUE (read.values.containsKey ("shouldMuteInput"));
    EXPECT_EQ (settingsfiles::formatSettings (read.values), written);

    // The next run restores the plug-in's state from it and writes nothing new.
    {
        Standalone run;
        EXPECT_EQ (run.processor().getInstanceLinkName(), "Kit A & <1>");
        run.holder->savePluginState();
    }

    juce::MemoryBlock again;
    ASSERT_TRUE (file.loadFileAsData (again));
    EXPECT_EQ (again, written);
}

TEST (VastrinStandaloneSettings, ACraftedFileIsSetAsideAtStartAndHeldInTheOverlayWithItsFolder)
{
    for (const auto& crafted : craftedxml::settings::craftedFiles())
    {
        SCOPED_TRACE (crafted.name);
        const fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        const auto file = options.getDefaultFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (crafted.makeAt (file));

        {
            Standalone run;
            EXPECT_TRUE (crafted.isKeptAs (file.getSiblingFile ("Vastrin.settings.bak")));

            NewProjectAudioProcessorEditor editor (run.processor());
            EXPECT_TRUE (editor.matrixStatusOverlay.visible);
            EXPECT_TRUE (editor.matrixStatusOverlay.held);
            EXPECT_EQ (editor.matrixStatusOverlay.text,
                       juce::String (juce::CharPointer_UTF8 ("Settings file unreadable \xe2\x80\x94 defaults in use; old file kept as "
                                                             "Vastrin.settings.bak in\n"))
                           + file.getParentDirectory().getFullPathName());
        }

        // The defaults it ran on are saved anew.
        EXPECT_TRUE (settingsfiles::readSettings (file).values.containsKey ("shouldMuteInput"));
        EXPECT_TRUE (crafted.isKeptAs (file.getSiblingFile ("Vastrin.settings.bak")));
    }
}
