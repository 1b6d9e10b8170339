#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "engine/Parameters.h"
#include "ProcessorRunner.h"
#include "RepaintRecorder.h"
#include "VoicesTestSupport.h"

#include <cmath>
#include <thread>

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    float meterDb (float peak) { return 20.0f * std::log10 (peak); }

    // Puts frames into the ring as the audio thread does: the record first, then the write index (release).
    void publishFrames (Processor& processor, int count, const std::function<void (int, Processor::ScopeFrame&)>& fill = {})
    {
        auto write = processor.scopeFrameWriteIndex.load();
        for (int i = 0; i < count; ++i)
        {
            auto& frame = processor.scopeFrameRing[(size_t) write];
            frame = {};
            if (fill)
                fill (i, frame);
            write = (write + 1) % Processor::scopeFrameCapacity;
        }
        processor.scopeFrameWriteIndex.store (write, std::memory_order_release);
    }

    // A started voice in a slot's cell, as the audio thread records it.
    void voiceIn (Processor::ScopeFrame& frame, int slot, int column, int row)
    {
        frame.voiceStarted = true;
        frame.hitInFrame = true;
        frame.slotMask = (std::uint8_t) (frame.slotMask | (1u << slot));
        frame.slotColumns[slot] = (std::uint8_t) column;
        frame.slotRows[slot] = (std::uint8_t) row;
        frame.hitColumn = (std::uint8_t) column;
        frame.hitRow = (std::uint8_t) row;
    }

    int litCells (const Editor& editor)
    {
        int lit = 0;
        for (const auto flash : editor.matrixCellFlash)
            lit += flash > 0.0f ? 1 : 0;
        return lit;
    }

    // The rig after its first tick, which skips whatever the ring held before the editor.
    struct TickingRig : EditorRig
    {
        explicit TickingRig (int preset = 0) : EditorRig (preset) { tick(); }
    };
}

//==============================================================================
TEST (RefreshTimer, SilenceKeepsTheMetersAtTheFloor)
{
    EditorRig rig;
    for (int i = 0; i < 5; ++i)
        rig.tick();

    for (const auto value : { rig.editor->inputLevelDb, rig.editor->outputLevelDb, rig.editor->inputPeakHoldDb, rig.editor->outputPeakHoldDb })
        EXPECT_EQ (value, -60.0f);
}

TEST (RefreshTimer, MeterJumpsHoldsTenSecondsThenFalls)
{
    EditorRig rig;
    auto& editor = *rig.editor;

    rig.processor.inputMeterPeak.store (1.0f);
    rig.tick();
    EXPECT_EQ (editor.inputLevelDb, 0.0f);
    EXPECT_EQ (editor.inputPeakHoldDb, 0.0f);
    EXPECT_EQ (editor.inputPeakHoldSeconds, 10.0f);
    EXPECT_EQ (rig.processor.inputMeterPeak.load(), 0.0f) << "taken by the tick";

    // The level falls by k = 1 - 0.84^(60 dt) of the way per tick and snaps onto the floor within 0.02 dB.
    auto expected = 0.0f;
    bool snapped = false;
    for (int i = 0; i < 400 && ! snapped; ++i)
    {
        rig.tick (25.0);   // dt = 0.025
        const auto k = 1.0f - std::pow (0.84f, 60.0f * 0.025f);
        const auto next = expected + (-60.0f - expected) * k;
        expected = std::abs (next + 60.0f) < 0.02f ? -60.0f : next;
        ASSERT_NEAR (editor.inputLevelDb, expected, 1e-4f) << i;
        snapped = editor.inputLevelDb == -60.0f;
    }
    EXPECT_TRUE (snapped);

    // The hold stays 10 s of dt from the peak, then falls like the level.
    EditorRig held;
    held.processor.inputMeterPeak.store (1.0f);
    held.tick();
    for (int i = 0; i < 40; ++i)
    {
        held.tick (250.0);
        ASSERT_EQ (held.editor->inputPeakHoldDb, 0.0f) << "tick " << i;
    }
    EXPECT_EQ (held.editor->inputPeakHoldSeconds, 0.0f);
    held.tick (250.0);
    EXPECT_NEAR (held.editor->inputPeakHoldDb, -60.0f * (1.0f - std::pow (0.84f, 15.0f)), 1e-3f);
}

