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
    struct Case { const char* bytes; bool valid; const char* what; };
    const Case cases[] {
        { "kick_v3.wav", true, "ASCII" },
        { "caf\xc3\xa9.wav", true, "two-byte form" },
        { "\xe2\x82\xac hat.wav", true, "three-byte form" },
        { "\xf0\x9f\xa5\x81.wav", true, "four-byte form" },
        { "\xc0_kick_v3.wav", false, "C0 lead before ASCII" },
        { "\x80hat_v5.wav", false, "lone continuation byte" },
        { "caf\xe9.wav", false, "Latin-1 e acute" },
        { "\xc1\x81.wav", false, "overlong A" },
        { "\xc0\x80.wav", false, "overlong NUL" },
        { "\xe0\x80\xaf.wav", false, "overlong three-byte slash" },
        { "\xf0\x82\x82\xac.wav", false, "overlong four-byte euro" },
        { "\xed\xa0\x80.wav", false, "surrogate" },
        { "\xf4\x90\x80\x80.wav", false, "above U+10FFFF" },
        { "\xf8\x88\x80\x80\x80", false, "five-byte form" },
        { "kick\xe2\x82", false, "cut short at the end" },
        { "\xe2\x28\xa1.wav", false, "bad continuation" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (listing::isWellFormedUtf8 (c.bytes, std::strlen (c.bytes)), c.valid) << c.what;
}

// Under AddressSanitizer (CI) this is the crash JUCE's own listings give: every foreign name reaches the
// listing, none of them a juce::String.
TEST (FolderListing, ListsWhatJuceCanNameAndCountsTheRest)
{
    fixtures::TempFolder folder;
    browsertest::writeSample (folder / "kick_v1.wav");
    makeFolder (folder / "Loops");
    ASSERT_TRUE ((folder / ".hidden").replaceWithText ("x"));
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (folder / "up", true));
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
        browsertest::ScopedPermissionsOfNobody nobody;
        const auto listed = listing::listFolder (locked.get());
        EXPECT_FALSE (listed.readable);
        EXPECT_TRUE (listed.entries.empty());
    }

    for (const auto& notAFolder : { gone, folder / "kick.wav", juce::File() })
    {
        const auto listed = listing::listFolder (notAFolder);
        EXPECT_FALSE (listed.readable) << notAFolder.getFullPathName();
        EXPECT_TRUE (listed.entries.empty());
        EXPECT_TRUE (listed.unreadableNames.empty());
    }

    const auto root = listing::listFolder (juce::File ("/"));
    EXPECT_TRUE (root.readable);
    EXPECT_TRUE (std::any_of (root.entries.begin(), root.entries.end(),
                              [] (const auto& e) { return e.isFolder && e.file == juce::File ("/tmp"); }));
}
