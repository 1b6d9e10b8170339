#include "platform/FolderHandle.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using platform::FolderHandle;
    using Kind = FolderHandle::Kind;

    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // A folder "inside" with a file, a sub-folder and every kind of entry a foreign archive may bring, and a folder
    // "outside" that a link points to.
    struct Planted
    {
        Planted()
        {
            EXPECT_TRUE (outside.getChildFile ("secret.txt").create().wasOk() && outside.getChildFile ("secret.txt").replaceWithText ("outside"));
            EXPECT_TRUE (inside.getChildFile ("sub").createDirectory().wasOk());
            EXPECT_TRUE (inside.getChildFile ("file.txt").replaceWithText ("inside"));
            EXPECT_EQ (::symlink ("../outside", pathOf (inside.getChildFile ("relative"))), 0);
            EXPECT_EQ (::symlink (pathOf (outside), pathOf (inside.getChildFile ("absolute"))), 0);
            EXPECT_EQ (::symlink ("../outside/secret.txt", pathOf (inside.getChildFile ("fileLink"))), 0);
            EXPECT_EQ (::symlink ("/dev/zero", pathOf (inside.getChildFile ("zero"))), 0);
            EXPECT_EQ (::symlink ("nowhere", pathOf (inside.getChildFile ("dangling"))), 0);
            EXPECT_EQ (::mkfifo (pathOf (inside.getChildFile ("fifo")), 0600), 0);
        }

        fixtures::TempFolder temp;
        juce::File inside = temp / "inside";
        juce::File outside = temp / "outside";
    };
}

