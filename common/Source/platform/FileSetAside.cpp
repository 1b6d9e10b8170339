#include "FileSetAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace platform
{
    juce::File setFileAside (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();

        // A few tries: each free name found may be taken by another process before the rename.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto backup = folder.getNonexistentChildFile (file.getFileName(), ".bak", true);

            if (::renameat2 (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, backup.getFullPathName().toRawUTF8(),
                             RENAME_NOREPLACE) == 0)
                return backup;

            if (errno != EEXIST)
                break;
        }

        return {};
    }
}