TEST (RefreshTimer, MeterTimeStepIsClamped)
{
    struct Case
    {
        double stallMs;
        float dt;
    };

    for (const auto& c : { Case { 2000.0, 0.25f }, Case { 1.0, 1.0f / 240.0f }, Case { -500.0, 1.0f / 240.0f } })
    {
        EditorRig rig;
        rig.processor.outputMeterPeak.store (1.0f);
        rig.tick();
        rig.tick (c.stallMs);
        EXPECT_NEAR (rig.editor->outputLevelDb, -60.0f * (1.0f - std::pow (0.84f, 60.0f * c.dt)), 1e-3f) << c.stallMs;
    }
}

TEST (RefreshTimer, HoldIgnoresAPeakBarelyAboveItAndTheCeilingIs12Db)
{
    EditorRig rig;
    rig.processor.inputMeterPeak.store (1.0f);
    rig.tick();
    rig.tick (1000.0);
    rig.tick (1000.0);
    const auto seconds = rig.editor->inputPeakHoldSeconds;
    EXPECT_LT (seconds, 10.0f);

    rig.processor.inputMeterPeak.store (std::pow (10.0f, 0.005f / 20.0f));
    rig.tick (100.0);
    EXPECT_EQ (rig.editor->inputPeakHoldDb, 0.0f);
    EXPECT_NEAR (rig.editor->inputPeakHoldSeconds, seconds - 0.1f, 1e-4f) << "not restarted";

    rig.processor.inputMeterPeak.store (std::pow (10.0f, 0.5f / 20.0f));
    rig.tick();
    EXPECT_NEAR (rig.editor->inputPeakHoldDb, 0.5f, 1e-4f);
    EXPECT_EQ (rig.editor->inputPeakHoldSeconds, 10.0f) << "restarted";

    rig.processor.inputMeterPeak.store (100.0f);
    rig.tick();
    EXPECT_EQ (rig.editor->inputLevelDb, 12.0f);
    EXPECT_NEAR (meterDb (1.0f), 0.0f, 1e-6f);
}

TEST (RefreshTimer, AnotherEditorsScaleOnlyResizesThisTick)
{
    EditorRig rig;
    rig.processor.inputMeterPeak.store (1.0f);
    publishFrames (rig.processor, 3);
    Processor::getSharedUiScalePresetIndex().store (2);

    rig.tick();
    EXPECT_EQ (rig.editor->getWidth(), 1400);
    EXPECT_EQ (rig.editor->getHeight(), 800);
    EXPECT_EQ (rig.editor->appliedUiScalePreset, 2);
    EXPECT_EQ (rig.processor.inputMeterPeak.load(), 1.0f) << "the peaks wait for the next tick";
    EXPECT_EQ (rig.editor->inputLevelDb, -60.0f);
    EXPECT_EQ (rig.processor.scopeFrameReadIndex.load(), 0);

    rig.tick();
    EXPECT_EQ (rig.editor->inputLevelDb, 0.0f);

    Processor::getSharedUiScalePresetIndex().store (-3);   // read as preset 0
    rig.tick();
    EXPECT_EQ (rig.editor->getWidth(), 700);
}

//==============================================================================
TEST (RefreshTimer, DrainsAtMost512FramesATick)
{
    TickingRig rig;
    publishFrames (rig.processor, 600);
    rig.tick();
    EXPECT_EQ (rig.processor.scopeFrameReadIndex.load(), 512);
    rig.tick();
    EXPECT_EQ (rig.processor.scopeFrameReadIndex.load(), 600);
    rig.tick();
    EXPECT_EQ (rig.processor.scopeFrameReadIndex.load(), 600);
}

