#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // One try at an exclusive advisory lock (flock) on an open descriptor, never waiting. The lock belongs to that
    // open file: another open of the same file, in this process or another, cannot take it meanwhile, and it goes
    // when the descriptor closes or the process is killed. `failed` leaves the system's reason in errno (flock
    // unsupported by the file system, for one).
    enum class LockAttempt
    {
        taken,
        busy,
        failed
    };

    LockAttempt tryLockExclusively (int fd);

    // An exclusive lock shared by every process that locks the same lock file, held while the object lives: an
    // flock on a file kept only for locking, because a file that a save replaces by rename would take its lock
    // away with it. The lock file is made when missing and never removed; it is opened without following a link,
    // only as a regular file and never blocking. The kernel releases the lock of a process that is killed.
    class ExclusiveFileLock
    {
    public:
        enum class Outcome
        {
            held,          // this object holds the lock
            busy,          // another holder kept it for the whole wait
            unavailable    // the lock file cannot be made, opened or locked (getError says why)
        };

        // Takes the lock on `lockFile`, trying again every few milliseconds until `timeoutMs` has passed. With a
        // timeout of 0 it tries once and never waits, so the message thread may use it with a short deadline.
        explicit ExclusiveFileLock (const juce::File& lockFile, int timeoutMs = 0);
        ~ExclusiveFileLock();

        bool isHeld() const noexcept { return outcome == Outcome::held; }
        Outcome getOutcome() const noexcept { return outcome; }
        // The system's reason when the outcome is `unavailable`, otherwise empty.
        const juce::String& getError() const noexcept { return error; }

    private:
        int fd = -1;
        Outcome outcome = Outcome::unavailable;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
    };
}
