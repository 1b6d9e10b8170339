#include "KitSwap.h"

#include "platform/FileLock.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// The export folder's lock, decided by what the folder itself holds. An flock on the folder's descriptor keeps out a
// second export that opens the folder under the same name; but exFAT through FUSE gives each spelling of a name an
// inode of its own, so two spellings of one folder (`Kit`, `KIT`) take two flocks that never meet, on the folder and
// on any file in it. What every spelling shares is the file system's own decision on a name: an exclusive create of
// the lock file inside the folder succeeds for one export only. The file says which process holds it (its boot,
// process number and start time, which no other process shares): an export that finds it asks the kernel whether
// that process still runs, and takes over the file of one that does not. The holder also keeps an flock on it, for
// a file system that shares flocks between machines. A file of that name that is no export's lock (whatever a user
// or an earlier version left) is never removed: the exports then take the next lock name, all in the same order.
namespace KitSwap
{
    namespace
    {
        constexpr int tokenLength = 32;
        constexpr const char* recordTag = "pendrel export lock";

        // An empty lock file changed this recently may be one whose maker has not written its record yet (the
        // exclusive create and the write of its few bytes are one step of its maker's): it is looked at again for a
        // moment. An older one, or one that stays empty, is none of a running export's.
        constexpr double freshFileMs = 2000.0;
        constexpr double recordWaitMs = 200.0;

        juce::String newToken()
        {
            // From the kernel's random source: two exports started in one instant still differ.
            unsigned char bytes[tokenLength / 2] {};

            if (::getrandom (bytes, sizeof (bytes), 0) != (ssize_t) sizeof (bytes))
                return juce::Uuid().toString();

            return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
        }

        // A small file of the kernel's, read whole (bounded).
        juce::String procText (const char* path)
        {
            const auto fd = ::open (path, O_RDONLY | O_CLOEXEC);

            if (fd < 0)
                return {};

            char bytes[1024] {};
            const auto got = ::read (fd, bytes, sizeof (bytes) - 1);
            ::close (fd);
            return got > 0 ? juce::String::fromUTF8 (bytes, (int) got) : juce::String();
        }

        juce::String bootId()
        {
            const auto text = procText ("/proc/sys/kernel/random/boot_id").trim();
            return text.length() == 36 && text.containsOnly ("0123456789abcdef-") ? text : juce::String();
        }

        // The process's start, in clock ticks after the boot (the 22nd field of its stat, after its name, which may
        // hold spaces and brackets): with the boot and the number, what no other process shares. 0 when unknown.
        juce::uint64 startOf (pid_t pid)
        {
            const auto text = procText (("/proc/" + juce::String ((int) pid) + "/stat").toRawUTF8());
            const auto afterName = text.fromLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
            // (field 3, the state, is the first after the name; field 22 is the 20th after it)
            return fields.size() > 20 ? (juce::uint64) fields[20].getLargeIntValue() : 0;
        }

        // The tokens of the locks this process holds now: a record of this very process with another token is one
        // an earlier export of it could not remove, and holds nothing.
        std::mutex heldTokensLock;
        std::set<juce::String> heldTokens;

        bool holdsToken (const juce::String& token)
        {
            const std::lock_guard<std::mutex> guard (heldTokensLock);
            return heldTokens.count (token) != 0;
        }

        struct Record
        {
            juce::String token, boot;
            pid_t pid = 0;
            juce::uint64 start = 0;

            juce::String text() const
            {
                return juce::String (recordTag) + "\ntoken " + token + "\nboot " + (boot.isEmpty() ? "-" : boot) + "\nprocess "
                     + juce::String ((int) pid) + " " + juce::String ((juce::int64) start) + "\n";
            }

            // Exactly what `text` writes: anything else is none of an export's.
            static std::optional<Record> parse (const juce::String& text)
            {
                const auto lines = juce::StringArray::fromLines (text);

                if (lines.size() != 5 || lines[0] != recordTag || lines[4].isNotEmpty())
                    return std::nullopt;

                const auto value = [&lines] (int line, const char* key)
                {
                    return lines[line].startsWith (juce::String (key) + " ") ? lines[line].fromFirstOccurrenceOf (" ", false, false) : juce::String();
                };

                Record record;
                record.token = value (1, "token");
                record.boot = value (2, "boot");
                const auto process = juce::StringArray::fromTokens (value (3, "process"), " ", "");
                const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.length() <= 19 && s.containsOnly ("0123456789"); };

