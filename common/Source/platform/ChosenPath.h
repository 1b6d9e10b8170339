#pragma once

#include <juce_core/juce_core.h>

// A file chooser's answer checked before anything is written or relinked there. JUCE's own dialog builds its
// answer from the folder it shows and the name typed or picked in it; a folder JUCE cannot name (bytes that are
// not well-formed UTF-8) gave a path elsewhere, cut short, and a desktop dialog (zenity, kdialog) hands back such
// bytes as they are. Only an answer that is plain text, lies in a folder that exists and carries the name given
// is used.
namespace ChosenPath
{
    // Why `chosen` cannot be used as the item the user named `nameGiven` in the chooser; empty when it can. The
    // text is whole sentences for a message box, naming the path only when it can be shown.
    juce::String refusalFor (const juce::File& chosen, const juce::String& nameGiven);
}
