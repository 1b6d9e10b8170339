#include <gtest/gtest.h>

#include "ExfatMount.h"
#include "ExportTestSupport.h"
#include "KitSwapCutOff.h"

#include <filesystem>
#include <unistd.h>

// Which names are one entry, asked of the file system by the swap's places (engine/KitSwapPlaces.cpp) and by the
// export before it looks at its folder (engine/KitSwap.cpp): each question asked once, and no probe folder left.
namespace
{
    using namespace exporttest;

    // Every probe folder below `folder`, at any depth.
    juce::StringArray probesBelow (const juce::File& folder)
    {
        juce::StringArray probes;

        for (const auto& path : capturetest::filesBelow (folder))
            if (path.fromLastOccurrenceOf ("/", false, false).startsWith (platform::FolderHandle::caseProbePrefix))
                probes.add (path);

        return probes;
    }
}

TEST (KitSwapPlaces, OnExfatACutOffReExportOf300FilesInAnotherCaseIsFinishedAskingEachSpellingOnce)
{
    fixtures::TempFolder temp;
    const fixtures::ScopedExfatMount exfat (temp / "exfat");

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    // Five slot folders of 60 takes of one length: every file of a folder is alike in size, so only the file
    // system tells which of them another spelling is. The kit folder typed "KIT" for "Kit" (the files renamed with
    // it), or the slots retyped "SLOT1" for "Slot1"; cut off once the staged kit was whole, and halfway through
    // moving it in.
    constexpr int slots = 5, fileBytes = 256, files = slots * KitSwap::maxColumns * KitSwap::maxRows;
    const KitSwap::IsOwnBase eitherBase = [] (const juce::String& base) { return base == "Kit" || base == "KIT"; };
    struct Case { const char* typed; const char* base; const char* slotPrefix; int cutAtMove; };

    for (const auto& c : { Case { "KIT", "KIT", "Slot", 0 }, Case { "Kit", "Kit", "SLOT", files / 2 } })
    {
        SCOPED_TRACE (juce::String (c.typed) + "/" + c.slotPrefix + "1, cut after " + juce::String (c.cutAtMove) + " moves");
        const auto parent = exfat / (juce::String (c.slotPrefix) + juce::String (c.cutAtMove));
        ASSERT_TRUE (parent.createDirectory().wasOk());
        ASSERT_TRUE (kitswaptest::exportKit (parent.getChildFile ("Kit"), "Kit", "Slot", slots, fileBytes, 1, -1, eitherBase));
        ASSERT_TRUE (kitswaptest::exportKit (parent.getChildFile (c.typed), c.base, c.slotPrefix, slots, fileBytes, 2, c.cutAtMove, eitherBase));

        const auto folder = KitSwap::Folder::open (parent.getChildFile (c.typed));
        const auto probesBefore = platform::FolderHandle::caseProbesMade();
        const auto recovery = KitSwap::finishInterrupted (folder, eitherBase);
        const auto probes = (int) (platform::FolderHandle::caseProbesMade() - probesBefore);

        EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::finished);
        EXPECT_FALSE (recovery.failed);
        EXPECT_TRUE (KitSwap::hiddenFolders (folder).isEmpty());

        // The cut-off kit whole, each file under the name it was written with, in the slot folders as first made;
        // the earlier kit's files only in the leftovers folder the recovery names, and no probe folder.
        const juce::File leftovers (recovery.replacedFilesFolder);
        // (named as the folder was typed: on exFAT both spellings are the one folder)
        ASSERT_TRUE (parent.getChildFile ("Kit").getChildFile (leftovers.getFileName()).isDirectory()) << recovery.replacedFilesFolder;
        EXPECT_TRUE (leftovers.getFileName().startsWith (KitSwap::leftoversFolderPrefix));

        int earlierKept = 0;

        for (const auto& path : capturetest::filesBelow (leftovers))
            earlierKept += path.endsWith (".wav") ? 1 : 0;

        EXPECT_EQ (earlierKept, files);

        juce::StringArray expected;

        for (int slot = 1; slot <= slots; ++slot)
        {
            expected.add ("Slot" + juce::String (slot));

            for (int cell = 0; cell < KitSwap::maxColumns * KitSwap::maxRows; ++cell)
                expected.add ("Slot" + juce::String (slot) + "/"
                              + KitSwap::kitFileName (c.base, c.slotPrefix + juce::String (slot), cell % KitSwap::maxColumns, cell / KitSwap::maxColumns));
        }

        expected.sort (false);
        juce::StringArray kit;

        for (const auto& path : capturetest::filesBelow (parent.getChildFile ("Kit")))
            if (! path.startsWith (leftovers.getFileName()))
                kit.add (path);

        EXPECT_EQ (kit, expected);

        // Each file's other spelling asked once (it was one probe folder for every alike file, each listing the
        // whole folder, asked again at every step).
        EXPECT_LE (probes, files + 2 * slots) << probes << " probe folders for " << files << " files";
    }

    EXPECT_TRUE (probesBelow (exfat.get()).isEmpty()) << probesBelow (exfat.get()).joinIntoString (", ");
}

