#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "ExportedKit.h"
#include "HostSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The second half of the end-to-end test: the kit that the capture engine exported (its test writes it into
// VELMORA_SESSION_EXPORT_DIR, which ctest hands over) is loaded by the hosted plug-in through the state a host
// restores, by the files' tags, and hits of rising strength play samples of rising velocity columns. Each
// column of that kit was captured from hits of its own pitch, so the pitch of what plays names the column.
namespace
{
    class EndToEndKit : public ::testing::TestWithParam<const char*> {};
}

TEST_P (EndToEndKit, HitsOfRisingStrengthPlayRisingVelocityColumnsOfTheExportedKit)
{
    using namespace exportedkit;
    constexpr int blockSize = 256;

    const auto* exported = std::getenv (exportFolderVariable());
    if (exported == nullptr)
        GTEST_SKIP() << "runs after the capture engine's export (ctest test PendrelToVastrin.PlayKitInHostedPlugins)";

    const auto kickFolder = juce::File (exported).getChildFile ("Kit").getChildFile ("KICK");
    const auto files = kickFolder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), columns * rows) << kickFolder.getFullPathName();
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());

    juce::String error;
    auto plugin = host::loadPlugin (GetParam(), error);
    ASSERT_NE (plugin, nullptr) << error;
    host::Transport transport (rate);
    plugin->setPlayHead (&transport);
    plugin->setRateAndBufferSizeDetails (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    host::setPlainValue (*plugin, "detail", 1.0f);

    // The kit's files, as a host restores a project that names them, with the softest hit counting. The state is
    // taken before the instance ran, so it may not hold the detail set above yet (a host hands a value on at its next
    // run); the project holds it, as a project saved with it does.
    auto xml = host::stateXml (host::processorStateOf (*plugin));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("selectedSampleFiles", paths.joinIntoString ("\n"));
    auto* detail = xml->getChildByAttribute ("id", "detail");
    ASSERT_NE (detail, nullptr);
    detail->setAttribute ("value", 1.0);
    host::restoreProcessorState (*plugin, host::stateBlock (*xml));
    const auto latency = host::learnLatency (*plugin, blockSize);

    const auto output = host::processInBlocks (*plugin, risingHits(), { blockSize }, {}, &transport);
    plugin->setPlayHead (nullptr);
    const auto played = columnsPlayed (output, latency);

    for (int n = 0; n < numHits; ++n)
        ASSERT_GE (played[(size_t) n], 0) << "hit " << n << " played nothing";
    for (int n = 1; n < numHits; ++n)
        EXPECT_GE (played[(size_t) n], played[(size_t) n - 1]) << "hit " << n;
    EXPECT_EQ (played.front(), 0);
    EXPECT_EQ (played.back(), columns - 1);
}

INSTANTIATE_TEST_SUITE_P (Formats, EndToEndKit, ::testing::ValuesIn (host::formats));
