/*
 * Opens a path once without blocking, checks through fstat that the descriptor is a regular file,
 * and wraps that descriptor in an input stream that reads by absolute offset. The stream keeps its
 * own position and passes it to pread on every call, so the descriptor's own offset is never used,
 * and the length is the size fstat reported at open time.
 */
#include "platform/RegularFileStream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    class DescriptorInputStream final : public juce::InputStream
    {
    public:
        DescriptorInputStream (int fd, juce::int64 size) : descriptor (fd), length (size) {}
        ~DescriptorInputStream() override { ::close (descriptor); }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        // Any target is clamped into 0..length, so a seek past the end lands at the end
        // (isExhausted then reports true) and the call always succeeds.
        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, length, newPosition);
            return true;
        }

        int read (void* destination, int maxBytes) override
        {
            auto* bytes = static_cast<char*> (destination);
            int total = 0;

            // Keeps reading until maxBytes are in or pread reports end of file or an error,
            // retrying reads interrupted by a signal. Asking for 100 bytes with 40 left returns 40
            // and leaves position at length; an error returns whatever was read before it.
            while (total < maxBytes)
            {
                const auto got = ::pread (descriptor, bytes + total, (size_t) (maxBytes - total), (off_t) position);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;

                total += (int) got;
                position += got;
            }

            return total;
        }

    private:
        const int descriptor;
        const juce::int64 length;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
    };
}

namespace VastrinFiles
{
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return nullptr;

        // O_NONBLOCK: opening a pipe returns at once instead of waiting for a writer (regular files ignore it).
        int fd = -1;
        // An open interrupted by a signal is retried; any other failure returns null.
        do
            fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
            return nullptr;

        struct stat info {};
        // The descriptor is closed here because no stream owns it yet; a pipe, device or directory
        // is rejected after opening, so what is checked is what would be read.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return nullptr;
        }

        // The stream takes ownership and closes the descriptor in its destructor.
        return std::make_unique<DescriptorInputStream> (fd, (juce::int64) info.st_size);
    }
}
