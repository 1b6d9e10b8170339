#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "MatrixTestSupport.h"
#include "PluginEditor.h"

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

    std::unique_ptr<juce::Component> makeDemoEditor (NewProjectAudioProcessor& processor, int preset)
    {
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor);

        // Three cells just hit.
        for (const auto [column, row, level] : { std::tuple<int, int, float> { 5, 0, 0.9f }, { 7, 2, 0.7f }, { 2, 1, 0.8f } })
            editor->matrixCellFlash[(size_t) (row * NewProjectAudioProcessor::matrixVelocityColumns + column)] = level;

        return editor;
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
