#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MatrixTestSupport.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "ProcessorRunner.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
    // A sampled snare hit of the given peak: a 190 Hz body under decaying noise, as a loaded cell holds it.
    NewProjectAudioProcessor::MatrixCell drumCell (const juce::String& path, float peak, std::int64_t seed)
    {
        auto layer = std::make_shared<NewProjectAudioProcessor::SampleLayer>();
        layer->file = juce::File (path);
        layer->sampleRate = 48000.0;
        layer->channels = 1;
        layer->audio = fixtures::makeDecayingNoiseBurst (1, 9600, 48000.0, peak * 0.7f, 0.06, seed);

        for (int i = 0; i < layer->audio.getNumSamples(); ++i)
        {
            const auto t = (double) i / 48000.0;
            layer->audio.addSample (0, i, (float) (peak * 0.5 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t) * std::exp (-t / 0.04)));
        }

        layer->lengthSamples = layer->audio.getNumSamples();
        layer->lengthSeconds = layer->lengthSamples / 48000.0;
        layer->peak = layer->audio.getMagnitude (0, 0, layer->lengthSamples);
        layer->rms = layer->audio.getRMSLevel (0, 0, layer->lengthSamples);
        layer->loudnessDb = juce::Decibels::gainToDecibels (layer->rms);
        return matrixtest::cellHolding (std::move (layer), NewProjectAudioProcessor::MatrixMappingSource::automatic);
    }

    // A slot as docs/screenshots shows it: ten loaded velocity columns of generated snare hits with a missing, a
    // disabled and a missing and disabled cell, the velocity range narrowed to columns 2..7 and a slightly bent
    // curve.
    void loadDemoKit (NewProjectAudioProcessor& processor)
    {
        NewProjectAudioProcessor::MatrixState state;

        for (int column = 0; column < 10; ++column)
            for (int row = 0; row < 3 + column % 3; ++row)
                state.at (column, row) = drumCell (matrixtest::samplePath ("snare_v" + juce::String (column + 1) + "_rr" + juce::String (row + 1)),
                                                   0.1f + 0.09f * (float) column, column * 10 + row + 1);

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

    // A prepared processor with the demo kit and its editor at `preset`, after `seconds` of a generated drum
    // track: the refresh timer ticks every 32 ms of audio, as it would while the host plays. `beforeTick` runs
    // ahead of each tick with the seconds played so far.
    struct PlayedEditor
    {
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
        float brightestFlash = 0.0f;
    };

    PlayedEditor playDrumTrack (NewProjectAudioProcessor& processor, FakeEditorEnvironment& environment, int preset,
                                double seconds, const std::function<void (NewProjectAudioProcessorEditor&, double)>& beforeTick = {})
    {
        EXPECT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        ProcessorRunner::prepare (processor, 48000.0, 512);
        loadDemoKit (processor);

        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        PlayedEditor played { std::make_unique<NewProjectAudioProcessorEditor> (processor) };
        auto& editor = *played.editor;
        editor.stopTimer();
        editor.setVisible (true);   // as in a host's window: hover needs a showing component
        editor.timerCallback();

        ProcessorRunner::processInBlocks (processor, fixtures::makeDrumTrack (48000.0, seconds), { 512 }, [&] (int block, int, int)
        {
            if (block % 3 != 0)
                return;

            if (beforeTick)
                beforeTick (editor, block * 512 / 48000.0);

            environment.advanceMs (32.0);
            editor.timerCallback();
            for (const auto flash : editor.matrixCellFlash)
                played.brightestFlash = std::max (played.brightestFlash, flash);
        });

        return played;
    }

    // The editor a few seconds into the drum track: the scope full of hits with their markers, the meters
    // moving, the loudest sample's transient in WAVE and the pointer resting on THRESHOLD for the last 0.9 s
    // (less than a tooltip waits for).
    std::unique_ptr<juce::Component> makeDemoEditor (NewProjectAudioProcessor& processor, FakeEditorEnvironment& environment,
                                                     int preset)
    {
        constexpr auto seconds = 6.3;
        auto played = playDrumTrack (processor, environment, preset, seconds, [&environment] (auto& editor, double at)
        {
            if (at > seconds - 0.9)
                environment.moveMouseTo (editor, editor.thresholdKnob.getBounds().toFloat().getCentre());
        });

        auto& editor = *played.editor;
        EXPECT_GT (editor.thresholdKnob.hoverAmount, 0.9f);
        EXPECT_GT (editor.wavePreviewPointCount, 0);
        EXPECT_GT (std::count (editor.scopeColumns.onsets.begin(), editor.scopeColumns.onsets.end(), 1), 5);
        EXPECT_GT (editor.inputPeakHoldDb, -20.0f);
        EXPECT_GT (editor.outputPeakHoldDb, -40.0f);
        return std::move (played.editor);
    }
}

