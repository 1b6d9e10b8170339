#include "AudioFixtures.h"
#include "VoicesTestSupport.h"

#include <cstring>

// The block loop against the engine as one chain per sample. processBlock runs the stages over chunks of the
// block (the voices one stretch at a time between voice starts); the reference below calls every stage's
// per-sample service in the order of one sample's chain. A long generated drum track through both must give
// the same onsets, the same voice starts and the same output, bit for bit.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using namespace voicetest;

    // The reference: processBlock's block start and end around one chain per sample.
    void processBlockSampleBySample (Processor& p, juce::AudioBuffer<float>& buffer)
    {
        const juce::ScopedNoDenormals noDenormals;

        Processor::BlockValues block;
        auto channels = p.beginBlock (buffer, block);
        // Every playing voice looks its sample up again in this block's snapshots, cached or not.
        p.resolveAllVoiceSources();

        for (int i = 0; i < block.numSamples; ++i)
        {
            Processor::SampleFrame frame;
            frame.index = i;

            p.startRequestedBrowserPreview();
            p.hostTimelineSample = block.hasTimeline ? block.timelineStart + i : -1;
            p.dropStaleOnsetCandidates();
            p.advanceRoundRobinTimeout (block);

            p.applyInputStage (block, frame, channels.input, i);
            for (int channel = 0; channel < block.numSidechainChannels; ++channel)
                frame.sidechain[channel] = channels.sidechain[channel][i];
            channels.inputPeak = std::max (channels.inputPeak, frame.peak);

            p.runSustainSuppressor (block, frame);
            p.runSidechainGate (block, frame);
            p.runDetectionFilters (block, frame);
            p.exchangeLookaheadSamples (block, frame);

            p.advanceLinkPublishCooldown();
            p.advanceAcceptedHitAge();
            p.advanceLookaheadCounts();

            p.processPendingTriggers (block, frame);
            p.computeDetectorSignals (block, frame);
            p.retryPendingTriggerScheduling (block);
            p.runOnsetTracker (block, frame);
            p.pushSignalDebugRecord (block, frame);

            frame.wet = p.renderVoices (block);
            p.addBrowserPreviewSample (frame.wet);
            frame.out = p.mixOutputSample (block, frame.wet, { frame.dry[0], frame.dry[1] });

            if (block.numOutputChannels > 0)
                channels.output[0][i] = frame.out.left;
            if (block.numOutputChannels > 1)
                channels.output[1][i] = frame.out.right;
            channels.outputPeak = std::max ({ channels.outputPeak, std::abs (frame.out.left), std::abs (frame.out.right) });

            p.accumulateScopeFrame (block, frame);
            p.advanceSampleClocks();
        }

        p.endBlock (block, channels);
    }

    // What a run produced besides its audio, gathered after every block.
    struct Trace
    {
        struct Onset
        {
            std::int64_t time;
            float strength, confidence;
            bool operator== (const Onset& o) const
            {
                return time == o.time && std::memcmp (&strength, &o.strength, sizeof (float)) == 0
                    && std::memcmp (&confidence, &o.confidence, sizeof (float)) == 0;
            }
        };

        struct VoiceStart
        {
            std::int64_t startOrder;
            int block, slot, column, sampleIndex, row;
            float gain;
            bool operator== (const VoiceStart& o) const
            {
                return startOrder == o.startOrder && block == o.block && slot == o.slot && column == o.column
                    && sampleIndex == o.sampleIndex && row == o.row && std::memcmp (&gain, &o.gain, sizeof (float)) == 0;
            }
        };

        std::vector<Onset> onsets;
        std::vector<VoiceStart> voiceStarts;
        int mostVoicesPlaying = 0;
        int onsetsRead = 0;
        std::int64_t nextStartOrder = 1;

        // The onsets written to the candidate ring and the voices started since the last call.
        void collect (const Processor& p, int block)
        {
            for (; onsetsRead != p.onsetCandidateWrite; onsetsRead = (onsetsRead + 1) % Processor::onsetCandidateCapacity)
            {
                const auto& candidate = p.onsetCandidates[(size_t) onsetsRead];
                onsets.push_back ({ candidate.time, candidate.strength, candidate.confidence });
            }

            std::vector<VoiceStart> started;
            for (const auto& voice : p.voicePool.voices)
                if (voice.startOrder >= nextStartOrder)
                    started.push_back ({ voice.startOrder, block, voice.slot, voice.velocityColumn, voice.sampleIndex,
                                         voice.roundRobinRow, voice.gain });
            std::sort (started.begin(), started.end(), [] (auto& a, auto& b) { return a.startOrder < b.startOrder; });
            voiceStarts.insert (voiceStarts.end(), started.begin(), started.end());
            nextStartOrder = p.voicePool.startCounter;
            mostVoicesPlaying = std::max (mostVoicesPlaying, activeVoiceCount (p));
        }
    };

    // Four slots that give the voices every case: stereo samples with start offsets, short mono ones that end
    // inside a block, long mono ones (some inverted) that fill the pool, and a slot with only a few columns.
    void loadKit (Processor& processor, double sampleRate, int variant)
    {
        for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
        {
            std::vector<PlacedSample> samples;
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
            {
                if (slot == 3 && column % 4 != 1)
                    continue;
                for (int row = 0; row < (slot == 2 ? 1 : Processor::matrixRoundRobinRows); ++row)
                {
                    PlacedSample placed;
                    placed.column = column;
                    placed.row = row;
                    auto& spec = placed.spec;
                    spec.channels = slot == 1 || slot == 2 ? 1 : 2;
                    spec.frames = slot == 0 ? 3000 + 97 * column + variant * 50
                                            : (slot == 1 ? 37 + row : (slot == 2 ? (int) (3.0 * sampleRate) : 300));
                    spec.left = cellTag (slot, column, row) + 0.1f * (float) variant;
                    spec.right = -0.5f * spec.left;
                    spec.slope = (slot % 2 == 0 ? -1.0e-5f : 3.0e-4f) * (float) (1 + row);
                    spec.startOffset = slot == 0 ? 11 * row : 0;
                    spec.invertPolarity = slot == 2 && row % 2 == 1;
                    spec.peak = 0.3f + 0.05f * (float) column;
                    spec.rms = 0.1f + 0.02f * (float) column;
                    samples.push_back (placed);
                }
            }
            loadSamples (processor, slot, samples);
        }
    }

    struct EquivalenceCase
    {
        const char* name;
        double sampleRate;
        double seconds;
        std::vector<int> blockSizes;
        bool sidechain;   // the side-chain bus enabled, fed the track's other side, gate on
        bool liveMode;
        float mix;
        bool phaseInvert;
        int rrMode;
        bool fillsPool; // the track starts voices often enough that the pool must steal
        std::uint64_t fingerprint; // of the onsets, voice starts and output, recorded from the engine before
    };

    void PrintTo (const EquivalenceCase& c, std::ostream* os) { *os << c.name; }

    class BlockPipelineEquivalence : public ::testing::TestWithParam<EquivalenceCase>
    {
    };

    std::unique_ptr<Processor> makeProcessor (const EquivalenceCase& c)
    {
        auto processor = std::make_unique<Processor>();
        if (c.sidechain)
            processor->enableAllBuses();
        setParameter (*processor, VastrinParameters::liveMode, c.liveMode ? 1.0f : 0.0f);
        setParameter (*processor, VastrinParameters::mix, c.mix);
        setParameter (*processor, VastrinParameters::phaseInvert, c.phaseInvert ? 1.0f : 0.0f);
        setParameter (*processor, VastrinParameters::rrMode, (float) c.rrMode);
        setParameter (*processor, VastrinParameters::sidechainGate, c.sidechain ? 0.6f : 0.0f);
        ProcessorRunner::prepare (*processor, c.sampleRate, *std::max_element (c.blockSizes.begin(), c.blockSizes.end()));
        processor->seedRoundRobinRandom (0x1234567u);
        loadKit (*processor, c.sampleRate, 0);
        return processor;
    }

    // Changes in the middle of the track, the same for both processors before the block that holds their
    // time: parameters moving, a slot muted, the matrix replaced (which stops every voice), a cell auditioned.
    void changeBeforeBlock (Processor& processor, double sampleRate, int start, int length)
    {
        const auto due = [&] (double seconds) {
            const auto sample = (int) (seconds * sampleRate);
            return sample >= start && sample < start + length;
        };

        if (due (1.5))
            setParameter (processor, VastrinParameters::inputGain, 6.0f);
        if (due (2.5))
            setParameter (processor, VastrinParameters::inputHPF, 120.0f);
        if (due (3.5))
            processor.slotMuted[2].store (true);
        if (due (4.2))
            loadKit (processor, sampleRate, 1);
        if (due (5.1))
            processor.requestPreviewVoiceForCell (0, 4, 1);
        if (due (6.0))
        {
            processor.slotMuted[2].store (false);
            setParameter (processor, VastrinParameters::velocityCurve, 0.5f);
        }
        // Publications reaching a block before the reset that follows them (the voices play on, reading what
        // the new snapshot holds): new samples, shorter or longer than theirs; a slot emptied, which ends its
        // voices; the same snapshot published again. And the polarity switched under playing voices.
        const auto publishWithoutReset = [&processor] (int slot, std::shared_ptr<const Processor::LayerSet> set)
        {
            processor.slotLayerSets[(size_t) slot].store (std::move (set));
            processor.playbackRuntimeResetPending.store (false);
            processor.roundRobinResetPending.store (false);
        };
        if (due (6.6))
            for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
                publishWithoutReset (slot, std::make_shared<const Processor::LayerSet> (*processor.slotLayerSets[(size_t) (slot + 1) % 4].load()));
        if (due (7.0))
            setParameter (processor, VastrinParameters::phaseInvert, processor.blockPhaseInvert ? 0.0f : 1.0f);
        if (due (7.4))
            publishWithoutReset (1, nullptr);
        if (due (7.8))
            publishWithoutReset (3, processor.slotLayerSets[3].load());
        if (due (8.2))
            loadKit (processor, sampleRate, 2);
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int& firstDifference)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (channel, i), y = b.getSample (channel, i);
            if (std::memcmp (&x, &y, sizeof (float)) != 0)
            {
                firstDifference = i;
                return false;
            }
        }
        return true;
    }

    // FNV-1a over the bytes of what a run produced: onsets, voice starts and both output channels.
    std::uint64_t fingerprint (const Trace& trace, const juce::AudioBuffer<float>& audio)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        const auto add = [&hash] (const void* data, size_t size) {
            for (size_t i = 0; i < size; ++i)
            {
                hash ^= static_cast<const unsigned char*> (data)[i];
                hash *= 0x100000001b3ull;
            }
        };
        for (const auto& onset : trace.onsets)
        {
            add (&onset.time, sizeof (onset.time));
            add (&onset.strength, sizeof (float));
            add (&onset.confidence, sizeof (float));
        }
        for (const auto& start : trace.voiceStarts)
        {
            const std::int64_t fields[] { start.startOrder, start.block, start.slot, start.column, start.sampleIndex, start.row };
            add (fields, sizeof (fields));
            add (&start.gain, sizeof (float));
        }
        for (int channel = 0; channel < 2; ++channel)
            add (audio.getReadPointer (channel), sizeof (float) * (size_t) audio.getNumSamples());
        return hash;
    }
}

