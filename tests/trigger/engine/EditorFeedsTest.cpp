/*
 * Tests what the processor feeds the editor and the two previews it plays, driving a prepared
 * Processor through the voice test helpers. Meter peaks and scope frames are only produced while
 * an editor exists, so most tests open one first. Frames are read back through the ring's write
 * and read indices; a full ring holds one frame fewer than its slots. Browser previews are
 * published as the loader does, buffer before start flag, and cell previews are requested and then
 * taken by the next processed block. Many tests set the processor's public fields directly to
 * build edge cases.
 */
#include "VoicesTestSupport.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

// What the audio thread feeds the editor (meters, scope frames, hit display) and the two auditions it plays
// (cell preview, browser preview). Every processBlock runs under the real-time guard.

using namespace voicetest;

namespace
{
    // A buffer with one value in every sample of every channel, so a block's peak is known in
    // advance.
    juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> audio (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            juce::FloatVectorOperations::fill (audio.getWritePointer (channel), value, length);
        return audio;
    }

    // Frames waiting for the editor: write minus read, wrapped by the capacity. Adding the
    // capacity first keeps the difference non-negative once the write index has wrapped below the
    // read index.
    int framesInRing (const Processor& processor)
    {
        const auto write = processor.scopeFrameWriteIndex.load();
        const auto read = processor.scopeFrameReadIndex.load();
        return (write - read + Processor::scopeFrameCapacity) % Processor::scopeFrameCapacity;
    }

    // The slot just below the write index, the last frame written. Adding the capacity before
    // subtracting one keeps index 0 from becoming -1.
    const Processor::ScopeFrame& newestFrame (const Processor& processor)
    {
        const auto write = processor.scopeFrameWriteIndex.load();
        return processor.scopeFrameRing[(size_t) ((write + Processor::scopeFrameCapacity - 1) % Processor::scopeFrameCapacity)];
    }

    // Owns the editor the processor creates; resetting the pointer closes it, which the tests use
    // to stop the feeds.
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (Processor& processor)
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    }

    // A browser preview as sample loading publishes it: buffer first, then the start flag.
    void publishBrowserPreview (Processor& processor, const juce::AudioBuffer<float>& audio)
    {
        processor.previewBuffer.store (std::make_shared<const juce::AudioBuffer<float>> (audio));
        processor.previewStartPending.store (true);
    }

    // Channel 0 counts up from start by step per sample and channel 1 is its negation, so each
    // output sample shows which frame and channel it came from.
    juce::AudioBuffer<float> ramp (int channels, int length, float start, float step)
    {
        juce::AudioBuffer<float> audio (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, (channel == 0 ? 1.0f : -1.0f) * (start + step * (float) i));
        return audio;
    }
}

//==============================================================================
TEST (Meters, RiseOnlyWhileAnEditorIsOpen)
{
    auto processor = makePreparedProcessor();
    // Peaks set by hand beforehand; with no editor the block must leave them untouched, neither
    // raised nor cleared.
    processor->inputMeterPeak.store (0.5f);
    processor->outputMeterPeak.store (0.25f);

    // Mix 0 makes the output carry only the dry input, so the output peak can be predicted from
    // the input.
    setParameter (*processor, VastrinParameters::mix, 0.0f);
    process (*processor, constant (2, 2048, 0.75f));
    EXPECT_EQ (processor->inputMeterPeak.load(), 0.5f) << "no editor: the peaks stay where they were";
    EXPECT_EQ (processor->outputMeterPeak.load(), 0.25f);

    auto editor = openEditor (*processor);
    // Opening the editor clears the input peak before any block runs.
    EXPECT_EQ (processor->inputMeterPeak.load(), 0.0f) << "the first editor starts from silence";

    process (*processor, constant (2, 2048, 0.75f));
    EXPECT_EQ (processor->inputMeterPeak.load(), 0.75f);
    EXPECT_EQ (processor->outputMeterPeak.load(), 0.75f) << "the delayed dry input reached the output";

    // The editor takes the value; the next block offers its own peak again.
    EXPECT_EQ (processor->inputMeterPeak.exchange (0.0f), 0.75f);
    // A quieter block after the editor's exchange reads 0.125, so the peak was offered afresh
    // rather than kept.
    process (*processor, constant (2, 256, 0.125f));
    EXPECT_EQ (processor->inputMeterPeak.load(), 0.125f);

    // After the editor closes, a cleared peak stays at zero even though the block peaks at 0.5.
    editor.reset();
    processor->inputMeterPeak.store (0.0f);
    process (*processor, constant (2, 256, 0.5f));
    EXPECT_EQ (processor->inputMeterPeak.load(), 0.0f);
}

