// Pendrel's capture engine on an ALSA device paced in real time, as a sound card is (ALSA's `jack` plugin over
// jackd's dummy backend in sync mode, tests/support/JackDummyDevice), at a small block for a while: a hit fed at the
// start of every second, the takes looked at and cleared between hits. Every kept take is checked for a hole (a run
// of cleared frames inside the hit, what JUCE hands on after an overrun) and its length, beside the takes the engine
// dropped and the losses the device reported. A measurement, not a test: run it on a loaded core
// (scripts/measure-paced-capture.sh).
// Usage: pendrel_paced_capture [seconds (180)] [block (64)] [server period (64)]
#include "AudioDeliveryWatch.h"
#include "AudioFixtures.h"
#include "JackDummyDevice.h"
#include "PluginProcessor.h"
#include "platform/InputLoss.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
    constexpr int rate = 48000;

    // A decaying 200 Hz hit in the first 0.3 s of every second, silence between.
    float hit (std::int64_t frame, int channel)
    {
        const auto t = (double) (frame % rate) / rate;
        return channel == 0 && t < 0.3 ? (float) (0.6 * std::exp (-t / 0.03) * std::sin (juce::MathConstants<double>::twoPi * 200.0 * t))
                                        : 0.0f;
    }

    // Runs the engine in the device's callback, as JUCE's standalone holder does.
    struct EngineCallback final : juce::AudioIODeviceCallback
    {
        explicit EngineCallback (VelmoraautosamplerAudioProcessor& p) : processor (p) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            juce::AudioBuffer<float> buffer (scratch.getArrayOfWritePointers(), 2, juce::jmin (numSamples, scratch.getNumSamples()));

            for (int channel = 0; channel < 2; ++channel)
                if (channel < numInputs && inputs[channel] != nullptr)
                    buffer.copyFrom (channel, 0, inputs[channel], buffer.getNumSamples());
                else
                    buffer.clear (channel, 0, buffer.getNumSamples());

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        VelmoraautosamplerAudioProcessor& processor;
        juce::AudioBuffer<float> scratch { 2, 8192 };
    };

    // The longest run of exact zeros in the lead channel before the take's fade.
    int longestZeroRun (const VelmoraautosamplerAudioProcessor::CapturedSample& take, int fade)
    {
        const auto* samples = take.audio.getReadPointer (0);
        int longest = 0, run = 0;

        for (int i = 0; i < take.audio.getNumSamples() - fade; ++i)
        {
            run = samples[i] == 0.0f ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }

        return longest;
    }
}

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 180;
    const auto block = argc > 2 ? std::atoi (argv[2]) : 64;
    const auto period = argc > 3 ? std::atoi (argv[3]) : 64;

    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
    {
        std::printf ("unavailable: %s\n", why.toRawUTF8());
        return 77;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialised;
    fixtures::ScopedTempHome home;
    fixtures::JackDummyDevice jack (rate, period, 2, hit);

    if (jack.getError().isNotEmpty())
    {
        std::printf ("no server: %s\n", jack.getError().toRawUTF8());
        return 1;
    }

    home.get().getChildFile (".asoundrc").replaceWithText (jack.describeAlsaDevice ("paced", "Paced"));

    VelmoraautosamplerAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    processor.slotNoiseFloorLearned[0].store (true);
    processor.captureArmed.store (true);

    juce::AudioDeviceManager deviceManager;
    deviceManager.initialise (2, 2, nullptr, false);
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Paced";
    setup.sampleRate = rate;
    setup.bufferSize = block;

    if (const auto error = deviceManager.setAudioDeviceSetup (setup, true); error.isNotEmpty())
    {
        std::printf ("the device did not open: %s\n", error.toRawUTF8());
        return 1;
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    std::printf ("block %d frames, server period %d, %d s\n", device->getCurrentBufferSizeSamples(), period, seconds);

    AudioDeliveryWatch watch (deviceManager);
    processor.setDeliveryWatch (&watch);
    EngineCallback engine (processor);
    deviceManager.addAudioCallback (&engine);

    int kept = 0, holed = 0, shortest = 1 << 30, longest = 0;
    const auto fade = processor.releaseHoldSamples;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::Thread::sleep (100);

        // Between hits (0.6 to 0.9 s into a second of the feed) the takes are looked at and cleared.
        const auto inSecond = jack.framesFed() % rate;

        if (inSecond < 28800 || inSecond > 43200 || processor.hitActive.load())
            continue;

        std::vector<VelmoraautosamplerAudioProcessor::TakePtr> takes;
        {
            const std::lock_guard<std::mutex> lock (processor.samplesLock);
            takes = processor.capturedSamples;
        }

        if (takes.empty())
            continue;

        for (const auto& take : takes)
        {
            ++kept;
            holed += longestZeroRun (*take, fade) >= 4 ? 1 : 0;
            shortest = juce::jmin (shortest, take->audio.getNumSamples());
            longest = juce::jmax (longest, take->audio.getNumSamples());
        }

        takes.clear();
        processor.clearSamples();
        processor.replenishTakeStorage();
        processor.captureArmed.store (true);
    }

    deviceManager.removeAudioCallback (&engine);
    processor.setDeliveryWatch (nullptr);
    const auto losses = platform::countInputLosses (*device);
    deviceManager.closeAudioDevice();

    std::printf ("hits fed %lld, takes kept %d (with a hole: %d; lengths %d..%d frames), dropped for lost input %d, "
                 "losses the device reported %llu\n",
                 (long long) (jack.framesFed() / rate), kept, holed, kept > 0 ? shortest : 0, longest,
                 processor.takesLostToTheDevice.load(), (unsigned long long) losses);
    return holed == 0 ? 0 : 2;
}
