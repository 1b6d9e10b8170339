#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "FakeEditorEnvironment.h"
#include "FileSizeLimit.h"
#include "FullDisk.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"
#include "engine/Parameters.h"
#include "standalone/StandaloneStateSaver.h"

#include <unistd.h>

// The standalone program's settings as its application object keeps them (that object is linked into the standalone
// program alone): ~/.config/Vastrin.settings read into the program's SettingsFile, which JUCE's holder is given.
namespace
{
    const auto options = settingsfiles::standaloneOptions ("Vastrin");

    struct Standalone
    {
        Standalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
        ~Standalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }

        // The saver goes first, then the holder (it saves the device setup as it goes), then the settings (they save
        // what is pending).
        settingsfiles::SettingsFile settings { options };
        std::unique_ptr<juce::StandalonePluginHolder> holder = std::make_unique<juce::StandalonePluginHolder> (&settings, false);
        StandaloneStateSaver saver { *holder };

        NewProjectAudioProcessor& processor() { return *dynamic_cast<NewProjectAudioProcessor*> (holder->processor.get()); }

        void setParameter (const char* id, float normalised)
        {
            processor().parameters.getParameter (id)->setValueNotifyingHost (normalised);
        }

        float parameter (const char* id) { return processor().parameters.getParameter (id)->getValue(); }

        // What the saver's timer does once a second, then what the settings' timer does a few seconds after a
        // change: driven here rather than waited for.
        bool saveAsWhileOpen()
        {
            saver.putIntoSettings();
            return settings.saveIfChanged();
        }
    };

    juce::String saveFailureText (const juce::String& reason, const juce::File& file)
    {
        return juce::String (juce::CharPointer_UTF8 ("Settings not saved \xe2\x80\x94 ")) + reason + "\n"
             + file.getFullPathName() + "\nSaved again at the next change";
    }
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

// JUCE's holder writes the state only at quit. While the window is open a change reaches the file within seconds,
// so a kill or a crash loses at most those seconds, and a second tick without a change writes nothing.
TEST (VastrinStandaloneSettings, AChangeIsInTheFileWhileTheWindowIsOpenAndTheNextStartRestoresIt)
{
    const fixtures::ScopedTempHome home;
    const auto file = options.getDefaultFile();
    juce::MemoryBlock whenKilled;

    {
        Standalone run;
        ASSERT_TRUE (run.saveAsWhileOpen());
        const auto before = settingsfiles::readSettings (file).values;
        ASSERT_TRUE (before.containsKey ("filterState"));

        run.setParameter (VastrinParameters::mix, 0.25f);
        run.setParameter (VastrinParameters::phaseInvert, 1.0f);
        run.processor().setInstanceLinkName ("Kit B");
        run.holder->getMuteInputValue().setValue (false);

        run.saver.putIntoSettings();
        EXPECT_TRUE (run.settings.needsToBeSaved());
        ASSERT_TRUE (run.settings.saveIfChanged());

        const auto after = settingsfiles::readSettings (file).values;
        EXPECT_NE (after["filterState"], before["filterState"]);
        EXPECT_EQ (after["shouldMuteInput"], "0");

        // Nothing changed since: nothing to write.
        run.saver.putIntoSettings();
        EXPECT_FALSE (run.settings.needsToBeSaved());

        // The file as a kill now would leave it: the quit below saves again, which a kill never does.
        ASSERT_TRUE (file.loadFileAsData (whenKilled));
    }

    ASSERT_TRUE (file.replaceWithData (whenKilled.getData(), whenKilled.getSize()));

    Standalone next;
    EXPECT_NEAR (next.parameter (VastrinParameters::mix), 0.25f, 1.0e-6f);
    EXPECT_EQ (next.parameter (VastrinParameters::phaseInvert), 1.0f);
    EXPECT_EQ (next.processor().getInstanceLinkName(), "Kit B");
    EXPECT_FALSE ((bool) next.holder->getMuteInputValue().getValue());
}

