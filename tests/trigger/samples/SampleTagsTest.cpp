#include <gtest/gtest.h>

#include "PluginProcessor.h"

#include <climits>

namespace
{
    using Processor = NewProjectAudioProcessor;

    struct TagCase
    {
        const char* name; // without extension unless it says otherwise
        int velocityTag;
        int roundRobinTag;
    };
}

TEST (SampleTags, PrefixListsAreTriedInTheirOrder)
{
    EXPECT_EQ (Processor::velocityTagPrefixes(), juce::StringArray ({ "velocity", "vel", "_v", "-v", " v" }));
    EXPECT_EQ (Processor::roundRobinTagPrefixes(),
               juce::StringArray ({ "roundrobin", "round_robin", "round-robin", "rr", "_r", "-r", " r" }));
}

TEST (SampleTags, FileNamesGiveTheirTags)
{
    const TagCase cases[] {
        // No tags.
        { "Kick", -1, 0 },
        { "", -1, 0 },
        { "Groove3", -1, 0 },             // no prefix before the digit
        { "Kickv3", -1, 0 },              // "v" alone is no prefix
        { "Silver rr", -1, 0 },           // "rr" at the end, " r" followed by a letter beyond a to h
        // One tag, every prefix.
        { "Kick_V3", 3, 0 },
        { "Kick-v3", 3, 0 },
        { "Kick v3", 3, 0 },
        { "Kick_vel3", 3, 0 },
        { "Kick velocity 9", 9, 0 },
        { "snare_r3", -1, 3 },
        { "snare-r4", -1, 4 },
        { "snare r5", -1, 5 },
        { "snare rr2", -1, 2 },
        { "Snare_RoundRobin4", -1, 4 },
        { "snare_round_robin_2", -1, 2 },
        { "snare round-robin-3", -1, 3 },
        // Both, and both letter cases.
        { "Snare vel 7 rr2", 7, 2 },
        { "KICK_V03_RR02", 3, 2 },
        { "kick_v03_rr02", 3, 2 },
        { "Kick_v3_RR1", 3, 1 },
        // Leading zeros, large numbers and numbers the callers refuse.
        { "Kick_v007", 7, 0 },
        { "Kick_v00", 0, 0 },
        { "Kick_v13_rr6", 13, 6 },
        { "KICK_VELOCITY_100", 100, 0 },
        { "Kick_v99999999999", INT_MAX, 0 },
        { "_rr0", -1, 0 },                // a round-robin tag of 0 is no tag
        // Boundaries before the prefix.
        { "level5_v2", 2, 0 },            // "vel" inside a word is rejected
        { "Parrot_rr2", -1, 2 },          // "rr" inside a word is rejected, the later one counts
        { "Vel2Kit_v04", 4, 0 },          // "vel" at the start passes, but "2k" does not end the tag
        { "Ñvel3", 3, 0 },                // letters beyond ASCII separate
        // Boundaries after the digits.
        { "Tom_v12b", 12, 0 },
        { "Tom_v12h", 12, 0 },
        { "Tom_v12i", -1, 0 },
        { "Tom_v12x", -1, 0 },
        { "Tom_v12c1", -1, 0 },
        { "kick_v1a_rr2", 1, 2 },
        { "kick_v3é", 3, 0 },
        { "kick_vé3", 3, 0 },
        { "kick_v1.2", 1, 0 },
        { "Hit_V_a", 0, 0 },              // a suffix letter without digits: value 0
        { "Kick_v", -1, 0 },              // nothing after the prefix
        { "Kick_v__", -1, 0 },
        // Which occurrence wins.
        { "x_v2_velocity5", 5, 0 },       // an earlier prefix wins wherever it sits
        { "a_vx_v7", 7, 0 },              // a rejected occurrence lets the next one try
        { "_v_v5", 5, 0 },
        { "snare_rr3_r2", -1, 3 },
        { "kit_kick_v2_v01_rr01", 2, 1 }, // the first qualifying "_v" wins
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        const auto tags = Processor::parseSampleFileNameTags (name);
        EXPECT_EQ (tags.velocityTag, c.velocityTag) << c.name;
        EXPECT_EQ (tags.roundRobinTag, c.roundRobinTag) << c.name;
        EXPECT_EQ (Processor::parseSampleFileTagValue (name, Processor::velocityTagPrefixes()), c.velocityTag) << c.name;
    }
}

TEST (SampleTags, TheExtensionIsTheTextAfterTheLastDot)
{
    const TagCase cases[] {
        { "/samples/kick_v1.2.wav", 1, 0 },
        { "/samples/Kick_V3.WAV", 3, 0 },
        { "/samples/kick_rr4.flac", -1, 4 },
        { "/samples/v2_folder/kick.aif", -1, 0 },   // folder names do not count
        { "/samples/Kick_v05_rr03", 5, 3 },         // no extension at all
    };

    for (const auto& c : cases)
    {
        const auto tags = Processor::parseSampleFileTags (juce::File (c.name));
        EXPECT_EQ (tags.velocityTag, c.velocityTag) << c.name;
        EXPECT_EQ (tags.roundRobinTag, c.roundRobinTag) << c.name;
    }
}

TEST (SampleTags, RoundRobinValuesAreRawInTheParser)
{
    EXPECT_EQ (Processor::parseSampleFileTagValue ("snare_rr0", Processor::roundRobinTagPrefixes()), 0);
    EXPECT_EQ (Processor::parseSampleFileTagValue ("snare", Processor::roundRobinTagPrefixes()), -1);
    EXPECT_EQ (Processor::parseSampleFileTagValue ("snare_rr_b", Processor::roundRobinTagPrefixes()), 0);
    // Prefixes given in any case are matched in lower case.
    EXPECT_EQ (Processor::parseSampleFileTagValue ("Tom_X4", juce::StringArray ({ "_X" })), 4);
}

// The capture application exports base "_" slot "_vNN_rrNN.wav"; each name must come back as its cell.
TEST (SampleTags, ExportedNamesParseBackToTheirColumnAndRow)
{
    const char* bases[] { "Kit", "My Kit", "kit-2024", "Session.Take" };
    const char* slots[] { "SNARE", "KICK", "Tom 1", "HiHat", "Overheads" };

    for (const auto* base : bases)
        for (const auto* slot : slots)
            for (int column = 1; column <= 12; ++column)
                for (int row = 1; row <= 5; ++row)
                {
                    const auto name = juce::String (base) + "_" + slot + "_v" + juce::String (column).paddedLeft ('0', 2)
                                    + "_rr" + juce::String (row).paddedLeft ('0', 2) + ".wav";
                    const auto tags = Processor::parseSampleFileTags (juce::File ("/export/" + juce::String (slot) + "/" + name));
                    ASSERT_EQ (tags.velocityTag, column) << name;
                    ASSERT_EQ (tags.roundRobinTag, row) << name;
                }

    const auto example = Processor::parseSampleFileTags (juce::File ("/export/SNARE/Kit_SNARE_v03_rr02.wav"));
    EXPECT_EQ (example.velocityTag, 3);
    EXPECT_EQ (example.roundRobinTag, 2);
}
