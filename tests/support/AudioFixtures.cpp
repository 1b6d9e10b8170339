/*
 * Generates repeatable test audio: impulses, sines, decaying noise and a synthesized stereo drum
 * track. It also measures pitch from zero crossings, writes and reads audio files, writes WAV/RF64
 * headers with no data and silent MP3 frames, and gives scoped temporary folders and a scoped
 * HOME. The drum track is built in stages: scoreOnePass lays out timed hits pass after pass,
 * renderDrum synthesizes each hit from one shared Random, addRoom adds comb reverb, then a noise
 * floor is added and the silent spans are zeroed last. Random draws follow the order of the hits,
 * so the output for a given seed depends on that order. ScopedTempHome changes the process
 * environment, so it must outlive every use of HOME in a test.
 */
#include "AudioFixtures.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>
#include <unistd.h>

namespace fixtures
{
juce::AudioBuffer<float> makeImpulse (int channels, int length, int position, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    // A position outside [0, length) leaves the buffer all zeros instead of failing.
    if (position >= 0 && position < length)
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, position, amplitude);
    return buffer;
}

juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int length, float amplitude)
{
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return buffer;
}

double measureFrequency (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto* x = audio.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < audio.getNumSamples(); ++i)
    {
        // Only steps from negative to zero or above count, so each period adds one crossing.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation places the crossing between samples: with x[i-1] = -0.25 and
            // x[i] = 0.75 the fraction is 0.25 / 1.0, so at = i - 0.75.
            const auto at = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // N crossings span N-1 periods: 11 crossings with 1000 samples from first to last at 48000 Hz
    // give 48000 * 10 / 1000 = 480 Hz. Fewer than two crossings define no period, hence 0.
    return crossings > 1 ? sampleRate * (crossings - 1) / (last - first) : 0.0;
}

juce::AudioBuffer<float> makeDecayingNoiseBurst (int channels, int length, double sampleRate, float peak,
                                                 double decaySeconds, std::int64_t seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);

    for (int i = 0; i < length; ++i)
    {
        // The time constant in samples is decaySeconds * sampleRate; after that many samples the
        // envelope is 1/e, about 0.37.
        const auto envelope = (float) std::exp (-(double) i / (decaySeconds * sampleRate));
        // One value is written to every channel, so all channels are identical.
        const auto value = (random.nextFloat() * 2.0f - 1.0f) * peak * envelope;
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, i, value);
    }

    // Start the burst at its full peak so its level is known exactly.
    for (int channel = 0; channel < channels && length > 0; ++channel)
        buffer.setSample (channel, 0, peak);

    return buffer;
}

namespace
{
    enum class Drum { kick, snare, hat };

    // One scheduled hit: levelDb becomes a linear gain when it is mixed, and pan turns down only
    // the opposite side (see makeDrumTrack).
    struct DrumHit
    {
        double time;    // seconds
        Drum drum;
        float levelDb;
        float pan;      // -1 left .. 1 right
    };

