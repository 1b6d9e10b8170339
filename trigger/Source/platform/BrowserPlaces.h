#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The fixed places the sample browser offers. Linux has no "/Volumes": mounted volumes are the folders under
// /media/<user> (where desktops mount removable drives) and under /mnt. The user's folders come from JUCE's
// special folders, which follow the user's XDG folder settings.
namespace VastrinBrowserPlaces
{
    // Menu ids of the places; the favourites and the current folder's toggle are numbered by the browser.
    enum PlaceId
    {
        home = 2,
        desktop = 3,
        downloads = 4,
        documents = 5,
        root = 7,
        music = 9,
        firstVolume = 2000   // + k for the k-th volume
    };

    struct Place
    {
        int id = 0;
        juce::String text;
        juce::File folder;
    };

    // Where the places are looked for; the system's by default, temporary folders in tests.
    struct PlaceFolders
    {
        juce::File home, desktop, documents, music;
        juce::Array<juce::File> volumeParents;   // each child folder is one volume
        juce::File root;
    };

    // Home, desktop, documents and music of the current user, /media/<user> and /mnt, and "/".
    PlaceFolders systemPlaceFolders();

    struct Places
    {
        std::vector<Place> userFolders;   // Home, Desktop, Downloads, Documents, Music
        std::vector<Place> volumes;       // the mounted volumes, then Root
        int unreadableVolumeNames = 0;    // volumes left out: their names are not UTF-8
    };

    // The places whose folders exist now, in menu order: volumes by name within each parent, parents in order.
    Places listPlaces (const PlaceFolders&);
}
