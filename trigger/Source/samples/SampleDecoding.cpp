#include "PluginProcessor.h"
#include "engine/RealtimeMath.h"
#include "RateConversion.h"

#include <cmath>
#include <new>

namespace
{
    constexpr float silencePeak = 1.0e-8f;
    constexpr float minus70Db = 0.0003162277571f;

    // n(t): seconds to frames at the analysis rate, the product in single precision, halves to even.
    int framesFor (float seconds, float rate)
    {
        return realtime::roundHalfEven (seconds * rate);
    }

    // m(i): the largest absolute sample over all channels at one frame.
    float frameLevel (const juce::AudioBuffer<float>& audio, int frame)
    {
        float level = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            level = std::max (level, std::abs (audio.getSample (channel, frame)));
        return level;
    }

    // s(i): the channels' mean at one frame.
    float monoValue (const juce::AudioBuffer<float>& audio, int frame)
    {
        float sum = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            sum += audio.getSample (channel, frame);
        return sum / (float) audio.getNumChannels();
    }

    float peakOf (const juce::AudioBuffer<float>& audio)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));
        return peak;
    }

    // The per-file limit of the validation, applied again to what is read and held: a file may have changed
    // since it was validated.
    bool fitsInMemoryLimit (std::int64_t frames, std::int64_t channels)
    {
        return frames >= 1 && frames <= std::numeric_limits<int>::max() && channels >= 1
            && frames * channels <= NewProjectAudioProcessor::maxDecodedSamplesPerSampleFile;
    }

    // Where output frame k of a rate conversion reads its input: between `index` and `next`, `fraction` of the way.
    struct ConversionPoint
    {
        int index;
        int next;
        float fraction;
    };

    ConversionPoint conversionPointOf (int k, double ratio, int inputLength)
    {
        const auto position = (double) k / ratio;
        const auto index = (int) std::min<double> ((double) (inputLength - 1), std::max (0.0, std::trunc (position)));
        return { index, std::min (index + 1, inputLength - 1), (float) (position - (double) index) };
    }

    float interpolate (const float* in, const ConversionPoint& p)
    {
        return in[p.index] + (in[p.next] - in[p.index]) * p.fraction;
    }

    // Finite and within +60 dBFS: anything else would reach the host's bus, the levels and the peaks.
    bool holdsPlayableAudio (const juce::AudioBuffer<float>& audio, int frames)
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* x = audio.getReadPointer (channel);
            for (int i = 0; i < frames; ++i)
                if (! (std::abs (x[i]) <= NewProjectAudioProcessor::maxSampleMagnitude))
                    return false;
        }
        return true;
    }

    // Reads the file piece by piece and converts each piece as it arrives, so that memory holds the converted
    // audio and one piece, never the whole file at a rate far above the engine's. Every frame is read and checked.
    bool readConverted (juce::AudioFormatReader& reader, int inputLength, double ratio, juce::AudioBuffer<float>& out)
    {
        constexpr int pieceSamples = 262144;
        const auto channels = out.getNumChannels();
        juce::AudioBuffer<float> piece (channels, juce::jlimit (2, 65536, pieceSamples / channels));

        std::int64_t pieceStart = 0;
        int pieceLength = 0;

        for (int k = 0; k < out.getNumSamples(); ++k)
        {
            const auto point = conversionPointOf (k, ratio, inputLength);

            // The next piece starts at the last frame of the previous one, so that a pair across the seam stays together.
            while (point.next >= pieceStart + pieceLength)
            {
                const auto start = pieceLength > 0 ? pieceStart + pieceLength - 1 : 0;
                const auto length = (int) std::min<std::int64_t> (piece.getNumSamples(), inputLength - start);
                if (! reader.read (&piece, 0, length, start, true, true) || ! holdsPlayableAudio (piece, length))
                    return false;

                pieceStart = start;
                pieceLength = length;
            }

            const ConversionPoint local { point.index - (int) pieceStart, point.next - (int) pieceStart, point.fraction };
            for (int channel = 0; channel < channels; ++channel)
                out.getWritePointer (channel)[k] = interpolate (piece.getReadPointer (channel), local);
        }

        return true;
    }

    struct DecodedAudio
    {
        juce::AudioBuffer<float> audio; // at the engine rate when it differs from the file's by more than 0.5 Hz
        double fileRate = 0.0;
        int channels = 0;
    };

    // Reads a whole file at the engine rate. False when there is no reader, the reader reports no frames or
    // channels, the audio exceeds the per-file limit at the file's or the engine's rate, or it holds a sample
    // that is not finite or above +60 dBFS; the reader is closed in every case.
    bool readSampleAudio (juce::AudioFormatManager& formats, const juce::File& file, double engineRate,
                          DecodedAudio& result)
    {
        using Processor = NewProjectAudioProcessor;
        const auto reader = Processor::createSampleFileReader (formats, file);
        if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1
            || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        const auto frames = (int) reader->lengthInSamples;
        const auto channels = (int) reader->numChannels;
        const auto fileRate = reader->sampleRate;
        // Held at the engine's rate, read and checked at the file's: both within the per-file limit.
        const auto heldFrames = framesAtRate (frames, fileRate, engineRate);
        if (! fitsInMemoryLimit (std::max<std::int64_t> (frames, heldFrames), channels))
            return false;

        try
        {
            juce::AudioBuffer<float> audio (channels, (int) heldFrames);
            if (heldFrames == frames)
            {
                if (! reader->read (&audio, 0, frames, 0, true, true) || ! holdsPlayableAudio (audio, frames))
                    return false;
            }
            else if (! readConverted (*reader, frames, engineRate / fileRate, audio))
            {
                return false;
            }

            result.audio = std::move (audio);
            result.fileRate = fileRate;
            result.channels = channels;
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false; // out of memory: the file is skipped like an unreadable one
        }
    }

    float rmsOf (const juce::AudioBuffer<float>& audio)
    {
        const auto channels = audio.getNumChannels();
        const auto frames = audio.getNumSamples();
        if (channels <= 0 || frames <= 0)
            return 0.0f;

        double squares = 0.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* x = audio.getReadPointer (channel);
            for (int i = 0; i < frames; ++i)
                squares += (double) x[i] * (double) x[i];
        }
        return (float) std::sqrt (squares / ((double) channels * frames));
    }
}

