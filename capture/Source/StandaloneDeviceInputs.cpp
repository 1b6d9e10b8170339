#include "StandaloneDeviceInputs.h"

namespace
{
    // Mutes the holder's input now (its own listener runs later), and puts back what it was on the way out.
    class ScopedInputMute
    {
    public:
        explicit ScopedInputMute (juce::StandalonePluginHolder& holderToMute)
            : mute (holderToMute.getMuteInputValue()), wasMuted ((bool) mute.getValue())
        {
            set (true);
        }

        ~ScopedInputMute() { set (wasMuted); }

    private:
        void set (bool muted)
        {
            mute.setValue (muted);
            // The holder reads the flag on the audio thread from a copy its listener keeps.
            mute.getValueSource().sendChangeMessage (true);
        }

        juce::Value& mute;
        const bool wasMuted;
    };

    // Every active input was asked for, so the callback has a pointer for each.
    bool inputsAreWhole (juce::AudioDeviceManager& deviceManager, const juce::BigInteger& asked)
    {
        auto* device = deviceManager.getCurrentAudioDevice();

        if (device == nullptr)
            return true;

        const auto active = device->getActiveInputChannels();

        for (int bit = active.findNextSetBit (0); bit >= 0; bit = active.findNextSetBit (bit + 1))
            if (! asked[bit])
                return false;

        return true;
    }

    juce::String reopenWithActiveInputs (juce::AudioDeviceManager& deviceManager, const juce::BigInteger& asked)
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputChannels = asked;
        setup.inputChannels |= device->getActiveInputChannels();
        setup.useDefaultInputChannels = false;

        // The manager keeps the active inputs as its setup already and would take the same setup for no change.
        deviceManager.closeAudioDevice();
        return deviceManager.setAudioDeviceSetup (setup, true);
    }
}

juce::String setStandaloneAudioDeviceSetup (juce::StandalonePluginHolder& holder,
                                            const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    const ScopedInputMute muted (holder);
    auto& deviceManager = holder.deviceManager;
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    if (error.isEmpty() && ! setup.useDefaultInputChannels && ! inputsAreWhole (deviceManager, setup.inputChannels))
        return reopenWithActiveInputs (deviceManager, setup.inputChannels);

    return error;
}

void keepStandaloneInputsWhole (juce::StandalonePluginHolder& holder)
{
    auto& deviceManager = holder.deviceManager;

    // The inputs asked for are those of the setup the holder read from its settings (the manager's own copy
    // already holds the active ones); without them the manager asked for all it may use.
    auto* settings = holder.settings.get();
    const auto saved = settings != nullptr ? settings->getXmlValue ("audioSetup") : nullptr;

    if (saved == nullptr || ! saved->hasAttribute ("audioDeviceInChans"))
        return;

    juce::BigInteger asked;
    asked.parseString (saved->getStringAttribute ("audioDeviceInChans"), 2);

    if (! inputsAreWhole (deviceManager, asked))
    {
        const ScopedInputMute muted (holder);
        reopenWithActiveInputs (deviceManager, asked);
    }
}
