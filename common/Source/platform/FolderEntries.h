#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace platform
{
    struct FolderEntry
    {
        juce::String name;
        bool isFolder = false;
    };

    // The entries directly inside `folder` ("." and ".." left out), in no fixed order; none when it cannot be read.
    // JUCE 7's directory iterators turn every name into a String by copying its bytes as UTF-8 after sizing the
    // buffer by decoding them, which writes past the buffer for a name that is not valid UTF-8; such names are
    // skipped here before any String is made of them. A link counts as what it points to.
    std::vector<FolderEntry> listFolder (const juce::File& folder);
}
