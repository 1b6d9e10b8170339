#include "CaptureTestSupport.h"
#include "AudioDeliveryWatch.h"
#include "FakeAudioDevice.h"

#include <cmath>

using namespace capturetest;

namespace
{
    // Prepared, every active slot learned on silence (-80 dB), capture armed.
    void makeReady (Processor& processor, double rate, int inputs)
    {
        prepare (processor, rate, inputs);
        learnOnSilence (processor, inputs);
        ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());
        arm (processor);
    }

    // `source` (one channel) written into `channel` of `destination` from `offset`.
    void place (juce::AudioBuffer<float>& destination, int channel, const juce::AudioBuffer<float>& source, int offset)
    {
        const auto count = juce::jmin (source.getNumSamples(), destination.getNumSamples() - offset);
        destination.copyFrom (channel, offset, source, 0, 0, count);
    }

    juce::AudioBuffer<float> burst (double rate, float peak, double decaySeconds, int seed, double seconds = 0.5)
    {
        return fixtures::makeDecayingNoiseBurst (1, (int) (seconds * rate), rate, peak, decaySeconds, seed);
    }

    Processor::CapturedSample copyTake (Processor& processor, int index)
    {
        const std::lock_guard<std::mutex> lock (processor.samplesLock);
        return *processor.capturedSamples[(size_t) index];
    }

    float fadeGain (int m, int length, int fade)
    {
        if (m < length - fade)
            return 1.0f;

        return fade >= 2 ? (float) (length - 1 - m) / (float) (fade - 1) : 0.0f;
    }
}

TEST (HitCapture, LengthsDerivedFromTheRate)
{
    struct Case { double requested; double rate; int preRoll, minimum, hold, capture, tail, fade, displayHold; };
    const Case cases[] {
        { 44100.0, 44100.0, 220, 1323, 6615, 220500, 7938, 220, 7938 },   // 220.5 rounds to the even 220
        { 22050.0, 22050.0, 110, 662, 3308, 110250, 3969, 110, 3969 },
        { 48000.0, 48000.0, 240, 1440, 7200, 240000, 8640, 240, 8640 },
        { 0.0, 44100.0, 220, 1323, 6615, 220500, 7938, 220, 7938 },        // no rate from the device
        { 100.0, 100.0, 1, 3, 15, 500, 18, 1, 18 },                        // 0.5 rounds to 0, kept at least 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        Processor processor;
        processor.prepareToPlay (c.requested, 512);
        EXPECT_EQ (processor.currentSampleRate.load(), c.rate);
        EXPECT_EQ (processor.preRollSamples, c.preRoll);
        EXPECT_EQ (processor.minimumTakeSamples, c.minimum);
        EXPECT_EQ (processor.releaseHoldSamples, c.hold);
        EXPECT_EQ (processor.captureLengthSamples, c.capture);
        EXPECT_EQ (processor.tailSamples, c.tail);
        EXPECT_EQ (processor.previewFadeSamples.load(), c.fade);
        EXPECT_EQ (processor.previewDisplayHoldSamples.load(), c.displayHold);
    }
}

TEST (HitCapture, FiresAtTheFirstSampleReachingTheTriggerLevel)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    // Silence re-arms, then a lead held just under the trigger level never fires.
    auto input = silence (2, 44100);
    for (int i = 1000; i < 44100; ++i)
        input.setSample (0, i, i % 2 == 0 ? 0.0199f : -0.0199f);
    run (processor, input);
    EXPECT_FALSE (processor.hitActive.load());
    EXPECT_EQ (takeCount (processor), 0);

    // The first sample of 0.02 fires.
    auto rise = silence (2, 4);
    rise.setSample (0, 0, 0.0199f);
    rise.setSample (0, 1, -0.0199f);
    rise.setSample (0, 2, 0.02f);
    rise.setSample (0, 3, 0.5f);

    std::vector<bool> activeAfter;
    for (int i = 0; i < 4; ++i)
    {
        auto one = silence (2, 1);
        one.setSample (0, 0, rise.getSample (0, i));
        run (processor, one, 1);
        activeAfter.push_back (processor.hitActive.load());
    }

    EXPECT_EQ (activeAfter, (std::vector<bool> { false, false, true, true }));
}

