#include "FullDisk.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures
{
    ScopedFullDisk::ScopedFullDisk (const juce::File& folderToMountOver, int kilobytes, int entries)
        : folder (folderToMountOver)
    {
        previousNamespace = ::open ("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);

        // A namespace of this thread's own (its file-system attributes are unshared with it), whose mounts are
        // not propagated back to the machine's.
        if (previousNamespace < 0 || ::unshare (CLONE_NEWNS) != 0)
            return;

        if (::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;

        // As small as the test asks (64 KiB and a few entries unless it writes there first): filled in a moment.
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                           ("size=" + juce::String (kilobytes) + "k,nr_inodes=" + juce::String (entries) + ",mode=0755").toRawUTF8()) == 0;
    }

    ScopedFullDisk::~ScopedFullDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);

        if (previousNamespace >= 0)
        {
            if (::setns (previousNamespace, CLONE_NEWNS) != 0)
            {
                // The thread stays in its own namespace, where nothing is mounted any more.
            }

            ::close (previousNamespace);
        }
    }

    void ScopedFullDisk::fill()
    {
        if (! mounted)
            return;

        const auto filler = folder.getChildFile (".filler").getFullPathName();
        const auto fd = ::open (filler.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd >= 0)
        {
            char block[4096] {};

            while (::write (fd, block, sizeof (block)) > 0)
            {
            }

            // The last partial block too.
            while (::write (fd, block, 1) > 0)
            {
            }

            ::close (fd);
        }

        for (int i = 0; ::mkdir (folder.getChildFile (".entry" + juce::String (i)).getFullPathName().toRawUTF8(), 0755) == 0; ++i)
        {
        }
    }

    void ScopedFullDisk::release()
    {
        if (! mounted)
            return;

        ::unlink (folder.getChildFile (".filler").getFullPathName().toRawUTF8());

        for (int i = 0; ::rmdir (folder.getChildFile (".entry" + juce::String (i)).getFullPathName().toRawUTF8()) == 0; ++i)
        {
        }
    }
}
