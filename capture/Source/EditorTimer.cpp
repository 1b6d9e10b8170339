// Refresh timer, control state and device sync of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

void Editor::timerCallback()
{
    auto& p = captureProcessor;
    // The stored scale preset maps 1 to 150%, values below 1 to 100% and values above 1 to 200%.
    const auto preset = mapStoredUiScalePreset (p.uiScalePreset);

    // A changed scale is applied and ends this tick, so meters and waveform update on the next 16
    // ms tick.
    if (preset != appliedUiScalePreset)
    {
        applyUiScalePreset (preset, false);
        return;
    }

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        slotMeterPeaks[(size_t) slot] = p.slotPeakLevels[(size_t) slot].exchange (0.0f);

    for (int i = 0; i < Processor::displayRingLength; ++i)
        waveformPoints[(size_t) i] = p.displayRing[(size_t) i].load (std::memory_order_relaxed);

    // After the ring's points, the tick takes the write and last indices, the slot and the valid
    // and preview flags.
    waveformWriteIndex = p.displayRingWriteIndex.load();
    waveformLastIndex = p.displayRingLastIndex.load();
    waveformSlot = p.displayRingSlot.load();
    waveformValid = p.displayRingValid.load();
    waveformShowsPreview = p.displayRingShowsPreview.load();

    refreshControls();
    repaint();
}

void Editor::refreshControls()
{
    lastStats = captureProcessor.getCaptureStats();
    // No notification, so mirroring the armed flag never fires onClick and handleListenClicked
    // again.
    listenButton.setToggleState (lastStats.armed, juce::dontSendNotification);
    // The button reads STOP while armed and LISTEN otherwise.
    listenButton.setButtonText (lastStats.armed ? "STOP" : "LISTEN");
}

void Editor::updateControlState()
{
    refreshControls();
}

void Editor::syncEditorControlsFromProcessor() {}
