#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // Renames `file` to the first free name "<name>.bak", "<name>(2).bak", ... beside it, never over a file that
    // exists (a name taken meanwhile is skipped, not replaced). The new file, or an empty File when it could not be
    // renamed (the file stays where it is).
    juce::File setFileAside (const juce::File& file);
}