TEST (Meters, InputPeakIsAfterTheInputGain)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::inputGain, 6.0f);
    ProcessorRunner::prepare (*processor, 48000.0, 512); // starts at the target gain
    auto editor = openEditor (*processor);

    process (*processor, constant (2, 512, 0.5f));
    // 0.5 raised by 6 dB: 0.5 × 10^(6/20) ≈ 0.998, within 1e-4.
    EXPECT_NEAR (processor->inputMeterPeak.load(), 0.5f * std::pow (10.0f, 6.0f / 20.0f), 1.0e-4f);
}

// One raiseMeterPeak case: the name for the generated test, the offered peak, the meter's value
// beforehand and the value expected after the call.
struct MeterCase
{
    const char* name;
    float peak;
    float stored;
    float expected;
};

class MeterRaise : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P (MeterRaise, IsClampedAndIgnoresWhatIsNotANumber)
{
    const auto& c = GetParam();
    std::atomic<float> meter { c.stored };
    // The raise runs under the real-time guard, as every audio-thread call in these tests does.
    RealtimeGuard::expectRealtimeSafe ([&] { Processor::raiseMeterPeak (meter, c.peak); });
    EXPECT_EQ (meter.load(), c.expected);
}

// The ceiling 3.9810717 is +12 dB, 10^(12/20). A negative peak counts as 0, and NaN or infinity
// leave the stored value as it was.
INSTANTIATE_TEST_SUITE_P (
    EditorFeeds, MeterRaise,
    ::testing::Values (MeterCase { "plainRaise", 2.0f, 0.0f, 2.0f },
                       MeterCase { "clampedAtPlus12dB", 10.0f, 0.0f, 3.9810717f },
                       MeterCase { "smallerPeakKeepsTheStoredValue", 0.25f, 0.5f, 0.5f },
                       MeterCase { "negativeCountsAsZero", -1.0f, 0.0f, 0.0f },
                       MeterCase { "notANumberIgnored", std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f },
                       MeterCase { "infinityIgnored", std::numeric_limits<float>::infinity(), 0.5f, 0.5f }),
    [] (const ::testing::TestParamInfo<MeterCase>& testCase) { return std::string (testCase.param.name); });

TEST (Meters, LoudInputIsClampedThroughTheWholeBlock)
{
    auto processor = makePreparedProcessor();
    auto editor = openEditor (*processor);
    auto input = constant (2, 512, 0.0f);
    // 10.0 on the left at sample 100 is far above the ceiling; the right's 2.0 later in the block
    // must not lower the clamped peak.
    input.setSample (0, 100, 10.0f);
    input.setSample (1, 200, 2.0f);
    process (*processor, input);
    // The peak stays at the +12 dB ceiling, neither 10 nor 2.
    EXPECT_EQ (processor->inputMeterPeak.load(), 3.9810717f);
}

//==============================================================================
TEST (ScopeFrames, OneFrameEvery288SamplesOnlyWhileAnEditorIsOpen)
{
    auto processor = makePreparedProcessor();
    process (*processor, silence (2, 4096));
    // Without an editor no frame is written and the open frame's sample count does not advance.
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 0) << "no editor, no frames";
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0);

    auto editor = openEditor (*processor);

    // 512-sample blocks give one or two frames depending on the carried count.
    for (int block = 0; block < 10; ++block)
    {
        const auto before = processor->scopeFrameWriteIndex.load();
        process (*processor, silence (2, 512));
        // Frames due by the end of the block minus those due before it. Block 1 gives 1024/288 −
        // 512/288 = 3 − 1 = 2.
        const auto expected = (512 * (block + 1)) / 288 - (512 * block) / 288;
        EXPECT_EQ (processor->scopeFrameWriteIndex.load() - before, expected) << "block " << block;
        EXPECT_TRUE (expected == 1 || expected == 2);
    }
    // 5120 samples in all: 5120 / 288 = 17 frames, using 4896 samples.
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 17);
    // 5120 − 4896 = 224 samples remain in the open frame.
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 5120 - 17 * 288);

    // Closing pauses the open frame; it resumes where it stood.
    editor.reset();
    const auto carried = processor->scopeFrameAccumulator.sampleCount;
    // 1000 samples with the editor closed change neither the carried count nor the write index.
    process (*processor, silence (2, 1000));
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, carried);
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 17);

    editor = openEditor (*processor);
    // 288 − 224 = 64 samples finish the paused frame exactly, so it closes as the 18th with
    // nothing carried.
    process (*processor, silence (2, 288 - carried));
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 18);
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0);
}

