#include "PluginEditor.h"
#include "StandaloneApp.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Processor = VelmoraautosamplerAudioProcessor;
using Editor = VelmoraautosamplerAudioProcessorEditor;

const juce::Rectangle<float> Editor::learnButtonBounds { 335.0f, 45.0f, 48.0f, 10.0f };
const juce::Rectangle<float> Editor::matrixBounds { 161.0f, 76.0f, 529.0f, 191.0f };

namespace
{
    juce::StandalonePluginHolder* standaloneHolder() { return getCurrentStandaloneHolder(); }

    juce::BigInteger getActiveStandaloneInputChannels (juce::AudioDeviceManager& deviceManager)
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
            return device->getActiveInputChannels();

        const auto setup = deviceManager.getAudioDeviceSetup();
        return setup.useDefaultInputChannels ? juce::BigInteger() : setup.inputChannels;
    }

    float outputGain (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }
}

//==============================================================================
Editor::VelmoraautosamplerAudioProcessorEditor (Processor& p)
    : juce::AudioProcessorEditor (p), captureProcessor (p)
{
    if (auto* holder = standaloneHolder())
    {
        // The holder starts with its input muted; the capture engine needs the device input.
        holder->getMuteInputValue().setValue (false);
        applyCurrentSlotInputsToAudioDevice();
    }

    captureProcessor.displaySlot.store (selectedSlot);

    listenButton.setClickingTogglesState (true);
    listenButton.onClick = [this] { handleListenClicked(); };
    addAndMakeVisible (listenButton);

    velocitySlider.setRange (1.0, (double) Processor::maxMatrixColumns, 1.0);
    roundRobinSlider.setRange (1.0, (double) Processor::maxMatrixRows, 1.0);
    retriggerSlider.setRange (20.0, 500.0, 1.0);
    velocitySlider.setValue (captureProcessor.matrixColumns.load(), juce::dontSendNotification);
    roundRobinSlider.setValue (captureProcessor.matrixRows.load(), juce::dontSendNotification);
    retriggerSlider.setValue (captureProcessor.retriggerMs, juce::dontSendNotification);

    velocitySlider.onValueChange = [this]
    {
        captureProcessor.setMatrixDimensions ((int) velocitySlider.getValue(), captureProcessor.matrixRows.load());
        refreshControls();
    };
    roundRobinSlider.onValueChange = [this]
    {
        captureProcessor.setMatrixDimensions (captureProcessor.matrixColumns.load(), (int) roundRobinSlider.getValue());
        refreshControls();
    };
    retriggerSlider.onValueChange = [this]
    {
        captureProcessor.retriggerMs = juce::jlimit (20, 500, (int) retriggerSlider.getValue());
    };

    for (auto* slider : { &velocitySlider, &roundRobinSlider, &retriggerSlider })
        addChildComponent (slider);

    appliedUiScalePreset = juce::jlimit (0, 2, captureProcessor.uiScalePreset);
    const auto scale = scaleForPreset (appliedUiScalePreset);
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));

    startTimer (16);
}

Editor::~VelmoraautosamplerAudioProcessorEditor()
{
    stopTimer();
}

float Editor::scaleForPreset (int preset) noexcept
{
    return preset == 1 ? 1.5f : (preset == 2 ? 2.0f : 1.0f);
}

juce::Point<float> Editor::toLogical (juce::Point<float> editorPoint) const noexcept
{
    return editorPoint / scaleForPreset (appliedUiScalePreset);
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));
}

void Editor::resized()
{
    const auto scale = scaleForPreset (appliedUiScalePreset);

    auto place = [scale] (juce::Component& component, float x, float y, float w, float h)
    {
        const auto left = (int) std::floor (x * scale);
        const auto top = (int) std::floor (y * scale);
        component.setBounds (left, top, (int) std::ceil ((x + w) * scale) - left, (int) std::ceil ((y + h) * scale) - top);
    };

    place (listenButton, 7.0f, 76.0f, 68.0f, 35.0f);
    place (retriggerSlider, 7.0f, 154.0f, 68.0f, 35.0f);
    place (velocitySlider, 7.0f, 193.0f, 68.0f, 35.0f);
    place (roundRobinSlider, 7.0f, 232.0f, 68.0f, 35.0f);
}

