/*
 * Mixes each output sample from the voices' wet signal and the delayed dry input, weighted by the
 * block's mix and scaled by its output gain.
 */
#include "PluginProcessor.h"

// Round robin, the voice pool and the output mix.

void NewProjectAudioProcessor::resetVoices() {}
void NewProjectAudioProcessor::resetRoundRobinState() {}
void NewProjectAudioProcessor::seedRoundRobinRandom (std::uint32_t) {}
void NewProjectAudioProcessor::restartThresholdTimeout() {}
void NewProjectAudioProcessor::advanceRoundRobinTimeout (const BlockValues&) {}

NewProjectAudioProcessor::TriggerVoiceStart NewProjectAudioProcessor::startTriggerVoices (float, float)
{
    return {};
}

NewProjectAudioProcessor::StereoSample NewProjectAudioProcessor::renderVoices (const BlockValues&)
{
    return {};
}

// A negative or NaN mix also fails the greater-than test, so dry comes back unchanged.
NewProjectAudioProcessor::StereoSample NewProjectAudioProcessor::mixOutputSample (const BlockValues& block,
                                                                                  StereoSample wet,
                                                                                  StereoSample dry)
{
    // At "mix" 0 the delayed dry input passes unchanged, without the output gain.
    if (! (block.mix > 0.0f))
        return dry;

    // Example: mix 0.25 gives a dryGain of 0.75, so wet 1.0 and dry 0.5 mix to 0.625, and an
    // outputGain of 2 makes 1.25.
    const auto dryGain = 1.0f - block.mix;
    return { (wet.left * block.mix + dry.left * dryGain) * block.outputGain,
             (wet.right * block.mix + dry.right * dryGain) * block.outputGain };
}
