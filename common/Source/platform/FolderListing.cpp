#include "FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace FolderListing
{
    namespace
    {
        enum class Kind { folder, file, other };

        // The entry's type from the listing itself; links (and file systems that do not say) are followed, as
        // File::isDirectory does, with one stat.
        Kind kindOf (const dirent& entry, const std::string& path)
        {
            if (entry.d_type == DT_DIR)
                return Kind::folder;
            if (entry.d_type == DT_REG)
                return Kind::file;
            if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
                return Kind::other;

            struct stat info {};
            if (::stat (path.c_str(), &info) != 0)
                return Kind::other;
            return S_ISDIR (info.st_mode) ? Kind::folder : (S_ISREG (info.st_mode) ? Kind::file : Kind::other);
        }
    }

    bool isWellFormedUtf8 (const char* bytes, size_t length) noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*> (bytes);
        size_t i = 0;
        while (i < length)
        {
            const auto lead = s[i];
            if (lead < 0x80)
            {
                if (lead == 0)
                    return false;
                ++i;
                continue;
            }

            // The lead byte fixes the length and the range the first continuation byte may take, which rules
            // out overlong forms (C0, C1, E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values above U+10FFFF.
            size_t extra = 0;
            unsigned char low = 0x80, high = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF)       extra = 1;
            else if (lead == 0xE0)                  { extra = 2; low = 0xA0; }
            else if (lead == 0xED)                  { extra = 2; high = 0x9F; }
            else if (lead >= 0xE1 && lead <= 0xEF)  extra = 2;
            else if (lead == 0xF0)                  { extra = 3; low = 0x90; }
            else if (lead >= 0xF1 && lead <= 0xF3)  extra = 3;
            else if (lead == 0xF4)                  { extra = 3; high = 0x8F; }
            else                                    return false;

            if (length - i <= extra)
                return false;
            if (s[i + 1] < low || s[i + 1] > high)
                return false;
            for (size_t k = 2; k <= extra; ++k)
                if ((s[i + k] & 0xC0) != 0x80)
                    return false;
            i += extra + 1;
        }
        return true;
    }

    namespace
    {
        // Calls `visit` with each entry of an open directory stream but "." and ".."; true when it was read to its end.
        template <typename Visit>
        bool readEntries (DIR* dir, Visit&& visit)
        {
            for (;;)
            {
                errno = 0;
                const auto* entry = ::readdir (dir);
                if (entry == nullptr)
                    return errno == 0;

                const char* name = entry->d_name;
                if (std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0)
                    visit (*entry, name, std::strlen (name));
            }
        }
    }

    Listing listFolder (const juce::File& folder)
    {
        Listing listing;
        const auto folderPath = folder.getFullPathName();
        if (folderPath.isEmpty())
            return listing;

        std::string base (folderPath.toRawUTF8());
        auto* dir = ::opendir (base.c_str());
        if (dir == nullptr)
            return listing;

        if (base.back() != '/')
            base += '/';
        const auto baseText = juce::String::fromUTF8 (base.data(), (int) base.size());

        listing.readable = readEntries (dir, [&] (const dirent& entry, const char* name, size_t length)
        {
            const auto kind = kindOf (entry, base + name);
            if (! isWellFormedUtf8 (name, length))
            {
                listing.unreadableNames.push_back ({ std::string (name, length), kind == Kind::folder });
                return;
            }

            // The name holds no "/" and is neither "." nor "..": the path needs none of File's clean-up.
            listing.entries.push_back ({ juce::File::createFileWithoutCheckingPath (baseText + juce::String::fromUTF8 (name, (int) length)),
                                         kind == Kind::folder, kind == Kind::file });
        });

        ::closedir (dir);
        return listing;
    }

    Names listNames (int folderDescriptor)
    {
        Names listing;

        // A descriptor of its own for the stream: reading moves its position, and closing it ends the stream.
        const auto fd = ::openat (folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return listing;

        auto* dir = ::fdopendir (fd);
        if (dir == nullptr)
        {
            ::close (fd);
            return listing;
        }

        listing.readable = readEntries (dir, [&listing] (const dirent&, const char* name, size_t length)
        {
            if (isWellFormedUtf8 (name, length))
                listing.names.add (juce::String::fromUTF8 (name, (int) length));
            else
                ++listing.unreadableNames;
        });

        ::closedir (dir);
        return listing;
    }
}
