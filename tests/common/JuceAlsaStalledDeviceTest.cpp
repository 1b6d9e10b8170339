#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "WaitFor.h"
#include "platform/StalledSide.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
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

    using fixtures::waitFor;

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
// every read at once: the device's thread delivered blocks as fast as a core allows. What the device reports is
// delivered (the file plugin counts the frames its pipe did not give as read: silent blocks), held to the device's
// rate, spinning no core; so are the null device's blocks, which it never writes. A stalled input beside an output
// of its own is told apart from the output.
TEST (JuceAlsaDevice, ADeviceWhoseSourceEndsSpinsNoCore)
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

        // The file's blocks come, then the ended pipe's, at about the device's rate, with the process nearly idle.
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
        EXPECT_GT (endedBlocks, (int) (0.5 / blockSeconds));
        EXPECT_LT (endedBlocks, (int) (2.0 / blockSeconds) + 2);
        EXPECT_LT (endedCpu, 0.3) << "a core spun on the ended device";
        EXPECT_TRUE (device->isPlaying());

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
