#pragma once

#include "RealtimeGuard.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fake audio device type for a holder's device manager: named devices with inputs and outputs that a test
// plugs in and unplugs, blocks delivered by hand or played in real time from a buffer, on a machine without a
// sound card.
namespace fakeaudio
{
    // What a device thread's callbacks may do under the real-time guard: lock these mutexes (Pendrel's brief
    // samplesLock and previewLock), and make forbidden calls only from code that `isOwnCall` does not claim (the
    // audio device manager and JUCE's standalone player lock in every block; the processors must not).
    struct RealtimeInputCheck
    {
        std::vector<const void*> allowedLocks;
        std::function<bool (const RealtimeGuard::Violation&)> isOwnCall;
    };

    struct RealtimeInputReport
    {
        int blocks = 0;
        int lateBlocks = 0;                 // delivered more than one block duration late (a loaded machine)
        int ownViolations = 0;              // forbidden calls (distinct stacks) made by the code under test
        std::vector<std::string> failures;  // one readable stack per distinct forbidden call of its own
        juce::AudioBuffer<float> outputs;   // every device output, the whole played length
    };

    // A device the fake type offers. Channel names may be empty, as some drivers leave them.
    struct FakeDeviceSpec
    {
        juce::String name;
        juce::StringArray inputChannelNames;
        juce::StringArray outputChannelNames { "Out 1", "Out 2" };
        juce::Array<double> sampleRates { 44100.0, 48000.0 };
        juce::Array<int> bufferSizes { 128, 256, 512 };
        // Opening fails with this text while it is not empty (a busy or refusing device).
        juce::String openError;
        // Like JUCE 7.0.5's ALSA device on a card that opens at least this many inputs: asked for fewer, it opens
        // the lowest ones as well and reports them active, but delivers only the inputs asked for (the pointers
        // past them point at a buffer of `undeliveredInputValue`, where ALSA leaves whatever memory holds).
        int minimumInputs = 0;
        // Like ALSA's file plugin whose input file is gone: listed among the input devices, opened with no input.
        bool listedAsInputWithoutInputs = false;
    };

    // What a pointer to an input that was not delivered reads.
    constexpr float undeliveredInputValue = 1.0e6f;

    // A device with `inputs` named inputs ("In 1", ...).
    FakeDeviceSpec makeFakeDevice (const juce::String& name, int inputs);

    class FakeAudioDeviceType;

    // One open device of the fake type. It runs no thread: a test delivers blocks with renderBlock, on its
    // own thread, as the device's audio thread would.
    class FakeAudioDevice : public juce::AudioIODevice
    {
    public:
        FakeAudioDevice (FakeAudioDeviceType& owner, const juce::String& inputName, const juce::String& outputName);
        ~FakeAudioDevice() override;

