/*
 * Tests for exporting captured takes as WAV files through the processor's exportSamplesToFolder,
 * mostly by way of the fixture's exportTo, which fills the fixture's message and summary. Each
 * test sets the routing, the matrix size, slot names and gains, stores takes with addTake or a
 * hand-built CapturedSample, exports, and then checks the return value, the message, the summary
 * counts and the hasUnexportedSamples flag. It also checks the file tree under the chosen folder,
 * and decodes the files with readWav to compare them with testSignal. Files follow the pattern
 * base_slot_vNN_rrNN.wav inside one folder per slot. The later cases cover hostile names, length
 * limits, names that clash, and folders or files that cannot be written.
 */
#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "FileSizeLimit.h"

#include <limits>
#include <regex>
#include <set>

using namespace exporttest;

// Cells fill softest first, column by column, so in this 2 by 2 matrix the softest take 1 sits at
// v01_rr01, take 2 at v01_rr02 and the loudest take 0 at v02_rr01.
TEST_F (ExportTest, WritesOneFolderPerSlotAndTaggedTwentyFourBitFilesAtTheTakeRate)
{
    useTwoSlots();
    processor.setMatrixDimensions (2, 2);
    addTake (0.5f, 48000.0);   // take 0: loudest of three, column 1 row 0
    addTake (0.1f, 48000.0);   // take 1: softest, column 0 row 0
    addTake (0.3f, 96000.0);   // take 2: column 0 row 1

    EXPECT_TRUE (exportTo (chosen()));
    // Three filled cells times two routed slots gives six files, and all six written clears the
    // unexported flag.
    EXPECT_EQ (message, "Exported 6 / 6 WAV files");
    EXPECT_EQ (summary.filesWritten, 6);
    EXPECT_EQ (summary.filesAttempted, 6);
    EXPECT_EQ (summary.cellsExported, 3);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());

    EXPECT_EQ (filesBelow (chosen()), juce::StringArray ({ "KICK", "KICK/Kit_KICK_v01_rr01.wav",
                                                          "KICK/Kit_KICK_v01_rr02.wav", "KICK/Kit_KICK_v02_rr01.wav",
                                                          "Snare Top", "Snare Top/Kit_Snare Top_v01_rr01.wav",
                                                          "Snare Top/Kit_Snare Top_v01_rr02.wav",
                                                          "Snare Top/Kit_Snare Top_v02_rr01.wav" }));

    // KICK carries two take channels starting at channel 0, and Snare Top one channel at take
    // channel 2. Each file keeps its own take's rate, so take 2 is written at 96000.
    struct Expected { const char* path; int take; int channels; int firstChannel; double rate; };
    const Expected expected[] = {
        { "KICK/Kit_KICK_v01_rr01.wav", 1, 2, 0, 48000.0 },
        { "KICK/Kit_KICK_v01_rr02.wav", 2, 2, 0, 96000.0 },
        { "KICK/Kit_KICK_v02_rr01.wav", 0, 2, 0, 48000.0 },
        { "Snare Top/Kit_Snare Top_v01_rr01.wav", 1, 1, 2, 48000.0 },
        { "Snare Top/Kit_Snare Top_v01_rr02.wav", 2, 1, 2, 96000.0 },
        { "Snare Top/Kit_Snare Top_v02_rr01.wav", 0, 1, 2, 48000.0 },
    };

    for (const auto& file : expected)
    {
        SCOPED_TRACE (file.path);
        const auto wav = readWav (chosen().getChildFile (file.path));
        ASSERT_TRUE (wav.ok);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.channels, file.channels);
        EXPECT_EQ (wav.sampleRate, file.rate);
        // The file holds every frame of the take and nothing is trimmed on export.
        ASSERT_EQ (wav.audio.getNumSamples(), takeLength);

        // A tolerance of 1e-6 is wider than one 24-bit step, which is about 1.2e-7, so only the
        // quantisation may differ.
        for (int channel = 0; channel < file.channels; ++channel)
            for (int i = 0; i < takeLength; ++i)
                ASSERT_NEAR (wav.audio.getSample (channel, i), testSignal (file.take, file.firstChannel + channel, i),
                             1.0e-6f) << "channel " << channel << " sample " << i;
    }
}