TEST (ScopeFrames, SmallBlocksMakeAFrameEveryFourAndAHalfBlocks)
{
    auto processor = makePreparedProcessor (64);
    auto editor = openEditor (*processor);
    // Nine 64-sample blocks, 576 samples, close exactly two 288-sample frames, one every 4.5
    // blocks.
    process (*processor, silence (2, 64 * 9), { 64 });
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 2);
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0);
}

TEST (ScopeFrames, FrameCarriesTheSignedInputExtremeAndTheThreshold)
{
    auto processor = makePreparedProcessor();
    auto editor = openEditor (*processor);
    // A quiet 0.01 floor with one negative sample on the right and a smaller positive one on the
    // left.
    auto input = constant (2, 288, 0.01f);
    input.setSample (1, 100, -0.375f);
    input.setSample (0, 200, 0.25f);
    process (*processor, input);

    ASSERT_EQ (framesInRing (*processor), 1);
    const auto& frame = newestFrame (*processor);
    // The frame keeps the sign of the larger magnitude, so -0.375 wins over 0.25.
    EXPECT_EQ (frame.waveform[0], -0.375f);
    // The threshold at a detail of 0, converted from decibels to amplitude.
    const auto thresholdAmp = std::pow (10.0f, VastrinParameters::detailToThresholdDb (0.0f) / 20.0f);
    EXPECT_NEAR (frame.thresholdLevel, thresholdAmp, 1.0e-6f);
    // The drawn threshold lies between the detection threshold and full scale.
    EXPECT_GE (frame.displayThreshold, frame.thresholdLevel);
    EXPECT_LE (frame.displayThreshold, 1.0f);
    EXPECT_FALSE (frame.hitInFrame);
    // No voice started, so no slot is marked.
    EXPECT_EQ (frame.slotMask, 0);
}

TEST (ScopeFrames, VoiceStartsInTwoSlotsMarkBothInTheFrame)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 3 }, 2);
    loadColumns (*processor, 2, { 7 }, 3);
    auto editor = openEditor (*processor);
    process (*processor, silence (2, 288)); // one empty frame; the publication's reset taken

    const auto clock = processor->inputStage.detectorClock;
    fire (*processor, 0.5f);
    fire (*processor, 0.5f); // the second hit plays row 1 in both slots
    process (*processor, silence (2, 288));

    ASSERT_EQ (framesInRing (*processor), 2);
    const auto& frame = newestFrame (*processor);
    EXPECT_TRUE (frame.hitInFrame);
    EXPECT_TRUE (frame.voiceStarted);
    EXPECT_FALSE (frame.hitAccepted) << "no trigger fired: these were only voice starts";
    // Mask 5 is binary 101: slots 0 and 2 are marked and slot 1 is not.
    EXPECT_EQ (frame.slotMask, 5);
    EXPECT_EQ (frame.slotColumns[0], 3);
    EXPECT_EQ (frame.slotRows[0], 1);
    EXPECT_EQ (frame.slotColumns[2], 7);
    EXPECT_EQ (frame.slotRows[2], 1);
    // Slot 1 started nothing, so its column stays 0.
    EXPECT_EQ (frame.slotColumns[1], 0);
    // The last voice start wins the single marker (slot 2 started after slot 0).
    EXPECT_EQ (frame.hitColumn, 7);
    EXPECT_EQ (frame.hitRow, 1);
    // Written as (clock + 287 − clock) / 288: a hit at the captured clock, 287 samples before the
    // frame's last sample, is 287/288 ≈ 0.9965 frames old.
    EXPECT_FLOAT_EQ (frame.framesSinceHit, (float) (clock + 287 - clock) / 288.0f);

    // Emission clears the markers, keeps the last hit's column and row.
    process (*processor, silence (2, 288));
    const auto& next = newestFrame (*processor);
    EXPECT_FALSE (next.hitInFrame);
    EXPECT_FALSE (next.voiceStarted);
    EXPECT_EQ (next.slotMask, 0);
    EXPECT_EQ (next.hitColumn, 7);
    EXPECT_EQ (next.framesSinceHit, 0.0f);
}