// The editor as docs/screenshots shows it, at 100 % and 200 % (scripts/screenshots writes them there).
TEST (Screenshots, VastrinEditor)
{
    FakeEditorEnvironment environment;
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> processors;

    editortest::writeScreenshotsAt100And200 ([&] (int preset)
                                             { return makeDemoEditor (*processors.emplace_back (std::make_unique<NewProjectAudioProcessor>()), environment, preset); },
                                             "vastrin-editor", NewProjectAudioProcessorEditor::designWidth);
}

// The matrix with its menu and the VEL CURVE panel.
TEST (Screenshots, VastrinMatrix)
{
    FakeEditorEnvironment environment;
    std::vector<std::unique_ptr<NewProjectAudioProcessor>> processors;

    editortest::writeScreenshotsAt100And200 ([&] (int preset)
                                             { return makeDemoEditor (*processors.emplace_back (std::make_unique<NewProjectAudioProcessor>()), environment, preset); },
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

    const auto makePlayingEditor = [&] (int preset) -> std::unique_ptr<juce::Component>
    {
        auto played = playDrumTrack (*processors.emplace_back (std::make_unique<NewProjectAudioProcessor>()), environment, preset, 4.0);
        EXPECT_GT (played.brightestFlash, 0.5f) << "hits flashed cells";
        EXPECT_TRUE (played.editor->matrixStatusOverlay.visible);
        return std::move (played.editor);
    };

    editortest::writeScreenshotsAt100And200 (makePlayingEditor, "vastrin-hits", NewProjectAudioProcessorEditor::designWidth);
}

// The open sample browser with the BIN rebuilt from the slot's files, faded in by the refresh timer. The kit lies
// four levels down in a temporary folder, so the four columns show only the generated library.
TEST (Screenshots, VastrinBrowser)
{
    FakeEditorEnvironment environment;
    fixtures::TempFolder library;
    for (const auto* path : { "Drums/Cymbals", "Drums/Kicks", "Drums/Toms", "Drums/Snares/Acoustic", "Drums/Snares/Brush", "Loops", "Percussion" })
        ASSERT_TRUE ((library / path).createDirectory());
    const auto folder = library / "Drums/Snares/Acoustic";
    juce::Array<juce::File> kit;
    for (const auto* name : { "snare_v1_rr1.wav", "snare_v1_rr2.wav", "snare_v2_rr1.wav", "snare_v3_rr1.wav", "snare_v4.wav" })
    {
        kit.add (folder.getChildFile (name));
        ASSERT_TRUE (fixtures::writeWav (kit.getLast(), fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, 0.7f, 0.02f,
                                                                                           kit.size()), 48000.0));
    }

    NewProjectAudioProcessor processor;
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot (kit, nullptr, folder.getFullPathName()));

    const auto makeBrowsingEditor = [&] (int preset) -> std::unique_ptr<juce::Component>
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        editor->stopTimer();
        editor->matrixStatusOverlay = {};
        editor->sampleBrowserButton.triggerClick();
        messagequeue::runPendingMessages();
        for (int i = 0; i < 60; ++i)
        {
            environment.advanceMs (16.0);
            editor->timerCallback();
        }

        EXPECT_TRUE (editor->sampleBrowserOpen);
        EXPECT_EQ (editor->binFiles.size(), kit.size());
        return editor;
    };

    editortest::writeScreenshotsAt100And200 (makeBrowsingEditor, "vastrin-browser", NewProjectAudioProcessorEditor::designWidth);
}

