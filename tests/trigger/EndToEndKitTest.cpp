#include <gtest/gtest.h>

#include "../host/ExportedKit.h"
#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"

#include <cstdlib>

// The second half of the end-to-end test through the processor: the kit that the capture engine exported
// (ctest runs that half first and hands the folder over) is loaded into the active slot by its files' tags,
// and hits of rising strength play samples of rising velocity columns.
TEST (EndToEndKit, HitsOfRisingStrengthPlayRisingVelocityColumnsOfTheExportedKit)
{
    using namespace exportedkit;

    const auto* exported = std::getenv (exportFolderVariable());
    if (exported == nullptr)
        GTEST_SKIP() << "runs after the capture engine's export (ctest test PendrelToVastrin.PlayKitInTheProcessor)";

    fixtures::ScopedTempHome home;
    const auto kickFolder = juce::File (exported).getChildFile ("Kit").getChildFile ("KICK");
    const auto files = kickFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), columns * rows) << kickFolder.getFullPathName();

    NewProjectAudioProcessor processor;
    ASSERT_TRUE (ProcessorRunner::setMainLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    auto* detail = processor.parameters.getParameter ("detail");
    detail->setValueNotifyingHost (detail->convertTo0to1 (1.0f)); // the softest hit counts too
    ProcessorRunner::prepare (processor, rate, 256);

    juce::Array<juce::File> kit;
    for (const auto& file : files)
        kit.add (file);
    NewProjectAudioProcessor::SampleLoadReport report;
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot (kit, &report, kickFolder.getFullPathName())) << report.message;

    // Placed by their tags: column c holds the two takes of level c.
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            const auto cell = processor.getCellInfo (0, column, row);
            ASSERT_TRUE (cell.occupied) << column << "/" << row;
            EXPECT_TRUE (cell.file.getFileName().contains ("_v0" + juce::String (column + 1) + "_rr0" + juce::String (row + 1)))
                << cell.file.getFileName();
        }

    const auto output = ProcessorRunner::processInBlocks (processor, risingHits(), { 256 });
    const auto played = columnsPlayed (output, processor.getLatencySamples());

    for (int n = 0; n < numHits; ++n)
        ASSERT_GE (played[(size_t) n], 0) << "hit " << n << " played nothing";
    for (int n = 1; n < numHits; ++n)
        EXPECT_GE (played[(size_t) n], played[(size_t) n - 1]) << "hit " << n;
    EXPECT_EQ (played.front(), 0);
    EXPECT_EQ (played.back(), columns - 1);
}
