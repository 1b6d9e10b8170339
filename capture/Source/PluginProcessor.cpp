/*
 * Builds the capture engine with a stereo input and output bus, puts every slot, noise floor,
 * meter, overview point and matrix cell in its starting state, and sizes the buffers so that audio
 * can be handled before the host prepares it. The remaining methods give the host fixed answers:
 * no MIDI, no tail, one program, and an editor.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

VelmoraautosamplerAudioProcessor::VelmoraautosamplerAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Each slot name keeps a pointer to this processor, so that assigning a name can take this
    // processor's samplesLock.
    for (auto& slot : captureSlots)
        slot.name.owner = this;

    // Identity routing to start: device channel n maps to processed channel n.
    for (int channel = 0; channel < maxDeviceInputs; ++channel)
        inputChannelMap[(size_t) channel].store (channel);

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        // Each slot starts with an unlearned floor of -80 dB.
        slotNoiseFloorDb[(size_t) slot].store (-80.0f);
        slotNoiseFloorLearned[(size_t) slot].store (false);
        slotPeakLevels[(size_t) slot].store (0.0f);
    }

    for (auto& point : displayRing)
        point.store (0.0f);

    // -1 marks an empty cell, so the matrix starts with no takes placed.
    for (auto& row : cellSampleIndex)
        for (auto& cell : row)
            cell = -1;

    // The default slots are set first, so that the lead slot is worked out from them.
    setDefaultSlots();
    updateEffectiveLeadSlot();

    // Storing a take on the audio thread must never grow these vectors.
    capturedSamples.reserve ((size_t) maxStoredTakes);
    takeStoragePool.reserve ((size_t) maxStoredTakes);

    // Blocks may arrive before the first prepareToPlay: they see the lengths and buffers of 44100 Hz.
    deriveLengths (44100.0);
    // Ten channels hold all five slots in stereo.
    captureBuffer.setSize (captureFrameWidth, captureLengthSamples);
    captureBuffer.clear();
    preRollBuffer.setSize (captureFrameWidth, preRollSamples);
    preRollBuffer.clear();
    snrSmoothingCoefficient = 0.9995f;
}

VelmoraautosamplerAudioProcessor::~VelmoraautosamplerAudioProcessor() = default;

const juce::String VelmoraautosamplerAudioProcessor::getName() const { return "Pendrel"; }

double VelmoraautosamplerAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelmoraautosamplerAudioProcessor::acceptsMidi() const { return false; }
bool VelmoraautosamplerAudioProcessor::producesMidi() const { return false; }
bool VelmoraautosamplerAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VelmoraautosamplerAudioProcessor::createEditor()
{
    return new VelmoraautosamplerAudioProcessorEditor (*this);
}

bool VelmoraautosamplerAudioProcessor::hasEditor() const { return true; }

// The processor has one unnamed program, so switching or renaming does nothing.
int VelmoraautosamplerAudioProcessor::getNumPrograms() { return 1; }
int VelmoraautosamplerAudioProcessor::getCurrentProgram() { return 0; }
void VelmoraautosamplerAudioProcessor::setCurrentProgram (int) {}
const juce::String VelmoraautosamplerAudioProcessor::getProgramName (int) { return {}; }
void VelmoraautosamplerAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraautosamplerAudioProcessor();
}
