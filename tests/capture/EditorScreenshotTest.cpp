#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "PluginEditor.h"

// The editor as docs/screenshots shows it, at 100 % and 200 % (scripts/screenshots writes them there).
TEST (Screenshots, PendrelEditor)
{
    VelmoraautosamplerAudioProcessor processor;

    editortest::writeScreenshotsAt100And200 ([&processor] (int preset) -> std::unique_ptr<juce::Component>
    {
        processor.uiScalePreset = preset;
        return std::make_unique<VelmoraautosamplerAudioProcessorEditor> (processor);
    }, "pendrel-editor", VelmoraautosamplerAudioProcessorEditor::designWidth);
}

// The export summary after twelve files from six cells went into a folder named Kick.
TEST (Screenshots, PendrelExportSummary)
{
    VelmoraautosamplerAudioProcessor processor;
    processor.setCaptureSlotInput (1, 1, false);

    for (int i = 0; i < 6; ++i)
        capturetest::addTake (processor, 0.1f + 0.05f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });

    fixtures::TempFolder exports;

    editortest::writeScreenshotsAt100And200 ([&] (int preset) -> std::unique_ptr<juce::Component>
    {
        processor.uiScalePreset = preset;
        auto editor = std::make_unique<VelmoraautosamplerAudioProcessorEditor> (processor);
        editor->finishSave (exports / "Kick", false);
        EXPECT_NE (editor->exportCompleteDialog, nullptr);
        return editor;
    }, "pendrel-export", VelmoraautosamplerAudioProcessorEditor::designWidth);
}

// The question a quit with unexported takes asks.
TEST (Screenshots, PendrelQuitPrompt)
{
    VelmoraautosamplerAudioProcessor processor;

    editortest::writeScreenshotsAt100And200 ([&processor] (int preset) -> std::unique_ptr<juce::Component>
    {
        processor.uiScalePreset = preset;
        auto editor = std::make_unique<VelmoraautosamplerAudioProcessorEditor> (processor);
        editor->showStandaloneUnexportedSamplesDialog ({}, {});
        return editor;
    }, "pendrel-quit", VelmoraautosamplerAudioProcessorEditor::designWidth);
}
