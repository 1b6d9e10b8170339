#include "platform/FileLock.h"
#include "AudioFixtures.h"
#include "ForkedChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Outcome = platform::ExclusiveFileLock::Outcome;

    Outcome outcomeOfTry (const juce::File& lockFile, int timeoutMs = 0)
    {
        return platform::ExclusiveFileLock (lockFile, timeoutMs).getOutcome();
    }
}

TEST (ExclusiveFileLock, OneHolderAtATimeInThisProcessAndInAnother)
{
    const fixtures::TempFolder folder;
    const auto lockFile = folder / "list.lock";

    {
        const platform::ExclusiveFileLock first (lockFile);
        ASSERT_TRUE (first.isHeld());
        EXPECT_TRUE (lockFile.existsAsFile());

        // A second open of the file, as a second editor in this process makes, and another process.
        EXPECT_EQ (outcomeOfTry (lockFile), Outcome::busy);
        fixtures::ForkedChild other ([&lockFile] { return outcomeOfTry (lockFile) == Outcome::busy ? 0 : 1; });
        EXPECT_EQ (other.wait(), 0);
    }

    // Let go with its holder, and the file stays for the next.
    EXPECT_EQ (outcomeOfTry (lockFile), Outcome::held);
    EXPECT_TRUE (lockFile.existsAsFile());
}

TEST (ExclusiveFileLock, AWaitEndsWhenTheHolderLetsGoOrWhenItsTimeIsUp)
{
    const fixtures::TempFolder folder;
    const auto lockFile = folder / "list.lock";

    auto holder = std::make_unique<platform::ExclusiveFileLock> (lockFile);
    ASSERT_TRUE (holder->isHeld());

    // Not given up before its time.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (outcomeOfTry (lockFile, 200), Outcome::busy);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 200.0);

    // Taken once the holder lets go inside the wait.
    auto waited = Outcome::unavailable;
    std::thread waiter ([&] { waited = outcomeOfTry (lockFile, 20000); });
    juce::Thread::sleep (100);
    holder = nullptr;
    waiter.join();
    EXPECT_EQ (waited, Outcome::held);
}

TEST (ExclusiveFileLock, AKilledHolderLetsGo)
{
    const fixtures::TempFolder folder;
    const auto lockFile = folder / "list.lock";

    // The child says once it holds the lock; nothing here tries it before (a try at the child's moment would be
    // the child's busy lock).
    fixtures::Gate held;
    fixtures::ForkedChild holder ([&lockFile, &held]
    {
        const platform::ExclusiveFileLock lock (lockFile);

        if (! lock.isHeld())
            return 1;

        held.open();
        ::pause();
        return 0;
    });

    ASSERT_TRUE (held.waitUntilOpen());
    ASSERT_EQ (outcomeOfTry (lockFile), Outcome::busy);
    holder.kill (SIGKILL);
    EXPECT_EQ (holder.wait(), 128 + SIGKILL);
    EXPECT_EQ (outcomeOfTry (lockFile), Outcome::held);
}

TEST (ExclusiveFileLock, ALockFileThatIsNoRegularFileIsNeitherFollowedNorWaitedOn)
{
    const fixtures::TempFolder folder;
    const auto lockFile = folder / "list.lock";
    const auto elsewhere = folder / "elsewhere";

    struct Case
    {
        const char* name;
        std::function<void()> make;
        juce::File target;
        bool notRegular = true;   // false: the name is free, the folder is not there
    };

    const Case cases[] {
        { "a link to nowhere", [&] { ASSERT_EQ (::symlink ("elsewhere", lockFile.getFullPathName().toRawUTF8()), 0); }, lockFile },
        { "a link to a file", [&]
          {
              ASSERT_TRUE (elsewhere.replaceWithText ("the user's own"));
              ASSERT_EQ (::symlink ("elsewhere", lockFile.getFullPathName().toRawUTF8()), 0);
          }, lockFile },
        { "a FIFO, which a blocking open would wait on for good",
          [&] { ASSERT_EQ (::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600), 0); }, lockFile },
        { "a folder", [&] { ASSERT_TRUE (lockFile.createDirectory()); }, lockFile },
        { "in a folder that does not exist", [] {}, folder / "missing/list.lock", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::unlink (lockFile.getFullPathName().toRawUTF8());
        ::rmdir (lockFile.getFullPathName().toRawUTF8());
        elsewhere.deleteFile();
        c.make();

        const platform::ExclusiveFileLock lock (c.target, 100);
        EXPECT_EQ (lock.getOutcome(), Outcome::unavailable);
        EXPECT_TRUE (lock.getError().isNotEmpty());
        EXPECT_EQ (lock.isNotRegular(), c.notRegular);
        if (! c.notRegular)
            EXPECT_EQ (lock.getSystemError(), ENOENT);

        // Nothing made or changed at the link's end.
        EXPECT_TRUE (! elsewhere.exists() || elsewhere.loadFileAsString() == "the user's own");
    }
}

