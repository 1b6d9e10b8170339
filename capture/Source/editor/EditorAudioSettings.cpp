// Audio settings panel of the capture editor.
#include "editor/EditorAudioSettings.h"
#include "EditorEnvironment.h"
#include "KeylessButtons.h"
#include "EditorFont.h"
#include "StandaloneApp.h"
#include "StandaloneDevice.h"
#include "StandaloneDeviceInputs.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Panel = MinimalAudioSettingsComponent;

namespace
{
    const juce::Colour ivoryText (0xf0f6f1e2);
    const juce::Colour boxText (0xfff6f1e2);

    // A device's name for channel c: its own, trimmed, else "Input " + the 1-based number.
    juce::String channelName (const juce::StringArray& names, int channel)
    {
        const auto name = names[channel].trim();
        return name.isNotEmpty() ? name : "Input " + juce::String (channel + 1);
    }
}

//==============================================================================
// Editor side

void Editor::showStandaloneAudioSettings()
{
    // A panel already open comes to the front; one that is only waiting for its deletion makes way.
    if (audioSettingsPanel != nullptr && ! audioSettingsPanel->closeRequested)
    {
        audioSettingsPanel->toFront (true);
        return;
    }

    // Only the standalone application has device settings.
    auto* holder = getCurrentStandaloneHolder();

    if (holder == nullptr)
        return;

    // The About overlay goes at once.
    if (aboutOverlayOpen)
    {
        aboutOverlayOpen = false;
        aboutOverlay.repaint();
    }

    aboutOverlayAlpha = 0.0f;
    aboutOverlay.setVisible (false);

    // The panel is never deleted inside its own button handler: closing is posted.
    auto onClose = [safeThis = juce::Component::SafePointer<Editor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->closeStandaloneAudioSettings();
    };

    // A fresh panel over the whole editor.
    audioSettingsPanel = nullptr;
    audioSettingsPanel = std::make_unique<MinimalAudioSettingsComponent> (*holder, captureProcessor, std::move (onClose));
    addAndMakeVisible (*audioSettingsPanel);
    audioSettingsPanel->setBounds (getLocalBounds());
    // The panel holds the keys until a box of it is clicked; its buttons take none.
    makeButtonsKeyless (*audioSettingsPanel);
    audioSettingsPanel->setWantsKeyboardFocus (true);
    audioSettingsPanel->toFront (true);
    repaint();
}

void Editor::closeStandaloneAudioSettings()
{
    if (audioSettingsPanel == nullptr)
        return;

    // The mark lets the posted work delete only a panel that asked to close, never one opened meanwhile.
    audioSettingsPanel->closeRequested = true;

    EditorEnvironment::current().post ([safeThis = juce::Component::SafePointer<Editor> (this)]
    {
        if (safeThis == nullptr || safeThis->audioSettingsPanel == nullptr
            || ! safeThis->audioSettingsPanel->closeRequested)
            return;

        safeThis->audioSettingsPanel = nullptr;
        safeThis->repaint();
    });
}

//==============================================================================
// Panel

std::vector<Panel::Item> Panel::makeSlotInputItems (const juce::StringArray& inputChannelNames)
{
    const auto channels = juce::jmin (inputChannelNames.size(), Processor::maxDeviceInputs);
    std::vector<Item> items;
    items.push_back ({ noInputId, "None" });

    for (int c = 0; c < channels; ++c)
        items.push_back ({ monoInputIdBase + c, "Mono " + juce::String (c + 1) + ": " + channelName (inputChannelNames, c) });

    for (int c = 0; c + 1 < channels; c += 2)
        items.push_back ({ stereoInputIdBase + c, "Stereo " + juce::String (c + 1) + "-" + juce::String (c + 2) + ": "
                                                      + channelName (inputChannelNames, c) + " / "
                                                      + channelName (inputChannelNames, c + 1) });

    return items;
}

juce::String Panel::bufferSizeText (int samples, double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return juce::String (samples) + " samples (" + juce::String ((double) samples * 1000.0 / rate, 1) + " ms)";
}

