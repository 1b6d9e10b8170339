/*
 * Tries numbered backup names with lstat, so a dangling link counts as taken. It moves the file
 * with a rename that replaces nothing, and tries again when another process takes the name in
 * between.
 */
#include "FileSetAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform
{
    juce::File firstFreeBackupName (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();

        for (int number = 1;; ++number)
        {
            const auto candidate = folder.getChildFile (file.getFileName()
                                                        + (number == 1 ? juce::String() : "(" + juce::String (number) + ")")
                                                        + ".bak");
            struct stat info {};

            // Only ENOENT means free. Any other error, such as EACCES, ends the search empty. With
            // "a.bak" and "a(2).bak" present, "a(3).bak" is returned.
            if (::lstat (candidate.getFullPathName().toRawUTF8(), &info) != 0)
                return errno == ENOENT ? candidate : juce::File();
        }
    }

    juce::File setFileAside (const juce::File& file)
    {
        // A few tries: each free name found may be taken by another process before the rename.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto backup = firstFreeBackupName (file);

            if (backup == juce::File())
                break;

            if (::renameat2 (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, backup.getFullPathName().toRawUTF8(),
                             RENAME_NOREPLACE) == 0)
                return backup;

            // Only a name taken meanwhile is worth another try.
            if (errno != EEXIST)
                break;
        }

        return {};
    }
}