        juce::StringArray getOutputChannelNames() override;
        juce::StringArray getInputChannelNames() override;
        juce::Array<double> getAvailableSampleRates() override;
        juce::Array<int> getAvailableBufferSizes() override;
        int getDefaultBufferSize() override;
        juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                           double sampleRate, int bufferSizeSamples) override;
        void close() override;
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return lastError; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 24; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        // The inputs the callback gets a pointer for: the active ones, unless its `FakeDeviceSpec` sets `minimumInputs`.
        juce::BigInteger getDeliveredInputChannels() const { return deliveredInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
        // As a driver reports an overrun: the block delivered next follows input the device lost.
        void reportLostInput() { xruns.fetch_add (1); }
        int getXRunCount() const noexcept override { return xruns.load(); }

        // One device callback: `deviceInputs` holds one channel per device input (the active ones are passed
        // on, packed, as a driver does); returns the device outputs. Nothing happens while not started.
        juce::AudioBuffer<float> renderBlock (const juce::AudioBuffer<float>& deviceInputs);

        // Plays `input` (one channel per device input) as the device's input in real time: a thread of the
        // device's own delivers one block every block duration, as a sound card's thread does, until the audio
        // ends or stopRealtimeInput. Every callback runs under the real-time guard (see RealtimeInputCheck);
        // the outputs are kept. Nothing runs while the device is not started; a block waits for that.
        void startRealtimeInput (const juce::AudioBuffer<float>& input, RealtimeInputCheck check);
        // Stops the thread (after the block it is in) and returns what it did.
        RealtimeInputReport stopRealtimeInput();
        // From now on, while it is started and no real-time input plays, a thread of the device's own delivers silent
        // blocks at the device's pace, as a sound card goes on delivering between recordings (a program that
        // watches for a device that delivers nothing then sees none).
        void deliverSilenceWhileIdle();
        // Blocks delivered so far by the real-time input, and whether it has played to its end.
        int realtimeBlocksPlayed() const { return realtimeBlocks.load(); }
        bool realtimeInputFinished() const { return realtimeFinished.load(); }

    private:
        const FakeDeviceSpec* findSpec (const juce::String& deviceName) const;
        void runRealtimeInput();
        void runIdleSilence();

        FakeAudioDeviceType& type;
        const juce::String inputDeviceName, outputDeviceName;
        bool opened = false;
        juce::String lastError;
        double sampleRate = 0.0;
        int bufferSize = 0;
        juce::BigInteger activeInputs, deliveredInputs, activeOutputs;
        juce::AudioBuffer<float> undelivered;
        std::atomic<int> xruns { 0 };
        // Written on the message thread, read by the real-time input's thread under `callbackLock` (a driver's
        // thread holds its lock around the callback in the same way).
        juce::AudioIODeviceCallback* callback = nullptr;
        std::mutex callbackLock;

        juce::AudioBuffer<float> realtimeInput, realtimeOutput;
        RealtimeInputCheck realtimeCheck;
        RealtimeInputReport realtimeReport;
        std::thread realtimeThread;
        std::atomic<bool> realtimeStopRequested { false }, realtimeFinished { false };
        std::atomic<int> realtimeBlocks { 0 };
        std::atomic<bool> realtimePlaying { false };

        std::thread idleThread;
        std::atomic<bool> idleStopRequested { false };
    };

    // The fake type: a list of devices a test plugs in and unplugs, each with inputs and outputs.
    class FakeAudioDeviceType : public juce::AudioIODeviceType
    {
    public:
        static constexpr const char* typeName = "Fake Audio";

        explicit FakeAudioDeviceType (std::vector<FakeDeviceSpec> devices);

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override;
        int getDefaultDeviceIndex (bool forInput) const override;
        int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override { return separateInputsAndOutputs; }
        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

        // The device of that name, or null (unplugged).
        FakeDeviceSpec* find (const juce::String& deviceName);
        // Removes a device and tells the device managers, as a driver does when it is pulled out.
        void unplug (const juce::String& deviceName);
        void plugIn (FakeDeviceSpec);

        // The device the manager opened last, or null when it is gone.
        FakeAudioDevice* openDevice() const { return lastCreated; }

        // False: input and output are one device, as with JACK (ALSA keeps them apart).
        bool separateInputsAndOutputs = true;
        // Devices made from now on deliver silence while idle (FakeAudioDevice::deliverSilenceWhileIdle).
        bool silenceWhileIdle = false;

    private:
        friend class FakeAudioDevice;
        std::vector<FakeDeviceSpec> specs;
        FakeAudioDevice* lastCreated = nullptr;
    };

    // Writes `audio` (one channel per device input) into `wav` at the rate of the type's open device, as a user's
    // recording, and plays that file as the device's input in real time, letting the message loop run meanwhile
    // and calling `whilePlaying` with the seconds played about every 16 ms (the playing stops early when it
    // returns false); returns the report.
    RealtimeInputReport playInRealTime (FakeAudioDeviceType&, const juce::AudioBuffer<float>& audio, const juce::File& wav,
                                        RealtimeInputCheck, const std::function<bool (double seconds)>& whilePlaying);

    // Fails the running test for each forbidden call the code under test made on the device's thread, and when
    // no block was delivered.
    void expectCleanAudioThread (const RealtimeInputReport&);

    // Adds the fake type to a device manager and makes it current (the manager then opens the type's default
    // device, the first of the list); returns it (owned by the manager).
    FakeAudioDeviceType& installFakeAudioDevices (juce::AudioDeviceManager&, std::vector<FakeDeviceSpec>);
}
