#include "KitSwap.h"

#include "platform/FileLock.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// The export folder's lock. An flock on the folder's descriptor keeps out a second export that opens the folder
// under the same name; but exFAT through FUSE gives each spelling of a name an inode of its own, so two spellings of
// one folder (`Kit`, `KIT`) take two flocks that never meet, on the folder and on any file in it. What every
// spelling shares is the file system's own decision on a name: an exclusive create of the lock file inside the
// folder succeeds for one export only. That file holds a token of the export, and the export holds an flock on a
// file of that token in a folder of this user's on this machine: the kernel drops it with a process that is
// killed, so whoever takes that flock next owns the file the killed export left.
namespace KitSwap
{
    namespace
    {
        constexpr int tokenLength = 32;

        // How long a lock file just made may stay without its token: the exclusive create and the write of its 32
        // bytes are one step of its maker's, so only a maker killed in between leaves it so.
        constexpr double tokenWaitMs = 2000.0;

        bool isToken (const juce::String& text)
        {
            return text.length() == tokenLength && text.containsOnly ("0123456789abcdef");
        }

        juce::String newToken()
        {
            // From the kernel's random source: two exports started in one instant still differ.
            unsigned char bytes[tokenLength / 2] {};

            if (::getrandom (bytes, sizeof (bytes), 0) != (ssize_t) sizeof (bytes))
                return juce::Uuid().toString();

            return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
        }

        // What the lock file holds, read through the folder (a regular file only, never a link, never blocking):
        // its first bytes, up to one past a token; nothing when it cannot be read.
        std::optional<juce::String> lockFileText (const platform::FolderHandle& folder)
        {
            std::optional<juce::String> text;

            folder.readFile (Folder::lockFileName, [&text] (int fd)
            {
                char bytes[tokenLength + 1] {};
                const auto got = ::pread (fd, bytes, sizeof (bytes), 0);

                if (got >= 0)
                    text = juce::String::fromUTF8 (bytes, (int) got);
            });

            return text;
        }

        juce::String tokenIn (const platform::FolderHandle& folder)
        {
            const auto text = lockFileText (folder);
            return text.has_value() && isToken (*text) ? *text : juce::String();
        }

        // This user's folder for the tokens' locks: in the runtime folder the session gives it, else in the
        // temporary folder; made for this user alone, and used only as a real folder of this user's.
        juce::File tokenLockFolder()
        {
            const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
            const auto base = runtime != nullptr && juce::File::isAbsolutePath (runtime) ? juce::File (runtime)
                                                                                          : juce::File ("/tmp");
            const auto folder = base.getChildFile ("pendrel-export-locks-" + juce::String ((int) ::getuid()));
            const auto path = folder.getFullPathName().toRawUTF8();
            ::mkdir (path, 0700);

            struct stat info {};
            return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid() ? folder : juce::File();
        }
    }

    class Folder::Held
    {
    public:
        Held (platform::FolderHandle folderHandle, juce::String lockToken, std::unique_ptr<platform::ExclusiveFileLock> tokenLock,
              juce::File tokenFile)
            : folder (std::move (folderHandle)), token (std::move (lockToken)), lock (std::move (tokenLock)), file (std::move (tokenFile))
        {
        }

        ~Held()
        {
            // Only the file that holds this export's token goes (another export's, made since, stays); the token's
            // file goes before its lock, so whoever read the token meanwhile finds the lock file gone.
            if (tokenIn (folder) == token)
                folder.removeFile (Folder::lockFileName);

            file.deleteFile();
        }

    private:
        platform::FolderHandle folder;
        juce::String token;
        std::unique_ptr<platform::ExclusiveFileLock> lock;
        juce::File file;
    };

    bool Folder::lock() const
    {
        if (held != nullptr)
            return true;

        if (handle.lockExclusively() == platform::FolderHandle::Lock::heldElsewhere)
            return false;

        const auto locks = tokenLockFolder();

        // Without a folder for the tokens' locks, or a lock file (a file system that takes no new file, one that
        // cannot be read back), the descriptor's flock is all there is.
        if (locks == juce::File())
            return true;

        const auto take = [&] (const juce::String& token)
        {
            auto lock = std::make_unique<platform::ExclusiveFileLock> (locks.getChildFile (token), 0);
            const auto outcome = lock->getOutcome();

            if (outcome == platform::ExclusiveFileLock::Outcome::held)
                held = std::make_shared<const Held> (handle.duplicate(), token, std::move (lock), locks.getChildFile (token));

            return outcome;
        };

        // A lock file removed or replaced between its read and its flock is read again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto token = newToken();
            const juce::MemoryBlock bytes (token.toRawUTF8(), (size_t) tokenLength);

            if (handle.createFile (lockFileName, bytes))
                return take (token) != platform::ExclusiveFileLock::Outcome::busy;

            if (errno != EEXIST)
                return true;

            // Another export's: its token may still be on its way to the disk (an empty file), or the file gone
            // through another spelling while this one's cache still shows it (asked past the cache: exFAT through
            // FUSE keeps such an entry a second longer).
            auto text = lockFileText (handle);
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + tokenWaitMs;

            while ((! text.has_value() || text->isEmpty()) && handle.isThereNow (lockFileName)
                   && juce::Time::getMillisecondCounterHiRes() < deadline)
            {
                juce::Thread::sleep (10);
                text = lockFileText (handle);
            }

            const auto found = text.has_value() && isToken (*text) ? *text : juce::String();

            if (found.isEmpty())
            {
                // Gone meanwhile: try again. Anything else of that name (no token, not a regular file) is none of an
                // export's and stays as it is.
                if (! handle.isThereNow (lockFileName))
                    continue;

                return true;
            }

            const auto outcome = take (found);

            if (outcome == platform::ExclusiveFileLock::Outcome::busy)
                return false;

            // The export that wrote it was killed: this one holds its token now, while the file still holds it.
            if (outcome == platform::ExclusiveFileLock::Outcome::held && tokenIn (handle) != found)
            {
                held.reset();
                continue;
            }

            return true;
        }

        return false;
    }
}
