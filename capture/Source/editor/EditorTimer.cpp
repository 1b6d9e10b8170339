// Refresh timer, control state and device sync of the capture editor.
#include "PluginEditor.h"
#include "AudioDeliveryWatch.h"
#include "EditorEnvironment.h"
#include "StandaloneApp.h"
#include "StandaloneDevice.h"
#include "StandaloneDeviceInputs.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    constexpr float meterFloorDb = -60.0f;
    constexpr float meterCeilingDb = 12.0f;
    constexpr int peakHoldTicks = 600;           // 9.6 s at 16 ms
    constexpr int checkEveryTicks = 30;          // device and preset checks, about every 480 ms
    constexpr float cellFlashStep = 0.028f;      // a flash of 1 lasts 36 ticks
    constexpr double slotSlideMs = 430.0;

    // x moves towards `target` by `rate` of the distance.
    float approach (float x, float target, float rate) noexcept
    {
        return x + (target - x) * rate;
    }

    // A flash that decays by `factor` each tick and ends below 0.02.
    float decayFlash (float flash, float factor) noexcept
    {
        flash *= factor;
        return flash < 0.02f ? 0.0f : flash;
    }

    float peakToMeterDb (float peak) noexcept
    {
        const auto db = peak > 1.0e-9f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
        return juce::jlimit (meterFloorDb, meterCeilingDb, db);
    }
}

juce::String Editor::formatMeterDb (float dB)
{
    const auto limited = juce::jlimit (meterFloorDb, meterCeilingDb, dB);
    const juce::String text (limited, 1);
    return limited > 0.0f ? "+" + text : text;
}

