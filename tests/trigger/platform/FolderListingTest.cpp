/*
 * Checks the folder listing, which reads a directory's raw entry names itself. Names that are
 * well-formed UTF-8 become entries with a folder flag, and the rest are kept as raw bytes in
 * unreadableNames. Paths that cannot be listed as folders report readable as false, with no
 * entries.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cstring>

namespace listing = FolderListing;
using browsertest::ForeignNames;
using browsertest::makeFolder;

TEST (FolderListing, OnlyWellFormedUtf8NamesPass)
{
    // Each fixture name carries its raw bytes, whether they are well-formed, and a label that is
    // printed on failure.
    for (const auto& name : fixtures::byteNames())
        EXPECT_EQ (listing::isWellFormedUtf8 (name.bytes, std::strlen (name.bytes)), name.wellFormed) << name.what;
}

// Under AddressSanitizer (CI) this is the crash JUCE's own listings give: every foreign name reaches the
// listing, none of them a juce::String.
TEST (FolderListing, ListsWhatJuceCanNameAndCountsTheRest)
{
    fixtures::TempFolder folder;
    browsertest::writeSample (folder / "kick_v1.wav");
    makeFolder (folder / "Loops");
    ASSERT_TRUE ((folder / ".hidden").replaceWithText ("x"));
    // A symbolic link to / is listed under its own name in this folder, and it counts as a folder
    // because its target is one.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (folder / "up", true));
    // ForeignNames is used to add files and a folder whose names are given as raw byte strings,
    // which isWellFormedUtf8 is expected to reject.
    ForeignNames foreign (folder.get());
    foreign.addFile ("\xc0_kick_v3.wav");
    foreign.addFile ("\x80hat_v5.wav");
    foreign.addFile ("caf\xe9.wav");
    foreign.addFile ("\xc1\x81.wav");
    foreign.addFolder ("M\xfcnchen Kit");

    const auto listed = listing::listFolder (folder.get());
    EXPECT_TRUE (listed.readable);

    juce::StringArray names, folders;
    for (const auto& entry : listed.entries)
    {
        names.add (entry.file.getFileName());
        if (entry.isFolder)
            folders.add (entry.file.getFileName());
        EXPECT_EQ (entry.file.getParentDirectory(), folder.get());
    }
    // Directory order is not fixed, so both lists are sorted before comparing. Dot names and links
    // stay in this listing.
    names.sort (false);
    folders.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "Loops", "kick_v1.wav", "up" }));
    EXPECT_EQ (folders, juce::StringArray ({ "Loops", "up" })) << "a link to a folder is a folder";

    std::vector<std::string> unreadable;
    for (const auto& name : listed.unreadableNames)
        unreadable.push_back (name.bytes + (name.isFolder ? "/" : ""));
    std::sort (unreadable.begin(), unreadable.end());
    EXPECT_EQ (unreadable, (std::vector<std::string> { "M\xfcnchen Kit/", "caf\xe9.wav", "\x80hat_v5.wav",
                                                       "\xc0_kick_v3.wav", "\xc1\x81.wav" }));
}

TEST (FolderListing, AFolderThatCannotBeReadIsNotReadable)
{
    fixtures::TempFolder folder;
    browsertest::UnreadableFolder locked (folder / "locked");
    juce::File gone;
    {
        fixtures::TempFolder temp;
        gone = temp.get();
    }
    browsertest::writeSample (folder / "kick.wav");

    {
        // While the ScopedPermissionsOfNobody object lives, the locked folder must list as
        // unreadable with no entries. The scope ends before the later checks.
        browsertest::ScopedPermissionsOfNobody nobody;
        const auto listed = listing::listFolder (locked.get());
        EXPECT_FALSE (listed.readable);
        EXPECT_TRUE (listed.entries.empty());
    }

    // A deleted folder, a regular file and a default juce::File all give an unreadable result with
    // both lists empty.
    for (const auto& notAFolder : { gone, folder / "kick.wav", juce::File() })
    {
        const auto listed = listing::listFolder (notAFolder);
        EXPECT_FALSE (listed.readable) << notAFolder.getFullPathName();
        EXPECT_TRUE (listed.entries.empty());
        EXPECT_TRUE (listed.unreadableNames.empty());
    }

    // The real root must read as readable and include /tmp as a folder entry.
    const auto root = listing::listFolder (juce::File ("/"));
    EXPECT_TRUE (root.readable);
    EXPECT_TRUE (std::any_of (root.entries.begin(), root.entries.end(),
                              [] (const auto& e) { return e.isFolder && e.file == juce::File ("/tmp"); }));
}
