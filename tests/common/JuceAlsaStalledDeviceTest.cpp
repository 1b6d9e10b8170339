#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "platform/StalledSide.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

// JUCE's ALSA device is built from a patched copy of its juce_audio_devices (cmake/patches). Unpatched, a device
// whose read never returns failed its open after 5 s, and closing it killed the thread stuck in the read, which
// aborted the whole process ("FATAL: exception not rethrown"). Here a capture device is ALSA's `file` plugin reading
// a pipe this test holds open and never writes, as a suspended sound server stalls a read; no sound card is needed.
namespace
{
    // The threads of this process named as JUCE names its ALSA device's thread.
    int alsaThreads()
    {
        int count = 0;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
            std::string name;
            std::getline (comm, name);
            count += name == "JUCE ALSA" ? 1 : 0;
        }

        return count;
    }

    bool waitFor (const std::function<bool()>& condition, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    // A named pipe at `path` held open for reading and writing in `descriptor`: a device's open of it returns, and
    // its reads wait until this end closes.
    void makeHeldPipe (const juce::String& path, int& descriptor)
    {
        ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0);
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CLOEXEC);
        ASSERT_GE (descriptor, 0);
    }

    // .asoundrc lines: the default device and "Quiet", both ALSA's null plug-in.
    const juce::String nullDevices = "pcm.!default { type null }\n"
                                     "pcm.quiet { type null\n hint { show on description \"Quiet\" } }\n";

    // .asoundrc lines: ALSA's `file` plug-in as device `name`, listed as `description`, reading `source` and
    // discarding what it plays.
    juce::String fileDevice (const juce::String& name, const juce::String& source, const juce::String& description)
    {
        return "pcm." + name + " { type file\n slave.pcm \"null\"\n file \"/dev/null\"\n infile \"" + source
             + "\"\n format \"raw\"\n hint { show on description \"" + description + "\" } }\n";
    }

    struct BlockCounter final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            ++blocks;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> blocks { 0 };
    };

    // setAudioDeviceSetup with `device` as input and output; its error, and the seconds it took.
    std::pair<juce::String, double> choose (juce::AudioDeviceManager& deviceManager, const juce::String& device)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = device;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto error = deviceManager.setAudioDeviceSetup (setup, true);
        return { error, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 };
    }
}

TEST (JuceAlsaDevice, AStalledReadIsLeftRunningNeverKilledAndEndsOnItsOwn)
{
    fixtures::ScopedTempHome home;
    const auto pipe = home.get().getChildFile ("stalled.raw").getFullPathName();
    int held = -1;
    ASSERT_NO_FATAL_FAILURE (makeHeldPipe (pipe, held));

    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (
        nullDevices + fileDevice ("stalled", pipe, "Stalled")));

    {
        juce::AudioDeviceManager deviceManager;
        ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
        ASSERT_EQ (deviceManager.getCurrentAudioDeviceType(), "ALSA");
        BlockCounter counter;
        deviceManager.addAudioCallback (&counter);

        // Open although nothing comes (the program watches the blocks itself), after a second at most.
        const auto [openError, openSeconds] = choose (deviceManager, "Stalled");
        counter.blocks = 0;   // the blocks of the device open before
        EXPECT_TRUE (openError.isEmpty()) << openError;
        EXPECT_LT (openSeconds, 2.5);
        auto* device = deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (device->isPlaying());
        juce::Thread::sleep (300);
        EXPECT_EQ (counter.blocks.load(), 0);
        EXPECT_EQ (alsaThreads(), 1);

        // Closed for another device: the stuck thread is left running, soon, and the other device delivers.
        const auto [quietError, switchSeconds] = choose (deviceManager, "Quiet");
        EXPECT_TRUE (quietError.isEmpty()) << quietError;
        EXPECT_LT (switchSeconds, 2.5);
        EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() > 10; }, 5.0));
        EXPECT_EQ (alsaThreads(), 2);

        // And once more: a second stuck thread joins the first.
        EXPECT_TRUE (choose (deviceManager, "Stalled").first.isEmpty());
        EXPECT_TRUE (choose (deviceManager, "Quiet").first.isEmpty());
        EXPECT_EQ (alsaThreads(), 3);

        deviceManager.removeAudioCallback (&counter);
        deviceManager.closeAudioDevice();
        EXPECT_TRUE (waitFor ([] { return alsaThreads() == 2; }, 5.0));
    }

    // The pipe closed, the stuck reads return: each thread closes its own device and ends.
    ::close (held);
    EXPECT_TRUE (waitFor ([] { return alsaThreads() == 0; }, 5.0)) << alsaThreads() << " left";
}

