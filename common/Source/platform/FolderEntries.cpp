/*
 * Reads a folder's entries with opendir and readdir, drops the dot entries and names that are not
 * valid UTF-8, and marks each remaining entry as a folder or not by calling stat on its joined
 * path.
 */
#include "FolderEntries.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform
{
    std::vector<FolderEntry> listFolder (const juce::File& folder)
    {
        std::vector<FolderEntry> entries;
        auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

        // An absent or unreadable folder yields an empty list, just like an empty folder.
        if (dir == nullptr)
            return entries;

        while (auto* entry = ::readdir (dir))
        {
            const auto* name = entry->d_name;

            if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
                continue;

            if (! juce::CharPointer_UTF8::isValidString (name, (int) std::strlen (name)))
                continue;

            FolderEntry result;
            result.name = juce::String::fromUTF8 (name);

            struct stat info {};
            // Joined by hand: File::getChildFile would read a leading "~" as the home folder.
            const auto path = folder.getFullPathName() + "/" + result.name;

            // When stat fails, for example on a dangling link, isFolder stays false and the entry
            // is still kept.
            if (::stat (path.toRawUTF8(), &info) == 0)
                result.isFolder = S_ISDIR (info.st_mode);

            entries.push_back (std::move (result));
        }

        ::closedir (dir);
        return entries;
    }
}
