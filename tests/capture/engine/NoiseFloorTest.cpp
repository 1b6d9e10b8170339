/*
 * Tests the processor's noise-floor learning. A slot number stored in
 * pendingNoiseFloorLearnRequest is taken up on the audio path, either by processBlock through run
 * or by calling processNoiseFloorLearnFromInputBuffer directly. At that point every active slot
 * goes into learnSlotMask, the named slot goes into learnTargetSlot, and learnSamplesRemaining
 * counts down from learnDurationSamples, which is five seconds of samples. The learn splits the
 * audio into blocks of a twentieth of a second and sorts their levels in ascending order. It keeps
 * the level at index round((blocks − 1) × 0.8) and stores it per slot as a clamped dB value with a
 * learned flag. Invalidation and changes to learned slots cancel a learn.
 */
#include "CaptureTestSupport.h"

#include <cmath>
#include <thread>

using namespace capturetest;

namespace
{
    // A signal whose magnitude is `levelOf (sample)` on `channel`, alternating in sign, zero elsewhere.
    juce::AudioBuffer<float> levelSignal (int channels, int length, int channel, const std::function<float (int)>& levelOf)
    {
        auto buffer = silence (channels, length);

        // The alternating sign keeps the magnitude at exactly levelOf (i) on every sample, so each
        // block's level is known whatever per-block measure the processor uses.
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, (i % 2 == 0 ? 1.0f : -1.0f) * levelOf (i));

        return buffer;
    }

    // For example, 0.001 gives −60 dB and 0.01 gives −40 dB; a level of zero would give minus
    // infinity, so tests only pass positive levels here.
    float dbOf (float level) { return 20.0f * std::log10 (level); }
}

TEST (NoiseFloorLearning, LengthsBlocksAndPercentileAtSeveralRates)
{
    // duration is the expected learnDurationSamples (5 × rate, e.g. 5 × 44100 = 220500),
    // blockSamples is rate / 20, and chosenBlock is the block index the 80th-percentile pick lands
    // on.
    struct Case { double rate; int duration; int blockSamples; int chosenBlock; };
    const Case cases[] {
        { 44100.0, 220500, 2205, 79 },   // 100 blocks: index round (99 x 0.8) = 79
        { 48000.0, 240000, 2400, 79 },
        { 96000.0, 480000, 4800, 79 },
        { 22050.0, 110250, 1102, 80 },   // 1102.5 rounds to even: 100 full blocks and a partial one, index 80
        { 8000.0, 40000, 400, 79 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Processor processor;
        prepare (processor, c.rate, 4);
        EXPECT_EQ (processor.learnDurationSamples.load(), c.duration);

        // Block k of the learn has the level 1e-4 x (k + 1): the chosen block's level is known exactly.
        const auto signal = levelSignal (4, c.duration + 4096, 0,
                                         [&] (int i) { return 1.0e-4f * (float) (i / c.blockSamples + 1); });

        // Only slot 0 is active after prepare here, which the mask check of 1 below confirms.
        processor.pendingNoiseFloorLearnRequest.store (0);
        juce::AudioBuffer<float> head (4, c.duration - 1);
        for (int channel = 0; channel < 4; ++channel)
            head.copyFrom (channel, 0, signal, channel, 0, c.duration - 1);
        // Every sample but the last is fed in chunks of 1000, so the learn must still be running,
        // one sample short of the end.
        run (processor, head, 1000);

        EXPECT_EQ (processor.learnSamplesRemaining.load(), 1);
        EXPECT_EQ (processor.learnSlotMask.load(), 1);
        EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());

        juce::AudioBuffer<float> last (4, 1);
        for (int channel = 0; channel < 4; ++channel)
            last.setSample (channel, 0, signal.getSample (channel, c.duration - 1));
        // That one last sample ends the countdown. The mask clears, the target slot stays 0 and
        // the floor is written.
        run (processor, last, 1);

        EXPECT_EQ (processor.learnSamplesRemaining.load(), 0);
        EXPECT_EQ (processor.learnSlotMask.load(), 0);
        EXPECT_EQ (processor.learnTargetSlot.load(), 0);
        EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
        EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), dbOf (1.0e-4f * (float) (c.chosenBlock + 1)), 2.0e-3f);
    }
}

