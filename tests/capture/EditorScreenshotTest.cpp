#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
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

// The main panel while a hit rings out on the selected slot: five slot rows (the first renamed and leading, a
// stereo one, a muted one, a soloed one), the live waveform and the input meter.
TEST (Screenshots, PendrelMain)
{
    VelmoraautosamplerAudioProcessor processor;
    capturetest::prepare (processor, 48000.0, 8);
    processor.setCaptureSlotInput (1, 1, true);
    processor.setCaptureSlotInput (2, 3, false);
    processor.setCaptureSlotInput (3, 4, false);
    processor.setCaptureSlotInput (4, 5, false);
    processor.captureSlots[0].name = "KICK IN";
    processor.captureSlots[2].muted.store (true);
    processor.captureSlots[3].solo.store (true);

    for (int slot = 0; slot < 5; ++slot)
    {
        processor.slotNoiseFloorDb[(size_t) slot].store (-61.6f);
        processor.slotNoiseFloorLearned[(size_t) slot].store (true);
    }

    editortest::writeScreenshotsAt100And200 ([&processor] (int preset) -> std::unique_ptr<juce::Component>
    {
        processor.uiScalePreset = preset;
        auto editor = std::make_unique<VelmoraautosamplerAudioProcessorEditor> (processor);

        // Two hits, the second 0.4 s after the first, then room noise: the ring holds the last 0.96 s.
        auto input = capturetest::silence (8, 48000);
        const auto hit = fixtures::makeDecayingNoiseBurst (1, 14000, 48000.0, 0.9f, 0.08);
        fixtures::mixInto (input, hit, 4000);
        fixtures::mixInto (input, hit, 23000);
        juce::Random noise (7);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.addSample (0, i, 0.004f * (noise.nextFloat() - 0.5f));
        capturetest::run (processor, input);
        return editor;
    }, "pendrel-main", VelmoraautosamplerAudioProcessorEditor::designWidth);
}

// The take matrix while listening: 23 takes of a mono and a stereo slot, the pulsing target on the next cell, the
// armed frame, a cell just previewed (its take playing in the header display) and the help hint over it.
TEST (Screenshots, PendrelMatrix)
{
    VelmoraautosamplerAudioProcessor processor;
    capturetest::prepare (processor, 48000.0, 4);
    processor.setCaptureSlotInput (1, 1, true);
    processor.captureSlots[1].name = "SNARE";
    processor.captureSlots[1].outputGainDb.store (-9.0f);

    for (int i = 0; i < 23; ++i)
    {
        const auto peak = 0.04f * std::pow (1.16f, (float) i);
        capturetest::addTake (processor, peak, peak * 0.3f, i, { 1, 2, 0, 0, 0 }, 9600, [i, peak] (juce::AudioBuffer<float>& audio)
        {
            const auto hit = fixtures::makeDecayingNoiseBurst (1, 9600, 48000.0, peak, 0.04, i + 1);
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                audio.copyFrom (channel, 0, hit, 0, 0, 9600);
        });
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        processor.slotNoiseFloorDb[(size_t) slot].store (-58.2f);
        processor.slotNoiseFloorLearned[(size_t) slot].store (true);
    }

    FakeEditorEnvironment environment;
    environment.nowMs = 0.5 * juce::MathConstants<double>::pi / 0.0065;   // the target at the top of its pulse

    editortest::writeScreenshotsAt100And200 ([&] (int preset) -> std::unique_ptr<juce::Component>
    {
        processor.uiScalePreset = preset;
        auto editor = std::make_unique<VelmoraautosamplerAudioProcessorEditor> (processor);
        editor->listenButton.setToggleState (true, juce::dontSendNotification);
        editor->handleListenClicked();
        EXPECT_TRUE (processor.captureArmed.load());

        // Column 2, row 2 auditioned a moment ago; the mouse rests on it with help on.
        const auto cell = editor->getCellBounds (editor->matrixBounds, 1, 1).getCentre();
        EXPECT_TRUE (editor->previewMatrixCellAt (cell, true));
        capturetest::run (processor, capturetest::silence (4, 6000));
        editor->helpButton.setToggleState (true, juce::dontSendNotification);
        editor->handleHelpButtonClicked();
        environment.moveMouseTo (*editor, cell * VelmoraautosamplerAudioProcessorEditor::scaleForPreset (preset));
        return editor;
    }, "pendrel-matrix", VelmoraautosamplerAudioProcessorEditor::designWidth);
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