TEST (ScopeFrames, TriggerHitDisplayUsesTheFirstVoiceAndTheOnset)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 3 }, 1);
    loadColumns (*processor, 2, { 7 }, 1);
    auto editor = openEditor (*processor);
    // 1000 samples leave the open frame part-filled: 1000 − 3 × 288 = 136 samples carried.
    process (*processor, silence (2, 1000));

    // A trigger whose onset lies two frames back: its voices start now.
    const auto onset = processor->inputStage.detectorClock - 2 * 288 - 10;
    {
        // The VoiceBlock scope stands for one audio block; the trigger's voices start inside it,
        // and its result goes to the display recording.
        VoiceBlock block (*processor);
        const auto first = block.trigger (0.5f);
        ASSERT_TRUE (first.started);
        // Onset, first voice start and two levels: 0.8 is kept as given, and 1.4 is expected back
        // as 1.0 below.
        processor->recordTriggerHitDisplay (onset, first, 0.8f, 1.4f);
    }
    // Exactly the samples that close the open frame, so the next frame written carries this hit.
    const auto remaining = 288 - processor->scopeFrameAccumulator.sampleCount;
    process (*processor, silence (2, remaining));

    const auto& frame = newestFrame (*processor);
    EXPECT_TRUE (frame.hitAccepted);
    EXPECT_EQ (frame.hitColumn, 3) << "the lowest slot's voice";
    EXPECT_EQ (frame.slotMask, 5);
    EXPECT_FLOAT_EQ (frame.hitLevels[0], 0.8f);
    EXPECT_FLOAT_EQ (frame.hitLevels[1], 1.0f);
    EXPECT_GT (frame.framesSinceHit, 2.0f);
    // The age runs from the onset to the frame's last sample, clock − 1 once the block has run;
    // the onset lies at least 586 samples back, so the age exceeds 2 frames.
    EXPECT_FLOAT_EQ (frame.framesSinceHit, (float) (processor->inputStage.detectorClock - 1 - onset) / 288.0f);

    // A trigger that started nothing changes nothing.
    processor->recordTriggerHitDisplay (5, Processor::TriggerVoiceStart {}, 0.1f, 0.1f);
    EXPECT_EQ (processor->displayHitColumn, 3);
    EXPECT_FLOAT_EQ (processor->displayHitLevels[0], 0.8f);
}

TEST (ScopeFrames, AFullRingDropsTheNewestFrameAndLeavesTheReadIndexToTheEditor)
{
    auto processor = makePreparedProcessor();
    auto editor = openEditor (*processor);

    // The ring holds at most 4095 frames.
    process (*processor, silence (2, 4095 * 288), { 4096 });
    ASSERT_EQ (processor->scopeFrameWriteIndex.load(), 4095);
    ASSERT_EQ (processor->scopeFrameReadIndex.load(), 0);

    // Mark the newest stored frame: a full ring must not overwrite it or move the reader.
    processor->scopeFrameRing[4094].hitRow = 200;
    processor->scopeFrameRing[4095].hitRow = 201;
    process (*processor, silence (2, 10 * 288), { 4096 });
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 4095);
    EXPECT_EQ (processor->scopeFrameReadIndex.load(), 0);
    EXPECT_EQ (processor->scopeFrameRing[4094].hitRow, 200);
    EXPECT_EQ (processor->scopeFrameRing[4095].hitRow, 201);
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0) << "dropped frames still close the open frame";

    // Once the editor has read, frames flow again.
    processor->scopeFrameReadIndex.store (512);
    process (*processor, silence (2, 3 * 288));
    // Three more frames wrap the write index: 4095, then 0, 1 and 2.
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), 2);
    // The 4095 − 512 frames still unread, plus the 3 new ones.
    EXPECT_EQ (framesInRing (*processor), 4095 - 512 + 3);
}

