#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading a sample file by one descriptor. A path can be swapped for a named pipe or a device between any
// check and an open by name, and opening a pipe for reading waits for a writer; so the file is opened once
// without blocking, the opened descriptor is checked, and everything is read through it.
namespace VastrinFiles
{
    // A stream over `file`, or null when it cannot be opened or the opened descriptor is not a regular file.
    // Never blocks on a pipe or device. The stream can be repositioned and owns the descriptor.
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);
}