//==============================================================================
void Editor::timerCallback()
{
    auto& p = captureProcessor;

    // A scale changed by a preset load: this tick only resizes.
    const auto preset = mapStoredUiScalePreset (p.uiScalePreset);

    if (preset != appliedUiScalePreset)
    {
        applyUiScalePreset (preset, false);
        return;
    }

    // The hint follows the mouse over children and dialogs too, which do not pass moves on.
    if (helpModeEnabled)
        updateHelpTooltip (EditorEnvironment::getMousePositionRelativeTo (*this) / scaleForPreset (appliedUiScalePreset));

    updateControlState();

    // About overlay fade.
    {
        const auto target = aboutOverlayOpen ? 1.0f : 0.0f;
        const auto before = aboutOverlayAlpha;
        aboutOverlayAlpha = approach (aboutOverlayAlpha, target, aboutOverlayOpen ? 0.22f : 0.34f);

        if (aboutOverlayOpen)
        {
            if (! aboutOverlay.isVisible())
                aboutOverlay.setVisible (true);

            aboutOverlay.toFront (false);
        }
        else if (aboutOverlayAlpha < 0.01f)
        {
            aboutOverlayAlpha = 0.0f;
            aboutOverlay.setVisible (false);
        }
        else
        {
            aboutOverlay.toFront (false);
        }

        if (std::abs (aboutOverlayAlpha - before) > 0.001f)
            aboutOverlay.repaint();
    }

    // Learn animation: the content fades first and the level follows.
    const auto s = juce::jlimit (0, numSlots - 1, selectedSlot);
    const auto learning = (p.learnSamplesRemaining.load() > 0
                           && ((p.learnSlotMask.load() & (1 << s)) != 0 || p.learnTargetSlot.load() == s))
                          || p.pendingNoiseFloorLearnRequest.load() == s;

    if (learning)
    {
        learnOverlayAmount = approach (learnOverlayAmount, 1.0f, 0.42f);
        learnOverlayContentAmount = approach (learnOverlayContentAmount, learnOverlayAmount > 0.72f ? 1.0f : 0.0f, 0.18f);
    }
    else
    {
        learnOverlayContentAmount = approach (learnOverlayContentAmount, 0.0f, 0.24f);
        const auto held = learnOverlayContentAmount > 0.04f ? 1.0f : 0.0f;
        learnOverlayAmount = approach (learnOverlayAmount, held, held > learnOverlayAmount ? 0.42f : 0.16f);
    }

    if (learnOverlayAmount < 0.01f)
        learnOverlayAmount = 0.0f;

    if (learnOverlayContentAmount < 0.01f)
        learnOverlayContentAmount = 0.0f;

    // Noise-floor flash: a newly learned floor of the selected slot flashes once; a slot change does not.
    {
        const auto floorValue = p.slotNoiseFloorLearned[(size_t) s].load()
                                    ? juce::roundToInt (p.slotNoiseFloorDb[(size_t) s].load())
                                    : -9999;

        if (noiseFloorFlashSlot != selectedSlot)
        {
            noiseFloorFlashSlot = selectedSlot;
            noiseFloorFlashValue = floorValue;
            noiseFloorFlash = 0.0f;
        }
        else if (! learning && floorValue != noiseFloorFlashValue)
        {
            noiseFloorFlashValue = floorValue;
            noiseFloorFlash = 1.0f;
        }
        else if (noiseFloorFlash > 0.0f)
        {
            noiseFloorFlash = decayFlash (noiseFloorFlash, 0.84f);
        }
    }

    // The learn hint's flash fades.
    if (learnHintFlash > 0.0f)
        learnHintFlash = decayFlash (learnHintFlash, 0.78f);

    // Device check.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone && deviceSyncTicks++ >= checkEveryTicks - 1)
    {
        deviceSyncTicks = 0;
        syncStandaloneAudioDeviceState (true);
        sayAudioDelivery();
        sayTakesLostToTheDevice();
    }

    // Preset check.
    if (presetButton.isVisible() && presetCheckTicks++ >= checkEveryTicks - 1)
    {
        presetCheckTicks = 0;
        const auto modified = createCurrentPresetSnapshotXml() != presetBaselineSnapshot;

        if (modified != presetModified)
        {
            presetModified = modified;
            updatePresetButtonText();
        }

        // Another Pendrel may have renamed or deleted the preset in force.
        followUserPresetsFile();

        // A settings file the holder could not write, said once per run of failures.
        reportSettingsSaveFailures();
    }

    // The selected slot lost its input: the first slot that has one.
    if (! p.getCaptureSlotInfo (selectedSlot).hasInput)
    {
        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (p.getCaptureSlotInfo (slot).hasInput)
            {
                selectCaptureSlot (slot);
                break;
            }
        }
    }

    // Matrix cell flashes fade.
    for (auto& flash : cellFlash)
        if (flash > 0.0f)
            flash = juce::jmax (0.0f, flash - cellFlashStep);

    // Selection easing and the slot meters.
    for (int i = 0; i < numSlots; ++i)
    {
        const auto index = (size_t) i;
        const auto target = i == selectedSlot ? 1.0f : 0.0f;
        slotSelectAmount[index] = approach (slotSelectAmount[index], target, 0.16f);

        if (std::abs (slotSelectAmount[index] - target) < 0.01f)
            slotSelectAmount[index] = target;

        const auto level = peakToMeterDb (p.slotPeakLevels[index].exchange (0.0f));

        if (level >= slotMeterDb[index])
            slotMeterDb[index] = level;
        else
            slotMeterDb[index] = approach (slotMeterDb[index], level, 0.16f);

        if (level >= slotPeakHoldDb[index] || slotPeakHoldTicks[index] <= 0)
        {
            slotPeakHoldDb[index] = level;
            slotPeakHoldTicks[index] = peakHoldTicks;
        }
        else
        {
            --slotPeakHoldTicks[index];
        }
    }

    // Selection slide.
    if (slotSlideProgress < 1.0f)
    {
        const auto elapsed = EditorEnvironment::current().getMillisecondCounterHiRes() - slotSlideStartMs;
        slotSlideProgress = (float) juce::jlimit (0.0, 1.0, elapsed / slotSlideMs);

        if (slotSlideProgress >= 1.0f)
            previousSelectedSlot = selectedSlot;
    }

    // The display draws this tick's copy of the waveform ring. The pixels stay those of a whole repaint, but
    // only the regions whose state moved are painted again.
    copyWaveformFromProcessor();
    repaintChangedRegions();
}

