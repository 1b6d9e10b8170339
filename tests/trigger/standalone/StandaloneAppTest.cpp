#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "FakeEditorEnvironment.h"
#include "ExfatMount.h"
#include "ForkedChild.h"
#include "NoFileLocks.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"
#include "engine/Parameters.h"
#include "platform/FileLock.h"
#include "standalone/KeptWindowStates.h"
#include "standalone/StandaloneStateSaver.h"
#include "WriteLimits.h"

#include <iostream>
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

        // As the user moves a knob: inside its gesture.
        void setParameter (const char* id, float normalised)
        {
            auto* parameter = processor().parameters.getParameter (id);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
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

    // The plug-in's state as 5e8817e's standalone program saved it (version 4) after PHASE was switched on.
    const char* const stateOf5e8817e =
        "1706.VMjLgDpA...O+fWarAhckI2bo8la8HRLt.iHfTlai8FYo41Y8HRUTYTK3HxO9.BOPEjTA0TQTUjTSAxbkwVYiQWYjMUXsAGakYTZrU1"
        "b8HhHfvVXyQGQoIWYiQ2axkWOhHBHyEVavwVYAUGcuQkbo0VOh.iHfLWXsAGakETcz8FTnE1bk0iHwHBHsEFcxkFdSQWXzUlUkI2bo8la8HB"
        "Mh.RZtMGcg41XkwTZtsVRj0iH4TzL2bSN3PTP2biPDIyLxHBHo41bzElaiUFSo41ZNEVak0iHI4zTT0BQxLiLh.RcoM0XgwVYPIWYyUFc8HB"
        "Lh.xbkwVYiQWYjkjayQWXtMVYLklaqkDYy0iHh3COPEjTA0DHoQVOhHVdvE1byIBH1EFa0UVOh.iKvHxK9vCTAIUPMARZj0iHjUFcgkFah.h"
        "cgwVck0iHv3RMh7hO7.UPRETSfjFY8HRZtAWczcTXo4lHfXWXrUWY8HBLt.iHu3COPEjTA0DHoQVOhjlavUGcHAkQh.hcgwVck0iH0biK4jS"
        "N4jiMwfSMy.iL2LiHu3COPEjTA0DHoQVOhjlavUGcLAkQh.hcgwVck0iHx.CLv.iKvHxK9vCTAIUPMARZj0iHo41bzElaiUFSo41ZE4VXhwV"
        "Yh.hcgwVck0iHv3BLh7hO7.UPRETSfjFY8HRZtMGcg41XkwTZtsVSuQVYh.hcgwVck0iHw3BLh7hO7.UPRETSfjFY8HRZtMGcg41XkwTZts1"
        "Uo4FYucWSyIBH1EFa0UVOhDCMt.iHu3COPEjTA0DHoQVOhvVY1UFao41Yh.hcgwVck0iHv3BLh7hO7.UPRETSfjFY8HBaoYWYM8FYkIBH1EF"
        "a0UVOh.iKvHxK9vCTAIUPMARZj0iHskFdh.hcgwVck0iHw3BLh7hO7.UPRETSfjFY8Hxa0QGb0QmHfXWXrUWY8HBLt.iHu3COPEjTA0DHoQV"
        "Oh.GZgMWYI4lckIGch.hcgwVck0iHw3BLh7hO7.UPRETSfjFY8HhbkQmboc1YkImHfXWXrUWY8HRL03BLh7hO7.UPRETSfjFY8Hhbx0zajUl"
        "HfXWXrUWY8HBLt.iHu3COPEjTA0DHoQVOhHmbRU1bkQmHfXWXrUWY8HRLt.iHu3COPEjTA0DHoQVOhLWYtMWZzklcoQWdh.hcgwVck0iHv3B"
        "Mv.CLv.CLvTSN1.CM1PSMh7hO7.UPRETSfjFY8HxboQVYigVXo41QgQWYh.hcgwVck0iHv3BLh7hO7.UPRETSfjFY8Hhckw1aikFc4MTcxYW"
        "Yh.hcgwVck0iHv3BLh7hO7.UPRETSfjFY8Hhckw1aikFc4IUXtcVYE4FYh.hcgwVck0iHw3BLh7hO7.UPRETSfjFY8Hhckw1aikFc4IUXtcV"
        "YSQWXxQmHfXWXrUWY8HBLt.iHu3COsEFcxkFdSQWXzUFHgMFcoYWYSw1az0iHvHhO7LGauQGHo4FYkgWOh.iHfz1ajUVOh.iHf.mbo8lboQW"
        "d8HBLh.hckw1aikFc4IUXtcVYSQWXxQWOh.iKvHBH1UFauMVZzkmTg41YkUjaj0iHw3BLh.Ra0QWYj0iHvHhO7LGcgQWYf3VXsUVOhDVcz8l"
        "Hu3COyQWXzUFHtEVak0iHsEla0EFah7hO77xbr8Fc9vybr8FcfjlajUFd8HRLh.RauQVY8HBLh.Bbxk1axkFc40iHvHBH1UFauMVZzkmTg41"
        "YkMEcgIGc8HBLt.iHfXWYr81XoQWdRElamUVQtQVOhDiKvHBHsUGckQVOh.iH9vybzEFckAhag0VY8HRX0Q2ah7hO7LGcgQWYf3VXsUVOhzV"
        "XtUWXrIxK9vyKyw1az4COyw1azARZtQVY30iHxHBHs8FYk0iHvHBHvIWZuIWZzkWOh.iHfXWYr81XoQWdRElamU1TzElbz0iHv3BLh.hckw1"
        "aikFc4IUXtcVYE4FY8HRLt.iHfzVczUFY8HBLh3COyQWXzUFHtEVak0iHgUGcuIxK9vybzEFckAhag0VY8HRag4VcgwlHu3COuLGauQmO7LG"
        "auQGHo4FYkgWOhLiHfz1ajUVOh.iHf.mbo8lboQWd8HBLh.hckw1aikFc4IUXtcVYSQWXxQWOh.iKvHBH1UFauMVZzkmTg41YkUjaj0iHw3B"
        "Lh.Ra0QWYj0iHvHhO7LGcgQWYf3VXsUVOhDVcz8lHu3COyQWXzUFHtEVak0iHsEla0EFah7hO77xbr8Fc9vyKsEFcxkFdSQWXzUlO77BTAIU"
        "PMUDUEI0T9..";

    // The ticks of a window's timer in a few seconds.
    constexpr int fewTicks = 5;

    // Two windows on one home ask about the plug-in's state as the program does; a conflict only opens here (the
    // question itself is the program's).
    void askAboutTheState (settingsfiles::SettingsFile& settings)
    {
        settings.keysAskedAbout = { "filterState" };
        settings.onConflict = [] (const juce::StringArray&) {};
    }

    juce::String savedState() { return settingsfiles::readSettings (options.getDefaultFile()).values["filterState"]; }

    // What a start that shows its window says of the last ends, each box read by its user: the notes go.
    keptwindowstates::Notes takeNotes (settingsfiles::SettingsFile& settings)
    {
        auto notes = keptwindowstates::findNotes (settings);

        for (auto* found : { &notes.keptNotes, &notes.keptUnsavedNotes, &notes.lostNotes, &notes.lostUnsavedNotes })
            found->said();

        return notes;
    }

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
        // Nobody changed anything yet: the defaults it made are no state of the user's.
        EXPECT_FALSE (settingsfiles::readSettings (file).values.containsKey ("filterState"));

        run.setParameter (VastrinParameters::mix, 0.25f);
        run.setParameter (VastrinParameters::phaseInvert, 1.0f);
        run.processor().setInstanceLinkName ("Kit B");
        run.holder->getMuteInputValue().setValue (false);

        run.saver.putIntoSettings();
        EXPECT_TRUE (run.settings.needsToBeSaved());
        ASSERT_TRUE (run.settings.saveIfChanged());

        const auto after = settingsfiles::readSettings (file).values;
        EXPECT_TRUE (after.containsKey ("filterState"));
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

// The saver's tick: every change the processor tells a host of (a parameter, the name, the kit, the UI scale of a
// window its user changed) is put into the settings by the next tick, and the processor that "Reset to default state"
// makes in place of the old one is followed.
TEST (VastrinStandaloneSettings, EachTickPutsWhatChangedIntoTheSettings)
{
    const fixtures::ScopedTempHome home;
    Standalone run;
    ASSERT_TRUE (run.saveAsWhileOpen());

    const auto tickUntilAChange = [&run]
    {
        for (int tick = 0; tick < fewTicks; ++tick)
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
    EXPECT_EQ (tickUntilAChange(), 1);
    ASSERT_TRUE (run.settings.saveIfChanged());
    EXPECT_EQ (run.saver.getEdits().describe(), "the knobs and the instance's name");

    run.processor().setUiScalePreset (1);
    EXPECT_EQ (tickUntilAChange(), 1);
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
    for (const auto& c : fixtures::writeLimits)
    {
        SCOPED_TRACE (c.name);
        const fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        settingsfiles::takeSaveFailures();

        const auto config = home.get().getChildFile (".config");
        ASSERT_TRUE (config.createDirectory());
        fixtures::ScopedWriteLimit limit (c, config);

        if (! limit.isAvailable())
            continue;   // no small file system can be mounted here (needs root)

        Standalone run;
        NewProjectAudioProcessorEditor editor (run.processor());
        ASSERT_TRUE (run.saveAsWhileOpen());
        EXPECT_FALSE (editor.matrixStatusOverlay.visible);

        limit.impose();
        run.setParameter (VastrinParameters::mix, 0.75f);
        EXPECT_FALSE (run.saveAsWhileOpen());
        limit.lift();

        editor.timerCallback();
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (editor.matrixStatusOverlay.text, saveFailureText (c.reason, options.getDefaultFile()));
    }
}

// Two windows on one home, only one changed by its user: the other writes no state of its own, whatever it made
// without anyone doing anything (a first start's own name, an earlier version's state in this version's form) and
// whatever its user did that is no edit of the kit, knobs or names (the UI scale, the slot shown) or came from
// outside (a sample whose drive went away), so it neither asks nor replaces the first one's work, while open or at
// its quit, nor makes the first one ask when that saves later.
TEST (VastrinStandaloneSettings, AWindowNobodyChangedWritesNoStateOverTheOthers)
{
    enum class Start { firstUse, earlierRelease, kit };
    enum class Done { nothing, uiScale, slotShown, driveGone };

    struct Case
    {
        const char* name;
        Start start;
        Done done;
    };

    const Case cases[] {
        { "a first use", Start::firstUse, Done::nothing },
        { "5e8817e's state, the first start after an upgrade", Start::earlierRelease, Done::nothing },
        { "the UI scale chosen", Start::firstUse, Done::uiScale },
        { "another slot shown", Start::kit, Done::slotShown },
        { "the drive of the kit's sample gone", Start::kit, Done::driveGone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        const auto drive = home.get().getChildFile ("drive");
        const auto sample = drive.getChildFile ("kick_v1.wav");

        if (c.start == Start::earlierRelease)
        {
            juce::StringPairArray values;
            values.set ("filterState", stateOf5e8817e);
            ASSERT_TRUE (settingsfiles::writeSettings (options.getDefaultFile(), values));
        }
        else if (c.start == Start::kit)
        {
            ASSERT_TRUE (drive.createDirectory());
            ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 4410, 44100.0, 0.8f, 0.05), 44100.0));
            Standalone first;
            ASSERT_TRUE (first.processor().loadSampleSetIntoActiveSlot ({ sample }, nullptr, drive.getFullPathName()));
            ASSERT_TRUE (first.saveAsWhileOpen());
        }

        const auto stateAtStart = savedState();
        Standalone worked, untouched;
        askAboutTheState (worked.settings);
        askAboutTheState (untouched.settings);

        // The untouched window's user does what is no edit; both look at their state as their timers do.
        {
            NewProjectAudioProcessorEditor editor (untouched.processor());

            if (c.done == Done::uiScale)
                editor.chooseUiScalePreset (2);
            else if (c.done == Done::slotShown)
                editor.handleMatrixSlotClicked (2);
            else if (c.done == Done::driveGone)
            {
                ASSERT_TRUE (drive.deleteRecursively());
            }

            for (auto* run : { &worked, &untouched })
                for (int tick = 0; tick < fewTicks; ++tick)
                    run->saver.timerCallback();
        }

        ASSERT_TRUE (untouched.settings.saveIfChanged());
        EXPECT_EQ (savedState(), stateAtStart) << "the untouched window wrote the state it made";
        EXPECT_FALSE (untouched.saver.isTouched());

        // The other changes PHASE and saves later: nothing to ask about.
        worked.setParameter (VastrinParameters::phaseInvert, 1.0f);
        ASSERT_TRUE (worked.saveAsWhileOpen());
        EXPECT_FALSE (worked.settings.hasOpenConflict());
        const auto work = savedState();
        ASSERT_NE (work, stateAtStart);

        for (int tick = 0; tick < fewTicks; ++tick)
            untouched.saver.timerCallback();

        EXPECT_TRUE (untouched.saveAsWhileOpen());
        EXPECT_FALSE (untouched.settings.hasOpenConflict());
        EXPECT_EQ (savedState(), work);

        // Its quit (the program's shutdown: the state put in, the settings saved as they go).
        untouched.saver.putIntoSettings();
        EXPECT_TRUE (untouched.settings.saveBeforeClosing());
        EXPECT_TRUE (untouched.settings.getUnwrittenConflicts().isEmpty());
        EXPECT_EQ (savedState(), work);

        // The kit stays as the other window left it, PHASE on.
        Standalone next;
        EXPECT_EQ (next.parameter (VastrinParameters::phaseInvert), 1.0f);
        if (c.start == Start::kit)
        {
            bool kept = false;
            for (int column = 0; column < NewProjectAudioProcessor::matrixVelocityColumns; ++column)
                for (int row = 0; row < NewProjectAudioProcessor::matrixRoundRobinRows; ++row)
                    kept = kept || next.processor().getCellInfo (0, column, row).file == sample;
            EXPECT_TRUE (kept) << "the kit's sample is gone from the saved state";
        }
    }
}

