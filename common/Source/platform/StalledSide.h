#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace platform
{
    // Which side of an open device stopped delivering, where the device's layer can tell: its audio thread waits in
    // a read of the input or a write of the output (Linux: the patched ALSA device's thread, cmake/patches). Unknown
    // for other devices, and before the first block.
    enum class StalledSide { unknown, input, output };

    StalledSide findStalledSide (juce::AudioIODevice&);
}
