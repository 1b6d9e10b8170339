/*
 * Checks loading a user preset. The test expects the preset's state to replace the processor's and
 * every take to be cleared. A stored AUDIO_SETUP is applied to the device manager where it can be.
 * Capture slots whose input the open device cannot supply are set to None and listed in a fallback
 * report. LoadRig captures each preset from the live processor and then resets the processor, so
 * only a load can bring those settings back. The report's buttons act only once the environment
 * runs the work they post.
 */
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "CaptureTestSupport.h"
#include "editor/EditorAudioSettings.h"
#include "FakeEditorEnvironment.h"
#include "StandaloneTestSupport.h"

using namespace standalonetest;

namespace
{
    // The application on two fake interfaces, A with four inputs and B with eight.
    struct LoadRig
    {
        // The tests expect Interface A, first in the list, to be the device open at start; B, with
        // eight inputs, is there to switch to.
        LoadRig() : shell ({ makeFakeDevice ("Interface A", 4), makeFakeDevice ("Interface B", 8) }) {}

        Editor& editor() { return *shell.editor; }
        Processor& processor() { return captureProcessor(); }
        juce::AudioDeviceManager& devices() { return shell.deviceManager(); }

        // A preset of the processor's settings after `setUp`, with `audioSetup` as its AUDIO_SETUP element (none
        // when empty); the processor goes back to the factory settings afterwards.
        void addPreset (const juce::String& name, const std::function<void (Processor&)>& setUp,
                        const juce::String& audioSetup = {})
        {
            // Runs on the live processor, so createStateXml below records the change made here.
            setUp (processor());
            // An empty audioSetup gives a null setup, the form of a preset saved without an
            // AUDIO_SETUP element.
            editor().userPresets.push_back ({ name, processor().createStateXml(),
                                              audioSetup.isNotEmpty() ? juce::parseXML (audioSetup) : nullptr });
            // The factory settings become current again, so a later check of a preset value passes
            // only if the load restored it.
            processor().resetToDefaultPresetState();
            editor().applyCurrentSlotInputsToAudioDevice();
        }

        juce::String fallbackMessage()
        {
            return editor().presetFallbackDialog != nullptr ? editor().presetFallbackDialog->message : juce::String();
        }

        // Declared before shell: members are built in declaration order and destroyed in reverse,
        // so the fake environment exists for the whole life of the application and its editor.
        FakeEditorEnvironment environment;
        ApplicationWithEditor shell;
    };

    // Leaves the processor as it is, for presets that hold the factory state and differ only in
    // their audio setup.
    void noChange (Processor&) {}
}

TEST (PresetLoad, WithoutAnAudioSetupNoDeviceChangesButTheSlotsAreChecked)
{
    LoadRig rig;
    rig.addPreset ("Kit", [] (Processor& p)
    {
        // Seven columns differ from the factory value, so the matrixColumns check after the load
        // shows the state came back.
        p.setMatrixDimensions (7, 3);
        p.setCaptureSlotInput (1, 6, false);   // Interface A has four inputs
    });

    // Changes made after the preset was taken. A preset without AUDIO_SETUP must leave the buffer
    // size and the output mute alone. The take, however, must be gone after the load.
    auto setup = rig.devices().getAudioDeviceSetup();
    setup.bufferSize = 128;
    ASSERT_TRUE (rig.devices().setAudioDeviceSetup (setup, true).isEmpty());
    rig.processor().outputMuted.store (true);
    capturetest::addTake (rig.processor(), 0.3f, 0.1f, 0);

    rig.editor().loadUserPreset (0);

    const auto after = rig.devices().getAudioDeviceSetup();
    EXPECT_EQ (after.outputDeviceName, "Interface A");
    EXPECT_EQ (after.bufferSize, 128);
    EXPECT_TRUE (rig.processor().outputMuted.load());
    EXPECT_EQ (rig.processor().matrixColumns.load(), 7);
    EXPECT_EQ (rig.processor().getCaptureStats().capturedCount, 0);

    // Input 6 does not exist on the four-input device in force, so the load turns slot 1 to None,
    // clears its stereo flag and gives the report one line naming the slot.
    const auto slot = rig.processor().getCaptureSlotInfo (1);
    EXPECT_FALSE (slot.hasInput);
    EXPECT_FALSE (slot.stereo);
    EXPECT_EQ (rig.fallbackMessage(), slot.name + " input unavailable -> None");

    // The baseline equals a fresh snapshot, so the loaded preset shows as unmodified until
    // something changes.
    EXPECT_EQ (rig.editor().currentPresetName, "Kit");
    EXPECT_EQ (rig.editor().presetButton.getButtonText(), "Kit");
    EXPECT_EQ (rig.editor().flashMessage, "PRESET LOADED");
    EXPECT_EQ (rig.editor().presetBaselineSnapshot, rig.editor().createCurrentPresetSnapshotXml());
}

