#include "InputLoss.h"

#if JUCE_LINUX
namespace juce
{
    // Defined by the patched ALSA device (cmake/patches/juce_audio_devices-alsa-leave-stuck-thread.patch); -1 for a
    // device of another type.
    int64 velmoraAlsaInputLosses (AudioIODevice&);
}
#endif

namespace platform
{
    std::uint64_t countInputLosses (juce::AudioIODevice& device) noexcept
    {
       #if JUCE_LINUX
        // JUCE's own count of an ALSA device leaves out most of what its input loses, and counts its output's
        // underruns, which lose no input.
        if (const auto losses = juce::velmoraAlsaInputLosses (device); losses >= 0)
            return (std::uint64_t) losses;
       #endif

        return (std::uint64_t) juce::jmax (0, device.getXRunCount());
    }
}
