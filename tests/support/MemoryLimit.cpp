/*
 * Sets RLIMIT_AS to what this process maps now plus the allowed growth, keeping the old limit so
 * that the destructor puts it back, and only when the cap was actually set.
 */
#include "MemoryLimit.h"

#include "SanitizerBuild.h"

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace fixtures
{
    struct ScopedMemoryGrowthLimit::Saved
    {
        rlimit limit {};
    };

    ScopedMemoryGrowthLimit::ScopedMemoryGrowthLimit (juce::int64 growthBytes)
        : saved (std::make_unique<Saved>())
    {
        if (VELMORA_SANITIZER_BUILD || ::getrlimit (RLIMIT_AS, &saved->limit) != 0)
            return;

        // The first field of statm: the pages this process maps now.
        std::ifstream statm ("/proc/self/statm");
        long long pages = 0;

        if (! (statm >> pages) || pages <= 0)
            return;

        auto capped = saved->limit;
        // Pages times page size plus growth: 25600 pages of 4096 bytes (100 MiB) with 64 MiB of
        // growth give a soft limit of 164 MiB.
        capped.rlim_cur = (rlim_t) (pages * (long long) ::sysconf (_SC_PAGESIZE) + growthBytes);

        if (saved->limit.rlim_max != RLIM_INFINITY && capped.rlim_cur > saved->limit.rlim_max)
            return;

        applied = ::setrlimit (RLIMIT_AS, &capped) == 0;
    }

    ScopedMemoryGrowthLimit::~ScopedMemoryGrowthLimit()
    {
        if (applied)
            ::setrlimit (RLIMIT_AS, &saved->limit);
    }
}
