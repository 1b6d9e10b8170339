/*
 * Implements a fake JUCE audio device type whose devices are FakeDeviceSpec entries held by
 * FakeAudioDeviceType, so tests can open, unplug and drive them with no hardware. Each
 * FakeAudioDevice looks up its spec by name on each query, so an unplugged device reports empty
 * channel lists and fails to reopen. Blocks reach the callback in three ways: renderBlock on the
 * test's thread, a real-time thread that plays a buffer and runs each callback under
 * RealtimeGuard, and an optional idle thread that delivers silence. All three read `callback`
 * under `callbackLock`, which start and stop also take.
 */
#include "FakeAudioDevice.h"

#include "AudioFixtures.h"
#include "MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace fakeaudio
{
    FakeDeviceSpec makeFakeDevice (const juce::String& name, int inputs)
    {
        FakeDeviceSpec spec;
        spec.name = name;

        // Inputs are numbered from 1: inputs 2 gives "In 1" and "In 2"; outputs, rates and sizes
        // keep the struct's defaults.
        for (int channel = 0; channel < inputs; ++channel)
            spec.inputChannelNames.add ("In " + juce::String (channel + 1));

        return spec;
    }

    // The device takes the input's name when there is one and the output's otherwise; that name is
    // the one used to look up rates and buffer sizes.
    FakeAudioDevice::FakeAudioDevice (FakeAudioDeviceType& owner, const juce::String& inputName, const juce::String& outputName)
        : juce::AudioIODevice (inputName.isNotEmpty() ? inputName : outputName, FakeAudioDeviceType::typeName),
          type (owner),
          inputDeviceName (inputName),
          outputDeviceName (outputName)
    {
    }

    FakeAudioDevice::~FakeAudioDevice()
    {
        // Both threads are joined before close() runs stop(), so no thread can call the callback
        // after it has been told audioDeviceStopped.
        if (idleThread.joinable())
        {
            idleStopRequested = true;
            idleThread.join();
        }

        stopRealtimeInput();
        close();

        // Cleared only while it still points here, because a later createDevice may already have
        // replaced it.
        if (type.lastCreated == this)
            type.lastCreated = nullptr;
    }

    const FakeDeviceSpec* FakeAudioDevice::findSpec (const juce::String& deviceName) const
    {
        // An empty name, the missing half of an input-only or output-only device, finds no spec,
        // so that side's channel list is empty.
        return deviceName.isEmpty() ? nullptr : type.find (deviceName);
    }

    juce::StringArray FakeAudioDevice::getOutputChannelNames()
    {
        const auto* spec = findSpec (outputDeviceName);
        return spec != nullptr ? spec->outputChannelNames : juce::StringArray();
    }

    juce::StringArray FakeAudioDevice::getInputChannelNames()
    {
        const auto* spec = findSpec (inputDeviceName);
        return spec != nullptr ? spec->inputChannelNames : juce::StringArray();
    }

    juce::Array<double> FakeAudioDevice::getAvailableSampleRates()
    {
        const auto* spec = findSpec (getName());
        return spec != nullptr ? spec->sampleRates : juce::Array<double>();
    }

    juce::Array<int> FakeAudioDevice::getAvailableBufferSizes()
    {
        const auto* spec = findSpec (getName());
        return spec != nullptr ? spec->bufferSizes : juce::Array<int>();
    }

    int FakeAudioDevice::getDefaultBufferSize()
    {
        const auto sizes = getAvailableBufferSizes();
        // The last listed size (512 for the default 128, 256, 512), and 512 as well when the spec
        // is gone.
        return sizes.isEmpty() ? 512 : sizes.getLast();
    }

    juce::String FakeAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                        double requestedRate, int requestedBufferSize)
    {
        // Reopening closes first, which stops any running callback.
        close();
        const auto* spec = findSpec (getName());

        // An unplugged device and a spec with a non-empty openError both fail with that text,
        // leaving `opened` false.
        if (spec == nullptr)
            lastError = "The device is gone";
        else
            lastError = spec->openError;

        if (lastError.isNotEmpty())
            return lastError;

        // Like a driver: only channels the device has, a rate and size from its lists.
        activeInputs = inputChannels;
        // Clears the requested bits at or past the input count: bits 0 to 3 asked of a two-input
        // device keep 0 and 1. With no bit set, getHighestBit gives -1 and jmax makes the range
        // empty.
        activeInputs.setRange (getInputChannelNames().size(), juce::jmax (0, activeInputs.getHighestBit() + 1), false);
        // Taken before the minimumInputs padding below, so it holds only the inputs that were
        // asked for.
        deliveredInputs = activeInputs;

        // Sets the lowest channels until minimumInputs, capped at the input count, are active:
        // input 2 alone with minimumInputs 2 also sets bit 0, so 0 and 2 are active while only 2
        // is delivered.
        for (int channel = 0; activeInputs.countNumberOfSetBits() < juce::jmin (spec->minimumInputs, getInputChannelNames().size());
             ++channel)
            activeInputs.setBit (channel);

        activeOutputs = outputChannels;
        activeOutputs.setRange (getOutputChannelNames().size(), juce::jmax (0, activeOutputs.getHighestBit() + 1), false);
        // A rate or size not in the lists falls back to the first listed rate or the default size:
        // 96000 asked of the defaults opens at 44100.
        sampleRate = spec->sampleRates.contains (requestedRate) ? requestedRate : spec->sampleRates.getFirst();
        bufferSize = spec->bufferSizes.contains (requestedBufferSize) ? requestedBufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void FakeAudioDevice::close()
    {
        stop();
        opened = false;
    }

    void FakeAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
    {
        // Does nothing while closed, for null or for the callback already running; a different
        // callback first stops the current one.
        if (! opened || newCallback == nullptr || newCallback == callback)
            return;

        stop();
        // Prepared before it is published under the lock, so no delivering thread can call it
        // before audioDeviceAboutToStart has run.
        newCallback->audioDeviceAboutToStart (this);
        const std::lock_guard<std::mutex> hold (callbackLock);
        callback = newCallback;
    }

    void FakeAudioDevice::stop()
    {
        juce::AudioIODeviceCallback* previous = nullptr;

        {
            const std::lock_guard<std::mutex> hold (callbackLock);
            // Detached under the lock, which waits for any block in progress; audioDeviceStopped
            // is then called outside the lock.
            previous = std::exchange (callback, nullptr);
        }

        if (previous != nullptr)
            previous->audioDeviceStopped();
    }

    juce::AudioBuffer<float> FakeAudioDevice::renderBlock (const juce::AudioBuffer<float>& deviceInputs)
    {
        const auto numSamples = deviceInputs.getNumSamples();
        const auto numOutputs = getOutputChannelNames().size();
        // At least one channel, so a device with no outputs still returns a buffer of the block's
        // length.
        juce::AudioBuffer<float> outputs (juce::jmax (1, numOutputs), numSamples);
        outputs.clear();

        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;

        // Only delivered inputs get real pointers, packed in channel order: with channels 1 and 3
        // delivered, pointer 0 reads channel 1 and pointer 1 reads channel 3.
        for (int channel = 0; channel < deviceInputs.getNumChannels(); ++channel)
            if (deliveredInputs[channel])
                inputPointers.push_back (deviceInputs.getReadPointer (channel));

        // The array goes on past what is delivered, as ALSA's does, so a reader that trusts the active count reads
        // a value no input has rather than crashing the test.
        const auto delivered = (int) inputPointers.size();

        // The filler only grows and is refilled only when it must be longer, so repeated block
        // sizes reuse it.
        if (undelivered.getNumSamples() < numSamples)
        {
            undelivered.setSize (1, numSamples);
            juce::FloatVectorOperations::fill (undelivered.getWritePointer (0), undeliveredInputValue, numSamples);
        }

        // Pads up to the active count, which is larger than the delivered count only through
        // minimumInputs; the callback is still told `delivered` as its input count.
        while ((int) inputPointers.size() < activeInputs.countNumberOfSetBits())
            inputPointers.push_back (undelivered.getReadPointer (0));

        // Outputs are packed the same way; inactive outputs stay zero in the returned buffer.
        for (int channel = 0; channel < numOutputs; ++channel)
            if (activeOutputs[channel])
                outputPointers.push_back (outputs.getWritePointer (channel));

        // Held across the call, so a stop() on another thread waits until this block ends.
        const std::lock_guard<std::mutex> hold (callbackLock);

        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (inputPointers.data(), delivered,
                                                        outputPointers.data(), (int) outputPointers.size(), numSamples, {});
        return outputs;
    }

    void FakeAudioDevice::startRealtimeInput (const juce::AudioBuffer<float>& input, RealtimeInputCheck check)
    {
        // An earlier run is joined first, so its thread never sees the buffers reset below.
        stopRealtimeInput();
        realtimeInput.makeCopyOf (input);
        // Holds the whole played length, one channel per device output (at least one), and is
        // moved into the report at the end.
        realtimeOutput.setSize (juce::jmax (1, getOutputChannelNames().size()), input.getNumSamples());
        realtimeOutput.clear();
        realtimeCheck = std::move (check);
        realtimeReport = {};
        realtimeBlocks = 0;
        realtimeFinished = false;
        realtimeStopRequested = false;
        // While this is set, the idle thread delivers nothing.
        realtimePlaying = true;
        realtimeThread = std::thread ([this] { runRealtimeInput(); });
    }

    RealtimeInputReport FakeAudioDevice::stopRealtimeInput()
    {
        // With no thread there is nothing to report: the empty report has 0 blocks.
        if (! realtimeThread.joinable())
            return {};

        // The flag is checked at the top of the loop, so the block in progress finishes before
        // join returns.
        realtimeStopRequested = true;
        realtimeThread.join();
        realtimePlaying = false;
        // The report is written by the thread and read here only after join.
        realtimeReport.blocks = realtimeBlocks.load();
        realtimeReport.outputs = std::move (realtimeOutput);
        return std::move (realtimeReport);
    }

    void FakeAudioDevice::deliverSilenceWhileIdle()
    {
        // Starts the idle thread only once; the destructor stops it.
        if (! idleThread.joinable())
            idleThread = std::thread ([this] { runIdleSilence(); });
    }

    void FakeAudioDevice::runIdleSilence()
    {
        juce::AudioBuffer<float> inputs, outputs;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
        // The first wait is 10 ms; after each delivered block it is one block's duration, for
        // example 512 samples at 48000 Hz is about 10.7 ms.
        auto blockMs = 10.0;

        while (! idleStopRequested.load())
        {
            std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (blockMs));

            // Checked again under the lock below, since real-time input may start while this
            // thread waits for it.
            if (realtimePlaying.load())
                continue;

            const std::lock_guard<std::mutex> hold (callbackLock);

            // Started: the manager opened the device (its rate, size and channels) before it set the callback.
            if (callback == nullptr || realtimePlaying.load())
                continue;

            // Uses 512 samples and 48000 Hz while size or rate is still 0.
            const auto blockSize = bufferSize > 0 ? bufferSize : 512;
            blockMs = 1000.0 * blockSize / (sampleRate > 0.0 ? sampleRate : 48000.0);
            // Only the delivered inputs are passed, all silent; the outputs count the active ones
            // and what is written to them is discarded.
            const auto numInputs = deliveredInputs.countNumberOfSetBits();
            const auto numOutputs = activeOutputs.countNumberOfSetBits();
            // The last argument avoids reallocating, so blocks of an unchanged size reuse the
            // memory.
            inputs.setSize (juce::jmax (1, numInputs), blockSize, false, false, true);
            outputs.setSize (juce::jmax (1, numOutputs), blockSize, false, false, true);
            inputs.clear();
            inputPointers.assign ((size_t) numInputs, nullptr);
            outputPointers.assign ((size_t) numOutputs, nullptr);

            for (int channel = 0; channel < numInputs; ++channel)
                inputPointers[(size_t) channel] = inputs.getReadPointer (channel);

            for (int channel = 0; channel < numOutputs; ++channel)
                outputPointers[(size_t) channel] = outputs.getWritePointer (channel);

            callback->audioDeviceIOCallbackWithContext (inputPointers.data(), numInputs, outputPointers.data(),
                                                        numOutputs, blockSize, {});
        }
    }

    void FakeAudioDevice::runRealtimeInput()
    {
        // Everything a callback touches is made before the first one: the pointers, the guard's allowed locks.
        const auto length = realtimeInput.getNumSamples();
        // Sized to every channel of the buffers, the most a block can pack, so nothing is
        // allocated inside the loop.
        std::vector<const float*> inputPointers ((size_t) realtimeInput.getNumChannels());
        std::vector<float*> outputPointers ((size_t) realtimeOutput.getNumChannels());
        std::vector<RealtimeGuard::Violation> recorded;
        using Clock = std::chrono::steady_clock;
        // A zero time point means no schedule yet: the first block after a start goes at once, and
        // each later one waits until `due`, which moves on one block duration per block.
        Clock::time_point due {};
        int position = 0;

        while (position < length && ! realtimeStopRequested.load())
        {
            if (due != Clock::time_point {})
                std::this_thread::sleep_until (due);

            std::unique_lock<std::mutex> hold (callbackLock);

            // The schedule is reset, so the first block after start is not counted late.
            if (callback == nullptr)
            {
                // Not started (yet): a driver delivers nothing either, and the audio waits.
                hold.unlock();
                due = {};
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                continue;
            }

            const auto blockSize = bufferSize > 0 ? bufferSize : 512;
            const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
            // For example, 256 samples at 48000 Hz gives about 5.33 ms per block.
            const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) blockSize / rate));
            const auto now = Clock::now();

            // A block that starts more than one duration after its due time counts as late; `due`
            // keeps the old schedule, so later blocks skip the sleep until they catch up.
            if (due == Clock::time_point {})
                due = now;
            else if (now - due > blockDuration)
                ++realtimeReport.lateBlocks;

            due += blockDuration;
            // The last block may be shorter: 1000 samples in 256-sample blocks play as 256, 256,
            // 256, 232.
            const auto numSamples = juce::jmin (blockSize, length - position);
            int inputs = 0, outputs = 0;

            // Every active input with a channel in the buffer gets real data here, unlike
            // renderBlock's filler; active channels past the buffer's channel count are left out.
            for (int channel = 0; channel < realtimeInput.getNumChannels(); ++channel)
                if (activeInputs[channel])
                    inputPointers[(size_t) inputs++] = realtimeInput.getReadPointer (channel, position);

            for (int channel = 0; channel < realtimeOutput.getNumChannels(); ++channel)
                if (activeOutputs[channel])
                    outputPointers[(size_t) outputs++] = realtimeOutput.getWritePointer (channel, position);

            {
                // The allowed locks come from the check given to startRealtimeInput; both guard
                // objects live only inside these braces.
                RealtimeGuard::AllowLocks allowed (realtimeCheck.allowedLocks.data(), (int) realtimeCheck.allowedLocks.size());
                RealtimeGuard::Scope guard ("device block");
                callback->audioDeviceIOCallbackWithContext (inputPointers.data(), inputs, outputPointers.data(), outputs,
                                                            numSamples, {});
                auto violations = guard.takeViolations();
                recorded.insert (recorded.end(), violations.begin(), violations.end());
            }

            position += numSamples;
            // Counted after the callback, so playInRealTime's seconds cover finished blocks only.
            ++realtimeBlocks;

            // The framework repeats its calls every block: keep each distinct stack once.
            if (recorded.size() > 64)
            {
                // Sorting by stack and dropping equal neighbours keeps each distinct stack once;
                // this runs only while more than 64 are recorded.
                std::sort (recorded.begin(), recorded.end(), [] (const auto& a, const auto& b) { return a.frames < b.frames; });
                recorded.erase (std::unique (recorded.begin(), recorded.end(),
                                             [] (const auto& a, const auto& b) { return a.frames == b.frames; }),
                                recorded.end());
            }
        }

        // Judged after the audio, off the device's schedule.
        std::vector<std::vector<void*>> reported;

        for (const auto& violation : recorded)
        {
            // Without isOwnCall nothing is counted; otherwise only violations it claims are
            // counted.
            if (! realtimeCheck.isOwnCall || ! realtimeCheck.isOwnCall (violation))
                continue;

            ++realtimeReport.ownViolations;

            // ownViolations counts every claimed record, while only the first of each stack
            // becomes a failure text.
            if (std::find (reported.begin(), reported.end(), violation.frames) != reported.end())
                continue;

            reported.push_back (violation.frames);
            // The text reads "<call> via <function>", then one indented line per frame.
            std::string text = std::string (RealtimeGuard::describe (violation.call)) + " via " + violation.function;

            for (const auto& frame : RealtimeGuard::describeStack (violation))
                text += "\n    " + frame;

            realtimeReport.failures.push_back (text);
        }

        // Set only after the report is complete; playInRealTime polls it.
        realtimeFinished = true;
    }

    //==============================================================================
    FakeAudioDeviceType::FakeAudioDeviceType (std::vector<FakeDeviceSpec> devices)
        : juce::AudioIODeviceType (typeName), specs (std::move (devices))
    {
    }

    juce::StringArray FakeAudioDeviceType::getDeviceNames (bool wantInputNames) const
    {
        juce::StringArray names;

        // A spec is listed as an input when it has input names or listedAsInputWithoutInputs, and
        // as an output only with output names; one spec can be in both lists.
        for (const auto& spec : specs)
            if ((wantInputNames ? spec.inputChannelNames : spec.outputChannelNames).size() > 0
                || (wantInputNames && spec.listedAsInputWithoutInputs))
                names.add (spec.name);

        return names;
    }

    int FakeAudioDeviceType::getDefaultDeviceIndex (bool) const
    {
        // Always the first listed device.
        return 0;
    }

    int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
    {
        // The device's index in the input or output list; -1 for null or a name that list lacks.
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }

    juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                            const juce::String& inputDeviceName)
    {
        // Fails when a given name is not in the list or when both are empty; one empty name makes
        // an input-only or output-only device.
        if ((inputDeviceName.isNotEmpty() && find (inputDeviceName) == nullptr)
            || (outputDeviceName.isNotEmpty() && find (outputDeviceName) == nullptr)
            || (inputDeviceName.isEmpty() && outputDeviceName.isEmpty()))
            return nullptr;

        // The caller owns the device; the type keeps only this pointer, which the device clears
        // when it goes.
        lastCreated = new FakeAudioDevice (*this, inputDeviceName, outputDeviceName);

        if (silenceWhileIdle)
            lastCreated->deliverSilenceWhileIdle();

        return lastCreated;
    }

    FakeDeviceSpec* FakeAudioDeviceType::find (const juce::String& deviceName)
    {
        // With repeated names, the first match wins.
        for (auto& spec : specs)
            if (spec.name == deviceName)
                return &spec;

        return nullptr;
    }

    void FakeAudioDeviceType::unplug (const juce::String& deviceName)
    {
        // Every spec of that name goes; an open device then finds no spec, so its channel lists
        // are empty and reopening fails.
        specs.erase (std::remove_if (specs.begin(), specs.end(), [&] (const auto& spec) { return spec.name == deviceName; }),
                     specs.end());
        callDeviceChangeListeners();
    }

    void FakeAudioDeviceType::plugIn (FakeDeviceSpec spec)
    {
        specs.push_back (std::move (spec));
        callDeviceChangeListeners();
    }

    RealtimeInputReport playInRealTime (FakeAudioDeviceType& type, const juce::AudioBuffer<float>& audio, const juce::File& wav,
                                        RealtimeInputCheck check, const std::function<bool (double seconds)>& whilePlaying)
    {
        // Uses the device created last, so the manager must already have opened one.
        auto* open = type.openDevice();

        if (open == nullptr)
        {
            ADD_FAILURE() << "no device is open";
            return {};
        }

        auto& device = *open;
        // The WAV is written at the device's current rate and read back, so the input played is
        // what the file holds; the rate check then confirms the file kept that rate.
        EXPECT_TRUE (fixtures::writeWav (wav, audio, device.getCurrentSampleRate()));
        double fileRate = 0.0;
        device.startRealtimeInput (fixtures::readAudioFile (wav, &fileRate), std::move (check));
        EXPECT_EQ (fileRate, device.getCurrentSampleRate());

        while (! device.realtimeInputFinished())
        {
            messagequeue::runUntil ([] { return false; }, 16);

            // Seconds are blocks times block size over rate: 100 blocks of 512 at 48000 Hz is
            // about 1.07 s, with a short last block counted as full.
            if (whilePlaying && ! whilePlaying (device.realtimeBlocksPlayed() * (double) device.getCurrentBufferSizeSamples()
                                                / device.getCurrentSampleRate()))
                break;
        }

        // Reached at the end or on an early stop; joins the thread and returns its report.
        return device.stopRealtimeInput();
    }

    void expectCleanAudioThread (const RealtimeInputReport& report)
    {
        // A run with no blocks fails as well, since the guard then checked nothing.
        EXPECT_GT (report.blocks, 0) << "the device delivered no block";
        EXPECT_EQ (report.ownViolations, 0);

        for (const auto& failure : report.failures)
            ADD_FAILURE() << "Real-time guard: forbidden call on the device's thread by the code under test: " << failure;
    }

    FakeAudioDeviceType& installFakeAudioDevices (juce::AudioDeviceManager& deviceManager, std::vector<FakeDeviceSpec> devices)
    {
        auto type = std::make_unique<FakeAudioDeviceType> (std::move (devices));
        auto& installed = *type;

        // Closed first: switching types with a device open makes JUCE wait 1.5 s for the driver.
        deviceManager.closeAudioDevice();
        deviceManager.addAudioDeviceType (std::move (type));
        deviceManager.setCurrentAudioDeviceType (FakeAudioDeviceType::typeName, true);
        // Stays valid as long as the manager keeps the type.
        return installed;
    }
}
