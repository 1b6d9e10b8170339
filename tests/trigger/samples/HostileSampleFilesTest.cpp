#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "StateTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// Sample files made by a hostile user, loaded by the editor's call and restored from a saved state: each is
// refused with its reason or loads with finite audio, the report accounts for every file, nothing held is
// larger than the limits, and the engine's output stays finite.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using Report = Processor::SampleLoadReport;

    constexpr double engineRate = 96000.0;

    enum class Outcome { loads, unreadable, tooLarge };

    struct HostileFile
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        Outcome outcome;
        const char* message; // of a load of this file alone
    };

    // A float WAV of a decaying hit with one sample replaced.
    bool floatWavWith (const juce::File& file, float value)
    {
        auto audio = fixtures::makeDecayingNoiseBurst (2, 9600, engineRate, 0.5f, 0.02);
        audio.setSample (1, 4000, value);
        return fixtures::writeWav (file, audio, engineRate, 32);
    }

    // A valid header declaring 4800 stereo frames, followed by random bytes instead of audio.
    bool garbageAfterHeader (const juce::File& file, int bitsPerSample)
    {
        if (! fixtures::writeWavHeaderOnly (file, 2, (std::uint32_t) engineRate, bitsPerSample, 4800))
            return false;

        juce::MemoryBlock garbage ((size_t) (4800 * 2 * bitsPerSample / 8));
        juce::Random random (11);
        random.fillBitsRandomly (garbage.getData(), garbage.getSize());
        return file.appendData (garbage.getData(), garbage.getSize());
    }

    bool randomBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes (8192);
        juce::Random random (5);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    const HostileFile hostileFiles[] {
        { "nan.wav", [] (const juce::File& f) { return floatWavWith (f, std::numeric_limits<float>::quiet_NaN()); },
          Outcome::unreadable, "No samples loaded." },
        { "inf.wav", [] (const juce::File& f) { return floatWavWith (f, -std::numeric_limits<float>::infinity()); },
          Outcome::unreadable, "No samples loaded." },
        { "loud.wav", [] (const juce::File& f) { return floatWavWith (f, 5000.0f); },
          Outcome::unreadable, "No samples loaded." },
        { "huge.wav", [] (const juce::File& f) { return fixtures::writeWavHeaderOnly (f, 8, 96000, 16, 1638401); },
          Outcome::tooLarge, "Skipped: \"huge.wav\" is 50 MB decoded. Max 50 MB." },
        // Half a second at 4 MHz: little once held, but 61 MB to read and check at the file's own rate.
        { "highrate.wav", [] (const juce::File& f) { return fixtures::writeWavHeaderOnly (f, 8, 4000000, 16, 2000000); },
          Outcome::tooLarge, "Skipped: \"highrate.wav\" is 61.0352 MB decoded. Max 50 MB." },
        // Under a kilobyte of eight channels at 1 Hz: 30 s long, about 88 MB once held at the engine's rate.
        { "lowrate.wav", [] (const juce::File& f) { return fixtures::writeWav (f, fixtures::makeImpulse (8, 30, 0, 0.5f), 1.0, 16); },
          Outcome::tooLarge, "Skipped: \"lowrate.wav\" is 87.8906 MB decoded. Max 50 MB." },
        { "garbage-float.wav", [] (const juce::File& f) { return garbageAfterHeader (f, 32) && [&f] {
              // The header says PCM; make it say IEEE float so the random words are read as floats.
              juce::MemoryBlock data;
              if (! f.loadFileAsData (data))
                  return false;
              static_cast<char*> (data.getData())[20] = 3;
              return f.replaceWithData (data.getData(), data.getSize()); }(); },
          Outcome::unreadable, "No samples loaded." },
        { "garbage-pcm.wav", [] (const juce::File& f) { return garbageAfterHeader (f, 16); }, Outcome::loads, "Ready: 1 file." },
        // Passes the header check, fails once decoded.
        { "random.mp3", randomBytes, Outcome::unreadable, "No samples loaded." },
        { "pipe.wav", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          Outcome::unreadable, "Skipped: \"pipe.wav\" could not be read." },
    };

    class HostileSampleFiles : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            folder = std::make_unique<fixtures::TempFolder>();
            for (const auto& hostile : hostileFiles)
                ASSERT_TRUE (hostile.make (*folder / hostile.name)) << hostile.name;
        }

        static void TearDownTestSuite() { folder.reset(); }

        void SetUp() override
        {
            ProcessorRunner::prepare (processor, engineRate, 256);
            auto* mix = processor.parameters.getParameter ("mix");
            mix->setValueNotifyingHost (mix->convertTo0to1 (0.5f));
        }

        static juce::File fileOf (const HostileFile& hostile) { return *folder / hostile.name; }

        // Every held sample is finite, within +60 dBFS and within the per-file limit.
        void expectHeldAudioIsSane (const std::string& label)
        {
            const std::lock_guard<std::mutex> lock (processor.matrixMutex);
            for (const auto& slot : processor.matrixSlots)
                for (const auto* state : { &slot.autoState, &slot.manualState })
                    for (const auto& cell : state->cells)
                    {
                        if (cell.layer == nullptr)
                            continue;
                        const auto& audio = cell.layer->audio;
                        EXPECT_LE ((std::int64_t) audio.getNumSamples() * audio.getNumChannels(),
                                   Processor::maxDecodedSamplesPerSampleFile) << label;
                        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                            for (int i = 0; i < audio.getNumSamples(); ++i)
                                if (! (std::abs (audio.getSample (channel, i)) <= Processor::maxSampleMagnitude))
                                    FAIL() << label << ": held sample " << audio.getSample (channel, i);
                        EXPECT_TRUE (std::isfinite (cell.peak) && std::isfinite (cell.rms)) << label;
                    }
        }

        // Hits through the engine: whatever it holds, the host's bus only ever sees finite samples.
        void expectFiniteOutput (const std::string& label)
        {
            juce::AudioBuffer<float> input (2, (int) engineRate);
            input.clear();
            for (int hit = 0; hit < 4; ++hit)
                fixtures::mixInto (input, fixtures::makeDecayingNoiseBurst (2, 4800, engineRate, 0.9f, 0.01, hit + 1),
                                   2000 + hit * 20000);

            const auto output = ProcessorRunner::processInBlocks (processor, input, { 256 });
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    if (! std::isfinite (output.getSample (channel, i)))
                        FAIL() << label << ": output " << output.getSample (channel, i) << " at " << i;
        }

        static inline std::unique_ptr<fixtures::TempFolder> folder;
        fixtures::ScopedTempHome home;
        Processor processor;
    };

    int countOf (const Report& report, Outcome outcome)
    {
        return outcome == Outcome::unreadable ? report.unreadableCount : report.tooLargeCount;
    }
}

