#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "ExfatMount.h"
#include "FullDisk.h"
#include "MemoryLimit.h"
#include "engine/KitSwapContent.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

// The export replacing an earlier kit in its folder as a whole, and the next export finishing, undoing or setting
// aside what a cut-off one left (engine/KitSwap*.cpp), driven through the export. The cases keep the export's
// fixture and its name.
using namespace exporttest;

namespace
{
    using capturetest::journalWrite;
    using capturetest::Killed;
    using capturetest::ScopedSwapObserver;

    // A session of two named slots (as `useTwoNamedSlots` sets them) with a take in every cell of a `columns` x
    // `rows` matrix, the first slot at `firstGainDb`.
    void useTwoSlotSession (Processor& session, const juce::String& first, const juce::String& second, int columns,
                            int rows, float firstGainDb = 0.0f)
    {
        useTwoNamedSlots (session, first, second);
        session.captureSlots[0].outputGainDb = firstGainDb;
        session.setMatrixDimensions (columns, rows);

        for (int take = 0; take < columns * rows; ++take)
            addRoutedTake (session, 0.1f * (float) (take + 1));
    }

    // The export after the earlier and the cut-off one: slots HAT and SNARE, SNARE without an input, one take.
    void useNextSession (Processor& next)
    {
        useTwoNamedSlots (next, "HAT", "SNARE");
        next.setCaptureSlotInput (1, -1, false);
        addRoutedTake (next, 0.5f);
    }

    // The user's kit: slots Kick and Snare with two takes.
    void useUsersKit (Processor& users)
    {
        useTwoNamedSlots (users, "Kick", "Snare");
        addRoutedTake (users, 0.3f);
        addRoutedTake (users, 0.6f);
    }

    // Every entry below `folder` with the bytes of each file (folders hold none).
    using Tree = std::map<juce::String, juce::MemoryBlock>;

    Tree treeBelow (const juce::File& folder)
    {
        Tree tree;

        for (const auto& name : filesBelow (folder))
        {
            const auto file = folder.getChildFile (name);
            auto& bytes = tree[name];

            if (file.existsAsFile())
                file.loadFileAsData (bytes);
        }

        return tree;
    }

    Tree merged (Tree tree, const Tree& more)
    {
        tree.insert (more.begin(), more.end());
        return tree;
    }

    // Writes the user's files (their text is their own name) and returns them with their folders as a tree.
    Tree writeUsersFiles (const juce::File& folder, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (name)) << name;
        }

        auto tree = treeBelow (folder);

        for (auto it = tree.begin(); it != tree.end();)
        {
            const auto isUsers = std::any_of (names.begin(), names.end(), [&it] (const char* name)
            {
                return juce::String (name) == it->first || juce::String (name).startsWith (it->first + "/");
            });
            it = isUsers ? std::next (it) : tree.erase (it);
        }

        return tree;
    }

    // The kit files of a tree (entries below a slot folder) with the bytes each holds.
    std::vector<KitSwap::SizedFile> sizedFiles (const Tree& tree)
    {
        std::vector<KitSwap::SizedFile> files;

        for (const auto& [name, bytes] : tree)
            if (name.containsChar ('/'))
                files.push_back ({ { name.upToFirstOccurrenceOf ("/", false, false), name.fromFirstOccurrenceOf ("/", false, false) },
                                   (juce::int64) bytes.getSize() });

        return files;
    }

    std::vector<KitSwap::KitFile> kitFilesOf (const Tree& tree)
    {
        std::vector<KitSwap::KitFile> files;

        for (const auto& sized : sizedFiles (tree))
            files.push_back (sized.file);

        return files;
    }

    // Exports the session of `source` with the base name "Kit".
    bool exportWith (Processor& source, const juce::File& folder, Processor::ExportSummary& counts)
    {
        juce::String text;
        return source.exportSamplesToFolder (folder, "Kit", false, text, &counts);
    }

    // The entries outside the leftovers folders a recovery makes.
    Tree withoutLeftovers (Tree tree)
    {
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.startsWith (KitSwap::leftoversFolderPrefix) ? tree.erase (it) : std::next (it);

        return tree;
    }

    // How many files of `kit` lie in the leftovers folders of `tree` under `hidden` ("replaced": the files a
    // replacement took out of the kit; "staged": a cut-off export's own), as they lay in the kit; each is checked to
    // hold what it held there, and no other kit file lies there but one of `alsoThere`.
    int keptInLeftovers (const Tree& tree, const Tree& kit, const juce::String& hidden = "replaced", const Tree& alsoThere = {})
    {
        int kept = 0;

        for (const auto& [name, bytes] : tree)
        {
            const auto marker = "/" + hidden + "/";

            if (! name.startsWith (KitSwap::leftoversFolderPrefix) || ! name.endsWith (".wav") || ! name.contains (marker))
                continue;

            const auto inKit = name.fromFirstOccurrenceOf (marker, false, false);
            const auto isOf = [&inKit, &bytes = bytes] (const Tree& other) { return other.count (inKit) != 0 && other.at (inKit) == bytes; };
            EXPECT_TRUE (isOf (kit) || isOf (alsoThere)) << name;
            kept += isOf (kit) ? 1 : 0;
        }

        return kept;
    }

    // How many leftovers folders `tree` holds.
    size_t leftoversFoldersIn (const Tree& tree)
    {
        return (size_t) std::count_if (tree.begin(), tree.end(), [] (const auto& entry)
        {
            return entry.first.startsWith (KitSwap::leftoversFolderPrefix) && ! entry.first.containsChar ('/');
        });
    }

    int wavFilesIn (const Tree& tree)
    {
        return (int) std::count_if (tree.begin(), tree.end(), [] (const auto& entry) { return entry.first.endsWith (".wav"); });
    }

    // A copy of `folder` at `to` as `cp -a` makes it: the same names, bytes and times, new inode numbers.
    juce::File copiedWithNewInodes (const juce::File& folder, const juce::File& to)
    {
        EXPECT_TRUE (to.getParentDirectory().createDirectory().wasOk());
        const auto command = "cp -a '" + folder.getFullPathName() + "' '" + to.getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0) << command;
        return to;
    }
}

TEST_F (ExportTest, ReExportIntoAKitFolderLeavesExactlyThisExportBesideTheUsersFiles)
{
    // An earlier session: two slots, four takes each.
    useTwoNamedSlots (processor, "KICK", "SNARE");
    processor.setMatrixDimensions (2, 2);

    for (int take = 0; take < 4; ++take)
        addTake (0.1f + 0.05f * (float) take);

    ASSERT_TRUE (exportTo (chosen()));
    ASSERT_EQ (filesBelow (chosen()).size(), 10);

    // What the user keeps there: notes, an own sample, a file named for another kit, a hidden file.
    const juce::StringArray usersFiles { "notes.txt", "KICK/my-kick.wav", "KICK/Other_KICK_v01_rr01.wav",
                                         "KICK/.hidden", "KICK/Kit_KICK_v01_rr01.wav.txt" };

    for (const auto& name : usersFiles)
        ASSERT_TRUE (chosen().getChildFile (name).replaceWithText ("the user's " + name));

    // A new session: one slot, one take. SNARE held only the old kit, so it goes with it.
    processor.clearSamples();
    processor.setMatrixDimensions (1, 1);
    processor.setCaptureSlotInput (1, -1, false);
    addTake (0.3f);

    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (message, "Exported 1 / 1 WAV files");
    EXPECT_FALSE (summary.keptExistingKit);
    EXPECT_FALSE (processor.hasUnexportedSamples.load());

    auto expected = usersFiles;
    expected.addArray ({ "KICK", "KICK/Kit_KICK_v01_rr01.wav" });
    expected.sort (false);
    EXPECT_EQ (filesBelow (chosen()), expected);

    for (const auto& name : usersFiles)
        EXPECT_EQ (chosen().getChildFile (name).loadFileAsString(), "the user's " + name);

    const auto wav = readWav (chosen().getChildFile ("KICK/Kit_KICK_v01_rr01.wav"));
    ASSERT_TRUE (wav.ok);
    EXPECT_NEAR (wav.audio.getSample (0, 7), testSignal (0, 0, 7), 1.0e-6f);
}

TEST_F (ExportTest, AFailedReExportKeepsTheOldKitWholeAndSaysSo)
{
    struct Case
    {
        const char* name;
        std::function<void()> spoil;
    };

    const Case cases[] {
        { "a file cannot be written", [this] { processor.captureSlots[1].outputGainDb = std::numeric_limits<float>::quiet_NaN(); } },
        { "a file cannot be moved in", [this]
          {
              const auto inTheWay = chosen().getChildFile ("SNARE/Kit_SNARE_v02_rr01.wav/in the way");
              ASSERT_TRUE (inTheWay.create().wasOk() && inTheWay.replaceWithText ("x"));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (temp.get().deleteRecursively() && temp.get().createDirectory());
        processor.clearSamples();
        processor.captureSlots[1].outputGainDb = 0.0f;
        useTwoNamedSlots (processor, "KICK", "SNARE");
        processor.setMatrixDimensions (1, 1);
        addTake (0.1f);
        ASSERT_TRUE (exportTo (chosen()));

        juce::StringArray oldKit = filesBelow (chosen());
        std::map<juce::String, juce::MemoryBlock> oldBytes;

        for (const auto& name : oldKit)
            chosen().getChildFile (name).loadFileAsData (oldBytes[name]);

        // The next session has two takes.
        processor.clearSamples();
        processor.setMatrixDimensions (2, 1);
        addTake (0.2f);
        addTake (0.3f);
        c.spoil();

        EXPECT_FALSE (exportTo (chosen()));
        EXPECT_TRUE (summary.keptExistingKit);
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_EQ (summary.filesAttempted, 4);
        EXPECT_EQ (message, "Exported 0 / 4 WAV files");
        EXPECT_TRUE (processor.hasUnexportedSamples.load());

        for (const auto& name : oldKit)
        {
            juce::MemoryBlock now;
            chosen().getChildFile (name).loadFileAsData (now);
            EXPECT_EQ (now, oldBytes[name]) << name;
        }

        for (const auto& name : filesBelow (chosen()))
            EXPECT_TRUE (oldKit.contains (name) || name.startsWith ("SNARE/Kit_SNARE_v02_rr01.wav")) << name << " was left";
    }
}

TEST_F (ExportTest, AReExportMovesOnlyTheEarlierKitOfItsOwnBaseAndNoFolderOfTheUsers)
{
    for (const bool earlierKit : { false, true })
    {
        SCOPED_TRACE (earlierKit ? "over an earlier kit" : "into the user's folder");
        const auto folder = (temp / (earlierKit ? "over" : "into")).getChildFile ("Kit B");
        Processor fresh;
        useTwoNamedSlots (fresh, "KICK", "SNARE");
        fresh.setMatrixDimensions (2, 1);
        addRoutedTake (fresh, 0.1f);
        addRoutedTake (fresh, 0.2f);

        juce::String text;

        if (earlierKit)
            ASSERT_TRUE (fresh.exportSamplesToFolder (folder, "Kit B", false, text, nullptr));

        // A folder "Kit B" made by copying a kit "Kit", with the user's other files: none is a file the kit
        // "Kit B" writes.
        const auto users = writeUsersFiles (folder, {
            "KICK/Kit_KICK_v01_rr01.wav",              // the kit "Kit", copied in
            "KICK/K_KICK_v09_rr05.wav",                // a kit "K"
            "Loops/Ki_Loops_v01_rr01.wav",             // a kit "Ki", alone in a folder of its own
            "Other/Other_Other_v01_rr01.wav",          // another kit
            "KICK/my kick.wav",                        // the user's own sample in a slot folder
            "KICK/kit b_KICK_v01_rr01.wav",            // the base in other letters
            "KICK/Kit B2_KICK_v01_rr01.wav",           // a longer base
            "KICK/Kit B_KICK_v13_rr01.wav",            // tags an export never writes
            "KICK/Kit B_KICK_v01_rr06.wav",
            "KICK/Kit B_SNARE_v01_rr01.wav",           // another slot's name
            "KICK/Kit B_KICK_v01_rr01.wav.txt",
            "KICK/deeper/Kit B_deeper_v01_rr01.wav",   // not directly in a slot folder
            "Kit B_KICK_v01_rr01.wav",                 // not in a slot folder at all
            "notes.txt",
            "SNARE/readme.txt",
        });

        ASSERT_TRUE (folder.getChildFile ("Empty").createDirectory().wasOk());

        // The next session: one slot, one take.
        fresh.clearSamples();
        fresh.setMatrixDimensions (1, 1);
        fresh.setCaptureSlotInput (1, -1, false);
        addRoutedTake (fresh, 0.3f);

        Processor::ExportSummary counts;
        EXPECT_TRUE (fresh.exportSamplesToFolder (folder, "Kit B", false, text, &counts));
        EXPECT_EQ (text, "Exported 1 / 1 WAV files");
        EXPECT_TRUE (counts.hiddenFolders.isEmpty());

        const auto tree = treeBelow (folder);
        auto expected = users;
        expected["Empty"];
        expected["KICK/Kit B_KICK_v01_rr01.wav"] = tree.count ("KICK/Kit B_KICK_v01_rr01.wav") > 0
                                                     ? tree.at ("KICK/Kit B_KICK_v01_rr01.wav") : juce::MemoryBlock();
        EXPECT_EQ (tree, expected) << filesBelow (folder).joinIntoString (", ");

        const auto wav = readWav (folder.getChildFile ("KICK/Kit B_KICK_v01_rr01.wav"));
        ASSERT_TRUE (wav.ok);
        EXPECT_NEAR (wav.audio.getSample (0, 7), testSignal (0, 0, 7), 1.0e-6f);
    }
}

TEST_F (ExportTest, AKillAtAnyStepOfAnExportLeavesOneWholeKitAfterTheNextExport)
{
    // The earlier kit: KICK and SNARE, two takes in two columns.
    Processor earlier;
    useTwoSlotSession (earlier, "KICK", "SNARE", 2, 1);

    // The export that is cut off: KICK (at another gain, one file of the same name) and TOM, two rows.
    Processor cutOff;
    useTwoSlotSession (cutOff, "KICK", "TOM", 1, 2, -6.0f);

    // An export that cannot be written whole, so the folder keeps the kit it holds.
    Processor failing;
    useSessionThatFailsAtItsSecondFile (failing);

    // And one that succeeds.
    Processor next;
    useNextSession (next);

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    ASSERT_TRUE (exportWith (cutOff, temp / "reference/cutOff/Kit", counts));
    ASSERT_TRUE (exportWith (next, temp / "reference/next/Kit", counts));
    const auto earlierKit = treeBelow (temp / "reference/earlier/Kit");
    const auto cutOffKit = treeBelow (temp / "reference/cutOff/Kit");
    const auto nextKit = treeBelow (temp / "reference/next/Kit");
    ASSERT_NE (earlierKit.at ("KICK/Kit_KICK_v01_rr01.wav"), cutOffKit.at ("KICK/Kit_KICK_v01_rr01.wav"));

    struct Scenario
    {
        const char* name;
        const char* obstacle;   // a user's folder in the way of one new file while the cut-off export runs
    };

    // Without an obstacle the export moves forward; with one it fails at its third move and undoes what it did.
    const Scenario scenarios[] { { "replacing", nullptr }, { "undoing a failed replacement", "KICK/Kit_KICK_v01_rr02.wav" } };

    // The folder as it was after the kill, or a copy of it with new inode numbers (cp -a, rsync -a, another disk,
    // an exFAT remount): the next export decides the same either way.
    for (const bool copied : { false, true })
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (juce::String (scenario.name) + (copied ? ", copied before the next export" : ""));
        const auto root = (temp / juce::String (copied ? "copied" : "in place")).getChildFile (scenario.obstacle == nullptr ? "forward" : "back");
        Tree users;

        const auto prepare = [&] (const juce::File& folder)
        {
            ASSERT_TRUE (exportWith (earlier, folder, counts));
            users = writeUsersFiles (folder, { "notes.txt", "KICK/my kick.wav", "Loops/Ki_Loops_v01_rr01.wav" });

            if (scenario.obstacle != nullptr)
                ASSERT_TRUE (folder.getChildFile (scenario.obstacle).getChildFile ("in the way").create().wasOk());
        };

        const auto clearObstacle = [&] (const juce::File& folder)
        {
            if (scenario.obstacle != nullptr)
                ASSERT_TRUE (folder.getChildFile (scenario.obstacle).deleteRecursively());
        };

        // Every step the cut-off export takes that changes or flushes the disk.
        juce::StringArray steps;
        {
            const auto folder = root.getChildFile ("count/Kit");
            prepare (folder);
            const ScopedSwapObserver observer ([&steps] (const juce::String& step) { steps.add (step); });
            EXPECT_EQ (exportWith (cutOff, folder, counts), scenario.obstacle == nullptr);
        }

        ASSERT_GT (steps.size(), 20);

        // The cut-off export removes old files itself only once every new one is in: from this step on.
        int firstOldRemoved = 0;

        while (firstOldRemoved < steps.size() && ! steps[firstOldRemoved].startsWith ("remove .pendrel-replaced/"))
            ++firstOldRemoved;

        for (int stop = 1; stop <= steps.size(); ++stop)
        {
            SCOPED_TRACE ("killed after step " + juce::String (stop) + ": " + steps[stop - 1]);
            const auto killedIn = root.getChildFile (juce::String (stop)).getChildFile ("Kit");
            prepare (killedIn);

            {
                int seen = 0;
                const ScopedSwapObserver observer ([&seen, stop] (const juce::String&)
                {
                    if (++seen == stop)
                        throw Killed {};
                });
                EXPECT_THROW (exportWith (cutOff, killedIn, counts), Killed);
            }

            clearObstacle (killedIn);
            const auto folder = copied ? copiedWithNewInodes (killedIn, root.getChildFile ("copy").getChildFile (juce::String (stop)).getChildFile ("Kit"))
                                       : killedIn;

            // The next export finishes or undoes the cut-off one first; it cannot write its own kit whole, so the
            // folder shows what was left: one whole kit, the earlier or the cut-off one, and no hidden folder. It
            // reads each file of the cut-off kit once at most, wherever the file lies and moves to.
            {
                const capturetest::ScopedContentReads reads;
                EXPECT_FALSE (exportWith (failing, folder, counts));
                EXPECT_TRUE (reads.readMoreThanOnce().isEmpty()) << reads.readMoreThanOnce().joinIntoString (", ");
            }

            EXPECT_TRUE (counts.keptExistingKit);
            EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");

            const auto tree = treeBelow (folder);
            const auto holdsEarlier = withoutLeftovers (tree) == merged (earlierKit, users);
            const auto holdsCutOff = withoutLeftovers (tree) == merged (cutOffKit, users);
            EXPECT_TRUE (holdsEarlier || holdsCutOff) << filesBelow (folder).joinIntoString (", ");

            if (holdsEarlier)
                EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
            if (holdsCutOff)
                EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::undone);

            // Finishing or undoing it removed nothing, of the earlier kit or of its own: what it took out is in the
            // one folder its summary names. Only the cut-off export itself removed files, once every new one was in.
            const auto kept = keptInLeftovers (tree, earlierKit);
            const auto keptOwn = keptInLeftovers (tree, cutOffKit, "staged");
            EXPECT_EQ (kept + keptOwn > 0, counts.replacedFilesFolder.isNotEmpty()) << counts.replacedFilesFolder;
            EXPECT_EQ (kept + keptOwn, wavFilesIn (tree) - wavFilesIn (withoutLeftovers (tree)));
            EXPECT_EQ (counts.keptFolders.size(), counts.replacedFilesFolder.isNotEmpty() ? 1u : 0u);

            if (counts.replacedFilesFolder.isNotEmpty())
                EXPECT_EQ (counts.keptFolders[0].path, counts.replacedFilesFolder);
            EXPECT_TRUE (withoutLeftovers (tree) == tree || juce::File (counts.replacedFilesFolder).getParentDirectory() == folder)
                << counts.replacedFilesFolder;

            if (stop <= firstOldRemoved)
                EXPECT_EQ (holdsEarlier ? wavFilesIn (earlierKit) : kept, wavFilesIn (earlierKit));

            // Cut off while it removed the old kit, every new file in place: finished, nothing set aside.
            if (scenario.obstacle == nullptr && steps[stop - 1].startsWith ("remove .pendrel-replaced/"))
                EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);

            // A complete export then replaces whichever it is, leaves the leftovers as they were, and names them.
            EXPECT_TRUE (exportWith (next, folder, counts));
            const auto after = treeBelow (folder);
            EXPECT_EQ (withoutLeftovers (after), merged (nextKit, users)) << filesBelow (folder).joinIntoString (", ");
            EXPECT_EQ (keptInLeftovers (after, earlierKit), kept);
            EXPECT_EQ (keptInLeftovers (after, cutOffKit, "staged"), keptOwn);
            EXPECT_EQ (counts.keptFolders.size(), kept + keptOwn > 0 ? 1u : 0u);
        }
    }
}