TEST (ScopeFrames, PrepareEmptiesTheRingAndResetsClearTheOpenFrame)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 });
    auto editor = openEditor (*processor);
    process (*processor, silence (2, 1000));
    // A hit with samples loaded sets the display state and leaves a part-filled frame.
    fire (*processor, 0.0f);
    EXPECT_TRUE (processor->displayVoiceStarted);
    EXPECT_GT (processor->scopeFrameAccumulator.sampleCount, 0);

    // A detection reset clears the display hit, the open frame's count and its earliest-hit
    // position.
    processor->resetDetectionRuntime();
    EXPECT_FALSE (processor->displayVoiceStarted);
    EXPECT_EQ (processor->displayHitPosition, -1);
    EXPECT_EQ (processor->displayHitSlotMask, 0);
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0);
    EXPECT_EQ (processor->scopeFrameAccumulator.earliestHitPosition, -1);
    EXPECT_GT (processor->scopeFrameWriteIndex.load(), 0) << "a detection reset keeps the frames";

    // Preparing leaves the indices to the editor that drains them and asks it to skip what waits.
    const auto write = processor->scopeFrameWriteIndex.load();
    // Cleared first, so the check below sees the value that prepare stores.
    processor->scopeRingResetPending.store (false);
    ProcessorRunner::prepare (*processor, 48000.0, 512);
    EXPECT_TRUE (processor->scopeRingResetPending.load());
    // Prepare leaves both indices where they were; emptying the ring falls to the editor through
    // the pending flag.
    EXPECT_EQ (processor->scopeFrameWriteIndex.load(), write);
    EXPECT_EQ (processor->scopeFrameReadIndex.load(), 0);
    EXPECT_EQ (processor->scopeFrameAccumulator.sampleCount, 0);
}

//==============================================================================
struct CellPreviewCase
{
    const char* name;
    // Column and row sent with the request; they may lie outside the grid.
    int requestedColumn;
    int requestedRow;
    // Column of the voice that must play.
    int expectedColumn;
    int expectedIndex; // -1: nothing plays
};

class CellPreview : public ::testing::TestWithParam<CellPreviewCase>
{
};

TEST_P (CellPreview, PlaysTheCellsPlaceAmongTheColumnsPlayableSamples)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::rrMode, 1.0f); // a preview makes no round-robin choice

    // Column 4: rows 0, 2 and 3 playable, row 1 empty, row 4 disabled. Column 8: row 0. The slot's range
    // allows the columns 4..8 of its loaded span 2..9 only.
    std::vector<PlacedSample> samples;
    // Four samples in column 4; row 4 gets disabled below, which leaves rows 0, 2 and 3 playable.
    for (auto row : { 0, 2, 3, 4 })
    {
        SampleSpec spec;
        spec.left = spec.right = cellTag (0, 4, row);
        samples.push_back ({ 4, row, spec });
    }
    // Columns 2 and 9 sit outside the slot's range, so only columns 4 and 8 can be chosen.
    for (auto column : { 2, 8, 9 })
    {
        SampleSpec spec;
        spec.left = spec.right = cellTag (0, column, 0);
        samples.push_back ({ column, 0, spec });
    }
    loadSamples (*processor, 0, samples);
    // Disables slot 0's cell in column 4, row 4, so it no longer counts as playable.
    processor->toggleMatrixCellEnabled (0, 4, 4);
    processor->slotVelocityRangeStart[0].store (0.25f); // round(0.25 x 8) = 2: column 4
    processor->slotVelocityRangeEnd[0].store (0.875f);  // round(0.875 x 8) = 7: column 8
    // A block first, so the loaded samples are in place before the request.
    process (*processor, silence (2, 16));

    // Saved to show that a preview draws nothing from the round-robin generator.
    const auto stateBefore = processor->roundRobinRandomState;
    processor->requestPreviewVoiceForCell (0, c.requestedColumn, c.requestedRow);
    const auto out = process (*processor, silence (2, 16));

    if (c.expectedIndex < 0)
    {
        EXPECT_EQ (activeVoiceCount (*processor), 0);
        return;
    }

    ASSERT_EQ (activeVoiceCount (*processor), 1);
    const auto* voice = newestVoice (*processor);
    EXPECT_EQ (voice->velocityColumn, c.expectedColumn);
    // The expected index is the requested row limited to the column's three playable samples: row
    // 4 and the clamped row 9 both give index 2, and the empty row 1 gives index 1.
    EXPECT_EQ (voice->sampleIndex, c.expectedIndex);
    EXPECT_EQ (voice->gain, 1.0f) << "no level factor";
    EXPECT_EQ (processor->roundRobinRandomState, stateBefore);
    // No round-robin pick is recorded for the column.
    EXPECT_EQ (processor->lastRoundRobinPicks[0][(size_t) c.expectedColumn], -1);

    // The sound starts with the block after the request.
    const std::vector<int> rowsOfColumn4 { 0, 2, 3 };
    // Maps the index back to its row in column 4; column 8 has only row 0.
    const auto row = c.expectedColumn == 4 ? rowsOfColumn4[(size_t) c.expectedIndex] : 0;
    // Each sample holds its cell's tag as a constant, so the first output sample names the cell
    // that played, starting with the first sample of the block after the request.
    EXPECT_EQ (out.getSample (0, 0), cellTag (0, c.expectedColumn, row));
}