TEST_F (ExportTest, NamesCarryTagsThatReadBackAsTheirCell)
{
    // Twelve columns by five rows gives sixty cells, exactly one for each of the sixty takes
    // below.
    processor.setMatrixDimensions (12, 5);

    // Loudness rises with the take index, so the take index also gives the take's cell.
    for (int take = 0; take < 60; ++take)
        addTake (0.01f + 0.01f * (float) take, 48000.0, 16);

    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 60 / 60 WAV files");

    // The plug-in reads the velocity column after "_v" and the round robin after "_rr".
    const std::regex tags (R"(^Kit_SLOT1_v(\d\d)_rr(\d\d)\.wav$)");
    std::set<std::pair<int, int>> cells;

    for (const auto& entry : juce::RangedDirectoryIterator (chosen().getChildFile ("SLOT1"), false, "*.wav"))
    {
        std::smatch match;
        const auto name = entry.getFile().getFileName().toStdString();
        ASSERT_TRUE (std::regex_match (name, match, tags)) << name;
        // Tags are 1-based, so the _v number less one is the column and the _rr number less one is
        // the row.
        const auto column = std::stoi (match[1]) - 1;
        const auto row = std::stoi (match[2]) - 1;
        cells.insert ({ column, row });

        // Softest first, column by column: take t sits at column t / 5, row t % 5.
        const auto wav = readWav (entry.getFile());
        // For example, v03_rr02 gives column 2 and row 1, which is take 11.
        const auto take = column * 5 + row;
        EXPECT_NEAR (wav.audio.getSample (0, 3), testSignal (take, 0, 3), 1.0e-6f) << name;
    }

    // Sixty distinct tag pairs show that no cell was written twice and none was skipped.
    EXPECT_EQ (cells.size(), 60u);
    // The highest tags are still padded to two digits.
    EXPECT_TRUE (chosen().getChildFile ("SLOT1/Kit_SLOT1_v12_rr05.wav").existsAsFile());
}

TEST_F (ExportTest, OneByOneMatrixGivesOnlyTheFirstTags)
{
    processor.setMatrixDimensions (1, 1);
    addTake (0.2f);

    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (filesBelow (chosen()), juce::StringArray ({ "SLOT1", "SLOT1/Kit_SLOT1_v01_rr01.wav" }));
}