TEST (PresetLoad, TheStoredSetupIsAppliedAndMissingDevicesReported)
{
    LoadRig rig;
    // Preset 0 names an input device that exists and an output device that does not, with rate,
    // size and both mute flags given.
    rig.addPreset ("Other machine", noChange,
                   "<AUDIO_SETUP inputDevice=\"Interface B\" outputDevice=\"hw:USB Audio,0\" sampleRate=\"48000.0\""
                   " bufferSize=\"256\" muteInput=\"0\" outputMuted=\"1\"/>");
    // Preset 1 has an empty input name, a rate that is no number and a negative size, and
    // muteInput without outputMuted.
    rig.addPreset ("Here", noChange,
                   "<AUDIO_SETUP inputDevice=\"\" outputDevice=\"Interface B\" sampleRate=\"nonsense\" bufferSize=\"-4\""
                   " muteInput=\"1\"/>");

    rig.editor().loadUserPreset (0);
    auto setup = rig.devices().getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Interface B");
    EXPECT_EQ (setup.outputDeviceName, "Interface A") << "the missing output keeps the current one";
    EXPECT_EQ (setup.sampleRate, 48000.0);
    EXPECT_EQ (setup.bufferSize, 256);
    EXPECT_TRUE (rig.processor().outputMuted.load());
    // Only the output was missing and every slot fits, so the report holds that one line.
    EXPECT_EQ (rig.fallbackMessage(), "Output device unavailable: hw:USB Audio,0");
    // The preset's muteInput "0" reaches the standalone holder's mute-input value.
    EXPECT_FALSE (static_cast<bool> (standaloneHolder().getMuteInputValue().getValue()));

    // SETTINGS closes the report and opens the audio settings.
    ASSERT_NE (rig.editor().presetFallbackDialog, nullptr);
    EXPECT_EQ (rig.editor().presetFallbackDialog->title, "PRESET FALLBACK");
    EXPECT_EQ (rig.editor().presetFallbackDialog->button1.getButtonText(), "SETTINGS");
    EXPECT_EQ (rig.editor().presetFallbackDialog->button2.getButtonText(), "OK");
    // The click's effect is read after runPostedWork: the report closes and the audio settings
    // panel opens.
    rig.editor().presetFallbackDialog->button1.onClick();
    rig.environment.runPostedWork();
    EXPECT_EQ (rig.editor().presetFallbackDialog, nullptr);
    EXPECT_NE (rig.editor().audioSettingsPanel, nullptr);
    rig.editor().closeStandaloneAudioSettings();

    // An empty input name keeps that side; a rate or size that is no number or not positive keeps its value;
    // outputMuted falls back to muteInput.
    rig.editor().loadUserPreset (1);
    setup = rig.devices().getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Interface B");
    EXPECT_EQ (setup.outputDeviceName, "Interface B");
    EXPECT_EQ (setup.sampleRate, 48000.0);
    EXPECT_EQ (setup.bufferSize, 256);
    EXPECT_TRUE (rig.processor().outputMuted.load());
    // Both named devices exist and no slot is out of range, so no report opens.
    EXPECT_EQ (rig.editor().presetFallbackDialog, nullptr);
}

TEST (PresetLoad, AStereoSlotOnTheLastChannelBecomesNone)
{
    LoadRig rig;
    // Input indices start at 0, so input 3 is the last of A's four. A stereo pair from it also
    // needs a fifth input, which only B has.
    rig.addPreset ("Stereo", [] (Processor& p) { p.setCaptureSlotInput (2, 3, true); },
                   "<AUDIO_SETUP inputDevice=\"Interface A\" outputDevice=\"Interface A\"/>");

    rig.editor().loadUserPreset (0);
    const auto slot = rig.processor().getCaptureSlotInfo (2);
    EXPECT_FALSE (slot.hasInput);
    EXPECT_FALSE (slot.stereo);
    EXPECT_EQ (rig.fallbackMessage(), slot.name + " input unavailable -> None");

    // OK closes the report.
    rig.editor().presetFallbackDialog->button2.onClick();
    // OK, like SETTINGS, closes the report only through posted work.
    rig.environment.runPostedWork();
    EXPECT_EQ (rig.editor().presetFallbackDialog, nullptr);

    // On the eight-input interface the same pair fits.
    rig.editor().userPresets[0].audioSetupXml->setAttribute ("inputDevice", "Interface B");
    rig.editor().userPresets[0].audioSetupXml->setAttribute ("outputDevice", "Interface B");
    rig.editor().loadUserPreset (0);
    EXPECT_TRUE (rig.processor().getCaptureSlotInfo (2).stereo);
    EXPECT_EQ (rig.editor().presetFallbackDialog, nullptr);
}