TEST (NoiseFloorLearning, PercentileOfFewBlocks)
{
    // The slot's channel is delivered only while `inputChannels` covers it, so the block count is chosen here;
    // the countdown runs on regardless.
    struct Case { const char* name; std::vector<float> blockLevels; float expected; };
    const std::vector<Case> cases {
        { "one block: index 0", { 0.001f }, 0.001f },
        { "two blocks: index round (0.8) = 1, the larger", { 0.002f, 0.001f }, 0.002f },
        { "three blocks: index round (1.6) = 2", { 0.003f, 0.001f, 0.002f }, 0.003f },
        { "five blocks: index round (3.2) = 3", { 0.005f, 0.004f, 0.003f, 0.002f, 0.001f }, 0.004f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        prepare (processor, 44100.0, 2);
        // Slot 0 becomes a mono slot reading input channel 1, which is where levelSignal puts the
        // level.
        processor.setCaptureSlotInput (0, 1, false);
        processor.pendingNoiseFloorLearnRequest.store (0);

        const auto blockSamples = 2205;
        const auto counted = (int) c.blockLevels.size() * blockSamples;
        const auto heard = levelSignal (2, counted, 1, [&] (int i) { return c.blockLevels[(size_t) (i / blockSamples)]; });
        // The second argument is the count of delivered input channels. With 2, channel 1 reaches
        // the slot and every counted block is gathered.
        processor.processNoiseFloorLearnFromInputBuffer (heard, 2);

        EXPECT_EQ (processor.learnSamplesRemaining.load(), 220500 - counted);

        // This loud tail is delivered with only one input channel, so channel 1 never reaches the
        // slot. It only runs the countdown to zero, leaving the result to come from the heard
        // blocks alone.
        const auto unheard = levelSignal (2, 220500 - counted, 1, [] (int) { return 0.9f; });
        processor.processNoiseFloorLearnFromInputBuffer (unheard, 1);

        EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
        EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), dbOf (c.expected), 1.0e-3f);
    }
}

TEST (NoiseFloorLearning, ResultsAreClamped)
{
    struct Case { const char* name; float level; float expectedDb; bool learned; };
    // Learned floors are clamped to the range −96 to −30 dB. For example, 0.5 would be about −6
    // dB, and 1e-6 would be −120 dB. Silence gets −80 dB and still counts as learned.
    const Case cases[] {
        { "0.001 gives -60 dB", 0.001f, -60.0f, true },
        { "0.5 gives -30 dB after the clamp", 0.5f, -30.0f, true },
        { "above full scale counts as 1.0", 2.0f, -30.0f, true },
        { "1e-6 gives -96 dB after the clamp", 1.0e-6f, -96.0f, true },
        { "digital silence gives -80 dB, learned", 0.0f, -80.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        prepare (processor, 44100.0, 2);
        processor.pendingNoiseFloorLearnRequest.store (0);
        // 230000 samples exceed the 220500-sample learn at 44100, so each case finishes.
        run (processor, levelSignal (2, 230000, 0, [&] (int) { return c.level; }));
        EXPECT_EQ (processor.slotNoiseFloorLearned[0].load(), c.learned);
        EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), c.expectedDb, 1.0e-3f);
    }
}