TEST_F (ExportTest, SlotGainScalesTheSamplesAndFullScaleClips)
{
    // A gain of -6 dB gives a factor of 10^(-0.3), about 0.501, applied to every exported sample.
    processor.captureSlots[0].outputGainDb = -6.0f;
    addTake (0.2f);

    ASSERT_TRUE (exportTo (chosen()));
    auto wav = readWav (chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav"));
    ASSERT_TRUE (wav.ok);
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_NEAR (gain, 0.501f, 0.001f);

    for (int i = 0; i < takeLength; ++i)
        ASSERT_NEAR (wav.audio.getSample (0, i), testSignal (0, 0, i) * gain, 1.0e-6f) << i;

    // A take beyond full scale at 0 dB: the file holds full scale, with the sign kept.
    processor.captureSlots[0].outputGainDb = 0.0f;
    // The stored take is changed after capture, so the export reads the current audio. Values of
    // 1.7 and -2.5 must come out as 1 and -1.
    changeTakeAudio (0, [] (juce::AudioBuffer<float>& audio)
    {
        audio.setSample (0, 10, 1.7f);
        audio.setSample (0, 11, -2.5f);
    });

    ASSERT_TRUE (exportTo (chosen()));
    wav = readWav (chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav"));
    EXPECT_NEAR (wav.audio.getSample (0, 10), 1.0f, 1.0e-6f);
    EXPECT_NEAR (wav.audio.getSample (0, 11), -1.0f, 1.0e-6f);
    // Clipping touches only the samples that are out of range, so the neighbouring frame is
    // unchanged.
    EXPECT_NEAR (wav.audio.getSample (0, 12), testSignal (0, 0, 12), 1.0e-6f);
}

TEST_F (ExportTest, FileWhoseGainIsNoNumberIsNotCountedAsWritten)
{
    // Such a gain would write silence under the cell's name and report it as exported.
    for (const auto gainDb : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (gainDb);
        Processor fresh;
        fresh.prepareToPlay (48000.0, 256);
        // Slot 0 is a healthy stereo slot and slot 2 a mono slot carrying the bad gain, so one of
        // the two files fails.
        fresh.setCaptureSlotInput (0, 0, true);
        fresh.setCaptureSlotInput (2, 4, false);
        fresh.captureSlots[2].outputGainDb = gainDb;
        addRoutedTake (fresh, 0.2f);

        // The isnan flag names the folder, gain1 for NaN and gain0 for infinity, so the two runs
        // never share a folder.
        const auto folder = temp / ("gain" + juce::String ((int) std::isnan (gainDb)));
        juce::String text;
        Processor::ExportSummary counts;
        // The export returns false, reports 1 of 2, keeps the flag set, and leaves no file at all
        // for the bad slot.
        EXPECT_FALSE (fresh.exportSamplesToFolder (folder, "Kit", false, text, &counts));
        EXPECT_EQ (text, "Exported 1 / 2 WAV files");
        EXPECT_EQ (counts.filesWritten, 1);
        EXPECT_EQ (counts.filesAttempted, 2);
        EXPECT_TRUE (fresh.hasUnexportedSamples.load());
        EXPECT_TRUE (folder.getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav").existsAsFile());
        EXPECT_FALSE (folder.getChildFile ("SLOT3/Kit_SLOT3_v01_rr01.wav").exists());
    }
}

TEST_F (ExportTest, TakeMarkedSilentIsWrittenAsSilence)
{
    processor.captureSlots[0].outputGainDb = -12.0f;
    addTake (0.2f);
    // The take is cleared after capture while a gain of -12 dB is set, and the file still holds
    // the full length, all zero.
    changeTakeAudio (0, [] (juce::AudioBuffer<float>& audio) { audio.clear(); });

    ASSERT_TRUE (exportTo (chosen()));
    const auto wav = readWav (chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav"));
    ASSERT_TRUE (wav.ok);
    EXPECT_EQ (wav.audio.getNumSamples(), takeLength);
    EXPECT_EQ (wav.audio.getMagnitude (0, 0, takeLength), 0.0f);
}

TEST_F (ExportTest, TakeWithoutARateUsesTheDeviceRate)
{
    processor.prepareToPlay (88200.0, 256);
    // A take rate of 0 makes the export use the 88200 given to prepareToPlay.
    addTake (0.2f, 0.0);

    ASSERT_TRUE (exportTo (chosen()));
    EXPECT_EQ (readWav (chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav")).sampleRate, 88200.0);
}

TEST_F (ExportTest, BaseNameIsLegalisedAndFallsBackWhenEmpty)
{
    addTake (0.2f);

    struct Case { const char* base; const char* file; };
    // Empty or blank bases fall back to autosample, illegal characters are dropped, outer spaces
    // are trimmed, a tilde is kept literally, and leading dots are stripped even when they are
    // separated by spaces.
    const Case cases[] = {
        { "  ", "SLOT1/autosample_SLOT1_v01_rr01.wav" },
        { "", "SLOT1/autosample_SLOT1_v01_rr01.wav" },
        { " Kit:1? ", "SLOT1/Kit1_SLOT1_v01_rr01.wav" },
        { "Drum Kit", "SLOT1/Drum Kit_SLOT1_v01_rr01.wav" },
        // Read literally, never as a home folder or a parent folder.
        { "~", "SLOT1/~_SLOT1_v01_rr01.wav" },
        // Leading dots would hide the files: they go, and a name left empty falls back.
        { "..", "SLOT1/autosample_SLOT1_v01_rr01.wav" },
        { ". .Kit", "SLOT1/Kit_SLOT1_v01_rr01.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.base);
        // The pointer difference is the case index, which gives each case its own output folder.
        const auto folder = temp / ("out" + juce::String (&c - cases));
        EXPECT_TRUE (exportTo (folder, c.base));
        EXPECT_EQ (filesBelow (folder), juce::StringArray ({ "SLOT1", c.file }));
    }
}

TEST_F (ExportTest, SlotNamesAreLegalisedAndUnusableNamesTakeTheDefault)
{
    // A temporary home folder lets the test see any file that a name like "~" would wrongly place
    // under home.
    fixtures::ScopedTempHome home;
    const auto homeBefore = filesBelow (home.get());

    struct Case { const char* name; int slot; const char* folder; };
    // A name that legalises to nothing usable falls back to SLOT plus the slot number counted from
    // one, so slot 2 gives SLOT3. Leading dots and path pieces are removed instead of being
    // followed.
    const Case cases[] = {
        { "Kick In", 0, "Kick In" },
        { "  Kick  ", 0, "Kick" },
        { "a/b", 0, "ab" },
        { "Sn:are?", 0, "Snare" },
        { "", 0, "SLOT1" },
        { "   ", 2, "SLOT3" },
        { ":?*", 2, "SLOT3" },
        { "..", 0, "SLOT1" },
        { ".", 0, "SLOT1" },
        { "...", 1, "SLOT2" },
        { "/..", 0, "SLOT1" },
        { "..\\", 0, "SLOT1" },
        { ". .", 0, "SLOT1" },
        { ".hidden", 0, "hidden" },
        { "~", 0, "SLOT1" },
        { "~x", 3, "SLOT4" },
        { "~/x", 0, "SLOT1" },
        { "../../escape", 0, "escape" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("name \"") + c.name + "\"");
        Processor fresh;
        fresh.prepareToPlay (48000.0, 256);
        fresh.setCaptureSlotInput (0, -1, false);
        fresh.setCaptureSlotInput (c.slot, 0, false);
        fresh.captureSlots[(size_t) c.slot].name = c.name;

        // A hand-built take of 32 silent mono frames. Its names come from the routing snapshot
        // taken now, so the case's name is the one exported, and only the case's slot maps to take
        // channel 0.
        Processor::CapturedSample take;
        take.audio.setSize (1, 32);
        take.audio.clear();
        take.slotNames = fresh.getCaptureRoutingSnapshot().slotName;
        take.channelStart[(size_t) c.slot] = 0;
        take.channelCount[(size_t) c.slot] = 1;
        take.peak = 0.5f;
        take.sampleRate = 48000.0;
        capturetest::storeTake (fresh, std::move (take));

        // The chosen folder sits alone inside `parent`: nothing may appear beside it or in the home folder.
        const auto parent = temp / ("case" + juce::String (&c - cases));
        const auto folder = parent.getChildFile ("Kit");
        juce::String text;
        EXPECT_TRUE (fresh.exportSamplesToFolder (folder, "Kit", false, text, nullptr));
        EXPECT_EQ (text, "Exported 1 / 1 WAV files");

        const juce::String expectedFolder (c.folder);
        juce::StringArray expectedFiles;
        expectedFiles.add ("Kit");
        expectedFiles.add ("Kit/" + expectedFolder);
        expectedFiles.add ("Kit/" + expectedFolder + "/Kit_" + expectedFolder + "_v01_rr01.wav");
        EXPECT_EQ (filesBelow (parent), expectedFiles);
        // The home folder must look exactly as it did before the export.
        EXPECT_EQ (filesBelow (home.get()), homeBefore);
    }

    // Nothing beside the case folders inside the temporary folder either.
    for (const auto& entry : juce::RangedDirectoryIterator (temp.get(), false, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE (entry.getFile().getFileName().startsWith ("case")) << entry.getFile().getFullPathName();
}

TEST_F (ExportTest, HostileNamesStayVisibleInsideTheFolderAndWithinTheNameLengthLimit)
{
    // The repeats count characters, while the limits below count UTF-8 bytes.
    const auto times = [] (const char* utf8, int count) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), count); };
    const auto* const drum = "\xf0\x9f\xa5\x81";   // four bytes in UTF-8
    const auto* const accented = "\xc3\xa9";         // two bytes

    // Base and two slot names, and the base and folder names they must give. JUCE's legal names keep at most
    // 128 characters; file and folder names must fit in 255 bytes with the tag suffix kept whole.
    struct Case { juce::String base, first, second, expectedBase, expectedFirst, expectedSecond; };
    // The name limits are worked out here with the file suffix "_v01_rr01.wav", which is 13 bytes.
    // Accented times 118 is 236 bytes, and 236 + 1 + 5 (SNARE) + 13 makes 255. For a and b, 120 +
    // 1 + 121 + 13 makes 255. For the drum, 30 drums are 120 bytes, and 120 + 1 + 120 + 13 makes
    // 254, since a fifth byte will not fit. Kit with 59 drums makes 3 + 1 + 236 + 13 = 253, while
    // a sixtieth drum would reach 257. The last case needs the clash suffix, so C times 115 plus
    // "_SLOT2" is 121 characters.
    const Case cases[] {
        { "../../outside", "..hidden", "/.x", "outside", "hidden", "x" },
        { "...", "....", ". . .", "autosample", "SLOT1", "SLOT2" },
        { ". ./..Kit", " .Snare", "~/.x", "Kit", "Snare", "SLOT2" },
        // Only the base is too long: it keeps what the longest folder name leaves.
        { times (accented, 300), "KICK", "SNARE", times (accented, 118), "KICK", "SNARE" },
        // Both too long: the base keeps its share, the folder names the rest.
        { times ("a", 300), times ("b", 300), "SNARE", times ("a", 120), times ("b", 121), "SNARE" },
        { times (drum, 70), times (drum, 70), "SNARE", times (drum, 30), times (drum, 30), "SNARE" },
        // Only a slot name is too long.
        { "Kit", times (drum, 70), "SNARE", "Kit", times (drum, 59), "SNARE" },
        { "Kit", times (accented, 200), "SNARE", "Kit", times (accented, 119), "SNARE" },
        // Names alike after shortening: the suffix replaces the end of the name instead of passing the limit.
        { times ("a", 300), times ("c", 300), times ("C", 300), times ("a", 120), times ("c", 121), times ("C", 115) + "_SLOT2" },
    };

    for (const auto& c : cases)
    {
        const auto number = (int) (&c - cases);
        SCOPED_TRACE (number);
        Processor fresh;
        useTwoNamedSlots (fresh, c.first, c.second);
        addRoutedTake (fresh, 0.5f);

        const auto parent = temp / ("names" + juce::String (number));
        juce::String text;
        EXPECT_TRUE (fresh.exportSamplesToFolder (parent.getChildFile ("Kit"), c.base, false, text, nullptr));
        EXPECT_EQ (text, "Exported 2 / 2 WAV files");

        juce::StringArray expected;
        const juce::String folders[] { c.expectedFirst, c.expectedSecond };
        expected.add ("Kit");

        for (const auto& folder : folders)
        {
            expected.add ("Kit/" + folder);
            expected.add ("Kit/" + folder + "/" + c.expectedBase + "_" + folder + "_v01_rr01.wav");
        }

        // The order of the folders depends on the names, so the expected list is sorted
        // case-sensitively before it is compared.
        expected.sort (false);
        EXPECT_EQ (filesBelow (parent), expected);

        // The walk is recursive, so every folder and file name is checked to be visible and to fit
        // in 255 bytes.
        for (const auto& entry : juce::RangedDirectoryIterator (parent, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();
            EXPECT_FALSE (name.startsWithChar ('.')) << name;
            EXPECT_LE (name.getNumBytesAsUTF8(), 255u) << name;
        }

        for (int slot = 0; slot < 2; ++slot)
        {
            const auto& folder = folders[slot];
            const auto wav = readWav (parent.getChildFile ("Kit").getChildFile (folder)
                                          .getChildFile (c.expectedBase + "_" + folder + "_v01_rr01.wav"));
            ASSERT_TRUE (wav.ok);
            ASSERT_EQ (wav.audio.getNumSamples(), takeLength);
            // Each folder's file carries its own slot's channel of the test signal, checked at one
            // frame.
            EXPECT_NEAR (wav.audio.getSample (0, 9), testSignal (0, slot, 9), 1.0e-6f);
        }
    }

    // Nothing beside the case folders inside the temporary folder.
    for (const auto& entry : juce::RangedDirectoryIterator (temp.get(), false, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE (entry.getFile().getFileName().startsWith ("names")) << entry.getFile().getFullPathName();
}

TEST_F (ExportTest, SlotsWhoseNamesLegaliseAlikeKeepSeparateFiles)
{
    struct Case { const char* first; const char* second; const char* secondFolder; };
    // These names clash after legalising, or without regard to case, or because an empty name
    // takes the default SLOT1. The second slot then gets _SLOT2 added to its name.
    const Case cases[] = {
        { "KICK", "KI/CK", "KICK_SLOT2" },
        { "KICK", "KICK?", "KICK_SLOT2" },
        { "Kick", "KICK", "KICK_SLOT2" },
        { "", "SLOT1", "SLOT1_SLOT2" },
        // A name ending in a tag prefix: the suffix must not turn into a velocity tag.
        { "Tom_v", "Tom_v", "Tom_v_SLOT2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " / " + c.second);
        Processor fresh;
        useTwoNamedSlots (fresh, c.first, c.second);

        const auto routing = fresh.getCaptureRoutingSnapshot();
        Processor::CapturedSample take;
        // The two channels hold different constants, so reading back either file shows which
        // slot's channel it holds.
        take.audio.setSize (2, 16);
        for (int i = 0; i < 16; ++i)
        {
            take.audio.setSample (0, i, 0.25f);
            take.audio.setSample (1, i, -0.5f);
        }
        take.slotNames = routing.slotName;
        take.channelStart = routing.channelStart;
        take.channelCount = routing.channelCount;
        take.peak = 0.5f;
        take.sampleRate = 48000.0;
        capturetest::storeTake (fresh, std::move (take));

        const auto folder = temp / ("case" + juce::String (&c - cases));
        juce::String text;
        EXPECT_TRUE (fresh.exportSamplesToFolder (folder, "Kit", false, text, nullptr));
        EXPECT_EQ (text, "Exported 2 / 2 WAV files");

        // The first slot's folder is its legal name, or SLOT1 when legalising leaves nothing.
        const auto firstFolder = juce::File::createLegalFileName (juce::String (c.first)).isEmpty()
                                   ? juce::String ("SLOT1") : juce::File::createLegalFileName (c.first);
        const auto firstFile = folder.getChildFile (firstFolder).getChildFile ("Kit_" + firstFolder + "_v01_rr01.wav");
        const juce::String secondFolder (c.secondFolder);
        const auto secondFile = folder.getChildFile (secondFolder).getChildFile ("Kit_" + secondFolder + "_v01_rr01.wav");

        const auto first = readWav (firstFile);
        const auto second = readWav (secondFile);
        ASSERT_TRUE (first.ok);
        ASSERT_TRUE (second.ok);
        EXPECT_NEAR (first.audio.getSample (0, 5), 0.25f, 1.0e-6f);
        EXPECT_NEAR (second.audio.getSample (0, 5), -0.5f, 1.0e-6f);

        // The velocity tag of the second file is still its cell's.
        EXPECT_TRUE (secondFile.getFileNameWithoutExtension().endsWith ("_v01_rr01"));
    }
}

TEST_F (ExportTest, NoFilledCellReportsNothingToExportAndTouchesNoFile)
{
    // Without any takes nothing is attempted and the chosen folder is never created.
    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (message, "No samples to export");
    EXPECT_EQ (summary.filesWritten, 0);
    EXPECT_EQ (summary.filesAttempted, 0);
    EXPECT_EQ (summary.cellsExported, 0);
    EXPECT_FALSE (chosen().exists());

    // Without a summary the message is still given.
    message.clear();
    EXPECT_FALSE (processor.exportSamplesToFolder (chosen(), "Kit", false, message, nullptr));
    EXPECT_EQ (message, "No samples to export");
}

TEST_F (ExportTest, FolderThatCannotBeCreatedReportsItAndKeepsTheFlag)
{
    addTake (0.2f);
    const auto blocker = temp / "not-a-folder";
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    // Both a plain file at the chosen path and a path beneath that file fail the same way, and the
    // blocking file keeps its text.
    for (const auto& folder : { blocker, blocker.getChildFile ("Kit") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        EXPECT_FALSE (exportTo (folder));
        EXPECT_EQ (message, "Cannot create output folder");
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_EQ (summary.filesAttempted, 0);
        EXPECT_EQ (summary.cellsExported, 0);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
    }

    EXPECT_EQ (blocker.loadFileAsString(), "a file where the folder should be");
}

TEST_F (ExportTest, ExistingFolderIsUsedAndUnnamedFilesAreLeftAlone)
{
    addTake (0.2f);
    // A folder that already exists is reused, and files in it that do not match the export's names
    // are not touched.
    ASSERT_TRUE (chosen().getChildFile ("SLOT1").createDirectory().wasOk());
    const auto unrelated = chosen().getChildFile ("SLOT1/notes.txt");
    ASSERT_TRUE (unrelated.replaceWithText ("keep me"));

    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (unrelated.loadFileAsString(), "keep me");
}

TEST_F (ExportTest, DisabledSlotsAreExportedOnlyWhenAskedAndUnroutedSlotsNever)
{
    useTwoSlots();
    addTake (0.2f);

    // Disabled after capture; slot 1 gets an input now but was not routed when the take was captured.
    processor.toggleCaptureSlotEnabled (2);
    processor.setCaptureSlotInput (1, 6, false);
    ASSERT_TRUE (processor.hasDisabledSlotsWithSamples());

    EXPECT_TRUE (exportTo (temp / "active"));
    EXPECT_EQ (message, "Exported 1 / 1 WAV files");
    EXPECT_EQ (filesBelow (temp / "active"), juce::StringArray ({ "KICK", "KICK/Kit_KICK_v01_rr01.wav" }));
    // The disabled slot still holds unwritten audio, so the flag stays set until the export that
    // includes it.
    EXPECT_TRUE (processor.hasUnexportedSamples.load()) << "the left-out slot's audio is still guarded";

    EXPECT_TRUE (exportTo (temp / "all", "Kit", true));
    EXPECT_EQ (message, "Exported 2 / 2 WAV files");
    EXPECT_EQ (filesBelow (temp / "all"), juce::StringArray ({ "KICK", "KICK/Kit_KICK_v01_rr01.wav", "Snare Top",
                                                              "Snare Top/Kit_Snare Top_v01_rr01.wav" }));
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, EveryEligibleSlotFilteredOutExportsNothingAndKeepsTheFlag)
{
    addTake (0.2f);
    // With the only slot disabled the cell counts as found but no file is attempted, which gives a
    // message of its own.
    processor.toggleCaptureSlotEnabled (0);

    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (message, "No slots to export");
    EXPECT_EQ (summary.filesAttempted, 0);
    EXPECT_EQ (summary.cellsExported, 1);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    EXPECT_FALSE (chosen().exists()) << "no folder is made for nothing";
}

TEST_F (ExportTest, RenamingASlotAfterCaptureKeepsTheFolderOfEarlierTakes)
{
    processor.setMatrixDimensions (2, 1);
    // Each take keeps the name in force when it was stored. The softer OLD take lands at v01 and
    // the NEW one at v02.
    processor.captureSlots[0].name = "OLD";
    addTake (0.1f);
    processor.captureSlots[0].name = "NEW";
    addTake (0.2f);

    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (filesBelow (chosen()), juce::StringArray ({ "NEW", "NEW/Kit_NEW_v02_rr01.wav", "OLD",
                                                          "OLD/Kit_OLD_v01_rr01.wav" }));
}

TEST_F (ExportTest, ReExportReplacesFilesInsteadOfAppending)
{
    addTake (0.2f);
    ASSERT_TRUE (exportTo (chosen()));
    const auto file = chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav");
    const auto firstSize = file.getSize();

    // A gain of -20 dB is a factor of 0.1. The same length at 24 bits gives the same size, which
    // shows the file was replaced and not appended to.
    processor.captureSlots[0].outputGainDb = -20.0f;
    ASSERT_TRUE (exportTo (chosen()));
    EXPECT_EQ (file.getSize(), firstSize);

    const auto wav = readWav (file);
    EXPECT_EQ (wav.audio.getNumSamples(), takeLength);
    EXPECT_NEAR (wav.audio.getSample (0, 7), testSignal (0, 0, 7) * 0.1f, 1.0e-6f);

    // Only the named file remains: no temporary file is left beside it.
    int entries = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (chosen().getChildFile ("SLOT1"), false, "*", juce::File::findFiles))
        entries += entry.getFile().exists() ? 1 : 0;
    EXPECT_EQ (entries, 1);
}

TEST_F (ExportTest, FileThatCannotBeReplacedKeepsTheOldOneAndTheFlag)
{
    useTwoSlots();
    addTake (0.2f);

    // A folder in the way of one file: it cannot be replaced by a file.
    const auto blocked = chosen().getChildFile ("KICK/Kit_KICK_v01_rr01.wav");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("old take").replaceWithText ("old"));

    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 1 / 2 WAV files");
    EXPECT_EQ (summary.filesWritten, 1);
    EXPECT_EQ (summary.filesAttempted, 2);
    EXPECT_EQ (summary.cellsExported, 1);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    EXPECT_EQ (blocked.getChildFile ("old take").loadFileAsString(), "old");
    EXPECT_TRUE (chosen().getChildFile ("Snare Top/Kit_Snare Top_v01_rr01.wav").existsAsFile());

    int kickEntries = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (chosen().getChildFile ("KICK"), false, "*",
                                                            juce::File::findFilesAndDirectories))
        kickEntries += entry.getFile().exists() ? 1 : 0;
    // Only the blocking folder remains in KICK.
    EXPECT_EQ (kickEntries, 1) << "a temporary file was left behind";
}

TEST_F (ExportTest, SlotFolderThatCannotBeCreatedSkipsItsFilesAndKeepsTheFlag)
{
    useTwoSlots();
    processor.setMatrixDimensions (2, 1);
    addTake (0.1f);
    addTake (0.2f);
    ASSERT_TRUE (chosen().createDirectory().wasOk());
    // A plain file where the Snare Top folder belongs skips both of that slot's files, so 2 of the
    // 4 are written.
    ASSERT_TRUE (chosen().getChildFile ("Snare Top").replaceWithText ("in the way"));

    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 2 / 4 WAV files");
    EXPECT_EQ (summary.filesWritten, 2);
    EXPECT_EQ (summary.filesAttempted, 4);
    EXPECT_EQ (summary.cellsExported, 2);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    EXPECT_EQ (chosen().getChildFile ("Snare Top").loadFileAsString(), "in the way");

    // Once the way is clear the same takes export completely and the session counts as exported.
    ASSERT_TRUE (chosen().getChildFile ("Snare Top").deleteFile());
    // Once the blocking file is gone, a second export of the same takes completes and clears the
    // flag.
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 4 / 4 WAV files");
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, TakesWithoutACellKeepTheFlag)
{
    // Two takes in a one-cell matrix: the louder one is stored but not placed, so it is not exported.
    processor.setMatrixDimensions (1, 1);
    addTake (0.1f);
    addTake (0.2f);

    // The message counts only the placed cell, so the export reports success while the unplaced
    // take keeps the flag set.
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 1 / 1 WAV files");
    EXPECT_EQ (summary.cellsExported, 1);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    // Made large enough to place both, the matrix exports them all.
    processor.setMatrixDimensions (2, 1);
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 2 / 2 WAV files");
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, TakeWhoseSlotsWereAllLeftOutKeepsTheFlag)
{
    processor.setMatrixDimensions (2, 1);
    addTake (0.1f);                               // slot 0 only
    processor.setCaptureSlotInput (2, 4, false);
    addTake (0.2f);                               // slots 0 and 2
    processor.toggleCaptureSlotEnabled (0);

    // The first take has nothing left to write: the export is complete, but that take was never exported.
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 1 / 1 WAV files");
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    EXPECT_TRUE (exportTo (chosen(), "Kit", true));
    EXPECT_EQ (message, "Exported 3 / 3 WAV files");
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, AFileCutShortByAFullDiskIsNotCountedAsWritten)
{
    // One mono take: the finished file holds the header and 480 x 3 bytes; the disk takes all but its last 12.
    addTake (0.2f);
    // Each mono frame takes three bytes at 24 bits, and the size of a first complete export gives
    // the header size by subtraction.
    const auto dataBytes = (juce::int64) takeLength * 3;
    juce::int64 headerBytes = 0;
    {
        ASSERT_TRUE (exportTo (temp / "measure"));
        headerBytes = (temp / "measure/SLOT1/Kit_SLOT1_v01_rr01.wav").getSize() - dataBytes;
        ASSERT_GT (headerBytes, 12);
        // The flag is set again so that the cut-short export below has something to keep set.
        processor.hasUnexportedSamples = true;
    }

    {
        // The limit holds only inside this scope, 12 bytes short of a complete file, so the writer
        // fails near its end.
        const fixtures::ScopedFileSizeLimit fullDisk (headerBytes + dataBytes - 12);
        EXPECT_FALSE (exportTo (chosen()));
    }

    EXPECT_EQ (message, "Exported 0 / 1 WAV files");
    EXPECT_EQ (summary.filesWritten, 0);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    EXPECT_FALSE (chosen().exists()) << "no partial file, staging folder or empty folder of its own is left";

    // With room the same export is complete.
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (chosen().getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav").getSize(), headerBytes + dataBytes);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}