// Both changed the kit: the second asks, and until answered the file keeps the first one's. Taking the
// other's state in ("Keep the other's") leaves nothing of this window's to write. A quit that cannot ask keeps
// this window's state in a file of its own beside the settings, which loads as JUCE's "Load a saved state..."
// loads a file, and the next start says where it is, once. So too where ~/.config is on exFAT (through FUSE),
// which has neither hard links nor a rename that replaces nothing.
TEST (VastrinStandaloneSettings, AStateTheOthersKeepsOutOfTheFileIsKeptBesideItAndSaidAtTheNextStart)
{
    for (const auto onExfat : { false, true })
    {
        SCOPED_TRACE (onExfat ? "~/.config on exFAT" : "~/.config in the home folder");
        const fixtures::ScopedTempHome home;
        std::unique_ptr<fixtures::ScopedExfatMount> exfat;

        if (onExfat)
        {
            exfat = std::make_unique<fixtures::ScopedExfatMount> (home.get());

            if (! exfat->isMounted())
            {
                std::cout << "exFAT skipped: " << exfat->skipReason() << "\n";
                continue;
            }

            ASSERT_EQ (::symlink ("mount", home.get().getChildFile (".config").getFullPathName().toRawUTF8()), 0);
        }

        const auto settingsFile = options.getDefaultFile();
        juce::File kept;

        {
            Standalone first, second;
            askAboutTheState (first.settings);
            askAboutTheState (second.settings);

            first.setParameter (VastrinParameters::phaseInvert, 1.0f);
            ASSERT_TRUE (first.saveAsWhileOpen());
            const auto firstsWork = savedState();

            second.setParameter (VastrinParameters::rrMode, 1.0f);
            EXPECT_FALSE (second.saveAsWhileOpen());
            EXPECT_TRUE (second.settings.hasOpenConflict());
            // The note of what the window changed goes with its state.
            EXPECT_EQ (second.settings.getUnwrittenConflicts(), juce::StringArray ("filterState", StandaloneStateSaver::editsKey));
            EXPECT_EQ (savedState(), firstsWork);

            // Not now, then the end nobody can answer.
            second.settings.postponeConflict();
            second.saver.putIntoSettings();
            EXPECT_FALSE (second.settings.saveBeforeClosing());
            ASSERT_TRUE (second.settings.getUnwrittenConflicts().contains ("filterState"));
            const auto outcome = keptwindowstates::keepAside (second.settings, settingsFile, second.settings.getValue ("filterState"));
            ASSERT_TRUE (outcome.wasKept()) << outcome.failure;
            kept = outcome.file;
            ASSERT_TRUE (kept.existsAsFile());
            EXPECT_EQ (kept.getParentDirectory(), settingsFile.getParentDirectory());
            second.settings.saveBeforeClosing();
            EXPECT_EQ (savedState(), firstsWork) << "the other window's work was replaced";

            // A second one kept in the same second takes a name of its own.
            const auto another = keptwindowstates::keepAside (first.settings, settingsFile, firstsWork);
            EXPECT_TRUE (another.file.existsAsFile());
            EXPECT_NE (another.file, kept);
            ASSERT_TRUE (another.file.deleteFile());
        }

        // What JUCE's "Load a saved state..." does with the file.
        {
            Standalone loaded;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (kept.loadFileAsData (bytes));
            loaded.processor().setStateInformation (bytes.getData(), (int) bytes.getSize());
            EXPECT_EQ (loaded.parameter (VastrinParameters::rrMode), 1.0f);
            EXPECT_EQ (loaded.parameter (VastrinParameters::phaseInvert), 0.0f);
        }

        // The next start: said once, with the file's place; the one whose file is gone is not said.
        {
            Standalone next;
            EXPECT_EQ (next.parameter (VastrinParameters::phaseInvert), 1.0f);
            const auto said = takeNotes (next.settings);
            ASSERT_EQ (said.kept.size(), 1);
            EXPECT_TRUE (said.lost.isEmpty());
            EXPECT_EQ (said.kept[0], kept);
            EXPECT_TRUE (keptwindowstates::describe (said.kept).contains (kept.getFullPathName()));
            EXPECT_TRUE (takeNotes (next.settings).isEmpty());
        }

        Standalone later;
        EXPECT_TRUE (takeNotes (later.settings).isEmpty());
        EXPECT_TRUE (kept.existsAsFile()) << "the kept state is the user's to remove";
    }
}

