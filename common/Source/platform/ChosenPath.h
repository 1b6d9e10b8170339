#pragma once

#include <juce_core/juce_core.h>

// A file chooser's answer checked before anything is written or relinked there. JUCE's own dialog builds its
// answer from the folder it shows and the name typed or picked in it; a folder JUCE cannot name (bytes that are
// not well-formed UTF-8) gave a path elsewhere, cut short. A desktop dialog (zenity, kdialog) hands its path
// over as bytes JUCE decodes: a Latin-1 name arrives as another name (read as Windows-1252), which names nothing
// on disk, since such a dialog answers only with files that exist and with places inside existing folders.
// Only an answer that is UTF-8 text, lies in a folder that exists, carries the name given and, where a file is
// opened, is that existing file, is used.
namespace ChosenPath
{
    enum class Use
    {
        folderToWrite,   // made when missing
        fileToOpen       // must exist as a file
    };

    // Why `chosen` cannot be used as the item the user named `nameGiven` in the chooser; empty when it can. The
    // text is whole sentences for a message box, naming the path only when it can be shown.
    juce::String refusalFor (const juce::File& chosen, const juce::String& nameGiven, Use);
}