NewProjectAudioProcessor::SampleDecodingContext::SampleDecodingContext (bool trimFlag, bool phaseFlag, double rate)
    : trim (trimFlag), phase (phaseFlag), engineRate (rate)
{
    formats.registerBasicFormats();
}

bool NewProjectAudioProcessor::decodeSampleFile (SampleDecodingContext& context, const juce::File& file) const
{
    const auto engineRate = context.engineRate;

    DecodedAudio decoded;
    if (! readSampleAudio (context.formats, file, engineRate, decoded))
        return false;

    try
    {
        SampleLayer layer;
        layer.audio = std::move (decoded.audio);
        layer.sampleRate = decoded.fileRate;
        layer.file = file;
        layer.channels = decoded.channels;
        layer.lengthSamples = layer.audio.getNumSamples();
        layer.peak = peakOf (layer.audio);
        layer.rms = rmsOf (layer.audio);

        const auto analysisRate = (float) (engineRate > 0.0 ? engineRate : decoded.fileRate);
        layer.lengthSeconds = analysisRate > 0.0f ? (double) layer.lengthSamples / (double) analysisRate : 0.0;

        // Trim and polarity both start from the detected onset; polarity is measured there even untrimmed.
        const auto onset = (context.trim || context.phase) ? findSampleOnset (layer.audio, analysisRate) : 0;
        layer.startOffset = context.trim ? onset : 0;
        layer.invertPolarity = context.phase && detectSamplePolarity (layer.audio, onset, analysisRate);
        layer.loudnessDb = measureSampleLoudnessDb (layer.audio, context.trim, analysisRate);

        // Automatic placement goes by these tags when every file of a set carries a velocity tag.
        const auto tags = parseSampleFileTags (file);
        layer.velocityTag = tags.velocityTag;
        layer.roundRobinTag = tags.roundRobinTag;

        context.output.push_back ({ std::make_shared<const SampleLayer> (std::move (layer)) });
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool NewProjectAudioProcessor::previewSampleFile (const juce::File& file, juce::String* errorMessage)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return false;

    const auto report = validateSampleFilesForLoad ({ file });
    if (report.validFiles.isEmpty() || report.binTooLarge)
    {
        if (errorMessage != nullptr)
            *errorMessage = report.message;
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Like a load, an audition decoded while the host prepares another rate is decoded again at the new one
    // instead of playing at the wrong pitch.
    for (int round = 0; round < maxDecodingRounds; ++round)
    {
        const auto engineRate = sampleDecodingRate.load();
        DecodedAudio decoded;
        if (! readSampleAudio (formats, file, engineRate, decoded))
            return false;

        const auto outcome = publishBrowserPreview (std::move (decoded.audio), engineRate);
        if (outcome != PlacementOutcome::rateChanged)
            return outcome == PlacementOutcome::placed;
    }

    return false;
}

NewProjectAudioProcessor::PlacementOutcome
NewProjectAudioProcessor::publishBrowserPreview (juce::AudioBuffer<float>&& audio, double decodedAtRate)
{
    // The audition plays the whole file from its first frame: no trim, no analysis.
    std::shared_ptr<const juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_shared<const juce::AudioBuffer<float>> (std::move (audio));
    }
    catch (const std::bad_alloc&)
    {
        return PlacementOutcome::refused;
    }

    std::lock_guard<std::mutex> lock (matrixMutex);
    if (! isDecodedRateInForceLocked (decodedAtRate))
        return PlacementOutcome::rateChanged;

    // The buffer is published before the flag that asks the audio thread to start it.
    previewBuffer.store (std::move (buffer));
    browserPreviewRate = decodedAtRate;
    previewStartPending.store (true, std::memory_order_release);
    return PlacementOutcome::placed;
}

void NewProjectAudioProcessor::dropBrowserPreviewAtOtherRate()
{
    // Under the lock an audition published meanwhile is either at the new rate or stopped here. Stopping is
    // what a one-off audition needs: playing on at the old rate is at the wrong pitch, and the user starts
    // it again.
    std::lock_guard<std::mutex> lock (matrixMutex);
    if (isDecodedRateInForceLocked (browserPreviewRate))
        return;

    previewStartPending.store (false);
    previewPlaying.store (false);
    previewBuffer.store (nullptr);
}

juce::AudioBuffer<float> NewProjectAudioProcessor::resampleBuffer (const juce::AudioBuffer<float>& buffer,
                                                                   double sourceRate, double targetRate) const
{
    if (sourceRate <= 0.0 || targetRate <= 0.0)
        return buffer;

    const auto ratio = targetRate / sourceRate;
    const auto inputLength = buffer.getNumSamples();
    const auto outputLength = (int) std::max<double> (1.0, std::round ((double) inputLength * ratio));
    const auto channels = buffer.getNumChannels();

    juce::AudioBuffer<float> result (channels, outputLength);
    result.clear();
    if (inputLength <= 0)
        return result;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* in = buffer.getReadPointer (channel);
        auto* out = result.getWritePointer (channel);
        for (int k = 0; k < outputLength; ++k)
            out[k] = interpolate (in, conversionPointOf (k, ratio, inputLength));
    }

    return result;
}

