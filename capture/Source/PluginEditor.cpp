#include "PluginEditor.h"
#include "editor/EditorAudioSettings.h"
#include "EmbeddedResources.h"
#include "KeylessButtons.h"
#include "PluginTypefaceRegistry.h"
#include "RateConversion.h"
#include "StandaloneApp.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Processor = VelmoraautosamplerAudioProcessor;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    juce::StandalonePluginHolder* standaloneHolder() { return getCurrentStandaloneHolder(); }

    float outputGain (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

    // The gold outlined buttons: no fill of their own, a border in the button colour, all four colours gold.
    // A corner size of 0 keeps the one configureButton set.
    void makeGoldOutlineButton (juce::TextButton& button, double borderAlpha, double cornerSize = 0.0)
    {
        auto& buttonProperties = button.getProperties();
        buttonProperties.set ("transparentFill", true);
        buttonProperties.set ("borderUsesButtonColour", true);

        if (cornerSize > 0.0)
            buttonProperties.set ("buttonCornerSize", cornerSize);

        buttonProperties.set ("hoverFillAlpha", 0.0);
        buttonProperties.set ("pressedFillAlpha", 0.0);
        buttonProperties.set ("borderAlpha", borderAlpha);

        for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                         juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
            button.setColour (id, optionsGold);
    }
}