// A sample file dragged over the matrix: the drop highlight.
TEST (Screenshots, VastrinDrop)
{
    NewProjectAudioProcessor processor;
    loadDemoKit (processor);
    fixtures::TempFolder folder;
    const auto dragged = folder / "snare_v11.wav";
    ASSERT_TRUE (fixtures::writeWav (dragged, fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, 0.7f, 0.02f), 48000.0));

    const auto makeDraggedOverEditor = [&] (int preset) -> std::unique_ptr<juce::Component>
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto holder = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        auto& editor = *holder;
        editor.stopTimer();
        editor.matrixStatusOverlay = {};
        const auto at = editor.matrixBounds.getCentre();
        editor.fileDragEnter ({ dragged.getFullPathName() }, at.x, at.y);
        EXPECT_TRUE (editor.matrixDropHighlight);
        return holder;
    };

    editortest::writeScreenshotsAt100And200 (makeDraggedOverEditor, "vastrin-drop", NewProjectAudioProcessorEditor::designWidth,
                                             { 0, 64, 376, 76 });
}

// The LINK list with two linked partners and a matrix cell's tooltip beside it. An open list keeps new bubbles
// away, so the bubble comes up first and the list opens before the next tick; a frame holding the editor keeps
// the picture from ticking it again.
TEST (Screenshots, VastrinLinkTooltip)
{
    FakeEditorEnvironment environment;
    NewProjectAudioProcessor processor;
    loadDemoKit (processor);
    processor.setInstanceLinkName ("Snare Bottom");

    NewProjectAudioProcessor kickIn, snareTop;
    kickIn.setInstanceLinkName ("Kick In");
    snareTop.setInstanceLinkName ("Snare Top");
    processor.setSelectedInstanceLinkIds ({ snareTop.instanceLinkId.load(), kickIn.instanceLinkId.load() });
    processor.parameters.getParameter ("instanceLinkMode")->setValueNotifyingHost (0.0f);   // "Hard"
    processor.parameters.getParameter ("instanceLinkEnable")->setValueNotifyingHost (1.0f);

    struct Frame : juce::Component
    {
        std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    };

    const auto makeLinkingEditor = [&] (int preset) -> std::unique_ptr<juce::Component>
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto frame = std::make_unique<Frame>();
        frame->editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);
        auto& editor = *frame->editor;
        editor.stopTimer();
        editor.matrixStatusOverlay = {};
        frame->setSize (editor.getWidth(), editor.getHeight());
        frame->addAndMakeVisible (editor);

        const auto layout = NewProjectAudioProcessorEditor::computeMatrixLayout (editor.matrixBounds, editor.getUiScale());
        environment.moveMouseTo (editor, { layout.originX + layout.gap + 5.5f * (layout.cellWidth + layout.gap),
                                           layout.originY + layout.gap + 1.5f * (layout.cellHeight + layout.gap) });

        for (int tick = 0; tick < 100; ++tick)
        {
            environment.advanceMs (16.0);
            editor.timerCallback();
        }

        EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "2 LINKS");
        EXPECT_TRUE (editor.tooltipBubble.isVisible());
        EXPECT_TRUE (editor.hoveredTooltip.id.startsWith ("matrix.cell.5.1"));

        editor.instanceLinkButton.triggerClick();
        messagequeue::runPendingMessages();
        EXPECT_TRUE (editor.instanceLinkOverlayOpen);
        EXPECT_EQ (editor.instanceLinkListModel->getNumRows(), 3);
        return frame;
    };

    editortest::writeScreenshotsAt100And200 (makeLinkingEditor, "vastrin-link-tooltip", NewProjectAudioProcessorEditor::designWidth);
}