// A request below the range scans up from column 4 and one above it scans down from column 8.
// Inside the range, 6 is two columns from both 4 and 8 and takes the lower; 7 is nearer 8. Column
// −3 clamps into the range and row 9 to the last playable index.
INSTANTIATE_TEST_SUITE_P (
    EditorFeeds, CellPreview,
    ::testing::Values (CellPreviewCase { "playableRowThreeIsIndexTwo", 4, 3, 4, 2 },
                       CellPreviewCase { "emptyRowOnePlaysIndexOne", 4, 1, 4, 1 },
                       CellPreviewCase { "firstRow", 4, 0, 4, 0 },
                       CellPreviewCase { "disabledRowFourIsIndexFourLimitedToTheColumn", 4, 4, 4, 2 },
                       CellPreviewCase { "belowTheRangeScansUpFromItsFirstColumn", 2, 0, 4, 0 },
                       CellPreviewCase { "aboveTheRangeScansDownFromItsLastColumn", 11, 0, 8, 0 },
                       CellPreviewCase { "insideTheRangeNearestColumnLowerFirst", 6, 0, 4, 0 },
                       CellPreviewCase { "insideTheRangeNearerUpperColumn", 7, 0, 8, 0 },
                       CellPreviewCase { "rowAndColumnClamped", -3, 9, 4, 2 }),
    [] (const ::testing::TestParamInfo<CellPreviewCase>& testCase) { return std::string (testCase.param.name); });

TEST (CellPreviewRequest, MutedSlotIsIgnoredAndALaterRequestReplacesAnEarlierOne)
{
    auto processor = makePreparedProcessor();
    // Slot 0 has columns 0 and 5; slot 3 has column 0.
    loadColumns (*processor, 0, { 0, 5 });
    loadColumns (*processor, 3, { 0 });

    // With slot 3 muted, a request for it leaves nothing pending.
    processor->toggleSlotMuted (3);
    processor->requestPreviewVoiceForCell (-1, 0, 0); // -1 reads as slot 3
    EXPECT_FALSE (processor->previewRequestPending.load());

    // Two requests before one block: the second overwrites the first's slot and column, and only
    // one voice starts.
    processor->requestPreviewVoiceForCell (0, 0, 0);
    processor->requestPreviewVoiceForCell (0, 5, 0);
    EXPECT_EQ (processor->previewRequestSlot.load(), 0);
    EXPECT_EQ (processor->previewRequestVelocityIndex.load(), 5);

    process (*processor, silence (2, 16));
    ASSERT_EQ (activeVoiceCount (*processor), 1);
    EXPECT_EQ (newestVoice (*processor)->velocityColumn, 5);
    EXPECT_FALSE (processor->previewRequestPending.load());
}

TEST (CellPreviewRequest, WaitsForAPlayableSnapshotAndIsDroppedByResets)
{
    auto processor = makePreparedProcessor();
    // Nothing is loaded anywhere, so the block leaves the request pending.
    processor->requestPreviewVoiceForCell (1, 0, 0);
    process (*processor, silence (2, 64));
    EXPECT_TRUE (processor->previewRequestPending.load()) << "nothing to play yet: the request waits";

    // Slot 1 is still empty once another slot has samples: the request is consumed and plays nothing.
    loadColumns (*processor, 0, { 0 });
    processor->requestPreviewVoiceForCell (1, 0, 0);
    process (*processor, silence (2, 64));
    EXPECT_FALSE (processor->previewRequestPending.load());
    EXPECT_EQ (activeVoiceCount (*processor), 0);

    processor->requestPreviewVoiceForCell (0, 0, 0);
    // A detection reset drops a request that no block has taken yet.
    processor->resetDetectionRuntime();
    EXPECT_FALSE (processor->previewRequestPending.load());

    processor->requestPreviewVoiceForCell (0, 0, 0);
    // Preparing drops a pending request too.
    ProcessorRunner::prepare (*processor, 48000.0, 512);
    EXPECT_FALSE (processor->previewRequestPending.load());
}

