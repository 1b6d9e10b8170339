#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "ExfatMount.h"
#include "ExportTestSupport.h"
#include "ForkedChild.h"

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

TEST (KitSwapLock, ALockFileAKillLeftIsTakenOverAndOneNotAnExportsStays)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // An export killed while it held the folder: its lock file stays, its flock goes with it.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    fixtures::ForkedChild killed ([&folder, &ready]
    {
        const auto held = KitSwap::Folder::open (folder);

        if (! held.lock())
            return 1;

        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);

        for (;;)
            ::pause();
    });

    char byte = 0;
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);
    ::close (ready[0]);
    ::close (ready[1]);
    const auto token = lockFileIn (folder).loadFileAsString();
    EXPECT_EQ (token.length(), 32);

    // While it runs, nobody else gets in.
    EXPECT_FALSE (KitSwap::Folder::open (folder).lock());

    killed.kill (SIGKILL);
    killed.wait();
    EXPECT_EQ (lockFileIn (folder).loadFileAsString(), token);

    {
        const auto next = KitSwap::Folder::open (folder);
        EXPECT_TRUE (next.lock());
        EXPECT_FALSE (KitSwap::Folder::open (folder).lock());
    }

    EXPECT_FALSE (lockFileIn (folder).exists());

    // A file of that name that holds no export's token is the user's: it stays as it is, and the folder is still
    // locked by its descriptor.
    ASSERT_TRUE (lockFileIn (folder).replaceWithText ("mine"));
    {
        const auto held = KitSwap::Folder::open (folder);
        EXPECT_TRUE (held.lock());
        EXPECT_FALSE (KitSwap::Folder::open (folder).lock());
    }

    EXPECT_EQ (lockFileIn (folder).loadFileAsString(), "mine");
}
