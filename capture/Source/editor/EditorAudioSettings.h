#pragma once

#include "PluginEditor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <functional>
#include <vector>

namespace juce
{
    class StandalonePluginHolder;
}

//==============================================================================
// The settings panel's look (EditorAudioSettingsLook.cpp): translucent black fills, gold outlines and text,
// small rounded corners, compact bold fonts, its own tick box and combo-box arrow. The panel sets it on itself,
// so its buttons, toggle, combo boxes and their popup menus all take it.
class MinimalAudioSettingsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~MinimalAudioSettingsLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // The alpha byte of a fraction: 0 at or below 0, 0xff at or above 1, else rounded.
    static juce::uint8 alphaOf (float fraction) noexcept;
    // The panel's scale, which it gives a control whose look does not follow its height (the toggle's "uiScale"
    // property): 1 to 2, 1 without one.
    static float scaleOf (const juce::Component&) noexcept;
};

//==============================================================================
// The standalone application's audio panel (EditorAudioSettings.cpp), laid over the whole editor: output and
// input device, each slot's input (none, a mono channel or a stereo pair), sample rate, buffer size and the
// audition mute. Every change goes to the device at once; OK keeps it and saves the device state, Cancel puts
// back what was in force when the panel opened. It exists only while shown. Message thread only.
class MinimalAudioSettingsComponent : public juce::Component,
                                      public juce::ChangeListener
{
public:
    using Processor = VelmoraautosamplerAudioProcessor;
    static constexpr int numSlots = Processor::numCaptureSlots;

    // Item ids of the slot boxes: none, a mono channel c (0-based), a stereo pair starting at channel c.
    static constexpr int noInputId = 1;
    static constexpr int monoInputIdBase = 1000;
    static constexpr int stereoInputIdBase = 2000;
    // Item id of "<< none >>" in the device boxes.
    static constexpr int noDeviceId = -1;

    MinimalAudioSettingsComponent (juce::StandalonePluginHolder&, Processor&, std::function<void()> onClose);
    ~MinimalAudioSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The items of a slot box for a device's input channel names, in order: "None", one mono item per channel,
    // one stereo item per pair (1-2, 3-4, ...). Channels past the processor's 16 inputs are left out.
    struct Item
    {
        int id;
        juce::String text;
    };
    static std::vector<Item> makeSlotInputItems (const juce::StringArray& inputChannelNames);
    // "512 samples (10.7 ms)"; a rate of 0 counts as 48000.
    static juce::String bufferSizeText (int samples, double sampleRate);

    static void configureLabel (juce::Label&);
    static void configureComboBox (juce::ComboBox&);

    // Refills every box from the device manager and the processor.
    void updateControls();
    void updateDeviceBox (juce::ComboBox&, juce::AudioIODeviceType*, bool isInput);
    // Applies a setup, passes the open inputs to the processor, reports a refusal and refreshes.
    void applySetup (const juce::AudioDeviceManager::AudioDeviceSetup&);
    void changeAudioDevice (bool isInput);
    void handleSlotInputChanged (int slot);
    void handleOk();
    void handleCancel();

    // The panel's scale (its width over 700, limited to 1..2), the card and the content area in its coordinates.
    float getPanelScale() const;
    juce::Rectangle<int> getCardBounds() const;
    juce::Rectangle<int> getContentBounds() const;

    // Set by the editor once OK or Cancel asked it to close; the deletion follows on a later turn.
    bool closeRequested = false;

    //==============================================================================
    MinimalAudioSettingsLookAndFeel lookAndFeel;
    juce::StandalonePluginHolder& pluginHolder;
    Processor& captureProcessor;
    juce::AudioDeviceManager& deviceManager;
    juce::AudioDeviceManager::AudioDeviceSetup initialSetup;
    bool initialOutputMuted = false;
    // Each slot's input when the panel opened, so Cancel puts the routing back with the device channels.
    struct SlotInput
    {
        int input = -1;
        bool stereo = false;
        bool enabled = false;
    };
    std::array<SlotInput, numSlots> initialSlotInputs;
    std::function<void()> onClose;

    juce::Label feedbackLabel;
    juce::ToggleButton muteOutputToggle { "Mute output" };
    juce::Label outputLabel;
    juce::ComboBox outputDeviceBox;
    juce::Label inputLabel;
    juce::ComboBox inputDeviceBox;
    std::array<juce::Label, numSlots> slotInputLabels;
    std::array<juce::ComboBox, numSlots> slotInputBoxes;
    juce::Label sampleRateLabel;
    juce::ComboBox sampleRateBox;
    juce::Label bufferSizeLabel;
    juce::ComboBox bufferSizeBox;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    bool updatingControls = false;

private:
    // The device type in use, rescanned; null without any type.
    juce::AudioIODeviceType* findDeviceType();
    bool acceptsInputChannels() const;
    bool acceptsOutputChannels() const;
    void reportError (const juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimalAudioSettingsComponent)
};