//==============================================================================
void Editor::handleListenClicked()
{
    auto& p = captureProcessor;
    const auto switchedOn = listenButton.getToggleState();
    const auto learned = p.areActiveNoiseFloorsLearned();

    if (switchedOn && learned && ! p.matrixFull.load() && p.getCaptureRoutingSnapshot().totalChannels > 0)
    {
        p.captureArmed.store (true);
        p.hitActive.store (false);
        p.detectorRearmed.store (false);
    }
    else
    {
        p.captureArmed.store (false);
        p.detectorRearmed.store (false);
        p.resetDetectorState();

        if (switchedOn && ! learned)
        {
            listenButton.setToggleState (false, juce::dontSendNotification);
            learnHintVisible = true;
        }
    }

    refreshControls();
}

void Editor::requestNoiseFloorLearn()
{
    syncStandaloneAudioDeviceState();
    captureProcessor.pendingNoiseFloorLearnRequest.store (juce::jlimit (0, Processor::numCaptureSlots - 1, selectedSlot));
}

void Editor::applyCurrentSlotInputsToAudioDevice()
{
    auto* holder = standaloneHolder();

    if (holder == nullptr)
        return;

    auto& deviceManager = holder->deviceManager;
    auto setup = deviceManager.getAudioDeviceSetup();

    // A contiguous block from channel 0 that covers every slot's channels keeps the processed map dense.
    int highest = -1;

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
    {
        const auto info = captureProcessor.getCaptureSlotInfo (slot);

        if (info.hasInput)
            highest = juce::jmax (highest, info.stereo ? info.input + 1 : info.input);
    }

    setup.inputChannels.clear();

    if (highest >= 0)
        setup.inputChannels.setRange (0, juce::jmin (highest, Processor::maxDeviceInputs - 1) + 1, true);

    setup.useDefaultInputChannels = false;
    deviceManager.setAudioDeviceSetup (setup, true);
    captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));
    holder->saveAudioDeviceState();
}

void Editor::syncStandaloneAudioDeviceState()
{
    if (auto* holder = standaloneHolder())
        captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (holder->deviceManager));
}

//==============================================================================
bool Editor::hitTestCell (juce::Point<float> p, int& column, int& row) const
{
    column = -1;
    row = -1;

    const auto rows = captureProcessor.matrixRows.load();
    const auto columns = captureProcessor.matrixColumns.load();

    if (rows <= 0 || columns <= 0)
        return false;

    // The lattice is always drawn as 12 x 5 cells; columns and rows beyond the dimensions hit nothing.
    const auto x = matrixBounds.getX(), y = matrixBounds.getY();
    const auto w = matrixBounds.getWidth(), h = matrixBounds.getHeight();
    const auto gap = juce::jmax (1.0f, w / 532.0f * 4.0f);
    const auto cellWidth = (w - 11.0f * gap) / 12.0f;
    const auto cellHeight = (h - 4.0f * gap) / 5.0f;

    for (int r = 0; r < juce::jmin (rows, Processor::maxMatrixRows); ++r)
    {
        const auto top = y + (float) r * (cellHeight + gap);

        if (p.y < top || p.y >= top + cellHeight)
            continue;

        for (int c = 0; c < juce::jmin (columns, Processor::maxMatrixColumns); ++c)
        {
            const auto left = x + (float) c * (cellWidth + gap);

            if (p.x >= left && p.x < left + cellWidth)
            {
                column = c;
                row = r;
                return true;
            }
        }

        return false;
    }

    return false;
}