//==============================================================================
Editor::VelmoraautosamplerAudioProcessorEditor (Processor& p)
    : juce::AudioProcessorEditor (p), captureProcessor (p)
{
    // Typefaces: Inter becomes the default face when both embedded faces exist.
    makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());

    // The holder starts with its input muted; the capture engine needs the device input.
    if (auto* holder = standaloneHolder())
        holder->getMuteInputValue().setValue (false);

    // The standalone application's device opens the slots' inputs from the start.
    const auto standalone = captureProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    if (standalone)
    {
        applyCurrentSlotInputsToAudioDevice();
        syncStandaloneAudioDeviceState (false);
    }

    // Pictures; one that does not decode stays empty and painting skips it.
    backgroundImage = loadEmbeddedPng ("background.png");

    if (! backgroundImage.isValid())
        backgroundImage = loadEmbeddedPng ("background_plain.png");

    logoDrawable = loadEmbeddedSvg ("logo.svg");
    displayIconDrawable = loadEmbeddedSvg ("display_icon.svg");

    // The display follows the selected slot.
    captureProcessor.displaySlot.store (juce::jlimit (0, numSlots - 1, selectedSlot));

    // The listen, clear and export buttons.
    for (auto* button : { &listenButton, &clearButton, &exportButton })
        configureButton (*button);

    makeGoldOutlineButton (exportButton, 1.0);

    listenButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8f2f2f));
    listenButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff6f1e2));
    listenButton.setClickingTogglesState (true);

    listenButton.onClick = [this] { handleListenClicked(); };
    clearButton.onClick = [this] { handleClearClicked(); };
    exportButton.onClick = [this] { handleExportClicked(); };

    // The help and UI-scale buttons.
    for (auto* button : { &helpButton, &uiScaleButton })
    {
        configureButton (*button);
        makeGoldOutlineButton (*button, 0.72, 2.0);
    }

    helpButton.setClickingTogglesState (true);
    helpButton.setComponentID ("helpButton");
    uiScaleButton.setComponentID ("uiScaleButton");
    helpButton.onClick = [this] { handleHelpButtonClicked(); };
    uiScaleButton.onClick = [this] { showUiScaleMenu(); };

    // The slot-name field.
    slotNameEditor.setJustification (juce::Justification::centredLeft);
    slotNameEditor.setSelectAllWhenFocused (true);
    slotNameEditor.setIndents (4, 1);
    slotNameEditor.setReturnKeyStartsNewLine (false);
    slotNameEditor.setEscapeAndReturnKeysConsumed (true);
    slotNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xf5050505));
    slotNameEditor.setColour (juce::TextEditor::outlineColourId, optionsGold.withAlpha ((juce::uint8) 0x99));
    slotNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, optionsGold);
    slotNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff6f1e2));
    slotNameEditor.setColour (juce::TextEditor::highlightColourId, optionsGold.withAlpha ((juce::uint8) 0x57));
    slotNameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xfff6f1e2));
    slotNameEditor.setFont (juce::Font (13.0f, juce::Font::bold));
    slotNameEditor.onReturnKey = [this] { commitSlotNameEdit(); };
    slotNameEditor.onEscapeKey = [this] { cancelSlotNameEdit(); };
    slotNameEditor.onFocusLost = [this] { commitSlotNameEdit(); };
    addChildComponent (slotNameEditor);

    // Presets and the audio settings exist in the standalone application only.
    if (standalone)
    {
        configureButton (presetButton);
        makeGoldOutlineButton (presetButton, 0.86, 10.0);
        presetButton.onClick = [this] { showPresetMenu(); };
        addAndMakeVisible (presetButton);

        configureButton (settingsButton);
        makeGoldOutlineButton (settingsButton, 1.0);
        settingsButton.onClick = [this] { showStandaloneAudioSettings(); };
        addAndMakeVisible (settingsButton);

        readUserPresets();
        reportRefusedSettingsFiles();
        reportSettingsSaveFailures();
        presetBaselineSnapshot = createCurrentPresetSnapshotXml();
        updatePresetButtonText();
    }

    for (auto* button : { &listenButton, &clearButton, &exportButton, &helpButton, &uiScaleButton })
        addAndMakeVisible (*button);

    // The steppers are painted and worked by clicks on their panels; the sliders hold their values.
    configureStepper (velocitySlider, velocityLabel, "VELOCITY");
    velocitySlider.setRange (1.0, (double) Processor::maxMatrixColumns, 1.0);
    velocitySlider.setValue (captureProcessor.matrixColumns.load(), juce::dontSendNotification);
    configureStepper (roundRobinSlider, roundRobinLabel, "ROUND ROBIN");
    roundRobinSlider.setRange (1.0, (double) Processor::maxMatrixRows, 1.0);
    roundRobinSlider.setValue (captureProcessor.matrixRows.load(), juce::dontSendNotification);
    configureStepper (retriggerSlider, retriggerLabel, "RETRIGGER");
    retriggerSlider.setRange (20.0, 500.0, 10.0);
    retriggerSlider.setValue (captureProcessor.retriggerMs, juce::dontSendNotification);

    velocitySlider.onValueChange = [this] { handleMatrixStepperChanged(); };
    roundRobinSlider.onValueChange = [this] { handleMatrixStepperChanged(); };
    retriggerSlider.onValueChange = [this] { handleRetriggerStepperChanged(); };

    for (juce::Component* stepperPart : { (juce::Component*) &velocitySlider, (juce::Component*) &velocityLabel,
                                          (juce::Component*) &roundRobinSlider, (juce::Component*) &roundRobinLabel,
                                          (juce::Component*) &retriggerSlider, (juce::Component*) &retriggerLabel })
        addChildComponent (stepperPart);

    // The status line.
    addChildComponent (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff6f1e2));
    statusLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    statusLabel.getProperties().set ("valueLabel", false);
    statusLabel.setLookAndFeel (&headerLookAndFeel);

    // The About overlay and the anchor for message boxes.
    addChildComponent (aboutOverlay);
    aboutOverlay.toFront (false);
    addChildComponent (messageBoxAnchor);

    // Sets the window size.
    applyUiScalePreset (mapStoredUiScalePreset (captureProcessor.uiScalePreset), false);

    // Meters start silent; only the selected row is drawn selected.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotSelectAmount[(size_t) slot] = slot == selectedSlot ? 1.0f : 0.0f;
        slotMeterDb[(size_t) slot] = -60.0f;
        slotPeakHoldDb[(size_t) slot] = -60.0f;
        slotPeakHoldTicks[(size_t) slot] = 0;
    }

    // No button takes the keyboard (the buttons draw no focus): a click leaves the focus with the editor, which
    // hands keys to an open box and presses nothing itself.
    makeButtonsKeyless (*this);
    settingsButton.setWantsKeyboardFocus (false);   // (children of the standalone application's editor only)
    presetButton.setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (true);

    // The 16 ms timer starts; the controls take their first state.
    startTimer (16);
    updateControlState();
}

Editor::~VelmoraautosamplerAudioProcessorEditor()
{
    // No timer callback during teardown.
    stopTimer();

    // Panels and dialogs that use the header look go first.
    audioSettingsPanel = nullptr;
    presetNameDialog = nullptr;
    presetConfirmDialog = nullptr;
    presetFallbackDialog = nullptr;

    // headerLookAndFeel dies before the controls declared ahead of it.
    for (auto* button : { &listenButton, &clearButton, &exportButton, &helpButton, &uiScaleButton, &settingsButton, &presetButton })
        button->setLookAndFeel (nullptr);

    for (auto* slider : { &velocitySlider, &roundRobinSlider, &retriggerSlider })
        slider->setLookAndFeel (nullptr);

    for (auto* label : { &velocityLabel, &roundRobinLabel, &retriggerLabel, &statusLabel })
        label->setLookAndFeel (nullptr);

    // The rest goes in reverse declaration order.
}

