/*
 * Builds the sample browser's fixed places. systemPlaceFolders gathers the candidate folders, and
 * listPlaces keeps those that exist as directories and turns them into menu entries with ids. User
 * folders come first in a fixed order, with Downloads taken as a child of home. The visible
 * subfolders of each volume parent follow as volumes, and Root ends the volume list. Subfolders
 * whose names start with "." are skipped, and folder names that could not be read are only
 * counted.
 */
#include "platform/BrowserPlaces.h"
#include "platform/BrowserRoot.h"
#include "platform/FolderListing.h"

namespace VastrinBrowserPlaces
{
    PlaceFolders systemPlaceFolders()
    {
        PlaceFolders folders;
        folders.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        folders.desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        folders.documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        folders.music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

        // A logon name containing '/' would not name a single child of /media, so only /mnt is
        // added for it.
        if (const auto user = juce::SystemStats::getLogonName(); user.isNotEmpty() && ! user.containsChar ('/'))
            folders.volumeParents.add (juce::File ("/media").getChildFile (user));
        folders.volumeParents.add (juce::File ("/mnt"));
        folders.root = VastrinBrowserRoot::fileSystemRoot();
        return folders;
    }

    Places listPlaces (const PlaceFolders& folders)
    {
        Places places;

        const auto addIfFolder = [] (std::vector<Place>& to, int id, const char* text, const juce::File& folder)
        {
            // A default File stands for a folder that was not found, so it is dropped before any
            // directory check.
            if (folder != juce::File() && folder.isDirectory())
                to.push_back ({ id, text, folder });
        };

        addIfFolder (places.userFolders, home, "Home", folders.home);
        addIfFolder (places.userFolders, desktop, "Desktop", folders.desktop);
        // Downloads has no special location here: it is derived from home and skipped when home is
        // unset.
        if (folders.home != juce::File())
            addIfFolder (places.userFolders, downloads, "Downloads", folders.home.getChildFile ("Downloads"));
        addIfFolder (places.userFolders, documents, "Documents", folders.documents);
        addIfFolder (places.userFolders, music, "Music", folders.music);

        // volumeIndex runs across all parents, so volume ids stay unique and follow menu order.
        int volumeIndex = 0;
        for (const auto& parent : folders.volumeParents)
        {
            if (parent == juce::File() || ! parent.isDirectory())
                continue;

            const auto listing = FolderListing::listFolder (parent);
            juce::Array<juce::File> volumes;
            for (const auto& entry : listing.entries)
                if (entry.isFolder && ! entry.file.getFileName().startsWithChar ('.'))
                    volumes.add (entry.file);
            for (const auto& name : listing.unreadableNames)
                if (name.isFolder && name.bytes[0] != '.')
                    ++places.unreadableVolumeNames;

            // Sorting happens within one parent only, so volumes of an earlier parent always come
            // first.
            volumes.sort();
            for (const auto& volume : volumes)
                places.volumes.push_back ({ firstVolume + volumeIndex++, volume.getFileName(), volume });
        }

        addIfFolder (places.volumes, root, "Root", folders.root);
        return places;
    }
}
