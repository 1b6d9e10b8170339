#pragma once

#include "PluginProcessor.h"

// The capture editor. The processor outlives it; the editor holds a plain reference. Its methods are grouped by
// concern, in the same order as the files they live in.
class VelmoraautosamplerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                                public juce::Timer
{
public:
    //==============================================================================
    // Shell: construction, layout, refresh, listening, learning and cell preview (PluginEditor.cpp)
    static constexpr int designWidth = 700;
    static constexpr int designHeight = 304;

    explicit VelmoraautosamplerAudioProcessorEditor (VelmoraautosamplerAudioProcessor&);
    ~VelmoraautosamplerAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Scale factor of a UI-scale preset: 1.0, 1.5 or 2.0 (anything else counts as 1.0).
    static float scaleForPreset (int preset) noexcept;

    // The LISTEN toggle's rule: arm only with every active floor learned, a free cell and a routed slot.
    void handleListenClicked();
    // Posts a noise-floor learn request for the selected slot.
    void requestNoiseFloorLearn();
    // The matrix cell under a logical point of the 700 x 304 canvas.
    bool hitTestCell (juce::Point<float> logicalPoint, int& column, int& row) const;
    // Auditions the take in the cell under a logical point; true when a preview started, or when a drag stayed
    // on the cell it already auditions.
    bool previewMatrixCellAt (juce::Point<float> logicalPoint, bool isClick);

    // Opens the device inputs that the slots need and passes the active inputs to the processor.
    void applyCurrentSlotInputsToAudioDevice();
    // Re-reads the device setup and passes its active inputs to the processor.
    void syncStandaloneAudioDeviceState();

    VelmoraautosamplerAudioProcessor& captureProcessor;

    juce::TextButton listenButton { "LISTEN" };
    juce::Slider velocitySlider, roundRobinSlider, retriggerSlider;

    int selectedSlot = 0;
    int lastPreviewedColumn = -1;
    int lastPreviewedRow = -1;
    bool learnHintVisible = false;

    // What the 16 ms refresh read from the processor.
    std::array<float, VelmoraautosamplerAudioProcessor::numCaptureSlots> slotMeterPeaks {};
    std::array<float, VelmoraautosamplerAudioProcessor::displayRingLength> waveformPoints {};
    int waveformWriteIndex = 0;
    int waveformLastIndex = -1;
    int waveformSlot = 0;
    bool waveformValid = false;
    bool waveformShowsPreview = false;
    VelmoraautosamplerAudioProcessor::CaptureStats lastStats;

    static const juce::Rectangle<float> learnButtonBounds;
    static const juce::Rectangle<float> matrixBounds;

    // The 16 ms refresh: swaps the slot meters, reads the waveform overview and polls the statistics.
    void timerCallback() override;

private:
    void refreshControls();
    juce::Point<float> toLogical (juce::Point<float> editorPoint) const noexcept;

    int appliedUiScalePreset = 0;

public:
    //==============================================================================
    // Dialog services (EditorDialogs.cpp)

    // The editor's own question box, laid over the whole editor: a title, a message and two or three buttons
    // whose actions the caller supplies. It swallows clicks outside its buttons and never closes itself.
    class ChoiceDialogComponent : public juce::Component
    {
    public:
        ChoiceDialogComponent (juce::String title, juce::String message, juce::String button1Text,
                               juce::String button2Text, std::function<void()> action1, std::function<void()> action2,
                               juce::String button3Text, std::function<void()> action3);
        ~ChoiceDialogComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        void parentSizeChanged() override;

        juce::String title;
        juce::String message;
        std::function<void()> action1, action2, action3;
        juce::TextButton button1, button2, button3;   // button1 rightmost; button3 only when it has a text

    private:
        float getDialogScale() const;
        juce::Rectangle<int> getBoxBounds() const;
    };

    // The quit prompt for unexported takes: EXPORT, CLOSE (quit without exporting) or CANCEL. Each button closes
    // the prompt on a later message-loop turn, calls `onFinished`, then exports or calls `onQuit`. A second call
    // while the prompt is open only brings it to the front.
    void showStandaloneUnexportedSamplesDialog (std::function<void()> onQuit, std::function<void()> onFinished);
    // The export flow: the question about takes in disabled slots, then the folder chooser and the export.
    void showSaveDisabledSlotsDialog();
    void beginSave (bool includeDisabledSlots);

    std::unique_ptr<ChoiceDialogComponent> unexportedSamplesDialog;
    std::unique_ptr<ChoiceDialogComponent> saveDisabledSlotsDialog;
    std::unique_ptr<juce::FileChooser> exportChooser;

private:
    void showChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member, std::unique_ptr<ChoiceDialogComponent> dialog);
    void removeChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraautosamplerAudioProcessorEditor)
};
