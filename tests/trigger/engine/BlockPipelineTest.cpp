/*
 * Checks how the processor's block routine turns input into output. With "mix" at 0, the main
 * channels come out as the gained input, delayed by exactly the reported latency and matching bit
 * for bit. The tests vary the sample rate, block sizes, live mode, host transport, bypass and bus
 * layout, and check where that delay restarts empty. They also check how the internal clocks,
 * latency fields and filter coefficients move. Helpers set parameters the way a host would, make
 * seeded noise, compare delayed output sample by sample, and run every block under the real-time
 * guard.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"
#include "engine/RealtimeMath.h"

#include <cmath>
#include <functional>
#include <vector>

// The block pipeline: transport, latency re-checks, parameter reads, the input stage and the dry look-ahead.
// Every processBlock call runs under the real-time guard.

namespace
{
    using Processor = NewProjectAudioProcessor;
    using Set = juce::AudioChannelSet;

    // The plain value is mapped into the 0..1 range and sent with notification, as a host would
    // send it. A missing id fails the test with the id printed. Because the ASSERT sits in a void
    // helper, it returns only from this helper and not from the caller.
    void setParameter (Processor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Each sample is uniform noise in -0.25..0.25 from a fixed seed, so the same channels, length
    // and seed repeat exactly and outputs can be compared bit for bit.
    juce::AudioBuffer<float> noise (int channels, int length, std::int64_t seed)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
        return audio;
    }

    // Expects output[n] == input[n - delay] x gain bit for bit (silence before), from `from` to `to`, where
    // the delay line started empty at `restart`.
    void expectDelayed (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int channels,
                        int delay, float gain, int from, int to, int restart = 0)
    {
        for (int channel = 0; channel < channels; ++channel)
            for (int n = from; n < to; ++n)
            {
                // Samples fewer than `delay` after `restart` must be exactly 0, since the line
                // started empty there. For example, with restart 2048 and delay 680, samples
                // 2048..2727 are silent and sample 2728 equals input[2048] x gain.
                const auto expected = n - restart >= delay ? input.getSample (channel, n - delay) * gain : 0.0f;
                ASSERT_EQ (output.getSample (channel, n), expected) << "channel " << channel << ", sample " << n;
            }
    }

    // Sets the main input, side-chain input and main output together, with the output matching the
    // main input. Returns false when the processor rejects the combination, and callers assert on
    // that.
    bool setLayout (Processor& processor, const Set& main, const Set& sidechain)
    {
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = main;
        layout.inputBuses.getReference (1) = sidechain;
        layout.outputBuses.getReference (0) = main;
        return processor.setBusesLayout (layout);
    }

    // A play head whose reported position the test edits directly. An empty optional stands for a
    // host that gives no position; set() gives one with a play state and an optional sample time.
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;

        juce::Optional<PositionInfo> getPosition() const override { return position; }

        void set (bool playing, juce::Optional<std::int64_t> time)
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (time);
            position = info;
        }
    };

    void processGuarded (Processor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        // Runs one block with an empty MIDI buffer and fails the test if the guard sees a
        // disallowed operation during processBlock.
        RealtimeGuard::expectRealtimeSafe ([&] { processor.processBlock (buffer, midi); }, "processBlock");
    }
}

TEST (BlockPipeline, DryOutputIsTheGainedInputDelayedByTheReportedLatency)
{
    struct Case
    {
        const char* name;
        double rate;
        bool live;
        Set layout;
        int preparedBlock;
        std::vector<int> blocks;
        float inputGainDb;
        float outputDb;
    };
    // Each case fixes the rate, the mode, the layout, the prepared block size and the block sizes
    // then played. The output level is varied to show it has no effect at "mix" 0, while the input
    // gain scales the delayed signal.
    const Case cases[] {
        { "48 kHz studio, 512", 48000.0, false, Set::stereo(), 512, { 512 }, 0.0f, 0.0f },
        { "48 kHz studio, 1", 48000.0, false, Set::stereo(), 1, { 1 }, 0.0f, 0.0f },
        { "48 kHz studio, odd 7", 48000.0, false, Set::stereo(), 7, { 7 }, 6.0f, 0.0f },
        { "44.1 kHz studio, varying", 44100.0, false, Set::stereo(), 512, { 1, 7, 512, 3, 100, 64, 511 }, -9.5f, 0.0f },
        { "48 kHz live, 64", 48000.0, true, Set::stereo(), 64, { 64 }, 0.0f, -12.0f },
        { "48 kHz live, odd and varying", 48000.0, true, Set::stereo(), 97, { 97, 1, 33, 64 }, 24.0f, 0.0f },
        { "96 kHz studio, 333", 96000.0, false, Set::stereo(), 333, { 333 }, -24.0f, 12.0f },
        { "22.05 kHz live, 1", 22050.0, true, Set::stereo(), 1, { 1 }, 3.0f, 0.0f },
        { "mono 48 kHz studio, 13", 48000.0, false, Set::mono(), 13, { 13, 512, 2 }, 6.0f, 0.0f },
        { "mono 44.1 kHz live, 128", 44100.0, true, Set::mono(), 128, { 128, 5 }, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        ASSERT_TRUE (setLayout (processor, c.layout, Set::disabled()));
        setParameter (processor, VastrinParameters::mix, 0.0f);
        setParameter (processor, VastrinParameters::output, c.outputDb); // no effect at "mix" 0
        setParameter (processor, VastrinParameters::inputGain, c.inputGainDb);
        setParameter (processor, VastrinParameters::liveMode, c.live ? 1.0f : 0.0f);
        ProcessorRunner::prepare (processor, c.rate, c.preparedBlock);

        const auto latency = processor.getLatencySamples();
        // The latency is fixed by prepare and must equal the static formula for the same rate,
        // mode and prepared block.
        ASSERT_EQ (latency, Processor::computeLatencySamples (c.rate, c.live, c.preparedBlock));

        const auto channels = c.layout.size();
        // Three latencies plus 1000 samples, so every case covers its silent lead-in and a stretch
        // of delayed signal past it, whatever its latency.
        const auto length = 3 * latency + 1000;
        const auto input = noise (channels, length, 11);
        const auto output = ProcessorRunner::processInBlocks (processor, input, c.blocks);

        // No live case plays a block larger than the one it prepared; the studio mono case does
        // (512 after 13). Either way the reported latency must not move.
        EXPECT_EQ (processor.getLatencySamples(), latency);
        expectDelayed (output, input, channels, latency, realtime::decibelsToGain (c.inputGainDb), 0, length);
    }
}

TEST (BlockPipeline, WithoutVoicesTheMixScalesTheDryPath)
{
    for (const auto mix : { 0.25f, 0.5f, 1.0f })
    {
        Processor processor;
        setParameter (processor, VastrinParameters::mix, mix);
        setParameter (processor, VastrinParameters::output, -6.0f);
        ProcessorRunner::prepare (processor, 48000.0, 64);

        const auto input = noise (2, 4000, 5);
        const auto output = ProcessorRunner::processInBlocks (processor, input, { 64 });

        // The expected output uses the values the parameters actually stored rather than the
        // requested ones. With no samples loaded the wet part is 0, leaving dry x (1 - mix) x
        // output gain.
        const auto mixValue = processor.rawParameters.mix->load();
        const auto outputGain = realtime::decibelsToGain (processor.rawParameters.output->load());
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < 4000; ++n)
            {
                // 1114 is the studio latency at 48 kHz. The live-mode tests below show it does not
                // depend on the block size in studio mode.
                const auto dry = n >= 1114 ? input.getSample (channel, n - 1114) : 0.0f;
                ASSERT_EQ (output.getSample (channel, n), (0.0f * mixValue + dry * (1.0f - mixValue)) * outputGain)
                    << mix << ", sample " << n;
            }
    }
}

TEST (BlockPipeline, InputGainFollowsItsTargetSampleBySample)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 100);
    const auto latency = processor.getLatencySamples();

    const auto length = 6000;
    const auto input = noise (2, length, 9);
    // The callback runs before each 100-sample block. Block 3 starts at sample 300 and block 30 at
    // 3000, which is where the targets in the model below change.
    const auto output = ProcessorRunner::processInBlocks (processor, input, { 100 }, [&] (int block, int, int) {
        if (block == 3)
            setParameter (processor, VastrinParameters::inputGain, 6.0f);
        if (block == 30)
            setParameter (processor, VastrinParameters::inputGain, -30.0f); // limited to -24 dB
    });

    const auto coefficient = processor.inputStage.gainSmoothing;
    std::vector<float> gains ((size_t) length);
    auto gain = 1.0f;
    // Replays a one-pole smoother per sample, starting at unity: each step moves the gain by
    // coefficient x (target - gain). The -30 dB request is modelled as -24 dB because the stage
    // limits it there.
    for (int n = 0; n < length; ++n)
    {
        const auto target = n < 300 ? 1.0f : n < 3000 ? realtime::decibelsToGain (6.0f) : realtime::decibelsToGain (-24.0f);
        gain += (target - gain) * coefficient;
        gains[(size_t) n] = gain;
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < length; ++n)
        {
            // The gain is applied before the delay line, so the output at n carries the gain
            // reached at sample n - latency, not at n.
            const auto expected = n >= latency ? input.getSample (channel, n - latency) * gains[(size_t) (n - latency)] : 0.0f;
            ASSERT_EQ (output.getSample (channel, n), expected) << n;
        }

    EXPECT_EQ (processor.inputStage.gain, gains.back());
    EXPECT_NEAR (processor.inputStage.gain, realtime::decibelsToGain (-24.0f), 1e-3f);
}

TEST (BlockPipeline, LiveModeToggledWhileRunningChangesTheLatencyAndResetsOnce)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 512);
    // At 48 kHz in studio mode with a 512 block the latency is 1114. Switching to live mode drops
    // it to 680, which is 512 + 168, the same live formula seen in the next test.
    ASSERT_EQ (processor.getLatencySamples(), 1114);

    const auto length = 512 * 12;
    const auto input = noise (2, length, 21);
    const auto output = ProcessorRunner::processInBlocks (processor, input, { 512 }, [&] (int block, int, int) {
        if (block == 4)
            setParameter (processor, VastrinParameters::liveMode, 1.0f);
    });

    EXPECT_TRUE (processor.liveModeActive);
    EXPECT_EQ (processor.latencySamples, 680);

    // The block posts the new latency; the host hears of it from the message thread.
    EXPECT_EQ (processor.getLatencySamples(), 1114);
    // reportPendingLatency hands the value posted by the audio thread to getLatencySamples. A
    // second call with nothing new keeps 680.
    processor.reportPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), 680);
    processor.reportPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), 680);

    // One reset, at the start of block 4: the clocks count from there and the delay line started empty.
    EXPECT_EQ (processor.inputStage.streamSampleCount, length - 2048);
    EXPECT_EQ (processor.inputStage.detectorClock, length - 2048);
    EXPECT_EQ (processor.processedBlockCount, 12u);
    expectDelayed (output, input, 2, 1114, 1.0f, 0, 2048);
    expectDelayed (output, input, 2, 680, 1.0f, 2048, length, 2048);

    // And back to studio mode.
    const auto again = ProcessorRunner::processInBlocks (processor, input, { 512 }, [&] (int block, int, int) {
        if (block == 2)
            setParameter (processor, VastrinParameters::liveMode, 0.0f);
    });
    EXPECT_FALSE (processor.liveModeActive);
    EXPECT_EQ (processor.latencySamples, 1114);
    EXPECT_EQ (processor.inputStage.streamSampleCount, length - 1024);
    processor.reportPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), 1114);
    expectDelayed (again, input, 2, 1114, 1.0f, 1024, length, 1024);
}

TEST (BlockPipeline, ALargerBlockRaisesTheLatencyOnlyInLiveMode)
{
    const std::vector<int> blocks { 256, 256, 512, 256, 256, 256 };
    // 1792 samples in all: two 256 blocks, the 512 block starting at sample 512, then three more
    // 256 blocks.
    const auto length = 256 * 2 + 512 + 256 * 3;

    {
        SCOPED_TRACE ("live");
        Processor processor;
        setParameter (processor, VastrinParameters::mix, 0.0f);
        setParameter (processor, VastrinParameters::liveMode, 1.0f);
        ProcessorRunner::prepare (processor, 48000.0, 256);
        // Live latency is the block size plus 168, so 424 for the prepared 256.
        ASSERT_EQ (processor.latencySamples, 256 + 168);

        const auto input = noise (2, length, 4);
        const auto output = ProcessorRunner::processInBlocks (processor, input, blocks);
        // maxBlockSize follows the largest block seen in both modes, but only live mode ties the
        // latency to it. So only the live processor resets at 512 and moves from a 424 to a 680
        // delay, while studio keeps 1114 with no reset.
        EXPECT_EQ (processor.maxBlockSize, 512);
        EXPECT_EQ (processor.latencySamples, 680);
        EXPECT_EQ (processor.inputStage.streamSampleCount, length - 512); // reset once, when the larger block came
        expectDelayed (output, input, 2, 424, 1.0f, 0, 512);
        expectDelayed (output, input, 2, 680, 1.0f, 512, length, 512);
    }
    {
        SCOPED_TRACE ("studio");
        Processor processor;
        setParameter (processor, VastrinParameters::mix, 0.0f);
        ProcessorRunner::prepare (processor, 48000.0, 256);

        const auto input = noise (2, length, 4);
        const auto output = ProcessorRunner::processInBlocks (processor, input, blocks);
        EXPECT_EQ (processor.maxBlockSize, 512);
        EXPECT_EQ (processor.latencySamples, 1114);
        EXPECT_EQ (processor.inputStage.streamSampleCount, length);
        expectDelayed (output, input, 2, 1114, 1.0f, 0, length);
    }
}

TEST (BlockPipeline, ClocksAndLookaheadCountsAdvancePerSample)
{
    Processor processor;
    ProcessorRunner::prepare (processor, 48000.0, 512);
    // The latency comes from a processor prepared the same way as the fresh ones below, and serves
    // as their delay-line length.
    const auto latency = processor.latencySamples;

    const std::vector<int> blocks { 100, 1, 511, 7 };
    // The checkpoints fall below, just before, at, just past and far past the 1114-sample line.
    // This checks that writePosition wraps as total mod latency and that the fill and valid counts
    // stop at the line length.
    const int checkpoints[] { 50, 1000, 1113, 1114, 1115, 5000 };
    for (const auto total : checkpoints)
    {
        SCOPED_TRACE (total);
        Processor fresh;
        ProcessorRunner::prepare (fresh, 48000.0, 512);
        ProcessorRunner::processInBlocks (fresh, noise (2, total, 1), blocks);
        EXPECT_EQ (fresh.inputStage.streamSampleCount, total);
        EXPECT_EQ (fresh.inputStage.detectorClock, total);
        EXPECT_EQ (fresh.inputStage.writePosition, total % latency);
        EXPECT_EQ (fresh.inputStage.fillCount, std::min (total, latency));
        EXPECT_EQ (fresh.inputStage.validCount, std::min (total, latency));
    }

    // Every call counts as a block, an empty one too.
    juce::AudioBuffer<float> empty (2, 0);
    for (int k = 0; k < 3; ++k)
        processGuarded (processor, empty);
    EXPECT_EQ (processor.processedBlockCount, 3u);
    EXPECT_EQ (processor.inputStage.streamSampleCount, 0);
}

TEST (BlockPipeline, HostTransportDrivesTheTimelineAndPlaybackStartResets)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 64);

    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 64);

    // The state expected after one block. lastPosition and positionValid are the host position the
    // processor remembers, and hostTimelineSample is -1 when it has no timeline for the block.
    struct Step
    {
        const char* name;
        bool hasPosition;
        bool playing;
        juce::Optional<std::int64_t> time;
        std::int64_t lastSample;   // hostTimelineSample after the block (its last sample)
        bool resetsDetection;
        bool wasPlayingAfter;
        std::int64_t lastPosition;
        bool positionValid;
    };
    // Each row is one 64-sample block; while playing with a time, hostTimelineSample is time + 63.
    // Going from not playing to playing resets detection, so the stream count is 64 instead of
    // previous + 64. A time 16 behind the previous one (1064 to 1048) keeps a timeline, but 17
    // behind (1048 to 1031) gives -1 with no reset. Playing without a time keeps the last
    // position, and stopping clears it to -1. Losing the position clears hostWasPlaying, so the
    // next start resets again.
    const Step steps[] {
        { "no position", false, false, {}, -1, false, false, -1, false },
        { "stopped with a time", true, false, 5000, -1, false, false, -1, false },
        { "playback starts", true, true, 1000, 1063, true, true, 1000, true },
        { "plays on", true, true, 1064, 1127, false, true, 1064, true },
        { "back by exactly 16", true, true, 1048, 1111, false, true, 1048, true },
        { "back by 17", true, true, 1031, -1, false, true, 1031, true },
        { "plays on after the jump", true, true, 1095, 1158, false, true, 1095, true },
        { "playing without a time", true, true, {}, -1, false, true, 1095, true },
        { "plays on with a time", true, true, 1223, 1286, false, true, 1223, true },
        { "stops", true, false, 1287, -1, false, false, -1, false },
        { "starts again", true, true, 0, 63, true, true, 0, true },
        { "position lost", false, false, {}, -1, false, false, -1, false },
        { "starts once more", true, true, 64, 127, true, true, 64, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        if (step.hasPosition)
            playHead.set (step.playing, step.time);
        else
            playHead.position = {};

        const auto streamBefore = processor.inputStage.streamSampleCount;
        processGuarded (processor, buffer);

        EXPECT_EQ (processor.hostTimelineSample, step.lastSample);
        EXPECT_EQ (processor.inputStage.streamSampleCount, step.resetsDetection ? 64 : streamBefore + 64);
        EXPECT_EQ (processor.hostWasPlaying.load(), step.wasPlayingAfter);
        EXPECT_EQ (processor.lastHostSamplePosition, step.lastPosition);
        EXPECT_EQ (processor.hostSamplePositionValid, step.positionValid);
    }

    // No play head at all.
    processor.setPlayHead (nullptr);
    // With no play head at all there is no timeline, and the processor reports that the host is
    // not playing.
    processGuarded (processor, buffer);
    EXPECT_EQ (processor.hostTimelineSample, -1);
    EXPECT_FALSE (processor.hostWasPlaying.load());
}

TEST (BlockPipeline, PlaybackStartEmptiesTheDelayLine)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 256);

    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    playHead.set (false, 0);

    const auto length = 256 * 16;
    const auto input = noise (2, length, 8);
    // The host is stopped at 0 until block 6 (sample 1536), then plays with a time equal to each
    // block's start. That start of playback empties the delay line, so the 1114-sample silence
    // repeats from 1536.
    const auto output = ProcessorRunner::processInBlocks (processor, input, { 256 }, [&] (int block, int start, int) {
        if (block >= 6)
            playHead.set (true, start);
    });

    expectDelayed (output, input, 2, 1114, 1.0f, 0, 1536);
    expectDelayed (output, input, 2, 1114, 1.0f, 1536, length, 1536);
}

TEST (BlockPipeline, InputFiltersFollowTheirParametersInPlace)
{
    for (const auto rate : { 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        Processor processor;
        ProcessorRunner::prepare (processor, rate, 64);

        // Compares a stored biquad pair, coefficient by coefficient and exactly, with JUCE's own
        // design for the same rate and cutoff.
        const auto expectPair = [&] (int pair, bool highPass, float cutoff) {
            const auto made = highPass ? juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, cutoff)
                                       : juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, cutoff);
            const auto& coefficients = processor.inputFilters.getCoefficients (pair);
            ASSERT_EQ ((int) coefficients.size(), made->coefficients.size());
            for (int k = 0; k < made->coefficients.size(); ++k)
                EXPECT_EQ (coefficients[(size_t) k], made->coefficients[k])
                    << "pair " << pair + 1 << ", coefficient " << k;
        };

        // Pairs of HPF and LPF targets. 10 Hz and 30000 Hz fall outside the limits and are
        // clamped, and a move of 0.5 Hz or less from the value in use leaves the filters
        // unchanged.
        const std::pair<float, float> moves[] {
            { 58.0f, 20000.0f }, { 100.0f, 8000.0f },
            { 100.4f, 8000.5f },   // within 0.5 Hz: kept
            { 100.6f, 7999.0f }, { 10.0f, 30000.0f }, { 2000.0f, 15000.0f }, { 1999.6f, 15000.3f },
        };

        auto appliedHpf = 58.0f;
        auto appliedLpf = 20000.0f;
        for (const auto& [hpfTarget, lpfTarget] : moves)
        {
            SCOPED_TRACE (juce::String (hpfTarget) + " / " + juce::String (lpfTarget));
            setParameter (processor, VastrinParameters::inputHPF, hpfTarget);
            setParameter (processor, VastrinParameters::inputLPF, lpfTarget);
            // The parameter stores its own quantised value; the block limits it to 24..2000 and 1000..20000.
            const auto hpf = juce::jlimit (24.0f, 2000.0f, processor.rawParameters.inputHPF->load());
            const auto lpf = juce::jlimit (1000.0f, 20000.0f, processor.rawParameters.inputLPF->load());
            // A new cutoff is applied only when it differs from the one in use by more than 0.5
            // Hz. For example, 100.4 after 100 stays at 100, while 100.6 is applied.
            if (std::abs (hpf - appliedHpf) > 0.5f)
                appliedHpf = hpf;
            if (std::abs (lpf - appliedLpf) > 0.5f)
                appliedLpf = lpf;

            ProcessorRunner::processInBlocks (processor, noise (2, 64, 2), { 64 });
            EXPECT_EQ (processor.appliedInputHpfHz, appliedHpf);
            EXPECT_EQ (processor.appliedInputLpfHz, appliedLpf);

            // The expected designs take the applied frequencies through clampFilterCutoff for this
            // rate. The input and side-chain pairs share them, while the detector high-pass and
            // mid-band low-pass stay at 28 and 2200 Hz.
            const auto highPassCutoff = Processor::clampFilterCutoff (processor.appliedInputHpfHz, rate);
            const auto lowPassCutoff = Processor::clampFilterCutoff (processor.appliedInputLpfHz, rate);
            expectPair (DetectionFilters::inputHighPassPair, true, highPassCutoff);
            expectPair (DetectionFilters::sidechainHighPassPair, true, highPassCutoff);
            expectPair (DetectionFilters::inputLowPassPair, false, lowPassCutoff);
            expectPair (DetectionFilters::sidechainLowPassPair, false, lowPassCutoff);
            expectPair (DetectionFilters::detectorHighPassPair, true, 28.0f);
            expectPair (DetectionFilters::midBandLowPassPair, false, 2200.0f);
        }
    }
}

TEST (BlockPipeline, SidechainChannelsAreReadButNeverWritten)
{
    // Every mono and stereo pairing of main and side-chain. The side-chain channels follow the
    // main ones in the buffer, and they must come out exactly as they went in.
    const std::pair<Set, Set> layouts[] { { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::mono() },
                                          { Set::mono(), Set::mono() }, { Set::mono(), Set::stereo() } };
    for (const auto& [main, sidechain] : layouts)
    {
        SCOPED_TRACE (main.getDescription() + " with " + sidechain.getDescription() + " side-chain");
        Processor processor;
        ASSERT_TRUE (setLayout (processor, main, sidechain));
        setParameter (processor, VastrinParameters::mix, 0.0f);
        ProcessorRunner::prepare (processor, 48000.0, 128);

        const auto channels = processor.getTotalNumInputChannels();
        ASSERT_EQ (channels, main.size() + sidechain.size());
        const auto input = noise (channels, 4000, 12);
        const auto output = ProcessorRunner::processInBlocks (processor, input, { 128, 31 });

        expectDelayed (output, input, main.size(), 1114, 1.0f, 0, 4000);
        for (int channel = main.size(); channel < channels; ++channel)
            for (int n = 0; n < 4000; ++n)
                ASSERT_EQ (output.getSample (channel, n), input.getSample (channel, n)) << channel << ", " << n;
    }
}

TEST (BlockPipeline, DenormalsAreFlushedInsideTheBlockAndTheModeIsRestored)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 64);
    const auto latency = processor.latencySamples;

    // Runs once with flushing off and once with it on before the call. Either way the flag must
    // come back as it was, while inside the block the denormal input becomes zero.
    for (const auto flushBefore : { false, true })
    {
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (flushBefore);
        ASSERT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), flushBefore);

        // A denormal input reaches the delay line as zero.
        juce::AudioBuffer<float> input (2, latency + 64);
        input.clear();
        // 1.0e-40 lies below the smallest normal float (about 1.18e-38), so it is a denormal. The
        // buffer is one latency plus 64 long, so its delayed copy would land in the last block,
        // where it must read 0.
        for (int n = 0; n < 64; ++n)
            input.setSample (0, n, 1.0e-40f);
        const auto output = ProcessorRunner::processInBlocks (processor, input, { 64 });

        EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), flushBefore);
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (output.getSample (0, n), 0.0f) << n;
    }
    // Leaves flushing off for the tests that run after this one.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
}

TEST (BlockPipeline, BlocksBeforeThePreparationStaySilent)
{
    Processor processor;
    setParameter (processor, VastrinParameters::mix, 0.0f);
    // Without prepare the block must clear the noise in place, so each channel's min/max is the
    // empty 0..0 range.
    auto buffer = noise (2, 256, 3);
    processGuarded (processor, buffer);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (buffer.findMinMax (channel, 0, 256), juce::Range<float>()) << channel;
}

namespace
{
    // Plays `input` through in 64-sample blocks, those for which `bypassed` says so through the host's bypass,
    // every block under the real-time guard.
    juce::AudioBuffer<float> processWithBypass (Processor& processor, const juce::AudioBuffer<float>& input,
                                                const std::function<bool (int block)>& bypassed)
    {
        // Each view wraps the output's own memory at offset `start`, so processing writes straight
        // into `output`. The last view is shorter when the length is not a multiple of 64.
        constexpr int blockSize = 64;
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start < input.getNumSamples(); start += blockSize, ++block)
        {
            const auto length = std::min (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            const auto bypass = bypassed (block);
            RealtimeGuard::expectRealtimeSafe ([&] {
                if (bypass)
                    processor.processBlockBypassed (view, midi);
                else
                    processor.processBlock (view, midi);
            });
        }
        return output;
    }

    // A sample in every column of slot 0 holding `level` on every frame.
    void loadFlatSamples (Processor& processor, float level, int frames)
    {
        // Every velocity column of row 0 gets its own layer of `frames` constant samples, with
        // peak and RMS both equal to `level`. Each cell copies the layer's metadata and holds the
        // layer through a shared pointer, and the state is committed with manual mapping.
        Processor::MatrixState state;
        for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
        {
            auto layer = std::make_shared<Processor::SampleLayer>();
            layer->audio.setSize (1, frames);
            for (int i = 0; i < frames; ++i)
                layer->audio.setSample (0, i, level);
            layer->file = juce::File ("/generated/flat" + juce::String (column) + ".wav");
            layer->peak = layer->rms = level;
            layer->channels = 1;
            layer->lengthSamples = frames;
            layer->sampleRate = 48000.0;

            auto& cell = state.at (column, 0);
            cell.file = layer->file;
            cell.occupied = true;
            cell.peak = cell.rms = level;
            cell.channels = 1;
            cell.lengthSamples = frames;
            cell.layer = layer;
        }
        processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);
    }
}

TEST (BlockPipeline, SwitchingTheHostBypassLeavesTheDelayedInputUnbroken)
{
    // At "mix" 0 the output is the input one latency later; bypassed blocks in any pattern keep it so.
    Processor processor;
    ASSERT_TRUE (setLayout (processor, Set::stereo(), Set::disabled()));
    setParameter (processor, VastrinParameters::mix, 0.0f);
    ProcessorRunner::prepare (processor, 48000.0, 64);
    const auto latency = processor.latencySamples;

    const auto input = noise (2, 64 * 200, 3);
    // Bypassed blocks are 7..13, 28..34, 49..55 and so on, plus every multiple of 11 including
    // block 0. This switches in and out many times, from the very first block on.
    const auto output = processWithBypass (processor, input, [] (int block) { return (block / 7) % 3 == 1 || block % 11 == 0; });
    expectDelayed (output, input, 2, latency, 1.0f, 0, input.getNumSamples());

    // The clocks ran on through the bypassed blocks.
    EXPECT_EQ (processor.inputStage.streamSampleCount, input.getNumSamples());
    EXPECT_EQ (processor.inputStage.detectorClock, input.getNumSamples());
    // 200 blocks of 64 cover all 12800 samples. Bypassed blocks advance the clocks and the block
    // count just as processed ones do.
    EXPECT_EQ (processor.processedBlockCount, 200u);
}

TEST (BlockPipeline, HostBypassPassesTheInputAtTheReportedLatencyAndPlaysNoHitOfItsOwnOrFromBefore)
{
    Processor processor;
    ASSERT_TRUE (setLayout (processor, Set::stereo(), Set::disabled()));
    setParameter (processor, VastrinParameters::detail, 1.0f);
    setParameter (processor, VastrinParameters::inputGain, 6.0f); // the bypass passes the input as it came
    ProcessorRunner::prepare (processor, 48000.0, 64);
    loadFlatSamples (processor, 0.25f, 2400);
    const auto latency = processor.latencySamples;

    // Hits: one well before the bypass, one just before it (due inside it), one inside it, one after it.
    constexpr int bypassFirstBlock = 300, bypassBlocks = 60;
    constexpr int bypassStart = bypassFirstBlock * 64, bypassEnd = bypassStart + bypassBlocks * 64;
    const int hits[] { 4800, bypassStart - 300, bypassStart + 1500, bypassEnd + 4000 };
    juce::AudioBuffer<float> input (2, bypassEnd + 12000);
    input.clear();
    for (const auto hit : hits)
        fixtures::mixInto (input, fixtures::makeDecayingNoiseBurst (2, 1200, 48000.0, 0.8f, 0.003, hit), hit);

    const auto output = processWithBypass (processor, input, [&] (int block)
                                           { return block >= bypassFirstBlock && block < bypassFirstBlock + bypassBlocks; });

    // Before the bypass the first hit plays (fully wet: the sample alone).
    EXPECT_GT (output.getMagnitude (0, hits[0] + latency, 400), 0.1f);
    EXPECT_EQ (output.getMagnitude (0, hits[0], latency - 50), 0.0f);

    // Bypassed: the input of one latency ago, whatever was waiting. What was fed before the switch comes out
    // with the input gain it was fed with; what is fed while bypassed passes as it came.
    const auto gain = realtime::decibelsToGain (6.0f);
    // For the first latency samples of the bypass, the output is what the delay line held: input
    // fed before 19200, carrying the +6 dB gain. After that, input fed while bypassed comes out at
    // unity.
    for (int n = bypassStart; n < bypassStart + latency; ++n)
        ASSERT_NEAR (output.getSample (0, n), input.getSample (0, n - latency) * gain, 1.0e-6f) << n;
    expectDelayed (output, input, 2, latency, 1.0f, bypassStart + latency, bypassEnd);

    // After it: nothing of the hits from before or during the bypass, until the next hit plays on time.
    EXPECT_EQ (output.getMagnitude (bypassEnd, hits[3] + latency - 50 - bypassEnd), 0.0f);
    EXPECT_GT (output.getMagnitude (0, hits[3] + latency, 400), 0.1f);
}

TEST (BlockPipeline, AShortHostBypassEndsTheHitsWaitingAndTheVoicesRingingWhenItStarts)
{
    // One hit at 4800 (due one latency later, its voice rings for a second); a bypass of two blocks either
    // while the hit waits or while its voice rings. After the bypass nothing of it comes out.
    constexpr int hit = 4800;
    // The hit is in block 75. The first case bypasses blocks 78..79 (4992..5119), before the hit
    // is due at 4800 + 1114 = 5914. The second bypasses 105..106 (6720..6847), while the
    // 48000-frame sample plays.
    const struct { const char* name; int firstBlock; } cases[] {
        { "while the hit waits", hit / 64 + 3 },
        { "while its voice rings", hit / 64 + 30 },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        ASSERT_TRUE (setLayout (processor, Set::stereo(), Set::disabled()));
        setParameter (processor, VastrinParameters::detail, 1.0f);
        ProcessorRunner::prepare (processor, 48000.0, 64);
        loadFlatSamples (processor, 0.25f, 48000);
        const auto latency = processor.latencySamples;
        // The bypass must end before the one-second voice would, so silence after it shows the
        // voice was stopped rather than played out.
        ASSERT_LT ((c.firstBlock + 2) * 64, hit + 48000) << c.name;

        juce::AudioBuffer<float> input (2, 48000);
        input.clear();
        fixtures::mixInto (input, fixtures::makeDecayingNoiseBurst (2, 1200, 48000.0, 0.8f, 0.003, 5), hit);

        const auto output = processWithBypass (processor, input, [&] (int block)
                                               { return block >= c.firstBlock && block < c.firstBlock + 2; });

        // Fully wet: the sample plays from one latency after the hit until the bypass, if it got that far.
        if (c.firstBlock * 64 > hit + latency)
        {
            EXPECT_GT (output.getMagnitude (0, hit + latency, c.firstBlock * 64 - hit - latency), 0.1f) << c.name;
        }
        const auto after = (c.firstBlock + 2) * 64;
        // Everything from the end of the bypass to the end of the buffer must be exactly 0.
        EXPECT_EQ (output.getMagnitude (after, input.getNumSamples() - after), 0.0f) << c.name;
    }
}