TEST_P (BlockPipelineEquivalence, DrumTrackGivesTheSameOnsetsVoiceStartsAndOutputAsOneChainPerSample)
{
    const auto& c = GetParam();
    const auto track = fixtures::makeDrumTrack (c.sampleRate, c.seconds, 5);

    auto blockLoop = makeProcessor (c);
    auto reference = makeProcessor (c);
    const auto channels = std::max (blockLoop->getTotalNumInputChannels(), blockLoop->getTotalNumOutputChannels());

    // Both buffers hold the track; a side-chain hears the track's sides swapped, as bleed from another mic.
    juce::AudioBuffer<float> audio[2];
    for (auto& buffer : audio)
    {
        buffer.setSize (channels, track.getNumSamples());
        buffer.clear();
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, 0, track, channel < 2 ? channel : 3 - channel, 0, track.getNumSamples());
        if (channels > 2)
            for (int channel = 2; channel < channels; ++channel)
                buffer.applyGain (channel, 0, track.getNumSamples(), 0.3f);
    }

    Trace traces[2];
    juce::MidiBuffer midi;
    std::vector<float*> pointers ((size_t) channels);
    int block = 0;
    for (int position = 0; position < track.getNumSamples(); ++block)
    {
        const auto size = std::min (c.blockSizes[(size_t) block % c.blockSizes.size()], track.getNumSamples() - position);
        for (int run = 0; run < 2; ++run)
        {
            auto& processor = run == 0 ? *blockLoop : *reference;
            changeBeforeBlock (processor, c.sampleRate, position, size);

            for (int channel = 0; channel < channels; ++channel)
                pointers[(size_t) channel] = audio[run].getWritePointer (channel, position);
            juce::AudioBuffer<float> view (pointers.data(), channels, size);

            if (run == 0)
                RealtimeGuard::expectRealtimeSafe ([&] { processor.processBlock (view, midi); }, "processBlock");
            else
                processBlockSampleBySample (processor, view);

            traces[run].collect (processor, block);
        }
        position += size;
    }

    ASSERT_EQ (traces[0].onsets.size(), traces[1].onsets.size());
    for (size_t i = 0; i < traces[0].onsets.size(); ++i)
        ASSERT_TRUE (traces[0].onsets[i] == traces[1].onsets[i]) << "onset " << i << " at " << traces[1].onsets[i].time;

    ASSERT_EQ (traces[0].voiceStarts.size(), traces[1].voiceStarts.size());
    for (size_t i = 0; i < traces[0].voiceStarts.size(); ++i)
        ASSERT_TRUE (traces[0].voiceStarts[i] == traces[1].voiceStarts[i]) << "voice start " << i;

    for (int channel = 0; channel < 2; ++channel)
    {
        int difference = -1;
        EXPECT_TRUE (sameBits (audio[0], audio[1], channel, difference))
            << "channel " << channel << " first differs at sample " << difference;
    }

    // The per-sample services themselves are rewritten for speed too (inline filters, reused logarithms): the
    // reference run must still give what the engine gave before them, recorded here. The figures hold for this
    // platform's libm; a deliberate change of what detection or playback does records new ones.
    EXPECT_EQ (fingerprint (traces[1], audio[1]), c.fingerprint)
        << "0x" << std::hex << fingerprint (traces[1], audio[1]);

    // The track reached every path: many onsets, a full pool that had to steal, voices of every slot.
    EXPECT_GT (traces[1].onsets.size(), 25u);
    if (c.fillsPool)
    {
        EXPECT_EQ (traces[1].mostVoicesPlaying, VoicePool::size);
    }
    EXPECT_GT (traces[1].voiceStarts.size(), 2u * VoicePool::size);
    for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
        EXPECT_TRUE (std::any_of (traces[1].voiceStarts.begin(), traces[1].voiceStarts.end(),
                                  [slot] (const auto& s) { return s.slot == slot; })) << "slot " << slot;
}

INSTANTIATE_TEST_SUITE_P (
    Engine, BlockPipelineEquivalence,
    ::testing::Values (
        EquivalenceCase { "At48kIn64SampleBlocks", 48000.0, 14.0, { 64 }, false, false, 1.0f, false, 0, true, 0x853e98e88c5cf522ull },
        EquivalenceCase { "At44k1InBlocksOfEverySize", 44100.0, 14.0, { 1, 7, 64, 511, 1024, 4096, 333, 2 }, false, false, 0.6f, true, 2, false, 0xb176a49900fb5189ull },
        EquivalenceCase { "At96kLiveWithSidechainGate", 96000.0, 9.0, { 32, 512, 600, 13 }, true, true, 0.8f, false, 1, false, 0xe6806fbb12150ab2ull }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
