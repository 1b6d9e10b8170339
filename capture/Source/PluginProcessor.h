#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The capture engine: capture slots and routing, noise floors, hit capture, the take matrix, previews and
// export. One class spread over files by concern; the member groups below follow the order of those files.
class VelmoraautosamplerAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    // Lifecycle (PluginProcessor.cpp)
    VelmoraautosamplerAudioProcessor();
    ~VelmoraautosamplerAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraautosamplerAudioProcessor)
};