// The same end where no file can be made beside the settings (a full disk, a file-size limit): the ending window
// is told why, nothing is left half-written there, and the loss is noted, so that once the settings can be written
// again the next start says it, once.
TEST (VastrinStandaloneSettings, AStateThatCannotBeKeptIsSaidAtTheQuitAndAtTheNextStart)
{
    for (const auto& c : fixtures::writeLimits)
    {
        SCOPED_TRACE (c.name);
        const fixtures::ScopedTempHome home;
        const auto config = home.get().getChildFile (".config");
        ASSERT_TRUE (config.createDirectory());
        fixtures::ScopedWriteLimit limit (c, config);

        if (! limit.isAvailable())
            continue;   // no small file system can be mounted here (needs root)

        const auto settingsFile = options.getDefaultFile();

        {
            Standalone first, second;
            askAboutTheState (first.settings);
            askAboutTheState (second.settings);

            first.setParameter (VastrinParameters::phaseInvert, 1.0f);
            ASSERT_TRUE (first.saveAsWhileOpen());
            const auto firstsWork = savedState();
            second.setParameter (VastrinParameters::rrMode, 1.0f);
            EXPECT_FALSE (second.saveAsWhileOpen());
            second.settings.postponeConflict();
            second.saver.putIntoSettings();
            EXPECT_FALSE (second.settings.saveBeforeClosing());
            const auto filesBefore = config.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

            limit.impose();
            const auto outcome = keptwindowstates::keepAside (second.settings, settingsFile, second.settings.getValue ("filterState"));
            limit.lift();

            EXPECT_FALSE (outcome.wasKept());
            EXPECT_EQ (outcome.failure, c.reason);
            EXPECT_TRUE (keptwindowstates::describeNotKept (settingsFile, outcome.failure).contains (c.reason));

            // Nothing half-written: only what was there before.
            EXPECT_EQ (config.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(),
                       filesBefore.size());

            // Room again: the note is written with the settings; the other window's work stays.
            second.settings.saveBeforeClosing();
            EXPECT_EQ (savedState(), firstsWork);
        }

        {
            Standalone next;
            const auto said = takeNotes (next.settings);
            EXPECT_TRUE (said.kept.isEmpty());
            ASSERT_EQ (said.lost, juce::StringArray (c.reason));
            EXPECT_TRUE (keptwindowstates::describeLost (said.lost).contains (c.reason));
        }

        Standalone later;
        EXPECT_TRUE (takeNotes (later.settings).isEmpty());
    }
}