                if (record.token.length() != tokenLength || ! record.token.containsOnly ("0123456789abcdef")
                    || (record.boot != "-" && (record.boot.length() != 36 || ! record.boot.containsOnly ("0123456789abcdef-")))
                    || process.size() != 2 || ! isNumber (process[0]) || ! isNumber (process[1]) || process[0].length() > 9)
                    return std::nullopt;

                record.boot = record.boot == "-" ? juce::String() : record.boot;
                record.pid = (pid_t) process[0].getIntValue();
                record.start = (juce::uint64) process[1].getLargeIntValue();
                return record.pid > 0 && record.text() == text ? std::optional<Record> (record) : std::nullopt;
            }

            // Whether the process it names runs now. A record of another boot names none (its processes ended with
            // it); where the kernel cannot tell, it is taken to run.
            bool namesARunningProcess() const
            {
                const auto thisBoot = bootId();

                if (boot.isNotEmpty() && thisBoot.isNotEmpty() && boot != thisBoot)
                    return false;

                if (pid == ::getpid() && (start == 0 || start == startOf (pid)))
                    return holdsToken (token);

                if (::kill (pid, 0) != 0 && errno != EPERM)
                    return false;

                const auto running = startOf (pid);
                return running == 0 || start == 0 || running == start;
            }
        };

        Record ownRecord()
        {
            return { newToken(), bootId(), ::getpid(), startOf (::getpid()) };
        }

        // The lock names, in the order every export tries them.
        constexpr int lockNames = 8;

        juce::String lockName (int index)
        {
            return index == 0 ? juce::String (Folder::lockFileName) : Folder::lockFileName + juce::String ("-") + juce::String (index + 1);
        }

        // What stands at a lock name, as an export that finds it there reads it: through the folder, a regular file
        // only, never a link, never blocking, and only the first bytes a record takes.
        struct Found
        {
            bool regular = false;
            bool flockBusy = false;
            juce::int64 size = 0;
            double changedMsAgo = 0;
            std::optional<Record> record;
        };

        constexpr int maxRecordBytes = Folder::lockFileBytes;

        Found look (const platform::FolderHandle& folder, const juce::String& name)
        {
            Found found;

            folder.readFile (name, [&found] (int fd)
            {
                found.regular = true;
                found.flockBusy = platform::tryLockExclusively (fd) == platform::LockAttempt::busy;

                // Asked of the file system past the kernel's caches: exFAT through FUSE may still serve, under one spelling,
                // the bytes and size of a file removed and made anew under another (a killed export's record in place
                // of the running one's).
                struct statx info {};
                if (::statx (fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_CTIME, &info) == 0)
                {
                    found.size = (juce::int64) info.stx_size;
                    const auto changedMs = (double) info.stx_ctime.tv_sec * 1000.0 + (double) info.stx_ctime.tv_nsec / 1.0e6;
                    found.changedMsAgo = (double) juce::Time::currentTimeMillis() - changedMs;
                }

                ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);

                char bytes[maxRecordBytes + 1] {};
                const auto got = ::pread (fd, bytes, sizeof (bytes), 0);

                if (got > 0 && got <= maxRecordBytes)
                    found.record = Record::parse (juce::String::fromUTF8 (bytes, (int) got));
            });