TEST (NoiseFloorLearning, EveryActiveSlotIsLearnedWhicheverSlotWasNamed)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    processor.setCaptureSlotInput (2, 2, false);
    // The request names slot 3, which is not active. The learn still starts and covers only the
    // active slots 0 and 2, hence mask 0b101.
    processor.pendingNoiseFloorLearnRequest.store (3);

    run (processor, silence (4, 512));
    EXPECT_EQ (processor.learnSlotMask.load(), 0b101);
    EXPECT_EQ (processor.learnTargetSlot.load(), 3);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    // After 512 samples the done fraction is 512 / 220500, which shows the countdown started at
    // the full duration.
    EXPECT_NEAR (1.0 - processor.learnSamplesRemaining.load() / (double) processor.learnDurationSamples.load(),
                 512.0 / 220500.0, 1.0e-9);

    auto signal = levelSignal (4, 221000, 0, [] (int) { return 0.001f; });
    // Channel 2 carries 0.01 (−40 dB) for slot 2, and channel 0 carries 0.001 (−60 dB) for slot 0.
    signal.copyFrom (2, 0, levelSignal (4, 221000, 0, [] (int) { return 0.01f; }), 0, 0, 221000);
    run (processor, signal);

    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_TRUE (processor.slotNoiseFloorLearned[2].load());
    // Slot 3 was only named, never active, so it gets no floor.
    EXPECT_FALSE (processor.slotNoiseFloorLearned[3].load());
    EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), -60.0f, 1.0e-3f);
    EXPECT_NEAR (processor.slotNoiseFloorDb[2].load(), -40.0f, 1.0e-3f);
    EXPECT_EQ (processor.learnTargetSlot.load(), 3) << "the target stays for the editor's display";
    EXPECT_TRUE (processor.areActiveNoiseFloorsLearned());
}

TEST (NoiseFloorLearning, StereoSlotsUseThePeakOfTheirPair)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    // Slot 0 becomes stereo on channels 2 and 3. Channel 2 carries 0.001 and channel 3 carries
    // 0.004, and the louder 0.004 (about −48 dB) is expected.
    processor.setCaptureSlotInput (0, 2, true);

    auto signal = levelSignal (4, 221000, 2, [] (int) { return 0.001f; });
    signal.copyFrom (3, 0, levelSignal (4, 221000, 0, [] (int) { return 0.004f; }), 0, 0, 221000);

    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, signal);
    EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), dbOf (0.004f), 1.0e-3f);
}

TEST (NoiseFloorLearning, RequestsThatCannotStartAreDropped)
{
    Processor processor;
    prepare (processor, 44100.0, 2);

    // Slot 7 is out of range, so the request is consumed and no learn begins.
    processor.pendingNoiseFloorLearnRequest.store (7);
    run (processor, silence (2, 256));
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    EXPECT_EQ (processor.learnSlotMask.load(), 0);
    EXPECT_EQ (processor.learnTargetSlot.load(), -1);

    // With slot 0 given no input there is no active slot, so a request for slot 1 is consumed
    // without starting anything.
    processor.setCaptureSlotInput (0, -1, false);
    processor.pendingNoiseFloorLearnRequest.store (1);
    run (processor, silence (2, 256));
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    EXPECT_EQ (processor.learnSlotMask.load(), 0);
    EXPECT_EQ (processor.learnTargetSlot.load(), -1);

    // No input channels or no samples: the request waits.
    processor.setCaptureSlotInput (0, 0, false);
    processor.pendingNoiseFloorLearnRequest.store (0);
    // Zero delivered channels and a zero-length buffer both leave the request pending at 0, not
    // consumed.
    processor.processNoiseFloorLearnFromInputBuffer (silence (2, 256), 0);
    processor.processNoiseFloorLearnFromInputBuffer (silence (2, 0), 2);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), 0);
}

TEST (NoiseFloorLearning, ASecondRequestRestartsTheLearn)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    processor.pendingNoiseFloorLearnRequest.store (0);

    // One loud second, then a new request and five quiet seconds.
    run (processor, levelSignal (2, 44100, 0, [] (int) { return 0.02f; }), 441);
    processor.pendingNoiseFloorLearnRequest.store (0);
    // The second request resets the countdown to 220500. Of that, 176400 samples are consumed,
    // leaving 44100, and the loud first second is discarded.
    run (processor, levelSignal (2, 220500 - 44100, 0, [] (int) { return 0.001f; }), 441);

    EXPECT_GT (processor.learnSlotMask.load(), 0) << "still learning when the first learn would have ended";
    EXPECT_EQ (processor.learnSamplesRemaining.load(), 44100);
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());

    run (processor, levelSignal (2, 44100, 0, [] (int) { return 0.001f; }), 441);
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    // Only the quiet 0.001 blocks were gathered after the restart, giving −60 dB.
    EXPECT_NEAR (processor.slotNoiseFloorDb[0].load(), -60.0f, 1.0e-3f);
}

