#include "PluginProcessor.h"

VelmoraautosamplerAudioProcessor::VelmoraautosamplerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::discreteChannels (16), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VelmoraautosamplerAudioProcessor::~VelmoraautosamplerAudioProcessor() = default;

const juce::String VelmoraautosamplerAudioProcessor::getName() const { return "Pendrel"; }

void VelmoraautosamplerAudioProcessor::prepareToPlay (double, int) {}
void VelmoraautosamplerAudioProcessor::releaseResources() {}

void VelmoraautosamplerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The device input is never passed through: the outputs carry only previews.
    for (auto channel = 0; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

bool VelmoraautosamplerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.getMainInputChannelSet().isDisabled() && ! layouts.getMainOutputChannelSet().isDisabled();
}

double VelmoraautosamplerAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelmoraautosamplerAudioProcessor::acceptsMidi() const { return false; }
bool VelmoraautosamplerAudioProcessor::producesMidi() const { return false; }
bool VelmoraautosamplerAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VelmoraautosamplerAudioProcessor::createEditor() { return nullptr; }
bool VelmoraautosamplerAudioProcessor::hasEditor() const { return false; }

int VelmoraautosamplerAudioProcessor::getNumPrograms() { return 1; }
int VelmoraautosamplerAudioProcessor::getCurrentProgram() { return 0; }
void VelmoraautosamplerAudioProcessor::setCurrentProgram (int) {}
const juce::String VelmoraautosamplerAudioProcessor::getProgramName (int) { return {}; }
void VelmoraautosamplerAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelmoraautosamplerAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void VelmoraautosamplerAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraautosamplerAudioProcessor();
}