TEST (RefreshTimer, NoOldFrameIsReplayedAfterAResetOrInANewEditor)
{
    auto processor = voicetest::makePreparedProcessor();
    voicetest::loadColumns (*processor, 0, { 0, 1, 2 });
    const auto hits = [] (int i, Processor::ScopeFrame& frame) { voiceIn (frame, 0, i % 3, 0); frame.levels[3] = 0.5f; };

    // Frames a closed editor left behind.
    publishFrames (*processor, 40, hits);
    {
        FakeEditorEnvironment environment;
        Editor editor (*processor);
        editor.stopTimer();
        editor.timerCallback();
        EXPECT_EQ (litCells (editor), 0);
        EXPECT_EQ (processor->scopeFrameReadIndex.load(), processor->scopeFrameWriteIndex.load());
        EXPECT_EQ (editor.scopeColumns.envelope.back(), 0.0f);

        // The host prepares again while the editor is open: what waited is dropped, what follows shows.
        publishFrames (*processor, 40, hits);
        ProcessorRunner::prepare (*processor, 48000.0, 512);
        editor.timerCallback();
        EXPECT_EQ (litCells (editor), 0);
        EXPECT_EQ (processor->scopeFrameReadIndex.load(), processor->scopeFrameWriteIndex.load());
        EXPECT_FALSE (processor->scopeRingResetPending.load());

        publishFrames (*processor, 1, hits);
        editor.timerCallback();
        EXPECT_FLOAT_EQ (editor.matrixCellFlash[0], 0.95f) << "lit, then the tick's decay";
    }
}

TEST (RefreshTimer, FramesAfterAFullRingArriveInOrderAndWhole)
{
    auto processor = voicetest::makePreparedProcessor (512);
    FakeEditorEnvironment environment;
    Editor editor (*processor);
    editor.stopTimer();
    editor.timerCallback();

    // The engine's own producer overflows the ring with numbered frames: it keeps the first 4095 and drops
    // the newest while the ring is full.
    Processor::BlockValues block;
    block.thresholdAmp = 0.5f;
    for (int i = 0; i < Processor::scopeFrameCapacity + 300; ++i)
    {
        processor->scopeFrameAccumulator.maxima[0] = (float) (i + 1) / 8192.0f;
        processor->emitScopeFrame (block);
    }
    ASSERT_EQ (processor->scopeFrameWriteIndex.load(), Processor::scopeFrameCapacity - 1);

    float previous = 0.0f;
    int seen = 0;

    for (int tick = 0; tick < 10; ++tick)
    {
        const auto before = processor->scopeFrameReadIndex.load();
        editor.timerCallback();
        const auto copied = (processor->scopeFrameReadIndex.load() - before + Processor::scopeFrameCapacity) % Processor::scopeFrameCapacity;
        ASSERT_LE (copied, 512);

        for (int i = 0; i < copied; ++i)
        {
            const auto& frame = editor.scopeFrameScratch[(size_t) i];
            EXPECT_EQ (frame.thresholdLevel, 0.5f) << "a whole frame";
            EXPECT_EQ (frame.levels[0], previous + 1.0f / 8192.0f) << "the next frame in order";
            previous = frame.levels[0];
        }
        seen += copied;
    }

    EXPECT_EQ (seen, Processor::scopeFrameCapacity - 1);
}

//==============================================================================
TEST (RefreshTimer, HitsFlashTheirCellInTheActiveSlot)
{
    struct Case
    {
        const char* name;
        std::function<void (Processor::ScopeFrame&)> frame;
        int litIndex;   // -1: nothing
    };

    const Case cases[] {
        { "a voice of the active slot", [] (auto& f) { voiceIn (f, 0, 4, 2); }, 2 * 12 + 4 },
        { "a voice of another slot only", [] (auto& f) { voiceIn (f, 2, 4, 2); }, -1 },
        { "the active slot's own cell among others", [] (auto& f) { voiceIn (f, 1, 9, 0); voiceIn (f, 0, 3, 1); }, 1 * 12 + 3 },
        { "an empty mask uses the frame-wide cell",
          [] (auto& f) { f.voiceStarted = true; f.hitColumn = 6; f.hitRow = 3; }, 3 * 12 + 6 },
        { "round-robin index 7 lights the hidden row", [] (auto& f) { voiceIn (f, 0, 5, 7); }, 5 * 12 + 5 },
        { "a column past the range flashes its last column", [] (auto& f) { voiceIn (f, 0, 11, 0); }, 8 },
        { "a column before the range flashes its first column", [] (auto& f) { voiceIn (f, 0, 0, 0); }, 2 },
        { "a hit without a started voice", [] (auto& f) { f.hitInFrame = true; f.hitColumn = 4; }, -1 },
    };

    for (const auto& c : cases)
    {
        TickingRig rig;
        voicetest::loadColumns (rig.processor, 0, { 0, 11 });
        if (std::string (c.name).find ("range") != std::string::npos)
        {
            rig.processor.slotVelocityRangeStart[0].store (2.0f / 12.0f);
            rig.processor.slotVelocityRangeEnd[0].store (9.0f / 12.0f);
        }

        publishFrames (rig.processor, 1, [&c] (int, Processor::ScopeFrame& f) { c.frame (f); });
        auto& repaints = editortest::RepaintRecorder::install (*rig.editor);
        rig.tick();

        const auto lit = litCells (*rig.editor);
        if (c.litIndex < 0)
        {
            EXPECT_EQ (lit, 0) << c.name;
            continue;
        }

        EXPECT_EQ (lit, 1) << c.name;
        EXPECT_FLOAT_EQ (rig.editor->matrixCellFlash[(size_t) c.litIndex], 0.95f) << c.name;   // lit, then decayed once
        EXPECT_TRUE (repaints.covered (rig.editor->matrixBounds)) << c.name;
        EXPECT_TRUE (repaints.covered (rig.editor->scopeBounds)) << c.name;
    }
}

