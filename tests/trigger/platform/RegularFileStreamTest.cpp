#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "platform/RegularFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Runs `call` on another thread; a call still running after a few seconds is blocked in an open, and the
    // pipe gets a writer so that it returns and the test can end.
    template <typename Call>
    bool returnsWithoutBlocking (const juce::File& pipe, Call&& call)
    {
        auto result = std::async (std::launch::async, std::forward<Call> (call));
        if (result.wait_for (std::chrono::seconds (5)) == std::future_status::ready)
            return true;

        const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        result.wait();
        if (writer >= 0)
            ::close (writer);
        return false;
    }

    class RegularFileStream : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        }

        fixtures::TempFolder folder;
        const juce::File pipe = folder / "kick.wav";
    };
}

TEST_F (RegularFileStream, ReadsARegularFileThroughItsDescriptor)
{
    const auto file = folder / "bytes.bin";
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    const auto stream = VastrinFiles::openRegularFile (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), 10);

    char bytes[16] {};
    EXPECT_EQ (stream->read (bytes, 4), 4);
    EXPECT_EQ (std::string (bytes, 4), "0123");
    EXPECT_TRUE (stream->setPosition (8));
    EXPECT_EQ (stream->read (bytes, 16), 2);
    EXPECT_EQ (std::string (bytes, 2), "89");
    EXPECT_TRUE (stream->isExhausted());

    // The descriptor stays on the file it opened, even when the name is taken by something else.
    ASSERT_TRUE (stream->setPosition (0));
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (stream->read (bytes, 10), 10);
    EXPECT_EQ (std::string (bytes, 10), "0123456789");
}

TEST_F (RegularFileStream, RefusesPipesDevicesFoldersAndMissingPathsWithoutBlocking)
{
    for (const auto& target : { pipe, juce::File ("/dev/zero"), juce::File ("/dev/null"), folder.get(),
                                folder / "missing.wav", juce::File() })
    {
        bool refused = false;
        EXPECT_TRUE (returnsWithoutBlocking (pipe, [&] { refused = VastrinFiles::openRegularFile (target) == nullptr; }))
            << target.getFullPathName();
        EXPECT_TRUE (refused) << target.getFullPathName();
    }
}

TEST_F (RegularFileStream, TheDecoderOpensAPipeWithASampleNameWithoutBlocking)
{
    // The pipe took the name of a sample after every earlier check: the decoder's own open must not wait.
    Processor processor;
    bool decoded = true;
    EXPECT_TRUE (returnsWithoutBlocking (pipe, [&]
    {
        Processor::SampleDecodingContext context (false, true, 48000.0);
        decoded = processor.decodeSampleFile (context, pipe);
    }));
    EXPECT_FALSE (decoded);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_TRUE (returnsWithoutBlocking (pipe, [&] { decoded = Processor::createSampleFileReader (formats, pipe) != nullptr; }));
    EXPECT_FALSE (decoded);
}

TEST_F (RegularFileStream, ReadersOfEveryFormatWorkOverTheDescriptor)
{
    const auto hit = fixtures::makeDecayingNoiseBurst (2, 4410, 44100.0, 0.7f, 0.01);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto* name : { "a.wav", "b.aiff", "c.flac", "d.WAV" })
    {
        const auto file = folder / name;
        ASSERT_TRUE (fixtures::writeAudioFile (file, hit, 44100.0, 24)) << name;

        const auto reader = Processor::createSampleFileReader (formats, file);
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->lengthInSamples, 4410) << name;
        EXPECT_EQ (reader->numChannels, 2u) << name;

        juce::AudioBuffer<float> read (2, 4410);
        ASSERT_TRUE (reader->read (&read, 0, 4410, 0, true, true)) << name;
        EXPECT_NEAR (read.getMagnitude (0, 4410), 0.7f, 1.0e-3f) << name;
    }

    // A file whose extension no format claims is not read, whatever it holds.
    const auto renamed = folder / "e.txt";
    ASSERT_TRUE ((folder / "a.wav").copyFileTo (renamed));
    EXPECT_EQ (Processor::createSampleFileReader (formats, renamed), nullptr);
}