// A window quitting while another program holds the settings file's lock past the wait (the other window's save on
// a slow disk): its closing save writes nothing and reports nothing saved, its state is kept beside the settings,
// and the holder's save then lands whole. The next start says where the state is, once, and the file loads it.
TEST (VastrinStandaloneSettings, AWindowQuittingWhileTheLockIsHeldKeepsItsStateBesideTheSettings)
{
    const fixtures::ScopedTempHome home;
    const auto settingsFile = options.getDefaultFile();
    juce::File kept;

    {
        Standalone quitting;
        quitting.setParameter (VastrinParameters::rrMode, 1.0f);
        quitting.saver.putIntoSettings();

        const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (settingsFile));
        ASSERT_TRUE (held.isHeld());

        // The program's end (keepUnwrittenState): saved, or kept where the lock stayed held.
        EXPECT_FALSE (quitting.settings.saveBeforeClosing());
        ASSERT_TRUE (quitting.settings.wasLockedOut());
        ASSERT_TRUE (quitting.settings.getUnsavedKeys().contains ("filterState"));
        const auto outcome = keptwindowstates::keepAside (quitting.settings, settingsFile, quitting.settings.getValue ("filterState"),
                                                          keptwindowstates::Cause::lockHeld);
        ASSERT_TRUE (outcome.wasKept()) << outcome.failure;
        kept = outcome.file;
        EXPECT_FALSE (quitting.settings.saveBeforeClosing());

        // The holder's save.
        juce::StringPairArray theirs;
        theirs.set ("filterState", stateOf5e8817e);
        ASSERT_TRUE (settingsfiles::writeSettings (settingsFile, theirs));
    }

    EXPECT_EQ (savedState(), juce::String (stateOf5e8817e)) << "the quitting window wrote over the holder's save";

    {
        Standalone next;
        const auto said = takeNotes (next.settings);
        EXPECT_TRUE (said.kept.isEmpty());
        EXPECT_TRUE (said.lost.isEmpty());
        ASSERT_EQ (said.keptUnsaved.size(), 1);
        EXPECT_EQ (said.keptUnsaved[0], kept);
        EXPECT_TRUE (keptwindowstates::describeUnsaved (said.keptUnsaved).contains (kept.getFullPathName()));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (kept.loadFileAsData (bytes));
        next.processor().setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (next.parameter (VastrinParameters::rrMode), 1.0f);
    }

    Standalone later;
    EXPECT_TRUE (takeNotes (later.settings).isEmpty());
}

