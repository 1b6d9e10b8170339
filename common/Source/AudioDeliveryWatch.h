#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

// Whether a standalone program's open audio device delivers. A device can open and then deliver no block at all,
// or stop delivering later (a suspended sound server, an ALSA plugin reading a pipe nobody writes), and no error
// tells of it: the device manager still calls it open and playing. The watch counts the device's blocks as one
// more callback of the device manager; a look on the message thread, with the caller's clock (the editors'
// environment), finds the device silent once no block came for `silentAfterMs` since it started or since its
// last block. The standalone application installs one for its holder's device manager, and the editors ask the
// installed one (none in a plug-in). The callback only counts the block and clears the outputs it is given (the
// device manager adds them to the device's), so it never allocates, locks or waits. It also knows the device that
// runs, so that a processor can ask, inside that device's callback, whether the device lost input before the block.
class AudioDeliveryWatch final : public juce::AudioIODeviceCallback
{
public:
    static constexpr double silentAfterMs = 3000.0;

    // Listens to `deviceManager`, which must outlive it, and becomes the installed watch.
    explicit AudioDeliveryWatch (juce::AudioDeviceManager& deviceManager);
    ~AudioDeliveryWatch() override;

    // The names of the open device as its setup names them (input first; one name when input and output are one
    // device) when it has delivered no block for `silentAfterMs` up to `nowMs`; of an input and an output that are
    // two devices, only the one that stalled where the device's layer tells (platform/StalledSide). A named input
    // device that opened without any input channel is named alone, whatever its output takes. Empty while it
    // delivers, and with no device open (findUnopenedDevice). Message thread; `nowMs` from one steady clock.
    juce::StringArray findSilentDevice (double nowMs);

    // With no device open (an open that failed, or a device without a single channel: a sound server that does not
    // run), the device that did not open:
    // the one the setup names (input first) or, where it names none, the one the current type offers first (input
    // first); "" when the type lists no device at all. Empty while a device is open. Message thread.
    juce::StringArray findUnopenedDevice() const;

    // Audio thread, inside a callback of the device the manager runs: how many times that device reported input it
    // lost since it opened (platform/InputLoss); 0 while none runs. Never allocates, locks or waits.
    std::uint64_t countInputLosses() const noexcept;

    // The watch the standalone application installed, or null. Message thread.
    static AudioDeliveryWatch* getInstalled();

    // What the programs say of a silent device: `The audio device "X" delivers no audio`, or, for an input and an
    // output that are two devices, `The audio devices "X" and "Y" deliver no audio`; of one that did not open
    // (`opened` false), `The audio device "X" does not open`, or `No audio device opens` where none is listed (no
    // full stop).
    static juce::String describe (const juce::StringArray& silentDevice, bool opened = true);

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;

    juce::AudioDeviceManager& deviceManager;
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<int> starts { 0 };
    // Set before the device's first callback and cleared after its last (the device manager calls both around them).
    std::atomic<juce::AudioIODevice*> runningDevice { nullptr };

    // The last look's state; a change of any of them restarts the wait.
    bool looking = false;
    std::uint64_t blocksSeen = 0;
    int startsSeen = 0;
    juce::StringArray deviceSeen;
    double quietSinceMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (AudioDeliveryWatch)
};
