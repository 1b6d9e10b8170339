#include "CaptureTestSupport.h"
#include "../host/ExportedKit.h"

#include <cmath>
#include <cstdlib>

using namespace capturetest;

// A synthetic recording session captured and exported the way a user makes a kit for the trigger plug-in:
// hits at four levels, two of each, on two routed slots. The level of a hit also sets its pitch, so the
// velocity column a file ends in can be heard back in what plays it. With VELMORA_SESSION_EXPORT_DIR set,
// the kit is written there and kept (ctest hands it to the plug-in's end-to-end test); otherwise into a
// temporary folder.
namespace endtoend
{
    using namespace exportedkit;

    // A decaying sine: a pitched drum hit.
    juce::AudioBuffer<float> hit (float peak, float hz, int length)
    {
        juce::AudioBuffer<float> buffer (1, length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (0, i, peak * std::exp (-(float) i / (0.03f * (float) rate))
                                        * std::sin (juce::MathConstants<float>::twoPi * hz * (float) i / (float) rate));
        return buffer;
    }
}

TEST (EndToEndSession, CapturesHitsAtRisingLevelsOnTwoSlotsAndExportsATaggedKit)
{
    using namespace endtoend;

    fixtures::TempFolder temporary;
    const auto* given = std::getenv (exportFolderVariable());
    const auto parent = given != nullptr ? juce::File (given) : temporary.get();
    const auto kit = parent.getChildFile ("Kit");
    kit.deleteRecursively();

    Processor processor;
    prepare (processor, rate, 2);
    processor.setCaptureSlotInput (0, 0, false);
    processor.setCaptureSlotInput (1, 1, false);
    processor.captureSlots[0].name = "KICK";
    processor.captureSlots[1].name = "SNARE";
    processor.setLeadCaptureSlot (0);
    processor.setMatrixDimensions (columns, rows);
    learnOnSilence (processor, 2);
    ASSERT_TRUE (processor.areActiveNoiseFloorsLearned());
    arm (processor);

    // Loud and soft hits interleaved, a second apart; the snare mic hears each stroke too.
    const int order[] { 2, 0, 3, 1, 1, 3, 0, 2 };
    const auto spacing = (int) rate;
    auto input = silence (2, spacing * ((int) std::size (order) + 1));
    for (size_t n = 0; n < std::size (order); ++n)
    {
        const auto level = order[n];
        const auto at = spacing / 2 + (int) n * spacing;
        input.copyFrom (0, at, hit (levels[level], kickHz[level], spacing / 2), 0, 0, spacing / 2);
        input.copyFrom (1, at, hit (levels[level] * 0.8f, snareHz[level], spacing / 2), 0, 0, spacing / 2);
    }
    run (processor, input, 480);
    ASSERT_EQ (takeCount (processor), columns * rows);

    juce::String message;
    Processor::ExportSummary summary;
    ASSERT_TRUE (processor.exportSamplesToFolder (kit, kit.getFileName(), false, message, &summary)) << message;
    EXPECT_EQ (message, "Exported 16 / 16 WAV files");

    // Softest takes fill the first column: each column holds one level, heard in its pitch.
    for (const auto& [slot, pitches] : { std::make_pair (juce::String ("KICK"), kickHz), std::make_pair (juce::String ("SNARE"), snareHz) })
    {
        for (int column = 0; column < columns; ++column)
        {
            for (int row = 0; row < rows; ++row)
            {
                const auto name = "Kit_" + slot + "_v" + juce::String (column + 1).paddedLeft ('0', 2) + "_rr"
                                + juce::String (row + 1).paddedLeft ('0', 2) + ".wav";
                const auto file = kit.getChildFile (slot).getChildFile (name);
                ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

                double fileRate = 0.0;
                const auto audio = fixtures::readAudioFile (file, &fileRate);
                EXPECT_EQ (fileRate, rate);
                ASSERT_EQ (audio.getNumChannels(), 1);

                // Zero crossings over the first 50 ms give the pitch.
                int crossings = 0;
                const auto window = (int) (0.05 * rate);
                for (int i = 1; i < juce::jmin (window, audio.getNumSamples()); ++i)
                    crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f) ? 1 : 0;
                const auto hz = (float) crossings / 2.0f / 0.05f;
                EXPECT_NEAR (hz, pitches[column], pitches[column] * 0.15f) << name;
            }
        }
    }
}