// The saver's tick: what the processor tells a host of (a parameter, the samples, the matrix) is put into the
// settings by the next tick, what it tells no host of (the instance's name) within a few ticks, and the processor
// that "Reset to default state" makes in place of the old one is followed.
TEST (VastrinStandaloneSettings, EachTickPutsWhatChangedIntoTheSettings)
{
    const fixtures::ScopedTempHome home;
    Standalone run;
    ASSERT_TRUE (run.saveAsWhileOpen());

    const auto tickUntilAChange = [&run]
    {
        for (int tick = 0; tick < StandaloneStateSaver::ticksBetweenWholeLooks; ++tick)
        {
            run.saver.timerCallback();

            if (run.settings.needsToBeSaved())
                return tick + 1;
        }

        return 0;
    };

    run.setParameter (VastrinParameters::mix, 0.4f);
    EXPECT_EQ (tickUntilAChange(), 1);
    ASSERT_TRUE (run.settings.saveIfChanged());

    run.holder->getMuteInputValue().setValue (false);
    EXPECT_EQ (tickUntilAChange(), 1);
    ASSERT_TRUE (run.settings.saveIfChanged());

    run.processor().setInstanceLinkName ("Kit C");
    EXPECT_GT (tickUntilAChange(), 0);
    ASSERT_TRUE (run.settings.saveIfChanged());
    EXPECT_EQ (tickUntilAChange(), 0) << "nothing changed, nothing to write";

    // As JUCE's window resets: the old processor and its saved state go, a new one comes.
    run.holder->stopPlaying();
    run.holder->deletePlugin();
    run.settings.removeValue ("filterState");
    run.holder->createPlugin();
    run.holder->startPlaying();
    EXPECT_EQ (tickUntilAChange(), 1);
    EXPECT_TRUE (run.settings.containsKey ("filterState"));
    ASSERT_TRUE (run.settings.saveIfChanged());

    run.setParameter (VastrinParameters::mix, 0.9f);
    EXPECT_EQ (tickUntilAChange(), 1);
}

// ~/.config a link to a stick or a second disk that is not mounted: no save can make the folder, and the window says
// so as it opens, for the program's settings and for the UI settings beside them, instead of losing them at quit.
TEST (VastrinStandaloneSettings, AConfigurationFolderOnADriveThatIsNotMountedIsHeldOverTheMatrixAtStart)
{
    const fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;
    settingsfiles::takeSaveFailures();

    const auto stick = home.get().getChildFile ("stick");
    ASSERT_EQ (::symlink ("stick/config", home.get().getChildFile (".config").getFullPathName().toRawUTF8()), 0);
    const juce::String reason = "its folder does not exist (a drive that is not mounted?)";

    Standalone run;
    NewProjectAudioProcessorEditor editor (run.processor());
    EXPECT_TRUE (editor.matrixStatusOverlay.held);
    EXPECT_EQ (editor.matrixStatusOverlay.text, saveFailureText (reason, options.getDefaultFile()));

    const auto uiSettings = run.processor().getUiSettingsFile();
    EXPECT_TRUE (editor.matrixStatusOverlay.heldTexts.contains (saveFailureText (reason, uiSettings)));

    // A change fails to be written as it was said; it is not said again, and nothing is made where the link leads.
    run.setParameter (VastrinParameters::mix, 0.5f);
    EXPECT_FALSE (run.saveAsWhileOpen());
    EXPECT_TRUE (settingsfiles::takeSaveFailures().empty());
    EXPECT_FALSE (stick.exists());
}

// A change the disk cannot take is said within seconds, in the window, not lost unsaid at quit.
TEST (VastrinStandaloneSettings, AChangeThatCannotBeWrittenIsSaidWhileTheWindowIsOpen)
{
    struct Case
    {
        const char* name;
        juce::String reason;
    };

    const Case cases[] {
        { "a file-size limit", "the file would be larger than allowed" },
        { "a full disk", "the disk is full" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fullDisk = juce::String (c.name) == "a full disk";
        const fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        settingsfiles::takeSaveFailures();

        const auto config = home.get().getChildFile (".config");
        ASSERT_TRUE (config.createDirectory());
        std::unique_ptr<fixtures::ScopedFullDisk> disk;

        if (fullDisk)
        {
            disk = std::make_unique<fixtures::ScopedFullDisk> (config);

            if (! disk->isMounted())
                continue;   // no small file system can be mounted here (needs root)
        }

        Standalone run;
        NewProjectAudioProcessorEditor editor (run.processor());
        ASSERT_TRUE (run.saveAsWhileOpen());
        EXPECT_FALSE (editor.matrixStatusOverlay.visible);

        std::unique_ptr<fixtures::ScopedFileSizeLimit> limit;

        if (fullDisk)
            disk->fill();
        else
            limit = std::make_unique<fixtures::ScopedFileSizeLimit> (16);

        run.setParameter (VastrinParameters::mix, 0.75f);
        EXPECT_FALSE (run.saveAsWhileOpen());
        limit = nullptr;

        editor.timerCallback();
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (editor.matrixStatusOverlay.text, saveFailureText (c.reason, options.getDefaultFile()));
    }
}
