#pragma once

#include "MatrixTestSupport.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// Slots of generated samples and a way to drive the voice stage between blocks, for the voice and editor
// feed tests.
namespace voicetest
{
    using Processor = NewProjectAudioProcessor;

    struct SampleSpec
    {
        int frames = 64;
        int channels = 1;
        float left = 0.25f;  // every frame of channel 0 holds this value
        float right = 0.25f; // and of channel 1, when there is one
        float slope = 0.0f;  // added per frame: frame i holds value + slope x i
        float peak = 1.0f;
        float rms = 0.5f;
        int startOffset = 0;
        bool invertPolarity = false;
    };

    inline std::shared_ptr<const Processor::SampleLayer> makeLayer (const SampleSpec& spec)
    {
        auto layer = std::make_shared<Processor::SampleLayer>();
        layer->audio.setSize (spec.channels, spec.frames);
        for (int i = 0; i < spec.frames; ++i)
        {
            if (spec.channels > 0)
                layer->audio.setSample (0, i, spec.left + spec.slope * (float) i);
            if (spec.channels > 1)
                layer->audio.setSample (1, i, spec.right + spec.slope * (float) i);
        }
        layer->sampleRate = 48000.0;
        layer->file = juce::File ("/generated/sample_" + juce::String (spec.left) + ".wav");
        layer->peak = spec.peak;
        layer->rms = spec.rms;
        layer->channels = spec.channels;
        layer->lengthSamples = spec.frames;
        layer->lengthSeconds = spec.frames / 48000.0;
        layer->startOffset = spec.startOffset;
        layer->invertPolarity = spec.invertPolarity;
        return layer;
    }

    inline Processor::MatrixCell makeCell (const SampleSpec& spec)
    {
        return matrixtest::cellHolding (makeLayer (spec), Processor::MatrixMappingSource::manual);
    }

    // A value that names a cell: exact in single precision and distinct for every slot, column and row.
    inline float cellTag (int slot, int column, int row)
    {
        return (float) (1 + slot * 60 + column * 5 + row) / 1024.0f;
    }

    // Fills rows 0..rows-1 of the given columns of a slot's manual matrix with tagged mono samples and
    // publishes it.
    inline void loadColumns (Processor& processor, int slot, std::initializer_list<int> columns, int rows = 1,
                             int frames = 64)
    {
        Processor::MatrixState state;
        for (auto column : columns)
            for (int row = 0; row < rows; ++row)
            {
                SampleSpec spec;
                spec.frames = frames;
                spec.left = spec.right = cellTag (slot, column, row);
                state.at (column, row) = makeCell (spec);
            }
        processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
    }

    struct PlacedSample
    {
        int column = 0;
        int row = 0;
        SampleSpec spec;
    };

    // Publishes a slot's manual matrix holding exactly these samples.
    inline void loadSamples (Processor& processor, int slot, const std::vector<PlacedSample>& samples)
    {
        Processor::MatrixState state;
        for (const auto& placed : samples)
            state.at (placed.column, placed.row) = makeCell (placed.spec);
        processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
    }

    inline void setParameter (Processor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // A stereo processor prepared at 48 kHz, detection kept quiet (threshold at its highest).
    inline std::unique_ptr<Processor> makePreparedProcessor (int blockSize = 512,
                                                            const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
    {
        auto processor = std::make_unique<Processor>();
        EXPECT_TRUE (ProcessorRunner::setMainLayout (*processor, layout, layout));
        setParameter (*processor, VastrinParameters::detail, 0.0f);
        ProcessorRunner::prepare (*processor, 48000.0, blockSize);
        return processor;
    }

    // What a block start does for the voice stage (snapshots pinned, pending resets taken, block values
    // read), so a test can start voices between blocks as a firing trigger would. Releases at the end.
    class VoiceBlock
    {
    public:
        explicit VoiceBlock (Processor& p) : processor (p)
        {
            block.anySlotPlayable = processor.acquireBlockLayerSets();
            processor.takeMatrixPlaybackReset();
            processor.readBlockParameters (block);
            processor.prepareVoiceBlock (block);
        }

        ~VoiceBlock() { processor.releaseBlockLayerSets(); }

        Processor::TriggerVoiceStart trigger (float velocityPosition, float voiceGain = 1.0f)
        {
            Processor::TriggerVoiceStart result;
            RealtimeGuard::expectRealtimeSafe ([&] { result = processor.startTriggerVoices (velocityPosition, voiceGain); },
                                               "startTriggerVoices");
            return result;
        }

        Processor::BlockValues block;

    private:
        Processor& processor;
    };

    // One trigger in its own block start.
    inline Processor::TriggerVoiceStart fire (Processor& processor, float velocityPosition, float voiceGain = 1.0f)
    {
        VoiceBlock block (processor);
        return block.trigger (velocityPosition, voiceGain);
    }

    // The voice started last (largest start order), or null.
    inline const Processor::PlaybackVoice* newestVoice (const Processor& processor)
    {
        const Processor::PlaybackVoice* newest = nullptr;
        for (const auto& voice : processor.voicePool.voices)
            if (voice.active && (newest == nullptr || voice.startOrder > newest->startOrder))
                newest = &voice;
        return newest;
    }

    inline int activeVoiceCount (const Processor& processor)
    {
        int count = 0;
        for (const auto& voice : processor.voicePool.voices)
            count += voice.active ? 1 : 0;
        return count;
    }

    inline juce::AudioBuffer<float> silence (int channels, int length)
    {
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        return audio;
    }

    inline juce::AudioBuffer<float> process (Processor& processor, const juce::AudioBuffer<float>& input,
                                             std::vector<int> blockSizes = { 512 },
                                             const ProcessorRunner::BeforeBlock& beforeBlock = {})
    {
        return ProcessorRunner::processInBlocks (processor, input, blockSizes, beforeBlock);
    }
}