TEST (NoiseFloorLearning, InvalidationStopsALearnAndForgetsEveryFloor)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    processor.setCaptureSlotInput (1, 1, false);
    processor.slotNoiseFloorDb[1].store (-50.0f);
    processor.slotNoiseFloorLearned[1].store (true);

    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, silence (4, 44100));
    ASSERT_GT (processor.learnSlotMask.load(), 0);

    arm (processor);
    // Invalidation clears the request, target, mask and countdown, and disarms capture.
    processor.invalidateLearnedNoiseFloors();

    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    EXPECT_EQ (processor.learnTargetSlot.load(), -1);
    EXPECT_EQ (processor.learnSlotMask.load(), 0);
    EXPECT_EQ (processor.learnSamplesRemaining.load(), 0);
    EXPECT_FALSE (processor.captureArmed.load());

    // All five slots are reset to unlearned at −80 dB, including slot 1's preset −50.
    for (int slot = 0; slot < 5; ++slot)
    {
        EXPECT_FALSE (processor.slotNoiseFloorLearned[(size_t) slot].load());
        EXPECT_EQ (processor.slotNoiseFloorDb[(size_t) slot].load(), -80.0f);
    }

    // The stopped learn never finishes.
    run (processor, silence (4, 220500));
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (processor.learnSlotMask.load(), 0);

    // A request made after the invalidation, before the audio thread saw it, starts a fresh learn.
    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, silence (4, 1000));
    processor.invalidateLearnedNoiseFloors();
    // The new request is stored after the second invalidation, so it survives. It names slot 1,
    // and the learn covers the active slots 0 and 1.
    processor.pendingNoiseFloorLearnRequest.store (1);
    run (processor, silence (4, 221000));
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_TRUE (processor.slotNoiseFloorLearned[1].load());
    EXPECT_EQ (processor.learnTargetSlot.load(), 1);
}

TEST (NoiseFloorLearning, SlotChangesDuringALearn)
{
    // Changing the input of a slot being learned stops the learn and forgets every floor.
    {
        Processor processor;
        prepare (processor, 44100.0, 4);
        processor.setCaptureSlotInput (2, 2, false);
        processor.slotNoiseFloorDb[3].store (-44.0f);
        processor.slotNoiseFloorLearned[3].store (true);
        processor.pendingNoiseFloorLearnRequest.store (0);
        run (processor, silence (4, 44100));

        // Slot 2 is in the mask, so moving its input cancels the learn. Slot 3's preset floor is
        // forgotten as well.
        processor.setCaptureSlotInput (2, 3, false);
        EXPECT_EQ (processor.learnSlotMask.load(), 0);
        EXPECT_FALSE (processor.slotNoiseFloorLearned[3].load());

        run (processor, silence (4, 221000));
        EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
        EXPECT_FALSE (processor.slotNoiseFloorLearned[2].load());
    }

    // A slot outside the learn may change: the learn goes on and finishes.
    {
        Processor processor;
        prepare (processor, 44100.0, 4);
        processor.pendingNoiseFloorLearnRequest.store (0);
        run (processor, silence (4, 44100));

        // Slot 3 is outside the running learn, so the mask stays 1. Slot 3 becomes active but is
        // never learned, which makes areActiveNoiseFloorsLearned false.
        processor.setCaptureSlotInput (3, 3, false);
        EXPECT_EQ (processor.learnSlotMask.load(), 1);

        run (processor, silence (4, 221000));
        EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
        EXPECT_FALSE (processor.slotNoiseFloorLearned[3].load());
        EXPECT_FALSE (processor.areActiveNoiseFloorsLearned());
    }

    // A learned slot disabled mid-learn gathers nothing more but still gets the result of what it heard.
    {
        Processor processor;
        prepare (processor, 44100.0, 4);
        processor.setCaptureSlotInput (1, 1, false);
        processor.pendingNoiseFloorLearnRequest.store (0);
        run (processor, levelSignal (4, 44100, 1, [] (int) { return 0.001f; }));

        // Disabling slot 1 mid-learn keeps its flag false until the learn ends, and the later 0.1
        // level is not gathered for it.
        processor.toggleCaptureSlotEnabled (1);
        EXPECT_FALSE (processor.slotNoiseFloorLearned[1].load());
        run (processor, levelSignal (4, 221000, 1, [] (int) { return 0.1f; }));

        EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
        EXPECT_TRUE (processor.slotNoiseFloorLearned[1].load());
        // The result comes from the 0.001 second heard before the disable.
        EXPECT_NEAR (processor.slotNoiseFloorDb[1].load(), -60.0f, 1.0e-3f);
    }
}