TEST (RefreshTimer, FlashesFadeInAboutTwentyTicksHiddenRowIncluded)
{
    TickingRig rig;
    auto& editor = *rig.editor;
    editor.matrixCellFlash[5] = 1.0f;
    editor.matrixCellFlash[65] = 1.0f;   // row 5: decays and repaints, never drawn

    auto& repaints = editortest::RepaintRecorder::install (editor);

    for (int i = 0; i < 19; ++i)
        rig.tick();
    EXPECT_GT (editor.matrixCellFlash[65], 0.0f);
    EXPECT_LT (editor.matrixCellFlash[65], 0.06f);
    EXPECT_TRUE (repaints.covered (editor.matrixBounds));
    EXPECT_TRUE (repaints.covered (editor.indicatorPanelBounds));

    rig.tick();
    rig.tick();
    EXPECT_EQ (editor.matrixCellFlash[5], 0.0f);
    EXPECT_EQ (editor.matrixCellFlash[65], 0.0f);

    repaints.clear();
    rig.tick();
    EXPECT_FALSE (repaints.covered (editor.matrixBounds)) << "nothing moved";
}

TEST (RefreshTimer, HiddenFlashRowIsNotDrawn)
{
    EditorRig plain, flashing;
    voicetest::loadColumns (plain.processor, 0, { 0, 1, 2, 3 }, 5);
    voicetest::loadColumns (flashing.processor, 0, { 0, 1, 2, 3 }, 5);
    std::fill (flashing.editor->matrixCellFlash.begin() + 60, flashing.editor->matrixCellFlash.end(), 1.0f);

    // The grid and its margins (the indicator cells beside it show each instance's own name).
    const auto L = plain.layout();
    const auto grid = juce::Rectangle<float> (L.originX, L.originY, L.gridWidth, L.gridHeight).getSmallestIntegerContainer()
                          .expanded (4).getIntersection (plain.editor->matrixBounds);
    const auto a = editortest::snapshot (*plain.editor, grid);
    const auto b = editortest::snapshot (*flashing.editor, grid);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
}

//==============================================================================
TEST (RefreshTimer, WaveEnvelopeUsesFiftyMillisecondsAtTheFilesRate)
{
    TickingRig rig;

    // A 44.1 kHz file decoded for a 48 kHz engine: the window is 2205 frames of the decoded audio.
    voicetest::SampleSpec spec;
    spec.frames = 5000;
    spec.left = spec.right = 0.0f;
    auto layer = std::make_shared<Processor::SampleLayer> (*voicetest::makeLayer (spec));
    layer->sampleRate = 44100.0;
    layer->audio.setSample (0, 2204, -0.6f);   // last frame inside the window: the last bin
    layer->audio.setSample (0, 2205, 0.9f);    // first frame outside
    layer->audio.setSample (0, 10, 0.3f);

    auto cell = voicetest::makeCell (spec);
    cell.layer = layer;
    Processor::MatrixState state;
    state.at (3, 0) = cell;
    rig.processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state);

    rig.tick();
    ASSERT_EQ (rig.editor->wavePreviewPointCount, 256);
    EXPECT_FLOAT_EQ (rig.editor->wavePreviewEnvelope[255], -0.6f);
    EXPECT_FLOAT_EQ (rig.editor->wavePreviewEnvelope[1], 0.3f);   // frame 10 of 2205 lies in bin 1
    EXPECT_EQ (rig.editor->wavePreviewEnvelope[100], 0.0f);
}