Panel::MinimalAudioSettingsComponent (juce::StandalonePluginHolder& holder, Processor& processor,
                                      std::function<void()> closeCallback)
    : pluginHolder (holder),
      captureProcessor (processor),
      deviceManager (holder.deviceManager)
{
    // What Cancel restores.
    initialSetup = deviceManager.getAudioDeviceSetup();
    initialOutputMuted = captureProcessor.outputMuted.load();
    onClose = std::move (closeCallback);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto info = captureProcessor.getCaptureSlotInfo (slot);
        initialSlotInputs[(size_t) slot] = { info.input, info.stereo, info.enabled };
    }

    feedbackLabel.setText ("Feedback Loop:", juce::dontSendNotification);
    outputLabel.setText ("Output:", juce::dontSendNotification);
    inputLabel.setText ("Input:", juce::dontSendNotification);
    sampleRateLabel.setText ("Sample rate:", juce::dontSendNotification);
    bufferSizeLabel.setText ("Buffer size:", juce::dontSendNotification);

    // The combo boxes' popup menus.
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff11130f));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, boxText);
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, optionsGold.withAlpha ((juce::uint8) 0x38));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, boxText);

    // Nothing under the panel can be clicked while it is open.
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setLookAndFeel (&lookAndFeel);

    for (auto* label : { &feedbackLabel, &outputLabel, &inputLabel, &sampleRateLabel, &bufferSizeLabel })
        configureLabel (*label);

    // OK and Cancel: gold text, no fill.
    for (auto* button : { &okButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, optionsGold);
        button->setColour (juce::TextButton::textColourOnId, optionsGold);
    }

    for (auto* box : { &outputDeviceBox, &inputDeviceBox, &sampleRateBox, &bufferSizeBox })
        configureComboBox (*box);

    // One input row per slot.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& label = slotInputLabels[(size_t) slot];
        configureLabel (label);
        label.setText ("SL" + juce::String (slot + 1) + " input:", juce::dontSendNotification);
        configureComboBox (slotInputBoxes[(size_t) slot]);
    }

    // Device input always reaches the processor.
    pluginHolder.getMuteInputValue().setValue (false);

    // The Feedback Loop toggle mutes the output.
    muteOutputToggle.setClickingTogglesState (true);
    muteOutputToggle.setToggleState (initialOutputMuted, juce::dontSendNotification);
    muteOutputToggle.setColour (juce::ToggleButton::textColourId, ivoryText);
    muteOutputToggle.setColour (juce::ToggleButton::tickColourId, optionsGold);
    muteOutputToggle.setColour (juce::ToggleButton::tickDisabledColourId, optionsGold.withAlpha ((juce::uint8) 0x57));

    for (juce::Component* child : { (juce::Component*) &feedbackLabel, (juce::Component*) &muteOutputToggle,
                                    (juce::Component*) &outputLabel, (juce::Component*) &outputDeviceBox,
                                    (juce::Component*) &inputLabel, (juce::Component*) &inputDeviceBox })
        addAndMakeVisible (child);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        addAndMakeVisible (slotInputLabels[(size_t) slot]);
        addAndMakeVisible (slotInputBoxes[(size_t) slot]);
    }

    for (juce::Component* child : { (juce::Component*) &sampleRateLabel, (juce::Component*) &sampleRateBox,
                                    (juce::Component*) &bufferSizeLabel, (juce::Component*) &bufferSizeBox,
                                    (juce::Component*) &okButton, (juce::Component*) &cancelButton })
        addAndMakeVisible (child);

    // Handlers; none acts while the controls are being refilled.
    muteOutputToggle.onClick = [this]
    {
        if (! updatingControls)
            captureProcessor.outputMuted.store (muteOutputToggle.getToggleState());
    };

    outputDeviceBox.onChange = [this] { changeAudioDevice (false); };
    inputDeviceBox.onChange = [this] { changeAudioDevice (true); };

    for (int slot = 0; slot < numSlots; ++slot)
        slotInputBoxes[(size_t) slot].onChange = [this, slot] { handleSlotInputChanged (slot); };

    // A rate or size below 1 is no choice (nothing selected).
    for (auto* box : { &sampleRateBox, &bufferSizeBox })
        box->onChange = [this, box]
        {
            if (updatingControls || box->getSelectedId() < 1)
                return;

            auto setup = deviceManager.getAudioDeviceSetup();

            if (box == &sampleRateBox)
                setup.sampleRate = box->getSelectedId();
            else
                setup.bufferSize = box->getSelectedId();

            applySetup (setup);
        };

    okButton.onClick = [this] { handleOk(); };
    cancelButton.onClick = [this] { handleCancel(); };

    // The panel follows device changes made elsewhere.
    deviceManager.addChangeListener (this);
    updateControls();
}

Panel::~MinimalAudioSettingsComponent()
{
    deviceManager.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void Panel::configureLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, ivoryText);
    label.setFont (makeEditorFont (10.5f, juce::Font::bold));
}