void Editor::copyWaveformFromProcessor()
{
    auto& p = captureProcessor;

    // The ring and its flags are atomics the audio thread writes without a lock; a read that races with a
    // write changes one frame's drawing only.
    for (size_t i = 0; i < waveformPoints.size(); ++i)
        waveformPoints[i] = p.displayRing[i].load (std::memory_order_relaxed);

    waveformLastIndex = p.displayRingLastIndex.load();
    waveformSlot = p.displayRingSlot.load();
    waveformValid = p.displayRingValid.load();
    waveformShowsPreview = p.displayRingShowsPreview.load();
}

//==============================================================================
void Editor::updateControlState()
{
    auto& p = captureProcessor;

    // Reading the statistics also starts a new input peak window.
    const auto stats = p.getCaptureStats();
    captureHitActive = stats.hitActive;
    captureReady = stats.readyToCapture;
    nextCaptureColumn = stats.nextColumn;
    nextCaptureRow = stats.nextRow;

    updateSelectedSlotNameEditorText();

    // LISTEN needs at least one active slot.
    bool anyActive = false;

    for (int slot = 0; slot < numSlots && ! anyActive; ++slot)
        anyActive = p.getCaptureSlotInfo (slot).active;

    // A new peak holds for two calls, then the level decays.
    const auto input = juce::jlimit (meterFloorDb, meterCeilingDb, stats.inputPeakDb);

    if (input >= statusInputDb)
    {
        statusInputDb = input;
        statusInputHoldTicks = 2;
    }
    else if (statusInputHoldTicks > 0)
    {
        --statusInputHoldTicks;
    }
    else
    {
        const auto moved = approach (statusInputDb, input, 0.32f);
        statusInputDb = (moved > input - 0.12f && moved < input + 0.12f) ? input : moved;
    }

    // LISTEN reads STOP while armed and is drawn dimmed while the floors still need learning.
    listenButton.setToggleState (stats.armed, juce::dontSendNotification);
    const juce::String listenText (stats.armed ? "STOP" : "LISTEN");

    if (listenButton.getButtonText() != listenText)
        listenButton.setButtonText (listenText);

    // The toggle, the text and the enablement repaint the button when they change; the dimming does here.
    const auto dimmed = anyActive && ! stats.noiseFloorsLearned && ! stats.armed;

    if (! listenButton.getProperties().getWithDefault ("forceDimmed", false).equals (dimmed))
    {
        listenButton.getProperties().set ("forceDimmed", dimmed);
        listenButton.repaint();
    }

    listenButton.setEnabled (anyActive);

    // Clear needs something captured, export a filled cell; the steppers are always enabled.
    clearButton.setEnabled (stats.capturedCount > 0 || stats.filledCells > 0);
    exportButton.setEnabled (stats.filledCells > 0);

    for (juce::Component* stepperPart : { (juce::Component*) &velocitySlider, (juce::Component*) &velocityLabel,
                                          (juce::Component*) &roundRobinSlider, (juce::Component*) &roundRobinLabel,
                                          (juce::Component*) &retriggerSlider, (juce::Component*) &retriggerLabel })
        stepperPart->setEnabled (true);

    // The status line.
    juce::String word;

    if (! silentDeviceSaid.isEmpty())
        word = "NO AUDIO";
    else if (stats.matrixFull)
        word = "FULL";
    else if (stats.readyToCapture)
        word = "READY";
    else if (! stats.armed)
        word = flashMessage;
    else
        word = "LISTENING";

    juce::String status;
    status << word << "   " << stats.filledCells << " / " << stats.totalCells << "   IN " << formatMeterDb (statusInputDb)
           << " dBFS";
    statusLabel.setText (status, juce::dontSendNotification);
}

void Editor::syncEditorControlsFromProcessor()
{
    auto& p = captureProcessor;
    velocitySlider.setValue (p.matrixColumns.load(), juce::dontSendNotification);
    roundRobinSlider.setValue (p.matrixRows.load(), juce::dontSendNotification);
    retriggerSlider.setValue (p.retriggerMs, juce::dontSendNotification);
    listenButton.setToggleState (p.captureArmed.load(), juce::dontSendNotification);
    applyUiScalePreset (mapStoredUiScalePreset (p.uiScalePreset), false);
    updateSelectedSlotNameEditorText();
}

