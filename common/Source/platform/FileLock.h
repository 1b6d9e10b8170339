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
        // Its errno (0 for a file that opened but is no regular file).
        int getSystemError() const noexcept { return lockError; }
        // A link, a folder, a FIFO or a device stands at the lock file's name: nothing any program can lock.
        bool isNotRegular() const noexcept { return notRegular; }

    private:
        int fd = -1;
        Outcome outcome = Outcome::unavailable;
        juce::String error;
        int lockError = 0;
        bool notRegular = false;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
    };

    // The lock every program takes while it reads, decides on and replaces a file that it changes by replacing it
    // (replaceFileDurably). It lies where the kernel resolves the file: the path is resolved first (the real folder
    // of each link plus the link's text, resolveReplacedFile) and the lock file lies beside the file a replace
    // replaces, so every path to one file (two homes linking one settings file, a linked folder) takes one lock.
    // A lock beside the path's own text would not be shared by another link. Nothing is locked beside what no
    // save replaces: a folder, a FIFO or a device (a link to /dev/zero would put the lock into /dev).
    class ReplacedFileLock
    {
    public:
        enum class Outcome
        {
            held,          // this object holds the lock
            busy,          // another holder kept it for the whole wait
            unreachable,   // the path cannot be resolved: a loop, a folder on the way missing (getSystemError)
            notRegular,    // a folder, FIFO or device stands where the path leads (isFolder tells a folder)
            unavailable    // the lock file cannot be made, opened or locked (getError says why)
        };

        // Resolves `file` and takes the lock beside what it leads to, waiting as ExclusiveFileLock does.
        ReplacedFileLock (const juce::File& file, int timeoutMs);

        // Where the lock of `file` lies: beside the resolved file, under a hidden name of its own. Empty, with
        // errno set, when the path cannot be resolved.
        static juce::File lockFileFor (const juce::File& file);

        bool isHeld() const noexcept { return outcome == Outcome::held; }
        Outcome getOutcome() const noexcept { return outcome; }
        // The file a replace of `file` replaces (empty when unreachable), and the lock file beside it.
        const juce::File& getTarget() const noexcept { return target; }
        const juce::File& getLockFile() const noexcept { return lockFile; }
        bool isFolder() const noexcept { return folder; }
        // errno of a path that could not be resolved, or of a lock file that is unavailable.
        int getSystemError() const noexcept { return systemError; }
        // The system's reason when the lock file is unavailable, otherwise empty.
        const juce::String& getError() const noexcept { return error; }
        // Unavailable because a link, a folder, a FIFO or a device stands at the lock file's name.
        bool isLockFileNotRegular() const noexcept { return lockFileNotRegular; }

    private:
        juce::File target, lockFile;
        std::unique_ptr<ExclusiveFileLock> lock;
        Outcome outcome = Outcome::unreachable;
        bool folder = false;
        bool lockFileNotRegular = false;
        int systemError = 0;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (ReplacedFileLock)
    };
}
