#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Counts what a processor tells its host, by kind, while it lives.
class HostChangeCounter : public juce::AudioProcessorListener
{
public:
    explicit HostChangeCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        parameterChanges.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
        latencyChanges += details.latencyChanged ? 1 : 0;
    }

    int stateChanges = 0;   // non-parameter state (the saved project changed)
    int latencyChanges = 0; // latency and tail
    std::vector<std::pair<int, float>> parameterChanges;   // (parameter index, new value), in order

private:
    juce::AudioProcessor& processor;
};
