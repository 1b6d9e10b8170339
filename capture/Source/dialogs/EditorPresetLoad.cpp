// Loading a user preset: its device setup as far as this machine allows, its settings, and a report of the
// routes that could not be restored.
#include "PluginEditor.h"
#include "StandaloneApp.h"
#include "StandaloneDevice.h"
#include "StandaloneDeviceInputs.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // The device type in force, else the first one offered, else none.
    juce::AudioIODeviceType* currentDeviceType (juce::AudioDeviceManager& deviceManager)
    {
        const auto& types = deviceManager.getAvailableDeviceTypes();

        // Matched by the type name the manager reports as current, not by pointer.
        for (auto* type : types)
            if (type->getTypeName() == deviceManager.getCurrentAudioDeviceType())
                return type;

        return types.isEmpty() ? nullptr : types.getFirst();
    }

    // The stored device setup applied to the holder's device; every part this machine cannot give is reported.
    void applyPresetAudioSetup (const juce::XmlElement& audioSetup, juce::StandalonePluginHolder& holder,
                                VelmoraautosamplerAudioProcessor& processor, juce::StringArray& fallbackMessages)
    {
        auto& deviceManager = holder.deviceManager;
        auto setup = deviceManager.getAudioDeviceSetup();

        if (auto* type = currentDeviceType (deviceManager))
        {
            // Rescans first, so the name lists include devices attached since the last scan.
            type->scanForDevices();
            // true asks for input device names; the false call below asks for outputs.
            const auto inputNames = type->getDeviceNames (true);
            const auto outputNames = type->getDeviceNames (false);

            const auto output = audioSetup.getStringAttribute ("outputDevice");

            // An empty attribute means the preset names no device, so the current device stays and
            // nothing is reported.
            if (output.isNotEmpty())
            {
                if (outputNames.contains (output))
                    setup.outputDeviceName = output;
                else
                    fallbackMessages.add ("Output device unavailable: " + output);
            }

            const auto input = audioSetup.getStringAttribute ("inputDevice");

            if (input.isNotEmpty())
            {
                if (inputNames.contains (input))
                    setup.inputDeviceName = input;
                else
                    fallbackMessages.add ("Input device unavailable: " + input);
            }
        }

        // Absent, zero, negative or not a number: the current value stays (NaN fails the comparison).
        const auto rate = audioSetup.getDoubleAttribute ("sampleRate", setup.sampleRate);

        if (rate > 0.0)
            setup.sampleRate = rate;

        // Buffer size follows the same rule: a stored 0 with a current 512 leaves 512.
        const auto bufferSize = audioSetup.getIntAttribute ("bufferSize", setup.bufferSize);

        if (bufferSize > 0)
            setup.bufferSize = bufferSize;

        // All the changes gathered above are applied in one call, and whatever the device refuses
        // comes back as a non-empty error string.
        const auto error = setStandaloneAudioDeviceSetup (holder, setup);
        // The channel map is refreshed even after an error, so the processor follows the channels
        // the device actually opened.
        processor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));

        if (error.isNotEmpty())
            fallbackMessages.add ("Audio setup fallback: " + error);

        // "outputMuted" wins over "muteInput", and a preset with neither attribute leaves the
        // output unmuted.
        processor.outputMuted.store (audioSetup.getBoolAttribute ("outputMuted", audioSetup.getBoolAttribute ("muteInput", false)));
        // The holder's own input mute is always cleared here, whatever the preset stores.
        holder.getMuteInputValue().setValue (false);
        // Saved last, so the stored device state holds the new setup and the cleared mute.
        holder.saveAudioDeviceState();
    }
}

void Editor::loadUserPreset (int position)
{
    // Out-of-range positions and entries without stored settings return silently; with three
    // presets, position 3 returns.
    if (position < 0 || position >= (int) userPresets.size() || userPresets[(size_t) position].stateXml == nullptr)
        return;

    // Copies: nothing below may depend on the list staying as it is.
    const auto& preset = userPresets[(size_t) position];
    const auto presetName = preset.name;
    const juce::XmlElement state (*preset.stateXml);
    const auto audioSetup = preset.audioSetupXml != nullptr ? std::make_unique<juce::XmlElement> (*preset.audioSetupXml)
                                                            : nullptr;
    juce::StringArray fallbackMessages;

    // Recorded samples are cleared before anything else changes; runPresetChangeWithSampleCheck
    // asks first when unexported samples exist.
    captureProcessor.clearSamples();

    auto* holder = getCurrentStandaloneHolder();

    // Without a standalone holder, the stored device setup is skipped and only the settings load.
    if (holder != nullptr && audioSetup != nullptr)
        applyPresetAudioSetup (*audioSetup, *holder, captureProcessor, fallbackMessages);

    // The settings are applied after the device change, so the slot check below compares them
    // against the device that is actually open.
    captureProcessor.applyStateXml (state);

    // Slots whose channel (or stereo partner) the open device lacks lose their input.
    int deviceInputs = 0;

    // With no holder or no open device, deviceInputs stays 0, and every slot with an input loses
    // it.
    if (holder != nullptr)
        if (auto* device = holder->deviceManager.getCurrentAudioDevice())
            deviceInputs = device->getInputChannelNames().size();

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto info = captureProcessor.getCaptureSlotInfo (slot);

        // With 4 device inputs, a stereo slot on input 3 needs input 4 and is cleared, while a
        // mono slot on input 3 stays.
        if (info.hasInput && (info.input >= deviceInputs || (info.stereo && info.input + 1 >= deviceInputs)))
        {
            fallbackMessages.add (info.name + " input unavailable -> None");
            // -1 clears the slot's input, matching the "None" in the message.
            captureProcessor.setCaptureSlotInput (slot, -1, false);
        }
    }

    // Runs after the cleanup, so the device is asked only for channels that remain routed.
    applyCurrentSlotInputsToAudioDevice();
    currentPresetName = presetName;
    syncEditorControlsFromProcessor();

    // The baseline is taken after the controls sync, so the loaded preset counts as unmodified
    // until something changes.
    presetBaselineSnapshot = createCurrentPresetSnapshotXml();
    presetModified = false;
    updatePresetButtonText();

    flashMessage = "PRESET LOADED";
    updateControlState();
    repaint();

    // The dialog comes last, over an editor that already shows the loaded state.
    if (! fallbackMessages.isEmpty())
        showPresetFallbackDialog (fallbackMessages);
}

void Editor::showPresetFallbackDialog (const juce::StringArray& messages)
{
    // Only one fallback dialog exists at a time, so the messages from a second load are dropped
    // while one is open.
    if (presetFallbackDialog != nullptr)
    {
        presetFallbackDialog->toFront (true);
        return;
    }

    // Up to two messages are shown as they are; three or more collapse into a single summary line.
    const auto message = messages.size() <= 2
                             ? messages.joinIntoString ("\n")
                             : juce::String ("Some preset audio routes are unavailable. Missing routes were set to None.");

    // Both buttons close the dialog through posted actions; SETTINGS then also opens the audio
    // settings.
    auto settings = makePostedDialogAction (&Editor::presetFallbackDialog,
                                            [] (Editor& editor) { editor.showStandaloneAudioSettings(); });
    auto ok = makePostedDialogAction (&Editor::presetFallbackDialog);

    showChoiceDialog (presetFallbackDialog,
                      std::make_unique<ChoiceDialogComponent> ("PRESET FALLBACK", message, "SETTINGS", "OK",
                                                               std::move (settings), std::move (ok), juce::String(),
                                                               nullptr));
}
