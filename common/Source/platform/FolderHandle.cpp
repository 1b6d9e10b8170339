#include "FolderHandle.h"

#include "DurableFile.h"
#include "FileLock.h"
#include "FolderListing.h"

#include <atomic>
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

    namespace
    {
        bool sameEntry (const struct stat& a, const struct stat& b)
        {
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        }

        // What a file system that numbers each spelling anew still gives alike for one entry: its type, and a
        // file's size (times are not compared: FUSE keeps each spelling's for a second, and a probe changes a
        // folder's).
        bool alike (const struct stat& a, const struct stat& b)
        {
            return a.st_dev == b.st_dev && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT)
                && (S_ISDIR (a.st_mode) || a.st_size == b.st_size);
        }

        // A name never used before in this process: a file system's cache holds nothing of it.
        juce::String probeName()
        {
            static std::atomic<juce::uint32> count { 0 };
            return FolderHandle::caseProbePrefix + juce::String (::getpid()) + "-" + juce::String (++count);
        }
    }

    bool FolderHandle::holdsProbeOf (const juce::String& name, const FolderHandle& probed) const
    {
        struct stat info {};
        const auto probe = probeName();

        if (fd < 0 || probed.fd < 0 || ! isOneName (name))
            return false;

        probed.removeLeftoverCaseProbes();

        if (::mkdirat (probed.fd, bytesOf (probe), 0700) != 0)
            return false;

        const auto held = ::fstatat (fd, bytesOf (name + "/" + probe), &info, AT_SYMLINK_NOFOLLOW) == 0;
        ::unlinkat (probed.fd, bytesOf (probe), AT_REMOVEDIR);
        return held;
    }

    FolderHandle::Spelling FolderHandle::spellingOf (const juce::String& name, const std::unordered_set<juce::String>& listing) const
    {
        Spelling result;
        struct stat info {};

        if (fd < 0 || ! isOneName (name))
            return result;

        if (::fstatat (fd, bytesOf (name), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            result.answer = errno == ENOENT ? Spelling::Answer::absent : Spelling::Answer::unknown;
            return result;
        }

        if (listing.count (name) != 0)
        {
            result.answer = Spelling::Answer::asListed;
            return result;
        }

        result.answer = Spelling::Answer::unknown;
        juce::StringArray byInode, byLikeness;

        for (const auto& listed : listing)
        {
            struct stat other {};

            if (::fstatat (fd, bytesOf (listed), &other, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            if (sameEntry (info, other))
                byInode.add (listed);
            else if (alike (info, other))
                byLikeness.add (listed);
        }

        if (byInode.size() == 1)
        {
            result.answer = Spelling::Answer::otherSpelling;
            result.listed = byInode[0];
            return result;
        }

        if (! byInode.isEmpty())
            return result;

        if (byLikeness.isEmpty())
        {
            result.answer = Spelling::Answer::notListed;
            return result;
        }

        if (S_ISDIR (info.st_mode))
        {
            // A folder: the one whose listed name holds a probe made in it under this spelling.
            const auto probed = openFolder (name);

            for (const auto& listed : byLikeness)
            {
                if (holdsProbeOf (listed, probed))
                {
                    result.answer = Spelling::Answer::otherSpelling;
                    result.listed = listed;
                    return result;
                }
            }

            result.answer = probed.isOpen() ? Spelling::Answer::notListed : Spelling::Answer::unknown;
            return result;
        }

        // A file: the alike one whose name the file system takes for this one, asked in a probe folder beside it.
        for (const auto& listed : byLikeness)
        {
            if (takesAsOneName (listed, name))
            {
                result.answer = Spelling::Answer::otherSpelling;
                result.listed = listed;
                return result;
            }
        }

        // None of them is it.
        result.answer = Spelling::Answer::notListed;
        return result;
    }

    bool FolderHandle::takesAsOneName (const juce::String& made, const juce::String& looked) const
    {
        if (made == looked)
            return true;

        const auto probe = probeName();

        if (fd < 0 || ! isOneName (made) || ! isOneName (looked))
            return false;

        removeLeftoverCaseProbes();

        if (::mkdirat (fd, bytesOf (probe), 0700) != 0)
            return false;

        auto one = false;
        const auto probeFd = ::openat (fd, bytesOf (probe), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (probeFd >= 0)
        {
            struct stat info {};

            if (::mkdirat (probeFd, bytesOf (made), 0700) == 0)
            {
                one = ::fstatat (probeFd, bytesOf (looked), &info, AT_SYMLINK_NOFOLLOW) == 0;
                ::unlinkat (probeFd, bytesOf (made), AT_REMOVEDIR);
            }

            ::close (probeFd);
        }

        ::unlinkat (fd, bytesOf (probe), AT_REMOVEDIR);
        return one;
    }

    bool FolderHandle::leadsTo (const juce::String& name, const FolderHandle& folder) const
    {
        struct stat info {}, own {};

        if (fd < 0 || folder.fd < 0 || ! isOneName (name) || ::fstatat (fd, bytesOf (name), &info, AT_SYMLINK_NOFOLLOW) != 0
            || ! S_ISDIR (info.st_mode) || ::fstat (folder.fd, &own) != 0 || info.st_dev != own.st_dev)
            return false;

        return sameEntry (info, own) || holdsProbeOf (name, folder);
    }

    void FolderHandle::removeLeftoverCaseProbes() const
    {
        const auto listing = names();

        // Exactly the names the probe makes: its prefix and a process number. Removed only when empty, a real
        // folder, and no process of that number runs (it may be probing now).
        for (const auto& name : listing)
        {
            // The process number, then a dash and a count (an earlier version's probe has no count).
            const auto rest = name.fromFirstOccurrenceOf (caseProbePrefix, false, false);
            const auto number = rest.upToFirstOccurrenceOf ("-", false, false), count = rest.fromFirstOccurrenceOf ("-", false, false);
            const auto isNumber = [] (const juce::String& digits) { return digits.isNotEmpty() && digits.length() <= 10 && digits.containsOnly ("0123456789"); };

            if (! name.startsWith (caseProbePrefix) || ! isNumber (number) || (rest.containsChar ('-') && ! isNumber (count)))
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