TEST (RefreshTimer, WaveEnvelopeOfAShortSampleLeavesEmptyBinsAtZero)
{
    TickingRig rig;
    voicetest::SampleSpec spec;
    spec.frames = 100;
    spec.left = spec.right = 0.25f;
    voicetest::loadSamples (rig.processor, 0, { { 2, 0, spec } });

    rig.tick();
    ASSERT_EQ (rig.editor->wavePreviewPointCount, 256);

    for (int i = 0; i < 256; ++i)
    {
        const auto a = 100 * i / 256, b = 100 * (i + 1) / 256;
        EXPECT_EQ (rig.editor->wavePreviewEnvelope[(size_t) i], a == b ? 0.0f : 0.25f) << i;
    }
}

TEST (RefreshTimer, AnEmptySlotEmptiesTheWaveCellWithOneRepaint)
{
    TickingRig rig;
    voicetest::loadColumns (rig.processor, 0, { 4 });
    rig.tick();
    ASSERT_EQ (rig.editor->wavePreviewPointCount, 256);

    rig.processor.clearMatrix (0);
    auto& repaints = editortest::RepaintRecorder::install (*rig.editor);
    rig.tick();
    EXPECT_EQ (rig.editor->wavePreviewPointCount, 0);
    const auto waveRepaints = [&repaints, &rig]
    {
        return std::count (repaints.areas.begin(), repaints.areas.end(), rig.editor->waveCellBounds);
    };
    EXPECT_EQ (waveRepaints(), 1);

    repaints.clear();
    rig.tick();
    EXPECT_EQ (waveRepaints(), 0);
}

//==============================================================================
TEST (RefreshTimer, FadesEaseAndTheMenuFollowsThePanels)
{
    TickingRig rig;
    auto& editor = *rig.editor;

    // The information panel: in at 0.12, out at 0.2; the menu returns once it is down to 0.01.
    editor.infoPanelOpen = true;
    rig.tick();
    EXPECT_FLOAT_EQ (editor.infoPanelAlpha, 0.12f);
    EXPECT_FALSE (editor.autoTrimButton.isVisible());
    editor.infoPanelOpen = false;
    int ticks = 0;
    while (! editor.autoTrimButton.isVisible() && ticks < 100)
    {
        rig.tick();
        ++ticks;
    }
    EXPECT_LE (editor.infoPanelAlpha, 0.01f);
    EXPECT_GT (ticks, 5);

    // The browser: its widgets show while it is open, vanish on the first closed tick, and its listings go
    // once the backdrop has faded.
    editor.sampleBrowserOpen = true;
    editor.browserColumnFiles[0].add (juce::File ("/x/a.wav"));
    editor.browserBackHistory.add ("/x");
    rig.tick();
    EXPECT_TRUE (editor.loadBinButton.isVisible());
    EXPECT_NEAR (editor.loadBinButton.getAlpha(), editor.sampleBrowserAlpha, 1.0f / 255.0f);   // kept as a byte
    EXPECT_FALSE (editor.autoTrimButton.isVisible());

    editor.sampleBrowserOpen = false;
    rig.tick();
    EXPECT_FALSE (editor.loadBinButton.isVisible());
    EXPECT_GT (editor.sampleBrowserAlpha, 0.01f);
    EXPECT_EQ (editor.browserColumnFiles[0].size(), 1);
    for (int i = 0; i < 40; ++i)
        rig.tick();
    EXPECT_LE (editor.sampleBrowserAlpha, 0.01f);
    EXPECT_TRUE (editor.browserColumnFiles[0].isEmpty());
    EXPECT_TRUE (editor.browserBackHistory.isEmpty());

    // The selected knob.
    editor.selectedKnob = &editor.levelingKnob;
    rig.tick();
    EXPECT_FLOAT_EQ (editor.levelingKnob.selectedAmount, 0.18f);
    EXPECT_FLOAT_EQ (editor.selectedKnobOverlayAlpha, 0.14f);
    EXPECT_EQ (editor.mixKnob.selectedAmount, 0.0f);
}

