/*
 * Tests how the processor sorts a requested list of sample files into accepted, duplicate,
 * unsupported, unreadable, too long and too large, and how it builds one user-facing message from
 * those counts. The SampleValidation fixture writes every file it needs once per test program into
 * a shared temporary folder. Each test gets a fresh processor prepared at 96 kHz, because decoded
 * sizes are measured at the engine rate and not at the file's own rate. The MatrixLoadValidation
 * fixture covers the extra pass that validateSampleFilesForMatrixLoad runs on the accepted files:
 * tag ranges, layer and round-robin counts, duplicate targets and the sixty-sample cap. In manual
 * mode the cap is the only check.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Processor = NewProjectAudioProcessor;
    using Report = Processor::SampleLoadReport;

    // 4410 frames at 44.1 kHz is 0.1 s of audio, far under both limits. Held at 96 kHz it becomes
    // 4410 × 96000 / 44100 = 9600 frames, the figure the decoded-size test uses.
    juce::AudioBuffer<float> shortHit (int channels = 1, int length = 4410)
    {
        return fixtures::makeDecayingNoiseBurst (channels, length, 44100.0, 0.8f, 0.02);
    }

    // Every file a validation case refers to, generated once per test program.
    class SampleValidation : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // Created once for the suite rather than per test, so the dozens of files are written
            // a single time. The static pointer outlives every fixture object, and gtest calls
            // this before the suite's first test.
            folder = std::make_unique<fixtures::TempFolder>();
            const auto& f = *folder;

            // ASSERT_TRUE inside a void function returns from it on failure, so a failed write
            // stops every file after it from being created.
            ASSERT_TRUE (fixtures::writeWav (f / "kick.wav", shortHit(), 44100.0, 16));
            // Upper-case name and extension: the extension check must ignore case, as the
            // KICK2.WAV row expects.
            ASSERT_TRUE (fixtures::writeWav (f / "KICK2.WAV", shortHit (2), 48000.0, 24));
            // .wav, .aif, .aiff, .flac and .mp3 are the extensions the first table accepts. The
            // .ogg file below is written as real audio but is still reported as unsupported.
            ASSERT_TRUE (fixtures::writeAudioFile (f / "snare.aif", shortHit (2), 44100.0, 16));
            ASSERT_TRUE (fixtures::writeAudioFile (f / "tom.aiff", shortHit(), 96000.0, 24));
            ASSERT_TRUE (fixtures::writeAudioFile (f / "hat.flac", shortHit (2), 44100.0, 16));
            ASSERT_TRUE (fixtures::writeSilentMp3 (f / "ride.mp3", 20));
            ASSERT_TRUE (fixtures::writeAudioFile (f / "loop.ogg", shortHit (2), 44100.0, 16));
            // A text file under an extension the validator refuses outright, so it counts as
            // unsupported and not as unreadable.
            ASSERT_TRUE ((f / "notes.txt").replaceWithText ("not audio"));
            // Supported extensions over content no reader accepts must come out as unreadable. The
            // validator therefore opens the file rather than judging by its extension alone.
            ASSERT_TRUE ((f / "fake.wav").replaceWithText ("This is a text file with an audio extension."));
            ASSERT_TRUE ((f / "fake.mp3").replaceWithText ("This is a text file with an audio extension."));
            // A zero-byte file, and a directory named like a sample, both pass the extension test.
            // Both must then fail as unreadable.
            ASSERT_TRUE ((f / "empty.wav").create());
            ASSERT_TRUE ((f / "folder.wav").createDirectory());

            juce::MemoryBlock whole;
            ASSERT_TRUE ((f / "kick.wav").loadFileAsData (whole));
            // Twenty bytes of a valid WAV give a file that is neither empty nor text, yet no
            // reader can parse it.
            ASSERT_TRUE ((f / "truncated.wav").replaceWithData (whole.getData(), 20)); // cut inside the header

            const auto silence = [] (int frames) { return fixtures::makeImpulse (1, frames, -1); };
            // 240000 frames at 8 kHz is exactly 30 s and is accepted, so the length limit is
            // inclusive. 240080 frames is 30.01 s, which the message rounds up to 00:31.
            ASSERT_TRUE (fixtures::writeWav (f / "exact30.wav", silence (240000), 8000.0, 8));
            ASSERT_TRUE (fixtures::writeWav (f / "over30.wav", silence (240080), 8000.0, 8));
            // 320000 and 720000 frames at 8 kHz are 40 s and 90 s, shown as 00:40 and 01:30 in
            // minutes and seconds.
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "long40.wav", 1, 8000, 8, 320000));
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "long90.wav", 1, 8000, 8, 720000));

            // Eight channels at 96 kHz: 1638400 frames are exactly 13107200 samples (50 MB decoded).
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "exact50.wav", 8, 96000, 16, 1638400));
            // One frame more than exact50 adds 8 × 4 = 32 bytes. 52428832 bytes is 50.00003 MB,
            // printed as 50 yet refused, so the limit compares bytes and not the printed figure.
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "over50.wav", 8, 96000, 16, 1638401));
            // 2080000 frames × 8 channels × 4 bytes = 66560000 bytes, which is 63.4765625 MB at
            // 1048576 bytes per MB and prints to six significant digits as 63.4766.
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "big63.wav", 8, 96000, 16, 2080000));
            // 2880096 frames at 96 kHz is 30.001 s, and also 92163072 bytes (about 87.9 MB)
            // decoded. The table expects only too long, so length is judged before size and each
            // file lands in one category.
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "bigAndLong.wav", 8, 96000, 16, 2880096));
            // More frames than an int holds, but only 30 s at 100 MHz: too large rather than too long.
            ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / "huge.wav", 1, 100000000, 8, 3000000000ull, true));

            // Eleven files of exactly 50 MB each: each passes alone, but together they are 550 MB,
            // over the 512 MB total of one load.
            for (int i = 0; i < 11; ++i)
                ASSERT_TRUE (fixtures::writeWavHeaderOnly (f / ("bin" + juce::String (i) + ".wav"), 8, 96000, 16, 1638400));
        }

        // Releases the shared folder after the suite's last test, so its files are not reused by
        // another program run.
        static void TearDownTestSuite() { folder.reset(); }

        // Files are sized at the rate they are held at: the engine runs at the rate of the large fixtures.
        void SetUp() override { processor.prepareToPlay (96000.0, 512); }

        // Joins bare names onto the shared folder in the given order, duplicates included, so a
        // case can list one file twice.
        static juce::Array<juce::File> files (std::initializer_list<const char*> names)
        {
            juce::Array<juce::File> result;
            for (const auto* name : names)
                result.add (*folder / name);
            return result;
        }

        // Static inline so every test of the suite shares it without an out-of-class definition.
        // It is null before SetUpTestSuite and after TearDownTestSuite.
        static inline std::unique_ptr<fixtures::TempFolder> folder;
        // A new processor per test, because gtest builds a new fixture object for each test. The
        // rate set in SetUp therefore always holds at a test's start.
        Processor processor;
    };

    // Expected counts in the order expectCounts compares them. The aggregate initialisers in the
    // case table depend on this field order.
    struct Counts
    {
        int requested, skipped, duplicates, unsupported, unreadable, tooLong, tooLarge, valid;
    };

    // Uses EXPECT rather than ASSERT, so every mismatched count of a case is reported, each tagged
    // with that case's file list.
    void expectCounts (const Report& r, const Counts& c, const std::string& label)
    {
        EXPECT_EQ (r.requestedCount, c.requested) << label;
        EXPECT_EQ (r.skippedCount, c.skipped) << label;
        EXPECT_EQ (r.duplicateCount, c.duplicates) << label;
        EXPECT_EQ (r.unsupportedCount, c.unsupported) << label;
        EXPECT_EQ (r.unreadableCount, c.unreadable) << label;
        EXPECT_EQ (r.tooLongCount, c.tooLong) << label;
        EXPECT_EQ (r.tooLargeCount, c.tooLarge) << label;
        // valid is compared against the size of validFiles, because the report keeps the accepted
        // files themselves rather than a count of them.
        EXPECT_EQ (r.validFiles.size(), c.valid) << label;
    }
}

// Skipped excludes duplicates: two copies of notes.txt give one skipped and one duplicate. With
// one skip and nothing accepted, the message names the file and its reason. With several skips and
// nothing accepted, it totals them. With some files accepted, it leads with Ready and lists the
// skips in the order too long, too large, unreadable, unsupported, singular or plural per count.
TEST_F (SampleValidation, ReportsCountsAndMessagesForEachKindOfInput)
{
    const struct Case
    {
        std::initializer_list<const char*> names;
        Counts counts;
        const char* message;
    } cases[] {
        { {}, { 0, 0, 0, 0, 0, 0, 0, 0 }, "No supported sample files." },
        { { "kick.wav" }, { 1, 0, 0, 0, 0, 0, 0, 1 }, "Ready: 1 file." },
        { { "kick.wav", "kick.wav" }, { 2, 0, 1, 0, 0, 0, 0, 1 }, "Ready: 1 file." },
        { { "KICK2.WAV" }, { 1, 0, 0, 0, 0, 0, 0, 1 }, "Ready: 1 file." },
        { { "kick.wav", "KICK2.WAV", "snare.aif", "tom.aiff", "hat.flac", "ride.mp3" },
          { 6, 0, 0, 0, 0, 0, 0, 6 }, "Ready: 6 files." },
        { { "loop.ogg" }, { 1, 1, 0, 1, 0, 0, 0, 0 }, "Skipped: \"loop.ogg\" is not a supported sample file." },
        { { "notes.txt" }, { 1, 1, 0, 1, 0, 0, 0, 0 }, "Skipped: \"notes.txt\" is not a supported sample file." },
        { { "notes.txt", "notes.txt" }, { 2, 1, 1, 1, 0, 0, 0, 0 },
          "Skipped: \"notes.txt\" is not a supported sample file." },
        { { "folder.wav" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"folder.wav\" could not be read." },
        { { "missing.wav" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"missing.wav\" could not be read." },
        { { "fake.wav" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"fake.wav\" could not be read." },
        { { "fake.mp3" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"fake.mp3\" could not be read." },
        { { "empty.wav" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"empty.wav\" could not be read." },
        { { "truncated.wav" }, { 1, 1, 0, 0, 1, 0, 0, 0 }, "Skipped: \"truncated.wav\" could not be read." },
        { { "exact30.wav" }, { 1, 0, 0, 0, 0, 0, 0, 1 }, "Ready: 1 file." },
        { { "over30.wav" }, { 1, 1, 0, 0, 0, 1, 0, 0 }, "Skipped: \"over30.wav\" is 00:31. Max 00:30." },
        { { "long40.wav" }, { 1, 1, 0, 0, 0, 1, 0, 0 }, "Skipped: \"long40.wav\" is 00:40. Max 00:30." },
        { { "long90.wav" }, { 1, 1, 0, 0, 0, 1, 0, 0 }, "Skipped: \"long90.wav\" is 01:30. Max 00:30." },
        { { "exact50.wav" }, { 1, 0, 0, 0, 0, 0, 0, 1 }, "Ready: 1 file." },
        { { "over50.wav" }, { 1, 1, 0, 0, 0, 0, 1, 0 }, "Skipped: \"over50.wav\" is 50 MB decoded. Max 50 MB." },
        { { "big63.wav" }, { 1, 1, 0, 0, 0, 0, 1, 0 }, "Skipped: \"big63.wav\" is 63.4766 MB decoded. Max 50 MB." },
        { { "bigAndLong.wav" }, { 1, 1, 0, 0, 0, 1, 0, 0 }, "Skipped: \"bigAndLong.wav\" is 00:31. Max 00:30." },
        { { "huge.wav" }, { 1, 1, 0, 0, 0, 0, 1, 0 }, "Skipped: \"huge.wav\" is too large to load." },
        { { "kick.wav", "snare.aif", "tom.aiff", "hat.flac", "fake.wav" }, { 5, 1, 0, 0, 1, 0, 0, 4 },
          "Ready: 4 files. Skipped 1 file unreadable." },
        { { "kick.wav", "over30.wav", "over50.wav", "empty.wav", "loop.ogg", "notes.txt", "kick.wav" },
          { 7, 5, 1, 2, 1, 1, 1, 1 },
          "Ready: 1 file. Skipped 1 file too long, 1 file too large, 1 file unreadable, 2 files unsupported." },
        { { "over30.wav", "notes.txt", "loop.ogg" }, { 3, 3, 0, 2, 0, 1, 0, 0 },
          "Skipped 3 files. 1 file too long, 2 files unsupported." },
        { { "fake.wav", "loop.ogg" }, { 2, 2, 0, 1, 1, 0, 0, 0 },
          "Skipped 2 files. 1 file unreadable, 1 file unsupported." },
        { { "empty.wav", "folder.wav", "missing.wav" }, { 3, 3, 0, 0, 3, 0, 0, 0 },
          "Skipped 3 files. 3 files unreadable." },
    };

    // One processor validates every row in turn, so a row's result must not depend on the lists
    // validated before it.
    for (const auto& c : cases)
    {
        // The comma-joined names label each failure, so a failing row can be found in the table.
        const auto label = juce::StringArray (c.names.begin(), (int) c.names.size()).joinIntoString (", ").toStdString();
        const auto report = processor.validateSampleFilesForLoad (files (c.names));
        expectCounts (report, c.counts, label);
        EXPECT_EQ (report.message, juce::String (c.message)) << label;
        // binTooLarge and matrixFitFailed come from the total-size and matrix checks. No row here
        // reaches either, so both must stay false.
        EXPECT_FALSE (report.binTooLarge) << label;
        EXPECT_FALSE (report.matrixFitFailed) << label;
    }
}

TEST_F (SampleValidation, AcceptedFilesKeepInputOrderAndAddUpTheirDecodedSize)
{
    // A path given twice is one file.
    auto list = files ({ "hat.flac", "kick.wav", "exact50.wav" });
    // A path given again is dropped where it repeats, and the accepted files keep the order of
    // their first appearance.
    list.add (*folder / "kick.wav");
    list.add (*folder / "hat.flac");

    const auto report = processor.validateSampleFilesForLoad (list);
    EXPECT_EQ (report.validFiles, files ({ "hat.flac", "kick.wav", "exact50.wav" }));
    EXPECT_EQ (report.duplicateCount, 2);
    EXPECT_EQ (report.skippedCount, 0);
    // hat.flac is 2 channels × 9600 frames × 4 bytes = 76800 and kick.wav is 9600 × 4 = 38400.
    // With exact50's 52428800 the total is 52544000. Sizing at the file's own rate would use 4410
    // frames instead of 9600.
    EXPECT_EQ (report.totalDecodedBytes, 9600 * 2 * 4 + 9600 * 4 + 52428800); // the 44.1 kHz files held at 96 kHz
    EXPECT_EQ (report.message, "Ready: 3 files.");
}

// A total over the per-load limit is reported through a flag and a message only. The accepted list
// and the skip count are left as they were.
TEST_F (SampleValidation, TotalAboveTheSetLimitIsReportedAndKeepsTheFiles)
{
    juce::Array<juce::File> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.add (*folder / ("bin" + juce::String (i) + ".wav"));

    const auto report = processor.validateSampleFilesForLoad (eleven);
    EXPECT_TRUE (report.binTooLarge);
    // 11 × 52428800 = 576716800 bytes, which is 550 MB at 1048576 bytes per MB, against a 512 MB
    // limit.
    EXPECT_EQ (report.totalDecodedBytes, 11ll * 52428800);
    EXPECT_EQ (report.validFiles.size(), 11);
    EXPECT_EQ (report.skippedCount, 0);
    EXPECT_EQ (report.message, "BIN too large: 550 MB decoded. Max 512 MB.");

    // Ten files are exactly 500 MB: within the limit.
    eleven.removeLast();
    // Ten files total 524288000 bytes, exactly 500 MB, under 512 MB.
    const auto ten = processor.validateSampleFilesForLoad (eleven);
    EXPECT_FALSE (ten.binTooLarge);
    EXPECT_EQ (ten.message, "Ready: 10 files.");
}

// The same file gets a different decoded size as the engine rate changes, so the rate given to
// prepareToPlay must be in effect before validation runs.
TEST_F (SampleValidation, FilesAreSizedAtTheEngineRateTheyAreHeldAt)
{
    // Thirty frames of eight channels at 1 Hz: under a kilobyte on disk, 30 s long, tens of megabytes once held.
    fixtures::TempFolder local;
    juce::Array<juce::File> tiny;
    for (int i = 0; i < 13; ++i)
    {
        tiny.add (local / ("tiny" + juce::String (i) + ".wav"));
        // Eight channels of 30 frames at 1 Hz: exactly 30 s long, so only a size limit can refuse
        // it.
        ASSERT_TRUE (fixtures::writeWav (tiny.getLast(), fixtures::makeImpulse (8, 30, 0, 0.5f), 1.0, 16));
        ASSERT_LT (tiny.getLast().getSize(), 1024);
    }

    // At 96 kHz each file would hold 30 x 96000 x 8 samples: over the per-file limit.
    auto report = processor.validateSampleFilesForLoad ({ tiny[0] });
    // 30 s × 96000 × 8 channels × 4 bytes = 92160000 bytes, or 87.890625 MB, which prints to six
    // significant digits below.
    EXPECT_EQ (report.tooLargeCount, 1);
    EXPECT_EQ (report.message, "Skipped: \"tiny0.wav\" is 87.8906 MB decoded. Max 50 MB.");

    // At 44.1 kHz each one fits, but thirteen of them are over the limit of a load.
    processor.prepareToPlay (44100.0, 512);
    // At 44.1 kHz one file is 30 × 44100 × 8 × 4 = 42336000 bytes, about 40.4 MB, under the 50 MB
    // per-file limit.
    report = processor.validateSampleFilesForLoad ({ tiny[0] });
    EXPECT_EQ (report.totalDecodedBytes, 30ll * 44100 * 8 * 4);
    EXPECT_EQ (report.message, "Ready: 1 file.");

    report = processor.validateSampleFilesForLoad (tiny);
    // Thirteen files are 550368000 bytes, 524.872 MB, over 512. Twelve would be about 484.5 MB and
    // pass.
    EXPECT_EQ (report.totalDecodedBytes, 13ll * 30 * 44100 * 8 * 4);
    EXPECT_TRUE (report.binTooLarge);
    EXPECT_EQ (report.message, "BIN too large: 524.872 MB decoded. Max 512 MB.");
}

// Each special file must be refused by its type before anything opens it. If a reader opened the
// FIFO, the call would block waiting for a writer and the test would not return.
TEST_F (SampleValidation, PipesAndDevicesAreNotOpened)
{
    // Opening a pipe for reading would wait for a writer: it must be refused before any reader sees it.
    fixtures::TempFolder local;
    const auto pipe = local / "pipe.wav";
    // mkfifo makes a named pipe with owner read and write. The .wav extension gets it past the
    // extension check, so only the file-type test can stop it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // /dev/null reads as empty and /dev/zero never ends. Both are character devices and must be
    // refused as unreadable, like the pipe.
    for (const auto& file : { pipe, juce::File ("/dev/null"), juce::File ("/dev/zero") })
    {
        const auto report = processor.validateSampleFilesForLoad ({ file });
        EXPECT_EQ (report.unreadableCount, 1) << file.getFullPathName();
        EXPECT_EQ (report.message, "Skipped: \"" + file.getFileName() + "\" could not be read.");
    }

    juce::String message;
    // The preview path applies the same refusal and reports it through the optional message
    // pointer.
    EXPECT_FALSE (processor.previewSampleFile (pipe, &message));
    EXPECT_EQ (message, "Skipped: \"pipe.wav\" could not be read.");
}

TEST_F (SampleValidation, UnreadableWithoutPermissionIsSkipped)
{
    // Root is not held to the owner's permission bits, so the file would still open and the test
    // would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";

    fixtures::TempFolder local;
    const auto locked = local / "locked.wav";
    ASSERT_TRUE (fixtures::writeWav (locked, shortHit(), 44100.0));
    // Mode 0 clears every permission bit, so opening the file for reading fails for any other
    // user.
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    const auto report = processor.validateSampleFilesForLoad ({ locked });
    EXPECT_EQ (report.unreadableCount, 1);
    EXPECT_EQ (report.message, "Skipped: \"locked.wav\" could not be read.");
}

namespace
{
    // Tagged names for the matrix check; the audio does not matter.
    class MatrixLoadValidation : public ::testing::Test
    {
    protected:
        // Writes each name as a 64-frame mono file in the fixture's folder, only the first time
        // that name is asked for. Later cases reuse the file, and only the tags in the names
        // matter to the checks.
        juce::Array<juce::File> tagged (const juce::StringArray& names)
        {
            juce::Array<juce::File> result;
            for (const auto& name : names)
            {
                const auto file = folder / (name + ".wav");
                if (! file.existsAsFile())
                {
                    EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeImpulse (1, 64, 0, 0.5f), 44100.0, 16));
                }
                result.add (file);
            }
            return result;
        }

        // Toggles the active slot's mode and asserts that it became manual. It therefore relies on
        // the slot starting in automatic mode, and a second call on the same processor would
        // toggle it back and fail the assertion.
        void setActiveSlotManual()
        {
            processor.toggleMatrixMappingMode (processor.activeSlot.load());
            ASSERT_EQ (processor.getMatrixMode (processor.activeSlot.load()), Processor::MatrixMappingMode::manual);
        }

        // Each test gets its own folder and processor, so a manual mode set in one test does not
        // reach another.
        fixtures::TempFolder folder;
        Processor processor;
    };

    // Replaces '#' with each integer from first to last inclusive, so numbered ("hit_v#", 0, 12)
    // yields 13 names, hit_v0 to hit_v12.
    juce::StringArray numbered (const juce::String& pattern, int first, int last)
    {
        juce::StringArray names;
        for (int i = first; i <= last; ++i)
            names.add (pattern.replace ("#", juce::String (i)));
        return names;
    }
}

// Automatic placement reads V and RR tags from names, and one untagged file in the list turns
// every tag check off. Velocity must be V1–V12 and round robin RR1–RR5. V0 is accepted as a tag
// yet counts as a layer, so v0..v12 is 13 layers, one over twelve. Files that share a velocity
// without an RR tag fill that layer's round robins, so six V4 files exceed five.
TEST_F (MatrixLoadValidation, TagsMustFitTheMatrixInAutomaticMode)
{
    // Within one file velocity is checked first, so a_v14_rr6 reports the velocity error, while
    // across files the first offending one sets the message.
    const struct { juce::StringArray names; const char* refusal; } cases[] {
        { { "kick_v1", "kick_v2", "kick" }, nullptr }, // one untagged file: placed by loudness, no tag checks
        { { "kick_v13", "kick_rr9", "kick" }, nullptr },
        { { "a_v3", "b_v7", "c_v10" }, nullptr },
        { numbered ("hit_v1_rr#", 1, 5), nullptr },
        { { "a_v13" }, "Velocity tag out of range. Use V1-V12." },
        { { "a_v2_rr1", "a_v4_rr6" }, "Round-robin tag out of range. Use RR1-RR5." },
        { { "a_v2_rr6", "a_v14" }, "Round-robin tag out of range. Use RR1-RR5." }, // the first offending file decides
        { { "a_v14_rr6" }, "Velocity tag out of range. Use V1-V12." },
        { numbered ("hit_v#", 0, 12), "Too many velocity layers. Maximum 12." },
        { { "a_v1_rr1", "b_v1_rr1" }, "Duplicate target: V1 RR1." },
        { { "a_v0_rr2", "b_v0_rr2" }, "Duplicate target: V0 RR2." },
        { [] { auto n = numbered ("hit_v1_rr#", 1, 5); n.add ("extra_v1"); return n; }(),
          "Too many round robins for V1. Maximum 5." },
        { numbered ("tom#_v4", 1, 6), "Too many round robins for V4. Maximum 5." },
        { { "a_v0", "b_v0", "c_v0", "d_v0", "e_v0", "f_v0" }, "Too many round robins for V0. Maximum 5." },
    };

    for (const auto& c : cases)
    {
        const auto label = c.names.joinIntoString (", ").toStdString();
        const auto report = processor.validateSampleFilesForMatrixLoad (tagged (c.names));
        // Refusing the fit drops no file: validFiles still holds every name, and only the flag and
        // the message change.
        EXPECT_EQ (report.validFiles.size(), c.names.size()) << label;
        EXPECT_EQ (report.matrixFitFailed, c.refusal != nullptr) << label;
        // Without a refusal the message is the plain Ready count, singular for one file.
        EXPECT_EQ (report.message, c.refusal != nullptr ? juce::String (c.refusal)
                                                        : "Ready: " + juce::String (c.names.size())
                                                              + (c.names.size() == 1 ? " file." : " files."))
            << label;
    }
}

TEST_F (MatrixLoadValidation, ManualModeChecksOnlyTheCount)
{
    setActiveSlotManual();
    // Fifteen velocity tags v0..v14 would fail the automatic checks twice over, but in manual mode
    // only the count is checked, so all fifteen are accepted.
    const auto report = processor.validateSampleFilesForMatrixLoad (tagged (numbered ("hit_v#", 0, 14)));
    EXPECT_FALSE (report.matrixFitFailed);
    EXPECT_EQ (report.message, "Ready: 15 files.");

    // The mode of the active slot decides.
    processor.setActiveSlot (2);
    // Slot 2 was never toggled and is still automatic, so v13 and v14 fall outside V1–V12 and the
    // same list now fails.
    EXPECT_TRUE (processor.validateSampleFilesForMatrixLoad (tagged (numbered ("hit_v#", 0, 14))).matrixFitFailed);
}

// The cap of sixty counts accepted files only, and it applies in both modes.
TEST_F (MatrixLoadValidation, MoreThanSixtyAcceptedFilesAreRefusedInEitherMode)
{
    // loop1..loop61 carry no tags, so in automatic mode the tag checks are off and only the cap
    // can refuse them.
    const auto sixtyOne = tagged (numbered ("loop#", 1, 61));
    auto withUnreadable = sixtyOne;
    withUnreadable.removeLast();
    withUnreadable.add (folder / "missing.wav");

    // The fixture's processor is reused across both passes: the first runs in automatic mode, then
    // setActiveSlotManual toggles it once for the second.
    for (const auto manual : { false, true })
    {
        if (manual)
            setActiveSlotManual();

        const auto report = processor.validateSampleFilesForMatrixLoad (sixtyOne);
        EXPECT_TRUE (report.matrixFitFailed) << manual;
        EXPECT_EQ (report.message, "BIN full. Maximum 60 samples.") << manual;
        // All sixty-one accepted files are still listed despite the refusal.
        EXPECT_EQ (report.validFiles.size(), 61) << manual;

        // Sixty accepted files and one refused: the count of accepted files decides.
        const auto sixty = processor.validateSampleFilesForMatrixLoad (withUnreadable);
        EXPECT_FALSE (sixty.matrixFitFailed) << manual;
        EXPECT_EQ (sixty.message, "Ready: 60 files. Skipped 1 file unreadable.") << manual;
    }
}

TEST_F (MatrixLoadValidation, LoadRefusalsComeFirst)
{
    // Nothing accepted: the plain report, without a fit check.
    const auto none = processor.validateSampleFilesForMatrixLoad ({ folder / "missing_v14.wav" });
    // missing_v14 holds an out-of-range tag, yet no fit refusal appears, so the fit check runs
    // only when something was accepted.
    EXPECT_FALSE (none.matrixFitFailed);
    EXPECT_EQ (none.message, "Skipped: \"missing_v14.wav\" could not be read.");

    // An empty request gives the same empty-list message as the first table, again without a fit
    // refusal.
    const auto empty = processor.validateSampleFilesForMatrixLoad ({});
    EXPECT_FALSE (empty.matrixFitFailed);
    EXPECT_EQ (empty.message, "No supported sample files.");
}