// Where the home has no locks (flock failing as on an NFS home whose lock daemon does not answer), the notes of the
// last ends (kept files, a state lost, and an earlier release's note in the settings file) are said by the next
// start and by no later one.
TEST (VastrinStandaloneSettings, WithoutFileLocksEachNoteIsSaidOnce)
{
    for (const auto lockError : { ENOLCK, EOPNOTSUPP })
    {
        SCOPED_TRACE ("flock failing with " + juce::String (lockError));
        const fixtures::ScopedTempHome home;
        const fixtures::ScopedNoFileLocks noLocks (lockError);
        const auto settingsFile = options.getDefaultFile();
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

        const auto earlier = settingsFile.getSiblingFile ("Vastrin window state kept earlier.state");
        ASSERT_TRUE (earlier.replaceWithText ("state"));
        juce::StringPairArray values;
        values.set ("filterState", stateOf5e8817e);
        values.set ("keptWindowState:" + earlier.getFileName(), earlier.getFullPathName());
        ASSERT_TRUE (settingsfiles::writeSettings (settingsFile, values));

        juce::Array<juce::File> keptNow;
        {
            juce::PropertySet ending;
            const auto state = juce::MemoryBlock ("a state", 7).toBase64Encoding();
            for (const auto cause : { keptwindowstates::Cause::otherWindowsSave, keptwindowstates::Cause::lockHeld })
            {
                const auto outcome = keptwindowstates::keepAside (ending, settingsFile, state, cause);
                ASSERT_TRUE (outcome.wasKept()) << outcome.failure;
                keptNow.add (outcome.file);
            }
            EXPECT_FALSE (keptwindowstates::keepAside (ending, settingsFile, "!").wasKept());
            EXPECT_FALSE (keptwindowstates::keepAside (ending, settingsFile, "", keptwindowstates::Cause::lockHeld).wasKept());
            EXPECT_TRUE (ending.getAllProperties().getAllKeys().isEmpty()) << "a note went into the settings";
        }

        {
            Standalone next;
            const auto said = takeNotes (next.settings);
            auto keptSaid = said.kept;
            keptSaid.sort();
            juce::Array<juce::File> keptExpected ({ keptNow[0], earlier });
            keptExpected.sort();
            EXPECT_EQ (keptSaid, keptExpected);
            EXPECT_EQ (said.keptUnsaved, juce::Array<juce::File> (keptNow[1]));
            EXPECT_EQ (said.lost, juce::StringArray ("its state could not be read"));
            EXPECT_EQ (said.lostUnsaved, juce::StringArray ("its state could not be read"));
            EXPECT_TRUE (keptwindowstates::describeLostUnsaved (said.lostUnsaved).contains ("could not be read"));
        }

        Standalone later;
        EXPECT_TRUE (takeNotes (later.settings).isEmpty()) << "said again";
        EXPECT_EQ (savedState(), juce::String (stateOf5e8817e));
    }
}

