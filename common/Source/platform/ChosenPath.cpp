#include "ChosenPath.h"
#include "FolderListing.h"

#include <cstring>

namespace ChosenPath
{
    juce::String refusalFor (const juce::File& chosen, const juce::String& nameGiven)
    {
        const auto path = chosen.getFullPathName();
        if (! FolderListing::isWellFormedUtf8 (path.toRawUTF8(), std::strlen (path.toRawUTF8())))
            return "The chosen path is not UTF-8 text, so it cannot be named here.\n"
                   "Rename the folder in a file manager, then choose again.";

        const auto name = chosen.getFileName();
        if (name.isEmpty() || name == "." || name == ".." || name != nameGiven)
            return "The chooser answered with another name than the one chosen:\n" + path;

        if (! chosen.getParentDirectory().isDirectory())
            return "The chosen place is not inside a folder that exists:\n" + path;

        return {};
    }
}