TEST (RefreshTimer, KnobHoverAndTheClearModifierFollowTheMouse)
{
    TickingRig rig;
    auto& editor = *rig.editor;
    auto& repaints = editortest::RepaintRecorder::install (editor);

    rig.environment.moveMouseTo (editor, EditorRig::centreOf (editor.mixKnob.getBounds()));
    rig.tick();
    EXPECT_FLOAT_EQ (editor.mixKnob.hoverAmount, 0.12f);
    EXPECT_EQ (editor.inputKnob.hoverAmount, 0.0f);
    EXPECT_TRUE (repaints.covered (editor.mixKnob.getBounds().expanded (4)));

    // Alt held over the matrix, from the keyboard's state now.
    rig.environment.moveMouseTo (editor, rig.cellCentre (3, 2));
    rig.environment.modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    repaints.clear();
    rig.tick();
    EXPECT_TRUE (editor.matrixClearModifierActive);
    EXPECT_TRUE (repaints.covered (editor.matrixBounds));
    EXPECT_LT (editor.mixKnob.hoverAmount, 0.12f);

    rig.environment.moveMouseAway();
    rig.tick();
    EXPECT_FALSE (editor.matrixClearModifierActive);

    // While the scale chooser is open no knob lights up.
    editor.uiScaleOverlayOpen = true;
    rig.environment.moveMouseTo (editor, EditorRig::centreOf (editor.inputKnob.getBounds()));
    rig.tick();
    EXPECT_EQ (editor.inputKnob.hoverAmount, 0.0f);
}

TEST (RefreshTimer, VelocityCurveChangeRepaintsPanelAndMatrix)
{
    TickingRig rig;
    auto& editor = *rig.editor;
    auto& repaints = editortest::RepaintRecorder::install (editor);
    voicetest::setParameter (rig.processor, VastrinParameters::velocityCurve, 0.4f);
    repaints.clear();
    rig.tick();
    EXPECT_FLOAT_EQ (editor.lastVelocityCurveValue, 0.4f);
    EXPECT_TRUE (repaints.covered (editor.velocityCurveBounds.expanded (4)));
    EXPECT_TRUE (repaints.covered (editor.matrixBounds));
}

//==============================================================================
// The audio thread renders a drum track through the engine while the message thread ticks the open editor:
// no block allocates, locks or waits, and the tick sees the hits.
TEST (RefreshTimer, TicksWhileTheEngineRendersOnAnotherThread)
{
    auto processor = voicetest::makePreparedProcessor (256);
    voicetest::setParameter (*processor, VastrinParameters::detail, 0.5f);
    voicetest::loadColumns (*processor, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 2, 2000);

    FakeEditorEnvironment environment;
    Editor editor (*processor);
    editor.stopTimer();

    const auto track = fixtures::makeDrumTrack (48000.0, 4.0);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        ProcessorRunner::processInBlocks (*processor, track, { 256, 64, 512, 100 });
        done.store (true);
    });

    // The loudest hold seen on any tick: the fake clock runs per tick, so on a slow machine many ticks pass
    // after the last hit and the hold has long decayed by the end.
    float brightest = 0.0f;
    float loudestHoldDb = -100.0f;
    int ticks = 0;
    while (! done.load() || ticks < 3)
    {
        environment.advanceMs (16.0);
        editor.timerCallback();
        for (const auto flash : editor.matrixCellFlash)
            brightest = std::max (brightest, flash);
        loudestHoldDb = std::max (loudestHoldDb, editor.inputPeakHoldDb);
        ++ticks;
        std::this_thread::yield();
    }
    audio.join();
    editor.timerCallback();

    EXPECT_GT (brightest, 0.0f) << "hits flashed their cells";
    EXPECT_GT (loudestHoldDb, -60.0f);
    EXPECT_EQ (processor->scopeFrameReadIndex.load(), processor->scopeFrameWriteIndex.load());
}

//==============================================================================
namespace
{
    // The rig with a window's kept picture: each tick paints only the areas it asked for.
    struct ScreenRig : TickingRig
    {
        explicit ScreenRig (int preset) : TickingRig (preset), screen (*editor) {}

        std::vector<juce::Rectangle<int>> tickAndPaint (int frames = 0,
                                                        const std::function<void (int, Processor::ScopeFrame&)>& fill = {})
        {
            if (frames > 0)
                publishFrames (processor, frames, fill);

            tick();
            return screen.paintAskedAreas();
        }

        editortest::IncrementalScreen screen;
    };
}

// Every frame the window shows, painted only where the tick asked, equals a whole repaint of the same state:
// the audio running at rest, hits on the scope, meters and matrix, a knob fading in and out, the information
// panel, the LINK list, the SAMPLES panel and load messages opening and closing, at 100 % and at 200 %. A panel's
// border left on the header or a meter left at another opacity shows up as a difference.
class RefreshTimerAtScale : public ::testing::TestWithParam<int>
{
};

