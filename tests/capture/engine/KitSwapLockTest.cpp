#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "ExfatMount.h"
#include "ExportTestSupport.h"
#include "ForkedChild.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace
{
    juce::File lockFileIn (const juce::File& folder)
    {
        return folder.getChildFile (KitSwap::Folder::lockFileName);
    }

    // Asked of the file system past the kernel's cache, which exFAT through FUSE keeps a second for one spelling
    // after the entry went through another.
    bool lockFileIsThere (const juce::File& folder)
    {
        return platform::FolderHandle::open (folder).isThereNow (KitSwap::Folder::lockFileName);
    }

    // A lock taken in a forked process, as another window's or another program's export holds it, with the
    // environment `environment` sets up there first: held until the child is killed.
    struct ForkedHolder
    {
        ForkedHolder (const juce::File& folder, std::function<void()> environment)
        {
            int ends[2];

            if (::pipe (ends) != 0)
                return;

            child = std::make_unique<fixtures::ForkedChild> ([folder, environment, ends]
            {
                environment();
                const auto held = KitSwap::Folder::open (folder);
                const char byte = held.lock() ? 1 : 0;
                [[maybe_unused]] const auto written = ::write (ends[1], &byte, 1);

                for (;;)
                    ::pause();

                return 0;
            });

            char byte = 0;
            holds = ::read (ends[0], &byte, 1) == 1 && byte == 1;
            ::close (ends[0]);
            ::close (ends[1]);
        }

        std::unique_ptr<fixtures::ForkedChild> child;
        bool holds = false;
    };

    // The record an export writes, of another process: what a planted or copied lock file may hold.
    juce::String lockRecord (const juce::String& boot, int pid, juce::int64 start)
    {
        return "pendrel export lock\ntoken 0123456789abcdef0123456789abcdef\nboot " + boot + "\nprocess " + juce::String (pid) + " "
             + juce::String (start) + "\n";
    }

    // Exactly these bytes (JUCE's text writer would change the line ends, and its data writer removes the file for
    // none).
    bool plant (const juce::File& file, const juce::String& content)
    {
        return content.isEmpty() ? file.deleteFile() && file.create().wasOk()
                                 : file.replaceWithData (content.toRawUTF8(), content.getNumBytesAsUTF8());
    }

    juce::String thisBoot()
    {
        return juce::File ("/proc/sys/kernel/random/boot_id").loadFileAsString().trim();
    }

    // This process's start, as its record says it (the 22nd field of its stat).
    juce::int64 ownStart()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false),
                                                           " ", "");
        return fields[20].getLargeIntValue();
    }

    // A process number that no process has now: a child that has ended and been reaped.
    int endedProcess()
    {
        const auto pid = ::fork();

        if (pid == 0)
            ::_exit (0);

        int status = 0;
        ::waitpid (pid, &status, 0);
        return (int) pid;
    }
}

TEST (KitSwapLock, OnExfatTwoSpellingsOfOneFolderAreOneLock)
{
    fixtures::TempFolder temp;
    const fixtures::ScopedExfatMount exfat (temp / "exfat");

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    // exFAT through FUSE gives each spelling an inode of its own: an flock on the folder or on a file in it taken
    // through one spelling never meets one taken through the other.
    ASSERT_TRUE ((exfat / "Kit").createDirectory().wasOk());

    for (const auto& [first, second] : { std::pair { "Kit", "KIT" }, std::pair { "KIT", "kit" } })
    {
        SCOPED_TRACE (juce::String (first) + " then " + second);
        {
            const auto held = KitSwap::Folder::open (exfat / first);
            ASSERT_TRUE (held.lock());
            EXPECT_TRUE (lockFileIsThere (exfat / "Kit"));

            const auto other = KitSwap::Folder::open (exfat / second);
            EXPECT_FALSE (other.lock());

            // An export typed in the other spelling is refused and writes nothing.
            Processor processor;
            useSessionThatFailsAtItsSecondFile (processor);
            juce::String message;
            EXPECT_FALSE (processor.exportSamplesToFolder (exfat / second, second, false, message, nullptr));
            EXPECT_EQ (message, Processor::exportRunningInFolderMessage);
            EXPECT_FALSE ((exfat / "Kit").getChildFile ("KICK").exists());

            // (and in another process, as a second window's would be)
            fixtures::ForkedChild child ([&exfat, second = second]
            {
                return KitSwap::Folder::open (exfat / second).lock() ? 1 : 0;
            });
            EXPECT_EQ (child.wait(), 0);
        }

        // The lock went with its export, and its file with it: the other spelling takes it now.
        EXPECT_FALSE (lockFileIsThere (exfat / "Kit"));
        const auto next = KitSwap::Folder::open (exfat / second);
        EXPECT_TRUE (next.lock());
    }

    EXPECT_FALSE (lockFileIsThere (exfat / "Kit"));
}