//==============================================================================
TEST (BrowserPreview, PlaysStereoAndMonoBuffersOnceFromTheirFirstFrame)
{
    auto processor = makePreparedProcessor();
    // Output at 0 dB, so the preview's samples come out unchanged and can be compared exactly.
    setParameter (*processor, VastrinParameters::output, 0.0f);

    publishBrowserPreview (*processor, ramp (2, 100, 0.25f, 1.0f / 1024.0f));
    auto out = process (*processor, silence (2, 128));
    for (int i = 0; i < 100; ++i)
    {
        // A stereo buffer plays channel for channel: the ramp on the left and its negation on the
        // right.
        ASSERT_EQ (out.getSample (0, i), 0.25f + (float) i / 1024.0f) << i;
        ASSERT_EQ (out.getSample (1, i), -(0.25f + (float) i / 1024.0f)) << i;
    }
    // Sample 100 is past the 100-frame buffer, so it is silent and the preview has stopped.
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
    EXPECT_FALSE (processor->previewPlaying.load());

    // A mono buffer of ten 0.5 values plays on both output channels.
    publishBrowserPreview (*processor, ramp (1, 10, 0.5f, 0.0f));
    out = process (*processor, silence (2, 16));
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
        ASSERT_EQ (out.getSample (1, i), 0.5f) << i;
    }
    EXPECT_EQ (out.getSample (1, 10), 0.0f);
}

TEST (BrowserPreview, ANewPreviewRestartsFromItsFirstFrame)
{
    auto processor = makePreparedProcessor();
    publishBrowserPreview (*processor, ramp (1, 1000, 0.0f, 1.0f / 4096.0f));
    process (*processor, silence (2, 300));
    // 300 samples in, the position has counted every one.
    EXPECT_EQ (processor->previewPosition, 300);

    publishBrowserPreview (*processor, ramp (1, 1000, 0.5f, 0.0f));
    const auto out = process (*processor, silence (2, 64));
    // A new publication restarts from frame 0 of the new buffer, whose first value is 0.5, and
    // takes its length.
    EXPECT_EQ (out.getSample (0, 0), 0.5f);
    EXPECT_EQ (processor->previewPosition, 64);
    EXPECT_EQ (processor->previewLength, 1000);
}

TEST (BrowserPreview, StopsWhenTheEditorClearsItAndWithoutABufferStartsNothing)
{
    auto processor = makePreparedProcessor();
    publishBrowserPreview (*processor, ramp (1, 1000, 0.25f, 0.0f));
    process (*processor, silence (2, 64));
    // The editor's stop: the next block is silent and the position stays at 64.
    processor->previewPlaying.store (false);
    auto out = process (*processor, silence (2, 64));
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (processor->previewPosition, 64);

    // A start flag without a buffer leaves the playing state as it was.
    processor->previewBuffer.store (nullptr);
    processor->previewPlaying.store (true);
    processor->previewStartPending.store (true);
    out = process (*processor, silence (2, 64));
    EXPECT_TRUE (processor->previewPlaying.load());
    EXPECT_FALSE (processor->previewStartPending.load());
    EXPECT_EQ (processor->previewPosition, 64) << "a missing buffer neither plays nor advances";
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
}

TEST (BrowserPreview, ReplacementWithoutAStartIsNeverReadPastItsEnd)
{
    auto processor = makePreparedProcessor();
    publishBrowserPreview (*processor, ramp (1, 1000, 0.25f, 0.0f));
    process (*processor, silence (2, 64));

    // A shorter buffer appears before its start flag: the playing preview ends at the buffer's end.
    processor->previewBuffer.store (std::make_shared<const juce::AudioBuffer<float>> (ramp (1, 80, 0.5f, 0.0f)));
    const auto out = process (*processor, silence (2, 64));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
    for (int i = 16; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    EXPECT_FALSE (processor->previewPlaying.load());
}

TEST (Previews, BothAreInaudibleAtMixZeroButKeepRunning)
{
    auto processor = makePreparedProcessor();
    // Mix 0 silences both previews, while their positions still advance.
    setParameter (*processor, VastrinParameters::mix, 0.0f);
    loadColumns (*processor, 0, { 0 }, 1, 10000);
    process (*processor, silence (2, 16));

    processor->requestPreviewVoiceForCell (0, 0, 0);
    publishBrowserPreview (*processor, ramp (2, 10000, 0.5f, 0.0f));
    const auto out = process (*processor, silence (2, 2048));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (out.getSample (channel, i), 0.0f) << channel << ", " << i;

    EXPECT_EQ (activeVoiceCount (*processor), 1);
    // Both previews advanced 2048 frames while inaudible.
    EXPECT_EQ (newestVoice (*processor)->position, 2048);
    EXPECT_TRUE (processor->previewPlaying.load());
    EXPECT_EQ (processor->previewPosition, 2048);
}

TEST (Previews, PassThroughMixAndOutputLikeTheVoices)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::mix, 0.5f);
    setParameter (*processor, VastrinParameters::output, -6.0f);
    // Polarity inversion is on, to show that the preview ignores it.
    setParameter (*processor, VastrinParameters::phaseInvert, 1.0f);
    publishBrowserPreview (*processor, ramp (1, 100, 0.5f, 0.0f));
    const auto out = process (*processor, silence (2, 16));

    // Reads back the parameters' actual values instead of assuming them, so the expected sample
    // follows whatever mapping the parameters apply.
    const auto mix = processor->parameters.getRawParameterValue (VastrinParameters::mix)->load();
    const auto gain = std::pow (10.0f, processor->parameters.getRawParameterValue (VastrinParameters::output)->load() / 20.0f);
    // The dry input is silence, so the result is 0.5 × mix × gain; at mix 0.5 and −6 dB that is
    // about 0.5 × 0.5 × 0.501 ≈ 0.125.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), (0.5f * mix + 0.0f * (1.0f - mix)) * gain) << "no polarity change";
}

