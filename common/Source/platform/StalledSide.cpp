/*
 * Maps the patched ALSA layer's waiting-side code to StalledSide: 1 is input and 2 is output. Any
 * other code, and every device off Linux, gives unknown.
 */
#include "StalledSide.h"

#if JUCE_LINUX
namespace juce
{
    // Defined by the patched ALSA device (cmake/patches/juce_audio_devices-alsa-leave-stuck-thread.patch).
    int velmoraAlsaWaitingSide (AudioIODevice&);
}
#endif

namespace platform
{
    StalledSide findStalledSide (juce::AudioIODevice& device)
    {
       #if JUCE_LINUX
        switch (juce::velmoraAlsaWaitingSide (device))
        {
            case 1: return StalledSide::input;
            case 2: return StalledSide::output;
            default: break;
        }
       #else
        // Keeps the parameter used where no layer can tell.
        juce::ignoreUnused (device);
       #endif

        return StalledSide::unknown;
    }
}
