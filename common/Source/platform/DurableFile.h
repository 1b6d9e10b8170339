#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // Replaces `target` by `content` so that a failure at any point (a full disk, a file-size limit, a folder that
    // cannot be written, a crash) leaves the old file whole: the bytes go to a temporary file of this process
    // beside the target, are flushed to the disk and read back, and only a complete copy is renamed over the
    // target. False, with the target untouched and no temporary file left, when anything fails.
    bool replaceFileDurably (const juce::File& target, const juce::MemoryBlock& content);
}
