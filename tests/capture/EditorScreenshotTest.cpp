#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "PluginEditor.h"

// The editor as docs/screenshots shows it, at 100 % and 200 % (scripts/screenshots writes them there).
TEST (Screenshots, PendrelEditor)
{
    fixtures::TempFolder temp;
    const auto request = editortest::screenshotRequestFromEnvironment (temp.get(), "pendrel-editor");

    for (const auto [preset, scale] : { std::pair<int, float> { 0, 1.0f }, std::pair<int, float> { 2, 2.0f } })
    {
        VelmoraautosamplerAudioProcessor processor;
        processor.uiScalePreset = preset;
        VelmoraautosamplerAudioProcessorEditor editor (processor);
        editor.timerCallback();

        const auto file = editortest::writeScreenshot (editor, request, scale);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto image = juce::ImageFileFormat::loadFrom (file);
        const auto expectedWidth = request.designArea.isEmpty() ? 700 : request.designArea.getWidth();
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) expectedWidth * scale));
    }
}
