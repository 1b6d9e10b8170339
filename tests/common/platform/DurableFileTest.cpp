/*
 * Exercises the durable file functions on real folders. replaceFileDurably must write through
 * chains of symbolic links into the file the kernel resolves, keep that file's mode, leave no
 * temporary file, and never follow a link planted at its temporary name. createFileDurably must
 * take only a name nothing holds, leave either the whole file or nothing, and set errno on
 * failure. resolveReplacedFile must name the same file a replace lands in. A tree snapshot taken
 * before and after each save proves nothing else changed.
 */
#include "platform/DurableFile.h"
#include "AudioFixtures.h"
#include "ExfatMount.h"
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The text's UTF-8 bytes without a terminator.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // Returns the permission and special bits, following links, so for a link it gives the real
    // file's mode. It returns 0 when stat fails, which no case expects because every case sets a
    // nonzero mode.
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    // The temporary name the planted-link check expects a replace to try first: a hidden sibling
    // carrying the process id, so list.xml in process 4242 gives .list.xml.4242.tmp.
    juce::File temporaryNameOf (const juce::File& target)
    {
        return target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid()) + ".tmp");
    }

    // Every entry under `root`, links not followed: a file by its content, a link by its text, a folder as "/".
    std::map<std::string, std::string> treeOf (const juce::File& root)
    {
        std::map<std::string, std::string> tree;
        // The walk is depth-first over a stack of paths relative to the root, where the empty path
        // stands for the root itself.
        std::vector<std::string> folders { "" };

        while (! folders.empty())
        {
            const auto relative = folders.back();
            folders.pop_back();
            const auto path = root.getFullPathName().toStdString() + "/" + relative;
            auto* listing = ::opendir (path.c_str());
            // A folder that cannot be opened is skipped, leaving only its own "/" entry in the
            // map.
            if (listing == nullptr)
                continue;

            while (const auto* entry = ::readdir (listing))
            {
                const std::string name (entry->d_name);
                if (name == "." || name == "..")
                    continue;

                const auto child = relative.empty() ? name : relative + "/" + name;
                const auto full = root.getFullPathName().toStdString() + "/" + child;
                struct stat info {};
                ::lstat (full.c_str(), &info);

                // lstat means a link is recorded by its text and never entered, so a link to a
                // folder or a loop of links cannot make the walk repeat or run forever.
                if (S_ISLNK (info.st_mode))
                {
                    char text[PATH_MAX];
                    const auto length = ::readlink (full.c_str(), text, sizeof (text));
                    // readlink adds no terminator and returns -1 on failure; jmax turns that
                    // failure into an empty text.
                    tree[child] = "-> " + std::string (text, (size_t) juce::jmax ((ssize_t) 0, length));
                }
                else if (S_ISDIR (info.st_mode))
                {
                    tree[child] = "/";
                    folders.push_back (child);
                }
                else
                {
                    // Files are compared by content, so a write to the wrong file, or a temporary
                    // file left behind, shows up as a difference.
                    tree[child] = juce::File (full).loadFileAsString().toStdString();
                }
            }

            ::closedir (listing);
        }

        return tree;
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

    // The cases cover two modes on a plain file, a single link, and a two-hop chain, each with a
    // mode that must survive the replace.
    for (const auto& c : { Case { "a plain file", false, 0644 }, Case { "a private file", false, 0600 },
                           Case { "a link", true, 0640 }, Case { "a link to a link", true, 0600 } })
    {
        SCOPED_TRACE (c.name);
        // Removing what the previous case left at the target and the middle link lets each case
        // build its own chain. replaceWithText then resets the real file's content.
        target.deleteFile();
        folder.get().getChildFile ("middle.xml").deleteFile();
        const auto real = c.linked ? elsewhere : target;
        ASSERT_TRUE (real.replaceWithText ("old"));
        // The mode is set on the real file, the one the replace must preserve.
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), c.mode), 0);

        if (juce::String (c.name) == "a link to a link")
        {
            // The chain runs target, then middle.xml, then elsewhere/list.xml. Relative link texts
            // resolve against the folder holding the link.
            ASSERT_EQ (::symlink ("elsewhere/list.xml", folder.get().getChildFile ("middle.xml").getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::symlink ("middle.xml", target.getFullPathName().toRawUTF8()), 0);
        }
        else if (c.linked)
        {
            ASSERT_EQ (::symlink ("elsewhere/list.xml", target.getFullPathName().toRawUTF8()), 0);
        }

        ASSERT_TRUE (platform::replaceFileDurably (target, bytesOf ("new")));
        // The content must land in the real file and the target must stay a link exactly when it
        // was one. The mode must be unchanged and no hidden .tmp file may remain beside the real
        // file.
        EXPECT_EQ (real.loadFileAsString(), "new");
        EXPECT_EQ (target.isSymbolicLink(), c.linked);
        EXPECT_EQ (modeOf (real), c.mode);
        EXPECT_EQ (real.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*.tmp").size(), 0);
    }

    // A link planted at the temporary file's name (a look-alike, or another user's trap) is neither followed
    // nor removed: the write takes another name.
    const auto victim = folder.get().getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("untouched"));
    target.deleteFile();
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto planted = temporaryNameOf (target);
    // The planted link points at a file with known content, so following it would show up as a
    // change to victim.txt.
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
    // A refused create must report EEXIST and leave the first file's content alone.
    EXPECT_EQ (errno, EEXIST);
    EXPECT_EQ (made.loadFileAsString(), "whole");
    const auto dangling = folder.get().getChildFile ("dangling.bak");
    ASSERT_EQ (::symlink ("nowhere", dangling.getFullPathName().toRawUTF8()), 0);
    // A dangling link holds its name: the create fails and does not make the file the link points
    // to.
    EXPECT_FALSE (platform::createFileDurably (dangling, bytesOf ("x")));
    EXPECT_FALSE (folder.get().getChildFile ("nowhere").exists());

    // Cut short by a full disk: no file, no temporary file, and why.
    const auto big = folder.get().getChildFile ("big.bak");
    {
        const fixtures::ScopedFileSizeLimit fullDisk (1000);
        // Under the 1000-byte limit the 5000-byte write cannot finish, and errno must carry EFBIG.
        EXPECT_FALSE (platform::createFileDurably (big, bytesOf (juce::String::repeatedString ("x", 5000))));
        EXPECT_EQ (errno, EFBIG);
    }
    EXPECT_FALSE (big.exists());
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2);   // made.bak and the dangling link
}

