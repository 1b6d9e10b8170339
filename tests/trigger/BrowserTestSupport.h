#pragma once

#include "AudioFixtures.h"
#include "ForeignNames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// Generated sample folders for the sample browser's tests.
namespace browsertest
{
    // A short decaying noise burst as a 48 kHz WAV, its folder made when missing; the noise follows the name.
    inline juce::File writeSample (const juce::File& file, int frames = 2400)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, frames, 48000.0, 0.6f, 0.01f,
                                                                                 (std::int64_t) file.getFileName().hashCode64()),
                                         48000.0));
        return file;
    }

    inline juce::File makeFolder (const juce::File& folder)
    {
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }

    inline juce::StringArray namesOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray names;
        for (const auto& file : files)
            names.add (file.getFileName());
        return names;
    }

    using ForeignNames = fixtures::ForeignNames;

    // A folder nobody may read (mode 000), writable again when the test ends so that it can be removed.
    class UnreadableFolder
    {
    public:
        explicit UnreadableFolder (const juce::File& path) : folder (makeFolder (path))
        {
            EXPECT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0), 0);
        }
        ~UnreadableFolder() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }
        const juce::File& get() const { return folder; }

    private:
        juce::File folder;
    };

    // Root reads every folder whatever its mode: while this lives, this thread checks file permissions as the
    // user "nobody" (the file-system user id is per thread, and leaving 0 drops root's override). Does nothing
    // for other users, whom the modes already hold.
    class ScopedPermissionsOfNobody
    {
    public:
        ScopedPermissionsOfNobody() : wasRoot (::geteuid() == 0)
        {
            if (wasRoot)
                ::setfsuid (65534);
        }
        ~ScopedPermissionsOfNobody()
        {
            if (wasRoot)
                ::setfsuid (0);
        }

    private:
        bool wasRoot;
    };
}