TEST (HitCapture, ASoundRingingWhenTheGateOpensMustFallBelowTheRearmLevel)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    arm (processor);   // armed, but the floor is not learned: the gate is closed

    auto steady = [] (int length, float level)
    {
        auto buffer = silence (2, length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, i % 2 == 0 ? level : -level);
        return buffer;
    };

    // Learning happens while armed, on a lead that stays at 0.015 (between re-arm and trigger).
    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, steady (221000, 0.015f));
    ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());

    // Loud, but never re-armed since the gate opened: nothing fires.
    run (processor, steady (10000, 0.5f));
    EXPECT_FALSE (processor.hitActive.load());
    EXPECT_EQ (takeCount (processor), 0);

    // Once the lead drops below 0.012 the next rise fires.
    run (processor, steady (100, 0.011f));
    run (processor, steady (100, 0.5f));
    EXPECT_TRUE (processor.hitActive.load());
}

TEST (HitCapture, NothingFiresWhileAnActiveSlotIsUnlearned)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    learnOnSilence (processor, 4);
    processor.setCaptureSlotInput (1, 1, false);   // a new active slot, not learned
    arm (processor);

    auto input = silence (4, 44100);
    place (input, 0, burst (44100.0, 0.9f, 0.02, 5), 1000);
    run (processor, input);

    EXPECT_FALSE (processor.hitActive.load());
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_TRUE (processor.captureArmed.load());
}

TEST (HitCapture, PreRollHoldsTheAudioBeforeTheTrigger)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    // Under the re-arm level but above the take's quiet threshold, so the whole pre-roll is kept.
    const auto hitAt = 30000;
    auto input = silence (2, 80000);
    for (int i = 0; i < hitAt; ++i)
        input.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * (0.004f + 0.006f * (float) ((i * 7) % 13) / 13.0f));
    place (input, 0, burst (44100.0, 0.8f, 0.02, 9), hitAt);

    run (processor, input, 333);
    ASSERT_EQ (takeCount (processor), 1);
    const auto take = copyTake (processor, 0);

    ASSERT_GT (take.audio.getNumSamples(), 221);
    for (int j = 0; j < 220; ++j)
        ASSERT_EQ (take.audio.getSample (0, j), input.getSample (0, hitAt - 220 + j)) << j;

    EXPECT_EQ (take.audio.getSample (0, 220), 0.8f);
    EXPECT_EQ (take.captureIndex, 0);
    EXPECT_EQ (take.sampleRate, 44100.0);
}

TEST (HitCapture, AClickInSilenceKeepsItsTail)
{
    struct Case { double rate; int clickLength; int tail; };
    const Case cases[] { { 44100.0, 441, 7938 }, { 22050.0, 220, 3969 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Processor processor;
        makeReady (processor, c.rate, 2);

        const auto clickAt = (int) (0.3 * c.rate);
        auto input = silence (2, (int) (1.5 * c.rate));
        for (int i = 0; i < c.clickLength; ++i)
            input.setSample (0, clickAt + i, 0.5f);

        run (processor, input);
        ASSERT_EQ (takeCount (processor), 1);
        const auto take = copyTake (processor, 0);

        // Trimmed to the click, then 0.18 s past its last loud frame; the fade covers only the silent tail.
        EXPECT_EQ (take.audio.getNumChannels(), 1);
        EXPECT_EQ (take.audio.getNumSamples(), c.clickLength + c.tail);
        EXPECT_EQ (take.audio.getSample (0, 0), 0.5f);
        EXPECT_EQ (take.audio.getSample (0, c.clickLength - 1), 0.5f);
        EXPECT_EQ (take.audio.getMagnitude (0, c.clickLength, c.tail), 0.0f);
        EXPECT_EQ (take.peak, 0.5f);
        EXPECT_NEAR (take.rms, 0.5 * std::sqrt ((double) c.clickLength / (c.clickLength + c.tail)), 1.0e-6);
        EXPECT_EQ (take.slotPeak[0], 0.5f);
        EXPECT_EQ (take.channelStart[0], 0);
        EXPECT_EQ (take.channelCount[0], 1);
        EXPECT_EQ (take.channelStart[1], -1);
        EXPECT_FALSE (processor.hitActive.load());
        EXPECT_TRUE (processor.captureArmed.load());
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
    }
}

TEST (HitCapture, ASteadyToneEndsAtTheCaptureLimitFadedToZero)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    const auto toneAt = 5000;
    auto input = silence (2, toneAt + 6 * 44100);
    // A square wave: its magnitude never drops to the re-arm level, so it cannot fire twice.
    for (int i = toneAt; i < input.getNumSamples(); ++i)
        input.setSample (0, i, ((i - toneAt) / 50) % 2 == 0 ? 0.5f : -0.5f);

    run (processor, input);
    ASSERT_EQ (takeCount (processor), 1);
    const auto take = copyTake (processor, 0);

    // 5 s of frames including the 220 silent pre-roll frames, which the trim removes.
    const auto length = 220500 - 220;
    ASSERT_EQ (take.audio.getNumSamples(), length);
    EXPECT_EQ (take.audio.getSample (0, length - 1), 0.0f);

    const auto fade = 6615;
    for (int m = 0; m < length; ++m)
        ASSERT_EQ (take.audio.getSample (0, m), input.getSample (0, toneAt + m) * fadeGain (m, length, fade)) << m;

    EXPECT_EQ (take.peak, 0.5f);
    EXPECT_FALSE (processor.hitActive.load());
    // The tone goes on above the re-arm level: no second take.
    EXPECT_EQ (takeCount (processor), 1);
}

