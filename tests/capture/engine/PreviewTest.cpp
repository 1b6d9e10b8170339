/*
 * Exercises the Processor's preview playback, its live waveform overview and its level meters
 * through the shared test helpers. Each test builds a fresh Processor, prepares it at 44.1 kHz,
 * and then drives it with run() over generated input. Preview audio and a one-channel display
 * signal are given together to installPreview for a slot. The outputs come out scaled by 0.85
 * after a 220-sample fade-in. The tests read the processor's public playback fields and its atomic
 * display ring to check where output, overview points and peaks come from.
 */
#include "CaptureTestSupport.h"

using namespace capturetest;

namespace
{
    // Builds a buffer in which every sample of every channel equals value, so each expected output
    // reduces to one product of gains.
    juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, length);
        return buffer;
    }

    // Installs a constant preview with a one-channel constant display signal for the given slot,
    // defaulting to slot 0.
    void install (Processor& processor, int channels, int length, float value, float displayValue = 0.3f, int slot = 0)
    {
        processor.installPreview (constant (channels, length, value), constant (1, length, displayValue), slot);
    }

    // Gain of sample i of the fade-in, which rises linearly from 1/220 at i = 0 to exactly 1 at i
    // = 219. At 44.1 kHz, 220 samples are 5 ms; for example, i = 100 gives 101/220.
    float fadeIn (int i) { return juce::jmin (1.0f, (float) (i + 1) / 220.0f); }
}

TEST (PreviewPlayback, FadesInOverFiveMilliseconds)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    install (processor, 2, 1000, 1.0f);

    const auto out = run (processor, silence (2, 1000));

    for (int i = 0; i < 1000; ++i)
    {
        // Exact equality holds because the expected value is the same product the processor forms:
        // preview value times 0.85 times fade gain. An equal-valued stereo preview must give
        // identical channels.
        ASSERT_EQ (out.getSample (0, i), 1.0f * 0.85f * fadeIn (i)) << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << i;
    }

    // The first sample carries only 1/220 of the level, and sample 219 is the first at full level.
    EXPECT_EQ (out.getSample (0, 0), 0.85f * (1.0f / 220.0f));
    EXPECT_EQ (out.getSample (0, 219), 0.85f);
}

TEST (PreviewPlayback, EndsAfterExactlyItsLength)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    install (processor, 2, 1000, 1.0f);

    run (processor, silence (2, 1000), 100);
    // After all 1000 samples the position equals the length, but playback has not yet been seen to
    // end, so the overview still shows the preview.
    EXPECT_EQ (processor.previewPosition, 1000);
    EXPECT_TRUE (processor.displayRingShowsPreview.load());

    // The end is noticed on the following sample, which is silent.
    const auto out = run (processor, silence (2, 1), 1);
    // Reaching the end clears every piece of preview state: position -1, ring invalid, preview
    // flag and countdown cleared. The audio buffer itself is kept.
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (processor.previewPosition, -1);
    EXPECT_FALSE (processor.displayRingValid.load());
    EXPECT_FALSE (processor.displayRingShowsPreview.load());
    EXPECT_EQ (processor.previewDisplayCountdown.load(), 0);
    EXPECT_EQ (processor.previewBuffer.getNumSamples(), 1000) << "the buffer stays until replaced";
}

TEST (PreviewPlayback, AnInterruptedPreviewFadesOutUnderTheNewOne)
{
    // Cases cover the fade length taking the remaining length of the old preview when fewer than
    // 220 samples are left. 500 played leaves 500, so the fade is 220; 900 played leaves 100, so
    // the fade is 100.
    struct Case { int playedBeforeInterrupt; int expectedFade; };
    const Case cases[] { { 500, 220 }, { 900, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.playedBeforeInterrupt);
        Processor processor;
        prepare (processor, 44100.0, 2);
        install (processor, 2, 1000, 1.0f);
        run (processor, silence (2, c.playedBeforeInterrupt));

        // Installing over a playing preview moves its remaining tail into previewFadeBuffer, which
        // then plays from position 0.
        install (processor, 2, 1000, 0.5f);
        EXPECT_EQ (processor.previewFadeLength, c.expectedFade);
        EXPECT_EQ (processor.previewFadeBuffer.getNumSamples(), c.expectedFade);
        EXPECT_EQ (processor.previewFadePosition, 0);

        const auto out = run (processor, silence (2, 400));

        for (int i = 0; i < 400; ++i)
        {
            // The old preview fades out linearly as 1 - i/fadeLength, reaching silence at
            // fadeLength, while the new one fades in on top of it.
            const auto fadeGain = i < c.expectedFade ? juce::jlimit (0.0f, 1.0f, 1.0f - (float) i / (float) c.expectedFade) : 0.0f;
            const auto expected = (i < c.expectedFade ? 1.0f * 0.85f * fadeGain : 0.0f) + 0.5f * 0.85f * fadeIn (i);
            ASSERT_FLOAT_EQ (out.getSample (0, i), expected) << i;
        }

        // At sample 0 the old preview is still at full gain 0.85, and the new one adds 0.5 * 0.85
        // / 220.
        EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.85f + 0.5f * 0.85f / 220.0f);
        // Once the fade has run out, its position, length and buffer are all reset.
        EXPECT_EQ (processor.previewFadePosition, -1);
        EXPECT_EQ (processor.previewFadeLength, 0);
        EXPECT_EQ (processor.previewFadeBuffer.getNumSamples(), 0);
    }
}

