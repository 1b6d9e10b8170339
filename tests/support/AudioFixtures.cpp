#include "AudioFixtures.h"

#include <cmath>
#include <cstdlib>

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
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("velmora-test", "", false))
{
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