TEST (ScopeFrames, AnEditorDrainingOnItsOwnThreadOnlySeesCompleteFrames)
{
    // 64-sample blocks, so frames close in many small steps while the reader runs.
    auto processor = makePreparedProcessor (64);
    auto editor = openEditor (*processor);
    const auto expectedThreshold = std::pow (10.0f, VastrinParameters::detailToThresholdDb (0.0f) / 20.0f);

    // The editor's side: copy from the read index up to the write index it loaded, at most 512 frames a
    // tick, then store the new read index. A slot the audio thread has not finished would show a zero level.
    std::atomic<bool> stop { false };
    std::atomic<int> framesRead { 0 };
    std::atomic<int> incompleteFrames { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            auto read = processor->scopeFrameReadIndex.load();
            // The write index is loaded with acquire ordering before the slots below it are read.
            const auto write = processor->scopeFrameWriteIndex.load (std::memory_order_acquire);
            for (int n = 0; n < 512 && read != write; ++n)
            {
                // Copies the whole frame before checking it, as the editor would.
                const auto frame = processor->scopeFrameRing[(size_t) read];
                if (frame.thresholdLevel != expectedThreshold)
                    ++incompleteFrames;
                ++framesRead;
                // Wraps at the capacity, like the write index.
                read = (read + 1) % Processor::scopeFrameCapacity;
            }
            processor->scopeFrameReadIndex.store (read);
            // Takes the input meter as the editor does, so both threads use the processor's shared
            // atomics at the same time.
            processor->inputMeterPeak.exchange (0.0f);
            std::this_thread::yield();
        }
    });

    // 2000 frames of input at a constant 0.01.
    const auto input = constant (2, 288 * 2000, 0.01f);
    process (*processor, input, { 64 });
    // Waits for the reader to catch up with the last frame before stopping it.
    while (processor->scopeFrameReadIndex.load() != processor->scopeFrameWriteIndex.load())
        std::this_thread::yield();
    stop.store (true);
    reader.join();

    EXPECT_EQ (incompleteFrames.load(), 0);
    // 2000 frames stay under the ring's 4095-frame limit, so a reader that keeps draining drops
    // nothing.
    EXPECT_EQ (framesRead.load(), 2000) << "a reader that keeps up loses nothing";
}

TEST (BrowserPreview, ABufferReplacedDuringABlockIsFreedByTheTimerNotTheAudioThread)
{
    auto processor = makePreparedProcessor();
    publishBrowserPreview (*processor, ramp (1, 1000, 0.25f, 0.0f));
    // A weak pointer watches the first buffer's lifetime without keeping it alive.
    std::weak_ptr<const juce::AudioBuffer<float>> first = processor->previewBuffer.load();

    // A block holds the first buffer while the message thread publishes another.
    processor->loadBrowserPreviewForBlock();
    // The message thread's side replaces the buffer while that hold lasts.
    publishBrowserPreview (*processor, ramp (1, 10, 0.5f, 0.0f));
    EXPECT_FALSE (first.expired());
    // Releasing the block's hold under the real-time guard must not free the buffer.
    RealtimeGuard::expectRealtimeSafe ([&] { processor->releaseBrowserPreviewForBlock(); });
    EXPECT_FALSE (first.expired()) << "the audio thread never frees it";

    // The timer callback frees the retired buffer on the message thread and leaves none retired.
    processor->timerCallback();
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (processor->previewBuffer.getNumRetired(), 0u);
}