TEST (PreviewPlayback, ChannelsOfThePreviewAndTheOutputs)
{
    // One channel sounds on both outputs; two go left and right.
    Processor processor;
    prepare (processor, 44100.0, 2);
    juce::AudioBuffer<float> stereo (2, 300);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 0.2f, 300);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), 0.4f, 300);
    processor.installPreview (std::move (stereo), constant (1, 300, 0.1f), 0);
    auto out = run (processor, silence (2, 300));
    // Sample 250 lies past the 220-sample fade-in, so only the 0.85 output gain applies. Each
    // preview channel feeds its own output.
    EXPECT_EQ (out.getSample (0, 250), 0.2f * 0.85f);
    EXPECT_EQ (out.getSample (1, 250), 0.4f * 0.85f);

    // The earlier preview has finished by now; this one-channel preview must reach both outputs.
    install (processor, 1, 300, 0.6f);
    out = run (processor, silence (2, 300));
    EXPECT_EQ (out.getSample (0, 250), 0.6f * 0.85f);
    EXPECT_EQ (out.getSample (1, 250), 0.6f * 0.85f);
}

TEST (PreviewPlayback, MutedOutputIsSilentAndHoldsThePosition)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    install (processor, 2, 1000, 1.0f);
    run (processor, silence (2, 100));

    // Muting is set mid-playback, after 100 samples, so the fade-in is only partly done.
    processor.outputMuted.store (true);
    const auto countdown = processor.previewDisplayCountdown.load();
    const auto lastPoint = processor.displayRingLastIndex.load();

    auto loud = constant (2, 5000, 0.9f);
    const auto out = run (processor, loud);
    // Loud input while muted must produce silence and leave position, countdown and ring index
    // exactly where they were.
    EXPECT_EQ (out.getMagnitude (0, 0, 5000), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 5000), 0.0f);
    EXPECT_EQ (processor.previewPosition, 100);
    EXPECT_EQ (processor.previewDisplayCountdown.load(), countdown) << "the overview keeps following the preview";
    EXPECT_EQ (processor.displayRingLastIndex.load(), lastPoint) << "no live points meanwhile";

    processor.outputMuted.store (false);
    const auto resumed = run (processor, silence (2, 1));
    // On unmuting, the next sample uses fade gain fadeIn(100) and the position advances by one.
    EXPECT_EQ (resumed.getSample (0, 0), 1.0f * 0.85f * fadeIn (100)) << "the fade-in goes on where it stopped";
    EXPECT_EQ (processor.previewPosition, 101);
}

TEST (PreviewPlayback, StoppingIsImmediate)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    install (processor, 2, 1000, 1.0f);
    run (processor, silence (2, 300));

    // stopPreview resets position, display slot and fade position to -1 at once and invalidates
    // the ring, with no fade-out, so the next block is silent.
    processor.stopPreview();
    EXPECT_EQ (processor.previewPosition, -1);
    EXPECT_EQ (processor.previewDisplaySlot, -1);
    EXPECT_EQ (processor.previewFadePosition, -1);
    EXPECT_FALSE (processor.displayRingValid.load());
    EXPECT_EQ (run (processor, silence (2, 100)).getMagnitude (0, 0, 100), 0.0f);
}

TEST (PreviewPlayback, TheDeviceInputNeverReachesTheOutput)
{
    // The same check runs in a plain listening state and in an armed state. Arming follows
    // learnOnSilence, which is the order the helpers use before capture.
    for (const auto armed : { false, true })
    {
        SCOPED_TRACE (armed ? "armed" : "listening");
        Processor processor;
        prepare (processor, 44100.0, 16);
        if (armed)
        {
            learnOnSilence (processor);
            arm (processor);
        }

        auto input = constant (16, 4096, 0.7f);
        input.setSample (0, 0, 0.0f);   // lets an armed detector re-arm and fire
        const auto out = run (processor, input, 512);
        // Even with all 16 inputs at 0.7, both outputs stay at exactly zero.
        EXPECT_EQ (out.getMagnitude (0, 0, 4096), 0.0f);
        EXPECT_EQ (out.getMagnitude (1, 0, 4096), 0.0f);
    }
}