TEST (HitCapture, ADecayingHitEndsOnTheSignalToNoiseRule)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    const auto hitAt = 10000;
    const auto hit = burst (44100.0, 0.8f, 0.03, 21, 1.0);
    auto input = silence (2, 3 * 44100);
    place (input, 0, hit, hitAt);

    // Where the capture ends: the block at which the hit is no longer active.
    int endedAt = -1;
    bool wasActive = false;
    run (processor, input, 64, [&] (int, int start, int)
    {
        wasActive = wasActive || processor.hitActive.load();
        if (wasActive && endedAt < 0 && ! processor.hitActive.load())
            endedAt = start;
    });

    ASSERT_EQ (takeCount (processor), 1);
    const auto take = copyTake (processor, 0);

    // The reference for the trimmed end, computed the way the take defines it: a backward smoothed ratio of
    // the lead against the -80 dB floor reaching +6 dB marks the last loud frame.
    const auto c = std::exp (-1.0f / (0.018f * 44100.0f));
    const auto captureFrames = endedAt - (hitAt - 220);
    ASSERT_GT (endedAt, 0);
    EXPECT_LT (captureFrames, 220500) << "ended on the ratio, not on the length limit";
    EXPECT_GT (captureFrames, 6615);

    int lastLoud = -1;
    float g = 0.0f;
    for (int f = hitAt - 220 + captureFrames - 1; f > hitAt; --f)
    {
        const auto ratio = std::abs (input.getSample (0, f)) / 1.0e-4f;
        g = std::sqrt (c * g * g + (1.0f - c) * ratio * ratio);
        if (g >= 1.9952624f) { lastLoud = f; break; }
    }

    ASSERT_GT (lastLoud, hitAt);
    // The capture ended within a block of the hold after the forward ratio fell; the take runs 0.18 s past
    // the last loud frame unless the capture ended first.
    const auto expectedEnd = juce::jmin (lastLoud + 7938, hitAt - 220 + captureFrames - 1);
    EXPECT_NEAR (take.audio.getNumSamples(), expectedEnd - hitAt + 1, 64);
    EXPECT_EQ (take.audio.getSample (0, 0), 0.8f);
    EXPECT_EQ (take.audio.getSample (0, take.audio.getNumSamples() - 1), 0.0f);
    EXPECT_EQ (take.peak, 0.8f);
}

TEST (HitCapture, MixedMonoAndStereoSlotsThroughTheChannelMap)
{
    // Device inputs 0, 4 and 5 are open; the processed buffer carries them as channels 0, 1 and 2.
    Processor processor;
    prepare (processor, 44100.0, 3);
    juce::BigInteger open;
    open.setBit (0);
    open.setBit (4);
    open.setBit (5);
    processor.setStandaloneInputChannelMap (open);
    processor.setCaptureSlotInput (2, 4, true);
    processor.setLeadCaptureSlot (2);
    processor.captureSlots[2].name = "Overheads";
    learnOnSilence (processor, 3);
    ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());
    arm (processor);

    const auto hitAt = 20000;
    auto input = silence (3, 80000);
    place (input, 0, burst (44100.0, 0.3f, 0.02, 1), hitAt + 5);
    place (input, 1, burst (44100.0, 0.8f, 0.02, 2), hitAt);
    place (input, 2, burst (44100.0, 0.6f, 0.02, 3), hitAt);

    run (processor, input, 100);
    ASSERT_EQ (takeCount (processor), 1);
    const auto take = copyTake (processor, 0);

    EXPECT_EQ (take.audio.getNumChannels(), 3);
    EXPECT_EQ (take.channelStart, (std::array<int, 5> { 0, -1, 1, -1, -1 }));
    EXPECT_EQ (take.channelCount, (std::array<int, 5> { 1, 0, 2, 0, 0 }));
    EXPECT_EQ (take.slotNames[0], "SLOT1");
    EXPECT_EQ (take.slotNames[2], "Overheads");

    // Frame channel 0 is slot 0 (device 0), 1 and 2 are slot 2 (devices 4 and 5); the take starts at the hit.
    const auto length = take.audio.getNumSamples();
    for (int m = 0; m < length - 6615; ++m)
    {
        ASSERT_EQ (take.audio.getSample (0, m), input.getSample (0, hitAt + m)) << m;
        ASSERT_EQ (take.audio.getSample (1, m), input.getSample (1, hitAt + m)) << m;
        ASSERT_EQ (take.audio.getSample (2, m), input.getSample (2, hitAt + m)) << m;
    }

    // Levels of the lead come from slot 2's two channels; each slot has its own.
    EXPECT_EQ (take.peak, juce::jmax (take.audio.getMagnitude (1, 0, length), take.audio.getMagnitude (2, 0, length)));
    EXPECT_EQ (take.slotPeak[2], take.peak);
    EXPECT_EQ (take.slotPeak[0], take.audio.getMagnitude (0, 0, length));
    EXPECT_NEAR (take.slotRms[0], take.audio.getRMSLevel (0, 0, length), 1.0e-6f);
    const auto leadRms = std::sqrt ((std::pow (take.audio.getRMSLevel (1, 0, length), 2.0)
                                     + std::pow (take.audio.getRMSLevel (2, 0, length), 2.0)) / 2.0);
    EXPECT_NEAR (take.rms, leadRms, 1.0e-6);
    EXPECT_EQ (take.rms, take.slotRms[2]);
    EXPECT_EQ (take.slotPeak[1], 0.0f);
    EXPECT_EQ (take.slotRms[4], 0.0f);
}

