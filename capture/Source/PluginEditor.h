#pragma once

#include "PluginProcessor.h"

// The capture editor. The processor outlives it; the editor holds a plain reference. Its methods are grouped by
// concern, in the same order as the files they live in.
class VelmoraautosamplerAudioProcessorEditor : public juce::AudioProcessorEditor,
                                                private juce::Timer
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

private:
    void timerCallback() override;
    void refreshControls();
    juce::Point<float> toLogical (juce::Point<float> editorPoint) const noexcept;

    int appliedUiScalePreset = 0;

public:
    //==============================================================================
    // Dialog services (EditorDialogs.cpp)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraautosamplerAudioProcessorEditor)
};
