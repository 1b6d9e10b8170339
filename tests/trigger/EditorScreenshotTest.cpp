#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MatrixTestSupport.h"
#include "PluginEditor.h"
#include "ProcessorRunner.h"

#include <cmath>

namespace
{
    // A slot as docs/screenshots shows it: ten loaded velocity columns with a missing, a disabled and a missing
    // and disabled cell, the velocity range narrowed to columns 2..7 and a slightly bent curve.
    void loadDemoKit (NewProjectAudioProcessor& processor)
    {
        NewProjectAudioProcessor::MatrixState state;

        for (int column = 0; column < 10; ++column)
            for (int row = 0; row < 3 + column % 3; ++row)
                state.at (column, row) = matrixtest::makeCell (matrixtest::samplePath ("snare_v" + juce::String (column + 1) + "_rr" + juce::String (row + 1)));

        state.at (4, 1) = matrixtest::makeMissingCell ("/samples/moved/snare_v5_rr2.wav");
        state.at (6, 0).enabled = false;
        state.at (6, 2).enabled = false;
        state.at (3, 2) = matrixtest::makeMissingCell ("/samples/moved/snare_v4_rr3.wav");
        state.at (3, 2).enabled = false;

        processor.commitMatrixState (0, NewProjectAudioProcessor::MatrixMappingMode::manual, state);
        processor.slotVelocityRangeStart[0].store (0.2f);
        processor.slotVelocityRangeEnd[0].store (0.8f);

        auto* curve = processor.parameters.getParameter ("velocityCurve");
        curve->setValueNotifyingHost (curve->convertTo0to1 (0.35f));
    }

    // The scope, meters, transient preview and knobs as the refresh timer leaves them a few hits into a drum
    // track: decaying hits of varied strength scrolled across the scope, the LEVELING knob selected (its hit-level
    // traces shown) and the pointer resting on THRESHOLD.
    void showDemoInstruments (NewProjectAudioProcessorEditor& editor)
    {
        const auto width = (size_t) editor.scopeBounds.getWidth();
        auto& columns = editor.scopeColumns;
        columns.envelope.assign (width, 0.0f);
        columns.onsets.assign (width, 0);
        columns.hitLevels[0].assign (width, 0.0f);
        columns.hitLevels[1].assign (width, 0.0f);

        const float strengths[] { 0.9f, 0.35f, 0.6f, 0.25f, 1.0f, 0.45f, 0.7f, 0.3f };
        const auto spacing = (double) width / 8.3;
        float heldLevel = 0.0f, heldVelocity = 0.0f;

        for (size_t i = 0; i < width; ++i)
        {
            const auto position = (double) i / spacing;
            const auto hit = (int) position;
            const auto age = (float) ((position - hit) * spacing) / (float) width * 700.0f;
            const auto strength = strengths[(size_t) hit % std::size (strengths)];
            const auto noise = 0.94f + 0.06f * std::sin ((float) i * 1.7f);
            columns.envelope[i] = 0.0025f + strength * 0.6f * std::exp (-age / 9.0f) * noise;

            if (i > 0 && (int) ((double) (i - 1) / spacing) != hit)
            {
                columns.onsets[i] = 1;
                heldLevel = strength;
                heldVelocity = 0.35f + 0.6f * strength * strength;
            }

            columns.hitLevels[0][i] = heldLevel;
            columns.hitLevels[1][i] = heldVelocity;
        }

        editor.ensureScopeColumnBuffers ((int) width);

        for (int i = 0; i < NewProjectAudioProcessorEditor::wavePreviewPoints; ++i)
        {
            const auto t = (float) (i - 40);
            editor.wavePreviewEnvelope[(size_t) i] = i < 40 ? 0.0f : std::exp (-t / 38.0f) * std::sin (t * 0.32f);
        }
        editor.wavePreviewPointCount = NewProjectAudioProcessorEditor::wavePreviewPoints;

        editor.inputLevelDb = -7.0f;
        editor.inputPeakHoldDb = -3.0f;
        editor.outputLevelDb = -11.0f;
        editor.outputPeakHoldDb = -5.0f;

        editor.selectedKnob = &editor.levelingKnob;
        editor.levelingKnob.selectedAmount = 1.0f;
        editor.selectedKnobOverlayAlpha = 1.0f;
        editor.thresholdKnob.hoverAmount = 1.0f;
    }

    // The demo editor in a plain holder of its size: the screenshot harness ticks timers, and a tick would
    // replace the demo instruments with what the (silent) engine feeds.
    struct UntickedEditor : juce::Component
    {
        explicit UntickedEditor (std::unique_ptr<NewProjectAudioProcessorEditor> e) : editor (std::move (e))
        {
            editor->stopTimer();
            setSize (editor->getWidth(), editor->getHeight());
            addAndMakeVisible (*editor);
        }

        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    };

