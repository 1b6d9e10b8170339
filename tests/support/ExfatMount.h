#pragma once

#include <juce_core/juce_core.h>

namespace fixtures
{
    // A small exFAT file system mounted through FUSE (exfat-fuse) at `folder`/mount, from an image file in `folder`
    // on a loop device: a real file system that takes names differing in case, for any letter its tables fold
    // (`ä` and `Ä` too), for one entry. Needs root's rights, /dev/fuse, a free loop device, mkfs.exfat (exfatprogs)
    // and mount.exfat-fuse; where any is missing isMounted() is false and skipReason() says which, for the test's
    // skip message. Unmounted, and the loop device freed, when it goes.
    class ScopedExfatMount
    {
    public:
        // `megabytes`: the image's size (exFAT keeps about 2 MB of a small one for itself). `clusterKilobytes`: the
        // file system's allocation unit, as a stick formatted with large clusters has it (0: mkfs.exfat's choice).
        explicit ScopedExfatMount (const juce::File& folder, int megabytes = 64, int clusterKilobytes = 0);
        ~ScopedExfatMount();

        bool isMounted() const noexcept { return mounted; }
        const juce::String& skipReason() const noexcept { return reason; }

        // The root of the mounted file system.
        const juce::File& get() const noexcept { return mountPoint; }
        juce::File operator/ (const juce::String& name) const { return mountPoint.getChildFile (name); }

    private:
        juce::File image, mountPoint;
        juce::String loopDevice, reason;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedExfatMount)
    };
}