bool Editor::previewMatrixCellAt (juce::Point<float> point, bool isClick)
{
    auto& p = captureProcessor;

    auto fail = [this]
    {
        lastPreviewedColumn = -1;
        lastPreviewedRow = -1;
        return false;
    };

    int column = -1, row = -1;

    if (! hitTestCell (point, column, row))
        return fail();

    // A shared reference to the stored take: its audio is read here, after the lock.
    const auto stored = p.getTakeInCell (column, row);

    if (stored == nullptr)
        return fail();

    if (! isClick && column == lastPreviewedColumn && row == lastPreviewedRow)
        return true;

    const auto& take = stored->audio;
    const auto& channelStart = stored->channelStart;
    const auto& channelCount = stored->channelCount;

    const auto length = take.getNumSamples();
    const auto channels = take.getNumChannels();

    if (length <= 0)
        return fail();

    auto shown = (selectedSlot >= 0 && selectedSlot < Processor::numCaptureSlots)
                     ? selectedSlot
                     : juce::jlimit (0, Processor::numCaptureSlots - 1, p.displaySlot.load());

    if (p.captureSlots[(size_t) shown].muted.load())
        return fail();

    bool anySolo = false;

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        anySolo = anySolo || (p.isCaptureSlotActive (slot) && p.captureSlots[(size_t) slot].solo.load());

    if (channelCount[(size_t) shown] < 1)
        for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
            if (channelCount[(size_t) slot] > 0)
            {
                shown = slot;
                break;
            }

    juce::AudioBuffer<float> display (1, length);
    display.clear();

    {
        const auto start = channelStart[(size_t) shown];
        const auto count = channelCount[(size_t) shown];

        if (start >= 0 && count > 0 && start < channels)
        {
            const auto g = outputGain (p.captureSlots[(size_t) shown].outputGainDb.load());
            display.addFrom (0, 0, take, start, 0, length, count == 1 ? g : g / 2.0f);

            if (count > 1)
                display.addFrom (0, 0, take, juce::jmin (channels - 1, start + 1), 0, length, g / 2.0f);
        }
    }

    juce::AudioBuffer<float> mix (2, length);
    mix.clear();
    bool anyAudible = false;

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
    {
        const auto start = channelStart[(size_t) slot];
        const auto count = channelCount[(size_t) slot];
        const auto& state = p.captureSlots[(size_t) slot];

        if (count <= 0 || start < 0 || start >= channels)
            continue;

        const auto audible = state.input.load() >= 0 && state.enabled.load() && ! state.muted.load()
                             && (! anySolo || state.solo.load());

        if (! audible)
            continue;

        const auto g = outputGain (state.outputGainDb.load());
        mix.addFrom (0, 0, take, start, 0, length, g);
        mix.addFrom (1, 0, take, count == 1 ? start : juce::jmin (channels - 1, start + 1), 0, length, g);
        anyAudible = true;
    }

    if (! anyAudible)
    {
        p.stopPreview();
        return fail();
    }

    p.installPreview (std::move (mix), std::move (display), shown);
    lastPreviewedColumn = column;
    lastPreviewedRow = row;
    refreshControls();
    repaint();
    return true;
}

//==============================================================================
void Editor::mouseDown (const juce::MouseEvent& event)
{
    const auto point = toLogical (event.position);

    if (learnButtonBounds.contains (point))
    {
        requestNoiseFloorLearn();
        return;
    }

    previewMatrixCellAt (point, true);
}

void Editor::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        previewMatrixCellAt (toLogical (event.position), false);
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    lastPreviewedColumn = -1;
    lastPreviewedRow = -1;
}

//==============================================================================
void Editor::timerCallback()
{
    auto& p = captureProcessor;
    const auto preset = juce::jlimit (0, 2, p.uiScalePreset);

    if (preset != appliedUiScalePreset)
    {
        appliedUiScalePreset = preset;
        const auto scale = scaleForPreset (preset);
        setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
        return;
    }

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
        slotMeterPeaks[(size_t) slot] = p.slotPeakLevels[(size_t) slot].exchange (0.0f);

    for (int i = 0; i < Processor::displayRingLength; ++i)
        waveformPoints[(size_t) i] = p.displayRing[(size_t) i].load (std::memory_order_relaxed);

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
    listenButton.setToggleState (lastStats.armed, juce::dontSendNotification);
    listenButton.setButtonText (lastStats.armed ? "STOP" : "LISTEN");
}
