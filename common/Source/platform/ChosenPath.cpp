#include "ChosenPath.h"
#include "FolderListing.h"

#include <cstring>

namespace ChosenPath
{
    namespace
    {
        // A name that is not UTF-8 reaches us as another name, which is not there: said only where such a name lies
        // in the last folder of the path that exists, the one such a name was read in. A folder that is simply
        // missing gets no hint that does not apply.
        juce::String hintForMissing (const juce::File& chosen)
        {
            auto folder = chosen.getParentDirectory();

            while (! folder.isDirectory() && folder.getParentDirectory() != folder)
                folder = folder.getParentDirectory();

            if (FolderListing::listFolder (folder).unreadableNames.empty())
                return {};

            return "\n(A name that is not UTF-8 reads as another name here: rename it in a file manager.)";
        }
    }

    juce::String refusalFor (const juce::File& chosen, const juce::String& nameGiven, Use use)
    {
        const auto path = chosen.getFullPathName();
        if (! FolderListing::isWellFormedUtf8 (path.toRawUTF8(), std::strlen (path.toRawUTF8())))
            return "The chosen path is not UTF-8 text, so it cannot be named here.\n"
                   "Rename it in a file manager, then choose again.";

        const auto name = chosen.getFileName();
        if (name.isEmpty() || name == "." || name == ".." || name != nameGiven)
            return "The chooser answered with another name than the one chosen:\n" + path;

        if (! chosen.getParentDirectory().isDirectory())
            return "The chosen place is not inside a folder that exists:\n" + path + hintForMissing (chosen);

        if (use == Use::fileToOpen && ! chosen.existsAsFile())
            return "The chosen file is not there:\n" + path + hintForMissing (chosen);

        return {};
    }
}