// exFAT has neither hard links nor a rename that replaces nothing (through FUSE): a create still takes only a free
// name, in any spelling the file system folds to it, and leaves nothing where the disk fills between the two
// copies it writes.
TEST (DurableFile, ACreateOnAFileSystemWithoutHardLinksTakesOnlyAFreeNameAndOnlyWhole)
{
    const fixtures::TempFolder folder;
    const fixtures::ScopedExfatMount exfat (folder.get());

    if (! exfat.isMounted())
        GTEST_SKIP() << exfat.skipReason();

    // The mixed-case name lets the loop below try a spelling that differs only in case.
    const auto made = exfat / "Made.state";
    ASSERT_TRUE (platform::createFileDurably (made, bytesOf ("whole")));
    EXPECT_EQ (made.loadFileAsString(), "whole");

    // Both the exact name and a case-folded spelling are refused with EEXIST.
    for (const auto* name : { "Made.state", "made.STATE" })
    {
        EXPECT_FALSE (platform::createFileDurably (exfat / name, bytesOf ("again")));
        EXPECT_EQ (errno, EEXIST);
    }
    EXPECT_EQ (made.loadFileAsString(), "whole");

    // Room for the temporary copy and not for the second one.
    const auto content = bytesOf (juce::String::repeatedString ("0123456789abcdef", 256 * 1024));   // 4 MiB
    struct statvfs disk {};
    ASSERT_EQ (::statvfs (exfat.get().getFullPathName().toRawUTF8(), &disk), 0);
    // Free space is the available block count times the block size. It must exceed two copies, or
    // the fill below could not leave room for exactly one.
    const auto free = (juce::int64) disk.f_bavail * (juce::int64) disk.f_bsize;
    ASSERT_GT (free, (juce::int64) content.getSize() * 2);
    {
        juce::FileOutputStream filler (exfat / "filler");
        ASSERT_TRUE (filler.openedOk());
        const juce::MemoryBlock block (1 << 20, true);
        // The fill leaves about one and a half copies of space: with 4 MiB of content, roughly 6
        // MiB remain.
        auto left = free - (juce::int64) content.getSize() * 3 / 2;
        while (left > 0)
        {
            // Writes go in 1 MiB zeroed blocks, and the last one is cut to what is left.
            const auto size = (size_t) juce::jmin (left, (juce::int64) block.getSize());
            ASSERT_TRUE (filler.write (block.getData(), size));
            left -= (juce::int64) size;
        }
        filler.flush();
    }

    const auto big = exfat / "Big.state";
    EXPECT_FALSE (platform::createFileDurably (big, content));
    // ENOSPC must survive as the reason. Only made.state and the filler may be visible, and no
    // hidden file may remain.
    EXPECT_EQ (errno, ENOSPC);
    EXPECT_FALSE (big.exists());
    EXPECT_EQ (exfat.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (exfat.get().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "a temporary file was left";

    // With the room back, it is made whole.
    ASSERT_TRUE ((exfat / "filler").deleteFile());
    // With the filler gone the same call succeeds, and the file on disk must equal the content
    // byte for byte.
    ASSERT_TRUE (platform::createFileDurably (big, content));
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (big.loadFileAsData (onDisk));
    EXPECT_TRUE (onDisk == content);
}

TEST (DurableFile, AReplaceThroughLinksLandsInTheFileTheKernelResolvesAndNowhereElse)
{
    // A home whose .config is a link into another tree, as dotfile managers make it. Text that joins `..` to the
    // path as written lands in home/sync and home/links, so those hold look-alikes that must stay as they are.
    struct Case
    {
        const char* name;
        std::function<void (const fixtures::TempFolder& root)> link;   // makes home/.config/Pendrel/UserPresets.xml
        const char* resolved;                                 // relative to the root; nullptr: the save fails
    };

    auto writeAt = [] (const juce::File& place, const juce::String& text)
    {
        ASSERT_TRUE (place.getParentDirectory().createDirectory());
        ASSERT_TRUE (place.replaceWithText (text));
    };

    // Creates the parent folders, then a link whose text is exactly as given, relative or
    // absolute.
    auto linkAt = [] (const juce::File& place, const juce::String& text)
    {
        ASSERT_TRUE (place.getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink (text.toRawUTF8(), place.getFullPathName().toRawUTF8()), 0);
    };

    const Case cases[] {
        { "relative, climbing under a linked parent",
          [&] (const fixtures::TempFolder& root) { linkAt (root / "store/config/Pendrel/UserPresets.xml", "../../sync/presets.xml"); },
          "store/sync/presets.xml" },
        { "absolute, climbing out of a linked folder",
          [&] (const fixtures::TempFolder& root)
          {
              // The kernel resolves `..` after following home/.config, so it reaches store/sync.
              // Joining the text would give home/sync, the look-alike.
              linkAt (root / "store/config/Pendrel/UserPresets.xml", (root / "home/.config").getFullPathName() + "/../sync/presets.xml");
          },
          "store/sync/presets.xml" },
        { "a chain of relative links",
          [&] (const fixtures::TempFolder& root)
          {
              linkAt (root / "store/config/Pendrel/UserPresets.xml", "../../links/middle.xml");
              linkAt (root / "store/links/middle.xml", "../sync/presets.xml");
          },
          "store/sync/presets.xml" },
        { "a linked folder inside the link's text",
          [&] (const fixtures::TempFolder& root)
          {
              // store/deep links to other/inner, so deep/.. resolves to store/other, and the save
              // lands in store/other/sync rather than store/sync.
              linkAt (root / "store/config/Pendrel/UserPresets.xml", "../../deep/../sync/presets.xml");
              linkAt (root / "store/deep", "other/inner");
              ASSERT_TRUE ((root / "store/other/inner").createDirectory());
              writeAt (root / "store/other/sync/presets.xml", "old");
          },
          "store/other/sync/presets.xml" },
        { "into a folder that does not exist",
          [&] (const fixtures::TempFolder& root) { linkAt (root / "store/config/Pendrel/UserPresets.xml", "../../missing/presets.xml"); },
          nullptr },
        { "links in a loop",
          [&] (const fixtures::TempFolder& root)
          {
              // The two links point at each other, so resolution fails with ELOOP.
              linkAt (root / "store/config/Pendrel/UserPresets.xml", "../../links/round.xml");
              linkAt (root / "store/links/round.xml", "../config/Pendrel/UserPresets.xml");
          },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh root, so one case's links cannot affect another.
        const fixtures::TempFolder root;
        writeAt (root / "store/sync/presets.xml", "old");
        writeAt (root / "home/sync/presets.xml", "look-alike");
        writeAt (root / "home/links/middle.xml", "look-alike");
        // home/.config links into store/config, and each case then adds the UserPresets.xml link
        // under store.
        linkAt (root / "home/.config", "../store/config");
        c.link (root);

        const auto before = treeOf (root.get());
        const auto target = root / "home/.config/Pendrel/UserPresets.xml";

        // Where the save lands, as a lock beside it must be found from every path; nothing when it cannot land.
        const auto resolved = platform::resolveReplacedFile (target);
        const auto whyNot = errno;
        char realRoot[PATH_MAX];
        ASSERT_NE (::realpath (root.get().getFullPathName().toRawUTF8(), realRoot), nullptr);
        EXPECT_EQ (resolved, c.resolved != nullptr ? juce::File (juce::String (realRoot)).getChildFile (c.resolved) : juce::File());
        if (c.resolved == nullptr)
            EXPECT_EQ (whyNot, juce::String (c.name).contains ("loop") ? ELOOP : ENOENT);

        // A failed replace must leave the same errno as resolution and must not create the missing
        // folder the link leads into.
        const auto saved = platform::replaceFileDurably (target, bytesOf ("new"));
        const auto savedWhyNot = errno;
        if (c.resolved == nullptr)
        {
            EXPECT_EQ (savedWhyNot, whyNot) << "the reason a failed replace leaves in errno";
            EXPECT_FALSE ((root / "store/missing").exists()) << "a folder made where the link leads";
        }

        // Only the resolved file may change. The count check makes sure the snapshot already held
        // it, so the replace wrote into it rather than making a new one.
        auto expected = before;
        if (c.resolved != nullptr)
        {
            ASSERT_EQ (expected.count (c.resolved), 1u);
            expected[c.resolved] = "new";
        }

        // Reading through the target must give the new text, or nothing when the save could not
        // land.
        EXPECT_EQ (saved, c.resolved != nullptr);
        EXPECT_EQ (treeOf (root.get()), expected) << "written elsewhere, a link changed or a temporary file left";
        EXPECT_EQ (target.loadFileAsString(), c.resolved != nullptr ? "new" : "");
    }
}
