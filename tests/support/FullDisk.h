#pragma once

#include <juce_core/juce_core.h>

namespace fixtures
{
    // A small file system (tmpfs) mounted over `folder`, which must exist, for the calling thread alone: it gets a
    // mount namespace of its own, made private, so nothing outside the test sees the mount and it goes with the
    // thread's namespace, at the latest when the process ends. fill() then takes every block and every entry left,
    // as on a full disk: a write fails with ENOSPC, and so does making a folder. Mounting needs root's rights;
    // where they are missing (an ordinary user, a container that forbids it) isMounted() is false and the test
    // skips itself. Only the calling thread sees the full disk: use it for work done on that thread.
    class ScopedFullDisk
    {
    public:
        // `kilobytes` and `entries`: the file system's room, for a test that writes there before it fills it.
        explicit ScopedFullDisk (const juce::File& folder, int kilobytes = 64, int entries = 32);
        ~ScopedFullDisk();

        bool isMounted() const noexcept { return mounted; }

        // Takes what is left: the bytes with one file, the entries with empty folders. Call it once what the test
        // needs on the disk is there.
        void fill();

        // Gives back what fill() took, as a user who makes room would.
        void release();

    private:
        juce::File folder;
        int previousNamespace = -1;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedFullDisk)
    };
}
