#pragma once

#include <juce_core/juce_core.h>

// The user's documents folder as desktop software finds it. JUCE 7's looks in ~/.config/user-dirs.dirs only (not
// where XDG_CONFIG_HOME says), reads it with a blocking open that follows links, and answers ~/Documents when it
// finds nothing, whether or not that folder exists: on a desktop in another language (~/Dokumente) a chooser then
// opens on a folder that is not there.
namespace platform
{
    // The folder XDG_DOCUMENTS_DIR names in `configFolder`/user-dirs.dirs when it is a folder, else `home`'s
    // Documents when it is one, else `home`; when even that is missing, its nearest folder that exists. The file is
    // read only as a regular file (never through a link, never blocking on a FIFO) and only its first 64 KB; a value
    // is taken as xdg-user-dirs writes it: "$HOME/..." or an absolute path, in double quotes, backslash escapes.
    juce::File documentsFolderIn (const juce::File& home, const juce::File& configFolder);

    // The same for this user: HOME, and XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    juce::File documentsFolder();
}
