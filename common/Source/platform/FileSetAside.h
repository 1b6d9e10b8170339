#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // The first of "<name>.bak", "<name>(2).bak", ... beside `file` that nothing holds, not even a link to nowhere
    // (JUCE's getNonexistentChildFile follows links, so it counts a dangling one as free, and a write that may
    // replace nothing then fails on that name for good). An empty File when the folder cannot be looked into.
    juce::File firstFreeBackupName (const juce::File& file);

    // Renames `file` to the first free backup name beside it, never over a file that exists (a name taken
    // meanwhile is skipped, not replaced). The new file, or an empty File when it could not be renamed (the file
    // stays where it is).
    juce::File setFileAside (const juce::File& file);
}
