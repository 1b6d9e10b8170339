#include <gtest/gtest.h>

#include "AudioDeliveryWatch.h"
#include "AudioFixtures.h"
#include "FakeEditorEnvironment.h"
#include "JackDummyDevice.h"
#include "StandaloneTestSupport.h"
#include "WaitFor.h"
#include "platform/InputLoss.h"
#include "platform/StalledSide.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// Capture from an ALSA device paced by a real-time clock, as a sound card is: ALSA's `jack` plugin on jackd's dummy
// backend, fed by the test (support/JackDummyDevice), directly and through ALSA's `plug` converting channels, sample
// format and rate, through JUCE's patched ALSA device (cmake/patches) as the programs open it. What the device
// reports decides: every frame fed is delivered in order (up to the conversion), a steady tone and silence are
// audio, and a server that stands still or ends is said by the programs' watch.
namespace
{
    // The feed's two channels: a ramp whose every frame differs from its neighbours for 16384 frames, never silent,
    // exact in 16 bits; the second channel its negative.
    float rampSample (std::int64_t frame, int channel)
    {
        const auto value = (float) (frame % 16384 + 1) / 32768.0f;
        return channel == 0 ? value : -value;
    }

    // .asoundrc lines: the null device as default and "Quiet"; the server's two channels as "Paced"; through `plug`
    // as "Paced through plug"; a one-channel 16-bit device over the server's first channel, through `plug`, as
    // "Paced 16-bit mono" (`lfloat` turns JACK's floats into 16-bit integers, which `plug` converts back).
    juce::String pacedDevices (const fixtures::JackDummyDevice& jack)
    {
        return "pcm.!default { type null }\n"
               "pcm.quiet { type null\n hint { show on description \"Quiet\" } }\n"
             + jack.describeAlsaDevice ("paced", "Paced") + jack.describeAlsaDevice ("pacedmono", "Paced mono", 1)
             + "pcm.pacedplug { type plug\n slave.pcm \"paced\"\n hint { show on description \"Paced through plug\" } }\n"
               "pcm.paced16 { type lfloat\n slave { pcm \"pacedmono\" format FLOAT_LE } }\n"
               "pcm.paced16plug { type plug\n slave { pcm \"paced16\" format S16_LE channels 1 }\n"
               " hint { show on description \"Paced 16-bit mono\" } }\n";
    }

    // Keeps every input sample of channels 0 and 1 the device delivers, up to its capacity (allocated before).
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

    using fixtures::waitFor;