TEST_F (ExportTest, AKillWhileTheNextExportFinishesOrUndoesACutOffOneIsRepairedByTheOneAfter)
{
    Processor earlier;
    useTwoSlotSession (earlier, "KICK", "SNARE", 1, 1);

    Processor cutOff;
    useTwoSlotSession (cutOff, "KICK", "TOM", 1, 1, -6.0f);

    // Writes its KICK file whole, then fails at SNARE: the folder keeps what it holds.
    Processor failing;
    useSessionThatFailsAtItsSecondFile (failing);

    const auto killedAt = [] (int stop, const std::function<void()>& run)
    {
        int seen = 0;
        const ScopedSwapObserver observer ([&seen, stop] (const juce::String&)
        {
            if (++seen == stop)
                throw Killed {};
        });
        EXPECT_THROW (run(), Killed);
    };

    const auto stepsOf = [] (const std::function<void()>& run)
    {
        int steps = 0;
        const ScopedSwapObserver observer ([&steps] (const juce::String&) { ++steps; });
        run();
        return steps;
    };

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    ASSERT_TRUE (exportWith (cutOff, temp / "reference/cutOff/Kit", counts));
    EXPECT_FALSE (exportWith (failing, temp / "reference/failing/Kit", counts));
    const auto earlierKit = treeBelow (temp / "reference/earlier/Kit");
    const auto cutOffKit = treeBelow (temp / "reference/cutOff/Kit");
    // (what the failing export writes before it fails: kept too when a kill stops it there)
    const auto failingKit = treeBelow (temp / "reference/failing/Kit");

    // Where the first export is cut off: with one old file aside (the next export moves forward), and with one
    // new file moved back while a failed replacement is undone (the next export moves back).
    struct Case { const char* name; const char* obstacle; const char* cutAfter; };
    const Case cases[] {
        { "forward", nullptr, "move KICK/Kit_KICK_v01_rr01.wav > .pendrel-replaced/KICK/Kit_KICK_v01_rr01.wav" },
        { "back", "TOM/Kit_TOM_v01_rr01.wav", "move KICK/Kit_KICK_v01_rr01.wav > .pendrel-export/KICK/Kit_KICK_v01_rr01.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto cutOffIn = [&] (const juce::File& folder)
        {
            ASSERT_TRUE (exportWith (earlier, folder, counts));

            if (c.obstacle != nullptr)
                ASSERT_TRUE (folder.getChildFile (c.obstacle).getChildFile ("in the way").create().wasOk());

            {
                const ScopedSwapObserver observer ([&c] (const juce::String& step)
                {
                    if (step == c.cutAfter)
                        throw Killed {};
                });
                EXPECT_THROW (exportWith (cutOff, folder, counts), Killed);
            }

            if (c.obstacle != nullptr)
                ASSERT_TRUE (folder.getChildFile (c.obstacle).getParentDirectory().deleteRecursively());
        };

        const auto counting = (temp / c.name).getChildFile ("count/Kit");
        cutOffIn (counting);
        const auto recoverySteps = stepsOf ([&] { exportWith (failing, counting, counts); });
        ASSERT_GT (recoverySteps, 5);

        for (const bool copied : { false, true })
        for (int stop = 1; stop <= recoverySteps; ++stop)
        {
            SCOPED_TRACE ("the next export killed after step " + juce::String (stop) + (copied ? ", then copied" : ""));
            const auto killedIn = (temp / c.name).getChildFile (copied ? "copied" : "in place").getChildFile (juce::String (stop)).getChildFile ("Kit");
            cutOffIn (killedIn);
            killedAt (stop, [&] { exportWith (failing, killedIn, counts); });
            const auto folder = copied ? copiedWithNewInodes (killedIn, killedIn.getParentDirectory().getChildFile ("copy").getChildFile ("Kit"))
                                       : killedIn;

            // The one after that still finds one whole kit to keep, and leaves no hidden folder. Every file of the
            // earlier kit is in place or in the leftovers folder.
            EXPECT_FALSE (exportWith (failing, folder, counts));
            EXPECT_TRUE (counts.keptExistingKit);
            EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
            const auto tree = treeBelow (folder);
            EXPECT_TRUE (withoutLeftovers (tree) == earlierKit || withoutLeftovers (tree) == cutOffKit) << filesBelow (folder).joinIntoString (", ");
            EXPECT_EQ (withoutLeftovers (tree) == earlierKit ? wavFilesIn (earlierKit) : keptInLeftovers (tree, earlierKit), wavFilesIn (earlierKit));
            EXPECT_EQ (withoutLeftovers (tree) == cutOffKit ? wavFilesIn (cutOffKit) : keptInLeftovers (tree, cutOffKit, "staged", failingKit),
                       wavFilesIn (cutOffKit));

            // Each box says what the recovery found and did, however far the one before it got: never that what it
            // left could not be told apart, and every leftovers folder is named.
            EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
            EXPECT_GE (counts.keptFolders.size(), 1u);
            EXPECT_EQ (counts.keptFolders.size(), leftoversFoldersIn (tree));
        }
    }
}

TEST_F (ExportTest, NewFilesAndTheirFoldersReachTheDiskBeforeAnyOldFileIsRemoved)
{
    useTwoNamedSlots (processor, "KICK", "SNARE");
    processor.setMatrixDimensions (2, 1);
    addTake (0.1f);
    addTake (0.2f);
    ASSERT_TRUE (exportTo (chosen()));
    const auto oldKit = filesBelow (chosen());

    processor.captureSlots[0].outputGainDb = -6.0f;
    juce::StringArray steps;
    {
        const ScopedSwapObserver observer ([&steps] (const juce::String& step) { steps.add (step); });
        ASSERT_TRUE (exportTo (chosen()));
    }

    const auto indexOf = [&steps] (const juce::String& step)
    {
        const auto index = steps.indexOf (step);
        EXPECT_GE (index, 0) << step << " is not among " << steps.joinIntoString ("; ");
        return index;
    };

    int firstRemoval = steps.size();

    for (int i = 0; i < steps.size(); ++i)
        if (steps[i].startsWith ("remove ") && ! steps[i].startsWith ("remove .pendrel-export"))
            firstRemoval = juce::jmin (firstRemoval, i);

    // The old files are removed, from where they were set aside.
    for (const auto& name : oldKit)
        if (name.endsWith (".wav"))
            EXPECT_GT (indexOf ("remove .pendrel-replaced/" + name), firstRemoval - 1);

    const auto journalWrites = [&steps]
    {
        std::vector<int> writes;
        for (int i = 0; i < steps.size(); ++i)
            if (steps[i] == "write .pendrel-export/journal")
                writes.push_back (i);
        return writes;
    }();

    ASSERT_EQ (journalWrites.size(), 2u) << "one journal while staging, one when the new kit is whole";

    for (const auto& name : filesBelow (chosen()))
    {
        if (! name.endsWith (".wav"))
            continue;

        SCOPED_TRACE (name);
        const auto slot = name.upToFirstOccurrenceOf ("/", false, false);
        const auto flushed = indexOf ("sync .pendrel-export/" + name);
        const auto movedIn = indexOf ("move .pendrel-export/" + name + " > " + name);
        const auto folderFlushed = steps.indexOf ("sync " + slot, false, movedIn);

        EXPECT_LT (flushed, journalWrites[1]);
        EXPECT_LT (indexOf ("sync .pendrel-export/" + slot), journalWrites[1]);
        EXPECT_LT (journalWrites[1], movedIn);
        EXPECT_GT (folderFlushed, movedIn);
        EXPECT_LT (folderFlushed, firstRemoval);
    }
}

TEST_F (ExportTest, WhatCannotBePutInPlaceStaysInAHiddenFolderAndIsReported)
{
    useTwoNamedSlots (processor, "KICK", "SNARE");
    addTake (0.1f);
    ASSERT_TRUE (exportTo (chosen()));
    const auto oldKit = treeBelow (chosen());
    const auto staging = chosen().getChildFile (KitSwap::stagingFolderName).getFullPathName();
    const auto aside = chosen().getChildFile (KitSwap::asideFolderName).getFullPathName();
    processor.captureSlots[0].outputGainDb = -6.0f;
    processor.hasUnexportedSamples = true;

    // Something the user put in the staging folder's place: not an export's, so this export writes nothing.
    {
        const auto mine = chosen().getChildFile (KitSwap::stagingFolderName).getChildFile ("mine.txt");
        ASSERT_TRUE (mine.create().wasOk() && mine.replaceWithText ("mine"));

        EXPECT_FALSE (exportTo (chosen()));
        EXPECT_EQ (message, Processor::cannotFinishEarlierExportMessage);
        EXPECT_EQ (summary.filesAttempted, 0);
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_EQ (summary.hiddenFolders, juce::StringArray (staging));
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (mine.loadFileAsString(), "mine");
        EXPECT_EQ (treeBelow (chosen()), merged (oldKit, { { ".pendrel-export", {} }, { ".pendrel-export/mine.txt", { "mine", 4 } } }));
        ASSERT_TRUE (mine.getParentDirectory().deleteRecursively());
    }

    // An old file that cannot go back: once it is aside, something takes its place, so neither the new file of
    // that name can move in nor the old one back.
    const auto oldName = juce::String ("KICK/Kit_KICK_v01_rr01.wav");
    const auto inItsPlace = chosen().getChildFile (oldName).getChildFile ("in its place");
    {
        const ScopedSwapObserver observer ([&] (const juce::String& step)
        {
            if (step == "move " + oldName + " > .pendrel-replaced/" + oldName)
                inItsPlace.create();
        });
        EXPECT_FALSE (exportTo (chosen()));
    }

    EXPECT_EQ (summary.filesWritten, 0);
    EXPECT_FALSE (summary.keptExistingKit);
    EXPECT_EQ (summary.hiddenFolders, juce::StringArray::fromLines (staging + "\n" + aside));
    EXPECT_EQ (treeBelow (juce::File (aside)).at (oldName), oldKit.at (oldName)) << "the old file is kept aside";
    EXPECT_EQ (treeBelow (chosen()).at ("SNARE/Kit_SNARE_v01_rr01.wav"), oldKit.at ("SNARE/Kit_SNARE_v01_rr01.wav"));
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    // Once the way is clear, the next export puts it back first, then replaces the kit whole.
    ASSERT_TRUE (inItsPlace.getParentDirectory().deleteRecursively());
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_EQ (summary.interruptedExport, Processor::ExportSummary::Interrupted::undone);
    EXPECT_TRUE (summary.hiddenFolders.isEmpty());
    EXPECT_EQ (filesBelow (chosen()), juce::StringArray::fromLines ("KICK\n" + oldName + "\nSNARE\nSNARE/Kit_SNARE_v01_rr01.wav"))
        << filesBelow (chosen()).joinIntoString (", ");
    EXPECT_NE (treeBelow (chosen()).at (oldName), oldKit.at (oldName));
}

namespace
{
    // Exports the session of `source` with the base name "Kit", stopped as by a kill right after the step that
    // `isLast` picks.
    void exportKilledAfter (Processor& source, const juce::File& folder, const std::function<bool (const juce::String&)>& isLast)
    {
        const ScopedSwapObserver observer ([&isLast] (const juce::String& step)
        {
            if (isLast (step))
                throw Killed {};
        });
        Processor::ExportSummary counts;
        EXPECT_THROW (exportWith (source, folder, counts), Killed);
    }

    // The entries of a snapshot outside the export's hidden folders.
    capturetest::Snapshot visiblePart (capturetest::Snapshot snapshot)
    {
        for (auto it = snapshot.begin(); it != snapshot.end();)
            it = it->first.rfind (".pendrel-", 0) == 0 ? snapshot.erase (it) : std::next (it);

        return snapshot;
    }

    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }
}

