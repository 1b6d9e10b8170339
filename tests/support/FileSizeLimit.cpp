/*
 * Saves the process's file-size limit, lowers only its soft value, and restores the saved limit in
 * the destructor. The hard limit stays as it was.
 */
#include "FileSizeLimit.h"

#include <stdexcept>
#include <sys/resource.h>

namespace fixtures
{
    struct ScopedFileSizeLimit::Saved
    {
        rlimit limit {};
    };

    ScopedFileSizeLimit::ScopedFileSizeLimit (juce::int64 maxBytes)
        : saved (std::make_unique<Saved>())
    {
        if (::getrlimit (RLIMIT_FSIZE, &saved->limit) != 0)
            throw std::runtime_error ("cannot cap the file size");

        auto capped = saved->limit;
        // setrlimit fails when maxBytes exceeds the hard limit, and the constructor then throws.
        capped.rlim_cur = (rlim_t) maxBytes;

        if (::setrlimit (RLIMIT_FSIZE, &capped) != 0)
            throw std::runtime_error ("cannot cap the file size");
    }

    ScopedFileSizeLimit::~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved->limit);
    }
}