TEST (NoiseFloorLearning, ASlotWithoutDeliveredChannelsStaysUnlearned)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    // Channel 9 is never delivered by a four-channel buffer. The slot stays at −80 dB unlearned
    // while slot 0 learns normally.
    processor.setCaptureSlotInput (1, 9, false);   // the device delivers only four channels

    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, silence (4, 221000));

    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_FALSE (processor.slotNoiseFloorLearned[1].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[1].load(), -80.0f);
    EXPECT_FALSE (processor.areActiveNoiseFloorsLearned());
}

TEST (NoiseFloorLearning, LearningRunsWhileArmed)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    arm (processor);
    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, silence (2, 221000));

    // Arming does not block a learn, and a finished learn leaves capture armed.
    EXPECT_TRUE (processor.captureArmed.load());
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[0].load(), -80.0f);
}

TEST (NoiseFloorLearning, ActiveFloorsLearnedTable)
{
    Processor processor;
    processor.setCaptureSlotInput (0, -1, false);
    // With no active slot the check is false rather than vacuously true.
    EXPECT_FALSE (processor.areActiveNoiseFloorsLearned()) << "no active slot";

    processor.setCaptureSlotInput (2, 2, false);
    EXPECT_FALSE (processor.areActiveNoiseFloorsLearned()) << "active slot not learned";

    processor.slotNoiseFloorLearned[2].store (true);
    EXPECT_TRUE (processor.areActiveNoiseFloorsLearned()) << "only active slot learned, inactive ones not";

    processor.setCaptureSlotInput (4, 4, false);
    EXPECT_FALSE (processor.areActiveNoiseFloorsLearned());

    processor.toggleCaptureSlotEnabled (4);
    // Slot 4 is disabled, so only slot 2 counts and it is learned.
    EXPECT_TRUE (processor.areActiveNoiseFloorsLearned()) << "a disabled slot does not count";
}

TEST (NoiseFloorLearning, MessageThreadChangesWhileTheAudioThreadLearns)
{
    // Bounded stress run for the sanitizers: requests, invalidations, slot changes and state loads from this
    // thread while another thread processes blocks. Afterwards the state must be one the operations allow.
    Processor processor;
    // At 8000 Hz the learn lasts 40000 samples, with the audio thread working in 64-sample blocks.
    prepare (processor, 8000.0, 4, 64);
    processor.setCaptureSlotInput (1, 1, true);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 64);
        juce::MidiBuffer midi;
        // A fixed seed gives repeatable noise in the range ±0.005.
        juce::Random random (3);

        while (! stop.load())
        {
            for (int channel = 0; channel < 4; ++channel)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.01f);

            processor.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        // Requests cycle over slots 0 to 4, so some name inactive slots.
        processor.pendingNoiseFloorLearnRequest.store (i % 5);

        if (i % 7 == 0)
            processor.invalidateLearnedNoiseFloors();
        if (i % 11 == 0)
            processor.toggleCaptureSlotEnabled (1);
        if (i % 13 == 0)
            processor.setCaptureSlotInput (2, i % 3 == 0 ? -1 : 2, false);
        if (i % 17 == 0)
            processor.captureSlots[1].name = "Name " + juce::String (i);

        std::this_thread::yield();
    }

    stop.store (true);
    audio.join();

    // Settle: one learn from scratch must complete normally.
    processor.invalidateLearnedNoiseFloors();
    processor.pendingNoiseFloorLearnRequest.store (0);
    run (processor, silence (4, 41000), 64);
    EXPECT_EQ (processor.learnSlotMask.load(), 0);
    EXPECT_EQ (processor.learnSamplesRemaining.load(), 0);
    EXPECT_TRUE (processor.areActiveNoiseFloorsLearned());
}
