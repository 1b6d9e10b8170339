#include <gtest/gtest.h>

#include "AudioDeliveryWatch.h"
#include "FakeAudioDevice.h"

namespace
{
    // A device manager on the fake devices (the first one open) with a watch; the watch's clock is the test's.
    struct WatchedDevices
    {
        explicit WatchedDevices (std::vector<fakeaudio::FakeDeviceSpec> specs)
            : devices (fakeaudio::installFakeAudioDevices (deviceManager, std::move (specs)))
        {
        }

        void deliverBlock()
        {
            juce::AudioBuffer<float> input (2, 64);
            input.clear();
            devices.openDevice()->renderBlock (input);
        }

        juce::AudioDeviceManager deviceManager;
        fakeaudio::FakeAudioDeviceType& devices;
        AudioDeliveryWatch watch { deviceManager };
    };

    std::vector<fakeaudio::FakeDeviceSpec> twoDevices()
    {
        return { fakeaudio::makeFakeDevice ("Card A", 2), fakeaudio::makeFakeDevice ("Card B", 2) };
    }
}

TEST (AudioDeliveryWatch, AnOpenDeviceIsSilentAfterThreeSecondsWithoutABlock)
{
    WatchedDevices watched (twoDevices());
    ASSERT_NE (watched.devices.openDevice(), nullptr);

    struct Step { const char* what; double atMs; bool block; juce::StringArray silent; };
    const Step steps[] {
        { "the first look starts the wait", 1000.0, false, {} },
        { "just short of the wait", 3999.0, false, {} },
        { "the wait is up", 4000.0, false, { "Card A" } },
        { "still nothing", 9000.0, false, { "Card A" } },
        { "a block starts the wait again", 9500.0, true, {} },
        { "short of it", 12499.0, false, {} },
        { "silent again", 12500.0, false, { "Card A" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        if (step.block)
            watched.deliverBlock();

        EXPECT_EQ (watched.watch.findSilentDevice (step.atMs), step.silent);
    }
}

TEST (AudioDeliveryWatch, AnotherDeviceOrARestartStartsTheWaitAgainAndNoDeviceIsNeverSilent)
{
    WatchedDevices watched (twoDevices());
    auto& deviceManager = watched.deviceManager;
    auto& watch = watched.watch;
    EXPECT_TRUE (watch.findSilentDevice (0.0).isEmpty());
    ASSERT_EQ (watch.findSilentDevice (3000.0), juce::StringArray ("Card A"));

    // Another rate restarts the device: the wait starts again.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = setup.sampleRate == 48000.0 ? 44100.0 : 48000.0;
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    EXPECT_TRUE (watch.findSilentDevice (3500.0).isEmpty());
    EXPECT_TRUE (watch.findSilentDevice (6499.0).isEmpty());
    EXPECT_EQ (watch.findSilentDevice (6500.0), juce::StringArray ("Card A"));

    // An input and an output that are two devices: both named, input first.
    setup.inputDeviceName = "Card B";
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    EXPECT_TRUE (watch.findSilentDevice (7000.0).isEmpty());
    const auto both = watch.findSilentDevice (10000.0);
    EXPECT_EQ (both, juce::StringArray ({ "Card B", "Card A" }));
    EXPECT_EQ (AudioDeliveryWatch::describe (both), "The audio devices \"Card B\" and \"Card A\" deliver no audio");
    EXPECT_EQ (AudioDeliveryWatch::describe ({ "Card A" }), "The audio device \"Card A\" delivers no audio");

    // A device that failed to open (or none) says nothing here: the open's own error does.
    deviceManager.closeAudioDevice();
    EXPECT_TRUE (watch.findSilentDevice (20000.0).isEmpty());
    EXPECT_TRUE (watch.findSilentDevice (30000.0).isEmpty());
}

// A capture device that opened without a single input (ALSA's file plugin whose input file is gone opens for its
// output only) delivers no audio, though its output takes blocks; with no capture device named, nothing is said.
TEST (AudioDeliveryWatch, ANamedInputDeviceWithoutInputsIsSilentWhateverItsOutputTakes)
{
    auto gone = fakeaudio::makeFakeDevice ("Gone input", 0);
    gone.listedAsInputWithoutInputs = true;
    WatchedDevices watched ({ gone, fakeaudio::makeFakeDevice ("Card B", 2) });
    auto& deviceManager = watched.deviceManager;
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Gone input";
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_NE (watched.devices.openDevice(), nullptr);

    EXPECT_TRUE (watched.watch.findSilentDevice (0.0).isEmpty());

    for (double ms = 100.0; ms < 3000.0; ms += 100.0)
    {
        watched.deliverBlock();
        EXPECT_TRUE (watched.watch.findSilentDevice (ms).isEmpty()) << ms;
    }

    watched.deliverBlock();
    EXPECT_EQ (watched.watch.findSilentDevice (3000.0), juce::StringArray ("Gone input"));

    // The output alone, no capture device named: its blocks are all it is asked for.
    setup.inputDeviceName = {};
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());

    for (double ms = 3100.0; ms < 9000.0; ms += 100.0)
    {
        watched.deliverBlock();
        EXPECT_TRUE (watched.watch.findSilentDevice (ms).isEmpty()) << ms;
    }
}

TEST (AudioDeliveryWatch, TheLastOneMadeIsInstalledUntilItGoes)
{
    EXPECT_EQ (AudioDeliveryWatch::getInstalled(), nullptr);

    {
        WatchedDevices watched (twoDevices());
        EXPECT_EQ (AudioDeliveryWatch::getInstalled(), &watched.watch);
    }

    EXPECT_EQ (AudioDeliveryWatch::getInstalled(), nullptr);
}

TEST (AudioDeliveryWatch, ItsCallbackAddsNothingToTheDeviceOutput)
{
    WatchedDevices watched (twoDevices());

    // Callbacks that play a constant, as the holder's player would.
    struct Constant final : juce::AudioIODeviceCallback
    {
        explicit Constant (float v) : value (v) {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::fill (outputs[channel], value, numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        const float value;
    } first (0.25f), last (0.5f);

    // The manager gives every callback after the first its scratch outputs and adds them to the device's, calling
    // the last added first: the watch gets the scratch as `last` left it and must add nothing of it again.
    auto& deviceManager = watched.deviceManager;
    deviceManager.removeAudioCallback (&watched.watch);
    deviceManager.addAudioCallback (&first);
    deviceManager.addAudioCallback (&watched.watch);
    deviceManager.addAudioCallback (&last);

    juce::AudioBuffer<float> input (2, 64);
    input.clear();

    for (int block = 0; block < 3; ++block)
    {
        const auto output = watched.devices.openDevice()->renderBlock (input);

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (channel, i), 0.75f) << "block " << block;
    }

    deviceManager.removeAudioCallback (&last);
    deviceManager.removeAudioCallback (&first);
}