// A home copied to another path (a new machine, a renamed user): the notes name the kept files under the old
// home's path, and the files of those names beside the settings are the ones said; one gone from both is not.
TEST (VastrinStandaloneSettings, AKeptStateIsSaidInACopiedHome)
{
    const fixtures::ScopedTempHome home;
    const auto settingsFile = options.getDefaultFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    const auto kept = settingsFile.getSiblingFile ("Vastrin window state kept 2026-12-01 10-00-00.state");
    ASSERT_TRUE (kept.replaceWithText ("state"));
    const juce::String oldHome ("/home/before-the-copy/.config/");

    ASSERT_TRUE (settingsnotes::leave (settingsFile, "keptWindowState:" + kept.getFileName(), oldHome + kept.getFileName()));
    ASSERT_TRUE (settingsnotes::leave (settingsFile, "keptWindowStateUnsaved:gone.state", oldHome + "gone.state"));

    {
        Standalone next;
        const auto said = takeNotes (next.settings);
        EXPECT_EQ (said.kept, juce::Array<juce::File> (kept));
        EXPECT_TRUE (said.keptUnsaved.isEmpty());
        EXPECT_TRUE (keptwindowstates::describe (said.kept).contains (kept.getFullPathName()));
    }

    Standalone later;
    EXPECT_TRUE (takeNotes (later.settings).isEmpty());
}

