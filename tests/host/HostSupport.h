#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "RealtimeGuard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Loading and driving the built plug-in bundles the way a host does, through JUCE's own plug-in hosting.
namespace host
{
    // The bundle a format loads: the build's, unless VASTRIN_VST3_BUNDLE / VASTRIN_LV2_BUNDLE name installed ones.
    juce::String bundlePath (const juce::String& format);

    // A fresh instance of the plug-in in `format` ("VST3" or "LV2"); null with `error` set when it fails.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& format, juce::String& error,
                                                           double sampleRate = 48000.0, int blockSize = 512);

    // Host parameters by ID: VST3 lists the ID's hash, LV2 a designation URI ending in the ID.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);
    bool isLv2 (juce::AudioPluginInstance& plugin);

    // The plain range of a parameter as the plug-in declares it, for converting plain values to what hosts send.
    struct PlainRange
    {
        const char* id;
        float start;
        float end;
        float skew;
    };
    const std::vector<PlainRange>& plainRanges();

    // What a host sends for a plain value (dB, ms, Hz, choice index, 0/1) and back. VST3 hosts see the
    // plug-in's own skewed 0..1 values; LV2 hosts carry plain values, which JUCE's LV2 hosting maps linearly.
    float toNormalised (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue);
    float toPlain (juce::AudioPluginInstance& plugin, const juce::String& id, float normalisedValue);

    // Sets a parameter from its plain value like host automation does.
    void setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue);

    // The processor's own state block inside what the host saves (VST3: the component state without the
    // wrapper's private section; LV2: the state string in the saved Turtle), and the host's form of a given
    // processor block for restoring it.
    juce::MemoryBlock processorStateOf (juce::AudioPluginInstance& plugin);
    juce::MemoryBlock hostStateFor (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& processorState);
    void restoreProcessorState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& processorState);

    // The refused bytes a processor block carries after its own state ("VastrCS1", their length as a little-endian
    // int64, the bytes), read as a later version would find them; empty when it carries none.
    juce::MemoryBlock carriedStateOf (const juce::MemoryBlock& processorState);

    // The processor's state block as XML ("PARAMETERS" with its properties and children) and back.
    std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& processorState);
    juce::MemoryBlock stateBlock (const juce::XmlElement& xml);

    // Lets the message thread deliver what the plug-in posted (latency reports, parameter echoes).
    void pumpMessages (int milliseconds = 60);

    // The latency as a host learns it after processing starts: the plug-in reports a change from its message
    // thread, and an LV2 host reads the latency port that the next run writes. Processes silent blocks until the
    // reported value settles.
    int learnLatency (juce::AudioPluginInstance& plugin, int blockSize);
    // The same, once the reported value is `expected` or ten seconds have passed: a loaded machine may run the
    // report timer late by more than the settling rounds, which then still show the value before the change.
    int learnLatency (juce::AudioPluginInstance& plugin, int blockSize, int expected);

    // A host transport: plays from sample 0 and advances by each processed block.
    class Transport : public juce::AudioPlayHead
    {
    public:
        explicit Transport (double sampleRate) : rate (sampleRate) {}
        juce::Optional<PositionInfo> getPosition() const override;
        void advance (int numSamples) noexcept { timeInSamples += numSamples; }
        void jumpTo (std::int64_t sample) noexcept { timeInSamples = sample; }

        bool playing = true;

    private:
        double rate;
        std::int64_t timeInSamples = 0;
    };

    // Prepares for a rate and a largest block, then feeds `input` through in blocks of the given sizes (cycled),
    // each block handed over as a view of the host's memory; returns the processed audio. `beforeBlock` runs
    // before each block outside the real-time guard; each processBlock is guarded (see HostSupport.cpp for what
    // the plug-in wrappers themselves are allowed).
    using BeforeBlock = std::function<void (int blockIndex, int startSample, int numSamples)>;
    juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockSizes, const BeforeBlock& beforeBlock = {},
                                              Transport* transport = nullptr,
                                              const char* file = __builtin_FILE(), int line = __builtin_LINE());

    // One processBlock under the real-time guard. JUCE's wrappers around the processor lock (and for VST3
    // allocate) in every block; those calls are the framework's. A recorded call whose stack passes through
    // the processor's own functions fails the test. The guard records the first 16 calls of a block.
    bool processGuarded (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                         const char* file = __builtin_FILE(), int line = __builtin_LINE());

    // True when the stack of a recorded call passes through a function of the plug-in's processor (found by
    // the plug-in's symbol table), rather than only through the framework around it.
    bool isProcessorViolation (const RealtimeGuard::Violation& violation);

    // True when every sample of every channel is finite.
    bool allFinite (const juce::AudioBuffer<float>& buffer, int* firstBadChannel = nullptr, int* firstBadSample = nullptr);

    // Deterministic noise in [-amplitude, amplitude] on every channel.
    juce::AudioBuffer<float> makeNoise (int channels, int length, float amplitude, std::uint32_t seed);

    const char* const formats[] = { "VST3", "LV2" };
}
