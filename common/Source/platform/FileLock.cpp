/*
 * Takes flock locks in two layers. tryLockExclusively makes one non-blocking attempt and repeats
 * only when a signal interrupts it. ExclusiveFileLock opens the lock file, checks that it is a
 * regular file, then repeats that attempt every few milliseconds until its deadline, and keeps the
 * descriptor open only when it gets the lock. ReplacedFileLock resolves the path first and refuses
 * anything there that is no regular file. It then builds an ExclusiveFileLock beside the resolved
 * file and copies its outcome, and on failure its error details.
 */
#include "FileLock.h"
#include "DurableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // Sleep between attempts. With a timeout of 0 the deadline is already past after the first
        // busy attempt, so no sleep happens.
        constexpr int retryIntervalMs = 5;

        juce::String systemError (int number)
        {
            return juce::String (std::strerror (number));
        }

        // Hidden beside the file it guards, named after it.
        juce::File lockBeside (const juce::File& resolved)
        {
            return resolved.getSiblingFile ("." + resolved.getFileName() + ".lock");
        }
    }

    LockAttempt tryLockExclusively (int fd)
    {
        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return LockAttempt::taken;

            if (errno != EINTR)
                return errno == EWOULDBLOCK ? LockAttempt::busy : LockAttempt::failed;
        }
    }

    ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int timeoutMs)
    {
        // O_NOFOLLOW: a link at the lock's name is refused, never followed; O_NONBLOCK: a FIFO there cannot hold
        // the open up.
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            // Saved at once, before systemError or close could change errno.
            lockError = errno;
            // ELOOP: a link at the name (O_NOFOLLOW); EISDIR: a folder.
            notRegular = lockError == ELOOP || lockError == EISDIR;
            error = systemError (lockError);
            return;
        }

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            notRegular = true;
            // No errno here, so lockError stays 0 for this case.
            error = "not a regular file";
            ::close (fd);
            fd = -1;
            return;
        }

        // jmax turns a negative timeout into 0, which gives a single attempt.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

        for (;;)
        {
            const auto attempt = tryLockExclusively (fd);

            if (attempt == LockAttempt::taken)
            {
                outcome = Outcome::held;
                return;
            }

            if (attempt == LockAttempt::failed)
            {
                lockError = errno;
                error = systemError (lockError);
                break;
            }

            // Checked only after an attempt, so at least one try always happens, and one more
            // lands after the last sleep.
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            {
                outcome = Outcome::busy;
                break;
            }

            juce::Thread::sleep (retryIntervalMs);
        }

        ::close (fd);
        // Reset so that the destructor does not close the descriptor a second time. The lock file
        // itself stays on disk.
        fd = -1;
    }

    ExclusiveFileLock::~ExclusiveFileLock()
    {
        // Closing the only descriptor of the open file releases the lock.
        if (fd >= 0)
            ::close (fd);
    }

    juce::File ReplacedFileLock::lockFileFor (const juce::File& file)
    {
        const auto resolved = resolveReplacedFile (file);

        return resolved == juce::File() ? juce::File() : lockBeside (resolved);
    }

    ReplacedFileLock::ReplacedFileLock (const juce::File& file, int timeoutMs)
    {
        // Cleared first: if resolving fails but leaves errno at 0, ENOENT is reported instead.
        errno = 0;
        target = resolveReplacedFile (file);

        if (target == juce::File())
        {
            systemError = errno != 0 ? errno : ENOENT;
            return;
        }

        // A name that is free yet is fine: the first save makes the file there.
        if (struct stat info {}; ::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        {
            // stat follows a final link. A name that does not exist makes stat fail, so it falls
            // through to locking.
            outcome = Outcome::notRegular;
            folder = S_ISDIR (info.st_mode);
            return;
        }

        lockFile = lockBeside (target);
        // Owned here, so the flock is released when this object is destroyed.
        lock = std::make_unique<ExclusiveFileLock> (lockFile, timeoutMs);

        switch (lock->getOutcome())
        {
            case ExclusiveFileLock::Outcome::held:        outcome = Outcome::held; break;
            case ExclusiveFileLock::Outcome::busy:        outcome = Outcome::busy; break;
            // Only this case carries error details; held and busy copy nothing more.
            case ExclusiveFileLock::Outcome::unavailable:
                outcome = Outcome::unavailable;
                error = lock->getError();
                systemError = lock->getSystemError();
                lockFileNotRegular = lock->isNotRegular();
                break;
        }
    }
}