void Panel::configureComboBox (juce::ComboBox& box)
{
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x94000000));
    box.setColour (juce::ComboBox::outlineColourId, optionsGold.withAlpha ((juce::uint8) 0xc2));
    box.setColour (juce::ComboBox::textColourId, boxText);
    box.setColour (juce::ComboBox::arrowColourId, optionsGold);
    box.setTextWhenNothingSelected ({});
}

bool Panel::acceptsInputChannels() const
{
    return pluginHolder.getNumInputChannels() > 0;
}

bool Panel::acceptsOutputChannels() const
{
    return pluginHolder.getNumOutputChannels() > 0;
}

juce::AudioIODeviceType* Panel::findDeviceType()
{
    // The manager builds and scans its type list the first time it is asked for it.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    juce::AudioIODeviceType* type = nullptr;

    for (auto* candidate : types)
        if (candidate->getTypeName() == deviceManager.getCurrentAudioDeviceType())
            type = candidate;

    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();

    if (type != nullptr)
        type->scanForDevices();

    return type;
}

void Panel::updateControls()
{
    // Refilling the boxes is no choice of the user's.
    const juce::ScopedValueSetter<bool> refilling (updatingControls, true);

    // Output and input devices.
    auto* type = findDeviceType();
    updateDeviceBox (outputDeviceBox, type, false);
    updateDeviceBox (inputDeviceBox, type, true);

    // The slots' input boxes offer the open input device's channels, else only "None".
    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();

    for (auto& box : slotInputBoxes)
        box.clear (juce::dontSendNotification);

    const auto channelNames = device != nullptr ? device->getInputChannelNames() : juce::StringArray();
    const auto slotsRoutable = device != nullptr && setup.inputDeviceName.isNotEmpty() && acceptsInputChannels()
                               && ! channelNames.isEmpty();
    const auto items = slotsRoutable ? makeSlotInputItems (channelNames) : std::vector<Item> { { noInputId, "None" } };

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto& box = slotInputBoxes[(size_t) slot];

        for (const auto& item : items)
            box.addItem (item.text, item.id);

        box.setEnabled (slotsRoutable);

        if (! slotsRoutable)
        {
            box.setSelectedId (noInputId, juce::dontSendNotification);
            continue;
        }

        // A stored input without an item (a channel the device lacks) leaves the box showing nothing.
        const auto info = captureProcessor.getCaptureSlotInfo (slot);
        const auto id = ! info.hasInput ? noInputId : (info.stereo ? stereoInputIdBase : monoInputIdBase) + info.input;
        box.setSelectedId (id, juce::dontSendNotification);
    }

    // Sample rates of the open device.
    sampleRateBox.clear (juce::dontSendNotification);

    if (device != nullptr)
    {
        for (auto rate : device->getAvailableSampleRates())
            sampleRateBox.addItem (juce::String (juce::roundToInt (rate)) + " Hz", juce::roundToInt (rate));

        sampleRateBox.setText (juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz",
                               juce::dontSendNotification);
    }

    sampleRateBox.setEnabled (device != nullptr);

    // Buffer sizes of the open device.
    bufferSizeBox.clear (juce::dontSendNotification);

    if (device != nullptr)
    {
        const auto rate = device->getCurrentSampleRate();

        for (auto size : device->getAvailableBufferSizes())
            bufferSizeBox.addItem (bufferSizeText (size, rate), size);

        bufferSizeBox.setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    }

    bufferSizeBox.setEnabled (device != nullptr);
}

void Panel::updateDeviceBox (juce::ComboBox& box, juce::AudioIODeviceType* type, bool isInput)
{
    box.clear (juce::dontSendNotification);

    if (type == nullptr)
    {
        box.setEnabled (false);
        return;
    }

    // With input and output as one device (JACK) the input follows the output box.
    box.setEnabled (isInput ? type->hasSeparateInputsAndOutputs() && acceptsInputChannels() : acceptsOutputChannels());

    const auto names = type->getDeviceNames (isInput);

    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);

    box.addItem ("<< none >>", noDeviceId);

    // The current device is selected; one the type does not list shows as none.
    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto index = names.indexOf (isInput ? setup.inputDeviceName : setup.outputDeviceName);
    box.setSelectedId (index >= 0 ? index + 1 : noDeviceId, juce::dontSendNotification);
}