TEST (HitCapture, ATakeKeepsTheNamesInForceAtItsTrigger)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    auto input = silence (2, 60000);
    place (input, 0, burst (44100.0, 0.8f, 0.02, 4), 1000);

    run (processor, input, 256, [&] (int block, int, int)
    {
        if (block == 20)   // the hit is being captured
            processor.captureSlots[0].name = "Kick In";
    });

    ASSERT_EQ (takeCount (processor), 1);
    EXPECT_EQ (copyTake (processor, 0).slotNames[0], "SLOT1");

    run (processor, input, 256);
    ASSERT_EQ (takeCount (processor), 2);
    EXPECT_EQ (copyTake (processor, 1).slotNames[0], "Kick In");
    EXPECT_EQ (copyTake (processor, 1).captureIndex, 1);
}

TEST (HitCapture, DisarmingOrResettingMidTakeDiscardsIt)
{
    for (const auto resetToo : { false, true })
    {
        SCOPED_TRACE (resetToo ? "disarm and reset" : "disarm only");
        Processor processor;
        makeReady (processor, 44100.0, 2);

        auto input = silence (2, 60000);
        place (input, 0, burst (44100.0, 0.8f, 0.05, 6), 1000);

        run (processor, input, 256, [&] (int block, int, int)
        {
            if (block == 10)
            {
                processor.captureArmed.store (false);
                processor.detectorRearmed.store (false);
                if (resetToo)
                    processor.resetDetectorState();
            }
        });

        EXPECT_EQ (takeCount (processor), 0);
        EXPECT_FALSE (processor.hitActive.load());
        EXPECT_FALSE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (processor.droppedCaptureCount.load(), 0);
    }

    // A reset from the message thread while armed abandons the take as well (a held square wave cannot re-arm
    // the detector afterwards); the next hit is captured.
    Processor processor;
    makeReady (processor, 44100.0, 2);
    auto input = silence (2, 60000);
    for (int i = 1000; i < 23050; ++i)
        input.setSample (0, i, (i / 50) % 2 == 0 ? 0.5f : -0.5f);
    run (processor, input, 256, [&] (int block, int, int) { if (block == 10) processor.resetDetectorState(); });
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_TRUE (processor.captureArmed.load());
    run (processor, input, 256);
    EXPECT_EQ (takeCount (processor), 1);
}