TEST (PresetLoad, OneOrTwoProblemsAreListedThreeOrMoreSummarised)
{
    LoadRig rig;
    // Two problems, both devices gone; each gets its own line.
    rig.addPreset ("Two", noChange, "<AUDIO_SETUP inputDevice=\"Gone In\" outputDevice=\"Gone Out\"/>");
    // Input 9 exists on neither device, so this preset adds a slot line as a third problem.
    rig.addPreset ("Three", [] (Processor& p) { p.setCaptureSlotInput (3, 9, false); },
                   "<AUDIO_SETUP inputDevice=\"Gone In\" outputDevice=\"Gone Out\"/>");

    rig.editor().loadUserPreset (0);
    // The output line comes before the input line, joined by a newline.
    EXPECT_EQ (rig.fallbackMessage(), "Output device unavailable: Gone Out\nInput device unavailable: Gone In");
    rig.editor().presetFallbackDialog->button2.onClick();
    rig.environment.runPostedWork();

    rig.editor().loadUserPreset (1);
    EXPECT_EQ (rig.fallbackMessage(), "Some preset audio routes are unavailable. Missing routes were set to None.");

    // A second load while the report is open raises it and shows nothing new; the takes are gone all the same.
    auto* report = rig.editor().presetFallbackDialog.get();
    capturetest::addTake (rig.processor(), 0.3f, 0.1f, 0);
    // Preset 0 alone would give the two-line list. The open report keeps its summary, while the
    // state loads and the take goes.
    rig.editor().loadUserPreset (0);
    EXPECT_EQ (rig.editor().presetFallbackDialog.get(), report);
    EXPECT_EQ (rig.fallbackMessage(), "Some preset audio routes are unavailable. Missing routes were set to None.");
    EXPECT_EQ (rig.processor().getCaptureStats().capturedCount, 0);
    EXPECT_EQ (rig.editor().currentPresetName, "Two");
}

TEST (PresetLoad, ARefusedSetupIsReportedAndTheSlotsMeasuredAgainstWhatIsOpen)
{
    LoadRig rig;
    // Plugged in as a device whose open fails with this error text.
    auto busy = makeFakeDevice ("Busy", 8);
    busy.openError = "Device busy";
    rig.shell.fakeDevices->plugIn (busy);
    rig.addPreset ("Busy", [] (Processor& p) { p.setCaptureSlotInput (0, 1, false); },
                   "<AUDIO_SETUP inputDevice=\"Busy\" outputDevice=\"Busy\"/>");

    rig.editor().loadUserPreset (0);

    // The refusal leaves no device open, so the slot's input is gone too.
    ASSERT_EQ (rig.devices().getCurrentAudioDevice(), nullptr);
    const auto slot = rig.processor().getCaptureSlotInfo (0);
    EXPECT_FALSE (slot.hasInput);
    // The setup's refusal comes first, then the slot measured against no open device at all.
    EXPECT_EQ (rig.fallbackMessage(), "Audio setup fallback: Device busy\n" + slot.name + " input unavailable -> None");
}

TEST (PresetLoad, WithoutAHolderOnlyTheStateIsApplied)
{
    // No ApplicationWithEditor here. The editor runs without a holder or device manager, under a
    // temporary home and the standalone wrapper.
    fixtures::ScopedTempHome home;
    ScopedStandaloneWrapper standalone;
    FakeEditorEnvironment environment;
    Processor processor;
    Editor editor (processor);

    processor.setMatrixDimensions (5, 5);
    editor.userPresets.push_back ({ "Kit", processor.createStateXml(),
                                    juce::parseXML ("<AUDIO_SETUP inputDevice=\"X\" outputDevice=\"Y\"/>") });
    processor.resetToDefaultPresetState();

    editor.loadUserPreset (0);
    // The state is applied all the same.
    EXPECT_EQ (processor.matrixColumns.load(), 5);
    EXPECT_EQ (editor.currentPresetName, "Kit");

    // No device: no slot keeps an input, and each is reported.
    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        EXPECT_FALSE (processor.getCaptureSlotInfo (slot).hasInput) << slot;

    // Positions outside the list and presets without a state do nothing.
    editor.userPresets.push_back ({ "Empty", nullptr, nullptr });
    // Reset, so any load that went through would change it.
    editor.currentPresetName = "DEFAULT";

    // -1 lies before the list, 2 past its end (two entries), and 1 is the entry with no state.
    for (const auto position : { -1, 2, 1 })
    {
        editor.loadUserPreset (position);
        EXPECT_EQ (editor.currentPresetName, "DEFAULT") << position;
    }
}