namespace
{
    double processCpuSeconds()
    {
        timespec t {};
        ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec / 1.0e9;
    }

    // The blocks counted and the process's CPU time over `seconds` of waiting.
    std::pair<int, double> blocksAndCpuOver (BlockCounter& counter, double seconds)
    {
        const auto blocksBefore = counter.blocks.load();
        const auto cpuBefore = processCpuSeconds();
        juce::Thread::sleep (juce::roundToInt (seconds * 1000.0));
        return { counter.blocks.load() - blocksBefore, processCpuSeconds() - cpuBefore };
    }
}

// A device whose source ended (ALSA's file plugin at the end of its file, as on a pipe whose writer closed) returned
// every read at once having written nothing: the device's thread delivered empty blocks as fast as a core allows.
// Now it delivers none (the programs then say the device delivers no audio) and spins no core; ALSA's null device,
// which never writes its reads, delivers silent blocks at its rate instead of unpaced. A stalled input beside an
// output of its own is told apart from the output.
TEST (JuceAlsaDevice, ADeviceWhoseSourceEndsDeliversNothingAndSpinsNoCore)
{
    fixtures::ScopedTempHome home;
    // A pipe this test writes and then closes: the device reads what was written, then the end of the pipe.
    const auto take = home.get().getChildFile ("take.raw");
    int writer = -1;
    ASSERT_NO_FATAL_FAILURE (makeHeldPipe (take.getFullPathName(), writer));

    const auto pipe = home.get().getChildFile ("stalled.raw").getFullPathName();
    int held = -1;
    ASSERT_NO_FATAL_FAILURE (makeHeldPipe (pipe, held));

    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (
        nullDevices + fileDevice ("ending", take.getFullPathName(), "Ending") + fileDevice ("stalled", pipe, "Stalled")));

    {
        juce::AudioDeviceManager deviceManager;
        ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
        BlockCounter counter;
        deviceManager.addAudioCallback (&counter);

        // The file's blocks come, then none, with the process nearly idle.
        EXPECT_TRUE (choose (deviceManager, "Ending").first.isEmpty());
        auto* device = deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        const auto blockSeconds = device->getCurrentBufferSizeSamples() / device->getCurrentSampleRate();
        {
            std::vector<unsigned char> bytes (32768);
            juce::Random random (89);

            for (auto& byte : bytes)
                byte = (unsigned char) (1 + random.nextInt (255));

            ASSERT_EQ (::write (writer, bytes.data(), bytes.size()), (ssize_t) bytes.size());
        }
        EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() > 0; }, 3.0)) << "the written blocks did not come";
        ::close (writer);
        juce::Thread::sleep (500);

        const auto [endedBlocks, endedCpu] = blocksAndCpuOver (counter, 1.0);
        EXPECT_EQ (endedBlocks, 0);
        EXPECT_LT (endedCpu, 0.3) << "a core spun on the ended device";
        EXPECT_TRUE (device->isPlaying());
        EXPECT_EQ (platform::findStalledSide (*device), platform::StalledSide::input);

        // The null device: silent blocks at about its rate, not as fast as a core allows.
        EXPECT_TRUE (choose (deviceManager, "Quiet").first.isEmpty());
        ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
        juce::Thread::sleep (300);
        const auto [nullBlocks, nullCpu] = blocksAndCpuOver (counter, 1.0);
        EXPECT_GT (nullBlocks, (int) (0.5 / blockSeconds));
        EXPECT_LT (nullBlocks, (int) (2.0 / blockSeconds) + 2);
        EXPECT_LT (nullCpu, 0.3) << "a core spun on the null device";

        // A stalled input with an output of its own: the thread waits in the input's read.
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = "Stalled";
        setup.outputDeviceName = "Quiet";
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        EXPECT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
        juce::Thread::sleep (300);
        EXPECT_EQ (platform::findStalledSide (*deviceManager.getCurrentAudioDevice()), platform::StalledSide::input);

        deviceManager.removeAudioCallback (&counter);
        EXPECT_TRUE (choose (deviceManager, "Quiet").first.isEmpty());
        deviceManager.closeAudioDevice();
    }

    ::close (held);
    EXPECT_TRUE (waitFor ([] { return alsaThreads() == 0; }, 5.0)) << alsaThreads() << " left";
}

