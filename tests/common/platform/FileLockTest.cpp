#include "platform/FileLock.h"
#include "AudioFixtures.h"
#include "ForkedChild.h"

#include <gtest/gtest.h>

#include <csignal>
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

    fixtures::ForkedChild holder ([&lockFile]
    {
        const platform::ExclusiveFileLock lock (lockFile);
        ::pause();
        return 0;
    });

    // Until the child has it.
    for (int tries = 0; tries < 1000 && outcomeOfTry (lockFile) != Outcome::busy; ++tries)
        juce::Thread::sleep (10);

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
        { "in a folder that does not exist", [] {}, folder / "missing/list.lock" },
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

        // Nothing made or changed at the link's end.
        EXPECT_TRUE (! elsewhere.exists() || elsewhere.loadFileAsString() == "the user's own");
    }
}