//==============================================================================
void Editor::applyCurrentSlotInputsToAudioDevice()
{
    auto* holder = getCurrentStandaloneHolder();

    if (holder == nullptr)
        return;

    auto& deviceManager = holder->deviceManager;
    auto setup = deviceManager.getAudioDeviceSetup();
    assignStandaloneInputMaskForSlots (captureProcessor, setup);

    // The device manager stops and restarts the callback itself; a refusal leaves it on what it fell back to.
    const auto error = setStandaloneAudioDeviceSetup (*holder, setup);
    captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));

    // The status line is not on screen: the refusal is said in a message box too.
    if (error.isNotEmpty())
    {
        flashMessage = "AUDIO FALLBACK";
        EditorEnvironment::current().showMessageBox ("AUDIO FALLBACK", "The audio device did not take the slot inputs:\n"
                                                                           + error);
    }

    holder->saveAudioDeviceState();
}

namespace
{
    // The device that did not open (said at once), or the one that delivers nothing.
    juce::StringArray findDeviceWithoutAudio (AudioDeliveryWatch& watch)
    {
        const auto unopened = watch.findUnopenedDevice();
        return unopened.isEmpty() ? watch.findSilentDevice (EditorEnvironment::current().getMillisecondCounterHiRes())
                                  : unopened;
    }

    void showNoAudioBox (const AudioDeliveryWatch& watch, const juce::StringArray& silent)
    {
        const auto opened = watch.findUnopenedDevice().isEmpty();
        EditorEnvironment::current().showMessageBox ("NO AUDIO", AudioDeliveryWatch::describe (silent, opened)
                                                                     + ".\nChoose another device in SETTINGS.");
    }
}

void Editor::sayAudioDelivery()
{
    auto* watch = AudioDeliveryWatch::getInstalled();
    const auto silent = watch != nullptr ? findDeviceWithoutAudio (*watch) : juce::StringArray();

    if (silent == silentDeviceSaid)
        return;

    silentDeviceSaid = silent;

    if (! silent.isEmpty())
        showNoAudioBox (*watch, silent);

    updateControlState();
}

bool Editor::sayNoAudioForRequest()
{
    auto* watch = AudioDeliveryWatch::getInstalled();

    if (watch == nullptr)
        return false;

    const auto silent = findDeviceWithoutAudio (*watch);

    if (silent.isEmpty())
        return false;

    silentDeviceSaid = silent;
    showNoAudioBox (*watch, silent);
    updateControlState();
    return true;
}

void Editor::sayTakesLostToTheDevice()
{
    const auto lost = captureProcessor.takesLostToTheDevice.load();

    if (lost == takesLostSaid)
        return;

    const auto count = lost - takesLostSaid;
    takesLostSaid = lost;

    juce::String device;

    if (auto* holder = getCurrentStandaloneHolder())
    {
        const auto setup = holder->deviceManager.getAudioDeviceSetup();
        device = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : setup.outputDeviceName;
    }

    juce::String message ("The audio device ");

    if (device.isNotEmpty())
        message << "\"" << device << "\" ";

    message << "lost audio during " << (count == 1 ? juce::String ("a take: the take was") : juce::String (count) + " takes: they were")
            << " dropped.\nChoose a larger Buffer size in SETTINGS.";
    EditorEnvironment::current().showMessageBox ("TAKE DROPPED", message);
}

void Editor::syncStandaloneAudioDeviceState (bool notify)
{
    auto* holder = getCurrentStandaloneHolder();

    if (holder == nullptr)
        return;

    auto& deviceManager = holder->deviceManager;
    const auto activeInputs = getActiveStandaloneInputChannels (deviceManager);
    const auto signature = makeStandaloneDeviceSignature (deviceManager.getAudioDeviceSetup(), activeInputs);
    captureProcessor.setStandaloneInputChannelMap (activeInputs);

    if (lastDeviceSignature.isEmpty())
    {
        lastDeviceSignature = signature;
        return;
    }

    if (signature == lastDeviceSignature)
        return;

    lastDeviceSignature = signature;

    // Takes recorded against a floor learned on another device or rate would be cut wrongly.
    if (notify)
    {
        captureProcessor.invalidateLearnedNoiseFloors();
        learnHintFlash = 1.0f;
        updateControlState();
        repaint();
    }
}