            return found;
        }

        // A file just made by an export that has not yet written its record: empty, and changed a moment ago.
        bool mayBeJustMade (const Found& found)
        {
            return found.regular && found.size == 0 && found.changedMsAgo < freshFileMs;
        }

        // Looks again, for a short while, at a lock file that may still be on its way to its record.
        Found lookOnceWritten (const platform::FolderHandle& folder, const juce::String& name)
        {
            auto found = look (folder, name);
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + recordWaitMs;

            while (mayBeJustMade (found) && juce::Time::getMillisecondCounterHiRes() < deadline)
            {
                juce::Thread::sleep (2);
                found = look (folder, name);
            }

            return found;
        }

        // (an flock on a file that is no record is none of an export's)
        bool isHeldByRunningExport (const Found& found)
        {
            return found.record.has_value() && (found.flockBusy || found.record->namesARunningProcess());
        }
    }

    namespace
    {
        // Removes a killed export's lock file only while it still holds that very record. False when it stays (the
        // folder refuses its removal, or another export made it its own meanwhile).
        bool removeIfStill (const platform::FolderHandle& folder, const juce::String& name, const Record& record)
        {
            const auto again = look (folder, name);
            return again.record.has_value() && again.record->token == record.token && ! isHeldByRunningExport (again)
                && folder.removeFile (name);
        }
    }

    class Folder::Held
    {
    public:
        Held (platform::FolderHandle folderHandle, juce::String lockName, juce::String lockToken, int lockDescriptor)
            : folder (std::move (folderHandle)), name (std::move (lockName)), token (std::move (lockToken)), fd (lockDescriptor)
        {
            const std::lock_guard<std::mutex> guard (heldTokensLock);
            heldTokens.insert (token);
        }

        ~Held()
        {
            {
                const std::lock_guard<std::mutex> guard (heldTokensLock);
                heldTokens.erase (token);
            }

            // Only the file that holds this export's record goes (another's, made since, stays); its flock with it.
            if (const auto found = look (folder, name); found.record.has_value() && found.record->token == token)
                folder.removeFile (name);

            if (fd >= 0)
                ::close (fd);
        }

    private:
        platform::FolderHandle folder;
        juce::String name, token;
        int fd = -1;
    };

    bool Folder::lock() const
    {
        lockMetFullDisk = false;

        if (held != nullptr)
            return true;

        if (handle.lockExclusively() == platform::FolderHandle::Lock::heldElsewhere)
            return false;

        // A running export's lock under any later name keeps this one out too: the names before it were taken by
        // files that are no lock, which a user may remove meanwhile. A killed export's there goes.
        const auto laterNameIsHeld = [this] (int index)
        {
            for (int later = index + 1; later < lockNames; ++later)
            {
                const auto found = lookOnceWritten (handle, lockName (later));

                if (isHeldByRunningExport (found))
                    return true;

                if (found.record.has_value())
                    removeIfStill (handle, lockName (later), *found.record);
            }

            return false;
        };

        int attempts = 0;

        for (int index = 0; index < lockNames && attempts < 3 * lockNames; ++attempts)
        {
            const auto name = lockName (index);
            const auto record = ownRecord();
            const auto text = record.text();

            if (handle.createFile (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())))
            {
                // The flock is kept on a descriptor of its own, open until the export ends.
                int fd = -1;
                handle.readFile (name, [&fd] (int descriptor)
                {
                    fd = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);

                    if (fd >= 0)
                        platform::tryLockExclusively (fd);
                });

                held = std::make_shared<const Held> (handle.duplicate(), name, record.token, fd);

                if (! laterNameIsHeld (index))
                    return true;

                held.reset();
                return false;
            }

            // A disk without room for a file of a few bytes takes no kit either: said as a full disk.
            if (errno == ENOSPC || errno == EDQUOT)
            {
                lockMetFullDisk = true;
                return false;
            }

            // A file system that takes no new file here (read-only, no right to write): the descriptor's flock is
            // all there is, and the export itself says what it cannot write.
            if (errno != EEXIST)
                return true;

            const auto found = lookOnceWritten (handle, name);

            if (! found.regular && ! handle.isThereNow (name))
                continue;   // gone meanwhile: try it again

            if (isHeldByRunningExport (found))
                return false;

            // A killed export's: removed, then the name is tried again (one that cannot be removed is stepped past).
            if (found.record.has_value())
            {
                if (removeIfStill (handle, name, *found.record))
                    continue;

                // (taken over by another export meanwhile: that one runs)
                if (isHeldByRunningExport (lookOnceWritten (handle, name)))
                    return false;

                ++index;
                continue;
            }

            // Anything else of that name (a file without a record, a folder, a link) is none of an export's: it stays,
            // and the next name is tried.
            ++index;
        }

        // Every name is taken by what is no lock: the descriptor's flock is all there is.
        return true;
    }
}