TEST_F (ExportTest, ProbeFoldersAKillLeftAreRemovedByTheNextExportAndLookAlikesStay)
{
    const auto folder = temp / "Kit";
    const juce::String prefix (platform::FolderHandle::caseProbePrefix);

    // No process runs under this number (above any process number the system gives).
    const auto gone = prefix + "99999999";
    const auto running = prefix + juce::String (::getppid()) + "-1";

    Processor earlier, next;
    useTwoNamedSlots (earlier, "KICK", "SNARE");
    addRoutedTake (earlier, 0.3f);
    useTwoNamedSlots (next, "KICK", "TOM");
    addRoutedTake (next, 0.5f);

    juce::String text;
    ASSERT_TRUE (earlier.exportSamplesToFolder (folder, "Kit", false, text, nullptr));

    // What a kill leaves of a probe at each of its steps: its folder alone, or holding the folder of the name it
    // asked about (any name, a kit file's other spelling most often); and an earlier version's, numbered without a
    // count. In the export folder (a folder's spelling asked), the user's slot folders (a file's), and SNARE, which
    // the next export drops: a probe there kept it alive for good.
    const juce::StringArray killedProbes {
        gone + "-1",
        gone + "-2/KIT_KICK_v01_rr01.wav",
        gone,
        "KICK/" + gone + "-3",
        "KICK/" + gone + "-4/KIT_KICK_v01_rr01.wav",
        "KICK/" + gone + "-5/" + juce::String::fromUTF8 ("B\xc3\x84SSE"),
        "SNARE/" + gone + "-6/Kit_snare_v01_rr01.wav",
    };

    for (const auto& path : killedProbes)
        ASSERT_TRUE (folder.getChildFile (path).createDirectory().wasOk()) << path;

    // Named like a probe, but holding what no probe makes, or one of a process that runs (it may be probing now), or
    // no folder: the user's, kept as they are with all they hold.
    const juce::StringArray usersFolders {
        gone + "-7/a", gone + "-7/b",
        gone + "-8/take/deeper",
        "KICK/" + running,
        "KICK/" + prefix + "x",
        "KICK/" + prefix + "12 copy",
    };
    const juce::StringArray usersFiles { gone + "-9/notes.txt", "KICK/" + gone + "-10/KIT_KICK_v01_rr01.wav/take.wav", gone + "-11" };

    for (const auto& path : usersFolders)
        ASSERT_TRUE (folder.getChildFile (path).createDirectory().wasOk()) << path;

    for (const auto& path : usersFiles)
        ASSERT_TRUE (folder.getChildFile (path).getParentDirectory().createDirectory().wasOk() && folder.getChildFile (path).replaceWithText (path));

    ASSERT_TRUE ((temp / "elsewhere/empty").createDirectory().wasOk());
    ASSERT_EQ (::symlink ((temp / "elsewhere").getFullPathName().toRawUTF8(), folder.getChildFile (gone + "-12").getFullPathName().toRawUTF8()), 0);
    const auto users = capturetest::snapshotBelow (folder);

    ASSERT_TRUE (next.exportSamplesToFolder (folder, "Kit", false, text, nullptr)) << text;

    const auto after = capturetest::snapshotBelow (folder);

    // Each killed probe's folder gone, with what it held.
    for (const auto& path : killedProbes)
    {
        const auto probe = path.upToFirstOccurrenceOf ("/", false, false).startsWith (prefix) ? path.upToFirstOccurrenceOf ("/", false, false)
                                                                                                 : path.upToFirstOccurrenceOf ("/", true, false)
                                                                                                       + path.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("/", false, false);
        EXPECT_EQ (after.count (probe.toStdString()), 0u) << probe;
    }

    EXPECT_FALSE (folder.getChildFile ("SNARE").exists()) << "the dropped slot folder held only the earlier kit and a probe";

    // The look-alikes exactly as they were.
    const auto isUsers = [&] (const juce::String& path)
    {
        const auto under = [&path] (const juce::String& item) { return item == path || item.startsWith (path + "/"); };
        return std::any_of (usersFolders.begin(), usersFolders.end(), under) || std::any_of (usersFiles.begin(), usersFiles.end(), under)
            || path == gone + "-12";
    };

    for (const auto& [path, what] : users)
        if (isUsers (juce::String (path)))
            EXPECT_EQ (after.count (path) != 0 ? after.at (path) : "gone", what) << path;

    EXPECT_TRUE ((temp / "elsewhere/empty").isDirectory()) << "a link named like a probe is not followed";
}
