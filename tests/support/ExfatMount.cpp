/*
 * Creates, mounts and later removes an exFAT image through FUSE on a loop device, running each
 * outside step as a shell command through `run`. The constructor checks the prerequisites and then
 * runs each step in turn, stopping at the first one that fails and recording why in `reason`;
 * `mounted` becomes true only when every step worked. The destructor undoes only what was done.
 */
#include "ExfatMount.h"

#include <cstdlib>
#include <unistd.h>

namespace fixtures
{
    namespace
    {
        // Runs `command` through the shell; its standard output, trimmed, or nothing when it fails.
        bool run (const juce::String& command, juce::String* output = nullptr)
        {
            juce::ChildProcess process;

            // Standard error is thrown away inside the shell command, so only standard output
            // reaches `output`; when the start fails, `output` is left as it was.
            if (! process.start (juce::StringArray { "/bin/sh", "-c", command + " 2>/dev/null" }))
                return false;

            // All output is read before the wait, so a child that fills the pipe cannot stall it;
            // the wait is bounded at 60 s.
            const auto text = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);

            if (output != nullptr)
                *output = text.trim();

            return process.getExitCode() == 0;
        }

        juce::String quoted (const juce::File& file)
        {
            // Single-quotes the path for /bin/sh, and each quote inside it becomes '\'' (close,
            // escaped quote, reopen): /tmp/it's becomes '/tmp/it'\''s'.
            return "'" + file.getFullPathName().replace ("'", "'\\''") + "'";
        }
    }

    // With megabytes 64 and clusterKilobytes 128 the image step runs truncate -s 64M and then
    // mkfs.exfat -c 128K on the image; with 0 the -c option is left out.
    ScopedExfatMount::ScopedExfatMount (const juce::File& folder, int megabytes, int clusterKilobytes)
        : image (folder.getChildFile ("exfat.img")), mountPoint (folder.getChildFile ("mount"))
    {
        // Each branch runs only when all earlier ones passed, so `reason` names the first missing
        // prerequisite or failing step, and later steps are never tried.
        if (::geteuid() != 0)
            reason = "mounting an exFAT image needs root's rights";
        else if (::access ("/dev/fuse", R_OK | W_OK) != 0)
            reason = "/dev/fuse is not there";
        else if (! run ("command -v mkfs.exfat && command -v mount.exfat-fuse && command -v losetup"))
            reason = "mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) or losetup is not installed";
        else if (! mountPoint.createDirectory().wasOk() || ! run ("truncate -s " + juce::String (megabytes) + "M " + quoted (image) + " && mkfs.exfat "
                                                                     + (clusterKilobytes > 0 ? "-c " + juce::String (clusterKilobytes) + "K " : juce::String())
                                                                     + quoted (image)))
            reason = "the exFAT image could not be made";
        else if (! run ("losetup -f --show " + quoted (image), &loopDevice) || loopDevice.isEmpty())
            reason = "no loop device could be set up";
        else if (! run ("mount.exfat-fuse " + loopDevice + " " + quoted (mountPoint)))
            reason = "mount.exfat-fuse could not mount the image";
        else
            mounted = true;
    }

    ScopedExfatMount::~ScopedExfatMount()
    {
        // fusermount -u is tried only when umount fails.
        if (mounted)
            run ("umount " + quoted (mountPoint) + " || fusermount -u " + quoted (mountPoint));

        // The loop device is detached whenever losetup gave back a name, also when mounting it
        // then failed.
        if (loopDevice.isNotEmpty())
            run ("losetup -d " + loopDevice);
    }
}
