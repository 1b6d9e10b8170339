#include <gtest/gtest.h>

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