namespace
{
    // Keeps every input sample of channels 0 and 1 the device delivers, up to `capacity` frames (allocated before).
    struct InputRecorder final : juce::AudioIODeviceCallback
    {
        explicit InputRecorder (int capacity) : channels { std::vector<float> ((size_t) capacity), std::vector<float> ((size_t) capacity) } {}

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            const auto start = frames.load();
            const auto count = juce::jmin (numSamples, (int) channels[0].size() - start);

            for (int channel = 0; channel < 2 && channel < numInputs; ++channel)
                std::copy (inputs[channel], inputs[channel] + count, channels[(size_t) channel].begin() + start);

            frames = start + count;
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::vector<float> channels[2];
        std::atomic<int> frames { 0 };
    };

    // The two channels' samples of fed frame `n`, each frame unlike its neighbours and never silent.
    std::pair<float, float> fedFrame (int n)
    {
        const auto value = (float) (n % 20000 + 1) / 32768.0f;
        return { value, -0.5f * value };
    }
}

// ALSA's file plugin counts a whole block as read whatever its pipe gave: fed by a writer of pieces smaller than a
// block (as a program feeding a pipe at a sound card's pace), the rest of each block held the bytes that marked it
// before the read, as full-scale noise. Every sample delivered is now one that was fed, in order, none lost or
// doubled; the block is read on until it is full (timing kept), and a source that ends part-way through a block
// leaves silence there.
TEST (JuceAlsaDevice, ABlockFedInPiecesHoldsWhatWasFedAndNothingElse)
{
    fixtures::ScopedTempHome home;
    const auto pipe = home.get().getChildFile ("fed.raw");
    int writer = -1;
    ASSERT_NO_FATAL_FAILURE (makeHeldPipe (pipe.getFullPathName(), writer));
    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (
        nullDevices + fileDevice ("fed", pipe.getFullPathName(), "Fed")));

    juce::AudioDeviceManager deviceManager;
    ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
    ASSERT_TRUE (choose (deviceManager, "Fed").first.isEmpty());
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    const auto rate = device->getCurrentSampleRate();
    const auto blockSize = device->getCurrentBufferSizeSamples();

    // Nothing is written before the recorder listens: the device's reads wait for the pipe.
    const int fedFrames = 30000 + 37, piece = 100;
    InputRecorder recorder (fedFrames + 4 * blockSize);
    deviceManager.addAudioCallback (&recorder);

    // Pieces of 100 frames at the device's rate, 32-bit floats (the format the device opens first), then the end.
    std::thread feeder ([&]
    {
        const auto start = std::chrono::steady_clock::now();

        for (int first = 0; first < fedFrames; first += piece)
        {
            std::vector<float> bytes;

            for (int n = first; n < juce::jmin (fedFrames, first + piece); ++n)
            {
                const auto [left, right] = fedFrame (n);
                bytes.push_back (left);
                bytes.push_back (right);
            }

            const auto size = (ssize_t) (bytes.size() * sizeof (float));

            if (::write (writer, bytes.data(), (size_t) size) != size)
                break;

            std::this_thread::sleep_until (start + std::chrono::duration<double> ((first + piece) / rate));
        }

        ::close (writer);
    });
    feeder.join();

    EXPECT_TRUE (waitFor ([&] { return recorder.frames.load() >= fedFrames; }, 5.0))
        << recorder.frames.load() << " of " << fedFrames << " frames came";
    // The ended source delivers nothing more (an absence: it takes a while to see).
    juce::Thread::sleep (300);
    const auto delivered = recorder.frames.load();
    juce::Thread::sleep (300);
    EXPECT_EQ (recorder.frames.load(), delivered) << "blocks came after the source ended";
    EXPECT_LT (delivered, fedFrames + blockSize);
    deviceManager.removeAudioCallback (&recorder);
    int wrong = 0, firstWrong = -1;

    for (int n = 0; n < delivered; ++n)
    {
        const auto expected = n < fedFrames ? fedFrame (n) : std::pair<float, float> { 0.0f, 0.0f };

        if (recorder.channels[0][(size_t) n] != expected.first || recorder.channels[1][(size_t) n] != expected.second)
        {
            firstWrong = firstWrong < 0 ? n : firstWrong;
            ++wrong;
        }
    }

    EXPECT_EQ (wrong, 0) << "first at frame " << firstWrong << " (block " << blockSize << "): "
                         << (firstWrong >= 0 ? recorder.channels[0][(size_t) firstWrong] : 0.0f);
    deviceManager.closeAudioDevice();
}

