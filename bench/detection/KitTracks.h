#pragma once

#include "DrumTracks.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Drum tracks built from recorded one-shots of Debian's hydrogen-drumkits package (kits
// ColomboAcousticDrumkit and Millo_MultiLayered2): one track per drum, hits at changing gaps and levels.
namespace kittracks
{
    // Where the package installs its kits.
    juce::File defaultKitFolder();

    // The tracks of every kit found in `kitFolder`; a kit that is missing adds a line to `skipped` instead.
    std::vector<drumtracks::Track> build (const juce::File& kitFolder, std::vector<std::string>& skipped);
}
