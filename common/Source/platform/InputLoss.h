#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

namespace platform
{
    // How many times the device has reported input it lost since it opened: an overrun, a failed or short read
    // (Linux: reads of the patched ALSA device that lost frames, cmake/patches; other devices: their own count of
    // over- and underruns). A count that changed between two blocks means the later block does not follow the earlier
    // one: it may hold frames the device cleared in place of the lost ones. Audio thread, inside a callback of the
    // device (the count is taken before that callback); never allocates, locks or waits.
    std::uint64_t countInputLosses (juce::AudioIODevice&) noexcept;
}