    // `device` as input and output, at `rate` Hz in blocks of `block` frames; the setup's error.
    juce::String choose (juce::AudioDeviceManager& deviceManager, const juce::String& device, double rate = 0.0,
                         int block = 0)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = device;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        setup.sampleRate = rate;
        setup.bufferSize = block;
        return deviceManager.setAudioDeviceSetup (setup, true);
    }

    // The first frame of a take that is not silent in channel 0 (the device's first blocks may come before the feed
    // reaches it), or the take's length.
    int firstSounding (const std::vector<float>& samples, int frames)
    {
        int first = 0;

        while (first < frames && samples[(size_t) first] == 0.0f)
            ++first;

        return first;
    }

    // A tone of about `cyclesPerFrame` in frames [from, to) of `samples`, looked at in pieces of about ten cycles:
    // each piece's level (relative to `level`), and how far its phase lies from the straight line through all the
    // pieces' phases (in radians). ALSA's rate conversion turns the tone's pitch a little (it converts at the ratio
    // of its period sizes, not of the rates: a steady drift of the phase); a frame lost or doubled anywhere steps
    // the phase there, and shows.
    struct ToneCheck { double lowestLevel = 0.0, highestLevel = 0.0, largestPhaseStep = 0.0, pitchError = 0.0; };

    ToneCheck checkTone (const std::vector<float>& samples, int from, int to, double cyclesPerFrame, double level)
    {
        const auto piece = juce::roundToInt (10.0 / cyclesPerFrame);
        std::vector<double> phases;
        ToneCheck check { 1.0e9, 0.0, 0.0, 0.0 };

        for (int start = from; start + piece <= to; start += piece)
        {
            double s = 0.0, c = 0.0;

            for (int n = start; n < start + piece; ++n)
            {
                const auto phase = juce::MathConstants<double>::twoPi * cyclesPerFrame * (n - from);
                s += samples[(size_t) n] * std::sin (phase);
                c += samples[(size_t) n] * std::cos (phase);
            }

            const auto pieceLevel = 2.0 * std::hypot (s, c) / piece / level;
            check.lowestLevel = std::min (check.lowestLevel, pieceLevel);
            check.highestLevel = std::max (check.highestLevel, pieceLevel);
            auto phase = std::atan2 (c, s);

            while (! phases.empty() && phase - phases.back() > juce::MathConstants<double>::pi)
                phase -= juce::MathConstants<double>::twoPi;
            while (! phases.empty() && phase - phases.back() < -juce::MathConstants<double>::pi)
                phase += juce::MathConstants<double>::twoPi;

            phases.push_back (phase);
        }

        // The straight line (least squares) through the pieces' phases.
        const auto count = (double) phases.size();
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

        for (size_t i = 0; i < phases.size(); ++i)
        {
            sx += (double) i; sy += phases[i]; sxx += (double) i * (double) i; sxy += (double) i * phases[i];
        }

        const auto slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        const auto offset = (sy - slope * sx) / count;

        for (size_t i = 0; i < phases.size(); ++i)
            check.largestPhaseStep = std::max (check.largestPhaseStep, std::abs (phases[i] - (offset + slope * (double) i)));

        check.pitchError = slope / (juce::MathConstants<double>::twoPi * 10.0);
        return check;
    }

    struct TakeCase
    {
        const char* name;
        int serverRate;            // the JACK server's, in Hz
        const char* device;        // as ALSA lists it
        double rate;               // asked of the device
        int block;
        bool mono16;               // one 16-bit channel behind `plug`
        double toneHz;             // a steady tone fed at -30 dBFS peak (0: the ramp)
    };

    void PrintTo (const TakeCase& c, std::ostream* out)   { *out << c.name; }

    const TakeCase takeCases[] {
        { "Direct44k1Block64", 44100, "Paced", 44100.0, 64, false, 0.0 },
        { "Direct48kBlock1024", 48000, "Paced", 48000.0, 1024, false, 0.0 },
        { "Direct96kBlock256", 96000, "Paced", 96000.0, 256, false, 0.0 },
        { "Plug16BitMono48kBlock512", 48000, "Paced 16-bit mono", 48000.0, 512, true, 0.0 },
        { "Plug16BitMono96kBlock128", 96000, "Paced 16-bit mono", 96000.0, 128, true, 0.0 },
        // A steady tone repeats itself exactly (every 48 frames here): audio all the same.
        { "PlugSteadyTone48kBlock256", 48000, "Paced through plug", 48000.0, 256, false, 1000.0 },
        { "PlugResampled48kTo44k1Block512", 48000, "Paced through plug", 44100.0, 512, false, 997.0 },
        { "Plug16BitMonoResampled48kTo96kBlock1024", 48000, "Paced 16-bit mono", 96000.0, 1024, true, 997.0 },
    };

    class PacedCaptureTakes : public ::testing::TestWithParam<TakeCase> {};

    // Pendrel's application on a paced device of its own as the home's default, listed as "Paced"; the editor's boxes
    // are kept by the environment.
    struct PendrelOnPacedDevice
    {
        PendrelOnPacedDevice (int period, fixtures::JackDummyDevice::Signal signal)
            : jack (48000, period, 2, std::move (signal)),
              shell ({}, [this] (const juce::File& home)
                     {
                         home.getChildFile (".asoundrc").replaceWithText (jack.describeAlsaDevice ("!default", "Paced"));
                     })
        {
        }

        fixtures::JackDummyDevice jack;
        standalonetest::ApplicationWithEditor shell;
        FakeEditorEnvironment environment;
    };

    // The editor's refresh ticks until `condition` holds, at most `seconds`, its clock kept to the real one: the
    // watch looks for blocks that really came within its time, and the device's blocks come at their own pace.
    bool tickInRealTimeUntil (standalonetest::Editor& editor, FakeEditorEnvironment& environment,
                              const std::function<bool()>& condition, double seconds)
    {
        for (auto ticks = juce::roundToInt (seconds * 1000.0 / 16.0); ticks > 0 && ! condition(); --ticks)
        {
            juce::Thread::sleep (16);
            environment.advanceMs (16.0);
            editor.timerCallback();
        }

        return condition();
    }
}