TEST_F (ExportTest, WhatIsPlantedInTheHiddenFoldersIsNeitherFollowedNorReadAndTheExportWritesNothing)
{
    using capturetest::snapshotBelow;

    Processor earlier, cutOff;
    useTwoSlotSession (earlier, "KICK", "SNARE", 1, 1);
    useTwoSlotSession (cutOff, "KICK", "SNARE", 1, 1, -6.0f);
    useTwoSlotSession (processor, "KICK", "SNARE", 1, 1);

    const auto usersFiles = { "notes.txt", "KICK/my kick.wav" };
    const auto reference = temp / "reference/Kit";
    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, reference, counts));
    writeUsersFiles (reference, usersFiles);
    const auto earlierKit = snapshotBelow (reference);

    // A megabyte of entries that each name a kit file: far more than any kit has.
    juce::MemoryOutputStream megabyte;
    megabyte << R"(<EXPORTSWAP phase="forward" base="Kit">)";

    while (megabyte.getDataSize() < (1 << 20))
        megabyte << R"(<OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)";

    megabyte << "</EXPORTSWAP>";

    struct Case
    {
        const char* name;
        const char* planted;   // relative to the export folder; named by the refusal unless `named` is false
        std::function<bool (const juce::File& planted, const juce::File& outside)> plant;
        bool named = true;
        bool onlyAsRoot = false;
    };

    const auto link = [] (const juce::String& text)
    {
        return [text] (const juce::File& planted, const juce::File& outside)
        {
            const auto target = text.replace ("OUTSIDE", outside.getFullPathName());
            return planted.deleteRecursively() && ::symlink (target.toRawUTF8(), pathOf (planted)) == 0;
        };
    };

    const auto fifo = [] (const juce::File& planted, const juce::File&)
    {
        return planted.deleteFile() && ::mkfifo (pathOf (planted), 0600) == 0;
    };

    const Case cases[] {
        { "a FIFO as the journal", ".pendrel-export/journal", fifo },
        { "a link to /dev/zero as the journal", ".pendrel-export/journal", link ("/dev/zero") },
        { "a journal of a megabyte", ".pendrel-export/journal",
          [&megabyte] (const juce::File& planted, const juce::File&) { return planted.replaceWithText (megabyte.toString()); }, false },
        { "a relative link as the journal's draft", ".pendrel-export/journal.tmp", link ("../../outside/notes.txt") },
        { "an absolute link as the journal's draft", ".pendrel-export/journal.tmp", link ("OUTSIDE/notes.txt") },
        { "a relative link as the aside folder", ".pendrel-replaced", link ("../outside/Mine") },
        { "an absolute link as the aside folder", ".pendrel-replaced", link ("OUTSIDE/Mine") },
        { "a relative link as a staged slot folder", ".pendrel-export/KICK", link ("../../outside/Mine/KICK") },
        { "an absolute link as a staged slot folder", ".pendrel-export/KICK", link ("OUTSIDE/Mine/KICK") },
        { "a FIFO as a staged file", ".pendrel-export/SNARE/Kit_SNARE_v01_rr01.wav", fifo },
        { "a journal of another user's", ".pendrel-export/journal",
          [] (const juce::File& planted, const juce::File&) { return ::lchown (pathOf (planted), 65534, 65534) == 0; }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.onlyAsRoot && ::geteuid() != 0)
            continue;

        // Beside the export folder: the user's notes, and a folder of theirs holding files of the kit's names.
        const auto root = temp / ("planted/" + juce::String (&c - cases));
        const auto folder = root.getChildFile ("Kit");
        const auto outside = root.getChildFile ("outside");
        writeUsersFiles (outside, { "notes.txt", "Mine/KICK/Kit_KICK_v01_rr01.wav", "Mine/SNARE/Kit_SNARE_v01_rr01.wav" });

        // An earlier kit, and an export cut off just after its journal said the new kit is whole.
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        writeUsersFiles (folder, usersFiles);
        exportKilledAfter (cutOff, folder, journalWrite (2));
        ASSERT_TRUE (c.plant (folder.getChildFile (c.planted), outside));
        const auto before = snapshotBelow (root);

        EXPECT_FALSE (exportTo (folder));
        EXPECT_EQ (message, Processor::cannotFinishEarlierExportMessage);
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());

        if (c.named)
            EXPECT_EQ (summary.refusedItems, juce::StringArray (folder.getChildFile (c.planted).getFullPathName()));
        else
            EXPECT_TRUE (summary.refusedItems.isEmpty());

        EXPECT_TRUE (summary.hiddenFolders.contains (folder.getChildFile (juce::String (c.planted).upToFirstOccurrenceOf ("/", false, false)).getFullPathName()));

        // Nothing anywhere changed, and the folder shows the earlier kit whole beside the user's files.
        EXPECT_EQ (snapshotBelow (root), before);
        EXPECT_EQ (visiblePart (snapshotBelow (folder)), earlierKit);
    }
}

namespace
{
    // An earlier kit (KICK and SNARE, two columns), an export cut off over it (KICK at another gain, one file of the
    // same name, and TOM, two rows) and the next one (HAT).
    struct CutOffSessions
    {
        CutOffSessions()
        {
            useTwoSlotSession (earlier, "KICK", "SNARE", 2, 1);
            useTwoSlotSession (cutOff, "KICK", "TOM", 1, 2, -6.0f);
            useNextSession (next);
        }

        std::tuple<Processor&, Processor&, Processor&> all() { return { earlier, cutOff, next }; }

        Processor earlier, cutOff, next;
    };

    // The journal a cut-off export left in `folder`, rewritten by `edit`.
    void editJournal (const juce::File& folder, const std::function<std::string (const std::string&)>& edit)
    {
        const auto journal = folder.getChildFile (KitSwap::stagingFolderName).getChildFile ("journal");
        const auto text = journal.loadFileAsString().toStdString();
        ASSERT_NE (text.find ("<NEW "), std::string::npos) << text;
        ASSERT_TRUE (journal.replaceWithText (edit (text)));
    }

    // The journal as the earliest version wrote it: new files known only by where they lie.
    std::string withoutContent (const std::string& text)
    {
        return std::regex_replace (text, std::regex (R"( size="[0-9]+" sha256="[0-9a-f]+")"), "");
    }

    // The journal as the version before this one wrote it: each new file known by its inode, staged or moved in.
    std::function<std::string (const std::string&)> withInodes (const juce::File& folder)
    {
        return [folder] (const std::string& text)
        {
            const std::regex entry (R"re(<NEW folder="([^"]*)" file="([^"]*)" size="[0-9]+" sha256="[0-9a-f]+"/>)re");
            std::string result;
            auto rest = text.cbegin();

            for (std::sregex_iterator it (text.cbegin(), text.cend(), entry), end; it != end; ++it)
            {
                const auto name = juce::String ((*it)[1].str()) + "/" + juce::String ((*it)[2].str());
                const auto staged = folder.getChildFile (KitSwap::stagingFolderName).getChildFile (name);
                const auto file = staged.existsAsFile() ? staged : folder.getChildFile (name);
                struct stat info {};
                EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << name;

                result.append (rest, (*it)[0].first);
                result += "<NEW folder=\"" + (*it)[1].str() + "\" file=\"" + (*it)[2].str() + "\" inode=\"" + std::to_string (info.st_ino) + "\"/>";
                rest = (*it)[0].second;
            }

            return result.append (rest, text.cend());
        };
    }

    Tree withoutEntriesStartingWith (Tree tree, const juce::String& prefix)
    {
        for (auto it = tree.begin(); it != tree.end();)
            it = prefix.isNotEmpty() && it->first.startsWith (prefix) ? tree.erase (it) : std::next (it);

        return tree;
    }
}

