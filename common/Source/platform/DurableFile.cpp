#include "DurableFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

        // The path as the kernel names it: the folder with every link in it resolved, then the last name. Empty
        // when the folder does not exist, the name is no file's ("", "." or "..") or the path is not UTF-8.
        juce::File realFolderAndName (const std::string& path)
        {
            const auto slash = path.rfind ('/');
            if (slash == std::string::npos)
                return {};

            const auto name = path.substr (slash + 1);
            if (name.empty() || name == "." || name == "..")
                return {};

            char folder[PATH_MAX];
            if (::realpath (slash == 0 ? "/" : path.substr (0, slash).c_str(), folder) == nullptr)
                return {};

            const auto real = (std::strcmp (folder, "/") == 0 ? std::string() : std::string (folder)) + "/" + name;
            if (! juce::CharPointer_UTF8::isValidString (real.c_str(), (int) real.size()))
                return {};

            return juce::File (juce::String::fromUTF8 (real.c_str(), (int) real.size()));
        }

        // The file a chain of symbolic links ends at (the path itself when it is no link), resolved as the kernel
        // does: a link's text counts from the folder the link really lies in, so `..` climbs from there, not from
        // the path's text (JUCE's getChildFile drops `..` together with the name before it). The last link's
        // target may not exist yet. Empty for a loop or a link into a folder that does not exist.
        juce::File followLinks (const juce::File& path)
        {
            errno = 0;
            auto current = path.getFullPathName().toStdString();

            // The kernel's own limit of links in a row.
            for (int hops = 0; hops < 40; ++hops)
            {
                const auto real = realFolderAndName (current);
                if (real == juce::File())
                {
                    if (errno == 0)
                        errno = EINVAL;
                    return {};
                }

                const auto realPath = real.getFullPathName();
                struct stat info {};
                if (::lstat (realPath.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
                    return real;

                char link[PATH_MAX];
                const auto length = ::readlink (realPath.toRawUTF8(), link, sizeof (link) - 1);
                if (length <= 0)
                {
                    if (length == 0)
                        errno = ENOENT;
                    return {};
                }

                const std::string text (link, (size_t) length);
                current = text.front() == '/' ? text : real.getParentDirectory().getFullPathName().toStdString() + "/" + text;
            }

            errno = ELOOP;
            return {};
        }

        // A temporary file of this process beside `target`, created here and never through a link: opened with
        // O_EXCL | O_NOFOLLOW under a name of its own. Returns its descriptor, -1 when none could be made.
        int createTemporary (const juce::File& target, mode_t mode, juce::File& temporary)
        {
            const auto prefix = "." + target.getFileName() + "." + juce::String ((int) ::getpid());

            // A name left by a crash of an earlier process with the same id is skipped, not reused.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                temporary = target.getSiblingFile (prefix + (attempt == 0 ? juce::String() : "." + juce::String (attempt)) + ".tmp");
                const auto fd = ::open (temporary.getFullPathName().toRawUTF8(),
                                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);

                if (fd >= 0 || errno != EEXIST)
                    return fd;
            }

            return -1;
        }

        // What a file system answers to an operation it does not have: link() on exFAT (EPERM), RENAME_NOREPLACE
        // through FUSE (EINVAL), others (ENOSYS, EOPNOTSUPP).
        bool isUnsupported (int error)
        {
            return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
        }

        // Writes, flushes and reads back `content` through the fresh temporary file; deletes it on failure.
        bool fillTemporary (int fd, const juce::File& temporary, const juce::MemoryBlock& content)
        {
            errno = 0;
            auto ok = writeToDisk (fd, content);
            auto why = errno != 0 ? errno : EIO;   // a read-back that differs sets none

            if (::close (fd) != 0 && ok)
            {
                ok = false;
                why = errno;
            }

            if (! ok)
            {
                ::unlink (temporary.getFullPathName().toRawUTF8());
                errno = why;
            }

            return ok;
        }
    }

    bool readWholeFile (int fd, size_t size, juce::MemoryBlock& bytes)
    {
        // One byte more than expected tells a file that has grown since.
        bytes.setSize (size + 1, false);
        size_t done = 0;

        while (done <= size)
        {
            const auto got = ::pread (fd, static_cast<char*> (bytes.getData()) + done, size + 1 - done, (off_t) done);

            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;

            done += (size_t) got;
        }

        bytes.setSize (done);
        return done == size;
    }

    bool writeToDisk (int fd, const juce::MemoryBlock& content)
    {
        if (! writeAll (fd, static_cast<const char*> (content.getData()), content.getSize()) || ::fsync (fd) != 0)
            return false;

        // What the disk gives back is what counts.
        juce::MemoryBlock readBack;
        return readWholeFile (fd, content.getSize(), readBack) && readBack == content;
    }

    bool createFileDurably (const juce::File& target, const juce::MemoryBlock& content)
    {
        juce::File temporary;
        const auto fd = createTemporary (target, 0644, temporary);

        if (fd < 0 || ! fillTemporary (fd, temporary, content))
            return false;

        // link() takes the name only when nothing holds it, a dangling link included; a file system without hard
        // links is asked for a rename that replaces nothing instead.
        const auto path = temporary.getFullPathName().toRawUTF8();
        const auto name = target.getFullPathName().toRawUTF8();
        auto linked = ::link (path, name) == 0;

        if (! linked && errno != EEXIST)
            linked = ::renameat2 (AT_FDCWD, path, AT_FDCWD, name, RENAME_NOREPLACE) == 0;

        auto why = errno;

        // A file system with neither (exFAT, FAT, through FUSE or not): the bytes are written again under the name
        // itself, made by O_EXCL so that nothing there is replaced. Only a crash meanwhile could leave it short.
        if (! linked && isUnsupported (why))
        {
            const auto fd = ::open (name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            linked = fd >= 0 && fillTemporary (fd, target, content);
            why = errno;
        }

        ::unlink (path);

        if (linked)
            syncPath (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);

        errno = linked ? 0 : why;
        return linked;
    }

    bool replaceFileDurably (const juce::File& target, const juce::MemoryBlock& content)
    {
        // A link stays a link: the file it names is the one replaced.
        const auto destination = followLinks (target);
        if (destination == juce::File())
            return false;

        struct stat existing {};
        const auto replacing = ::stat (destination.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode);

        juce::File temporary;
        const auto fd = createTemporary (destination, 0644, temporary);

        if (fd < 0)
            return false;

        // The old file's permissions (a private 0600 file stays private) and, where allowed, its owner.
        if (replacing)
        {
            if (::fchown (fd, existing.st_uid, existing.st_gid) != 0)
            {
                // Not permitted for another user's file; the mode is still kept.
            }

            if (::fchmod (fd, existing.st_mode & 07777) != 0)
            {
                const auto why = errno;
                ::close (fd);
                ::unlink (temporary.getFullPathName().toRawUTF8());
                errno = why;
                return false;
            }
        }

        if (! fillTemporary (fd, temporary, content))
            return false;

        const auto path = temporary.getFullPathName().toRawUTF8();

        if (::rename (path, destination.getFullPathName().toRawUTF8()) != 0)
        {
            const auto why = errno;
            ::unlink (path);
            errno = why;
            return false;
        }

        // The rename itself reaches the disk with its folder; the new file is in place either way.
        syncPath (destination.getParentDirectory(), O_RDONLY | O_DIRECTORY);
        return true;
    }

    juce::File resolveReplacedFile (const juce::File& target)
    {
        return followLinks (target);
    }

    juce::String describeReplaceFailure (int error)
    {
        switch (error)
        {
            case ENOENT:  return "its folder does not exist (a drive that is not mounted?)";
            case ENOSPC:
            case EDQUOT:  return "the disk is full";
            case EFBIG:   return "the file would be larger than allowed";
            case EACCES:
            case EPERM:   return "the folder may not be written";
            case EROFS:   return "the disk is read-only";
            case ELOOP:   return "its links lead round in a loop";
            case EISDIR:  return "a folder stands in its place";
            case ENOTDIR: return "a file stands in the place of its folder";
            default:      break;
        }

        return juce::String (juce::CharPointer_UTF8 (std::strerror (error != 0 ? error : EIO)));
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