// Two windows starting at once over the notes of 20 kept files: each file is said by one window alone, decided
// by what the settings file holds under its lock, not by which started first.
TEST (VastrinStandaloneSettings, TwoStartsAtOnceSayEachKeptFileOnce)
{
    constexpr int keptFiles = 20;
    const fixtures::ScopedTempHome home;
    const auto settingsFile = options.getDefaultFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        juce::StringPairArray values;
        values.set ("filterState", stateOf5e8817e);

        for (int i = 0; i < keptFiles; ++i)
        {
            const auto file = settingsFile.getSiblingFile ("Vastrin window state kept " + juce::String (round) + " " + juce::String (i) + ".state");
            ASSERT_TRUE (file.replaceWithText ("state " + juce::String (i)));
            values.set ("keptWindowState:" + file.getFileName(), file.getFullPathName());
        }

        ASSERT_TRUE (settingsfiles::writeSettings (settingsFile, values));

        // Each start reads the settings first, as the program does, then takes its notes.
        fixtures::Gate go;
        const auto start = [&go, &home] (const char* saidTo)
        {
            return [&go, &home, saidTo]
            {
                settingsfiles::SettingsFile settings (options);

                if (! go.waitUntilOpen())
                    return 2;

                juce::StringArray said;
                for (const auto& file : takeNotes (settings).kept)
                    said.add (file.getFullPathName());

                return home.get().getChildFile (saidTo).replaceWithText (said.joinIntoString ("\n")) ? 0 : 3;
            };
        };

        fixtures::ForkedChild a (start ("said-a")), b (start ("said-b"));
        go.open();
        ASSERT_EQ (a.wait(), 0);
        ASSERT_EQ (b.wait(), 0);

        juce::StringArray said;
        for (const auto* name : { "said-a", "said-b" })
            said.addLines (home.get().getChildFile (name).loadFileAsString());
        said.removeEmptyStrings();

        EXPECT_EQ (said.size(), keptFiles) << said.joinIntoString (", ");
        said.removeDuplicates (false);
        EXPECT_EQ (said.size(), keptFiles);

        // Taken out of the file; the rest of it stays.
        const auto onFile = settingsfiles::readSettings (settingsFile).values;
        EXPECT_EQ (onFile.size(), 1);
        EXPECT_EQ (onFile["filterState"], juce::String (stateOf5e8817e));
    }
}

