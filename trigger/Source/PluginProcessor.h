#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>

#include "Parameters.h"

// The whole trigger engine of one plug-in instance. One class spread over files by concern: the member
// groups below follow the order of those files, and each group names its file.
class NewProjectAudioProcessor : public juce::AudioProcessor,
                                 public juce::Timer
{
public:
    //==============================================================================
    // Lifecycle (PluginProcessor.cpp)
    NewProjectAudioProcessor();
    ~NewProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    //==============================================================================
    // Host parameters (Parameters.cpp)
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================
    // UI settings shared by all instances (UiSettings.cpp)
    int uiScalePresetIndex = 0;
    void loadUiSettings();
    static std::atomic<int>& sharedUiScalePresetIndex();

    //==============================================================================
    // Instance-link identity (InstanceLinkBus.cpp)
    std::atomic<int> instanceLinkSlotIndex { -1 };
    std::atomic<std::uint64_t> instanceLinkId { 0 };
    juce::String instanceLinkName;
    void createInstanceLinkIdentity();
    void releaseInstanceLinkSlot();

    //==============================================================================
    // Detection debug log (DetectionDebugLog.cpp)
    void setUpDetectionDebugLog();
    void closeDetectionDebugLog();
    void flushDetectionDebugLog();

    //==============================================================================
    // Editor feeds (EditorFeeds.cpp)
    std::atomic<float> inputMeterPeak { 0.0f };
    std::atomic<float> outputMeterPeak { 0.0f };
    std::atomic<int> openEditorCount { 0 };

    //==============================================================================
    // Preparation and block pipeline (Preparation.cpp, BlockPipeline.cpp)
    double currentSampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
