#include "FolderHandle.h"

#include "DurableFile.h"
#include "FileLock.h"
#include "FolderListing.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <unordered_set>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform
{
    namespace
    {
        // One entry of the folder: a name that cannot climb out of it or reach below it.
        bool isOneName (const juce::String& name)
        {
            return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
        }

        const char* bytesOf (const juce::String& name)
        {
            return name.toRawUTF8();
        }
    }

    FolderHandle::~FolderHandle()
    {
        if (fd >= 0)
            ::close (fd);
    }

    FolderHandle::FolderHandle (FolderHandle&& other) noexcept
        : fd (std::exchange (other.fd, -1))
    {
    }

    FolderHandle& FolderHandle::operator= (FolderHandle&& other) noexcept
    {
        if (this != &other)
        {
            if (fd >= 0)
                ::close (fd);

            fd = std::exchange (other.fd, -1);
        }

        return *this;
    }

    FolderHandle FolderHandle::open (const juce::File& path)
    {
        const auto name = path.getFullPathName();
        return FolderHandle (name.isEmpty() ? -1 : ::open (bytesOf (name), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    FolderHandle FolderHandle::openChild (const juce::String& name, int flags) const
    {
        if (fd < 0 || ! isOneName (name))
            return {};

        // O_NONBLOCK: a FIFO of that name would block the open before O_DIRECTORY refuses it.
        return FolderHandle (::openat (fd, bytesOf (name), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | flags));
    }

    FolderHandle FolderHandle::openFolder (const juce::String& name) const
    {
        return openChild (name, O_NOFOLLOW);
    }

    FolderHandle FolderHandle::openFolderOrLink (const juce::String& name) const
    {
        return openChild (name, 0);
    }

    FolderHandle::Entry FolderHandle::entry (const juce::String& name) const
    {
        Entry result;
        struct stat info {};

        if (fd < 0 || ! isOneName (name))
            return result;

        if (::fstatat (fd, bytesOf (name), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            result.kind = errno == ENOENT ? Kind::absent : Kind::other;
            return result;
        }

        result.kind = S_ISDIR (info.st_mode) ? Kind::folder
                    : S_ISREG (info.st_mode) ? Kind::file
                    : S_ISLNK (info.st_mode) ? Kind::link
                                             : Kind::other;
        result.ownedByThisUser = info.st_uid == ::geteuid();
        result.inode = (juce::uint64) info.st_ino;
        result.size = (juce::int64) info.st_size;
        return result;
    }

    int caseFoldingOf (const juce::String& name, const std::unordered_set<juce::String>& listed,
                       const std::function<bool (const juce::String&)>& exists)
    {
        auto other = name.toUpperCase();

        if (other == name)
            other = name.toLowerCase();

        if (other == name || other.containsChar ('/'))
            return -1;

        // Both spellings listed: two entries. Else the other spelling is looked up by name: a file system that folds
        // case finds the entry under it (exFAT through FUSE gives that spelling an inode number of its own, so
        // comparing inodes would not tell).
        if (listed.count (other) != 0)
            return 0;

        return exists (other) ? 1 : 0;
    }

    bool FolderHandle::namesIgnoreCase() const
    {
        if (fd < 0)
            return false;

        const auto listing = names();
        removeLeftoverCaseProbes (listing);

        const std::unordered_set<juce::String> listed (listing.begin(), listing.end());
        const auto exists = [this] (const juce::String& other)
        {
            struct stat info {};
            return ::fstatat (fd, bytesOf (other), &info, AT_SYMLINK_NOFOLLOW) == 0;
        };

        for (const auto& name : listing)
            if (! name.startsWith (caseProbePrefix))
                if (const auto answer = caseFoldingOf (name, listed, exists); answer >= 0)
                    return answer == 1;

        // No name to try: a probe folder of a unique name, removed at once (or, after a kill, by the next probe).
        const auto probeName = caseProbePrefix + juce::String (::getpid());

        if (::mkdirat (fd, bytesOf (probeName), 0700) != 0)
            return false;

        const auto answer = caseFoldingOf (probeName, { probeName }, exists);
        ::unlinkat (fd, bytesOf (probeName), AT_REMOVEDIR);
        return answer == 1;
    }

    void FolderHandle::removeLeftoverCaseProbes (const juce::StringArray& listing) const
    {
        // Exactly the names the probe makes: its prefix and a process number. Removed only when empty, a real
        // folder, and no process of that number runs (it may be probing now).
        for (const auto& name : listing)
        {
            const auto number = name.fromFirstOccurrenceOf (caseProbePrefix, false, false);

            if (! name.startsWith (caseProbePrefix) || number.isEmpty() || number.length() > 10 || ! number.containsOnly ("0123456789"))
                continue;

            const auto pid = number.getLargeIntValue();
            const auto running = pid != ::getpid() && pid > 0 && pid <= std::numeric_limits<pid_t>::max()
                              && (::kill ((pid_t) pid, 0) == 0 || errno == EPERM);

            if (! running)
                ::unlinkat (fd, bytesOf (name), AT_REMOVEDIR);
        }
    }

    bool FolderHandle::isOnAnotherFileSystem (const juce::String& name) const
    {
        struct stat own {}, info {};

        return fd >= 0 && isOneName (name)
            && ::fstat (fd, &own) == 0
            && ::fstatat (fd, bytesOf (name), &info, 0) == 0
            && S_ISDIR (info.st_mode)
            && info.st_dev != own.st_dev;
    }

    juce::StringArray FolderHandle::names() const
    {
        return fd >= 0 ? FolderListing::listNames (fd).names : juce::StringArray();
    }

    bool FolderHandle::makeFolder (const juce::String& name) const
    {
        return fd >= 0 && isOneName (name) && ::mkdirat (fd, bytesOf (name), 0777) == 0;
    }

    bool FolderHandle::move (const juce::String& name, const FolderHandle& destination, const juce::String& newName) const
    {
        if (fd < 0 || destination.fd < 0 || ! isOneName (name) || ! isOneName (newName))
            return false;

        if (::renameat2 (fd, bytesOf (name), destination.fd, bytesOf (newName), RENAME_NOREPLACE) == 0)
            return true;

        // A file system that cannot rename without replacing: the name is checked first instead.
        struct stat info {};
        return errno == EINVAL
            && ::fstatat (destination.fd, bytesOf (newName), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
            && ::renameat (fd, bytesOf (name), destination.fd, bytesOf (newName)) == 0;
    }

    bool FolderHandle::replace (const juce::String& name, const juce::String& newName) const
    {
        return fd >= 0 && isOneName (name) && isOneName (newName)
            && ::renameat (fd, bytesOf (name), fd, bytesOf (newName)) == 0;
    }

    bool FolderHandle::removeFile (const juce::String& name) const
    {
        return fd >= 0 && isOneName (name) && ::unlinkat (fd, bytesOf (name), 0) == 0;
    }

    bool FolderHandle::removeFolder (const juce::String& name) const
    {
        return fd >= 0 && isOneName (name) && ::unlinkat (fd, bytesOf (name), AT_REMOVEDIR) == 0;
    }

    bool FolderHandle::sync() const
    {
        return fd >= 0 && ::fsync (fd) == 0;
    }

    bool FolderHandle::createFile (const juce::String& name, const juce::MemoryBlock& content) const
    {
        if (fd < 0 || ! isOneName (name))
            return false;

        const auto file = ::openat (fd, bytesOf (name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

        if (file < 0)
            return false;

        auto ok = writeToDisk (file, content);
        ok = (::close (file) == 0) && ok;

        if (! ok)
            ::unlinkat (fd, bytesOf (name), 0);

        return ok;
    }

    bool FolderHandle::readFile (const juce::String& name, const std::function<void (int)>& read) const
    {
        if (fd < 0 || ! isOneName (name))
            return false;

        const auto file = ::openat (fd, bytesOf (name), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

        if (file < 0)
            return false;

        struct stat info {};
        const auto isRegular = ::fstat (file, &info) == 0 && S_ISREG (info.st_mode);

        if (isRegular)
            read (file);

        ::close (file);
        return isRegular;
    }

    FolderHandle::Lock FolderHandle::lockExclusively() const
    {
        if (fd < 0)
            return Lock::unsupported;

        switch (tryLockExclusively (fd))
        {
            case LockAttempt::taken:   return Lock::taken;
            case LockAttempt::busy:    return Lock::heldElsewhere;
            case LockAttempt::failed:  break;
        }

        return Lock::unsupported;
    }
}