TEST (LiveWaveform, OnePointPerFiveMilliseconds)
{
    Processor processor;
    prepare (processor, 44100.0, 2);

    // Three 220-sample windows with ramps scaled by 1, 2 and 4, plus 10 extra samples that do not
    // complete a fourth point.
    auto input = silence (2, 220 * 3 + 10);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, (float) (i % 220) / 440.0f * (i < 220 ? 1.0f : i < 440 ? 2.0f : 4.0f));

    run (processor, input, 100);
    EXPECT_EQ (processor.displayRingLastIndex.load(), 2);
    EXPECT_EQ (processor.displayRingWriteIndex.load(), 3);
    EXPECT_TRUE (processor.displayRingValid.load());
    EXPECT_FALSE (processor.displayRingShowsPreview.load());
    EXPECT_EQ (processor.displayRingSlot.load(), 0);
    // Each point holds the largest sample of its window from the shown slot. 219/440 and 2·219/440
    // pass unchanged, while 4·219/440 ≈ 1.99 is stored as 1.
    EXPECT_FLOAT_EQ (processor.displayRing[0].load(), 219.0f / 440.0f);
    EXPECT_FLOAT_EQ (processor.displayRing[1].load(), 2.0f * 219.0f / 440.0f);
    EXPECT_EQ (processor.displayRing[2].load(), 1.0f) << "clipped to 1";

    // The ring wraps after 192 points.
    run (processor, silence (2, 220 * 189));
    EXPECT_EQ (processor.displayRingLastIndex.load(), 191);
    EXPECT_EQ (processor.displayRingWriteIndex.load(), 0);
    run (processor, silence (2, 220));
    EXPECT_EQ (processor.displayRingLastIndex.load(), 0);
}