int NewProjectAudioProcessor::findSampleOnset (const juce::AudioBuffer<float>& audio, float r)
{
    const auto length = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || length < 2 || ! (peakOf (audio) > silencePeak))
        return 0;

    // The transient is searched in the first 250 ms only.
    auto window = framesFor (0.25f, r);
    if (window <= 0)
        window = 1;
    window = std::min (window, length);

    float maxLevel = 0.0f;
    int peakIndex = 0;
    for (int i = 0; i < window; ++i)
    {
        const auto level = frameLevel (audio, i);
        if (level > maxLevel)
        {
            maxLevel = level;
            peakIndex = i;
        }
    }

    if (maxLevel <= silencePeak)
        return 0;

    // Lead-in estimate: the noise before the hit sets the thresholds when it is clearly below the hit.
    const auto leadIn = std::min (framesFor (0.006f, r), peakIndex);
    const auto hold = framesFor (0.012f, r);
    float noisePeak = 0.0f;
    float noiseRms = 0.0f;
    const auto estimated = peakIndex > hold && leadIn > 0;
    if (estimated)
    {
        double squares = 0.0;
        for (int i = 0; i < leadIn; ++i)
        {
            const auto level = frameLevel (audio, i);
            noisePeak = std::max (noisePeak, level);
            squares += (double) level * (double) level;
        }
        noiseRms = (float) std::sqrt (squares / (double) leadIn);
    }
    const auto quietLeadIn = estimated && noisePeak <= 0.1f * maxLevel && noiseRms <= 0.035f * maxLevel;

    auto base = std::max (minus70Db, 0.035f * maxLevel);
    if (quietLeadIn)
        base = std::max (std::min (std::max (8.0f * noiseRms, 1.6f * noisePeak), 0.2f * maxLevel), base);
    const auto onsetThreshold = std::min (0.35f * maxLevel, base);
    const auto half = 0.5f * onsetThreshold;
    const auto confirmThreshold = std::max (half, 0.018f * maxLevel);

    // A candidate needs a few loud frames right after it, so a lone click of noise does not count.
    const auto confirmFrames = framesFor (0.00075f, r);
    const auto confirmWindow = confirmFrames < 2 ? 1 : confirmFrames;
    const auto requiredHits = confirmFrames < 16 ? 2 : std::min (confirmWindow / 8, 8);

    auto candidate = peakIndex;
    const auto scanEnd = std::min (peakIndex + confirmWindow, window);
    for (int i = 0; i < scanEnd; ++i)
    {
        if (frameLevel (audio, i) < onsetThreshold)
            continue;

        int hits = 0;
        const auto confirmEnd = std::min (i + confirmWindow, window);
        for (int j = i; j < confirmEnd && hits < requiredHits; ++j)
            if (frameLevel (audio, j) >= confirmThreshold)
                ++hits;

        if (hits >= requiredHits)
        {
            candidate = i;
            break;
        }
    }

    // Walk back to where the attack rises out of the floor.
    auto floor = std::max (minus70Db, 0.01f * maxLevel);
    if (quietLeadIn)
        floor = std::max (std::min (std::max (1.25f * noisePeak, 4.0f * noiseRms), half), floor);
    const auto backThreshold = std::min (0.8f * onsetThreshold, floor);

    const auto lower = std::max (0, candidate - std::max (framesFor (0.003f, r), std::min (candidate, hold)));
    auto quietRun = framesFor (0.00045f, r);
    if (quietRun < 3)
        quietRun = 2;

    auto result = candidate;
    int quietFrames = 0;
    for (int k = candidate; k >= lower; --k)
    {
        if (frameLevel (audio, k) >= backThreshold)
        {
            result = k;
            quietFrames = 0;
        }
        else if (++quietFrames >= quietRun)
        {
            break;
        }
    }

    return std::max (0, result - std::max (0, framesFor (0.00015f, r)));
}