TEST_F (ExportTest, ACutOffExportChangedInBetweenEndsInTheNextExportsWholeKit)
{
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    ASSERT_TRUE (exportWith (next, temp / "reference/next/Kit", counts));
    const auto earlierKit = treeBelow (temp / "reference/earlier/Kit");
    const auto nextKit = treeBelow (temp / "reference/next/Kit");

    const auto firstOldAside = [] (const juce::String& step) { return step == "move KICK/Kit_KICK_v01_rr01.wav > .pendrel-replaced/KICK/Kit_KICK_v01_rr01.wav"; };
    const auto firstNewIn = [] (const juce::String& step) { return step == "move .pendrel-export/KICK/Kit_KICK_v01_rr01.wav > KICK/Kit_KICK_v01_rr01.wav"; };
    using Interrupted = Processor::ExportSummary::Interrupted;

    struct Case
    {
        const char* name;
        std::function<bool (const juce::String&)> cutAfter;
        // What happens to the folder between the kill and the next export; returns the folder to export into.
        std::function<juce::File (const juce::File&)> change;
        Interrupted expected;
        // A user's folder in the way of a new file while the next export's recovery runs (gone afterwards).
        const char* inTheWayDuringRecovery = nullptr;
    };

    const Case cases[] {
        { "copied with new inodes (cp -a)", firstOldAside,
          [] (const juce::File& folder) { return copiedWithNewInodes (folder, folder.getSiblingFile ("copy").getChildFile ("Kit")); },
          Interrupted::finished },
        { "copied after a new file of an old name moved in", firstNewIn,
          [] (const juce::File& folder) { return copiedWithNewInodes (folder, folder.getSiblingFile ("copy").getChildFile ("Kit")); },
          Interrupted::finished },
        { "the earliest version's journal, without content", firstNewIn,
          [] (const juce::File& folder) { editJournal (folder, withoutContent); return folder; }, Interrupted::finished },
        { "the previous version's journal, with inodes", firstNewIn,
          [] (const juce::File& folder) { editJournal (folder, withInodes (folder)); return folder; }, Interrupted::finished },
        { "the previous version's journal, with inodes, then copied", firstNewIn,
          [] (const juce::File& folder)
          {
              editJournal (folder, withInodes (folder));
              return copiedWithNewInodes (folder, folder.getSiblingFile ("copy").getChildFile ("Kit"));
          },
          Interrupted::setAside },
        { "a moved-in file changed by hand", firstNewIn,
          [] (const juce::File& folder)
          {
              EXPECT_TRUE (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").replaceWithText ("changed"));
              return folder;
          },
          Interrupted::setAside },
        { "a staged file changed by hand", firstOldAside,
          [] (const juce::File& folder)
          {
              EXPECT_TRUE (folder.getChildFile (".pendrel-export/TOM/Kit_TOM_v01_rr02.wav").replaceWithText ("changed"));
              return folder;
          },
          Interrupted::setAside },
        { "one failed move in the recovery", firstOldAside, [] (const juce::File& folder) { return folder; },
          Interrupted::finished, "TOM/Kit_TOM_v01_rr02.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto killedIn = (temp / juce::String (&c - cases)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, killedIn, counts));
        const auto users = writeUsersFiles (killedIn, { "notes.txt", "KICK/my kick.wav", "Loops/Ki_Loops_v01_rr01.wav",
                                                        "KICK/Kit_KICK_v01_rr01.wav.bak", "KICK/Kit_KICK_v13_rr01.wav",
                                                        ".pendrel-mine/Kit_KICK_v01_rr01.wav" });
        exportKilledAfter (cutOff, killedIn, c.cutAfter);
        const auto folder = c.change (killedIn);

        if (c.inTheWayDuringRecovery != nullptr)
        {
            // The first move of the recovery puts the user's folder in the way of a later one: the recovery
            // undoes what it did, keeps its journal as it was and writes nothing.
            const auto journal = folder.getChildFile (".pendrel-export/journal");
            const auto journalBefore = journal.loadFileAsString();
            const auto inTheWay = folder.getChildFile (c.inTheWayDuringRecovery).getChildFile ("in the way");
            {
                const ScopedSwapObserver observer ([&inTheWay] (const juce::String& step)
                {
                    if (step.startsWith ("move ") && ! inTheWay.exists())
                        inTheWay.create();
                });
                EXPECT_FALSE (exportWith (next, folder, counts));
            }

            EXPECT_TRUE (counts.earlierExportStepFailed);
            EXPECT_TRUE (counts.refusedItems.isEmpty());
            EXPECT_EQ (counts.filesWritten, 0);
            EXPECT_EQ (journal.loadFileAsString(), journalBefore);
            EXPECT_EQ (withoutEntriesStartingWith (withoutEntriesStartingWith (treeBelow (folder), ".pendrel-export"), "TOM"),
                       merged (earlierKit, users)) << filesBelow (folder).joinIntoString (", ");
            ASSERT_TRUE (inTheWay.getParentDirectory().deleteRecursively());
        }

        // The next export ends with its own kit whole beside the user's files, and says what it found.
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (counts.interruptedExport, c.expected);
        EXPECT_FALSE (counts.earlierExportStepFailed);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");

        // Finished, the files it replaced are not removed on its journal's word: they are kept where the summary
        // names them.
        const auto replacedKept = c.expected == Interrupted::finished;
        EXPECT_EQ (counts.replacedFilesFolder.isNotEmpty(), replacedKept) << counts.replacedFilesFolder;
        const auto leftovers = juce::File (replacedKept ? counts.replacedFilesFolder : counts.setAsideFolder);

        if (c.expected == Interrupted::setAside || replacedKept)
        {
            ASSERT_EQ (leftovers.getParentDirectory(), folder) << counts.setAsideFolder;
            EXPECT_TRUE (leftovers.getFileName().startsWith (KitSwap::leftoversFolderPrefix));

            // Nothing of the earlier kit was removed unseen: what was set aside lies in the named folder.
            const auto kept = treeBelow (leftovers.getChildFile ("replaced"));
            for (const auto& [name, bytes] : kept)
                EXPECT_TRUE (! name.endsWith (".wav") || bytes == earlierKit.at (name)) << name;
            EXPECT_FALSE (kept.empty());
        }
        if (c.expected != Interrupted::setAside)
            EXPECT_TRUE (counts.setAsideFolder.isEmpty());

        // Set aside, the earlier kit's SNARE files had left their slot folder: it stays, empty (a folder is
        // removed only when the journal that emptied it can be trusted).
        auto expected = merged (nextKit, users);
        if (c.expected == Interrupted::setAside && folder.getChildFile ("SNARE").isDirectory()
            && folder.getChildFile ("SNARE").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            expected["SNARE"];

        EXPECT_EQ (withoutEntriesStartingWith (treeBelow (folder), leftovers.getFileName()), expected)
            << filesBelow (folder).joinIntoString (", ");

        // And the one after it finds nothing left to finish.
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (counts.interruptedExport, Interrupted::none);
    }
}

TEST_F (ExportTest, EmptyFoldersThatCouldNotBeRemovedAreSaidAsSuchAndRemovedByTheNextExport)
{
    Processor earlier, next;
    useTwoSlotSession (earlier, "KICK", "SNARE", 2, 1);
    useTwoSlotSession (next, "KICK", "TOM", 1, 1, -6.0f);
    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (next, temp / "reference/Kit", counts));
    const auto nextKit = treeBelow (temp / "reference/Kit");

    // Its removal fails once (a file is there for that moment), and the folder is empty right after.
    struct Case { const char* name; const char* folder; const char* laterStep; };
    const Case cases[] {
        { "a staged slot folder", ".pendrel-export/TOM", "remove .pendrel-export/journal" },
        { "a slot folder set aside", ".pendrel-replaced/SNARE", "remove .pendrel-export/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / juce::String (&c - cases)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        const auto users = writeUsersFiles (folder, { "notes.txt", "KICK/my kick.wav" });
        const auto blocker = folder.getChildFile (c.folder).getChildFile ("blocker");
        {
            const ScopedSwapObserver observer ([&] (const juce::String& step)
            {
                const auto emptied = step.startsWith (juce::String ("remove ") + c.folder + "/") || step.startsWith (juce::String ("move ") + c.folder + "/");

                if (blocker.exists() && step.startsWith (c.laterStep))
                    blocker.deleteFile();
                else if (emptied && blocker.getParentDirectory().findChildFiles (juce::File::findFiles, false).isEmpty())
                    blocker.create();
            });
            EXPECT_TRUE (exportWith (next, folder, counts));
        }

        // Every file was written and the kit replaced: only an empty folder is left, and said to be no more.
        EXPECT_EQ (counts.filesWritten, counts.filesAttempted);
        EXPECT_FALSE (counts.hiddenFolders.isEmpty());
        EXPECT_FALSE (counts.hiddenFoldersHoldFiles);
        EXPECT_TRUE (folder.getChildFile (c.folder).isDirectory());
        EXPECT_FALSE (blocker.exists());
        EXPECT_EQ (withoutEntriesStartingWith (treeBelow (folder), ".pendrel-"), merged (nextKit, users));

        // The next export removes it and replaces the kit again.
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_EQ (treeBelow (folder), merged (nextKit, users)) << filesBelow (folder).joinIntoString (", ");
    }
}

TEST_F (ExportTest, EveryFileWithTheKitsNamesCountsHoweverManyThereAre)
{
    // Two kits of one name merged into one folder: 301 files with the kit's names in six slot folders.
    const auto folder = chosen();
    int written = 0;

    for (const auto* slot : { "SLOT1", "SLOT2", "SLOT3", "SLOT4", "SLOT5", "Extra" })
        for (int column = 0; column < KitSwap::maxColumns && written < 301; ++column)
            for (int row = 0; row < KitSwap::maxRows && written < 301; ++row, ++written)
                ASSERT_TRUE (folder.getChildFile (slot).getChildFile (KitSwap::kitFileName ("Kit", slot, column, row)).create().wasOk());

    ASSERT_EQ (written, 301);
    const auto users = writeUsersFiles (folder, { "notes.txt", "SLOT1/my kick.wav", "Extra/Kit_Extra_v13_rr01.wav" });

    useTwoNamedSlots (processor, "KICK", "SNARE");
    processor.setMatrixDimensions (2, 1);
    addTake (0.1f);
    addTake (0.2f);
    ASSERT_TRUE (exportTo (temp / "reference/Kit"));
    const auto kit = treeBelow (temp / "reference/Kit");
    processor.hasUnexportedSamples = true;

    EXPECT_TRUE (exportTo (folder));
    EXPECT_EQ (message, "Exported 4 / 4 WAV files");
    EXPECT_TRUE (summary.earlierKit);
    EXPECT_TRUE (summary.hiddenFolders.isEmpty());

    // The merged kit is replaced whole; slot folders that held only its files go, the user's stay.
    auto expected = merged (kit, users);
    EXPECT_EQ (treeBelow (folder), expected) << filesBelow (folder).joinIntoString (", ");
}

TEST_F (ExportTest, MoreFilesWithTheKitsNamesThanOneReplacementMovesAreRefusedBeforeWriting)
{
    // One past the bound, as 60 cells in each of 1,667 slot folders (empty files: only their names count).
    const auto folder = chosen();
    int made = 0;

    for (int slot = 0; made <= KitSwap::maxEarlierKitFiles; ++slot)
    {
        const auto slotName = "S" + juce::String (slot);
        ASSERT_TRUE (folder.getChildFile (slotName).createDirectory().wasOk());

        for (int column = 0; column < KitSwap::maxColumns && made <= KitSwap::maxEarlierKitFiles; ++column)
            for (int row = 0; row < KitSwap::maxRows && made <= KitSwap::maxEarlierKitFiles; ++row, ++made)
            {
                const auto path = folder.getChildFile (slotName).getChildFile (KitSwap::kitFileName ("Kit", slotName, column, row));
                const auto fd = ::open (path.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                ASSERT_GE (fd, 0);
                ::close (fd);
            }
    }

    addTake (0.2f);
    const auto before = filesBelow (folder);

    EXPECT_FALSE (exportTo (folder));
    EXPECT_EQ (message, Processor::tooManyKitFilesMessage);
    EXPECT_EQ (summary.earlierKitFiles, KitSwap::maxEarlierKitFiles + 1);
    EXPECT_EQ (summary.filesWritten, 0);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
    EXPECT_EQ (filesBelow (folder), before);
}

namespace
{
    // Exports the session of `source` as the editor does: the folder's name as typed is the base name.
    bool exportAsTyped (Processor& source, const juce::File& folder, Processor::ExportSummary& counts)
    {
        juce::String text;
        return source.exportSamplesToFolder (folder, folder.getFileName(), false, text, &counts);
    }

    // The files of a tree by their own names, with their bytes: on a file system that ignores case a kit's files
    // keep the names they were written under, in a slot folder listed under the spelling it was made with.
    std::map<juce::String, juce::MemoryBlock> filesByName (const Tree& tree)
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& [path, bytes] : tree)
            if (path.fromLastOccurrenceOf ("/", false, false).containsChar ('.'))
                files[path.fromLastOccurrenceOf ("/", false, false)] = bytes;

        return files;
    }
}

TEST_F (ExportTest, OnExfatAKitFolderTypedInAnotherCaseIsTheSameKitForEveryLetter)
{
    const fixtures::ScopedExfatMount exfat (temp / "exfat");

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    // The folder as first exported, and as typed in the chooser for the re-export: ASCII, and a letter past it
    // that exFAT's tables fold too.
    for (const auto& [first, again] : { std::pair { "Kit", "KIT" }, std::pair { "\xc3\x84rger", "\xc3\xa4rger" } })
    {
        const auto firstName = juce::String::fromUTF8 (first), againName = juce::String::fromUTF8 (again);
        SCOPED_TRACE (firstName + " re-exported as " + againName);

        Processor earlier, next;
        useTwoSlotSession (earlier, "KICK", "SNARE", 1, 3);
        useTwoSlotSession (next, "KICK", "SNARE", 1, 4, -6.0f);

        Processor::ExportSummary counts;
        ASSERT_TRUE (exportAsTyped (next, (temp / "reference").getChildFile (againName), counts));
        const auto nextKit = treeBelow ((temp / "reference").getChildFile (againName));

        ASSERT_TRUE (exportAsTyped (earlier, exfat.get().getChildFile (firstName), counts));
        const auto users = writeUsersFiles (exfat.get().getChildFile (firstName), { "notes.txt", "KICK/my kick.wav" });

        // One whole kit: every file of the earlier one replaced, none beside the new one's.
        EXPECT_TRUE (exportAsTyped (next, exfat.get().getChildFile (againName), counts));
        EXPECT_TRUE (counts.earlierKit);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty());
        EXPECT_EQ (treeBelow (exfat.get().getChildFile (firstName)), merged (nextKit, users))
            << filesBelow (exfat.get().getChildFile (firstName)).joinIntoString (", ");
    }
}

TEST_F (ExportTest, OnExfatASlotRetypedInAnotherCaseKeepsEveryFileOfAnExportCutOffAtAnyStep)
{
    const fixtures::ScopedExfatMount exfat (temp / "exfat");

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    // The slot Bässe, retyped BÄSSE for the re-export that is cut off: on exFAT its files take the names of the
    // earlier ones, and its slot folder is the earlier one.
    Processor earlier, cutOff, failing, next;
    useTwoSlotSession (earlier, juce::String::fromUTF8 ("B\xc3\xa4sse"), "SNARE", 2, 1);
    useTwoSlotSession (cutOff, juce::String::fromUTF8 ("B\xc3\x84SSE"), "SNARE", 2, 1, -6.0f);
    useSessionThatFailsAtItsSecondFile (failing);
    useNextSession (next);

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    ASSERT_TRUE (exportWith (cutOff, temp / "reference/cutOff/Kit", counts));
    ASSERT_TRUE (exportWith (next, temp / "reference/next/Kit", counts));
    const auto earlierKit = filesByName (treeBelow (temp / "reference/earlier/Kit"));
    const auto cutOffKit = filesByName (treeBelow (temp / "reference/cutOff/Kit"));
    const auto nextKit = filesByName (treeBelow (temp / "reference/next/Kit"));

    juce::StringArray steps;
    {
        const auto folder = exfat / "count/Kit";
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        const ScopedSwapObserver observer ([&steps] (const juce::String& step) { steps.add (step); });
        ASSERT_TRUE (exportWith (cutOff, folder, counts));
        EXPECT_EQ (filesByName (treeBelow (folder)), cutOffKit);
    }

    // The cut-off export removes old files itself only once every new one is in: from this step on.
    int firstOldRemoved = 0;

    while (firstOldRemoved < steps.size() && ! steps[firstOldRemoved].startsWith ("remove .pendrel-replaced/"))
        ++firstOldRemoved;

    for (int stop = 1; stop <= steps.size(); ++stop)
    {
        SCOPED_TRACE ("killed after step " + juce::String (stop) + ": " + steps[stop - 1]);
        const auto folder = (exfat / juce::String (stop)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        const auto users = filesByName (writeUsersFiles (folder, { "notes.txt" }));
        exportKilledAfter (cutOff, folder, [stop, seen = 0] (const juce::String&) mutable { return ++seen == stop; });

        // The next export cannot write its own kit whole: the folder shows one whole kit, the earlier or the cut-off
        // one, said as it is, and nothing set aside or missing.
        EXPECT_FALSE (exportWith (failing, folder, counts));

        // FUSE's kernel cache may still answer for a spelling the recovery just moved away: a step of it then
        // fails, the earlier kit goes back whole and the journal stays, and a later export finishes the recovery.
        for (int attempt = 0; attempt < 3 && ! counts.hiddenFolders.isEmpty(); ++attempt)
            EXPECT_FALSE (exportWith (failing, folder, counts));

        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
        EXPECT_EQ (counts.interruptedKitFilesMissing, 0);

        auto expectedCutOff = cutOffKit, expectedEarlier = earlierKit;
        expectedCutOff.insert (users.begin(), users.end());
        expectedEarlier.insert (users.begin(), users.end());
        const auto whole = treeBelow (folder);
        const auto tree = filesByName (withoutLeftovers (whole));
        EXPECT_TRUE (tree == expectedCutOff || tree == expectedEarlier) << filesBelow (folder).joinIntoString (", ");

        // What finishing it took out of the kit is the earlier kit's, kept whole in the folder its summary names;
        // what undoing it took out is its own.
        int kept = 0;

        for (const auto& [name, bytes] : whole)
        {
            if (name.startsWith (KitSwap::leftoversFolderPrefix) && name.endsWith (".wav"))
            {
                const auto fileName = name.fromLastOccurrenceOf ("/", false, false);
                const auto& kit = name.contains ("/staged/") ? cutOffKit : earlierKit;
                EXPECT_TRUE (kit.count (fileName) != 0 && kit.at (fileName) == bytes) << name;
                kept += &kit == &earlierKit ? 1 : 0;
            }
        }

        if (tree == expectedCutOff && stop <= firstOldRemoved)
            EXPECT_EQ (kept, (int) earlierKit.size());

        if (tree == expectedEarlier)
            EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
        if (tree == expectedCutOff)
            EXPECT_NE (counts.interruptedExport, Processor::ExportSummary::Interrupted::undone);

        // Cut off while it removed the earlier kit: its own files are the only copy of those takes, finished.
        if (steps[stop - 1].startsWith ("remove .pendrel-replaced/"))
        {
            EXPECT_EQ (tree, expectedCutOff);
            EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
        }

        auto expectedNext = nextKit;
        expectedNext.insert (users.begin(), users.end());
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (filesByName (withoutLeftovers (treeBelow (folder))), expectedNext) << filesBelow (folder).joinIntoString (", ");
    }
}

TEST_F (ExportTest, ASecondExportIntoAFolderWhileOneRunsIsRefusedAndWritesNothing)
{
    Processor first, second;
    useTwoSlotSession (first, "KICK", "SNARE", 2, 1);
    useTwoSlotSession (second, "HAT", "SNARE", 1, 1);

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (first, temp / "reference/Kit", counts));
    const auto firstKit = treeBelow (temp / "reference/Kit");

    for (const bool inAnotherProcess : { false, true })
    {
        SCOPED_TRACE (inAnotherProcess ? "from another process" : "from this process");
        const auto folder = (temp / (inAnotherProcess ? "another" : "this")).getChildFile ("Kit");
        second.hasUnexportedSamples = true;

        // The other process waits for its cue, tries its export and says by its exit code whether it was refused
        // as it should be, having marked nothing exported.
        int cue[2] = { -1, -1 };
        auto child = (pid_t) -1;

        if (inAnotherProcess)
        {
            ASSERT_EQ (::pipe (cue), 0);
            child = ::fork();
            ASSERT_GE (child, 0);

            if (child == 0)
            {
                char go = 0;
                const auto cued = ::read (cue[0], &go, 1) == 1;
                juce::String text;
                Processor::ExportSummary refused;
                const auto ok = second.exportSamplesToFolder (folder, "Kit", false, text, &refused);
                ::_exit (cued && ! ok && text == Processor::exportRunningInFolderMessage && refused.filesAttempted == 0
                         && second.hasUnexportedSamples.load() ? 0 : 1);
            }
        }

        // The first export is held while it stages its files, and the second one tried meanwhile.
        bool tried = false;
        bool secondOk = true;
        juce::String secondMessage;
        int childStatus = -1;
        {
            const ScopedSwapObserver observer ([&] (const juce::String& step)
            {
                if (tried || ! step.startsWith ("sync .pendrel-export/KICK/"))
                    return;

                tried = true;

                if (inAnotherProcess)
                {
                    const char go = 1;
                    EXPECT_EQ (::write (cue[1], &go, 1), 1);
                    EXPECT_EQ (::waitpid (child, &childStatus, 0), child);
                }
                else
                {
                    Processor::ExportSummary refused;
                    secondOk = second.exportSamplesToFolder (folder, "Kit", false, secondMessage, &refused);
                }
            });

            EXPECT_TRUE (exportWith (first, folder, counts));
        }

        ASSERT_TRUE (tried);

        if (inAnotherProcess)
        {
            ::close (cue[0]);
            ::close (cue[1]);
            EXPECT_TRUE (WIFEXITED (childStatus) && WEXITSTATUS (childStatus) == 0);
        }
        else
        {
            EXPECT_FALSE (secondOk);
            EXPECT_EQ (secondMessage, Processor::exportRunningInFolderMessage);
            EXPECT_TRUE (second.hasUnexportedSamples.load());
        }

        EXPECT_EQ (treeBelow (folder), firstKit) << filesBelow (folder).joinIntoString (", ");
        EXPECT_FALSE (first.hasUnexportedSamples.load());
    }
}

TEST_F (ExportTest, AnExportKilledWhileItHoldsTheFolderLeavesItToTheNextExport)
{
    Processor killed;
    useTwoSlotSession (killed, "KICK", "SNARE", 1, 1);
    useTwoSlotSession (processor, "HAT", "SNARE", 1, 1);

    ASSERT_TRUE (exportTo (temp / "reference/Kit"));
    const auto nextKit = treeBelow (temp / "reference/Kit");
    processor.hasUnexportedSamples = true;

    // Another process holds the folder in the middle of its export until it is killed.
    int held[2];
    ASSERT_EQ (::pipe (held), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        KitSwap::stepObserver() = [&held] (const juce::String& step)
        {
            if (! step.startsWith ("sync .pendrel-export/KICK/"))
                return;

            const char ready = 1;
            [[maybe_unused]] const auto written = ::write (held[1], &ready, 1);

            for (;;)
                ::pause();
        };

        Processor::ExportSummary counts;
        exportWith (killed, chosen(), counts);
        ::_exit (1);
    }

    char ready = 0;
    ASSERT_EQ (::read (held[0], &ready, 1), 1);

    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (message, Processor::exportRunningInFolderMessage);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());

    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ::close (held[0]);
    ::close (held[1]);

    // Its lock went with it: the next export keeps what it staged where its summary says and writes its own kit.
    EXPECT_TRUE (exportTo (chosen()));
    EXPECT_TRUE (summary.hiddenFolders.isEmpty());
    EXPECT_EQ (summary.interruptedExport, Processor::ExportSummary::Interrupted::whileWriting);
    EXPECT_EQ (withoutLeftovers (treeBelow (chosen())), nextKit) << filesBelow (chosen()).joinIntoString (", ");
    EXPECT_TRUE (juce::File (summary.replacedFilesFolder).getChildFile ("staged/KICK/Kit_KICK_v01_rr01.wav").existsAsFile());
    EXPECT_FALSE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, AStagedFileGoneAfterAKillIsSetAsideWithWhatTheCutOffExportLeftAndTheNextExportGoesAhead)
{
    // The cut-off export replaces every file of the earlier kit by a new one of the same name.
    Processor earlier, cutOff;
    useTwoSlotSession (earlier, "KICK", "SNARE", 2, 1);
    useTwoSlotSession (cutOff, "KICK", "SNARE", 2, 1, -6.0f);
    useTwoSlotSession (processor, "KICK", "SNARE", 1, 1);

    const auto usersFiles = { "notes.txt", "KICK/my kick.wav" };
    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    const auto earlierKit = treeBelow (temp / "reference/earlier/Kit");
    ASSERT_TRUE (exportTo (temp / "reference/next/Kit"));
    const auto users = writeUsersFiles (temp / "reference/next/Kit", usersFiles);
    const auto nextKit = treeBelow (temp / "reference/next/Kit");

    juce::StringArray steps;
    {
        ASSERT_TRUE (exportWith (earlier, temp / "count/Kit", counts));
        const ScopedSwapObserver observer ([&steps] (const juce::String& step) { steps.add (step); });
        ASSERT_TRUE (exportWith (cutOff, temp / "count/Kit", counts));
    }

    // From the journal that says the new kit is whole to the last file moved in, whenever a staged file is left.
    const auto whole = steps.indexOf ("write .pendrel-export/journal", false, steps.indexOf ("write .pendrel-export/journal") + 1);
    int lastMoveIn = -1;

    for (int i = 0; i < steps.size(); ++i)
        if (steps[i].startsWith ("move .pendrel-export/"))
            lastMoveIn = i;

    ASSERT_GT (whole, 0);
    ASSERT_GT (lastMoveIn, whole);
    int checked = 0;

    for (int stop = whole; stop < lastMoveIn; ++stop)
    {
        SCOPED_TRACE ("killed after step " + juce::String (stop + 1) + ": " + steps[stop]);
        const auto folder = (temp / juce::String (stop)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        writeUsersFiles (folder, usersFiles);
        exportKilledAfter (cutOff, folder, [stop, seen = 0] (const juce::String&) mutable { return seen++ == stop; });

        const auto staged = folder.getChildFile (KitSwap::stagingFolderName)
                                .findChildFiles (juce::File::findFiles, true, "*.wav");
        ASSERT_FALSE (staged.isEmpty());
        ASSERT_TRUE (staged.getFirst().deleteFile());
        const auto hiddenBefore = treeBelow (folder);
        ++checked;

        // Never taken for moved in, nor finished or undone on a guess: the cut-off export's hidden folders go
        // into one folder the summary names, and this export replaces the kit whole.
        processor.hasUnexportedSamples = true;
        EXPECT_TRUE (exportTo (folder));
        EXPECT_EQ (summary.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
        EXPECT_TRUE (summary.hiddenFolders.isEmpty());

        const auto leftovers = juce::File (summary.setAsideFolder);
        ASSERT_TRUE (leftovers.getFileName().startsWith (KitSwap::leftoversFolderPrefix)) << summary.setAsideFolder;
        EXPECT_EQ (leftovers.getParentDirectory(), folder);

        // Every file the cut-off export had hidden is in it, byte for byte, and the earlier files it had set
        // aside with them.
        for (const auto& [name, bytes] : hiddenBefore)
        {
            if (! name.startsWith (".pendrel-"))
                continue;

            const auto inLeftovers = name.replace (KitSwap::stagingFolderName, "staged").replace (KitSwap::asideFolderName, "replaced");
            EXPECT_EQ (treeBelow (leftovers).count (inLeftovers), 1u) << inLeftovers;
            // (the journal now says where they went)
            EXPECT_TRUE (treeBelow (leftovers).count (inLeftovers) == 0 || name.endsWith ("/journal")
                         || treeBelow (leftovers).at (inLeftovers) == bytes) << inLeftovers;
        }

        auto visible = treeBelow (folder);
        for (auto it = visible.begin(); it != visible.end();)
            it = it->first.startsWith (leftovers.getFileName()) ? visible.erase (it) : std::next (it);
        EXPECT_EQ (visible, nextKit) << filesBelow (folder).joinIntoString (", ");

        // The next export takes nothing in the leftovers for its kit, and leaves them as they are.
        const auto leftoversBefore = treeBelow (leftovers);
        EXPECT_TRUE (exportTo (folder));
        EXPECT_EQ (summary.interruptedExport, Processor::ExportSummary::Interrupted::none);
        EXPECT_EQ (treeBelow (leftovers), leftoversBefore);
    }

    EXPECT_GE (checked, 4);
    (void) earlierKit;
    (void) users;
}

TEST_F (ExportTest, AReExportFindsTheEarlierKitUnderEveryCutOfALongFolderName)
{
    // A folder name of 200 bytes: exports cut it to fit the slot folders' names, no shorter than 120 bytes.
    const auto longName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 100);
    const auto longSlot = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xd0\x96"), 60);
    ASSERT_EQ ((int) longName.getNumBytesAsUTF8(), 200);

    struct Case { const char* name; juce::String earlierSlot, nextSlot; };
    const Case cases[] { { "then a longer slot name", "KICK", longSlot }, { "then a shorter slot name", longSlot, "KICK" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / c.name).getChildFile (longName);

        Processor earlier;
        useTwoSlotSession (earlier, c.earlierSlot, "SNARE", 1, 1);
        juce::String text;
        ASSERT_TRUE (earlier.exportSamplesToFolder (folder, longName, false, text, nullptr));

        // A file of a cut shorter than any export makes is none of the kit's.
        const auto shorter = longName.substring (0, 50) + "_SNARE_v01_rr01.wav";
        ASSERT_TRUE (folder.getChildFile ("SNARE").getChildFile (shorter).replaceWithText ("the user's"));

        Processor next;
        useTwoSlotSession (next, c.nextSlot, "TOM", 1, 1);
        Processor::ExportSummary counts;
        ASSERT_TRUE (next.exportSamplesToFolder (folder, longName, false, text, &counts));
        EXPECT_TRUE (counts.earlierKit);

        // Exactly the new kit (a file in each of its slot folders) and the user's file.
        const auto files = filesBelow (folder);
        EXPECT_EQ (files.size(), 6) << files.joinIntoString (", ");
        EXPECT_TRUE (files.contains ("SNARE/" + shorter));
        EXPECT_FALSE (folder.getChildFile (c.earlierSlot).exists());

        for (const auto& slot : { c.nextSlot, juce::String ("TOM") })
            EXPECT_EQ (folder.getChildFile (slot).getNumberOfChildFiles (juce::File::findFiles), 1) << slot;
    }
}

TEST_F (ExportTest, ASlotFolderOnAnotherFileSystemIsRefusedBeforeAnythingIsWritten)
{
    // Memory-backed /dev/shm is another file system than the temporary folder's on most machines.
    const auto elsewhere = juce::File ("/dev/shm").getNonexistentChildFile ("pendrel-export-test", {}, false);
    struct stat here {}, there {};

    if (! elsewhere.createDirectory().wasOk() || ::stat (pathOf (temp.get()), &here) != 0
        || ::stat (pathOf (elsewhere), &there) != 0 || here.st_dev == there.st_dev)
    {
        elsewhere.deleteRecursively();
        GTEST_SKIP() << "no second file system at /dev/shm";
    }

    struct RemoveAfterwards { juce::File folder; ~RemoveAfterwards() { folder.deleteRecursively(); } } removeAfterwards { elsewhere };

    Processor earlier;
    useTwoSlotSession (earlier, "TOM", "SNARE", 1, 1);
    useTwoSlotSession (processor, "KICK", "SNARE", 1, 1);

    // The slot folder that is a link elsewhere: one the new kit writes into, or one that holds the earlier kit.
    struct Case { const char* name; const char* linked; bool earlierKit; };
    const Case cases[] { { "the new kit's slot folder", "KICK", false }, { "the earlier kit's slot folder", "TOM", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / c.name).getChildFile ("Kit");
        const auto target = elsewhere.getChildFile (c.name);
        Processor::ExportSummary counts;

        if (c.earlierKit)
            ASSERT_TRUE (exportWith (earlier, folder, counts));

        // The user's slot folder moves to the other disk and a link takes its place.
        const auto slot = folder.getChildFile (c.linked);
        ASSERT_TRUE (target.createDirectory().wasOk() && target.getChildFile ("mine.txt").replaceWithText ("the user's"));

        if (slot.isDirectory())
            ASSERT_TRUE (slot.copyDirectoryTo (target) && slot.deleteRecursively());

        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_EQ (::symlink (pathOf (target), pathOf (slot)), 0);
        const auto beforeHere = capturetest::snapshotBelow (folder);
        const auto beforeThere = capturetest::snapshotBelow (target);

        EXPECT_FALSE (exportTo (folder));
        EXPECT_EQ (message, Processor::slotFolderOnAnotherFileSystemMessage);
        EXPECT_EQ (summary.refusedItems, juce::StringArray (slot.getFullPathName()));
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (capturetest::snapshotBelow (folder), beforeHere);
        EXPECT_EQ (capturetest::snapshotBelow (target), beforeThere);
    }
}

TEST_F (ExportTest, TheJournalOfTheLargestKitIsReadBackByTheNextExport)
{
    // Every cell of the largest matrix in every slot, each take naming its slots anew with names as long as a slot
    // name gets (128 characters) whose characters the journal writes as entities: the most the journal holds.
    const auto largestKit = [] (Processor& session, const juce::String& tag)
    {
        session.prepareToPlay (48000.0, 256);
        session.setMatrixDimensions (KitSwap::maxColumns, KitSwap::maxRows);

        for (int slot = 0; slot < KitSwap::maxSlots; ++slot)
            session.setCaptureSlotInput (slot, slot, false);

        for (int take = 0; take < KitSwap::maxColumns * KitSwap::maxRows; ++take)
        {
            for (int slot = 0; slot < KitSwap::maxSlots; ++slot)
                session.captureSlots[(size_t) slot].name = juce::String::repeatedString ("&", 120) + tag + juce::String (take * KitSwap::maxSlots + slot);

            addRoutedTake (session, 0.1f + 0.001f * (float) take, 48000.0, 16);
        }
    };

    Processor earlier, cutOff;
    largestKit (earlier, "a");
    largestKit (cutOff, "b");
    const auto kitSize = (size_t) (KitSwap::maxColumns * KitSwap::maxRows * KitSwap::maxSlots);

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, chosen(), counts));
    ASSERT_EQ (KitSwap::findKit (KitSwap::Folder::open (chosen()), [] (const juce::String& b) { return b == "Kit"; }).size(), kitSize);

    // Cut off once its journal says the new kit is whole: every old file, every new file and every new folder.
    exportKilledAfter (cutOff, chosen(), journalWrite (2));

    useTwoNamedSlots (processor, "KICK", "SNARE");
    processor.captureSlots[1].outputGainDb = std::numeric_limits<float>::quiet_NaN();
    addTake (0.3f);
    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_EQ (summary.interruptedExport, Processor::ExportSummary::Interrupted::finished);
    EXPECT_TRUE (summary.keptExistingKit);
    EXPECT_TRUE (summary.hiddenFolders.isEmpty());

    const auto kit = KitSwap::findKit (KitSwap::Folder::open (chosen()), [] (const juce::String& b) { return b == "Kit"; });
    EXPECT_EQ (kit.size(), kitSize);
    EXPECT_TRUE (std::all_of (kit.begin(), kit.end(), [] (const KitSwap::KitFile& file) { return file.folderName.contains ("b"); }));
}