void Editor::configureButton (juce::TextButton& button)
{
    button.setLookAndFeel (&headerLookAndFeel);

    auto& buttonProperties = button.getProperties();
    buttonProperties.set ("buttonCornerSize", 3.0);
    buttonProperties.set ("scaleCornerWithUi", true);
    buttonProperties.set ("activeFillAlpha", 0.14);

    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff020304));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5bf7a));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff86c1d9));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffd5bf7a));
}

void Editor::configureStepper (juce::Slider& slider, juce::Label& label, const juce::String& title)
{
    label.setText (title, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff86c1d9));
    label.setFont (juce::Font (9.0f, juce::Font::plain));

    label.setLookAndFeel (&headerLookAndFeel);
    slider.setLookAndFeel (&headerLookAndFeel);

    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 34, 24);

    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xfff6f1e2));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xffd5bf7a));
    slider.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    slider.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5bf7a));
    slider.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff6f1e2));
    slider.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff6f1e2));
}

Editor::UiScalePreset Editor::mapStoredUiScalePreset (int stored) noexcept
{
    return stored == 1 ? scale150 : (stored < 1 ? scale100 : scale200);
}

//==============================================================================
void Editor::handleListenClicked()
{
    auto& p = captureProcessor;

    // A changed device forgets the learned floors before anything is tested.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        syncStandaloneAudioDeviceState (true);

    const auto switchedOn = listenButton.getToggleState();

    // Nothing comes to listen to: said, and listening stays off.
    if (switchedOn && sayNoAudioForRequest())
    {
        listenButton.setToggleState (false, juce::dontSendNotification);
        updateControlState();
        return;
    }

    if (switchedOn && ! p.areActiveNoiseFloorsLearned())
    {
        listenButton.setToggleState (false, juce::dontSendNotification);
        learnHintFlash = 1.0f;
        repaintLogical (displayBounds);
        updateControlState();
        return;
    }

    if (switchedOn && ! p.matrixFull.load() && p.getCaptureRoutingSnapshot().totalChannels > 0
        && p.areActiveNoiseFloorsLearned())
    {
        p.captureArmed.store (true);
        p.detectorRearmed.store (false);
        p.hitActive.store (false);
    }
    else
    {
        // updateControlState shows the button off again when the click asked for listening.
        p.captureArmed.store (false);
        p.detectorRearmed.store (false);
        p.resetDetectorState();
    }

    updateControlState();
}

void Editor::requestNoiseFloorLearn()
{
    if (captureProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        syncStandaloneAudioDeviceState (true);

    // Nothing to learn from: said, and no learn waits for good.
    if (sayNoAudioForRequest())
        return;

    captureProcessor.pendingNoiseFloorLearnRequest.store (juce::jlimit (0, Processor::numCaptureSlots - 1, selectedSlot));
    repaintLogical (displayBounds);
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

    // The lattice is always 12 x 5 cells; columns and rows beyond the dimensions hit nothing. Containment is half
    // open, so a point on a shared edge belongs to one cell only.
    for (int r = 0; r < juce::jmin (rows, Processor::maxMatrixRows); ++r)
    {
        const auto rowCell = getCellBounds (matrixBounds, 0, r);

        if (p.y < rowCell.getY() || p.y >= rowCell.getBottom())
            continue;

        for (int c = 0; c < juce::jmin (columns, Processor::maxMatrixColumns); ++c)
        {
            if (getCellBounds (matrixBounds, c, r).contains (p))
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

    // A take recorded before the device's rate changed keeps its pitch and length; the overview reads the same
    // time base. A take at the device's rate passes untouched.
    const auto deviceRate = p.currentSampleRate.load();
    mix = convertToRate (std::move (mix), stored->sampleRate, deviceRate);
    display = convertToRate (std::move (display), stored->sampleRate, deviceRate);

    p.installPreview (std::move (mix), std::move (display), shown);
    lastPreviewedColumn = column;
    lastPreviewedRow = row;
    cellFlash[(size_t) (row * Processor::maxMatrixColumns + column)] = 1.0f;
    flashMessage = juce::String::formatted ("PLAY V%02d RR%02d", column + 1, row + 1);
    updateControlState();
    repaint();
    return true;
}

