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

    // A device that failed to open (or none) is not silent: findUnopenedDevice says it.
    deviceManager.closeAudioDevice();
    EXPECT_TRUE (watch.findSilentDevice (20000.0).isEmpty());
    EXPECT_TRUE (watch.findSilentDevice (30000.0).isEmpty());
}

// A device that did not open (a sound server that does not run) is named as the setup names it (input first), else as
// the type offers it first; none listed at all is found too, without a name.
TEST (AudioDeliveryWatch, ADeviceThatDidNotOpenIsNamed)
{
    WatchedDevices watched (twoDevices());
    auto& deviceManager = watched.deviceManager;
    auto& watch = watched.watch;
    EXPECT_TRUE (watch.findUnopenedDevice().isEmpty()) << "an open device";

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = "Card B";
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    deviceManager.closeAudioDevice();

    EXPECT_EQ (watch.findUnopenedDevice(), juce::StringArray ("Card B"));
    EXPECT_EQ (AudioDeliveryWatch::describe ({ "Card B" }, false), "The audio device \"Card B\" does not open");

    // The first open refused (no setup named a device before): the type's first device.
    auto refusing = twoDevices();
    refusing[0].openError = "Connection refused";
    juce::AudioDeviceManager fresh;
    auto& devices = fakeaudio::installFakeAudioDevices (fresh, refusing);
    AudioDeliveryWatch freshWatch (fresh);
    ASSERT_EQ (fresh.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (freshWatch.findUnopenedDevice(), juce::StringArray ("Card A"));

    // A device listed without a single channel (ALSA's device of a server that does not run) is made, never opened.
    auto channelless = fakeaudio::makeFakeDevice ("No channels", 0);
    channelless.outputChannelNames.clear();
    channelless.listedAsInputWithoutInputs = true;
    devices.plugIn (channelless);
    auto chosen = fresh.getAudioDeviceSetup();
    chosen.inputDeviceName = chosen.outputDeviceName = "No channels";
    chosen.outputDeviceName = {};
    EXPECT_TRUE (fresh.setAudioDeviceSetup (chosen, true).isEmpty());
    ASSERT_NE (fresh.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (fresh.getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (freshWatch.findUnopenedDevice(), juce::StringArray ("No channels"));
    devices.unplug ("No channels");

    // No device listed: said, with no name.
    devices.unplug ("Card A");
    devices.unplug ("Card B");
    auto none = fresh.getAudioDeviceSetup();
    none.inputDeviceName = none.outputDeviceName = {};
    fresh.setAudioDeviceSetup (none, true);
    EXPECT_EQ (freshWatch.findUnopenedDevice(), juce::StringArray (juce::String()));
    EXPECT_EQ (AudioDeliveryWatch::describe (juce::StringArray (juce::String()), false), "No audio device opens");
}

// What the device reports of lost input is read through the watch inside the device's own callback, and the count
// includes the loss reported before that block; nothing while no device runs.
TEST (AudioDeliveryWatch, CountsTheInputTheRunningDeviceReportsLost)
{
    WatchedDevices watched (twoDevices());

    struct Reader final : juce::AudioIODeviceCallback
    {
        explicit Reader (const AudioDeliveryWatch& w) : watch (w) {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            seen.push_back (watch.countInputLosses());
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        const AudioDeliveryWatch& watch;
        std::vector<std::uint64_t> seen;
    } reader (watched.watch);

    watched.deviceManager.addAudioCallback (&reader);
    auto* device = watched.devices.openDevice();
    watched.deliverBlock();
    device->reportLostInput();
    watched.deliverBlock();
    watched.deliverBlock();
    device->reportLostInput();
    device->reportLostInput();
    watched.deliverBlock();
    watched.deviceManager.removeAudioCallback (&reader);

    EXPECT_EQ (reader.seen, (std::vector<std::uint64_t> { 0, 1, 1, 3 }));

    watched.deviceManager.closeAudioDevice();
    EXPECT_EQ (watched.watch.countInputLosses(), 0u);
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