TEST_F (ExportTest, AFolderCrowdedWithTheUsersFilesAndNamesThatAreNotUtf8IsLeftAsItWas)
{
    // Names as raw bytes: a Latin-1 name and an overlong form, which no juce::String can hold.
    const auto makeRaw = [] (const juce::File& folder, const std::string& name)
    {
        const auto path = folder.getFullPathName().toStdString() + "/" + name;
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE (fd, 0) << name;
        EXPECT_EQ (::write (fd, name.data(), name.size()), (ssize_t) name.size());
        ::close (fd);
    };
    const auto holdsRaw = [] (const juce::File& folder, const std::string& name)
    {
        struct stat info {};
        return ::lstat ((folder.getFullPathName().toStdString() + "/" + name).c_str(), &info) == 0;
    };
    const std::string foreign[] { "caf\xe9.wav", "\xc1\x81x.wav", "Kit_KICK_v01_rr01\xe9.wav" };

    useTwoNamedSlots (processor, "KICK", "SNARE");
    processor.setMatrixDimensions (2, 1);
    addTake (0.2f);
    addTake (0.4f);
    ASSERT_TRUE (exportTo (chosen()));

    // Twenty thousand of the user's files beside the kit, and the foreign names in the kit folder and a slot folder.
    const auto kick = chosen().getChildFile ("KICK");
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE (kick.getChildFile ("take-" + juce::String (i).paddedLeft ('0', 5) + ".wav").create());
    for (const auto& name : foreign)
    {
        makeRaw (chosen(), name);
        makeRaw (kick, name);
    }

    const auto usersTree = [&]
    {
        auto tree = treeBelow (chosen());
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.contains ("Kit_") ? tree.erase (it) : std::next (it);
        return tree;
    };
    const auto before = usersTree();

    // A re-export replaces exactly the kit.
    processor.clearSamples();
    addTake (0.3f);
    addTake (0.5f);
    ASSERT_TRUE (exportTo (chosen())) << message;
    EXPECT_EQ (usersTree(), before);
    EXPECT_TRUE (readWav (kick.getChildFile ("Kit_KICK_v01_rr01.wav")).ok);
    for (const auto& name : foreign)
        EXPECT_TRUE (holdsRaw (chosen(), name) && holdsRaw (kick, name)) << name;

    // A name that is not UTF-8 in the staging folder is no export's own: the next export refuses and touches it not.
    const auto staging = chosen().getChildFile (".pendrel-export");
    ASSERT_TRUE (staging.createDirectory());
    makeRaw (staging, foreign[0]);
    addTake (0.6f);
    const auto kitBefore = treeBelow (chosen());
    EXPECT_FALSE (exportTo (chosen()));
    EXPECT_TRUE (message.startsWith (Processor::cannotFinishEarlierExportMessage)) << message;
    EXPECT_TRUE (holdsRaw (staging, foreign[0]));
    EXPECT_EQ (treeBelow (chosen()), kitBefore);
    EXPECT_TRUE (processor.hasUnexportedSamples.load());
}

