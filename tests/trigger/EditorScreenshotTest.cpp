#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "PluginEditor.h"

// The editor as docs/screenshots shows it, at 100 % and 200 % (scripts/screenshots writes them there).
TEST (Screenshots, VastrinEditor)
{
    fixtures::TempFolder temp;
    const auto request = editortest::screenshotRequestFromEnvironment (temp.get(), "vastrin-editor");

    for (const auto [preset, scale] : { std::pair<int, float> { 0, 1.0f }, std::pair<int, float> { 2, 2.0f } })
    {
        NewProjectAudioProcessor processor;
        NewProjectAudioProcessor::getSharedUiScalePresetIndex().store (preset);
        NewProjectAudioProcessorEditor editor (processor);
        editor.timerCallback();

        const auto file = editortest::writeScreenshot (editor, request, scale);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto image = juce::ImageFileFormat::loadFrom (file);
        const auto expectedWidth = request.designArea.isEmpty() ? 700 : request.designArea.getWidth();
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) expectedWidth * scale));
    }
}
