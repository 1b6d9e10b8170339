/*
 * Sets up a write limit in two steps: construction mounts the disk only in the full-disk case,
 * impose() fills it or sets a 16-byte size limit, and lift() undoes both.
 */
#include "WriteLimits.h"

namespace fixtures
{
    ScopedWriteLimit::ScopedWriteLimit (const WriteLimit& limit, const juce::File& folder)
    {
        if (limit.fullDisk)
            disk = std::make_unique<ScopedFullDisk> (folder);
    }

    void ScopedWriteLimit::impose()
    {
        if (disk != nullptr)
            disk->fill();
        else
            sizeLimit = std::make_unique<ScopedFileSizeLimit> (16);
    }

    void ScopedWriteLimit::lift()
    {
        sizeLimit = nullptr;

        if (disk != nullptr)
            disk->release();
    }
}