TEST (LiveWaveform, AnInactiveOrSilentShownSlotFollowsTheLoudestInput)
{
    struct Case { const char* name; int shownSlot; float slotLevel; float otherLevel; float expected; };
    // The shown slot's own level is used when the slot is routed and not exactly silent. A level
    // of 0, or slot 3, which has no input by default, falls back to the loudest input (0.6).
    const Case cases[] {
        { "active slot with signal", 0, 0.2f, 0.6f, 0.2f },
        { "active slot, exactly silent", 0, 0.0f, 0.6f, 0.6f },
        { "inactive shown slot", 3, 0.2f, 0.6f, 0.6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        prepare (processor, 44100.0, 2);
        processor.displaySlot.store (c.shownSlot);

        auto input = silence (2, 220);
        for (int i = 0; i < 220; ++i)
        {
            input.setSample (0, i, c.slotLevel);
            input.setSample (1, i, c.otherLevel);
        }

        run (processor, input);
        EXPECT_EQ (processor.displayRing[0].load(), c.expected);
        EXPECT_EQ (processor.displayRingSlot.load(), c.shownSlot);
    }
}

TEST (LiveWaveform, FollowsANewPreviewForItsFirstPointOneEightSeconds)
{
    Processor processor;
    prepare (processor, 44100.0, 2);
    // Installing for slot 2 switches the overview to the preview at once. The countdown is set to
    // 0.18 s × 44100 = 7938 samples.
    processor.installPreview (constant (2, 20000, 0.9f), constant (1, 20000, 0.3f), 2);
    EXPECT_TRUE (processor.displayRingValid.load());
    EXPECT_TRUE (processor.displayRingShowsPreview.load());
    EXPECT_EQ (processor.displayRingSlot.load(), 2);
    EXPECT_EQ (processor.previewDisplayCountdown.load(), 7938);

    run (processor, constant (2, 7938, 0.7f), 441);

    // 36 whole points of the preview's display signal, then the flag drops.
    EXPECT_EQ (processor.displayRingLastIndex.load(), 35);
    for (int point = 0; point < 36; ++point)
        EXPECT_EQ (processor.displayRing[(size_t) point].load(), 0.3f) << point;
    EXPECT_FALSE (processor.displayRingShowsPreview.load());
    EXPECT_EQ (processor.previewDisplayCountdown.load(), 0);

    // Live points of the input continue after them.
    run (processor, constant (2, 220 * 3, 0.7f), 441);
    // 660 more samples add three live points (36 to 38) at the input level, and the ring's slot
    // returns to 0.
    EXPECT_EQ (processor.displayRingLastIndex.load(), 38);
    EXPECT_EQ (processor.displayRing[38].load(), 0.7f);
    EXPECT_EQ (processor.displayRingSlot.load(), 0);
}

TEST (LiveWaveform, ResumesAfterAPreviewStoppedWithinItsHold)
{
    // Stopped before it played, and stopped part-way through the 0.18 s hold, listening and armed.
    struct Case { const char* name; int playedSamples; bool armed; };
    // Each case checks that stopping drops the 0.18 s preview hold even when the preview never
    // played or is part-way through it.
    const Case cases[] { { "not played", 0, false }, { "part-way", 1000, false }, { "part-way, armed", 1000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        prepare (processor, 44100.0, 2);

        if (c.armed)
        {
            learnOnSilence (processor, 2);
            arm (processor);
        }

        processor.installPreview (constant (2, 20000, 0.9f), constant (1, 20000, 0.3f), 2);

        if (c.playedSamples > 0)
            run (processor, silence (2, c.playedSamples), 100);

        processor.stopPreview();
        EXPECT_EQ (processor.previewDisplayCountdown.load(), 0);

        // The input is quiet enough not to trigger an armed capture; its points reach the overview at once.
        const auto lastBefore = processor.displayRingLastIndex.load();
        run (processor, constant (2, 220 * 4, 0.01f), 441);
        EXPECT_TRUE (processor.displayRingValid.load());
        EXPECT_FALSE (processor.displayRingShowsPreview.load());
        EXPECT_EQ (processor.displayRingSlot.load(), 0);
        // Four windows of 220 samples add four points after the last one. With no earlier point
        // the index starts at -1, so (−1 + 4) % 192 = 3.
        EXPECT_EQ (processor.displayRingLastIndex.load(), (lastBefore + 4) % Processor::displayRingLength);
        EXPECT_EQ (processor.displayRing[(size_t) processor.displayRingLastIndex.load()].load(), 0.01f);
    }
}

TEST (Meters, ArmedMetersFollowTheRoutedSlotsOnly)
{
    Processor processor;
    prepare (processor, 44100.0, 4);
    learnOnSilence (processor, 4);
    // Routing slot 1 after learning clears its learned floor, so the flag is set again by hand.
    // The next two lines zero the meters left over from the learning pass.
    processor.setCaptureSlotInput (1, 2, false);
    processor.slotNoiseFloorLearned[1].store (true);
    processor.slotPeakLevels[0].store (0.0f);
    processor.inputPeakLevel.store (0.0f);

    auto input = silence (4, 512);
    // Channel 3 is deliberately unrouted, so while armed its 0.9 must not reach any meter.
    input.setSample (3, 10, 0.9f);    // no slot uses device channel 3
    input.setSample (2, 20, 0.011f);  // slot 1, below the re-arm level
    input.setSample (0, 30, 0.01f);   // slot 0, the lead

    arm (processor);
    run (processor, input);
    EXPECT_EQ (processor.inputPeakLevel.load(), 0.01f) << "the lead's peak only";
    // exchange reads a peak and resets it in one step, leaving 0 for the next pass.
    EXPECT_EQ (processor.slotPeakLevels[0].exchange (0.0f), 0.01f);
    EXPECT_EQ (processor.slotPeakLevels[1].exchange (0.0f), 0.011f);

    // Once disarmed, the input meter takes the peak over all device channels. Slot meters still
    // follow only their routed channels, so slot 2, which has no input, stays 0.
    processor.captureArmed.store (false);
    processor.inputPeakLevel.store (0.0f);
    run (processor, input);
    EXPECT_EQ (processor.inputPeakLevel.load(), 0.9f) << "every input counts while not armed";
    EXPECT_EQ (processor.slotPeakLevels[0].load(), 0.01f);
    EXPECT_EQ (processor.slotPeakLevels[1].load(), 0.011f);
    EXPECT_EQ (processor.slotPeakLevels[2].load(), 0.0f);
}

TEST (Meters, PeaksOnlyRiseUntilRead)
{
    Processor processor;
    prepare (processor, 44100.0, 2);

    auto loud = silence (2, 64);
    loud.setSample (0, 5, -0.5f);
    auto quiet = silence (2, 64);
    quiet.setSample (0, 5, 0.1f);

    run (processor, loud);
    run (processor, quiet);
    // Peaks are stored as magnitudes and only rise until read: the -0.5 outlasts the later 0.1.
    // After a read, only the next block's 0.1 is held.
    EXPECT_EQ (processor.slotPeakLevels[0].exchange (0.0f), 0.5f);
    run (processor, quiet);
    EXPECT_EQ (processor.slotPeakLevels[0].exchange (0.0f), 0.1f);
    EXPECT_EQ (processor.slotPeakLevels[0].load(), 0.0f);
}
