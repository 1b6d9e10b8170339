/*
 * Checks how the browser's list of places is built from a PlaceFolders description. The tests
 * cover which user folders and volumes appear, with which ids and labels, and in what order, and
 * how the system defaults follow the home folder. Every test builds real folders under a temporary
 * folder, so the existence checks run against the disk.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "platform/BrowserPlaces.h"

namespace places = VastrinBrowserPlaces;
using browsertest::makeFolder;

namespace
{
    // Reduces each place to its id and text, so a whole list can be compared with an expected
    // vector in a single EXPECT_EQ.
    std::vector<std::pair<int, juce::String>> idsAndTexts (const std::vector<places::Place>& list)
    {
        std::vector<std::pair<int, juce::String>> result;
        for (const auto& place : list)
            result.emplace_back (place.id, place.text);
        return result;
    }
}

// Desktop is assigned but never created, so it is left out. Downloads is created under home
// without being assigned in folders, and it still appears with the folder home/Downloads.
TEST (BrowserPlaces, ListsOnlyExistingFoldersWithTheVolumesByNameAndRootLast)
{
    fixtures::TempFolder temp;
    places::PlaceFolders folders;
    folders.home = makeFolder (temp / "home");
    folders.desktop = temp / "home/Desktop";            // not there
    folders.documents = makeFolder (temp / "home/Documents");
    folders.music = makeFolder (temp / "home/Music");
    makeFolder (temp / "home/Downloads");
    const auto media = makeFolder (temp / "media/me");
    makeFolder (media.getChildFile ("USB STICK"));
    makeFolder (media.getChildFile ("Backup"));
    makeFolder (media.getChildFile (".hidden"));
    // A plain file under a volume parent is not a volume, and neither is the dot folder made
    // above.
    ASSERT_TRUE (media.getChildFile ("not-a-volume.txt").replaceWithText ("x"));
    const auto mnt = makeFolder (temp / "mnt");
    makeFolder (mnt.getChildFile ("nas"));
    // The missing middle parent is skipped without a gap in the numbering. Backup and USB STICK
    // take 2000 and 2001 in name order, and nas follows as 2002.
    folders.volumeParents = { media, temp / "gone", mnt };
    folders.root = makeFolder (temp / "root");

    const auto listed = places::listPlaces (folders);

    // The ids are not list positions: they jump from 2 to 4 and from 5 to 9, and the Root entry
    // carries 7 while being listed last.
    const std::vector<std::pair<int, juce::String>> userFolders { { 2, "Home" }, { 4, "Downloads" }, { 5, "Documents" }, { 9, "Music" } };
    EXPECT_EQ (idsAndTexts (listed.userFolders), userFolders);
    const std::vector<std::pair<int, juce::String>> volumes { { 2000, "Backup" }, { 2001, "USB STICK" }, { 2002, "nas" }, { 7, "Root" } };
    EXPECT_EQ (idsAndTexts (listed.volumes), volumes);
    EXPECT_EQ (listed.userFolders[1].folder, temp / "home/Downloads");
    EXPECT_EQ (listed.volumes[2].folder, mnt.getChildFile ("nas"));
    EXPECT_EQ (listed.volumes[3].folder, folders.root);
}

// With no existing home, no existing volume parent and root left unset, both lists come out empty,
// so Root is not added either.
TEST (BrowserPlaces, NothingExistsNothingIsOffered)
{
    fixtures::TempFolder temp;
    places::PlaceFolders folders;
    folders.home = temp / "no-home";
    folders.volumeParents = { temp / "no-media" };

    const auto listed = places::listPlaces (folders);
    EXPECT_TRUE (listed.userFolders.empty());
    EXPECT_TRUE (listed.volumes.empty());
}

// systemPlaceFolders takes home and desktop from the redirected home folder and fixes root at /.
// It puts /mnt last among the volume parents and, when a logon name is known, puts /media/<user>
// first.
TEST (BrowserPlaces, SystemFoldersFollowHomeAndLookForVolumesUnderMediaAndMnt)
{
    fixtures::ScopedTempHome home;
    const auto folders = places::systemPlaceFolders();

    EXPECT_EQ (folders.home, home.get());
    EXPECT_EQ (folders.desktop, home.get().getChildFile ("Desktop"));
    EXPECT_EQ (folders.root, juce::File ("/"));
    ASSERT_FALSE (folders.volumeParents.isEmpty());
    EXPECT_EQ (folders.volumeParents.getLast(), juce::File ("/mnt"));
    // The per-user media entry can only be checked when the logon name is not empty.
    if (const auto user = juce::SystemStats::getLogonName(); user.isNotEmpty())
    {
        EXPECT_EQ (folders.volumeParents.getFirst(), juce::File ("/media").getChildFile (user));
    }
}