TEST_F (ExportTest, SlotNamesOfCharactersXmlCannotCarryExportAndReExport)
{
    // The export's journal names every folder and file: it is written and read back with any character a name holds.
    for (const juce::juce_wchar c : { 0x1b, 0x01, 0x1f, 0xfffe, 0xffff, 0xfdd0 })
    {
        SCOPED_TRACE ("U+" + juce::String::toHexString ((int) c));
        const auto name = "Kick" + juce::String::charToString (c) + "In";
        const auto folder = (temp / ("kit" + juce::String::toHexString ((int) c))).getChildFile ("Kit");

        for (int round = 0; round < 2; ++round)
        {
            Processor fresh;
            fresh.prepareToPlay (48000.0, 256);
            fresh.setCaptureSlotInput (0, 0, false);
            fresh.captureSlots[0].name = name;

            Processor::CapturedSample take;
            take.audio.setSize (1, 32);
            take.audio.clear();
            take.slotNames = fresh.getCaptureRoutingSnapshot().slotName;
            take.channelStart[0] = 0;
            take.channelCount[0] = 1;
            take.peak = 0.5f;
            take.sampleRate = 48000.0;
            capturetest::storeTake (fresh, std::move (take));

            juce::String text;
            EXPECT_TRUE (fresh.exportSamplesToFolder (folder, "Kit", false, text, nullptr)) << text;
            EXPECT_EQ (text, "Exported 1 / 1 WAV files");
        }

        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(), 1);
    }
}

namespace
{
    // Makes `file` hold `bytes` zero bytes without taking disk space.
    void makeSparse (const juce::File& file, juce::int64 bytes)
    {
        const auto fd = ::open (pathOf (file), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE (fd, 0) << file.getFullPathName();
        ASSERT_EQ (::ftruncate (fd, (off_t) bytes), 0);
        ::close (fd);
    }

    // The same zeros written out, every byte on the disk.
    void makeZeros (const juce::File& file, juce::int64 bytes)
    {
        const auto fd = ::open (pathOf (file), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE (fd, 0) << file.getFullPathName();
        const std::vector<char> block (1 << 20, 0);

        for (juce::int64 done = 0; done < bytes;)
        {
            const auto wrote = ::write (fd, block.data(), (size_t) juce::jmin ((juce::int64) block.size(), bytes - done));
            ASSERT_GT (wrote, 0);
            done += wrote;
        }

        ::close (fd);
    }

    // Every entry below `folder` with the bytes of each file, except what lies in `skipped` (files no test reads).
    Tree treeBelowExcept (const juce::File& folder, const juce::String& skipped)
    {
        Tree tree;

        for (const auto& name : filesBelow (folder))
        {
            if (skipped.isNotEmpty() && (name == skipped || name.startsWith (skipped + "/")))
                continue;

            const auto file = folder.getChildFile (name);
            auto& bytes = tree[name];

            // (a file larger than any export writes is known by its size)
            if (file.existsAsFile() && file.getSize() > KitSwap::maxKitFileBytes)
                bytes.append ("size ", 5), bytes.append (juce::String (file.getSize()).toRawUTF8(), juce::String (file.getSize()).length());
            else if (file.existsAsFile())
                file.loadFileAsData (bytes);
        }

        return tree;
    }

    // Rewrites the first `count` NEW entries of a journal: their size, and their hash by `hashOf` (given the
    // entry's folder and file names).
    std::function<std::string (const std::string&)> withNewEntries (int count, juce::int64 size,
                                                                    const std::function<std::string (const std::string&)>& hashOf)
    {
        return [=] (const std::string& text)
        {
            const std::regex entry (R"re(<NEW folder="([^"]*)" file="([^"]*)" size="[0-9]+" sha256="[0-9a-f]*"/>)re");
            std::string result;
            auto rest = text.cbegin();
            int done = 0;

            for (std::sregex_iterator it (text.cbegin(), text.cend(), entry), end; it != end && done < count; ++it, ++done)
            {
                const auto name = (*it)[1].str() + "/" + (*it)[2].str();
                result.append (rest, (*it)[0].first);
                result += "<NEW folder=\"" + (*it)[1].str() + "\" file=\"" + (*it)[2].str() + "\" size=\"" + std::to_string (size)
                        + "\" sha256=\"" + hashOf (name) + "\"/>";
                rest = (*it)[0].second;
            }

            EXPECT_EQ (done, count);
            return result.append (rest, text.cend());
        };
    }
}

TEST_F (ExportTest, StagedFilesOfSizesNoExportWritesAreSetAsideUnreadAndTheNextKitIsWritten)
{
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();
    using Interrupted = Processor::ExportSummary::Interrupted;

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (next, temp / "reference/Kit", counts));
    const auto nextKit = treeBelow (temp / "reference/Kit");

    juce::MemoryBlock zeros ((size_t) KitSwap::maxKitFileBytes, true);
    const auto largestZeros = KitSwap::sha256Of (zeros.getData(), zeros.getSize()).toStdString();
    zeros.reset();
    const auto otherHash = [] (const std::string&) { return std::string (64, 'a'); };

    struct Case
    {
        const char* name;
        int files;                  // staged files made as large as their entries say (the cut-off kit has four)
        juce::int64 size;
        std::function<std::string (const std::string&)> hashOf;
        Interrupted expected;
        bool holes = true;          // made without disk space (no export writes such a file), else written out
    };

    const auto zerosHash = [&largestZeros] (const std::string&) { return largestZeros; };

    const Case cases[] {
        { "a staged file of a tebibyte", 1, juce::int64 (1) << 40, otherHash, Interrupted::setAside },
        { "four staged files of 2 GiB", 4, juce::int64 (2) << 30, otherHash, Interrupted::setAside },
        { "a staged file past the largest an export writes, of zeros it names", 1, KitSwap::maxKitFileBytes + 1, otherHash,
          Interrupted::setAside },
        { "a staged file at the largest an export writes, another file's", 1, KitSwap::maxKitFileBytes, otherHash,
          Interrupted::setAside, false },
        { "a staged file at the largest an export writes, of the zeros it names but with holes", 1, KitSwap::maxKitFileBytes,
          zerosHash, Interrupted::setAside },
        { "a staged file at the largest an export writes, whole", 1, KitSwap::maxKitFileBytes, zerosHash, Interrupted::finished, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / juce::String (&c - cases)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        const auto users = writeUsersFiles (folder, { "notes.txt", "KICK/my kick.wav", "Loops/Ki_Loops_v01_rr01.wav" });

        // Cut off once its journal says the new kit is whole; then its staged files grow as large as it says.
        exportKilledAfter (cutOff, folder, journalWrite (2));
        editJournal (folder, withNewEntries (c.files, c.size, c.hashOf));
        int made = 0;

        for (const auto& staged : folder.getChildFile (KitSwap::stagingFolderName).findChildFiles (juce::File::findFiles, true, "*.wav"))
            if (made < c.files && folder.getChildFile (KitSwap::stagingFolderName).getChildFile ("journal").loadFileAsString()
                                      .contains ("file=\"" + staged.getFileName() + "\" size=\"" + juce::String (c.size) + "\""))
            {
                if (c.holes)
                    makeSparse (staged, c.size);
                else
                    makeZeros (staged, c.size);

                ++made;
            }

        ASSERT_EQ (made, c.files);

        // Nothing is read whole: the export stays within a bound of memory far below any of those files.
        {
            const fixtures::ScopedMemoryGrowthLimit limit (256 << 20);
            EXPECT_TRUE (exportWith (next, folder, counts));
        }

        EXPECT_EQ (counts.interruptedExport, c.expected);
        EXPECT_FALSE (counts.earlierExportStepFailed);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");

        // The next kit whole beside the user's files; what was set aside, or replaced, is in the one folder named.
        const auto leftovers = juce::File (c.expected == Interrupted::setAside ? counts.setAsideFolder : counts.replacedFilesFolder);
        EXPECT_EQ (leftovers.getParentDirectory(), folder);
        EXPECT_EQ (treeBelowExcept (folder, leftovers.getFileName()), merged (nextKit, users)) << filesBelow (folder).joinIntoString (", ");

        if (c.expected == Interrupted::setAside)
        {
            ASSERT_EQ (leftovers.getParentDirectory(), folder);
            int large = 0;

            for (const auto& file : leftovers.getChildFile ("staged").findChildFiles (juce::File::findFiles, true, "*.wav"))
                large += file.getSize() == c.size ? 1 : 0;

            EXPECT_EQ (large, c.files);
        }
    }
}

TEST_F (ExportTest, AJournalWithoutHashesIsSetAsideAndTheNextKitIsWritten)
{
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (next, temp / "reference/Kit", counts));
    const auto nextKit = treeBelow (temp / "reference/Kit");

    // As an export wrote it where no SHA-256 could be computed: every new file of a size, none of a hash.
    for (const bool firstMovedIn : { false, true })
    {
        SCOPED_TRACE (firstMovedIn ? "after a new file moved in" : "with every new file staged");
        const auto folder = (temp / (firstMovedIn ? "moved" : "staged")).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));
        const auto users = writeUsersFiles (folder, { "notes.txt", "KICK/my kick.wav" });

        if (firstMovedIn)
            exportKilledAfter (cutOff, folder, [] (const juce::String& step) { return step.startsWith ("move .pendrel-export/"); });
        else
            exportKilledAfter (cutOff, folder, journalWrite (2));

        editJournal (folder, [] (const std::string& text)
        {
            return std::regex_replace (text, std::regex (R"( sha256="[0-9a-f]+")"), " sha256=\"\"");
        });

        // Never a lasting refusal: set aside, and this export's kit written whole.
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty());
        const auto leftovers = juce::File (counts.setAsideFolder);
        EXPECT_EQ (leftovers.getParentDirectory(), folder);

        // (a slot folder the earlier kit's files had left stays, empty: the journal that emptied it is not trusted)
        auto expected = merged (nextKit, users);
        if (folder.getChildFile ("SNARE").isDirectory() && folder.getChildFile ("SNARE").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            expected["SNARE"];

        EXPECT_EQ (treeBelowExcept (folder, leftovers.getFileName()), expected) << filesBelow (folder).joinIntoString (", ");

        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::none);
    }
}

TEST_F (ExportTest, WithoutSha256AnExportIsRefusedBeforeWritingAndSaysWhy)
{
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();
    useTwoSlotSession (processor, "KICK", "SNARE", 1, 1);

    struct ScopedHashFailure
    {
        ScopedHashFailure() { KitSwap::hashFailsForTests() = true; }
        ~ScopedHashFailure() { KitSwap::hashFailsForTests() = false; }
    };

    // A new folder, a folder holding a kit, and one holding what a cut-off export left.
    struct Case { const char* name; bool earlierKit; bool cutOffFirst; };
    const Case cases[] { { "a new folder", false, false }, { "over a kit", true, false }, { "after a cut-off export", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = (temp / juce::String (&c - cases)).getChildFile ("Kit");
        Processor::ExportSummary counts;

        if (c.earlierKit)
        {
            ASSERT_TRUE (exportWith (earlier, folder, counts));
            writeUsersFiles (folder, { "notes.txt" });
        }

        if (c.cutOffFirst)
            exportKilledAfter (cutOff, folder, journalWrite (2));

        const auto before = capturetest::snapshotBelow (temp.get());
        {
            const ScopedHashFailure failure;
            EXPECT_FALSE (exportTo (folder));
        }

        EXPECT_EQ (message, Processor::cannotHashMessage);
        EXPECT_EQ (summary.filesAttempted, 0);
        EXPECT_EQ (summary.filesWritten, 0);
        EXPECT_TRUE (processor.hasUnexportedSamples.load());
        EXPECT_EQ (capturetest::snapshotBelow (temp.get()), before);
        EXPECT_EQ (folder.exists(), c.earlierKit);

        // With SHA-256 back, the export goes ahead.
        EXPECT_TRUE (exportTo (folder));
        EXPECT_TRUE (summary.hiddenFolders.isEmpty());
        processor.hasUnexportedSamples = true;
    }
}

TEST_F (ExportTest, ARenamedOrTidiedFolderAfterAKillAtAnyStepIsExportedIntoWhole)
{
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();
    using Interrupted = Processor::ExportSummary::Interrupted;

    Processor::ExportSummary counts;
    juce::String text;
    ASSERT_TRUE (next.exportSamplesToFolder (temp / "reference/Kit 2", "Kit 2", false, text, nullptr));
    ASSERT_TRUE (exportWith (next, temp / "reference/Kit", counts));
    const auto nextKitRenamed = treeBelow (temp / "reference/Kit 2");
    const auto nextKit = treeBelow (temp / "reference/Kit");
    ASSERT_TRUE (exportWith (cutOff, temp / "reference/cutOff/Kit", counts));
    const auto cutOffKit = treeBelow (temp / "reference/cutOff/Kit");

    juce::StringArray steps;
    {
        ASSERT_TRUE (exportWith (earlier, temp / "count/Kit", counts));
        const ScopedSwapObserver observer ([&steps] (const juce::String& step) { steps.add (step); });
        ASSERT_TRUE (exportWith (cutOff, temp / "count/Kit", counts));
    }

    for (const bool renamed : { true, false })
    for (int stop = 1; stop <= steps.size(); ++stop)
    {
        SCOPED_TRACE (juce::String (renamed ? "renamed" : "its staging folder removed") + " after step " + juce::String (stop)
                      + ": " + steps[stop - 1]);
        const auto killedIn = (temp / (renamed ? "renamed" : "tidied")).getChildFile (juce::String (stop)).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, killedIn, counts));
        const auto users = writeUsersFiles (killedIn, { "notes.txt", "KICK/my kick.wav" });
        exportKilledAfter (cutOff, killedIn, [stop, seen = 0] (const juce::String&) mutable { return ++seen == stop; });

        auto folder = killedIn;

        if (renamed)
        {
            folder = killedIn.getSiblingFile ("Kit 2");
            ASSERT_TRUE (killedIn.moveFileTo (folder));
        }
        else
        {
            killedIn.getChildFile (KitSwap::stagingFolderName).deleteRecursively();
        }

        // Never a lasting refusal: the export writes its whole kit, and what it did with the cut-off one is said.
        EXPECT_TRUE (next.exportSamplesToFolder (folder, folder.getFileName(), false, text, &counts)) << text;
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_FALSE (counts.earlierExportStepFailed);
        EXPECT_EQ (counts.interruptedExport == Interrupted::setAside, counts.setAsideFolder.isNotEmpty());

        const auto leftovers = juce::File (counts.setAsideFolder).getFileName();
        auto tree = treeBelowExcept (folder, leftovers);

        if (renamed)
        {
            // This export's kit of its own name whole; the cut-off one's files of the old name as that export left them
            // finished, undone or (set aside) untouched, none of them removed unseen.
            for (const auto& [name, bytes] : nextKitRenamed)
                EXPECT_TRUE (tree.count (name) == 1 && tree.at (name) == bytes) << name;

            EXPECT_TRUE (counts.interruptedExport == Interrupted::none || counts.interruptedBase == "Kit");

            if (counts.interruptedExport == Interrupted::finished)
                for (const auto& [name, bytes] : cutOffKit)
                    EXPECT_TRUE (tree.count (name) == 1 && tree.at (name) == bytes) << name;
        }
        else
        {
            // (a slot folder the earlier kit's files had left stays, empty, when what emptied it was set aside)
            auto expected = merged (nextKit, users);
            for (const auto* slot : { "SNARE", "TOM" })
                if (folder.getChildFile (slot).isDirectory() && folder.getChildFile (slot).getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                    expected[slot];

            EXPECT_EQ (tree, expected) << filesBelow (folder).joinIntoString (", ");
            EXPECT_TRUE (counts.interruptedExport != Interrupted::setAside
                         || counts.setAsideBecause == Processor::ExportSummary::Undecided::journalGone);
        }

        // And the one after it finds nothing left to finish.
        EXPECT_TRUE (next.exportSamplesToFolder (folder, folder.getFileName(), false, text, &counts));
        EXPECT_EQ (counts.interruptedExport, Interrupted::none);
    }
}