    // One hit of a drum at full scale, mono.
    std::vector<float> renderDrum (Drum drum, double sampleRate, juce::Random& random)
    {
        // A kick lasts 0.5 s, a snare 0.35 s and a hat 0.12 s; at 48000 Hz a kick is 24000
        // samples.
        const auto seconds = drum == Drum::kick ? 0.5 : (drum == Drum::snare ? 0.35 : 0.12);
        std::vector<float> out ((size_t) (seconds * sampleRate));
        double phase = 0.0;
        float previousNoise = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            // One random draw per sample for every drum, even where the noise term has died away,
            // so the number of draws per hit depends only on its length.
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            double value = 0.0;
            if (drum == Drum::kick)
            {
                // A falling pitch from 110 to 45 Hz with a short click at the start.
                phase += 2.0 * juce::MathConstants<double>::pi * (45.0 + 65.0 * std::exp (-t / 0.04)) / sampleRate;
                // The phase is accumulated rather than computed from t because the frequency
                // changes on every sample; the click term decays with a 2 ms time constant, to
                // about e^-5 by 10 ms.
                value = std::sin (phase) * std::exp (-t / 0.18) + 0.3 * noise * std::exp (-t / 0.002);
            }
            else if (drum == Drum::snare)
            {
                value = 0.7 * noise * std::exp (-t / 0.09) + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t) * std::exp (-t / 0.05);
            }
            else
            {
                // Differenced noise: mostly high frequencies.
                value = 0.9 * (noise - previousNoise) * std::exp (-t / 0.025);
            }
            // Updated for every drum, but only the hat's first difference reads it.
            previousNoise = noise;
            out[i] = (float) value;
        }
        return out;
    }

    // The score of one pass through the four sections; returns the pass length in seconds. Silence is the
    // span [silenceStart, silenceEnd).
    double scoreOnePass (double start, std::vector<DrumHit>& hits, double& silenceStart, double& silenceEnd)
    {
        // Hits go into the caller's vector at absolute times counted from start; t walks forward
        // through the sections.
        auto t = start;
        const Drum drums[] { Drum::kick, Drum::snare, Drum::hat };

        // Every level from -60 dB to full scale, each drum in turn.
        for (float level = -60.0f; level <= 0.0f; level += 6.0f)
            for (int d = 0; d < 3; ++d, t += 0.12)
                hits.push_back ({ t, drums[d], level, d == 2 ? 0.4f : 0.0f });

        // Rolls: a snare speeding up from 80 to 20 ms apart while growing louder, hats every 30 ms over it.
        const auto rollStart = t;
        // In the increment, spacing shrinks before t advances, so the first gap is 0.08 * 0.93 =
        // 74.4 ms and each gap after it is 0.93 times the last. The loop stops once spacing is no
        // longer above 20 ms. The level rises 27 dB per second from the roll's start: -30 dB at
        // first, -21 dB one third of a second in.
        for (double spacing = 0.08; spacing > 0.02; spacing *= 0.93, t += spacing)
            hits.push_back ({ t, Drum::snare, -30.0f + 27.0f * (float) ((t - rollStart) / 1.0), -0.2f });
        // Hats fill [rollStart, t) every 30 ms, after the snare loop has fixed t.
        for (auto h = rollStart; h < t; h += 0.03)
            hits.push_back ({ h, Drum::hat, -24.0f, 0.5f });
        t += 0.3;

        // A loud kick with the other drums bleeding in quietly between its hits.
        for (int beat = 0; beat < 8; ++beat, t += 0.25)
        {
            // Eight beats 250 ms apart: a -6 dB kick, a -30 dB snare 60 ms later, and hats at 10,
            // 72.5, 135 and 197.5 ms.
            hits.push_back ({ t, Drum::kick, -6.0f, 0.0f });
            hits.push_back ({ t + 0.06, Drum::snare, -30.0f, -0.3f });
            for (int h = 0; h < 4; ++h)
                hits.push_back ({ t + 0.0625 * h + 0.01, Drum::hat, -40.0f, 0.6f });
        }
        t += 0.6; // the room rings out

        silenceStart = t;
        silenceEnd = t + 1.0;
        // The pass length covers the 1 s silence plus 50 ms, so the next pass begins after the
        // silent span ends.
        return silenceEnd + 0.05 - start;
    }

    // A small room: four damped feedback combs per side, delays a little apart between the sides.
    void addRoom (juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // Each side has its own row of four delays; channel % 2 picks the row.
        const double delaysMs[2][4] { { 23.3, 29.1, 33.7, 39.9 }, { 24.7, 30.3, 35.9, 41.3 } };
        const auto length = audio.getNumSamples();
        std::vector<float> wet ((size_t) length);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* dry = audio.getReadPointer (channel);
            std::fill (wet.begin(), wet.end(), 0.0f);
            for (const auto delayMs : delaysMs[channel % 2])
            {
                // The delay in samples is at least 1, so the modulo below never divides by zero;
                // 23.3 ms at 48000 Hz gives 1118 samples.
                const auto delay = std::max (1, (int) (delayMs * 0.001 * sampleRate));
                std::vector<float> line ((size_t) delay, 0.0f);
                float damped = 0.0f;
                for (int i = 0; i < length; ++i)
                {
                    // The line is a circular buffer indexed by i % delay: the slot read now was
                    // written delay samples ago.
                    auto& slot = line[(size_t) (i % delay)];
                    const auto out = slot;
                    // A one-pole lowpass in the feedback path makes high frequencies fade faster;
                    // with a feedback gain of 0.72 the comb's gain stays below 1 and each echo is
                    // quieter than the one before.
                    damped += 0.4f * (out - damped);
                    slot = dry[i] + 0.72f * damped;
                    wet[(size_t) i] += out;
                }
            }
            // The summed wet signal of all four combs is added at 0.08, and the dry signal stays
            // at unit gain.
            auto* samples = audio.getWritePointer (channel);
            for (int i = 0; i < length; ++i)
                samples[i] += 0.08f * wet[(size_t) i];
        }
    }
}

