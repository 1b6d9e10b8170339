#include "FileLock.h"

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
        constexpr int retryIntervalMs = 5;

        juce::String systemError (int number)
        {
            return juce::String (std::strerror (number));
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
            error = systemError (errno);
            return;
        }

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            error = "not a regular file";
            ::close (fd);
            fd = -1;
            return;
        }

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
                error = systemError (errno);
                break;
            }

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            {
                outcome = Outcome::busy;
                break;
            }

            juce::Thread::sleep (retryIntervalMs);
        }

        ::close (fd);
        fd = -1;
    }

    ExclusiveFileLock::~ExclusiveFileLock()
    {
        // Closing the only descriptor of the open file releases the lock.
        if (fd >= 0)
            ::close (fd);
    }
}