TEST_F (ExportTest, NoJournalPlantedOrCopiedMakesTheRecoveryLoseAFileOfTheUsers)
{
    // The user's kit: exported into a folder of a long name, renamed Drums since, and Kick files of the same names
    // in a second folder that another kit's copied hidden folder lands in.
    Processor users;
    useUsersKit (users);

    Processor failing;
    useSessionThatFailsAtItsSecondFile (failing);
    Processor::ExportSummary counts;
    juce::String text;

    // A hidden folder planted beside the user's kit: a journal of a longer base naming the user's files as the old
    // kit, and a staged file it names, known by its hash.
    const auto plant = [] (const juce::File& folder, const juce::String& base, const juce::StringArray& oldFiles)
    {
        const auto staged = folder.getChildFile (".pendrel-export/Kick").getChildFile (base + "_Kick_v01_rr01.wav");
        ASSERT_TRUE (staged.getParentDirectory().createDirectory().wasOk() && staged.replaceWithText ("planted"));
        juce::String journal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPORTSWAP phase=\"forward\" base=\"" + base + "\">\n";

        for (const auto& old : oldFiles)
            journal << "<OLD folder=\"" << old.upToFirstOccurrenceOf ("/", false, false) << "\" file=\""
                    << old.fromFirstOccurrenceOf ("/", false, false) << "\"/>\n";

        journal << "<NEW folder=\"Kick\" file=\"" << staged.getFileName() << "\" size=\"7\" sha256=\""
                << KitSwap::sha256Of ("planted", 7) << "\"/>\n</EXPORTSWAP>\n";
        ASSERT_TRUE (folder.getChildFile (".pendrel-export/journal").replaceWithText (journal));
    };

    // Bases of 125 over 120 bytes and 122 over 121: an export of the longer base cuts it only for slot folder names
    // over 100 bytes, so those Kick files are none of its.
    for (const auto& [planted, kit] : { std::pair { 125, 120 }, std::pair { 122, 121 } })
    {
        SCOPED_TRACE (juce::String (planted) + " over " + juce::String (kit));
        const auto usersBase = juce::String::repeatedString ("L", kit);
        const auto named = (temp / ("named " + juce::String (kit))).getChildFile (usersBase);
        ASSERT_TRUE (users.exportSamplesToFolder (named, usersBase, false, text, &counts));
        const auto folder = (temp / ("drums " + juce::String (kit))).getChildFile ("Drums");
        ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk() && named.moveFileTo (folder));
        const auto before = treeBelow (folder);

        plant (folder, juce::String::repeatedString ("L", planted),
               { "Kick/" + usersBase + "_Kick_v01_rr01.wav", "Kick/" + usersBase + "_Kick_v01_rr02.wav" });

        EXPECT_FALSE (failing.exportSamplesToFolder (folder, "Drums", false, text, &counts));
        EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
        EXPECT_EQ (counts.setAsideBecause, Processor::ExportSummary::Undecided::notExports);
        // (the failing export's own KICK file is written beside them: the folder held no kit of its name)
        EXPECT_EQ (withoutEntriesStartingWith (withoutEntriesStartingWith (treeBelow (folder), juce::File (counts.setAsideFolder).getFileName()), "KICK"),
                   before) << filesBelow (folder).joinIntoString (", ");
    }

    // Every file of `before` is in `folder` as it was, or in the leftovers folder the summary names.
    const auto expectKeptInPlaceOrNamed = [] (const Tree& before, const juce::File& folder, const juce::String& named)
    {
        const auto after = treeBelow (folder);
        const auto leftovers = juce::File (named);
        EXPECT_TRUE (named.isEmpty() || leftovers.getParentDirectory() == folder) << named;

        for (const auto& [name, bytes] : before)
        {
            if (bytes.isEmpty())
                continue;   // a folder

            const auto inPlace = after.find (name);
            const auto kept = after.find (leftovers.getFileName() + "/replaced/" + name);
            EXPECT_TRUE ((inPlace != after.end() && inPlace->second == bytes) || (named.isNotEmpty() && kept != after.end() && kept->second == bytes))
                << name << " is neither in place nor in " << named;
        }
    };

    // A journal of the longer base whose OLD entries name the user's kit, with their true sizes and hashes or
    // without, and a made-up one aside in a slot folder of 121 bytes (the cut its base then calls for), with a staged
    // file it names: finishing it moves the user's files, and loses none of them.
    for (const bool withHashes : { true, false })
    {
        SCOPED_TRACE (withHashes ? "the user's files named with their sizes and hashes" : "named without");
        const auto usersBase = juce::String::repeatedString ("L", 120), plantedBase = juce::String::repeatedString ("L", 125);
        const auto named = (temp / (withHashes ? "hashed/named" : "unhashed/named")).getChildFile (usersBase);
        ASSERT_TRUE (users.exportSamplesToFolder (named, usersBase, false, text, &counts));
        const auto folder = named.getParentDirectory().getSiblingFile ("drums").getChildFile ("Drums");
        ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk() && named.moveFileTo (folder));
        writeUsersFiles (folder, { "notes.txt" });
        const auto before = treeBelow (folder);

        const auto entry = [withHashes] (const char* tag, const juce::String& folderName, const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            auto text = juce::String ("<") + tag + " folder=\"" + folderName + "\" file=\"" + file.getFileName() + "\"";

            if (withHashes || juce::String (tag) == "NEW")
                text << " size=\"" << (int) bytes.getSize() << "\" sha256=\"" << KitSwap::sha256Of (bytes.getData(), bytes.getSize()) << "\"";

            return text + "/>\n";
        };

        const auto slot121 = juce::String::repeatedString ("S", 121);
        const auto madeUp = folder.getChildFile (".pendrel-replaced").getChildFile (slot121).getChildFile (usersBase + "_" + slot121 + "_v01_rr01.wav");
        const auto staged = folder.getChildFile (".pendrel-export/Kick").getChildFile (plantedBase + "_Kick_v01_rr01.wav");
        // (a name of 255 bytes: no room for the temporary file a replacement writes beside it)
        ASSERT_TRUE (madeUp.getParentDirectory().createDirectory().wasOk() && madeUp.appendText ("made up"));
        ASSERT_TRUE (staged.getParentDirectory().createDirectory().wasOk() && staged.replaceWithText ("planted"));

        juce::String journal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPORTSWAP phase=\"forward\" base=\"" + plantedBase + "\">\n";

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, usersBase + "_*.wav"))
            if (! file.getFullPathName().contains ("/.pendrel-"))
                journal << entry ("OLD", file.getParentDirectory().getFileName(), file);

        journal << entry ("OLD", slot121, madeUp) << entry ("NEW", "Kick", staged) << "</EXPORTSWAP>\n";
        ASSERT_TRUE (folder.getChildFile (".pendrel-export/journal").replaceWithText (journal));

        EXPECT_FALSE (failing.exportSamplesToFolder (folder, "Drums", false, text, &counts));
        EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
        EXPECT_EQ (counts.interruptedBase, plantedBase);
        EXPECT_FALSE (counts.replacedFilesFolder.isEmpty());
        expectKeptInPlaceOrNamed (before, folder, counts.replacedFilesFolder);
        EXPECT_EQ (juce::File (counts.replacedFilesFolder).getChildFile ("replaced").getChildFile (slot121).getChildFile (madeUp.getFileName())
                       .loadFileAsString(), "made up");
    }

    // A cut-off export's hidden folder copied into another folder whose files have the same names but hold other
    // takes: it is finished there, and the files it takes for the kit it replaced are kept where the box says.
    CutOffSessions sessions;
    auto [earlier, cutOff, next] = sessions.all();
    const auto cutOffIn = temp / "copied/from/Kit";
    ASSERT_TRUE (exportWith (earlier, cutOffIn, counts));
    exportKilledAfter (cutOff, cutOffIn, journalWrite (2));

    const auto other = temp / "copied/to/Kit";
    earlier.captureSlots[0].outputGainDb = -3.0f;
    ASSERT_TRUE (exportWith (earlier, other, counts));
    const auto before = treeBelow (other);
    ASSERT_TRUE (cutOffIn.getChildFile (".pendrel-export").copyDirectoryTo (other.getChildFile (".pendrel-export")));

    EXPECT_FALSE (exportWith (failing, other, counts));
    EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
    expectKeptInPlaceOrNamed (before, other, counts.replacedFilesFolder);
    EXPECT_EQ (keptInLeftovers (treeBelow (other), before), wavFilesIn (before));
}

TEST_F (ExportTest, ACutOffKitCopiedWithHolesAndRenamedIsSaidAsCopiesNotReadBackNotAsRemoved)
{
    // Takes with a long silence, which `cp --sparse=always` (or `rsync -aS`) copies as holes.
    const auto withSilence = [] (Processor& session)
    {
        useTwoNamedSlots (session, "KICK", "TOM");
        session.setMatrixDimensions (1, 2);

        for (int take = 0; take < 2; ++take)
            addRoutedTake (session, 0.2f * (float) (take + 1), 48000.0, 48000);

        const std::lock_guard<std::mutex> lock (session.samplesLock);

        for (auto& take : session.capturedSamples)
        {
            auto copy = std::make_shared<Processor::CapturedSample> (*take);
            for (int channel = 0; channel < copy->audio.getNumChannels(); ++channel)
                copy->audio.clear (channel, 1000, 40000);
            take = std::move (copy);
        }
    };

    CutOffSessions sessions;
    auto [earlier, unused, next] = sessions.all();
    Processor cutOff;
    withSilence (cutOff);

    // Cut off while it removed the old kit's files (some left aside), or once they were all gone.
    for (const bool allRemoved : { false, true })
    {
        SCOPED_TRACE (allRemoved ? "every old file removed" : "old files still aside");
        Processor::ExportSummary counts;
        const auto killedIn = (temp / (allRemoved ? "killed/all" : "killed/some")).getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, killedIn, counts));
        exportKilledAfter (cutOff, killedIn, [allRemoved] (const juce::String& step)
        {
            return allRemoved ? step == "remove .pendrel-replaced" : step.startsWith ("remove .pendrel-replaced/");
        });

        const auto renamed = (temp / (allRemoved ? "copied/all" : "copied/some")).getChildFile ("Kit 2");
        ASSERT_TRUE (renamed.getParentDirectory().createDirectory().wasOk());
        const auto command = "cp -a --sparse=always '" + killedIn.getFullPathName() + "' '" + renamed.getFullPathName() + "'";
        ASSERT_EQ (std::system (command.toRawUTF8()), 0);

        // Its four files are there byte for byte, as copies with holes that an export does not read back: said as
        // such, none of them counted as removed or changed, and none touched.
        const auto before = treeBelow (renamed);
        juce::String text;
        EXPECT_TRUE (next.exportSamplesToFolder (renamed, "Kit 2", false, text, &counts));
        EXPECT_EQ (counts.interruptedKitFilesMissing, 0);

        if (allRemoved)
        {
            EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::finished);
            EXPECT_EQ (counts.interruptedBase, "Kit");
            EXPECT_EQ (counts.interruptedKitFilesUnread, 4);
        }
        else
        {
            EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::setAside);
            EXPECT_EQ (counts.setAsideBecause, Processor::ExportSummary::Undecided::unreadCopies);
        }

        const auto after = treeBelow (renamed);

        for (const auto& [name, bytes] : before)
            if (name.endsWith (".wav") && ! name.startsWith (".pendrel"))
                EXPECT_TRUE (after.count (name) != 0 && after.at (name) == bytes) << name;
    }
}

TEST_F (ExportTest, APlantedUndoJournalNamingTheUsersKitDeletesNoFileInTheFolderNorThroughALinkedSlotFolder)
{
    // The user's kit, a slot folder of it linked to a folder elsewhere on the same disk, and notes.
    Processor users;
    useUsersKit (users);

    Processor failing;
    useSessionThatFailsAtItsSecondFile (failing);
    Processor::ExportSummary counts;

    // A journal of an undo (phase back) naming the user's files as its own new files, with their true sizes and
    // hashes, and one made up; with old files aside, one of them made up, beside a stray file no entry names.
    struct Case
    {
        const char* name;
        bool withOldFilesAside;
    };

    for (const auto& c : { Case { "its new files only", false }, Case { "and old files aside beside a stray one", true } })
    {
        SCOPED_TRACE (c.name);
        const auto root = temp / juce::String (c.withOldFilesAside ? "aside" : "new only");
        const auto folder = root.getChildFile ("Kit");
        ASSERT_TRUE (exportWith (users, folder, counts));

        const auto loops = root.getChildFile ("elsewhere/Loops");
        ASSERT_TRUE (loops.createDirectory().wasOk() && loops.getChildFile ("Kit_Loops_v01_rr01.wav").replaceWithText ("the user's loop"));
        ASSERT_TRUE (loops.createSymbolicLink (folder.getChildFile ("Loops"), false));
        writeUsersFiles (folder, { "notes.txt" });

        const auto entry = [] (const char* tag, const juce::String& folderName, const juce::String& fileName, const juce::MemoryBlock& bytes)
        {
            return juce::String ("<") + tag + " folder=\"" + folderName + "\" file=\"" + fileName + "\" size=\"" + juce::String ((int) bytes.getSize())
                 + "\" sha256=\"" + KitSwap::sha256Of (bytes.getData(), bytes.getSize()) + "\"/>\n";
        };

        juce::String journal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPORTSWAP phase=\"back\" base=\"Kit\">\n";
        const auto users = treeBelow (folder);   // (through the link too)

        for (const auto& [name, bytes] : users)
            if (name.endsWith (".wav"))
                journal << entry ("NEW", name.upToFirstOccurrenceOf ("/", false, false), name.fromFirstOccurrenceOf ("/", false, false), bytes);

        journal << entry ("NEW", "Kick", "Kit_Kick_v09_rr05.wav", juce::MemoryBlock ("made up", 7));

        if (c.withOldFilesAside)
        {
            const auto aside = folder.getChildFile (KitSwap::asideFolderName);
            ASSERT_TRUE (aside.getChildFile ("Kick").createDirectory().wasOk() && aside.getChildFile ("Snare").createDirectory().wasOk());
            ASSERT_TRUE (aside.getChildFile ("Kick/Kit_Kick_v08_rr01.wav").replaceWithText ("made up, aside"));
            ASSERT_TRUE (aside.getChildFile ("Snare/Kit_Snare_v07_rr02.wav").replaceWithText ("stray"));
            journal << "<OLD folder=\"Kick\" file=\"Kit_Kick_v08_rr01.wav\"/>\n";
        }

        journal << "</EXPORTSWAP>\n";
        ASSERT_TRUE (folder.getChildFile (".pendrel-export").createDirectory().wasOk());
        ASSERT_TRUE (folder.getChildFile (".pendrel-export/journal").replaceWithText (journal));
        const auto planted = treeBelow (folder);

        EXPECT_FALSE (exportWith (failing, folder, counts));
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        const auto named = counts.replacedFilesFolder.isNotEmpty() ? counts.replacedFilesFolder : counts.setAsideFolder;
        EXPECT_TRUE (named.isEmpty() || juce::File (named).getParentDirectory() == folder) << named;
        EXPECT_EQ (counts.keptFolders.size(), named.isEmpty() ? 0u : 1u);

        if (named.isNotEmpty())
            EXPECT_EQ (counts.keptFolders[0].path, named);

        // Every file, the user's (through the link too) and what was planted in the hidden folders, is where it was
        // or in the leftovers folder the box names, holding what it held.
        const auto after = treeBelow (folder);
        const auto leftovers = named.isEmpty() ? juce::String ("(none)") : juce::File (named).getFileName();

        for (const auto& [name, bytes] : planted)
        {
            if (bytes.isEmpty())
                continue;   // a folder

            const auto inHidden = name.startsWith (".pendrel-");
            const auto inKit = inHidden ? name.fromFirstOccurrenceOf ("/", false, false) : name;
            const auto isThere = [&after, &bytes = bytes] (const juce::String& at) { return after.count (at) != 0 && after.at (at) == bytes; };

            EXPECT_TRUE ((! inHidden && isThere (name)) || isThere (leftovers + "/staged/" + inKit) || isThere (leftovers + "/replaced/" + inKit)
                         || (name.startsWith (".pendrel-replaced/") && isThere (inKit)) || name == ".pendrel-export/journal")
                << name << " is neither where it was nor in " << named;
        }

        // With a file aside, the undo takes the files its journal names out of the kit (through the link too): they
        // are kept, not deleted.
        if (c.withOldFilesAside)
            EXPECT_EQ (juce::File (named).getChildFile ("staged/Loops/Kit_Loops_v01_rr01.wav").loadFileAsString(), "the user's loop");

        EXPECT_TRUE (loops.isDirectory());
    }
}