TEST_F (HostileSampleFiles, EachIsRefusedWithItsReasonOrLoadsFiniteAudioThroughTheLoadingCall)
{
    for (const auto& hostile : hostileFiles)
    {
        Processor fresh;
        ProcessorRunner::prepare (fresh, engineRate, 256);

        Report report;
        const auto loaded = fresh.loadSampleSetIntoActiveSlot ({ fileOf (hostile) }, &report, folder->get().getFullPathName());
        EXPECT_EQ (loaded, hostile.outcome == Outcome::loads) << hostile.name;
        EXPECT_EQ (report.requestedCount, 1) << hostile.name;
        EXPECT_EQ (report.validFiles.size() + report.skippedCount, 1) << hostile.name;
        if (hostile.outcome != Outcome::loads)
        {
            EXPECT_EQ (countOf (report, hostile.outcome), 1) << hostile.name;
        }
        EXPECT_EQ (report.message, hostile.message) << hostile.name;
    }

    // All at once: the report accounts for every file, and the engine plays what loaded.
    juce::Array<juce::File> all;
    for (const auto& hostile : hostileFiles)
        all.add (fileOf (hostile));

    Report report;
    ASSERT_TRUE (processor.loadSampleSetIntoActiveSlot (all, &report, folder->get().getFullPathName()));
    EXPECT_EQ (report.requestedCount, all.size());
    EXPECT_EQ (report.validFiles, juce::Array<juce::File> { *folder / "garbage-pcm.wav" });
    EXPECT_EQ (report.validFiles.size() + report.skippedCount, all.size());
    const auto tooLarge = (int) std::count_if (std::begin (hostileFiles), std::end (hostileFiles),
                                               [] (const HostileFile& h) { return h.outcome == Outcome::tooLarge; });
    const auto unreadable = all.size() - 1 - tooLarge;
    EXPECT_EQ (report.tooLargeCount, tooLarge);
    EXPECT_EQ (report.unreadableCount, unreadable);
    EXPECT_EQ (report.message, "Ready: 1 file. Skipped " + juce::String (tooLarge) + " files too large, "
                                   + juce::String (unreadable) + " files unreadable.");
    expectHeldAudioIsSane ("loading call");
    expectFiniteOutput ("loading call");
}

TEST_F (HostileSampleFiles, EachIsRefusedOrLoadsFiniteAudioThroughARestoredState)
{
    juce::Array<juce::File> all;
    for (const auto& hostile : hostileFiles)
        all.add (fileOf (hostile));

    std::vector<juce::ValueTree> cells;
    for (int i = 0; i < all.size(); ++i)
        cells.push_back (statetest::cellTree (i / 5, i % 5, all[i]));
    const auto block = statetest::blockOf (statetest::manualSlotState (0, cells));
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // Every file keeps its cell; only what decodes sanely plays, the rest is a missing sample.
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& hostile = hostileFiles[i];
        const auto cell = processor.getCellInfo (0, i / 5, i % 5);
        EXPECT_TRUE (cell.occupied) << hostile.name;
        EXPECT_EQ (cell.missing, hostile.outcome != Outcome::loads) << hostile.name;
        EXPECT_EQ (cell.file, all[i]) << hostile.name;
    }

    expectHeldAudioIsSane ("restored state");
    expectFiniteOutput ("restored state");

    // A rate at which nothing more fits changes nothing of that.
    ProcessorRunner::prepare (processor, 192000.0, 256);
    expectHeldAudioIsSane ("restored state at 192 kHz");
    expectFiniteOutput ("restored state at 192 kHz");
}