TEST (KitSwapLock, ALockFileAKillLeftIsTakenOverAndTheRecordOfARunningExportKeepsOthersOutWhateverTheirEnvironment)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // An export in another process, with the session's runtime folder; the others have none, or another one: the
    // lock is decided by what the folder holds alone.
    ForkedHolder killed (folder, [&temp] { ::setenv ("XDG_RUNTIME_DIR", (temp / "run-a").getFullPathName().toRawUTF8(), 1); });
    ASSERT_TRUE (killed.holds);
    const auto record = lockFileIn (folder).loadFileAsString();
    EXPECT_TRUE (record.startsWith ("pendrel export lock\ntoken ")) << record;

    for (const auto* runtime : { "", "run-b", "run-a" })
    {
        SCOPED_TRACE (runtime);
        fixtures::ForkedChild other ([&folder, &temp, runtime]
        {
            if (juce::String (runtime).isEmpty())
                ::unsetenv ("XDG_RUNTIME_DIR");
            else
                ::setenv ("XDG_RUNTIME_DIR", (temp / runtime).getFullPathName().toRawUTF8(), 1);

            return KitSwap::Folder::open (folder).lock() ? 1 : 0;
        });
        EXPECT_EQ (other.wait(), 0);
    }

    EXPECT_FALSE (KitSwap::Folder::open (folder).lock());

    // Killed: its lock file stays, naming a process that no longer runs, and the next export takes it over at
    // once, then removes it as its own when it ends.
    killed.child->kill (SIGKILL);
    killed.child->wait();
    EXPECT_EQ (lockFileIn (folder).loadFileAsString(), record);

    {
        const auto next = KitSwap::Folder::open (folder);
        EXPECT_TRUE (next.lock());
        EXPECT_NE (lockFileIn (folder).loadFileAsString(), record);
        EXPECT_FALSE (KitSwap::Folder::open (folder).lock());
    }

    EXPECT_FALSE (lockFileIn (folder).exists());
}

