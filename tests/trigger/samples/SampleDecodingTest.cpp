/*
 * Tests how the processor decodes sample files and analyses them. First, static helpers
 * (resampling, onset search, polarity detection and short-window loudness) are checked on
 * synthetic buffers. Then decodeSampleFile is checked on files written to a temporary folder,
 * through a fixture that builds a SampleDecodingContext from trim and phase flags and the
 * processor's sampleDecodingRate. Audition tests follow previewSampleFile as it publishes a buffer
 * at the engine rate and sets previewStartPending; the next audio block turns that into
 * previewPlaying, and a preparation at another rate drops it. Limits on size, duration, format and
 * sample values refuse files, some of them with a message.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"

#include <cmath>
#include <limits>

namespace
{
    using Processor = NewProjectAudioProcessor;

    // n(t) as the analysis counts it.
    int framesFor (float seconds, float rate) { return (int) std::nearbyint (seconds * rate); }

    juce::AudioBuffer<float> ramp (int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, (float) i * (channel == 0 ? 1.0f : -2.0f));
        return buffer;
    }

    // A drum-like hit: `leadIn` frames of noise at `noiseLevel` (0 for digital silence), then a burst.
    juce::AudioBuffer<float> hitAfter (int leadIn, float noiseLevel, double rate, int channels = 1)
    {
        // Lead-in plus 0.3 s; at 44.1 kHz with a 2205-frame lead-in that is 2205 + 13230 frames,
        // the length the audition tests rely on.
        const auto length = leadIn + (int) (0.3 * rate);
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        // Seeded, so the noisy lead-ins are the same on every run.
        juce::Random random (7);
        for (int i = 0; i < leadIn; ++i)
            for (int channel = 0; channel < channels; ++channel)
                audio.setSample (channel, i, noiseLevel * (random.nextFloat() * 2.0f - 1.0f));
        // The burst starts right after the lead-in; its 0.9 is the peak the decoding tests expect
        // back.
        fixtures::mixInto (audio, fixtures::makeDecayingNoiseBurst (channels, length - leadIn, rate, 0.9f, 0.05), leadIn);
        return audio;
    }

    // A kick: a low half-wave swinging one way first, then the other way, decaying.
    juce::AudioBuffer<float> kick (bool positiveFirst, double rate, int leadIn = 0)
    {
        const auto length = leadIn + (int) (0.2 * rate);
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();
        const auto sign = positiveFirst ? 1.0f : -1.0f;
        for (int i = 0; i < length - leadIn; ++i)
        {
            const auto t = i / rate;
            // A 60 Hz sine under an exponential decay with a 0.06 s time constant; its first lobe
            // lasts 1/120 s (about 8.3 ms), and sign decides which way that lobe swings.
            const auto value = sign * 0.8f * (float) (std::exp (-t / 0.06) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t));
            audio.setSample (0, leadIn + i, value);
            // The second channel is the first at 0.9, the same polarity.
            audio.setSample (1, leadIn + i, value * 0.9f);
        }
        return audio;
    }
}

TEST (SampleDecoding, ResampledLengthsRoundHalvesAwayFromZero)
{
    Processor processor;
    // Each expected length is length × to / from, rounded half away from zero and never below one
    // frame. For example, 3 × 48000 / 32000 = 4.5 gives 5, and 1 × 8000 / 96000 ≈ 0.08 is raised
    // to 1.
    const struct { int length; double from, to; int expected; } cases[] {
        { 4410, 44100.0, 48000.0, 4800 },
        { 1000, 44100.0, 48000.0, 1088 },   // 1088.43
        { 44101, 44100.0, 48000.0, 48001 }, // 48001.09
        { 3, 32000.0, 48000.0, 5 },         // 4.5 rounds up
        { 5, 48000.0, 24000.0, 3 },         // 2.5 rounds up
        { 1, 96000.0, 8000.0, 1 },          // never below one frame
        { 4800, 48000.0, 44100.0, 4410 },
        { 100, 44100.0, 96000.0, 218 },     // 217.69
    };

    for (const auto& c : cases)
    {
        const auto out = processor.resampleBuffer (ramp (2, c.length), c.from, c.to);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.length << " at " << c.from << " -> " << c.to;
        EXPECT_EQ (out.getNumChannels(), 2);
    }
}

TEST (SampleDecoding, ResamplingInterpolatesLinearlyAndHoldsTheLastFrame)
{
    Processor processor;
    const auto input = ramp (2, 10);
    // 10 frames × 2.5 = 25 output frames.
    const auto out = processor.resampleBuffer (input, 10.0, 25.0); // ratio 2.5: positions step by 0.4
    ASSERT_EQ (out.getNumSamples(), 25);

    for (int k = 0; k < out.getNumSamples(); ++k)
    {
        // Output frame k reads input position k / 2.5, capped at the last index 9: frames 23 and
        // 24 (9.2 and 9.6) both hold 9.
        const auto position = std::min (9.0, k / 2.5);
        EXPECT_NEAR (out.getSample (0, k), (float) position, 1.0e-5f) << k;
        EXPECT_NEAR (out.getSample (1, k), -2.0f * (float) position, 1.0e-5f) << k;
    }
    EXPECT_EQ (out.getSample (0, 24), 9.0f); // past the end the last sample is held

    // A rate of zero or below on either side returns the input unchanged, all 10 frames of it.
    for (const auto& rates : { std::pair { 0.0, 48000.0 }, std::pair { 44100.0, -1.0 } })
    {
        const auto copy = processor.resampleBuffer (input, rates.first, rates.second);
        ASSERT_EQ (copy.getNumSamples(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (copy.getSample (0, i), input.getSample (0, i));
    }
}

TEST (SampleDecoding, ResamplingKeepsPitch)
{
    Processor processor;
    const auto input = fixtures::makeSine (1000.0, 44100.0, 44100);
    const auto out = processor.resampleBuffer (input, 44100.0, 48000.0);
    // One second at 44.1 kHz becomes exactly 48000 frames.
    EXPECT_EQ (out.getNumSamples(), 48000);
    EXPECT_NEAR (fixtures::measureFrequency (out, 48000.0), 1000.0, 0.5);
    // The magnitude stays near 0.5 after conversion, so this tone loses no level.
    EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 0.5f, 0.01f);
}

TEST (SampleDecoding, OnsetAfterSilentLeadInLandsJustBeforeTheAttack)
{
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        // 0.1 s of digital silence. At 44.1 kHz the expected onset is 4410 - 7 = 4403.
        const auto leadIn = (int) (0.1f * rate);
        const auto audio = hitAfter (leadIn, 0.0f, rate);
        // Digital silence before the burst: the attack is its first frame; only the pre-roll precedes it.
        EXPECT_EQ (Processor::findSampleOnset (audio, rate), leadIn - framesFor (0.00015f, rate)) << rate;
    }
}

TEST (SampleDecoding, OnsetAfterNoisyLeadInStaysWithinTheBacktrackRange)
{
    const float rate = 44100.0f;
    const auto leadIn = 4410;
    for (const auto noise : { 0.0005f, 0.002f, 0.01f })
    {
        const auto audio = hitAfter (leadIn, noise, rate, 2);
        const auto onset = Processor::findSampleOnset (audio, rate);
        // The backtrack reaches max(3 ms, min(lead-in, 12 ms)) plus the pre-roll. At 44.1 kHz that
        // is max(132, min(4410, 529)) + 7 = 536 frames, so the onset must fall between 3874 and
        // 4410.
        const auto earliest = leadIn - std::max (framesFor (0.003f, rate), std::min (leadIn, framesFor (0.012f, rate)))
                            - framesFor (0.00015f, rate);
        EXPECT_LE (onset, leadIn) << noise;
        EXPECT_GE (onset, earliest) << noise;
    }
}

TEST (SampleDecoding, OnsetIsOnlySearchedInTheFirstQuarterSecond)
{
    const float rate = 44100.0f;

    // Digital silence over the whole search window: no onset.
    EXPECT_EQ (Processor::findSampleOnset (hitAfter (12000, 0.0f, rate), rate), 0);

    // Silent or too short material has no onset.
    juce::AudioBuffer<float> silent (2, 4410);
    silent.clear();
    EXPECT_EQ (Processor::findSampleOnset (silent, rate), 0);
    // A single frame is too short to hold an onset.
    EXPECT_EQ (Processor::findSampleOnset (fixtures::makeImpulse (1, 1, 0), rate), 0);

    // A hit at the very start stays at 0.
    EXPECT_EQ (Processor::findSampleOnset (hitAfter (0, 0.0f, rate), rate), 0);
}

TEST (SampleDecoding, PolarityFollowsTheFirstStrongLobe)
{
    for (const auto rate : { 44100.0f, 96000.0f })
    {
        EXPECT_TRUE (Processor::detectSamplePolarity (kick (true, rate), 0, rate)) << rate;
        EXPECT_FALSE (Processor::detectSamplePolarity (kick (false, rate), 0, rate)) << rate;

        // Measured from the onset: what comes before it does not count.
        auto late = kick (false, rate, 2000);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (late.getWritePointer (channel, 100), 0.9f, 300);
        // Measured from frame 0, the early positive block decides the answer.
        EXPECT_TRUE (Processor::detectSamplePolarity (late, 0, rate)) << rate;
        // Measured from 1990, only the kick counts, and it swings negative first.
        EXPECT_FALSE (Processor::detectSamplePolarity (late, 1990, rate)) << rate;
    }

    // A click whose lobes are all shorter than the minimum run decides nothing.
    juce::AudioBuffer<float> click (1, 2000);
    click.clear();
    for (int i = 0; i < 40; ++i)
        click.setSample (0, 10 + i, (i / 2) % 2 == 0 ? 0.8f : -0.8f);
    EXPECT_FALSE (Processor::detectSamplePolarity (click, 0, 44100.0f));

    // Silence, a single frame and an onset at the very end decide nothing either.
    juce::AudioBuffer<float> silent (1, 1000);
    silent.clear();
    EXPECT_FALSE (Processor::detectSamplePolarity (silent, 0, 44100.0f));
    EXPECT_FALSE (Processor::detectSamplePolarity (fixtures::makeImpulse (1, 1, 0), 0, 44100.0f));
    // An onset past the buffer's end leaves nothing to measure.
    EXPECT_FALSE (Processor::detectSamplePolarity (kick (true, 44100.0f), 1000000, 44100.0f));
}

TEST (SampleDecoding, LoudnessOfShortWindows)
{
    const float rate = 44100.0f;

    juce::AudioBuffer<float> silent (2, 10000);
    silent.clear();
    // Silence reads as the -120 dB floor, trimmed or not.
    EXPECT_EQ (Processor::measureSampleLoudnessDb (silent, false, rate), -120.0f);
    EXPECT_EQ (Processor::measureSampleLoudnessDb (silent, true, rate), -120.0f);

    juce::AudioBuffer<float> constant (2, 10000);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (constant.getWritePointer (channel), 0.5f, 10000);
    // 20·log10(0.5) = -6.0206 dB, for a constant level in either mode.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (constant, false, rate), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (constant, true, rate), -6.0206f, 1.0e-3f);

    // Quiet start, loud burst at 100 ms: only the trimmed measure looks past the first 15 ms.
    juce::AudioBuffer<float> late (1, 22050);
    juce::FloatVectorOperations::fill (late.getWritePointer (0), 0.01f, 22050);
    // Frames 4410 to 5732: 100 ms in, 30 ms long.
    juce::FloatVectorOperations::fill (late.getWritePointer (0, 4410), 1.0f, 1323); // 30 ms at full scale
    // The untrimmed window sees only the 0.01 level, which is -40 dB.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (late, false, rate), -40.0f, 1.0e-3f);
    // The trimmed measure reaches 0 dB, the level of the full-scale run.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (late, true, rate), 0.0f, 1.0e-3f);

    // A burst after the first 250 ms is outside the trimmed window.
    juce::AudioBuffer<float> tooLate (1, 22050);
    juce::FloatVectorOperations::fill (tooLate.getWritePointer (0), 0.01f, 22050);
    // The burst starts at frame 11100, past 11025 (250 ms at 44.1 kHz).
    juce::FloatVectorOperations::fill (tooLate.getWritePointer (0, 11100), 1.0f, 1000);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (tooLate, true, rate), -40.0f, 1.0e-3f);

    // Shorter than the window: the whole sample is measured.
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (fixtures::makeImpulse (1, 4, 0, 1.0f), false, rate), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (Processor::measureSampleLoudnessDb (fixtures::makeImpulse (1, 4, 0, 1.0f), true, rate), -6.0206f, 1.0e-3f);
}

namespace
{
    class SampleFileDecoding : public ::testing::Test
    {
    protected:
        // Decodes one file with the given flags at the engine's decoding rate; null when it was refused.
        std::shared_ptr<const Processor::SampleLayer> decode (const juce::File& file, bool trim = false, bool phase = true)
        {
            // The rate is read from the atomic when decode is called, so changing
            // sampleDecodingRate between calls takes effect.
            Processor::SampleDecodingContext context (trim, phase, processor.sampleDecodingRate.load());
            const auto decoded = processor.decodeSampleFile (context, file);
            // An accepted file adds exactly one entry to the context's output and a refused one
            // adds none.
            EXPECT_EQ (context.output.size(), decoded ? 1u : 0u);
            if (! decoded)
                return nullptr;
            return context.output.front().layer;
        }

        Processor processor;
        fixtures::TempFolder folder;
    };
}

TEST_F (SampleFileDecoding, ConvertsToTheEngineRateAndKeepsTheFileRate)
{
    processor.prepareToPlay (48000.0, 512);
    const auto file = folder / "kick.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (0, 0.0f, 44100.0, 2), 44100.0, 24));
    // 0.3 s at 44.1 kHz is 13230 frames.
    const auto frames = (int) (0.3 * 44100.0);

    const auto layer = decode (file);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->sampleRate, 44100.0);
    EXPECT_EQ (layer->file, file);
    EXPECT_EQ (layer->channels, 2);
    EXPECT_EQ (layer->audio.getNumChannels(), 2);
    // 13230 × 48000 / 44100 = 14400 frames.
    EXPECT_EQ (layer->lengthSamples, (int) std::round (frames * 48000.0 / 44100.0));
    EXPECT_EQ (layer->audio.getNumSamples(), layer->lengthSamples);
    // lengthSeconds is derived from the converted length at the engine rate: 14400 / 48000 = 0.3
    // s.
    EXPECT_DOUBLE_EQ (layer->lengthSeconds, layer->lengthSamples / 48000.0);
    EXPECT_NEAR (layer->peak, 0.9f, 1.0e-3f);
    EXPECT_GT (layer->rms, 0.0f);
    EXPECT_LT (layer->rms, layer->peak);
    EXPECT_GT (layer->loudnessDb, -20.0f);
}

TEST_F (SampleFileDecoding, LayersCarryTheTagsOfTheirFileNames)
{
    processor.prepareToPlay (48000.0, 512);
    const struct
    {
        const char* name;
        int velocityTag;
        int roundRobinTag;
    } cases[] {
        { "Kit_KICK_v03_rr02.wav", 3, 2 }, { "Snare vel 7 rr2.wav", 7, 2 }, { "Kick_V3.wav", 3, 0 },
        { "plain.wav", -1, 0 },            { "hit_v2_rr0.wav", 2, 0 },
    };
    for (const auto& c : cases)
    {
        const auto file = folder / c.name;
        ASSERT_TRUE (fixtures::writeWav (file, hitAfter (0, 0.0f, 48000.0, 1), 48000.0, 24));
        const auto layer = decode (file);
        ASSERT_NE (layer, nullptr) << c.name;
        EXPECT_EQ (layer->velocityTag, c.velocityTag) << c.name;
        EXPECT_EQ (layer->roundRobinTag, c.roundRobinTag) << c.name;
    }
}

TEST_F (SampleFileDecoding, ConvertsOnlyWhenTheRatesDifferByMoreThanHalfAHertz)
{
    const auto file = folder / "tone.wav";
    ASSERT_TRUE (fixtures::writeWav (file, fixtures::makeSine (200.0, 44100.0, 100000), 44100.0, 16));

    // The length is only converted when the engine rate differs from the file's rate by more than
    // 0.5 Hz. At 44100.6 Hz that gives 100000 × 44100.6 / 44100 = 100001.36, which becomes 100001.
    const struct { double engineRate; int expectedLength; double analysisRate; } cases[] {
        { 44100.0, 100000, 44100.0 },
        { 44100.5, 100000, 44100.5 },  // within half a hertz: used as read
        { 44099.5, 100000, 44099.5 },
        { 44100.6, 100001, 44100.6 },  // 100001.36
        { 48000.0, 108844, 48000.0 },  // 108843.5 rounds away from zero
        { 0.0, 100000, 44100.0 },      // no engine rate: no conversion, the file's rate for the analysis
        { -1.0, 100000, 44100.0 },
    };

    for (const auto& c : cases)
    {
        processor.sampleDecodingRate = c.engineRate;
        const auto layer = decode (file);
        ASSERT_NE (layer, nullptr) << c.engineRate;
        EXPECT_EQ (layer->lengthSamples, c.expectedLength) << c.engineRate;
        EXPECT_EQ (layer->sampleRate, 44100.0) << c.engineRate;
        // The rate used for lengthSeconds passes through float, so the expectation divides by the
        // rate after the same cast.
        EXPECT_DOUBLE_EQ (layer->lengthSeconds, c.expectedLength / (double) (float) c.analysisRate) << c.engineRate;
    }
}

TEST_F (SampleFileDecoding, BeforeTheFirstPreparationTheEngineRunsAt44100)
{
    const auto file = folder / "hat.wav";
    ASSERT_TRUE (fixtures::writeWav (file, fixtures::makeSine (1000.0, 48000.0, 48000), 48000.0, 16));

    const auto layer = decode (file);
    ASSERT_NE (layer, nullptr);
    // No prepareToPlay has run, so 48000 frames at 48 kHz are converted to 44100 frames at 44.1
    // kHz.
    EXPECT_EQ (layer->lengthSamples, 44100);
    EXPECT_NEAR (fixtures::measureFrequency (layer->audio, 44100.0), 1000.0, 0.5);
}

TEST_F (SampleFileDecoding, ReadsEveryFormatAndChannelCount)
{
    processor.prepareToPlay (44100.0, 256);
    const struct { const char* name; int channels; double rate; int bits; } cases[] {
        { "mono16.wav", 1, 44100.0, 16 },  { "stereo24.wav", 2, 48000.0, 24 }, { "six32.wav", 6, 96000.0, 32 },
        { "mono8.wav", 1, 22050.0, 8 },    { "stereo.aif", 2, 44100.0, 16 },   { "mono.AIFF", 1, 88200.0, 24 },
        { "stereo.flac", 2, 48000.0, 16 }, { "mono.FLAC", 1, 44100.0, 24 },
    };

    for (const auto& c : cases)
    {
        const auto file = folder / c.name;
        // The fixture picks WAV, AIFF or FLAC by extension; upper-case extensions are included.
        ASSERT_TRUE (fixtures::writeAudioFile (file, hitAfter (0, 0.0f, c.rate, c.channels), c.rate, c.bits)) << c.name;

        const auto layer = decode (file);
        ASSERT_NE (layer, nullptr) << c.name;
        EXPECT_EQ (layer->channels, c.channels) << c.name;
        EXPECT_EQ (layer->sampleRate, c.rate) << c.name;
        const auto length = (int) (0.3 * c.rate); // the fixture's length
        // The fixture's length converted to the 44.1 kHz engine rate, rounded.
        EXPECT_EQ (layer->lengthSamples, (int) std::round (length * 44100.0 / c.rate)) << c.name;
        // The 8-bit file gets a wider tolerance, since its steps are about 1/128.
        EXPECT_NEAR (layer->peak, 0.9f, c.bits == 8 ? 0.01f : 1.0e-3f) << c.name;
    }

    const auto mp3 = folder / "ride.mp3";
    // The silent MP3 is written with 40 as its argument. The check asks for more than 30 frames of
    // 1152 samples each, the frame size of MPEG-1 Layer III.
    ASSERT_TRUE (fixtures::writeSilentMp3 (mp3, 40));
    const auto layer = decode (mp3);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->channels, 1);
    EXPECT_EQ (layer->sampleRate, 44100.0);
    EXPECT_GT (layer->lengthSamples, 30 * 1152);
    EXPECT_EQ (layer->peak, 0.0f);
    EXPECT_EQ (layer->loudnessDb, -120.0f);
}

TEST_F (SampleFileDecoding, TrimAndPolarityFollowTheFlagsOfTheLoad)
{
    processor.prepareToPlay (44100.0, 256);
    const auto leadIn = 2205; // 50 ms of digital silence before a kick that swings positive first
    const auto file = folder / "kick.wav";
    ASSERT_TRUE (fixtures::writeWav (file, kick (true, 44100.0, leadIn), 44100.0, 24));

    // The expected onset comes from the file as read back, so it matches exactly what decoding
    // analyses.
    const auto expectedOnset = Processor::findSampleOnset (fixtures::readAudioFile (file), 44100.0f);
    ASSERT_GT (expectedOnset, leadIn - 20);
    ASSERT_LE (expectedOnset, leadIn);

    // As these cases show, a kick that swings positive first is inverted when the phase flag is
    // set, and is left alone otherwise.
    const struct { bool trim, phase; int offset; bool inverted; } cases[] {
        { false, false, 0, false },
        { false, true, 0, true }, // polarity is measured at the onset even when the start is not trimmed
        { true, false, expectedOnset, false },
        { true, true, expectedOnset, true },
    };

    for (const auto& c : cases)
    {
        const auto layer = decode (file, c.trim, c.phase);
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->startOffset, c.offset) << c.trim << c.phase;
        EXPECT_EQ (layer->invertPolarity, c.inverted) << c.trim << c.phase;
        // The stored loudness uses the trimmed measure only when the load trims.
        EXPECT_EQ (layer->loudnessDb, Processor::measureSampleLoudnessDb (layer->audio, c.trim, 44100.0f));
    }

    // The loudness window starts at the file's start: untrimmed it sees only the silent lead-in.
    EXPECT_EQ (decode (file, false, false)->loudnessDb, -120.0f);
}

TEST_F (SampleFileDecoding, SilentAndOneFrameFilesDecode)
{
    const auto silent = folder / "silent.wav";
    // A silent file: trimming finds no onset, and polarity and loudness fall back to their
    // defaults.
    ASSERT_TRUE (fixtures::writeWav (silent, fixtures::makeImpulse (2, 4410, -1), 44100.0));
    const auto layer = decode (silent, true, true);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->startOffset, 0);
    EXPECT_FALSE (layer->invertPolarity);
    EXPECT_EQ (layer->loudnessDb, -120.0f);
    EXPECT_EQ (layer->rms, 0.0f);

    const auto single = folder / "single.wav";
    ASSERT_TRUE (fixtures::writeWav (single, fixtures::makeImpulse (1, 1, 0, 0.5f), 96000.0));
    const auto one = decode (single, true, true);
    ASSERT_NE (one, nullptr);
    // With no preparation the engine runs at 44.1 kHz, so one frame at 96 kHz converts to 44100 /
    // 96000 of a frame.
    EXPECT_EQ (one->lengthSamples, 1); // 0.46 frames rounds to 0, raised to 1
    EXPECT_EQ (one->startOffset, 0);
}

TEST_F (SampleFileDecoding, UnreadableFilesAppendNothing)
{
    ASSERT_TRUE ((folder / "fake.wav").replaceWithText ("not audio"));
    ASSERT_TRUE ((folder / "empty.flac").create());
    ASSERT_TRUE ((folder / "dir.wav").createDirectory());

    // A text file, an empty file, a folder and a missing file all decode to nothing.
    for (const auto* name : { "fake.wav", "empty.flac", "dir.wav", "missing.wav" })
        EXPECT_EQ (decode (folder / name), nullptr) << name;

    // A file that vanishes after it was validated.
    const auto file = folder / "gone.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (0, 0.0f, 44100.0), 44100.0));
    // The file passes validation and is deleted before decoding, which must then fail rather than
    // read.
    ASSERT_EQ (processor.validateSampleFilesForLoad ({ file }).validFiles.size(), 1);
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (decode (file), nullptr);
}

TEST_F (SampleFileDecoding, ConvertedAudioMustStayWithinThePerFileSizeLimit)
{
    // Eight channels, 30 s at 8 kHz: 1920000 samples as read, fine.
    const auto file = folder / "wide.wav";
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (file, 8, 8000, 16, 240000));
    ASSERT_EQ (processor.validateSampleFilesForLoad ({ file }).validFiles.size(), 1);

    // 1323000 frames × 8 channels = 10584000 samples, under 13107200, which is 50 MB of 4-byte
    // floats.
    processor.sampleDecodingRate = 44100.0; // 10584000 samples after conversion: within 13107200
    const auto layer = decode (file);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->lengthSamples, 1323000);

    // 2880000 frames × 8 = 23040000 samples, over the limit.
    processor.sampleDecodingRate = 96000.0; // 23040000 samples: refused instead of taking 92 MB
    EXPECT_EQ (decode (file), nullptr);
    EXPECT_EQ (processor.validateSampleFilesForLoad ({ file }).tooLargeCount, 1); // and so is it by the validation
}

TEST_F (SampleFileDecoding, AudioReadAtItsOwnRateMustStayWithinThePerFileSizeLimitToo)
{
    // Eight channels for half a second at 4 MHz: 16000000 samples to read and check, 384000 once held at 96 kHz.
    // A header can claim a thousand times that and hold the loading thread for hours.
    const auto file = folder / "fast.wav";
    // 2000000 frames × 8 = 16000000 samples to read, over 13107200, although converting to 96 kHz
    // would leave only 48000 frames.
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (file, 8, 4000000, 16, 2000000));
    processor.sampleDecodingRate = 96000.0;
    EXPECT_EQ (decode (file), nullptr);
    // 16000000 samples × 4 bytes / 1048576 = 61.0352 MB.
    EXPECT_EQ (processor.validateSampleFilesForLoad ({ file }).message, "Skipped: \"fast.wav\" is 61.0352 MB decoded. Max 50 MB.");

    // At a rate where the read fits, it loads.
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (file, 8, 4000000, 16, 1600000));
    const auto layer = decode (file);
    ASSERT_NE (layer, nullptr);
    // 1600000 × 8 = 12800000 samples fit; 1600000 × 96000 / 4000000 = 38400 frames.
    EXPECT_EQ (layer->lengthSamples, 38400);
}

TEST_F (SampleFileDecoding, AuditionHandsTheWholeFileToTheAudioThread)
{
    ProcessorRunner::prepare (processor, 48000.0, 256);
    const auto file = folder / "snare.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (2205, 0.0f, 44100.0, 2), 44100.0, 24));

    juce::String message = "untouched";
    ASSERT_TRUE (processor.previewSampleFile (file, &message));
    // A successful audition leaves the message as it was.
    EXPECT_EQ (message, "untouched");
    EXPECT_TRUE (processor.previewStartPending.load());

    // At the engine rate, from the first frame: no trim.
    const auto buffer = processor.previewBuffer.load();
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->getNumChannels(), 2);
    // 15435 × 48000 / 44100 = 16800 frames.
    EXPECT_EQ (buffer->getNumSamples(), (int) std::round ((2205 + 13230) * 48000.0 / 44100.0));
    // Frame 0 is still in the silent lead-in, which shows nothing was trimmed.
    EXPECT_EQ (buffer->getSample (0, 0), 0.0f);

    // The audio thread takes it over in its next block.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    // A single 256-frame block turns the pending start into playback.
    ProcessorRunner::processInBlocks (processor, silence, { 256 });
    EXPECT_FALSE (processor.previewStartPending.load());
    EXPECT_TRUE (processor.previewPlaying.load());
}

TEST_F (SampleFileDecoding, AnAuditionIsPublishedOnlyAtTheRateInForce)
{
    ProcessorRunner::prepare (processor, 44100.0, 256);
    const auto file = folder / "snare.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (2205, 0.0f, 44100.0, 2), 44100.0, 24));
    const auto framesAt = [] (double rate) { return (int) std::round ((2205 + 13230) * rate / 44100.0); };

    // Decoded at 44.1 kHz; the host prepares 96 kHz before it is published: refused, nothing to start.
    processor.sampleDecodingRate = 96000.0;
    juce::AudioBuffer<float> stale (2, framesAt (44100.0));
    stale.clear();
    // The buffer was decoded at 44.1 kHz while 96 kHz is in force, so it is refused as
    // rateChanged.
    EXPECT_EQ (processor.publishBrowserPreview (std::move (stale), 44100.0), Processor::PlacementOutcome::rateChanged);
    EXPECT_EQ (processor.previewBuffer.load(), nullptr);
    EXPECT_FALSE (processor.previewStartPending.load());

    // The audition itself decodes again at the rate in force.
    ASSERT_TRUE (processor.previewSampleFile (file, nullptr));
    const auto buffer = processor.previewBuffer.load();
    ASSERT_NE (buffer, nullptr);
    // 15435 × 96000 / 44100 = 33600 frames.
    EXPECT_EQ (buffer->getNumSamples(), framesAt (96000.0));
    EXPECT_TRUE (processor.previewStartPending.load());
}

TEST_F (SampleFileDecoding, APreparationAtAnotherRateStopsTheAudition)
{
    const auto file = folder / "snare.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (2205, 0.0f, 44100.0, 2), 44100.0, 24));
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();

    struct Case { double newRate; bool started; bool kept; };
    // Re-preparing at the same 48 kHz keeps the audition; a change to 44.1 kHz drops it, whether
    // it had started playing or was only pending.
    for (const auto& c : { Case { 48000.0, true, true }, Case { 44100.0, true, false }, Case { 44100.0, false, false } })
    {
        ProcessorRunner::prepare (processor, 48000.0, 256);
        ASSERT_TRUE (processor.previewSampleFile (file, nullptr));
        if (c.started)
            ProcessorRunner::processInBlocks (processor, silence, { 256 });
        ASSERT_EQ (processor.previewPlaying.load(), c.started);

        // Playing on at the old rate would be at the wrong pitch: stopped and its buffer let go.
        processor.prepareToPlay (c.newRate, 256);
        EXPECT_EQ (processor.previewPlaying.load(), c.started && c.kept) << c.newRate << c.started;
        EXPECT_EQ (processor.previewStartPending.load(), ! c.started && c.kept) << c.newRate << c.started;
        EXPECT_EQ (processor.previewBuffer.load() != nullptr, c.kept) << c.newRate << c.started;
        // Cleared so the next case starts with nothing playing.
        processor.previewPlaying.store (false);
    }
}

TEST_F (SampleFileDecoding, AuditionsRacingRateChangesNeverPlayAtAnOldRate)
{
    // A host thread prepares new rates while the editor auditions, and stops on its own: whatever audition is
    // left must be at the last preparation's rate.
    const auto file = folder / "snare.wav";
    ASSERT_TRUE (fixtures::writeWav (file, hitAfter (2205, 0.0f, 44100.0, 2), 44100.0, 24));
    // The check below expects the last preparation to be at 96 kHz.
    ProcessorRunner::whileHostChangesRates (processor, 41, 256, [&] { processor.previewSampleFile (file, nullptr); });

    // Whatever buffer is left must match 96 kHz: 15435 × 96000 / 44100 = 33600 frames. With no
    // buffer, no start may be pending.
    if (const auto buffer = processor.previewBuffer.load())
        EXPECT_EQ (buffer->getNumSamples(), (int) std::round ((2205 + 13230) * 96000.0 / 44100.0));
    else
        EXPECT_FALSE (processor.previewStartPending.load());
}

TEST_F (SampleFileDecoding, AuditionRefusalsAndTheirMessages)
{
    const auto tooLong = folder / "long.wav";
    // 320000 frames at 8 kHz is 40 s, over the 30 s limit.
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (tooLong, 1, 8000, 8, 320000)); // 40 s
    juce::String message;
    EXPECT_FALSE (processor.previewSampleFile (tooLong, &message));
    EXPECT_EQ (message, "Skipped: \"long.wav\" is 00:40. Max 00:30.");
    // A null message pointer is allowed; the audition is still refused.
    EXPECT_FALSE (processor.previewSampleFile (tooLong, nullptr));

    ASSERT_TRUE ((folder / "notes.txt").replaceWithText ("x"));
    EXPECT_FALSE (processor.previewSampleFile (folder / "notes.txt", &message));
    EXPECT_EQ (message, "Skipped: \"notes.txt\" is not a supported sample file.");

    // Sized at the engine rate the audition plays at.
    const auto wide = folder / "wide.wav";
    ASSERT_TRUE (fixtures::writeWavHeaderOnly (wide, 8, 8000, 16, 240000));
    processor.sampleDecodingRate = 96000.0;
    EXPECT_FALSE (processor.previewSampleFile (wide, &message));
    // 240000 frames at 8 kHz become 2880000 frames at 96 kHz. Times 8 channels and 4 bytes, that
    // is 92160000 bytes, or 87.8906 MB.
    EXPECT_EQ (message, "Skipped: \"wide.wav\" is 87.8906 MB decoded. Max 50 MB.");

    // Files that do not exist, folders and files that validate but do not decode are refused silently.
    auto poisoned = fixtures::makeImpulse (1, 64, 0, 0.5f);
    poisoned.setSample (0, 9, std::numeric_limits<float>::infinity());
    const auto infinite = folder / "inf.wav";
    ASSERT_TRUE (fixtures::writeWav (infinite, poisoned, 96000.0, 32));
    // A missing file, the folder itself, a default File and a file holding infinity are all
    // refused without touching the message.
    for (const auto& target : { folder / "missing.wav", folder.get(), juce::File(), infinite })
    {
        message = "untouched";
        EXPECT_FALSE (processor.previewSampleFile (target, &message)) << target.getFullPathName();
        EXPECT_EQ (message, "untouched") << target.getFullPathName();
    }

    // After all these refusals nothing was published and nothing waits to start.
    EXPECT_EQ (processor.previewBuffer.load(), nullptr);
    EXPECT_FALSE (processor.previewStartPending.load());
}

TEST_F (SampleFileDecoding, AudioThatIsNotFiniteOrAbove60DecibelsIsRefused)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // 1000 is +60 dBFS, since 20·log10(1000) = 60; anything not finite or beyond ±1000 is refused.
    const struct { const char* name; float value; bool accepted; } cases[] {
        { "nan", nan, false },
        { "plus infinity", inf, false },
        { "minus infinity", -inf, false },
        { "just above +60 dBFS", 1000.001f, false },
        { "far above", -3.0e30f, false },
        { "exactly +60 dBFS", 1000.0f, true },
        { "loud but finite", -999.0f, true },
    };

    // Held at the file's own rate, and converted to another rate (every frame is checked either way).
    for (const auto engineRate : { 44100.0, 48000.0, 11025.0 })
    {
        processor.sampleDecodingRate = engineRate;
        for (const auto& c : cases)
        {
            // The value is placed on the first, a middle and the last of the 4410 frames.
            for (const auto at : { 0, 1234, 4409 })
            {
                auto audio = fixtures::makeDecayingNoiseBurst (2, 4410, 44100.0, 0.5f, 0.01);
                audio.setSample (1, at, c.value);
                const auto file = folder / "float.wav";
                ASSERT_TRUE (fixtures::writeWav (file, audio, 44100.0, 32));

                const auto layer = decode (file);
                EXPECT_EQ (layer != nullptr, c.accepted) << c.name << " at " << at << ", " << engineRate << " Hz";
                if (layer != nullptr)
                {
                    EXPECT_TRUE (std::isfinite (layer->peak)) << c.name;
                    EXPECT_TRUE (std::isfinite (layer->rms)) << c.name;
                    // An accepted file's second channel must peak at no more than 1000 after
                    // conversion.
                    EXPECT_LE (layer->audio.findMinMax (1, 0, layer->lengthSamples).getEnd(), 1000.0f);
                }
            }
        }
    }
}

TEST_F (SampleFileDecoding, ConvertingPieceByPieceGivesTheSameAudioAsConvertingTheWhole)
{
    // Long enough for many pieces, with channels enough to make the pieces short.
    const auto source = fixtures::makeDecayingNoiseBurst (6, 150000, 44100.0, 0.9f, 0.5, 3);
    const auto file = folder / "long.wav";
    ASSERT_TRUE (fixtures::writeWav (file, source, 44100.0, 32));

    // 7999 Hz and 192 kHz reach an awkward ratio and a large upsampling.
    for (const auto engineRate : { 48000.0, 22050.0, 7999.0, 192000.0 })
    {
        processor.sampleDecodingRate = engineRate;
        const auto layer = decode (file);
        ASSERT_NE (layer, nullptr) << engineRate;

        const auto whole = processor.resampleBuffer (fixtures::readAudioFile (file), 44100.0, engineRate);
        ASSERT_EQ (layer->audio.getNumSamples(), whole.getNumSamples()) << engineRate;
        for (int channel = 0; channel < 6; ++channel)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                if (layer->audio.getSample (channel, i) != whole.getSample (channel, i))
                    FAIL() << engineRate << " Hz, channel " << channel << ", frame " << i;
    }
}