    std::unique_ptr<juce::Component> makeDemoEditor (NewProjectAudioProcessor& processor, int preset)
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);

        // Three cells just hit.
        for (const auto [column, row, level] : { std::tuple<int, int, float> { 5, 0, 0.9f }, { 7, 2, 0.7f }, { 2, 1, 0.8f } })
            editor->matrixCellFlash[(size_t) (row * NewProjectAudioProcessor::matrixVelocityColumns + column)] = level;

        showDemoInstruments (*editor);
        return std::make_unique<UntickedEditor> (std::move (editor));
    }
}

// The editor as docs/screenshots shows it, at 100 % and 200 % (scripts/screenshots writes them there).
TEST (Screenshots, VastrinEditor)
{
    NewProjectAudioProcessor processor;
    loadDemoKit (processor);

    editortest::writeScreenshotsAt100And200 ([&processor] (int preset) { return makeDemoEditor (processor, preset); },
                                             "vastrin-editor", NewProjectAudioProcessorEditor::designWidth);
}

// The matrix with its menu and the VEL CURVE panel.
TEST (Screenshots, VastrinMatrix)
{
    NewProjectAudioProcessor processor;
    loadDemoKit (processor);

    editortest::writeScreenshotsAt100And200 ([&processor] (int preset) { return makeDemoEditor (processor, preset); },
                                             "vastrin-matrix", NewProjectAudioProcessorEditor::designWidth, { 0, 64, 376, 76 });
}

// A copy drag in progress over a manual slot, with the matrix menu beside it: Ctrl held from a loaded cell to an
// empty one, as the mouse would do it.
TEST (Screenshots, VastrinMatrixEdit)
{
    NewProjectAudioProcessor processor;
    loadDemoKit (processor);

    const auto makeDraggingEditor = [&processor] (int preset) -> std::unique_ptr<juce::Component>
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);

        const auto layout = NewProjectAudioProcessorEditor::computeMatrixLayout (editor->matrixBounds, editor->getUiScale());
        const auto centre = [&layout] (int column, int row)
        {
            return juce::Point<float> (layout.originX + layout.gap + (float) column * (layout.cellWidth + layout.gap) + layout.cellWidth / 2.0f,
                                       layout.originY + layout.gap + (float) row * (layout.cellHeight + layout.gap) + layout.cellHeight / 2.0f);
        };

        // Long after opening: the missing-sample message has faded.
        editor->matrixStatusOverlay = {};

        editortest::Press press;
        press.modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        editortest::mouseDown (*editor, centre (2, 1), press);
        editortest::mouseDrag (*editor, centre (2, 1), centre (8, 3), press);
        EXPECT_TRUE (editor->cellDragActive);
        EXPECT_TRUE (editor->cellDragCopies);
        return editor;
    };

    editortest::writeScreenshotsAt100And200 (makeDraggingEditor, "vastrin-matrix-edit", NewProjectAudioProcessorEditor::designWidth,
                                             { 0, 64, 376, 76 });
}

// Cells flashing after hits of a generated drum track fed through the processor, with the missing-sample message
// over the matrix: the refresh timer ticking every 32 ms of audio, as it would while the host plays.
TEST (Screenshots, VastrinHits)
{
    FakeEditorEnvironment environment;
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> processors;
    const auto track = fixtures::makeDrumTrack (48000.0, 4.0);

    const auto makePlayingEditor = [&] (int preset) -> std::unique_ptr<juce::Component>
    {
        auto& processor = *processors.emplace_back (std::make_unique<NewProjectAudioProcessor>());
        EXPECT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        ProcessorRunner::prepare (processor, 48000.0, 512);
        loadDemoKit (processor);

        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->timerCallback();

        auto brightest = 0.0f;
        ProcessorRunner::processInBlocks (processor, track, { 512 }, [&] (int block, int, int)
        {
            if (block % 3 == 0)
            {
                environment.advanceMs (32.0);
                editor->timerCallback();
                for (const auto flash : editor->matrixCellFlash)
                    brightest = std::max (brightest, flash);
            }
        });

        EXPECT_GT (brightest, 0.5f) << "hits flashed cells";
        EXPECT_TRUE (editor->matrixStatusOverlay.visible);
        return editor;
    };

    editortest::writeScreenshotsAt100And200 (makePlayingEditor, "vastrin-hits", NewProjectAudioProcessorEditor::designWidth);
}
