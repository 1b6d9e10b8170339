#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// Drives any processor the way a host does: buses chosen, prepared for a rate and a largest block, then fed a
// long buffer in consecutive blocks, each processBlock call under the real-time guard.
namespace ProcessorRunner
{
    // Sets the main input and output buses (other buses keep theirs); false when the processor refuses.
    bool setMainLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                        const juce::AudioChannelSet& output);

    // Announces the rate and the largest block, then calls prepareToPlay.
    void prepare (juce::AudioProcessor& processor, double sampleRate, int maximumBlockSize);

    // A host thread prepares `preparations` times, alternating 96 kHz and 44.1 kHz (so the last one is 96 kHz
    // when odd), while this thread calls `work` again and again (at least once); returns once the host is done.
    void whileHostChangesRates (juce::AudioProcessor& processor, int preparations, int maximumBlockSize,
                                const std::function<void()>& work);

    // Called outside the guard before each block, e.g. to move a parameter mid-stream.
    using BeforeBlock = std::function<void (int blockIndex, int startSample, int numSamples)>;

    // Processes one block in place (a view of the host's memory, with an empty MIDI buffer); false ends the run.
    using ProcessBlock = std::function<bool (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, int blockIndex,
                                             int startSample)>;

    // Copies `input` into a buffer of `channels` channels (channels `input` lacks are silent), hands it to
    // `processBlock` in consecutive blocks whose sizes cycle through `blockSizes`, and returns it. Sizes that are
    // missing or not positive fail the test at the caller's line.
    juce::AudioBuffer<float> runInBlocks (int channels, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock,
                                          const ProcessBlock& processBlock, const char* file, int line);

    // Copies `input` into a buffer of max(total inputs, total outputs) channels (channels `input` lacks are
    // silent), processes it in place in blocks whose sizes cycle through `blockSizes`, and returns it. Each
    // processBlock call is guarded; a block that breaks the guard fails the test at the caller's line and
    // ends the run there.
    juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockSizes,
                                              const BeforeBlock& beforeBlock = {},
                                              const char* file = __builtin_FILE(), int line = __builtin_LINE());
}