TEST_P (RefreshTimerAtScale, EveryFrameEqualsAWholeRepaint)
{
    fixtures::ScopedTempHome home;
    const auto preset = GetParam();
    ScreenRig rig (preset);
    auto& editor = *rig.editor;
    voicetest::loadColumns (rig.processor, 0, { 0, 5, 11 });

    const auto run = [&rig] (const char* what, int ticks, const std::function<void (int)>& step)
    {
        for (int i = 0; i < ticks; ++i)
        {
            step (i);
            ASSERT_EQ (rig.screen.countDifferencesFromWholePaint(), 0) << what << ", tick " << i;
        }
    };

    run ("silence while the audio runs", 10, [&] (int) { rig.tickAndPaint (48); });

    run ("hits", 60, [&] (int i)
    {
        rig.processor.inputMeterPeak.store (i % 15 == 0 ? 0.8f : 0.0f);
        rig.tickAndPaint (48, [i] (int frame, Processor::ScopeFrame& f)
        {
            const auto hit = i % 15 == 0 && frame == 10;
            f.levels[3] = i % 15 < 4 ? 0.6f - 0.1f * (float) (i % 15) : 0.0f;

            if (hit)
            {
                voiceIn (f, 0, (i / 15) * 5 % 12, i / 15 % 5);
                f.hitAccepted = true;
                f.hitLevels[0] = 0.7f;
                f.hitLevels[1] = 0.5f;
            }
        });
    });

    editor.selectedKnob = &editor.thresholdKnob;
    run ("a knob selected", 25, [&] (int) { rig.tickAndPaint (48); });
    editor.selectedKnob = nullptr;
    run ("the knob let go", 30, [&] (int) { rig.tickAndPaint(); });

    editor.showSampleStatusOverlay (Editor::SampleStatusOverlayTarget::matrix, "3 samples loaded");
    editor.matrixStatusOverlay.secondsLeft = 0.2f;
    run ("a load message", 70, [&] (int) { rig.tickAndPaint(); });

    editor.infoPanelOpen = true;
    run ("the information panel opening", 30, [&] (int) { rig.tickAndPaint (48); });
    editor.infoPanelOpen = false;
    run ("the information panel closing", 30, [&] (int) { rig.tickAndPaint (48); });

    // The LINK list, closed by opening the SAMPLES panel; a BIN message wider than the BIN list; the panel
    // closing while the meters show a level.
    editor.handleInstanceLinkButtonClicked();
    run ("the LINK list", 5, [&] (int) { rig.tickAndPaint (48); });
    editor.openSampleBrowser();
    rig.processor.inputMeterPeak.store (0.5f);
    run ("the SAMPLES panel opening", 30, [&] (int) { rig.tickAndPaint (48); });
    editor.showSampleStatusOverlay (Editor::SampleStatusOverlayTarget::bin, "Loaded 3 samples into slot 1.");
    editor.binStatusOverlay.secondsLeft = 0.2f;
    run ("a BIN message", 70, [&] (int) { rig.tickAndPaint (48); });
    editor.closeSampleBrowser();
    run ("the SAMPLES panel closing", 30, [&] (int) { rig.tickAndPaint (48); });
}

// Each scale a case of its own, so that the two can run at once.
INSTANTIATE_TEST_SUITE_P (UiScales, RefreshTimerAtScale, ::testing::Values (0, 2),
                          [] (const ::testing::TestParamInfo<int>& scale)
                          { return scale.param == 0 ? std::string ("At100Percent") : std::string ("At200Percent"); });

// Frames of silence scroll silence over silence: the scope is not repainted, nor is anything else.
TEST (RefreshTimer, SilenceWhileTheAudioRunsRepaintsNothing)
{
    ScreenRig rig (0);
    rig.tickAndPaint (48);

    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (rig.tickAndPaint (48).empty()) << "tick " << i;

    // A level on the scope repaints the scope only.
    const auto areas = rig.tickAndPaint (48, [] (int, Processor::ScopeFrame& f) { f.levels[3] = 0.5f; });
    ASSERT_FALSE (areas.empty());
    for (const auto& area : areas)
        EXPECT_EQ (area, rig.editor->scopeBounds);
}