// The device reports input it lost (an overrun) before a block: that block is no input. A take it falls in is dropped
// and counted, never kept with the hole; a loss before or after a take drops nothing; the samples never decide (a
// cleared block the device does not report is audio). Every block runs under the real-time guard.
TEST (HitCapture, ATakeTheDeviceLostInputOfIsDroppedAndCounted)
{
    // Blocks of 256 frames; the pre-roll is 220 frames.
    struct Case { const char* name; int lossBlock; bool reported; int hitAt; int takes; int lost; };
    const Case cases[] {
        { "a loss inside the take", 10, true, 1000, 0, 1 },
        { "a hit that starts in the lost block", 3, true, 1000, 0, 1 },
        { "a hit within a pre-roll after the lost block", 2, true, 900, 0, 1 },
        { "a loss more than a pre-roll before the hit", 2, true, 1000, 1, 0 },
        { "a loss after the take", 200, true, 1000, 1, 0 },
        { "a cleared block the device does not report", 10, false, 1000, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioDeviceManager deviceManager;
        auto& devices = fakeaudio::installFakeAudioDevices (deviceManager, { fakeaudio::makeFakeDevice ("Card", 2) });
        AudioDeliveryWatch watch (deviceManager);
        auto* device = devices.openDevice();
        ASSERT_NE (device, nullptr);

        Processor processor;
        makeReady (processor, 44100.0, 2);
        processor.setDeliveryWatch (&watch);

        // A hit that rings for about 100 blocks; the lost block cleared, as the device hands it.
        auto input = silence (2, 60000);
        place (input, 0, burst (44100.0, 0.8f, 0.05, 6), c.hitAt);
        input.clear (c.lossBlock * 256, 256);

        run (processor, input, 256, [&] (int block, int, int)
        {
            if (block == c.lossBlock && c.reported)
                device->reportLostInput();
        });

        EXPECT_EQ (takeCount (processor), c.takes);
        EXPECT_EQ (processor.takesLostToTheDevice.load(), c.lost);
        EXPECT_FALSE (processor.hitActive.load());
        EXPECT_TRUE (processor.captureArmed.load());

        // The next hit is taken whole, and its take holds nothing of the one dropped.
        const auto before = takeCount (processor);
        auto next = silence (2, 60000);
        place (next, 0, burst (44100.0, 0.5f, 0.05, 7), 1000);
        run (processor, next, 256);
        ASSERT_EQ (takeCount (processor), before + 1);
        EXPECT_NEAR (copyTake (processor, before).peak, 0.5f, 0.1f);
        EXPECT_EQ (processor.takesLostToTheDevice.load(), c.lost);

        processor.setDeliveryWatch (nullptr);
    }
}

TEST (HitCapture, TheSixtyFirstTakeIsDroppedAndCounted)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    for (int i = 0; i < 60; ++i)
        addTake (processor, 0.1f, 0.01f, i);

    // Sixty takes fill every cell, so the gate would stay closed; open it to reach the storage limit itself.
    processor.matrixFull.store (false);
    processor.filledCellCount.store (0);
    arm (processor);

    auto input = silence (2, 60000);
    place (input, 0, burst (44100.0, 0.8f, 0.02, 8), 1000);
    run (processor, input);

    EXPECT_EQ (takeCount (processor), 60);
    EXPECT_EQ (processor.droppedCaptureCount.load(), 1);
    EXPECT_TRUE (processor.matrixFull.load());
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_FALSE (processor.hitActive.load());
}

TEST (HitCapture, FillingTheMatrixDisarms)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);
    processor.setMatrixDimensions (2, 1);
    arm (processor);

    auto input = silence (2, 3 * 60000);
    for (int hit = 0; hit < 3; ++hit)
        place (input, 0, burst (44100.0, 0.3f + 0.2f * (float) hit, 0.02, 10 + hit), 1000 + hit * 60000);

    run (processor, input);
    EXPECT_EQ (takeCount (processor), 2);
    EXPECT_TRUE (processor.matrixFull.load());
    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_EQ (processor.filledCellCount.load(), 2);
    EXPECT_EQ (processor.droppedCaptureCount.load(), 0);
}

TEST (HitCapture, ClearingRestartsTheNumberingAndKeepsStorageForSixtyTakes)
{
    Processor processor;
    makeReady (processor, 44100.0, 2);

    auto input = silence (2, 60000);
    place (input, 0, burst (44100.0, 0.8f, 0.02, 4), 1000);

    run (processor, input);
    run (processor, input);
    ASSERT_EQ (takeCount (processor), 2);

    processor.clearSamples();
    EXPECT_TRUE (processor.captureArmed.load()) << "clearing leaves capture armed";

    run (processor, input);
    ASSERT_EQ (takeCount (processor), 1);
    EXPECT_EQ (copyTake (processor, 0).captureIndex, 0);

    // Widening the routing after preparation still leaves room for full-width takes.
    processor.setCaptureSlotInput (1, 1, true);
    processor.slotNoiseFloorLearned[1].store (true);
    arm (processor);
    auto wide = silence (2, 60000);
    place (wide, 0, burst (44100.0, 0.8f, 0.02, 4), 1000);
    place (wide, 1, burst (44100.0, 0.5f, 0.02, 5), 1000);
    run (processor, wide);
    ASSERT_EQ (takeCount (processor), 2);
    EXPECT_EQ (copyTake (processor, 1).audio.getNumChannels(), 3);
}
