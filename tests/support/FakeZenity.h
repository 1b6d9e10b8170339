#pragma once

#include "AudioFixtures.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fixtures
{
    // A `zenity` of the test's own, first on PATH while this lives, which answers every file selection with
    // `path` as raw bytes (as zenity prints a path, whatever its encoding): JUCE's native chooser runs zenity on
    // Linux when it is installed. JUCE looks for it once per process.
    class ScopedFakeZenity
    {
    public:
        explicit ScopedFakeZenity (const std::string& path) : previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
        {
            const auto bin = folder.get().getChildFile ("bin");
            bin.createDirectory();
            const auto answer = folder.get().getChildFile ("answer").getFullPathName().toStdString();
            std::ofstream (answer, std::ios::binary) << path << "\n";
            const auto script = bin.getChildFile ("zenity").getFullPathName().toStdString();
            std::ofstream (script, std::ios::binary) << "#!/bin/sh\ncat '" << answer << "'\n";
            ::chmod (script.c_str(), 0755);
            ::setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
        }

        ~ScopedFakeZenity() { ::setenv ("PATH", previousPath.c_str(), 1); }

    private:
        TempFolder folder;
        std::string previousPath;
    };
}
