/*
 * Checks replaceFileDurably and createFileDurably against a scratch folder on POSIX: content, file
 * mode, symbolic links, leftover temporary files and a size limit that cuts a write short. Each
 * case builds the files and links with raw POSIX calls, runs the platform call, then reads back
 * through JUCE and stat.
 */
#include "platform/DurableFile.h"
#include "AudioFixtures.h"
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // getNumBytesAsUTF8 leaves out the terminating null, so "new" gives exactly three bytes.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        // The 07777 mask drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits, so 0644 compares as 0644. A failed stat gives 0, which no case expects.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    juce::File temporaryNameOf (const juce::File& target)
    {
        // For "list.xml" in process 1234 this gives ".list.xml.1234.tmp" beside the target.
        return target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid()) + ".tmp");
    }
}

TEST (DurableFile, AReplaceWritesThroughLinksKeepsTheModeAndNeverFollowsALinkToItsTemporaryFile)
{
    const fixtures::TempFolder folder;
    const auto elsewhere = folder.get().getChildFile ("elsewhere/list.xml");
    const auto target = folder.get().getChildFile ("list.xml");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        bool linked;
        mode_t mode;
    };

    for (const auto& c : { Case { "a plain file", false, 0644 }, Case { "a private file", false, 0600 },
                           Case { "a link", true, 0640 }, Case { "a link to a link", true, 0600 } })
    {
        SCOPED_TRACE (c.name);
        // Each round starts without the target, because symlink fails on an existing name and a
        // leftover link would send replaceWithText through to another file.
        target.deleteFile();
        // Only the last case makes middle.xml, but it is removed every round so a rerun's symlink
        // doesn't fail.
        folder.get().getChildFile ("middle.xml").deleteFile();
        // For linked cases the bytes live in elsewhere/list.xml and the target is only the link.
        const auto real = c.linked ? elsewhere : target;
        ASSERT_TRUE (real.replaceWithText ("old"));
        // The mode is set after writing so it doesn't depend on the umask.
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), c.mode), 0);

        if (juce::String (c.name) == "a link to a link")
        {
            // Relative link text resolves from the link's own folder: list.xml leads to
            // middle.xml, which leads to elsewhere/list.xml.
            ASSERT_EQ (::symlink ("elsewhere/list.xml", folder.get().getChildFile ("middle.xml").getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::symlink ("middle.xml", target.getFullPathName().toRawUTF8()), 0);
        }
        else if (c.linked)
        {
            ASSERT_EQ (::symlink ("elsewhere/list.xml", target.getFullPathName().toRawUTF8()), 0);
        }

        ASSERT_TRUE (platform::replaceFileDurably (target, bytesOf ("new")));
        EXPECT_EQ (real.loadFileAsString(), "new");
        // The target still being a link shows the replace wrote through it instead of swapping a
        // plain file into its place.
        EXPECT_EQ (target.isSymbolicLink(), c.linked);
        EXPECT_EQ (modeOf (real), c.mode);
        // The wildcard matches dot-prefixed names ending in .tmp, like temporaryNameOf's, in the
        // folder of the real file.
        EXPECT_EQ (real.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*.tmp").size(), 0);
    }

    // A link planted at the temporary file's name (a look-alike, or another user's trap) is neither followed
    // nor removed: the write takes another name.
    const auto victim = folder.get().getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("untouched"));
    target.deleteFile();
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto planted = temporaryNameOf (target);
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (platform::replaceFileDurably (target, bytesOf ("new")));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (victim.loadFileAsString(), "untouched");
    EXPECT_TRUE (planted.isSymbolicLink());
}

TEST (DurableFile, ACreateTakesOnlyAFreeNameAndOnlyWhole)
{
    const fixtures::TempFolder folder;
    const auto made = folder.get().getChildFile ("made.bak");

    ASSERT_TRUE (platform::createFileDurably (made, bytesOf ("whole")));
    EXPECT_EQ (made.loadFileAsString(), "whole");

    // A name held by a file, or by a link to nowhere, is not taken.
    EXPECT_FALSE (platform::createFileDurably (made, bytesOf ("again")));
    EXPECT_EQ (made.loadFileAsString(), "whole");
    const auto dangling = folder.get().getChildFile ("dangling.bak");
    ASSERT_EQ (::symlink ("nowhere", dangling.getFullPathName().toRawUTF8()), 0);
    // A dangling link holds its name even though nothing exists behind it.
    EXPECT_FALSE (platform::createFileDurably (dangling, bytesOf ("x")));
    // If the create had followed the link, a file named nowhere would now exist.
    EXPECT_FALSE (folder.get().getChildFile ("nowhere").exists());

    // Cut short by a full disk: no file, no temporary file.
    const auto big = folder.get().getChildFile ("big.bak");
    {
        const fixtures::ScopedFileSizeLimit fullDisk (1000);
        // The 5000 bytes outgrow the limit of 1000 set for this scope.
        EXPECT_FALSE (platform::createFileDurably (big, bytesOf (juce::String::repeatedString ("x", 5000))));
    }
    EXPECT_FALSE (big.exists());
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2);   // made.bak and the dangling link
}