// Every take holds what was fed, in order, nothing lost, doubled or stale: the ramp frame for frame (exact through
// 16 bits), a tone as one unbroken sine after a rate conversion. With the 16-bit device behind `plug` (JUCE reads
// floats, `plug` converts) no frame goes missing: frames missing behind a converting `plug` fed by ALSA's `file`
// plugin are that plugin's (see the guides).
TEST_P (PacedCaptureTakes, EveryTakeHoldsWhatWasFed)
{
    const auto& c = GetParam();

    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
        GTEST_SKIP() << why;

    fixtures::ScopedTempHome home;
    const auto toneHz = c.toneHz, serverRate = (double) c.serverRate;
    const auto signal = [toneHz, serverRate] (std::int64_t frame, int channel)
    {
        if (toneHz <= 0.0)
            return rampSample (frame, channel);

        // -30 dBFS peak, the phase kept exact over the frame count.
        const auto cycles = std::fmod ((double) frame * toneHz / serverRate, 1.0);
        return (float) (0.0316 * std::sin (juce::MathConstants<double>::twoPi * cycles));
    };
    // Periods of 2048 frames: the device's buffer holds four at least (ALSA's jack plugin), so its reader may be
    // 8192 frames late before an overrun.
    fixtures::JackDummyDevice jack (c.serverRate, 2048, 2, signal);
    ASSERT_TRUE (jack.getError().isEmpty()) << jack.getError();
    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (pacedDevices (jack)));

    juce::AudioDeviceManager deviceManager;
    ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
    const auto error = choose (deviceManager, c.device, c.rate, c.block);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getCurrentSampleRate(), c.rate);
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), c.block);
    ASSERT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);

    // A second and a half of it, more than JACK's period and the device's buffer many times over.
    const auto wanted = (int) (1.5 * c.rate);
    InputRecorder recorder (wanted + 4 * c.block);
    deviceManager.addAudioCallback (&recorder);
    EXPECT_TRUE (waitFor ([&] { return recorder.frames.load() >= wanted; }, 15.0))
        << recorder.frames.load() << " of " << wanted << " frames came";
    deviceManager.removeAudioCallback (&recorder);
    EXPECT_EQ (device->getXRunCount(), 0) << "the device's reader came too late (a machine too busy)";
    deviceManager.closeAudioDevice();

    const auto frames = recorder.frames.load();
    const auto& left = recorder.channels[0];
    const auto& right = recorder.channels[1];
    const auto first = firstSounding (left, frames);
    ASSERT_LT (first, frames / 3) << "the feed came late or not at all";

    if (c.toneHz <= 0.0)
    {
        // The ramp frame for frame from where it first came: the next value each frame, in both channels (the mono
        // device's one channel in both, as `plug` spreads it).
        const auto start = juce::roundToInt (left[(size_t) first] * 32768.0f) - 1;
        int wrong = 0, firstWrong = -1;

        for (int n = first; n < frames; ++n)
        {
            const auto expected = rampSample (start + (n - first), 0);
            const auto expectedRight = c.mono16 ? expected : -expected;

            if (left[(size_t) n] != expected || right[(size_t) n] != expectedRight)
            {
                firstWrong = firstWrong < 0 ? n : firstWrong;
                ++wrong;
            }
        }

        EXPECT_EQ (wrong, 0) << "first at frame " << firstWrong << " of " << frames << ": "
                             << left[(size_t) firstWrong] * 32768.0f << " after " << left[(size_t) juce::jmax (0, firstWrong - 1)] * 32768.0f;
    }
    else
    {
        // One unbroken tone throughout, past the converter's first moments, at its level and (nearly) its pitch; the
        // second channel the same (a mono device's spread by `plug`, or fed alike).
        for (const auto* channel : { &left, &right })
        {
            const auto tone = checkTone (*channel, first + 2048, frames, c.toneHz / c.rate, 0.0316);
            EXPECT_GT (tone.lowestLevel, 0.97);
            EXPECT_LT (tone.highestLevel, 1.03);
            EXPECT_LT (tone.largestPhaseStep, 0.03) << "radians (a frame lost or doubled steps the phase)";
            EXPECT_LT (std::abs (tone.pitchError), 0.002);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PacedCaptureTakes, ::testing::ValuesIn (takeCases),
                          [] (const auto& test) { return std::string (test.param.name); });

// A server that stands still (a stalled sound server) and one that ends are said as the programs say them: the watch
// names the device once no block came for its time, and the input as the side that waits. A feeder that leaves
// leaves the device delivering JACK's silence: audio, said as nothing.
TEST (PacedCaptureDevice, AStallAndAnEndAreSaidAndSilenceIsAudio)
{
    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
        GTEST_SKIP() << why;

    fixtures::ScopedTempHome home;
    fixtures::JackDummyDevice jack (48000, 1024, 2, rampSample);
    ASSERT_TRUE (jack.getError().isEmpty()) << jack.getError();
    ASSERT_TRUE (home.get().getChildFile (".asoundrc").replaceWithText (pacedDevices (jack)));

    juce::AudioDeviceManager deviceManager;
    ASSERT_TRUE (deviceManager.initialise (2, 2, nullptr, false).isEmpty());
    ASSERT_TRUE (choose (deviceManager, "Paced", 48000.0, 256).isEmpty());
    auto* device = deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    AudioDeliveryWatch watch (deviceManager);
    InputRecorder recorder (48000 * 30);
    deviceManager.addAudioCallback (&recorder);
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    const auto silentDevice = [&] { return watch.findSilentDevice (now()); };
    const auto framesAfter = [&] (int frames) { const auto target = recorder.frames.load() + frames;
                                                return waitFor ([&] { return recorder.frames.load() >= target; }, 5.0); };

    EXPECT_TRUE (framesAfter (12000)) << "the fed device delivered nothing";
    EXPECT_TRUE (silentDevice().isEmpty());

    // The feeder leaves: silent blocks come on at the device's pace, and nothing is said.
    jack.stopFeeding();
    EXPECT_TRUE (framesAfter (24000)) << "no block came once the feeder left";
    const auto end = recorder.frames.load();
    const auto& samples = recorder.channels[0];
    EXPECT_TRUE (std::all_of (samples.begin() + end - 12000, samples.begin() + end, [] (float x) { return x == 0.0f; }))
        << "no silence came after the feeder left";
    EXPECT_TRUE (silentDevice().isEmpty()) << "silence was said as no audio";

    // The server stands still: said within the watch's time, the input named as the side that waits.
    jack.suspendServer();
    EXPECT_TRUE (waitFor ([&] { return silentDevice() == juce::StringArray { "Paced" }; }, 10.0))
        << "a stalled server was not said";
    EXPECT_EQ (platform::findStalledSide (*device), platform::StalledSide::input);

    // It goes on: the blocks come again, and the watch says nothing.
    jack.resumeServer();
    EXPECT_TRUE (framesAfter (4800)) << "no block came once the server went on";
    EXPECT_TRUE (waitFor ([&] { return silentDevice().isEmpty(); }, 2.0));

    // It ends: said the same way.
    jack.endServer();
    EXPECT_TRUE (waitFor ([&] { return silentDevice() == juce::StringArray { "Paced" }; }, 10.0))
        << "an ended server was not said";

    deviceManager.removeAudioCallback (&recorder);
    EXPECT_TRUE (choose (deviceManager, "Quiet").isEmpty());
    deviceManager.closeAudioDevice();
}

// Pendrel's application on the paced device as the home's default: while it is fed nothing is said; a server that
// stands still is said in a NO AUDIO box naming the device and held in the status, and once it goes on the status
// takes its usual word again.
TEST (PacedCaptureDevice, PendrelSaysAStalledServerAndItsReturn)
{
    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
        GTEST_SKIP() << why;

    PendrelOnPacedDevice pendrel (2048, rampSample);
    auto& jack = pendrel.jack;
    auto& shell = pendrel.shell;
    auto& environment = pendrel.environment;
    ASSERT_TRUE (jack.getError().isEmpty()) << jack.getError();
    auto& editor = *shell.editor;
    ASSERT_NE (shell.deviceManager().getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (shell.deviceManager().getAudioDeviceSetup().inputDeviceName, "Paced");

    const auto noAudioBoxes = [&] { return environment.countMessageBoxes ("NO AUDIO"); };
    const auto statusSaysNoAudio = [&] { editor.updateControlState(); return editor.statusLabel.getText().startsWith ("NO AUDIO"); };
    const auto tickUntil = [&] (const std::function<bool()>& condition, double seconds)
    {
        return tickInRealTimeUntil (editor, environment, condition, seconds);
    };

    // Fed: nothing said past the watch's time.
    EXPECT_FALSE (tickUntil ([&] { return noAudioBoxes() > 0 || statusSaysNoAudio(); }, 4.0)) << "a fed device was said";

    jack.suspendServer();
    ASSERT_TRUE (tickUntil ([&] { return noAudioBoxes() > 0; }, 10.0)) << "a stalled server was not said";
    EXPECT_EQ (environment.messageBoxes.back().message,
               "The audio device \"Paced\" delivers no audio.\nChoose another device in SETTINGS.");
    EXPECT_TRUE (statusSaysNoAudio());

    jack.resumeServer();
    EXPECT_TRUE (tickUntil ([&] { return ! statusSaysNoAudio(); }, 5.0)) << "the server's return was not said";
    EXPECT_EQ (noAudioBoxes(), 1);
}

// A callback made late once inside a take, long past what the device's buffer holds: the device overruns and reports
// it, so the take is dropped, counted and said in Pendrel's TAKE DROPPED box naming the device; the hits after it are
// taken.
TEST (PacedCaptureDevice, PendrelDropsATakeTheDeviceOverranInAndSaysIt)
{
    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // A decaying 200 Hz hit at the start of every second, silence between.
    const auto hits = [] (std::int64_t frame, int channel)
    {
        const auto t = (double) (frame % 48000) / 48000.0;
        return channel == 0 && t < 0.4 ? (float) (0.6 * std::exp (-t / 0.03) * std::sin (juce::MathConstants<double>::twoPi * 200.0 * t))
                                        : 0.0f;
    };
    PendrelOnPacedDevice pendrel (256, hits);
    auto& shell = pendrel.shell;
    auto& environment = pendrel.environment;
    ASSERT_TRUE (pendrel.jack.getError().isEmpty()) << pendrel.jack.getError();
    auto& editor = *shell.editor;
    auto& processor = standalonetest::captureProcessor();
    auto* device = shell.deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (shell.deviceManager().getAudioDeviceSetup().inputDeviceName, "Paced");

    // Beside the holder on the device's thread: once a take runs, the thread is held for half a second.
    struct LateOnce final : juce::AudioIODeviceCallback
    {
        explicit LateOnce (const std::atomic<bool>& take) : hitActive (take) {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            if (hitActive.load() && ! late.exchange (true))
                juce::Thread::sleep (500);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        const std::atomic<bool>& hitActive;
        std::atomic<bool> late { false };
    } lateOnce (processor.hitActive);

    const auto takeCount = [&] { const std::lock_guard<std::mutex> lock (processor.samplesLock);
                                 return (int) processor.capturedSamples.size(); };
    const auto tickUntil = [&] (const std::function<bool()>& condition, double seconds)
    {
        return tickInRealTimeUntil (editor, environment, condition, seconds);
    };
    const auto droppedBoxes = [&] { return environment.countMessageBoxes ("TAKE DROPPED"); };

    shell.deviceManager().addAudioCallback (&lateOnce);
    processor.slotNoiseFloorLearned[0].store (true);
    editor.listenButton.setToggleState (true, juce::dontSendNotification);
    editor.handleListenClicked();
    ASSERT_TRUE (processor.captureArmed.load());

    ASSERT_TRUE (tickUntil ([&] { return droppedBoxes() > 0; }, 10.0))
        << "nothing said; the device reported " << platform::countInputLosses (*device) << " losses, late: "
        << (int) lateOnce.late.load();
    EXPECT_GE (platform::countInputLosses (*device), 1u);
    EXPECT_EQ (takeCount(), 0) << "the take the device overran in was kept";
    EXPECT_EQ (environment.messageBoxes.back().message,
               "The audio device \"Paced\" lost audio during a take: the take was dropped.\n"
               "Choose a larger Buffer size in SETTINGS.");

    // The hits that follow, a second apart, are taken.
    EXPECT_TRUE (tickUntil ([&] { return takeCount() >= 2; }, 10.0)) << takeCount() << " taken";
    shell.deviceManager().removeAudioCallback (&lateOnce);
}

// A machine whose sound server does not run: the device ALSA lists for it opens nothing. Pendrel's start says so,
// naming the device, and LEARN says it again instead of waiting for good.
TEST (CaptureApplicationShell, ADeviceWhoseServerDoesNotRunIsSaidAtTheStartAndAtLearn)
{
    if (const auto why = fixtures::JackDummyDevice::whyUnavailable(); why.isNotEmpty())
        GTEST_SKIP() << why;

    fixtures::JackDummyDevice jack (48000, 1024, 2, [] (std::int64_t, int) { return 0.0f; });
    ASSERT_TRUE (jack.getError().isEmpty()) << jack.getError();
    jack.endServer();
    standalonetest::ApplicationWithEditor shell ({}, [&] (const juce::File& home)
    {
        home.getChildFile (".asoundrc").replaceWithText (jack.describeAlsaDevice ("!default", "Server gone"));
    });
    FakeEditorEnvironment environment;
    auto& editor = *shell.editor;
    ASSERT_EQ (shell.deviceManager().getCurrentAudioDevice(), nullptr);

    const auto noAudioBoxes = [&] { return environment.countMessageBoxes ("NO AUDIO"); };
    const juce::String said ("The audio device \"Server gone\" does not open.\nChoose another device in SETTINGS.");

    // The first device check, about 480 ms in.
    for (int tick = 0; tick < 31 && noAudioBoxes() == 0; ++tick)
        editor.timerCallback();

    ASSERT_EQ (noAudioBoxes(), 1);
    EXPECT_EQ (environment.messageBoxes.back().message, said);
    editor.updateControlState();
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("NO AUDIO"));

    editor.requestNoiseFloorLearn();
    ASSERT_EQ (noAudioBoxes(), 2);
    EXPECT_EQ (environment.messageBoxes.back().message, said);
    EXPECT_EQ (standalonetest::captureProcessor().pendingNoiseFloorLearnRequest.load(), -1);
}
