#pragma once

#include "FileSizeLimit.h"
#include "FullDisk.h"

#include <memory>

namespace fixtures
{
    // The two ways a write is cut short here, and what the programs say of each (platform::describeReplaceFailure).
    struct WriteLimit
    {
        const char* name;
        const char* reason;
        bool fullDisk;
    };

    inline constexpr WriteLimit writeLimits[] {
        { "a file-size limit", "the file would be larger than allowed", false },
        { "a full disk", "the disk is full", true },
    };

    // One of them over `folder`, in two steps, so that the test can write there first: made, a full disk is mounted
    // empty over the folder (ScopedFullDisk, this thread alone); imposed, it is filled, or a file-size limit of
    // 16 bytes is set for the process. isAvailable() is false where no disk can be mounted (needs root): the test
    // skips that case.
    class ScopedWriteLimit
    {
    public:
        ScopedWriteLimit (const WriteLimit& limit, const juce::File& folder);

        bool isAvailable() const noexcept { return disk == nullptr || disk->isMounted(); }

        void impose();
        // Room again: the size limit gone, the disk given back what impose() took.
        void lift();

    private:
        std::unique_ptr<ScopedFullDisk> disk;
        std::unique_ptr<ScopedFileSizeLimit> sizeLimit;
    };
}
