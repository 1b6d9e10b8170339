#include "UserFolders.h"
#include "FolderHandle.h"
#include "FolderListing.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // xdg-user-dirs writes a few hundred bytes; a bigger file is read that far.
        constexpr size_t maxUserDirsBytes = 64 * 1024;

        std::string readUserDirs (const juce::File& configFolder)
        {
            std::string text;
            const auto folder = FolderHandle::open (configFolder);

            folder.readFile ("user-dirs.dirs", [&text] (int descriptor)
            {
                char buffer[4096];

                while (text.size() < maxUserDirsBytes)
                {
                    const auto got = ::read (descriptor, buffer, std::min (sizeof (buffer), maxUserDirsBytes - text.size()));

                    if (got <= 0)
                        break;

                    text.append (buffer, (size_t) got);
                }
            });

            return text;
        }

        // The folder a line `XDG_DOCUMENTS_DIR="..."` names, or none: the value in double quotes, "$HOME" or "/" at
        // its start, a backslash taking the character after it as it is.
        juce::File documentsLineValue (const std::string& line, const juce::File& home)
        {
            const std::string key ("XDG_DOCUMENTS_DIR");
            auto at = line.find_first_not_of (" \t");

            if (at == std::string::npos || line.compare (at, key.size(), key) != 0)
                return {};

            at = line.find_first_not_of (" \t", at + key.size());

            if (at == std::string::npos || line[at] != '=')
                return {};

            at = line.find_first_not_of (" \t", at + 1);

            if (at == std::string::npos || line[at] != '"')
                return {};

            std::string value;
            bool closed = false;

            for (++at; at < line.size(); ++at)
            {
                if (line[at] == '"')
                {
                    closed = true;
                    break;
                }

                if (line[at] == '\\' && at + 1 < line.size())
                    ++at;

                value += line[at];
            }

            // (JUCE's String overruns its buffer on bytes that are not UTF-8; such a path names nothing it can open)
            if (! closed || value.find ('\0') != std::string::npos || ! FolderListing::isWellFormedUtf8 (value.data(), value.size()))
                return {};

            const juce::String path = juce::String::fromUTF8 (value.data(), (int) value.size());

            if (path == "$HOME" || path.startsWith ("$HOME/"))
                return home.getChildFile (path.substring (6));

            return path.startsWithChar ('/') ? juce::File (path) : juce::File();
        }
    }

    juce::File documentsFolderIn (const juce::File& home, const juce::File& configFolder)
    {
        juce::File named;
        const auto text = readUserDirs (configFolder);
        size_t start = 0;

        // The last line that names it counts, as the shell that sources the file takes it.
        while (start < text.size())
        {
            auto end = text.find ('\n', start);

            if (end == std::string::npos)
                end = text.size();

            if (const auto folder = documentsLineValue (text.substr (start, end - start), home); folder != juce::File())
                named = folder;

            start = end + 1;
        }

        if (named != juce::File() && named.isDirectory())
            return named;

        if (home.getChildFile ("Documents").isDirectory())
            return home.getChildFile ("Documents");

        auto folder = home;

        while (! folder.isDirectory() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();

        return folder;
    }

    juce::File documentsFolder()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
        const auto config = configHome != nullptr && FolderListing::isWellFormedUtf8 (configHome, std::strlen (configHome))
                              ? juce::String::fromUTF8 (configHome)
                              : juce::String();

        // XDG's base directory rules ignore a relative path there.
        return documentsFolderIn (home, config.startsWithChar ('/') ? juce::File (config) : home.getChildFile (".config"));
    }
}