TEST (KitSwapLock, WhatNoRunningExportHoldsNeverKeepsAnExportOutAndWhatIsNoExportsStaysAsItIs)
{
    const auto boot = thisBoot();
    const auto pid = (int) ::getpid();

    struct Planted
    {
        const char* what;
        juce::String content;   // empty with `folder`: a folder of that name
        bool isExports;         // an export's record, of a process that no longer runs: taken over and removed
        bool folder = false;
    };

    const std::vector<Planted> cases {
        { "an empty file (an export killed before its record, or a user's)", "", false },
        { "32 hex digits (a user's file, or an earlier version's token)", "0123456789abcdef0123456789abcdef", false },
        { "a user's text", "mine", false },
        { "a record with a line added", lockRecord (boot, pid, 1) + "more\n", false },
        { "a record with other line ends", lockRecord (boot, pid, 1).replace ("\n", "\r\n"), false },
        { "a folder", "", false, true },
        { "the record of an ended process", lockRecord (boot, endedProcess(), 5), true },
        { "the record of another boot (a copy from another session)", lockRecord ("00000000-0000-0000-0000-000000000000", pid, 5), true },
        { "the record of a number in use by another process (started at another time)", lockRecord (boot, pid, 1), true },
        { "the record of this process from an earlier export of its own that could not remove it", lockRecord (boot, pid, ownStart()), true },
    };

    for (const auto& planted : cases)
    {
        SCOPED_TRACE (planted.what);
        fixtures::TempFolder temp;
        const auto folder = temp / "Kit";
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto lockFile = lockFileIn (folder);

        if (planted.folder)
            ASSERT_TRUE (lockFile.createDirectory().wasOk());
        else
            ASSERT_TRUE (plant (lockFile, planted.content));

        {
            const auto held = KitSwap::Folder::open (folder);
            ASSERT_TRUE (held.lock());

            // The folder is still kept from a second export, in this process and in another.
            EXPECT_FALSE (KitSwap::Folder::open (folder).lock());
            fixtures::ForkedChild other ([&folder] { return KitSwap::Folder::open (folder).lock() ? 1 : 0; });
            EXPECT_EQ (other.wait(), 0);
        }

        // A killed export's record went with the export that took it over; anything else stays, byte for byte.
        if (planted.isExports)
            EXPECT_FALSE (lockFile.exists());
        else if (planted.folder)
            EXPECT_TRUE (lockFile.isDirectory());
        else
            EXPECT_EQ (lockFile.loadFileAsString(), planted.content);

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), planted.isExports ? 0 : 1);
    }
}

TEST (KitSwapLock, OnExfatWhatNoExportHoldsKeepsTwoSpellingsApartAndALaterLockNameKeepsTheFirstOut)
{
    fixtures::TempFolder temp;
    const fixtures::ScopedExfatMount exfat (temp / "exfat");

    if (! exfat.isMounted())
        GTEST_SKIP() << "no exFAT through FUSE here: " << exfat.skipReason();

    ASSERT_TRUE ((exfat / "Kit").createDirectory().wasOk());
    const auto lockFile = lockFileIn (exfat / "Kit");

    for (const juce::String planted : { "", "0123456789abcdef0123456789abcdef" })
    {
        SCOPED_TRACE ("planted: \"" + planted + "\"");
        ASSERT_TRUE (plant (lockFile, planted));
        {
            // Held through one spelling in another process with its own runtime folder, asked through the other
            // with none.
            ForkedHolder holder (exfat / "Kit", [&temp] { ::setenv ("XDG_RUNTIME_DIR", (temp / "run-a").getFullPathName().toRawUTF8(), 1); });
            ASSERT_TRUE (holder.holds);

            fixtures::ForkedChild other ([&exfat]
            {
                ::unsetenv ("XDG_RUNTIME_DIR");
                return KitSwap::Folder::open (exfat / "KIT").lock() ? 1 : 0;
            });
            EXPECT_EQ (other.wait(), 0);
            EXPECT_FALSE (KitSwap::Folder::open (exfat / "kit").lock());

            // Nor through a second mount of the same stick, in a process of its own mounts.
            const auto secondMount = temp / "second mount";
            ASSERT_TRUE (secondMount.createDirectory().wasOk());
            fixtures::ForkedChild throughAnotherMount ([&exfat, &secondMount]
            {
                if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount (exfat.get().getFullPathName().toRawUTF8(), secondMount.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
                    return 2;

                ::setenv ("XDG_RUNTIME_DIR", "/nonexistent", 1);
                return KitSwap::Folder::open (secondMount.getChildFile ("kIT")).lock() ? 1 : 0;
            });
            EXPECT_EQ (throughAnotherMount.wait(), 0);

            // The user removes the file the holder stepped past: an export into the folder is still kept out.
            ASSERT_TRUE (lockFile.deleteFile());
            EXPECT_FALSE (KitSwap::Folder::open (exfat / "KIT").lock());
            EXPECT_FALSE (lockFileIsThere (exfat / "Kit"));
        }
    }

    // The last holder was killed: the next export takes over what it left, and every lock goes with its export.
    EXPECT_TRUE (KitSwap::Folder::open (exfat / "kit").lock());
    EXPECT_EQ ((exfat / "Kit").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