// Two homes linking one file, through a relative link that climbs with `..` from the folder it really lies in and
// through a linked folder: both paths take one lock, beside the file the links lead to, and nothing is made beside
// the links. A look-alike lock beside a link (the place a lock beside the path's text would take) stops no one.
TEST (ReplacedFileLock, EveryPathToOneFileTakesOneLockBesideIt)
{
    const fixtures::TempFolder folder;
    const auto shared = folder / "shared/Tool.settings";
    const auto homeA = folder / "a/.config";
    const auto realB = folder / "b-real";
    ASSERT_TRUE (shared.getParentDirectory().createDirectory());
    ASSERT_TRUE (homeA.createDirectory());
    ASSERT_TRUE (realB.createDirectory());
    ASSERT_TRUE (shared.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (::symlink ("../../shared/Tool.settings", homeA.getChildFile ("Tool.settings").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), realB.getChildFile ("Tool.settings").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("b-real", (folder / "b").getFullPathName().toRawUTF8()), 0);

    const auto viaA = homeA.getChildFile ("Tool.settings");
    const auto viaB = folder / "b/Tool.settings";
    const auto besideShared = shared.getSiblingFile (".Tool.settings.lock");
    EXPECT_EQ (platform::ReplacedFileLock::lockFileFor (viaA), besideShared);
    EXPECT_EQ (platform::ReplacedFileLock::lockFileFor (viaB), besideShared);

    // A look-alike beside a link, held by someone else: not the lock of the file.
    const platform::ExclusiveFileLock lookAlike (homeA.getChildFile (".Tool.settings.lock"));
    ASSERT_TRUE (lookAlike.isHeld());

    {
        const platform::ReplacedFileLock lock (viaA, 0);
        ASSERT_TRUE (lock.isHeld());
        EXPECT_EQ (lock.getTarget(), shared);
        EXPECT_EQ (lock.getLockFile(), besideShared);
        EXPECT_EQ (platform::ReplacedFileLock (viaB, 0).getOutcome(), platform::ReplacedFileLock::Outcome::busy);
        EXPECT_EQ (platform::ReplacedFileLock (shared, 0).getOutcome(), platform::ReplacedFileLock::Outcome::busy);

        fixtures::ForkedChild other ([&viaB]
        {
            return platform::ReplacedFileLock (viaB, 0).getOutcome() == platform::ReplacedFileLock::Outcome::busy ? 0 : 1;
        });
        EXPECT_EQ (other.wait(), 0);
    }

    EXPECT_TRUE (platform::ReplacedFileLock (viaB, 0).isHeld());
    EXPECT_FALSE (realB.getChildFile (".Tool.settings.lock").exists());
    EXPECT_EQ (shared.loadFileAsString(), "<PROPERTIES/>");

    // A name no file holds yet is locked where the first save makes it.
    const platform::ReplacedFileLock fresh (folder / "b/New.settings", 0);
    EXPECT_TRUE (fresh.isHeld());
    EXPECT_EQ (fresh.getLockFile(), realB.getChildFile (".New.settings.lock"));
}

// What no save replaces is not locked beside, and a path that leads nowhere says why; nothing is made anywhere.
TEST (ReplacedFileLock, NothingIsLockedBesideWhatNoSaveReplaces)
{
    using Outcome = platform::ReplacedFileLock::Outcome;
    const fixtures::TempFolder folder;
    const auto path = folder / "Tool.settings";

    struct Case
    {
        const char* name;
        std::function<void()> make;
        Outcome outcome;
        int error;
    };

    const Case cases[] {
        { "a folder", [&] { ASSERT_TRUE (path.createDirectory()); }, Outcome::notRegular, 0 },
        { "a FIFO", [&] { ASSERT_EQ (::mkfifo (path.getFullPathName().toRawUTF8(), 0600), 0); }, Outcome::notRegular, 0 },
        { "a link to a device, whose lock would lie in /dev",
          [&] { ASSERT_EQ (::symlink ("/dev/null", path.getFullPathName().toRawUTF8()), 0); }, Outcome::notRegular, 0 },
        { "a link into a folder that is not there (a drive not mounted)",
          [&] { ASSERT_EQ (::symlink ("drive/Tool.settings", path.getFullPathName().toRawUTF8()), 0); }, Outcome::unreachable, ENOENT },
        { "links in a loop", [&] { ASSERT_EQ (::symlink ("Tool.settings", path.getFullPathName().toRawUTF8()), 0); },
          Outcome::unreachable, ELOOP },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::unlink (path.getFullPathName().toRawUTF8());
        ::rmdir (path.getFullPathName().toRawUTF8());
        c.make();

        const platform::ReplacedFileLock lock (path, 100);
        EXPECT_EQ (lock.getOutcome(), c.outcome);
        EXPECT_EQ (lock.isFolder(), std::string (c.name) == "a folder");
        if (c.error != 0)
        {
            EXPECT_EQ (lock.getSystemError(), c.error);
        }

        EXPECT_FALSE (path.getSiblingFile (".Tool.settings.lock").exists());
        EXPECT_FALSE (juce::File ("/dev/.null.lock").exists());
        EXPECT_FALSE ((folder / "drive").exists());
    }
}