bool NewProjectAudioProcessor::detectSamplePolarity (const juce::AudioBuffer<float>& audio, int onset, float r)
{
    const auto length = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || length < 2)
        return false;

    const auto start = std::min (onset, length - 1);
    const auto span = framesFor (0.025f, r);
    const auto end = span <= 0 ? start + 1 : std::min (start + span, length);
    if (start >= end)
        return false;

    float maxValue = 0.0f;
    for (int i = start; i < end; ++i)
        maxValue = std::max (maxValue, std::abs (monoValue (audio, i)));
    if (maxValue <= silencePeak)
        return false;

    const auto lobeThreshold = std::max (minus70Db, 0.22f * maxValue);
    const auto crossing = 0.015f * maxValue;
    auto minRun = framesFor (0.00015f, r);
    minRun = minRun < 3 ? 2 : std::min (minRun, 16);
    const auto maxRun = std::max (minRun + 1, framesFor (0.006f, r));
    const auto minEnergy = (float) minRun * lobeThreshold;

    // The first lobe that is long, strong and energetic enough decides; short wiggles are passed over.
    int cursor = start;
    while (cursor < end)
    {
        const auto first = monoValue (audio, cursor);
        if (std::abs (first) < lobeThreshold)
        {
            ++cursor;
            continue;
        }

        double sum = 0.0;
        double magnitude = 0.0;
        int frames = 0;
        int strongFrames = 0;
        const auto lobeEnd = std::min (cursor + maxRun, end);
        int j = cursor;
        for (; j < lobeEnd; ++j)
        {
            const auto value = monoValue (audio, j);
            if ((first >= 0.0f && value < -crossing) || (first < 0.0f && value > crossing))
                break;

            sum += value;
            magnitude += std::abs (value);
            ++frames;
            if (std::abs (value) >= lobeThreshold)
                ++strongFrames;
        }

        if (strongFrames >= minRun && frames >= minRun && magnitude >= (double) minEnergy)
            return sum > 0.0;

        cursor = j;
    }

    return false;
}

float NewProjectAudioProcessor::measureSampleLoudnessDb (const juce::AudioBuffer<float>& audio, bool trimmed, float r)
{
    const auto channels = audio.getNumChannels();
    const auto length = audio.getNumSamples();

    auto windowFrames = framesFor (0.015f, r);
    if (windowFrames < 2)
        windowFrames = 1;

    const auto frameSquares = [&audio, channels] (int frame)
    {
        double sum = 0.0;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto value = (double) audio.getSample (channel, frame);
            sum += value * value;
        }
        return sum;
    };

    double loudness = 0.0;
    if (channels > 0 && length > 0)
    {
        if (trimmed)
        {
            const auto span = std::min (std::max (framesFor (0.25f, r), windowFrames), length);
            const auto w = std::min (windowFrames, span);

            // Running sum over the window: drop the oldest frame, add the newest.
            double running = 0.0;
            for (int i = 0; i < w; ++i)
                running += frameSquares (i);

            auto loudest = running;
            for (int start = 1; start + w <= span; ++start)
            {
                running += frameSquares (start + w - 1) - frameSquares (start - 1);
                loudest = std::max (loudest, running);
            }

            loudness = std::sqrt (std::max (0.0, loudest) / ((double) w * channels));
        }
        else
        {
            const auto frames = std::min (windowFrames, length);
            double sum = 0.0;
            for (int i = 0; i < frames; ++i)
                sum += frameSquares (i);
            loudness = std::sqrt (sum / ((double) frames * channels));
        }
    }

    return (float) std::max (-120.0, 20.0 * std::log10 (std::max (1.0e-9, loudness)));
}
