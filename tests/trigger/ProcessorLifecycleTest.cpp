/*
 * Checks the processor without its window: which bus layouts it accepts, the buses, name and fixed
 * properties it starts with, and the count of open editors with its meter reset. It also covers
 * the editor size that follows the shared UI scale preset, that many instances run side by side
 * with distinct link IDs, and how the tail length follows loaded samples and is reported to the
 * host. Editors are built here only to move the open count and to read their size.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "HostChangeCounter.h"
#include "PluginProcessor.h"
#include "VoicesTestSupport.h"

#include <memory>
#include <vector>

namespace
{
    using Set = juce::AudioChannelSet;

    // One row per layout: the main input and output, an optional side-chain bus, and whether it
    // must be accepted.
    struct LayoutCase
    {
        const char* name;
        Set input;
        Set output;
        // When false, the layout has one input bus and the sidechain field is not used.
        bool withSidechainBus;
        Set sidechain;
        bool accepted;
    };

    // Buses are added in the processor's order: main input, then side-chain, then the single
    // output.
    juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        if (c.withSidechainBus)
            layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.output);
        return layout;
    }
}

TEST (ProcessorLifecycle, BusLayoutsFollowTheMainAndSidechainRules)
{
    // From the table: main input and output must match and be mono or stereo; the side-chain may
    // be absent, disabled, mono or stereo whatever the main width, and any other side-chain layout
    // is refused.
    const LayoutCase cases[] {
        { "mono/mono, no side-chain bus", Set::mono(), Set::mono(), false, {}, true },
        { "stereo/stereo, no side-chain bus", Set::stereo(), Set::stereo(), false, {}, true },
        { "stereo/stereo, side-chain off", Set::stereo(), Set::stereo(), true, Set::disabled(), true },
        { "stereo/stereo, side-chain mono", Set::stereo(), Set::stereo(), true, Set::mono(), true },
        { "stereo/stereo, side-chain stereo", Set::stereo(), Set::stereo(), true, Set::stereo(), true },
        { "mono/mono, side-chain stereo", Set::mono(), Set::mono(), true, Set::stereo(), true },
        { "mono/mono, side-chain off", Set::mono(), Set::mono(), true, Set::disabled(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false, {}, false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false, {}, false },
        { "input disabled", Set::disabled(), Set::stereo(), false, {}, false },
        { "both disabled", Set::disabled(), Set::disabled(), false, {}, false },
        { "quadraphonic main", Set::quadraphonic(), Set::quadraphonic(), false, {}, false },
        { "LCR main", Set::createLCR(), Set::createLCR(), false, {}, false },
        { "six-channel side-chain", Set::stereo(), Set::stereo(), true, Set::create5point1(), false },
        { "LCR side-chain", Set::stereo(), Set::stereo(), true, Set::createLCR(), false },
    };

    NewProjectAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (makeLayout (c)), c.accepted) << c.name;
}

TEST (ProcessorLifecycle, CreatesItsBusesAndIdentity)
{
    NewProjectAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Vastrin");
    // Two inputs, main and side-chain, and one output; the side-chain starts disabled.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());

    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
    // A fresh instance already has a nonzero link identity.
    EXPECT_NE (processor.instanceLinkId.load(), 0u);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 500);
}

TEST (ProcessorLifecycle, OpenEditorCountFollowsEditorsAndResetsMetersOnFirstOpen)
{
    NewProjectAudioProcessor processor;
    processor.inputMeterPeak.store (0.7f);
    processor.outputMeterPeak.store (0.4f);

    // createEditor returns a raw pointer, so ownership is taken here and the editor's destruction
    // drives the count down.
    auto first = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    EXPECT_EQ (processor.openEditorCount.load(), 1);
    EXPECT_EQ (processor.inputMeterPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputMeterPeak.load(), 0.0f);
    EXPECT_EQ (first->getWidth(), NewProjectAudioProcessorEditor::designWidth);
    EXPECT_EQ (first->getHeight(), NewProjectAudioProcessorEditor::designHeight);

    // A second editor must not wipe the peaks the first one is showing.
    processor.inputMeterPeak.store (0.5f);
    auto second = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
    EXPECT_EQ (processor.openEditorCount.load(), 2);
    EXPECT_EQ (processor.inputMeterPeak.load(), 0.5f);

    first.reset();
    EXPECT_EQ (processor.openEditorCount.load(), 1);
    second.reset();
    EXPECT_EQ (processor.openEditorCount.load(), 0);

    // A count that was already wrong (a host destroying out of order) never goes below zero.
    {
        NewProjectAudioProcessorEditor editor (processor);
        // Forces the count to zero while this editor lives; its destructor must then leave it at
        // zero, not wrap or go negative.
        processor.openEditorCount.store (0);
    }
    EXPECT_EQ (processor.openEditorCount.load(), 0);
}

TEST (ProcessorLifecycle, EditorFollowsTheSharedUiScale)
{
    NewProjectAudioProcessor processor;

    // Preset 0, 1 and 2 give 700x400, 1050x600 and 1400x800; index 7 gives the largest size and -3
    // the smallest, so out-of-range indexes are clamped.
    const struct { int index; int width; int height; } cases[] { { 0, 700, 400 }, { 1, 1050, 600 }, { 2, 1400, 800 },
                                                                 { 7, 1400, 800 }, { -3, 700, 400 } };
    for (const auto& c : cases)
    {
        // The preset index is shared by all processors and read when the editor is built, so it is
        // stored before construction.
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (c.index);
        NewProjectAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width) << c.index;
        EXPECT_EQ (editor.getHeight(), c.height) << c.index;
    }
}

TEST (ProcessorLifecycle, ThirtyThreeInstancesConstructAndProcess)
{
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> processors;
    for (int i = 0; i < 33; ++i)
        processors.push_back (std::make_unique<NewProjectAudioProcessor>());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Each instance is prepared, runs one block of silence and releases its resources in turn.
    for (auto& processor : processors)
    {
        processor->prepareToPlay (48000.0, 256);
        buffer.clear();
        processor->processBlock (buffer, midi);
        processor->releaseResources();
    }

    // Every instance has its own identity.
    std::set<std::uint64_t> ids;
    for (auto& processor : processors)
        ids.insert (processor->instanceLinkId.load());
    // A set drops duplicates, so equal sizes mean no two of the 33 instances share an ID.
    EXPECT_EQ (ids.size(), processors.size());
}

TEST (ProcessorLifecycle, TheTailIsTheLatencyPlusTheLongestRingOutAndTheHostHearsOfItsChanges)
{
    using namespace voicetest;
    auto processor = makePreparedProcessor (512);
    // Called before the listener is attached, so any change left pending by preparation is used up
    // and not counted.
    processor->reportPendingTailChange();
    HostChangeCounter listener (*processor);
    const auto latency = processor->getLatencySamples();
    ASSERT_EQ (latency, 1114);
    // With no samples loaded the tail is only the latency, turned into seconds at the prepared 48
    // kHz.
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), latency / 48000.0);

    // The longest sample of any slot, from where its voice starts.
    SampleSpec longSpec;
    longSpec.frames = 48000;
    longSpec.startOffset = 1000;
    SampleSpec shortSpec;
    shortSpec.frames = 4800;
    loadSamples (*processor, 2, { { 3, 0, longSpec } });
    loadSamples (*processor, 0, { { 0, 0, shortSpec } });
    // The long sample has 48000 frames and its voice starts at frame 1000, so it rings for 47000
    // frames; that beats the 4800-frame sample, so the tail is (latency + 47000) / 48000 seconds.
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), (latency + 47000) / 48000.0);

    processor->reportPendingTailChange();
    EXPECT_EQ (listener.latencyChanges, 1);
    processor->reportPendingTailChange(); // told once per change
    EXPECT_EQ (listener.latencyChanges, 1);

    // Clearing slot 2 leaves slot 0's 4800-frame sample as the longest, so the tail shrinks.
    processor->clearMatrix (2);
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), (latency + 4800) / 48000.0);
    processor->reportPendingTailChange();
    // The shrink is a new change, so the host is told a second time.
    EXPECT_EQ (listener.latencyChanges, 2);
}