TEST (FolderHandle, TakesEveryEntryForWhatItIsAndReadsOrEntersOnlyRealOnes)
{
    const Planted planted;
    const auto folder = FolderHandle::open (planted.inside);
    ASSERT_TRUE (folder.isOpen());

    struct Case
    {
        const char* name;
        Kind kind;
        bool opensAsFolder;       // openFolder: never through a link
        bool opensFollowingLinks; // openFolderOrLink
        bool reads;               // readFile: a regular file only, never blocking
    };

    const Case cases[] {
        { "sub", Kind::folder, true, true, false },
        { "file.txt", Kind::file, false, false, true },
        { "relative", Kind::link, false, true, false },
        { "absolute", Kind::link, false, true, false },
        { "fileLink", Kind::link, false, false, false },
        { "zero", Kind::link, false, false, false },
        { "dangling", Kind::link, false, false, false },
        { "fifo", Kind::other, false, false, false },
        { "missing", Kind::absent, false, false, false },
        // Names that would leave the folder or reach below it are none of its entries.
        { "..", Kind::absent, false, false, false },
        { "sub/../file.txt", Kind::absent, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entry = folder.entry (c.name);
        EXPECT_EQ (entry.kind, c.kind);
        EXPECT_EQ (entry.ownedByThisUser, c.kind != Kind::absent);
        EXPECT_EQ (folder.openFolder (c.name).isOpen(), c.opensAsFolder);
        EXPECT_EQ (folder.openFolderOrLink (c.name).isOpen(), c.opensFollowingLinks);

        juce::String text;
        EXPECT_EQ (folder.readFile (c.name, [&text] (int fd)
        {
            char buffer[16] {};
            const auto got = ::read (fd, buffer, sizeof (buffer) - 1);
            text = juce::String::fromUTF8 (buffer, (int) juce::jmax ((ssize_t) 0, got));
        }), c.reads);
        EXPECT_EQ (text, c.reads ? "inside" : "");
    }

    EXPECT_EQ (folder.names().size(), 8);
    EXPECT_EQ (planted.outside.getChildFile ("secret.txt").loadFileAsString(), "outside");
}

TEST (FolderHandle, WritesRenamesAndRemovesOnlyTheEntryNamedNeverThroughALink)
{
    const Planted planted;
    const auto folder = FolderHandle::open (planted.inside);
    const auto sub = folder.openFolder ("sub");
    ASSERT_TRUE (folder.isOpen() && sub.isOpen());

    // A new file takes no name that holds anything, a link of any kind included.
    for (const auto* taken : { "file.txt", "fileLink", "dangling", "fifo", "sub" })
        EXPECT_FALSE (folder.createFile (taken, bytesOf ("new"))) << taken;

    EXPECT_TRUE (folder.createFile ("new.txt", bytesOf ("new")));
    EXPECT_EQ (planted.inside.getChildFile ("new.txt").loadFileAsString(), "new");

    // A move replaces nothing, a dangling link included.
    for (const auto* taken : { "file.txt", "dangling", "fifo" })
        EXPECT_FALSE (folder.move ("new.txt", folder, taken)) << taken;

    EXPECT_TRUE (folder.move ("new.txt", sub, "moved.txt"));
    EXPECT_EQ (planted.inside.getChildFile ("sub/moved.txt").loadFileAsString(), "new");
    EXPECT_EQ (folder.entry ("new.txt").kind, Kind::absent);

    // A renamed file keeps its inode: the file moved is known by it.
    const auto inode = sub.entry ("moved.txt").inode;
    EXPECT_TRUE (sub.move ("moved.txt", folder, "back.txt"));
    EXPECT_EQ (folder.entry ("back.txt").inode, inode);

    // Removing a link removes the link; a folder goes only by removeFolder, and only when empty.
    EXPECT_TRUE (folder.removeFile ("fileLink"));
    EXPECT_TRUE (folder.removeFile ("relative"));
    EXPECT_FALSE (folder.removeFile ("sub"));
    EXPECT_TRUE (sub.createFile ("in.txt", bytesOf ("x")));
    EXPECT_FALSE (folder.removeFolder ("sub"));
    EXPECT_TRUE (sub.removeFile ("in.txt"));
    EXPECT_TRUE (folder.removeFolder ("sub"));
    EXPECT_FALSE (folder.removeFolder ("absolute"));

    EXPECT_EQ (planted.outside.getChildFile ("secret.txt").loadFileAsString(), "outside");
    EXPECT_EQ (planted.outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (FolderHandle, AnEntryOfAnotherUsersIsToldApart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";

    const Planted planted;
    ASSERT_EQ (::lchown (pathOf (planted.inside.getChildFile ("file.txt")), 65534, 65534), 0);
    ASSERT_EQ (::lchown (pathOf (planted.inside.getChildFile ("relative")), 65534, 65534), 0);

    const auto folder = FolderHandle::open (planted.inside);
    EXPECT_FALSE (folder.entry ("file.txt").ownedByThisUser);
    EXPECT_FALSE (folder.entry ("relative").ownedByThisUser);
    EXPECT_TRUE (folder.entry ("sub").ownedByThisUser);
}

TEST (FolderHandle, TheLockKeepsOutEveryOtherHandleOnTheFolderUntilItsHolderGoesOrIsKilled)
{
    const fixtures::TempFolder temp;

    // A second open of the same folder in this process is another holder.
    {
        const auto first = FolderHandle::open (temp.get());
        const auto second = FolderHandle::open (temp.get());
        ASSERT_EQ (first.lockExclusively(), FolderHandle::Lock::taken);
        EXPECT_EQ (second.lockExclusively(), FolderHandle::Lock::heldElsewhere);
        EXPECT_EQ (FolderHandle::open (temp.get()).lockExclusively(), FolderHandle::Lock::heldElsewhere);
    }

    EXPECT_EQ (FolderHandle::open (temp.get()).lockExclusively(), FolderHandle::Lock::taken);

    // Another process holds it until it is killed.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const auto held = FolderHandle::open (temp.get());
        const char answer = held.lockExclusively() == FolderHandle::Lock::taken ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (ready[1], &answer, 1);

        for (;;)
            ::pause();
    }

    char answer = 0;
    ASSERT_EQ (::read (ready[0], &answer, 1), 1);
    EXPECT_EQ (answer, 'y');
    EXPECT_EQ (FolderHandle::open (temp.get()).lockExclusively(), FolderHandle::Lock::heldElsewhere);

    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ::close (ready[0]);
    ::close (ready[1]);

    EXPECT_EQ (FolderHandle::open (temp.get()).lockExclusively(), FolderHandle::Lock::taken);
}

TEST (FolderHandle, ASpellingIsAnsweredByWhatTheFolderListsAndWhereTheNameLeads)
{
    // This machine's temporary folder compares names by their bytes: another spelling leads nowhere. (exFAT through
    // FUSE, where it leads to an entry listed otherwise, is tested by KitSwapPlacesTest and the export's OnExfat cases.)
    fixtures::TempFolder temp;
    ASSERT_TRUE ((temp / "Kit").createDirectory().wasOk() && (temp / "Other").createDirectory().wasOk());
    ASSERT_TRUE ((temp / "take.wav").replaceWithText ("take"));
    ASSERT_EQ (::link (pathOf (temp / "take.wav"), pathOf (temp / "second name.wav")), 0);
    ASSERT_EQ (::symlink ("Kit", pathOf (temp / "Link")), 0);

    const auto folder = FolderHandle::open (temp.get());
    const auto names = folder.names();
    const std::unordered_set<juce::String> listing (names.begin(), names.end());
    using Answer = FolderHandle::Spelling::Answer;
    platform::SpellingAnswers answers;

    EXPECT_EQ (folder.spellingOf ("Kit", listing, answers).answer, Answer::asListed);
    EXPECT_EQ (folder.spellingOf ("KIT", listing, answers).answer, Answer::absent);
    EXPECT_EQ (folder.spellingOf ("take.wav", listing, answers).answer, Answer::asListed);
    EXPECT_EQ (folder.spellingOf ("second name.wav", listing, answers).answer, Answer::asListed) << "a hard link is an entry of its own";

    // A name the listing does not hold that leads to a listed entry: that entry, known by its inode.
    const auto withoutSecond = [&listing] { auto l = listing; l.erase ("second name.wav"); return l; }();
    const auto other = folder.spellingOf ("second name.wav", withoutSecond, answers);
    EXPECT_EQ (other.answer, Answer::otherSpelling);
    EXPECT_EQ (other.listed, "take.wav");

    // A folder is itself under its name, never under a link to it or another folder's name.
    const auto kit = FolderHandle::open (temp / "Kit");
    EXPECT_TRUE (folder.leadsTo ("Kit", kit));
    EXPECT_FALSE (folder.leadsTo ("Link", kit));
    EXPECT_FALSE (folder.leadsTo ("Other", kit));
    EXPECT_FALSE (folder.leadsTo ("KIT", kit));
    EXPECT_EQ ((temp / "Kit").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "a probe leaves nothing behind";
}

TEST (FolderHandle, ACaseProbeLeftByAKillAtAnyStepIsRemovedAndNothingElse)
{
    fixtures::TempFolder temp;
    const juce::String prefix (platform::FolderHandle::caseProbePrefix);
    const auto folder = temp / "Kit";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // What a kill leaves at each step of a probe (no such process runs, or this one's own from before): the probe
    // alone, or holding the one folder it made under the name asked about; an earlier version's, without a count.
    const juce::StringArray leftovers { prefix + "99999999", prefix + "99999999-12", prefix + juce::String (::getpid()) + "-1",
                                        prefix + "99999999-13/KIT_KICK_v01_rr01.wav", prefix + "99999999-14/" + juce::String::fromUTF8 ("\xc3\x84rger") };
    // The user's: look-alike names, one of a process that runs (it may be probing now), and probe names holding what
    // no probe makes (a file, two folders, a folder holding anything, a link).
    const juce::StringArray usersFolders { prefix + "x", prefix + "12 copy", prefix, prefix + "0x12", prefix + "99999999-", prefix + "99999999-x",
                                           prefix + juce::String (::getppid()), "123", prefix + "99999999-20/a", prefix + "99999999-20/b",
                                           prefix + "99999999-21/a/b", prefix + "99999999-23" };
    const juce::StringArray usersFiles { prefix + "99999998/mine.txt", prefix + "99999999-22/a/take.wav", prefix + "99999999-24" };

    for (const auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).createDirectory().wasOk());

    for (const auto& name : usersFolders)
        ASSERT_TRUE (folder.getChildFile (name).createDirectory().wasOk());

    for (const auto& name : usersFiles)
        ASSERT_TRUE (folder.getChildFile (name).getParentDirectory().createDirectory().wasOk() && folder.getChildFile (name).create().wasOk());

    ASSERT_EQ (::symlink (pathOf (temp.get()), pathOf (folder.getChildFile (prefix + "99999997"))), 0);
    ASSERT_EQ (::symlink (pathOf (temp.get()), pathOf (folder.getChildFile (prefix + "99999999-23/inside"))), 0);
    // A name that is not UTF-8 (the probe cannot tell it is empty): kept.
    ASSERT_TRUE (folder.getChildFile (prefix + "99999999-25").createDirectory().wasOk());
    ASSERT_EQ (::mkdir ((folder.getChildFile (prefix + "99999999-25").getFullPathName() + "/d\xe9mo").toRawUTF8(), 0700), 0);

    platform::FolderHandle::open (folder).removeLeftoverCaseProbes();

    for (const auto& name : leftovers)
        EXPECT_FALSE (folder.getChildFile (name.upToFirstOccurrenceOf ("/", false, false)).exists()) << name;

    for (const auto& name : usersFolders)
        EXPECT_TRUE (folder.getChildFile (name).isDirectory()) << name;

    for (const auto& name : usersFiles)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (folder.getChildFile (prefix + "99999997").isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile (prefix + "99999999-23/inside").isSymbolicLink());
    EXPECT_TRUE (folder.getChildFile (prefix + "99999999-25").isDirectory());
}

TEST (FolderHandle, ASpellingIsProbedOnceForTheKeeperOfItsAnswersAndTheProbeFirstTidiesItsFolder)
{
    // A file that the folder does not list under its name but whose size another listed file has: its spelling is
    // asked in a probe folder (this machine's temporary folder takes no two names for one, so the answer is none).
    fixtures::TempFolder temp;
    ASSERT_TRUE ((temp / "a.wav").replaceWithText ("same") && (temp / "b.wav").replaceWithText ("size"));
    const juce::String leftover = juce::String (platform::FolderHandle::caseProbePrefix) + "99999999-1/a.wav";
    ASSERT_TRUE ((temp / leftover).createDirectory().wasOk());

    const auto folder = FolderHandle::open (temp.get());
    const std::unordered_set<juce::String> listing { "b.wav" };
    using Answer = FolderHandle::Spelling::Answer;
    platform::SpellingAnswers answers;

    const auto before = FolderHandle::caseProbesMade();
    EXPECT_EQ (folder.spellingOf ("a.wav", listing, answers).answer, Answer::notListed);
    EXPECT_EQ (FolderHandle::caseProbesMade() - before, 1u);
    EXPECT_FALSE ((temp / leftover).getParentDirectory().exists()) << "a kill's probe goes before the first probe";

    // Kept: asked again, no probe.
    EXPECT_EQ (folder.spellingOf ("a.wav", listing, answers).answer, Answer::notListed);
    EXPECT_EQ (FolderHandle::caseProbesMade() - before, 1u);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2)
        << "a probe leaves nothing behind";
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}
