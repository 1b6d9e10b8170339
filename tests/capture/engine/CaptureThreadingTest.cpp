#include "CaptureTestSupport.h"
#include "PluginEditor.h"

#include <thread>

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

// Bounded runs for the sanitizers: an audio thread captures hits while this (message) thread uses every
// operation the editor and the application use. Afterwards the takes, the matrix and the flags must agree, and
// the audio thread must never have allocated or freed (takes released by clearing, previews and exports included).
TEST (CaptureThreading, MessageThreadOperationsWhileCapturing)
{
    Processor processor;
    prepare (processor, 8000.0, 4, 32);
    processor.setCaptureSlotInput (1, 2, true);
    learnOnSilence (processor, 4);
    ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());
    arm (processor);

    // Hits every 0.3 s on all channels.
    const auto period = 2400;
    auto hits = silence (4, period * 8);
    for (int hit = 0; hit < 8; ++hit)
        for (int channel = 0; channel < 4; ++channel)
        {
            const auto burst = fixtures::makeDecayingNoiseBurst (1, 1200, 8000.0, 0.2f + 0.1f * (float) hit, 0.01, hit + 1);
            hits.copyFrom (channel, hit * period + 100, burst, 0, 0, 1200);
        }

    std::atomic<bool> stop { false };
    std::atomic<int> guardFailures { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 32);
        juce::MidiBuffer midi;
        int position = 0;
        RealtimeGuard::AllowLocks allow { &processor.samplesLock, &processor.previewLock };

        while (! stop.load())
        {
            for (int channel = 0; channel < 4; ++channel)
                buffer.copyFrom (channel, 0, hits, channel, position, 32);

            RealtimeGuard::Scope scope ("capture block");
            processor.processBlock (buffer, midi);

            if (! scope.takeViolations().empty())
                guardFailures.fetch_add (1);

            position = (position + 32) % (hits.getNumSamples() - 32);
        }
    });

    fixtures::TempFolder exports;

    Editor editor (processor);
    const auto state = processor.createStateXml();

    // Let the first take arrive before the operations start (bounded, however slow the build).
    int mostTakes = 0;

    for (int wait = 0; wait < 60000 && mostTakes == 0; ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        mostTakes = takeCount (processor);
    }

    for (int i = 0; i < 300; ++i)
    {
        arm (processor);
        editor.timerCallback();
        mostTakes = juce::jmax (mostTakes, takeCount (processor));
        processor.getCellInfoForSlot (i % 5, i % 12, i % 5);
        processor.hasRecordedSamples();
        processor.hasDisabledSlotsWithSamples();
        editor.previewMatrixCellAt ({ 170.0f, 85.0f }, true);
        // A sweep across the matrix replaces the preview cell after cell, each replaced one fading out.
        editor.previewMatrixCellAt (editor.getCellBounds (editor.matrixBounds, i % 12, (i / 12) % 5).getCentre(), false);

        if (i % 9 == 0)
            processor.setMatrixDimensions (1 + i % 12, 1 + i % 5);
        if (i % 23 == 0)
            processor.clearSamples();
        if (i % 31 == 0)
            processor.applyStateXml (*state);
        if (i % 13 == 0)
            processor.captureSlots[(size_t) (i % 2)].name = "Take " + juce::String (i);
        if (i % 17 == 0)
            processor.resetDetectorState();
        if (i % 19 == 0)
        {
            // The clear flow's CURRENT SLOT on slot 0 or 1.
            editor.selectedSlot = (i / 19) % 2;
            editor.clearSelectedSlotSamples();
        }
        if (i % 29 == 0)
            processor.outputMuted.store (! processor.outputMuted.load());
        if (i % 37 == 0)
        {
            juce::String message;
            processor.exportSamplesToFolder (exports / juce::String (i), "Kit", true, message, nullptr);
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (mostTakes, 0) << "takes were stored while all this went on";
    EXPECT_EQ (guardFailures.load(), 0) << "blocks that allocated, freed or waited";

    const std::lock_guard<std::mutex> lock (processor.samplesLock);
    EXPECT_LE (processor.capturedSamples.size(), 60u);
    EXPECT_EQ (processor.countFilledCellsLocked(), processor.filledCellCount.load());

    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 12; ++column)
        {
            const auto index = processor.cellSampleIndex[row][column];
            EXPECT_LT (index, (int) processor.capturedSamples.size());
            if (row >= processor.matrixRows.load() || column >= processor.matrixColumns.load())
            {
                EXPECT_EQ (index, -1);
            }
        }
}
