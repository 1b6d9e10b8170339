#include "DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        bool writeAll (int fd, const char* data, size_t size)
        {
            while (size > 0)
            {
                const auto written = ::write (fd, data, size);

                if (written < 0 && errno == EINTR)
                    continue;

                // A short write past a size limit or on a full disk ends here on the next call with an error.
                if (written <= 0)
                    return false;

                data += written;
                size -= (size_t) written;
            }

            return true;
        }

        bool syncPath (const juce::File& path, int flags)
        {
            const auto fd = ::open (path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);

            if (fd < 0)
                return false;

            const auto synced = ::fsync (fd) == 0;
            return (::close (fd) == 0) && synced;
        }
    }

    bool replaceFileDurably (const juce::File& target, const juce::MemoryBlock& content)
    {
        // Unique to the process, so two running copies never write into each other's temporary file; hidden, so
        // one left by a crash does not show in the folder.
        const auto temporary = target.getSiblingFile ("." + target.getFileName() + "." + juce::String ((int) ::getpid())
                                                      + ".tmp");
        const auto path = temporary.getFullPathName().toRawUTF8();
        const auto fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        auto ok = writeAll (fd, static_cast<const char*> (content.getData()), content.getSize());
        ok = (::fsync (fd) == 0) && ok;
        ok = (::close (fd) == 0) && ok;

        // What the disk gives back is what counts.
        if (ok)
        {
            juce::MemoryBlock readBack;
            ok = temporary.loadFileAsData (readBack) && readBack == content;
        }

        if (ok)
            ok = ::rename (path, target.getFullPathName().toRawUTF8()) == 0;

        if (! ok)
        {
            ::unlink (path);
            return false;
        }

        // The rename itself reaches the disk with its folder; the new file is in place either way.
        syncPath (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);
        return true;
    }

    bool syncFileToDisk (const juce::File& file)
    {
        return syncPath (file, O_RDONLY);
    }

    bool syncFolderToDisk (const juce::File& folder)
    {
        return syncPath (folder, O_RDONLY | O_DIRECTORY);
    }
}
