#include "AudioFixtures.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace fixtures
{
juce::AudioBuffer<float> makeImpulse (int channels, int length, int position, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    if (position >= 0 && position < length)
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, position, amplitude);
    return buffer;
}

juce::AudioBuffer<float> makeDecayingNoiseBurst (int channels, int length, double sampleRate, float peak,
                                                 double decaySeconds, std::int64_t seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);

    for (int i = 0; i < length; ++i)
    {
        const auto envelope = (float) std::exp (-(double) i / (decaySeconds * sampleRate));
        const auto value = (random.nextFloat() * 2.0f - 1.0f) * peak * envelope;
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSample (channel, i, value);
    }

    // Start the burst at its full peak so its level is known exactly.
    for (int channel = 0; channel < channels && length > 0; ++channel)
        buffer.setSample (channel, 0, peak);

    return buffer;
}

void mixInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int offset)
{
    const auto count = juce::jmin (source.getNumSamples(), destination.getNumSamples() - offset);
    if (count <= 0)
        return;

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        destination.addFrom (channel, offset, source, juce::jmin (channel, source.getNumChannels() - 1), 0, count);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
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
    const auto blockAlign = (std::uint64_t) channels * (std::uint64_t) (bitsPerSample / 8);
    const auto dataBytes = frames * blockAlign;

    juce::MemoryOutputStream out;
    out.write (rf64 ? "RF64" : "RIFF", 4);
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
    out.writeInt (rf64 ? -1 : (int) (std::uint32_t) juce::jmin<std::uint64_t> (0xffffffffu, dataBytes));

    return file.replaceWithData (out.getData(), out.getDataSize());
}

bool writeSilentMp3 (const juce::File& file, int frameCount)
{
    // 128 kbit/s, 44.1 kHz, mono, no CRC, no padding: 417 bytes a frame. All-zero side information means
    // no main data and zero-length granules, which decode to silence.
    constexpr int frameBytes = 417;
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
        folder = temp.getChildFile ("velmora-test-" + juce::String ((int) getpid()) + "-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    } while (folder.exists());

    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

ScopedTempHome::ScopedTempHome()
{
    if (const auto* value = std::getenv ("HOME"))
    {
        previous = value;
        hadPrevious = true;
    }
    setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
}

ScopedTempHome::~ScopedTempHome()
{
    if (hadPrevious)
        setenv ("HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("HOME");
}
}
