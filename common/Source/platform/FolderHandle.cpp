#include "FolderHandle.h"

#include "DurableFile.h"
#include "FileLock.h"
#include "FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <unordered_set>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

    FolderHandle FolderHandle::duplicate() const
    {
        return FolderHandle (fd < 0 ? -1 : ::fcntl (fd, F_DUPFD_CLOEXEC, 0));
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

    bool FolderHandle::isThereNow (const juce::String& name) const
    {
        struct statx info {};

        if (fd < 0 || ! isOneName (name))
            return false;

        return ::statx (fd, bytesOf (name), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_TYPE, &info) == 0 || errno != ENOENT;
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

        std::atomic<juce::uint32> probesMade { 0 };

        // A name never used before in this process: a file system's cache holds nothing of it.
        juce::String probeName()
        {
            return FolderHandle::caseProbePrefix + juce::String (::getpid()) + "-" + juce::String (++probesMade);
        }

        // Makes a probe folder in the folder open at `parent`, hands `ask` its name, and removes it again. False
        // when it could not be made.
        template <typename Ask>
        bool withProbe (int parent, Ask&& ask)
        {
            const auto probe = probeName();

            if (parent < 0 || ::mkdirat (parent, bytesOf (probe), 0700) != 0)
                return false;

            ask (probe);
            ::unlinkat (parent, bytesOf (probe), AT_REMOVEDIR);
            return true;
        }

        // How far `listed` is from `name` letter by letter, ASCII case aside: only the order in which the file
        // system is asked (the likeliest first, so that one question mostly settles it), never its answer.
        int distance (const juce::String& name, const juce::String& listed)
        {
            auto a = name.getCharPointer(), b = listed.getCharPointer();
            int differing = 0;

            for (; ! a.isEmpty() && ! b.isEmpty(); ++a, ++b)
                if (*a != *b && juce::CharacterFunctions::toLowerCase (*a) != juce::CharacterFunctions::toLowerCase (*b))
                    ++differing;

            return differing + (int) a.length() + (int) b.length();
        }

        // What a listing says of a folder a probe made: readable, every name one juce::String holds.
        bool isWhollyListed (const FolderListing::Names& listing)
        {
            return listing.readable && listing.unreadableNames == 0;
        }
    }

    juce::uint32 FolderHandle::caseProbesMade() noexcept
    {
        return probesMade.load();
    }

    std::optional<int> FolderHandle::whichHoldsProbeOf (const juce::StringArray& names, const FolderHandle& probed) const
    {
        std::optional<int> found;

        if (fd < 0)
            return found;

        withProbe (probed.fd, [&] (const juce::String& probe)
        {
            found = -1;

            for (int i = 0; i < names.size() && *found < 0; ++i)
            {
                struct stat info {};

                if (isOneName (names[i]) && ::fstatat (fd, bytesOf (names[i] + "/" + probe), &info, AT_SYMLINK_NOFOLLOW) == 0)
                    found = i;
            }
        });

        return found;
    }

    std::optional<int> FolderHandle::whichIsNamed (const juce::String& made, const juce::StringArray& names) const
    {
        std::optional<int> found;

        if (! isOneName (made))
            return found;

        withProbe (fd, [&] (const juce::String& probe)
        {
            const auto probeFd = ::openat (fd, bytesOf (probe), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

            if (probeFd < 0)
                return;

            if (::mkdirat (probeFd, bytesOf (made), 0700) == 0)
            {
                found = -1;

                for (int i = 0; i < names.size() && *found < 0; ++i)
                {
                    struct stat info {};

                    if (names[i] == made || (isOneName (names[i]) && ::fstatat (probeFd, bytesOf (names[i]), &info, AT_SYMLINK_NOFOLLOW) == 0))
                        found = i;
                }

                ::unlinkat (probeFd, bytesOf (made), AT_REMOVEDIR);
            }

            ::close (probeFd);
        });

        return found;
    }

    FolderHandle::Spelling FolderHandle::spellingOf (const juce::String& name, const std::unordered_set<juce::String>& listing,
                                                     SpellingAnswers& answers) const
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

        // What the file system answered before: the listed name it takes for this one.
        if (auto listed = answers.listedOneName (name, listing))
        {
            result.answer = Spelling::Answer::otherSpelling;
            result.listed = std::move (*listed);
            return result;
        }

        result.answer = Spelling::Answer::unknown;
        juce::StringArray byInode, byLikeness;

        for (const auto& listed : listing)
        {
            struct stat other {};

            if (answers.find (name, listed) == std::optional<bool> (false) || ::fstatat (fd, bytesOf (listed), &other, AT_SYMLINK_NOFOLLOW) != 0)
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

        std::stable_sort (byLikeness.begin(), byLikeness.end(), [&name] (const juce::String& a, const juce::String& b)
        {
            return distance (name, a) < distance (name, b);
        });

        std::optional<int> found;

        if (S_ISDIR (info.st_mode))
        {
            // A folder: the one whose listed name holds a probe made in it under this spelling.
            const auto probed = openFolder (name);

            if (! probed.isOpen())
                return result;

            if (! answers.tidiedBefore (name))
                probed.removeLeftoverCaseProbes();

            found = whichHoldsProbeOf (byLikeness, probed);
        }
        else
        {
            // A file: the alike one whose name the file system takes for this one, asked in a probe folder beside it.
            if (! answers.tidiedBefore ({}))
                removeLeftoverCaseProbes();

            found = whichIsNamed (name, byLikeness);
        }

        // None of them is it (or it could not be asked).
        result.answer = Spelling::Answer::notListed;

        if (! found.has_value())
            return result;

        for (int i = 0; i < (*found < 0 ? byLikeness.size() : *found); ++i)
            answers.keep (name, byLikeness[i], false);

        if (*found >= 0)
        {
            answers.keep (name, byLikeness[*found], true);
            result.answer = Spelling::Answer::otherSpelling;
            result.listed = byLikeness[*found];
        }

        return result;
    }

    bool FolderHandle::leadsTo (const juce::String& name, const FolderHandle& folder) const
    {
        struct stat info {}, own {};

        if (fd < 0 || folder.fd < 0 || ! isOneName (name) || ::fstatat (fd, bytesOf (name), &info, AT_SYMLINK_NOFOLLOW) != 0
            || ! S_ISDIR (info.st_mode) || ::fstat (folder.fd, &own) != 0 || info.st_dev != own.st_dev)
            return false;

        return sameEntry (info, own) || whichHoldsProbeOf ({ name }, folder) == std::optional<int> (0);
    }

    void FolderHandle::removeLeftoverCaseProbes() const
    {
        const auto listing = names();

        // Exactly the names the probe makes: its prefix and a process number. Only where no process of that number
        // runs (it may be probing now).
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

            if (running || ! entry (name).ownedByThisUser)
                continue;

            // What a probe makes: a real folder (a link of its name is refused), empty or holding one empty real
            // folder, the name it asked about. A folder only ever goes when empty, so what comes in meanwhile stays.
            const auto probe = openFolder (name);

            if (! probe.isOpen())
                continue;

            const auto inside = FolderListing::listNames (probe.fd);

            if (! isWhollyListed (inside) || inside.names.size() > 1)
                continue;

            if (inside.names.size() == 1)
            {
                const auto asked = inside.names[0];
                const auto askedFolder = probe.openFolder (asked);

                if (probe.entry (asked).kind != Kind::folder || ! askedFolder.isOpen()
                    || ! isWhollyListed (FolderListing::listNames (askedFolder.fd)) || ! askedFolder.names().isEmpty())
                    continue;

                probe.removeFolder (asked);
            }

            removeFolder (name);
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

    juce::int64 FolderHandle::allocationUnit() const
    {
        // (the fragment size is the unit; some file systems leave it 0 and give the block size only)
        struct statvfs info {};

        if (fd < 0 || ::fstatvfs (fd, &info) != 0)
            return 1;

        const auto unit = info.f_frsize > 0 ? info.f_frsize : info.f_bsize;
        return unit > 0 ? (juce::int64) unit : 1;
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

        errno = 0;   // (a read-back that differs sets none)
        auto ok = writeToDisk (file, content);
        auto why = ok ? 0 : errno;

        if (::close (file) != 0 && ok)
        {
            ok = false;
            why = errno;
        }

        if (! ok)
        {
            ::unlinkat (fd, bytesOf (name), 0);
            errno = why;   // the write's reason, not the removal's
        }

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
