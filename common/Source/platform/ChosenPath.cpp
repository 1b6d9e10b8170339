#include "ChosenPath.h"
#include "FolderListing.h"

#include <cstring>

namespace ChosenPath
{
    juce::String refusalFor (const juce::File& chosen, const juce::String& nameGiven, Use use)
    {
        const auto path = chosen.getFullPathName();
        if (! FolderListing::isWellFormedUtf8 (path.toRawUTF8(), std::strlen (path.toRawUTF8())))
            return "The chosen path is not UTF-8 text, so it cannot be named here.\n"
                   "Rename it in a file manager, then choose again.";

        const auto name = chosen.getFileName();
        if (name.isEmpty() || name == "." || name == ".." || name != nameGiven)
            return "The chooser answered with another name than the one chosen:\n" + path;

        // A name that is not UTF-8 reaches us as another name, which is not there.
        const juce::String notUtf8Hint ("\n(A name that is not UTF-8 reads as another name here: rename it in a file manager.)");
        if (! chosen.getParentDirectory().isDirectory())
            return "The chosen place is not inside a folder that exists:\n" + path + notUtf8Hint;

        if (use == Use::fileToOpen && ! chosen.existsAsFile())
            return "The chosen file is not there:\n" + path + notUtf8Hint;

        return {};
    }
}