// The program has no project: its UI scale is the one chosen last (kept in the UI settings file), which a window
// that changed nothing else never wrote into its state, not the older one the saved state holds.
TEST (VastrinStandaloneSettings, TheUiScaleIsTheOneChosenLastNotTheSavedStates)
{
    const fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;

    {
        Standalone first;
        first.setParameter (VastrinParameters::mix, 0.3f);
        ASSERT_TRUE (first.saveAsWhileOpen());
    }

    {
        Standalone second;
        NewProjectAudioProcessorEditor editor (second.processor());
        editor.chooseUiScalePreset (2);
        second.saver.putIntoSettings();
        EXPECT_FALSE (second.saver.isTouched());
    }

    // A new process.
    NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (0);
    Standalone next;
    EXPECT_NEAR (next.parameter (VastrinParameters::mix), 0.3f, 1.0e-6f);
    EXPECT_EQ (NewProjectAudioProcessor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (next.processor().uiScalePresetIndex.load(), 2);
}

// Both windows' users changed something: the question says what each changed. The other window's part is read from
// the note it saved beside its state, trusted only while it describes that state (an earlier version writes the state
// alone, leaving an older note beside it); a later version's note is read for the words this one knows.
TEST (VastrinStandaloneSettings, TheQuestionSaysWhatEachWindowChanged)
{
    const fixtures::ScopedTempHome home;
    Standalone first, second;
    askAboutTheState (first.settings);
    askAboutTheState (second.settings);

    first.setParameter (VastrinParameters::mix, 0.3f);
    first.processor().setInstanceLinkName ("Overheads");
    ASSERT_TRUE (first.saveAsWhileOpen());

    second.processor().setSelectedInstanceLinkIds ({ first.processor().instanceLinkId.load() });
    EXPECT_FALSE (second.saveAsWhileOpen());
    ASSERT_TRUE (second.settings.hasOpenConflict());

    const auto othersState = second.settings.getConflictingValue ("filterState");
    const auto othersNote = second.settings.getConflictingValue (StandaloneStateSaver::editsKey);
    EXPECT_EQ (othersState, savedState());
    EXPECT_EQ (StandaloneStateSaver::describeConflict (second.saver.getEdits(), othersNote, othersState),
               "Another Vastrin window has saved its kit, knobs and names since this window read them; it changed the "
               "knobs and the instance's name.\nThis window changed the links.\n\nReplace them with this window's? Or "
               "keep the other window's and load them here?");

    struct Case
    {
        const char* name;
        juce::String note;
        const char* saysOthers;   // empty: the other's changes are not named
    };

    const auto hash = othersNote.fromLastOccurrenceOf ("@", false, false);
    const Case cases[] {
        { "its own note", othersNote, "; it changed the knobs and the instance's name." },
        { "a later version's", "kit,presets,links@" + hash + ";rev=7", "; it changed the kit and the links." },
        { "a note of another state", "kit@" + StandaloneStateSaver::formatNote ({ true }, "other").fromLastOccurrenceOf ("@", false, false), "" },
        { "no note (an earlier version's state)", {}, "" },
        { "a damaged note", "kit,knobs", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto asked = StandaloneStateSaver::describeConflict ({ true }, c.note, othersState);
        EXPECT_EQ (asked.upToFirstOccurrenceOf ("\n", false, false),
                   juce::String ("Another Vastrin window has saved its kit, knobs and names since this window read them")
                       + (juce::String (c.saysOthers).isEmpty() ? juce::String (".") : juce::String (c.saysOthers)));
        EXPECT_TRUE (asked.contains ("\nThis window changed the kit.\n"));
    }
}

// "Keep the other's": the other window's state is loaded here and becomes this window's untouched one, so the next
// looks write nothing and ask nothing, though the loaded state comes out in another form (here: its instance id
// is taken in this process, so the window keeps its fresh id and takes the name made distinct).
TEST (VastrinStandaloneSettings, TheOtherWindowsStateTakenInIsNoChangeOfThisWindow)
{
    const fixtures::ScopedTempHome home;
    Standalone first, second;
    askAboutTheState (first.settings);
    askAboutTheState (second.settings);

    first.processor().setInstanceLinkName ("Kick mic");
    ASSERT_TRUE (first.saveAsWhileOpen());
    const auto firstsWork = savedState();

    second.setParameter (VastrinParameters::mix, 0.3f);
    EXPECT_FALSE (second.saveAsWhileOpen());
    ASSERT_TRUE (second.settings.hasOpenConflict());

    second.settings.resolveConflict (false);
    second.holder->reloadPluginState();
    second.saver.takeUntouchedState();
    EXPECT_EQ (second.processor().getInstanceLinkName(), "Kick mic 2");

    for (int tick = 0; tick < fewTicks; ++tick)
        second.saver.timerCallback();

    EXPECT_TRUE (second.settings.saveIfChanged());
    EXPECT_FALSE (second.settings.hasOpenConflict());
    EXPECT_EQ (savedState(), firstsWork);

    // Its own change after that is written.
    second.setParameter (VastrinParameters::mix, 0.6f);
    EXPECT_TRUE (second.saveAsWhileOpen());
    EXPECT_NE (savedState(), firstsWork);
}

// "Reset to default state" in a window nobody changed: the saved state goes with the processor it replaces, and
// the next tick puts the new processor's state there (a change the user asked for), not a removal alone.
TEST (VastrinStandaloneSettings, AResetOfAWindowNobodyChangedIsPutAtTheNextTick)
{
    const fixtures::ScopedTempHome home;

    {
        Standalone first;
        first.setParameter (VastrinParameters::mix, 0.2f);
        ASSERT_TRUE (first.saveAsWhileOpen());
    }

    Standalone run;
    ASSERT_TRUE (run.saveAsWhileOpen());
    EXPECT_FALSE (run.saver.isTouched());

    run.holder->stopPlaying();
    run.holder->deletePlugin();
    run.settings.removeValue ("filterState");
    run.holder->createPlugin();
    run.holder->startPlaying();

    run.saver.timerCallback();
    EXPECT_TRUE (run.settings.containsKey ("filterState"));
    ASSERT_TRUE (run.settings.saveIfChanged());
    EXPECT_NEAR (run.parameter (VastrinParameters::mix), 1.0f, 1.0e-6f);
    EXPECT_EQ (savedState(), run.settings.getValue ("filterState"));
}