void Panel::changeAudioDevice (bool isInput)
{
    // A refill is no choice.
    if (updatingControls)
        return;

    auto* type = findDeviceType();

    // The chosen name; none is an empty name.
    auto setup = deviceManager.getAudioDeviceSetup();
    auto& box = isInput ? inputDeviceBox : outputDeviceBox;
    const auto chosen = box.getSelectedId() == noDeviceId ? juce::String() : box.getText();

    // An output with an input side of its own changes alone.
    if (! isInput)
    {
        setup.outputDeviceName = chosen;
        setup.useDefaultOutputChannels = true;

        if (type != nullptr && type->hasSeparateInputsAndOutputs())
        {
            applySetup (setup);
            return;
        }
    }

    // Otherwise the input side (the whole device when it is one) takes the name and opens the slots' channels.
    setup.inputDeviceName = chosen;
    assignStandaloneInputMaskForSlots (captureProcessor, setup);
    applySetup (setup);
}

void Panel::handleSlotInputChanged (int slot)
{
    if (updatingControls)
        return;

    const auto id = slotInputBoxes[(size_t) slot].getSelectedId();

    // The processor forgets the slot's learned floor when its input changes, and may refuse (the lead slot
    // of existing takes keeps its input); the refresh after applying shows what it kept.
    if (id == noInputId)
        captureProcessor.setCaptureSlotInput (slot, -1, false);
    else if (id >= stereoInputIdBase)
        captureProcessor.setCaptureSlotInput (slot, id - stereoInputIdBase, true);
    else if (id >= monoInputIdBase)
        captureProcessor.setCaptureSlotInput (slot, id - monoInputIdBase, false);

    auto setup = deviceManager.getAudioDeviceSetup();
    assignStandaloneInputMaskForSlots (captureProcessor, setup);
    applySetup (setup);
}

void Panel::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // The device manager stops and restarts the audio callback itself.
    const auto error = setStandaloneAudioDeviceSetup (pluginHolder, setup);
    captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));
    reportError (error);
    updateControls();
}

void Panel::reportError (const juce::String& error)
{
    if (error.isNotEmpty())
        EditorEnvironment::current().showMessageBox ("Audio Settings", error);
}

void Panel::handleOk()
{
    pluginHolder.saveAudioDeviceState();

    if (onClose)
        onClose();
}

void Panel::handleCancel()
{
    // The output mute goes back; device input always reaches the processor.
    captureProcessor.outputMuted.store (initialOutputMuted);
    pluginHolder.getMuteInputValue().setValue (false);

    // The slots' inputs go back with the device channels they need; otherwise a slot chosen here would record
    // from a channel the restored setup closes. Only changed slots are touched, so the others keep their floors.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& initial = initialSlotInputs[(size_t) slot];
        const auto now = captureProcessor.getCaptureSlotInfo (slot);

        if (now.input == initial.input && now.stereo == initial.stereo
            && (initial.input < 0 || now.enabled == initial.enabled))
            continue;

        captureProcessor.setCaptureSlotInput (slot, initial.input, initial.stereo);

        if (initial.input >= 0 && ! initial.enabled && captureProcessor.getCaptureSlotInfo (slot).enabled)
            captureProcessor.toggleCaptureSlotEnabled (slot);
    }

    // The device setup from before the panel opened.
    const auto error = setStandaloneAudioDeviceSetup (pluginHolder, initialSetup);
    captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));
    reportError (error);

    // The restored setup is saved too.
    pluginHolder.saveAudioDeviceState();

    if (onClose)
        onClose();
}

void Panel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A device unplugged or a setup changed elsewhere: the boxes show what now runs.
    captureProcessor.setStandaloneInputChannelMap (getActiveStandaloneInputChannels (deviceManager));
    updateControls();
}

//==============================================================================
float Panel::getPanelScale() const
{
    return juce::jlimit (1.0f, 2.0f, (float) getWidth() / (float) Editor::designWidth);
}

juce::Rectangle<int> Panel::getCardBounds() const
{
    const auto s = getPanelScale();
    auto R = [s] (int v) { return juce::roundToInt ((float) v * s); };

    const auto avail = juce::jmax (0, R (700) - 2 * R (10));
    const auto cardWidth = juce::jmin (R (560), avail);
    return { R (10) + (avail - cardWidth) / 2, R (69) + R (5), cardWidth, juce::jmax (0, R (205) - 2 * R (5)) };
}

juce::Rectangle<int> Panel::getContentBounds() const
{
    const auto s = getPanelScale();
    auto R = [s] (int v) { return juce::roundToInt ((float) v * s); };
    const auto card = getCardBounds();
    return { card.getX() + R (16), card.getY() + R (6), juce::jmax (0, card.getWidth() - 2 * R (16)),
             juce::jmax (0, card.getHeight() - 2 * R (6)) };
}

