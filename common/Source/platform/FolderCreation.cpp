#include "FolderCreation.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // The folder above `path` ("/" above "/a"); empty above the root.
        std::string parentOf (const std::string& path)
        {
            const auto slash = path.rfind ('/');

            if (slash == std::string::npos || path == "/")
                return {};

            return slash == 0 ? std::string ("/") : path.substr (0, slash);
        }

        // 1: a folder, links followed. 0: nothing there at all. -1: anything else, errno saying what (a link that
        // leads nowhere gives ENOENT, a file ENOTDIR).
        int folderState (const std::string& path)
        {
            struct stat info {};

            if (::stat (path.c_str(), &info) == 0)
            {
                if (S_ISDIR (info.st_mode))
                    return 1;

                errno = ENOTDIR;
                return -1;
            }

            if (errno != ENOENT)
                return -1;

            // Something there that stat cannot follow: a link into a folder that is not there.
            if (::lstat (path.c_str(), &info) == 0)
            {
                errno = ENOENT;
                return -1;
            }

            errno = ENOENT;
            return 0;
        }

        bool makeFoldersAt (const std::string& path)
        {
            const auto state = folderState (path);

            if (state != 0)
                return state > 0;

            const auto parent = parentOf (path);

            if (parent.empty() || ! makeFoldersAt (parent))
                return false;

            if (::mkdir (path.c_str(), 0777) == 0)
                return true;

            // Made meanwhile by another program, or a link that leads nowhere.
            return errno == EEXIST && folderState (path) > 0;
        }
    }

    bool makeFolders (const juce::File& folder)
    {
        return makeFoldersAt (folder.getFullPathName().toStdString());
    }

    bool canMakeFolders (const juce::File& folder)
    {
        auto path = folder.getFullPathName().toStdString();
        auto missing = false;

        for (;;)
        {
            const auto state = folderState (path);

            if (state < 0)
                return false;

            if (state > 0)
                return ! missing || ::access (path.c_str(), W_OK | X_OK) == 0;

            missing = true;
            path = parentOf (path);

            if (path.empty())
            {
                errno = ENOENT;
                return false;
            }
        }
    }
}