TEST_F (ExportTest, OnAFullExfatStickEveryExportSaysTheDiskIsFullAndNamesWhatACutOffOneLeftAndNothingIsLost)
{
    // A stick with room for two kits of 1.6 MB and not three: exFAT keeps about 2 MB of a 6 MB image for itself.
    const fixtures::ScopedExfatMount exfat (temp / "exfat", 6);

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    // Four files of about 400 KB each, the same names in every kit.
    const auto useSession = [] (Processor& session, float gainDb)
    {
        useTwoNamedSlots (session, "KICK", "SNARE");
        session.captureSlots[0].outputGainDb = gainDb;
        session.setMatrixDimensions (2, 1);

        for (int take = 0; take < 2; ++take)
            addRoutedTake (session, 0.2f * (float) (take + 1), 48000.0, 136000);
    };

    Processor earlier, cutOff, next;
    useSession (earlier, 0.0f);
    useSession (cutOff, -6.0f);
    useSession (next, -3.0f);

    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (earlier, temp / "reference/earlier/Kit", counts));
    ASSERT_TRUE (exportWith (cutOff, temp / "reference/cutOff/Kit", counts));
    const auto earlierKit = treeBelow (temp / "reference/earlier/Kit");
    const auto cutOffKit = treeBelow (temp / "reference/cutOff/Kit");
    juce::int64 kitBytes = 0;

    for (const auto& [name, bytes] : cutOffKit)
        kitBytes += (juce::int64) bytes.getSize();

    // A re-export cut off once its kit was whole on the stick, beside the earlier one.
    const auto folder = exfat / "Kit";
    ASSERT_TRUE (exportWith (earlier, folder, counts));
    exportKilledAfter (cutOff, folder, journalWrite (2));

    // The next export finishes it and keeps the earlier kit in a leftovers folder; then the stick has no room for
    // a third kit. So does the export after it. Each says the disk is full, what the kit needs and what the
    // leftovers hold, and neither kit loses a file.
    for (const auto* which : { "the export that finishes the cut-off one", "the export after it" })
    {
        SCOPED_TRACE (which);
        EXPECT_FALSE (exportWith (next, folder, counts));
        EXPECT_TRUE (counts.diskFull);
        EXPECT_EQ (counts.kitBytes, KitSwap::roomNeeded (KitSwap::Folder::open (folder), sizedFiles (cutOffKit), kitFilesOf (cutOffKit)));
        EXPECT_GT (counts.kitBytes, kitBytes);
        EXPECT_TRUE (counts.keptExistingKit);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");

        const auto tree = treeBelow (folder);
        EXPECT_EQ (withoutLeftovers (tree), cutOffKit) << filesBelow (folder).joinIntoString (", ");
        EXPECT_EQ (keptInLeftovers (tree, earlierKit), wavFilesIn (earlierKit));
        ASSERT_EQ (counts.keptFolders.size(), 1u);
        EXPECT_EQ (juce::File (counts.keptFolders[0].path).getParentDirectory(), folder);
        EXPECT_GE (counts.keptFolders[0].bytes, kitBytes);
    }

    // Once the user deletes the leftovers folder, the stick takes the kit, and no summary names it any more.
    ASSERT_TRUE (juce::File (counts.keptFolders[0].path).deleteRecursively());
    EXPECT_TRUE (exportWith (next, folder, counts));
    EXPECT_FALSE (counts.diskFull);
    EXPECT_TRUE (counts.keptFolders.empty());
}

TEST_F (ExportTest, EveryFolderOrFileRefusedForRoomIsSaidAsAFullDiskAndNothingIsLost)
{
    const auto stick = temp / "stick";
    ASSERT_TRUE (stick.createDirectory().wasOk());
    fixtures::ScopedFullDisk disk (stick, 4096, 512);

    if (! disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs root's rights";

    // The disk fills up right after a step of the export (none: before it starts), so that what comes next finds
    // no room: the folder's lock file, the journal, a slot folder in the staging folder, or, once the staged kit is
    // whole, a first export's slot folder in the folder or the aside folder's slot folder of a re-export.
    struct Case
    {
        const char* what;
        bool earlierKit;
        std::function<bool (const juce::String&)> fillAfter;
    };

    const std::vector<Case> cases {
        { "the lock file of a first export", false, nullptr },
        { "the lock file of a re-export", true, nullptr },
        { "the journal", false, [] (const juce::String& step) { return step == "make .pendrel-export"; } },
        { "a slot folder in the staging folder", true, journalWrite (1) },
        { "a first export's slot folder, made as its files move in", false, journalWrite (2) },
        { "the aside folder's slot folder, made as the earlier kit moves aside", true, journalWrite (2) },
    };

    int number = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = stick.getChildFile ("Kit" + juce::String (++number));
        ASSERT_TRUE (folder.createDirectory().wasOk());

        Processor earlier, next;
        useTwoSlotSession (earlier, "KICK", "SNARE", 2, 1);
        useTwoSlotSession (next, "KICK", "SNARE", 2, 1, -6.0f);
        Processor::ExportSummary counts;

        if (c.earlierKit)
            ASSERT_TRUE (exportWith (earlier, folder, counts));

        const auto before = treeBelow (folder);
        {
            const ScopedSwapObserver observer ([&c, &disk] (const juce::String& step)
            {
                if (c.fillAfter != nullptr && c.fillAfter (step))
                    disk.fill();
            });

            if (c.fillAfter == nullptr)
                disk.fill();

            EXPECT_FALSE (exportWith (next, folder, counts));
        }

        EXPECT_TRUE (counts.diskFull);
        EXPECT_EQ (counts.filesAttempted, 4);
        EXPECT_EQ (counts.filesWritten, 0);
        EXPECT_EQ (counts.keptExistingKit, c.earlierKit);
        EXPECT_GT (counts.kitBytes, 0);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_EQ (treeBelow (folder), before) << filesBelow (folder).joinIntoString (", ");

        // With room again, the export goes through.
        disk.release();
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_FALSE (counts.diskFull);
    }

    // The chosen folder itself refused for room: nothing attempted, and said as a full disk.
    disk.fill();
    Processor session;
    useTwoSlotSession (session, "KICK", "SNARE", 2, 1);
    juce::String text;
    Processor::ExportSummary counts;
    EXPECT_FALSE (session.exportSamplesToFolder (stick.getChildFile ("New"), "New", false, text, &counts));
    EXPECT_EQ (text, Processor::cannotCreateExportFolderMessage);
    EXPECT_TRUE (counts.diskFull);
    EXPECT_EQ (counts.filesAttempted, 0);
    disk.release();
}

TEST_F (ExportTest, OnAStickOfLargeClustersTheRoomAFullDiskSaysTheKitNeedsIsWhatItTakes)
{
    // 128 KB clusters: each small file of the kit takes a whole one, and so does each folder.
    const fixtures::ScopedExfatMount exfat (temp / "exfat", 24, 128);

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    Processor session;
    useTwoSlotSession (session, "KICK", "SNARE", 4, 2);
    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (session, temp / "reference/Kit", counts));
    const auto kit = treeBelow (temp / "reference/Kit");
    juce::int64 wavBytes = 0;

    for (const auto& file : sizedFiles (kit))
        wavBytes += file.bytes;

    const auto folder = exfat / "Kit";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto needs = KitSwap::roomNeeded (KitSwap::Folder::open (folder), sizedFiles (kit), {});
    constexpr juce::int64 cluster = 128 * 1024;
    EXPECT_EQ (platform::FolderHandle::open (folder).allocationUnit(), cluster);
    EXPECT_GE (needs, (juce::int64) sizedFiles (kit).size() * cluster);

    // Leaves `free` bytes of the stick free, in one file that takes the rest.
    const auto leaveFree = [&exfat] (juce::int64 free)
    {
        const auto filler = exfat / "filler";
        filler.deleteFile();
        struct statvfs info {};
        ASSERT_EQ (::statvfs (exfat.get().getFullPathName().toRawUTF8(), &info), 0);
        const auto available = (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
        ASSERT_GE (available, free);
        juce::FileOutputStream out (filler);
        ASSERT_TRUE (out.openedOk());
        const juce::MemoryBlock block ((size_t) cluster, true);

        for (auto left = available - free; left > 0; left -= cluster)
            ASSERT_TRUE (out.write (block.getData(), (size_t) juce::jmin (left, cluster)));

        out.flush();
        ASSERT_TRUE (out.getStatus().wasOk());
    };

    // Room for well over twice the WAV bytes, yet less than the kit takes: the export says the disk is full, and
    // what it says the kit needs is what the file system allocates for it.
    ASSERT_GT (needs - 3 * cluster, 2 * wavBytes);
    leaveFree (needs - 3 * cluster);
    EXPECT_FALSE (exportWith (session, folder, counts));
    EXPECT_TRUE (counts.diskFull);
    EXPECT_EQ (counts.kitBytes, needs);

    // That much room is enough.
    leaveFree (needs);
    EXPECT_TRUE (exportWith (session, folder, counts));
    EXPECT_FALSE (counts.diskFull);
    EXPECT_EQ (treeBelow (folder), kit);
}

TEST_F (ExportTest, APlantedSetAsideJournalThatCannotBeCarriedOutLeavesTheFolderExportableAndIsNeverSaidAsDone)
{
    Processor earlier, next;
    useTwoSlotSession (earlier, "KICK", "SNARE", 1, 1);
    useTwoSlotSession (next, "KICK", "SNARE", 1, 1, -6.0f);
    Processor::ExportSummary counts;
    ASSERT_TRUE (exportWith (next, temp / "reference/next/Kit", counts));
    const auto nextKit = treeBelow (temp / "reference/next/Kit");

    const juce::String taken = juce::String (KitSwap::leftoversFolderPrefix) + "2026-12-01-101010";
    const auto newEntry = [] (const juce::String& file, const juce::String& content)
    {
        return "<NEW folder=\"KICK\" file=\"" + file + "\" size=\"" + juce::String ((int) content.length()) + "\" sha256=\""
             + KitSwap::sha256Of (content.toRawUTF8(), content.length()) + "\"/>\n";
    };

    // A journal of a recovery that was moving what it keeps (its `after`), planted or changed: what it says was done
    // is not what the folder holds, or the folder it names for the leftovers cannot take them.
    struct Case
    {
        const char* what;
        juce::String after, leftovers, entries;
        // Makes what stands at the leftovers' name (nothing: free).
        std::function<bool (const juce::File& leftovers, const juce::File& outside)> plantLeftovers;
    };

    const auto aFile = [] (const juce::File& leftovers, const juce::File&) { return leftovers.replaceWithText ("the user's"); };
    const auto aLink = [] (const juce::File& leftovers, const juce::File& outside)
    {
        return outside.createDirectory().wasOk() && outside.createSymbolicLink (leftovers, false);
    };
    const auto aTakenFolder = [] (const juce::File& leftovers, const juce::File&)
    {
        return leftovers.getChildFile ("staged/journal").create().wasOk() && leftovers.getChildFile ("replaced").createDirectory().wasOk();
    };

    const std::vector<Case> cases {
        { "finished, naming no file", "finished", taken, {}, nullptr },
        { "finished, its new file not in the folder", "finished", taken, newEntry ("Kit_KICK_v01_rr01.wav", "never written"), nullptr },
        { "undone, its new file not staged", "undone", taken, newEntry ("Kit_KICK_v01_rr01.wav", "never written"), nullptr },
        { "cut off while writing, naming a file", "staging", taken, newEntry ("Kit_KICK_v01_rr01.wav", "never written"), nullptr },
        { "leftovers named by a file", "staging", taken, {}, aFile },
        { "leftovers named by a link", "staging", taken, {}, aLink },
        { "leftovers named by a folder that holds another export's", "staging", taken, {}, aTakenFolder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = temp / ("planted-after/" + juce::String (&c - cases.data()));
        const auto folder = root.getChildFile ("Kit");
        ASSERT_TRUE (exportWith (earlier, folder, counts));

        // The staging folder holds the journal and a file of the user's, so that there is something to keep.
        const auto staging = folder.getChildFile (".pendrel-export");
        ASSERT_TRUE (staging.getChildFile ("KICK/notes.txt").create().wasOk());
        ASSERT_TRUE (staging.getChildFile ("KICK/notes.txt").replaceWithText ("the user's notes"));
        ASSERT_TRUE (staging.getChildFile ("journal").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EXPORTSWAP phase=\"set-aside\""
                                                                       " base=\"Kit\" leftovers=\"" + c.leftovers + "\" after=\"" + c.after
                                                                       + "\">\n" + c.entries + "</EXPORTSWAP>\n", false, false, "\n"));

        if (c.plantLeftovers != nullptr)
            ASSERT_TRUE (c.plantLeftovers (folder.getChildFile (c.leftovers), root.getChildFile ("outside")));

        const auto plantedTree = treeBelow (folder.getChildFile (c.leftovers));
        const auto outsideTree = treeBelow (root.getChildFile ("outside"));

        // The export goes ahead, says nothing was finished or undone, and names where the leftovers went: as not
        // told apart where the journal says what the folder does not hold, else as what it was (cut off while it
        // wrote, which changed nothing).
        EXPECT_TRUE (exportWith (next, folder, counts)) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_EQ (counts.interruptedExport, c.plantLeftovers == nullptr ? Processor::ExportSummary::Interrupted::setAside
                                                                         : Processor::ExportSummary::Interrupted::whileWriting);
        EXPECT_TRUE (counts.hiddenFolders.isEmpty()) << counts.hiddenFolders.joinIntoString (", ");
        EXPECT_EQ (withoutLeftovers (treeBelow (folder)), nextKit);

        const juce::File setAside (c.plantLeftovers == nullptr ? counts.setAsideFolder : counts.replacedFilesFolder);
        EXPECT_EQ (setAside.getParentDirectory(), folder);
        EXPECT_EQ (setAside.getChildFile ("staged/KICK/notes.txt").loadFileAsString(), "the user's notes");

        // What stood at the name the journal gave stays as it was.
        if (c.plantLeftovers != nullptr)
        {
            EXPECT_NE (setAside, folder.getChildFile (c.leftovers));
            EXPECT_EQ (treeBelow (folder.getChildFile (c.leftovers)), plantedTree);
            EXPECT_EQ (treeBelow (root.getChildFile ("outside")), outsideTree);
        }

        // The export after it finds nothing to recover.
        EXPECT_TRUE (exportWith (next, folder, counts));
        EXPECT_EQ (counts.interruptedExport, Processor::ExportSummary::Interrupted::none);
    }
}