juce::AudioBuffer<float> makeDrumTrack (double sampleRate, double seconds, std::int64_t seed)
{
    // At least one sample, so a zero or negative duration still gives a usable buffer.
    const auto length = std::max (1, (int) (seconds * sampleRate));
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();

    std::vector<DrumHit> hits;
    std::vector<std::pair<double, double>> silences;
    // Passes are scored until one starts at or past seconds; hits beyond the buffer are clipped
    // when mixed.
    for (double start = 0.0; start < seconds;)
    {
        double silenceStart = 0.0, silenceEnd = 0.0;
        start += scoreOnePass (start, hits, silenceStart, silenceEnd);
        silences.push_back ({ silenceStart, silenceEnd });
    }

    // Seeded once and shared by every render and then the noise floor, so the whole track follows
    // from seed.
    juce::Random random (seed);
    for (const auto& hit : hits)
    {
        const auto sound = renderDrum (hit.drum, sampleRate, random);
        const auto gain = juce::Decibels::decibelsToGain (hit.levelDb);
        // Pan only turns down the opposite side: pan 0.4 gives left gain * 0.6 and right gain *
        // 1.0.
        const float sideGains[2] { gain * std::min (1.0f, 1.0f - hit.pan), gain * std::min (1.0f, 1.0f + hit.pan) };
        const auto offset = (int) (hit.time * sampleRate);
        for (int channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < sound.size() && offset + (int) i < length; ++i)
                audio.addSample (channel, offset + (int) i, sideGains[channel] * sound[i]);
    }

    // The room is added before the floor and before silencing, so tails carry into later hits but
    // never into the silent spans.
    addRoom (audio, sampleRate);

    // A noise floor with a peak of 0.0001, which is -80 dBFS.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = audio.getWritePointer (channel);
        for (int i = 0; i < length; ++i)
            samples[i] += 0.0001f * (random.nextFloat() * 2.0f - 1.0f);
    }

    // Digital silence: an edited track, exactly zero, room tail and floor included.
    for (const auto& [from, to] : silences)
        for (int i = std::max (0, (int) (from * sampleRate)); i < std::min (length, (int) (to * sampleRate)); ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, 0.0f);

    return audio;
}

void mixInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int offset)
{
    // count is how many source samples fit after offset; zero or less means none fit.
    const auto count = juce::jmin (source.getNumSamples(), destination.getNumSamples() - offset);
    if (count <= 0)
        return;

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        destination.addFrom (channel, offset, source, juce::jmin (channel, source.getNumChannels() - 1), 0, count);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // Deleting first matters: a JUCE output stream on an existing file writes after the old
    // content.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // Lowercasing makes the match case-blind; an unknown extension returns false before the file
    // is touched.
    const auto extension = file.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    if (extension == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, extension == ".ogg" ? 5 : 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeWavHeaderOnly (const juce::File& file, int channels, std::uint32_t sampleRate, int bitsPerSample,
                         std::uint64_t frames, bool rf64)
{
    // Bytes per frame: two channels of 24-bit samples give 6, so 1000 frames declare 6000 data
    // bytes.
    const auto blockAlign = (std::uint64_t) channels * (std::uint64_t) (bitsPerSample / 8);
    const auto dataBytes = frames * blockAlign;

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
    // The 32-bit size saturates at 0xffffffff instead of wrapping past 4 GiB; RF64 writes all ones
    // here, as its format requires, and carries the real sizes in the ds64 chunk.
    out.writeInt (rf64 ? -1 : (int) (std::uint32_t) juce::jmin<std::uint64_t> (0xffffffffu, 4 + 24 + 8 + dataBytes));
    out.write ("WAVE", 4);

    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 ((juce::int64) (4 + 36 + 24 + 8 + dataBytes)); // RIFF size
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeInt64 ((juce::int64) frames);
        out.writeInt (0); // table length
    }

    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bitsPerSample);

    out.write ("data", 4);
    // The same saturation applies to the data chunk size; no sample bytes follow it.
    out.writeInt (rf64 ? -1 : (int) (std::uint32_t) juce::jmin<std::uint64_t> (0xffffffffu, dataBytes));

    return file.replaceWithData (out.getData(), out.getDataSize());
}

bool writeSilentMp3 (const juce::File& file, int frameCount)
{
    // 128 kbit/s, 44.1 kHz, mono, no CRC, no padding: 417 bytes a frame. All-zero side information means
    // no main data and zero-length granules, which decode to silence.
    constexpr int frameBytes = 417;
    // The block is zero-filled, so everything after each frame's four header bytes stays zero.
    juce::MemoryBlock data ((size_t) (frameBytes * frameCount), true);
    auto* bytes = static_cast<std::uint8_t*> (data.getData());
    for (int i = 0; i < frameCount; ++i)
    {
        auto* frame = bytes + i * frameBytes;
        frame[0] = 0xff;
        frame[1] = 0xfb;
        frame[2] = 0x90;
        frame[3] = 0xc0;
    }
    return file.replaceWithData (data.getData(), data.getSize());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // An unreadable or unknown file gives an empty buffer, and sampleRate is left untouched.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return buffer;
}

TempFolder::TempFolder()
{
    // Test cases run as parallel processes: the name must be unique across them, not only within one.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    do
    {
        // The process id plus a random 64-bit hex value; the loop draws again until the name is
        // unused.
        folder = temp.getChildFile ("velmora-test-" + juce::String ((int) getpid()) + "-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    } while (folder.exists());

    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Removes the folder and everything in it when the object is destroyed.
    folder.deleteRecursively();
}

ScopedTempHome::ScopedTempHome()
{
    // Records whether HOME existed, so the destructor can unset it rather than set it to something
    // else.
    if (const auto* value = std::getenv ("HOME"))
    {
        previous = value;
        hadPrevious = true;
    }
    // home is a member TempFolder, built before this body runs, so its folder already exists.
    setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);

    if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
    {
        previousConfigHome = value;
        hadConfigHome = true;
        // Unset, so configuration lookups fall back to .config under the new HOME.
        unsetenv ("XDG_CONFIG_HOME");
    }
}

bool ScopedTempHome::writeUserDirs (const juce::String& text) const
{
    const auto file = home.get().getChildFile (".config/user-dirs.dirs");
    // Creates .config first; the result is false if either step fails.
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}

ScopedTempHome::~ScopedTempHome()
{
    if (hadPrevious)
        setenv ("HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    // XDG_CONFIG_HOME is restored only when it was set before; otherwise it stays unset, as it
    // was.
    if (hadConfigHome)
        setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
}
}