void Panel::paint (juce::Graphics& g)
{
    const auto s = getPanelScale();
    auto R = [s] (int v) { return juce::roundToInt ((float) v * s); };

    // The editor's header and footer stay undimmed.
    g.setColour (juce::Colour (0xb8000000));
    g.fillRect (0, R (69), R (700), R (205));

    // The card.
    const auto card = getCardBounds().toFloat();
    g.setColour (juce::Colour (0x1ff2e8d1));
    g.fillRoundedRectangle (card, 8.0f * s);
    g.setColour (optionsGold);
    g.drawRoundedRectangle (card, 8.0f * s, juce::jmax (s, 1.0f));

    // The SETTINGS title.
    const auto content = getContentBounds();
    g.setColour (optionsGold.withAlpha ((juce::uint8) 0xf0));
    g.setFont (makeEditorFont (11.5f * s, juce::Font::bold));
    g.drawFittedText ("SETTINGS", content.withHeight (juce::jmin (juce::roundToInt (16.0f * s), content.getHeight())),
                      juce::Justification::centred, 1, 0.76f);

    // A rule above the buttons.
    const auto y = (float) okButton.getY() - 7.0f * s;
    g.setColour (optionsGold.withAlpha ((juce::uint8) 0x33));
    g.drawLine ((float) content.getX(), y, (float) content.getRight(), y, juce::jmax (s, 1.0f));
}

void Panel::resized()
{
    const auto s = getPanelScale();
    auto R = [s] (int v) { return juce::roundToInt ((float) v * s); };
    auto rest = getContentBounds();
    const auto content = rest;

    // Title and gap at the top, the button row and gap at the bottom.
    rest.removeFromTop (juce::jmin (R (13), rest.getHeight()));
    rest.removeFromTop (juce::jmin (R (2), rest.getHeight()));
    auto buttons = rest.removeFromBottom (juce::jmin (R (15), rest.getHeight()));
    rest.removeFromBottom (juce::jmin (R (3), rest.getHeight()));

    // OK and Cancel at the right, Cancel outermost.
    cancelButton.setBounds (buttons.removeFromRight (juce::jmin (R (64), content.getWidth())));
    buttons.removeFromRight (juce::jmin (R (8), buttons.getWidth()));
    okButton.setBounds (buttons.removeFromRight (juce::jmin (R (50), buttons.getWidth())));

    // The rows: a label column, then the control column.
    const auto labelWidth = juce::jmin (R (82), content.getWidth());
    const auto gap = juce::jmin (R (9), content.getWidth() - labelWidth);
    const auto columnX = content.getX() + labelWidth + gap;
    const auto columnWidth = content.getWidth() - labelWidth - gap;
    bool firstRow = true;

    auto nextRow = [&]
    {
        if (! firstRow)
            rest.removeFromTop (juce::jmin (R (1), rest.getHeight()));

        firstRow = false;
        return rest.removeFromTop (juce::jmin (R (14), rest.getHeight()));
    };

    auto placeRow = [&] (juce::Label& label, juce::ComboBox& box)
    {
        const auto row = nextRow();
        label.setBounds (content.getX(), row.getY(), labelWidth, row.getHeight());
        box.setBounds (columnX, row.getY(), columnWidth, row.getHeight());
    };

    // The Feedback Loop row also holds the output device.
    {
        auto row = nextRow();
        feedbackLabel.setBounds (content.getX(), row.getY(), labelWidth, row.getHeight());
        row.setLeft (columnX);
        muteOutputToggle.setBounds (row.removeFromLeft (juce::jmin (R (154), columnWidth)));
        muteOutputToggle.getProperties().set ("uiScale", s);
        row.removeFromLeft (juce::jmin (R (14), row.getWidth()));
        outputLabel.setBounds (row.removeFromLeft (juce::jmin (R (82), row.getWidth())));
        row.removeFromLeft (juce::jmin (R (9), row.getWidth()));
        outputDeviceBox.setBounds (row);
    }

    // The other rows, one label and box each.
    placeRow (inputLabel, inputDeviceBox);

    for (int slot = 0; slot < numSlots; ++slot)
        placeRow (slotInputLabels[(size_t) slot], slotInputBoxes[(size_t) slot]);

    placeRow (sampleRateLabel, sampleRateBox);
    placeRow (bufferSizeLabel, bufferSizeBox);

    // Label fonts follow the panel's scale.
    for (auto* label : { &feedbackLabel, &outputLabel, &inputLabel, &sampleRateLabel, &bufferSizeLabel })
        label->setFont (makeEditorFont (10.5f * s, juce::Font::bold));

    for (auto& label : slotInputLabels)
        label.setFont (makeEditorFont (10.5f * s, juce::Font::bold));
}
