// Prints the ALSA inputs as the programs' device lists show them, one name a line in the list's order, for the
// window tests to choose an input of a program's list by its name: how many devices ALSA lists, and where, depends
// on the system (Debian's libasound2-plugins adds nine). Run it with the program's HOME, which holds its .asoundrc.
#include <juce_audio_devices/juce_audio_devices.h>

#include <iostream>
#include <memory>

int main()
{
    const std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());

    if (alsa == nullptr)
        return 1;

    alsa->scanForDevices();

    for (const auto& name : alsa->getDeviceNames (true))
        std::cout << name << '\n';

    return 0;
}
