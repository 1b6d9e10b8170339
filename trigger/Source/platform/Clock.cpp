/*
 * Reads two POSIX clocks: CLOCK_MONOTONIC as nanoseconds, and gettimeofday as milliseconds since
 * 1970.
 */
#include "platform/Clock.h"

#include <sys/time.h>
#include <time.h>

namespace VastrinClock
{
    std::uint64_t monotonicTicks()
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        // For example, 2 s and 5 ns gives 2000000005 ticks.
        return (std::uint64_t) now.tv_sec * 1000000000ull + (std::uint64_t) now.tv_nsec;
    }

    std::uint64_t wallClockMilliseconds()
    {
        timeval now {};
        gettimeofday (&now, nullptr);
        // Microseconds are truncated to whole milliseconds: 1999 µs adds 1 ms.
        return (std::uint64_t) now.tv_sec * 1000ull + (std::uint64_t) (now.tv_usec / 1000);
    }
}
