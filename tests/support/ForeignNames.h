#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace fixtures
{
    // Files and folders named by raw bytes that are not UTF-8, as an unzipped pack from another system leaves
    // them. JUCE cannot name them (nor delete a folder holding them), so they are made and removed through POSIX;
    // declare this after the folder it fills.
    class ForeignNames
    {
    public:
        explicit ForeignNames (const juce::File& folder) : base (folder.getFullPathName().toStdString() + "/") {}

        ~ForeignNames()
        {
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                if (it->second ? ::rmdir (it->first.c_str()) != 0 : ::unlink (it->first.c_str()) != 0)
                    ADD_FAILURE() << "could not remove a foreign name";
        }

        void addFile (const std::string& name)
        {
            const auto path = base + name;
            const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::write (fd, "RIFF", 4), 4);
            ::close (fd);
            made.push_back ({ path, false });
        }

        // A file made under a plain name (e.g. a WAV written through JUCE), moved to the raw name.
        void moveIn (const juce::File& plain, const std::string& name)
        {
            const auto path = base + name;
            ASSERT_EQ (::rename (plain.getFullPathName().toRawUTF8(), path.c_str()), 0);
            made.push_back ({ path, false });
        }

        void addFolder (const std::string& name)
        {
            const auto path = base + name;
            ASSERT_EQ (::mkdir (path.c_str(), 0755), 0);
            made.push_back ({ path, true });
        }

    private:
        std::string base;
        std::vector<std::pair<std::string, bool>> made;   // path, is a folder
    };

    // Names as raw bytes, and whether they are well-formed UTF-8: the one table on which both of the programs'
    // strictness checks are tried, FolderListing's and the one patched into JUCE's own directory listing.
    struct ByteName
    {
        const char* bytes;
        bool wellFormed;
        const char* what;
    };

    inline const std::vector<ByteName>& byteNames()
    {
        static const std::vector<ByteName> names {
            { "kick_v3.wav", true, "ASCII" },
            { "caf\xc3\xa9.wav", true, "two-byte form" },
            { "\xe2\x82\xac hat.wav", true, "three-byte form" },
            { "\xf0\x9f\xa5\x81.wav", true, "four-byte form" },
            { "\xe0\xa0\x80.wav", true, "lowest three-byte value" },
            { "\xed\x9f\xbf.wav", true, "last value before the surrogates" },
            { "\xf4\x8f\xbf\xbf.wav", true, "U+10FFFF" },
            { "\xc0_kick_v3.wav", false, "C0 lead before ASCII" },
            { "\x80hat_v5.wav", false, "lone continuation byte" },
            { "caf\xe9.wav", false, "Latin-1 e acute" },
            { "d\xe9mo", false, "Latin-1 folder name" },
            { "\xc1\x81.wav", false, "overlong A" },
            { "\xc1\x81x.wav", false, "overlong A before ASCII" },
            { "\xc0\x80.wav", false, "overlong NUL" },
            { "\xe0\x80\xaf.wav", false, "overlong three-byte slash" },
            { "\xf0\x82\x82\xac.wav", false, "overlong four-byte euro" },
            { "\xed\xa0\x80.wav", false, "surrogate" },
            { "\xf4\x90\x80\x80.wav", false, "above U+10FFFF" },
            { "\xf8\x88\x80\x80\x80", false, "five-byte form" },
            { "kick\xe2\x82", false, "cut short at the end" },
            { "kick\xf0\x9f\xa5", false, "four-byte form cut short at the end" },
            { "\xe2\x28\xa1.wav", false, "bad continuation" },
        };
        return names;
    }
}
