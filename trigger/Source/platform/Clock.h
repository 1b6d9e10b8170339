#pragma once

#include <cstdint>

// The two independent clocks the engine reads directly: a monotonic tick counter and the wall clock.
namespace VastrinClock
{
    // Monotonic ticks (nanoseconds of CLOCK_MONOTONIC); never goes back, unrelated to the date.
    std::uint64_t monotonicTicks();

    // Wall clock in milliseconds since 1970: seconds × 1000 + microseconds / 1000 (truncating).
    // Truncated to 32 bits it is the same sum in 32-bit arithmetic.
    std::uint64_t wallClockMilliseconds();
}