// ALSA's file plugin opens the pipe it reads with a blocking open(): on a pipe no program writes, JUCE's look at the
// device (its channels and rates, on the message thread, as the device manager picks a device at start) never
// returned. Now the look gives up after two seconds: the device has no channels and does not open, the others do,
// and once a program opens the pipe for writing the device is looked at, and opens, again.
TEST (JuceAlsaDevice, ADeviceThatDoesNotAnswerIsLeftAfterSecondsAndTriedAgainOnceItAnswers)
{
    fixtures::ScopedTempHome home;
    const auto pipe = home.get().getChildFile ("unwritten.raw").getFullPathName();
    ASSERT_EQ (::mkfifo (pipe.toRawUTF8(), 0600), 0);
    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (
        nullDevices + fileDevice ("unwritten", pipe, "Unwritten")));

    juce::AudioDeviceManager deviceManager;
    ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());

    const auto [error, seconds] = choose (deviceManager, "Unwritten");
    EXPECT_FALSE (error.isEmpty());
    EXPECT_LT (seconds, 3.5);
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);

    // Asked again while its look still waits: no second wait.
    const auto [againError, againSeconds] = choose (deviceManager, "Unwritten");
    EXPECT_FALSE (againError.isEmpty());
    EXPECT_LT (againSeconds, 0.5);

    EXPECT_TRUE (choose (deviceManager, "Quiet").first.isEmpty());
    EXPECT_NE (deviceManager.getCurrentAudioDevice(), nullptr);

    // A writer comes: the waiting look ends, and the device opens (it delivers nothing yet: a stall).
    const auto writer = ::open (pipe.toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (writer, 0);
    EXPECT_TRUE (waitFor ([&] { return choose (deviceManager, "Unwritten").first.isEmpty(); }, 5.0));
    EXPECT_NE (deviceManager.getCurrentAudioDevice(), nullptr);

    EXPECT_TRUE (choose (deviceManager, "Quiet").first.isEmpty());
    deviceManager.closeAudioDevice();
    ::close (writer);
    EXPECT_TRUE (waitFor ([] { return alsaThreads() == 0; }, 5.0)) << alsaThreads() << " left";
}

// Through ALSA's `plug` (two channels asked of a one-channel device), the file plugin is read through its ring of
// blocks, where what the pipe did not give keeps what it held a ring before: a source that ended went on
// delivering its last blocks over and over, and was never said. It now delivers nothing, as without `plug`.
TEST (JuceAlsaDevice, ASourceThatEndsBehindPlugDeliversNothing)
{
    fixtures::ScopedTempHome home;
    const auto take = home.get().getChildFile ("take.raw").getFullPathName();
    int writer = -1;
    ASSERT_NO_FATAL_FAILURE (makeHeldPipe (take, writer));
    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (
        nullDevices + fileDevice ("monofile", take, "Mono file")
        + "pcm.mono { type plug\n slave { pcm \"monofile\" channels 1 }\n hint { show on description \"Mono\" } }\n"));

    juce::AudioDeviceManager deviceManager;
    ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
    ASSERT_TRUE (choose (deviceManager, "Mono").first.isEmpty());
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    BlockCounter counter;
    deviceManager.addAudioCallback (&counter);

    // A second of one-channel audio (32-bit floats, a quiet noise), all at once, then the end of the pipe.
    {
        std::vector<float> samples ((size_t) device->getCurrentSampleRate());
        juce::Random random (89);

        for (auto& sample : samples)
            sample = 0.25f * (random.nextFloat() - 0.5f);

        const auto size = (ssize_t) (samples.size() * sizeof (float));
        ASSERT_EQ (::write (writer, samples.data(), (size_t) size), size);
    }
    EXPECT_TRUE (waitFor ([&] { return counter.blocks.load() > 0; }, 3.0)) << "the written blocks did not come";
    ::close (writer);
    EXPECT_TRUE (waitFor ([&] { return blocksAndCpuOver (counter, 0.5).first == 0; }, 5.0))
        << "blocks still came 5 s after the source ended";
    EXPECT_TRUE (device->isPlaying());

    deviceManager.removeAudioCallback (&counter);
    deviceManager.closeAudioDevice();
}
