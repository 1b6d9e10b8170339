/*
 * Synthesises drum one-shots from seeded randomness (decaying sines whose pitch glides, plus
 * band-limited noise bursts) and mixes them into stereo tracks at known sample positions. Each hit
 * placed records its attack sample and updates the track's quietest peak, giving tests a ground
 * truth. Some tracks are then convolved with a synthetic room and given a hum-and-hiss floor.
 * Every generator seeds its own juce::Random, so the same arguments always give the same audio,
 * and syntheticTracks gathers the fixed set in a fixed order.
 */
#include "DrumTracks.h"

#include "AudioFixtures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace drumtracks
{
namespace
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

    // Decibels to linear gain: -6 dB gives about 0.501, and 0 dB gives 1.
    float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }

    // Uniform in [low, high).
    double between (juce::Random& random, double low, double high) { return low + (high - low) * random.nextDouble(); }

    // Uniform in [-1, 1).
    float noise (juce::Random& random) { return random.nextFloat() * 2.0f - 1.0f; }

    // A raised-cosine rise over `riseSamples`, then 1.
    double rise (int i, double riseSamples)
    {
        // The rise is 0 at i = 0, 0.5 halfway through the rise and 1 from `riseSamples` on, so
        // every one-shot starts from silence.
        return (double) i >= riseSamples ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) i / riseSamples);
    }

    // Runs `data` through two sections of a Butterworth filter.
    void filter (std::vector<float>& data, bool highPass, double cutoffHz)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        // Each pass builds a fresh second-order filter at `rate`, so no state carries over between
        // the passes. Cascading the two doubles the slope and puts about -6 dB at the cutoff.
        for (int section = 0; section < 2; ++section)
        {
            juce::dsp::IIR::Filter<float> f (highPass ? Coefficients::makeHighPass (rate, cutoffHz)
                                                      : Coefficients::makeLowPass (rate, cutoffHz));
            for (auto& x : data)
                x = f.processSample (x);
        }
    }

    // A decaying sine whose pitch glides from `startHz` down to `endHz`.
    void addGlidingMode (std::vector<float>& out, double amplitude, double startHz, double endHz, double glideSeconds,
                         double decaySeconds, double phase)
    {
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto t = (double) i / rate;
            // The pitch approaches `endHz` exponentially. After `glideSeconds`, about 37% of the
            // start-to-end difference remains.
            const auto hz = endHz + (startHz - endHz) * std::exp (-t / glideSeconds);
            // Accumulating the phase keeps the waveform continuous while the frequency changes;
            // the phase advances before the first sample is written.
            phase += twoPi * hz / rate;
            out[i] += (float) (amplitude * std::exp (-t / decaySeconds) * std::sin (phase));
        }
    }

    // Noise under an exponential decay, band-limited to [lowHz, highHz].
    void addNoiseBurst (std::vector<float>& out, juce::Random& random, double amplitude, double decaySeconds,
                        double lowHz, double highHz)
    {
        std::vector<float> burst (out.size());
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = noise (random) * (float) std::exp (-(double) i / rate / decaySeconds);
        if (lowHz > 0.0)
            filter (burst, true, lowHz);
        if (highHz > 0.0)
            filter (burst, false, highHz);

        // The filtered burst is normalised so that its largest magnitude equals `amplitude`. A
        // burst that comes out silent adds nothing, which avoids dividing by zero.
        auto largest = 0.0f;
        for (auto x : burst)
            largest = std::max (largest, std::abs (x));
        if (largest > 0.0f)
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += (float) amplitude * burst[i] / largest;
    }

    // Shapes the start, adds the microphone's hiss `hissDb` below the hit's peak, as in a recording, and
    // scales the one-shot to its peak.
    juce::AudioBuffer<float> finish (std::vector<float>& data, juce::Random& random, double riseMs, float peakDb,
                                     float hissDb = -60.0f)
    {
        // At least one sample, so `rise` never divides by zero; a rise shorter than a sample still
        // zeroes sample 0.
        const auto riseSamples = std::max (1.0, riseMs * 0.001 * rate);
        auto largest = 0.0f;
        for (size_t i = 0; i < data.size(); ++i)
        {
            data[i] *= (float) rise ((int) i, riseSamples);
            // The peak is measured after the rise shaping but before the hiss and the fade, and it
            // sets both the hiss level and the final scale.
            largest = std::max (largest, std::abs (data[i]));
        }

        for (auto& x : data)
            x += gainOf (hissDb) * largest * noise (random);

        // The last 5 ms fade out, so the one-shot ends without a click.
        const auto fade = std::min ((int) data.size(), samplesOf (5.0));
        for (int k = 0; k < fade; ++k)
            data[data.size() - 1 - (size_t) k] *= (float) k / (float) fade;

        juce::AudioBuffer<float> shot (1, (int) data.size());
        // Maps the pre-hiss peak to `peakDb`; a silent hit stays silent instead of dividing by
        // zero.
        const auto scale = largest > 0.0f ? gainOf (peakDb) / largest : 0.0f;
        for (int i = 0; i < shot.getNumSamples(); ++i)
            shot.setSample (0, i, data[(size_t) i] * scale);
        return shot;
    }

    juce::AudioBuffer<float> makeKick (float peakDb, juce::Random& random)
    {
        std::vector<float> data ((size_t) samplesOf (900.0), 0.0f);
        // The fundamental settles on `endHz`, and the shell mode is tied to it, gliding from 2.3 ×
        // to 2.1 × that pitch.
        const auto endHz = between (random, 48.0, 60.0);
        addGlidingMode (data, 1.0, between (random, 110.0, 140.0), endHz, between (random, 0.025, 0.04),
                        between (random, 0.045, 0.14), 0.0);
        // A shell mode that rings on beside the fundamental.
        addGlidingMode (data, 0.12, 2.3 * endHz, 2.1 * endHz, 0.02, between (random, 0.08, 0.14), 0.7);
        // Unfiltered below and low-passed at 5 kHz, decaying in 1.5 ms.
        addNoiseBurst (data, random, 0.35, 0.0015, 0.0, 5000.0); // beater
        return finish (data, random, between (random, 0.6, 1.2), peakDb);
    }

    // A kick played softly into a damped head: no beater click, a slow rise, a short ring into the hiss.
    juce::AudioBuffer<float> makeSoftKick (float peakDb, juce::Random& random)
    {
        std::vector<float> data ((size_t) samplesOf (900.0), 0.0f);
        // Unlike makeKick, no beater noise and no shell mode: only the fundamental, with a rise of
        // 6 to 10 ms.
        addGlidingMode (data, 1.0, between (random, 80.0, 95.0), between (random, 48.0, 56.0), 0.03,
                        between (random, 0.05, 0.08), 0.0);
        return finish (data, random, between (random, 6.0, 10.0), peakDb, -50.0f); // a soft take: more hiss
    }

    juce::AudioBuffer<float> makeSnare (float peakDb, juce::Random& random)
    {
        std::vector<float> data ((size_t) samplesOf (600.0), 0.0f);
        const auto bodyHz = between (random, 175.0, 205.0);
        // Two body modes, both tied to `bodyHz`: the fundamental falls 8% onto it, and an overtone
        // glides near 1.8 × it.
        addGlidingMode (data, 0.8, 1.08 * bodyHz, bodyHz, 0.015, between (random, 0.06, 0.09), 0.3);
        addGlidingMode (data, 0.35, 1.8 * bodyHz, 1.75 * bodyHz, 0.015, 0.04, 1.1);
        addNoiseBurst (data, random, between (random, 0.6, 0.9), between (random, 0.07, 0.15), 900.0, 9000.0); // wires
        // Both cutoffs are 0, so this burst is unfiltered, and its 0.7 ms decay leaves a click.
        addNoiseBurst (data, random, 0.5, 0.0007, 0.0, 0.0);                                                  // stick
        return finish (data, random, between (random, 0.2, 0.5), peakDb);
    }

    juce::AudioBuffer<float> makeTom (float peakDb, juce::Random& random)
    {
        std::vector<float> data ((size_t) samplesOf (900.0), 0.0f);
        const auto hz = between (random, 85.0, 200.0);
        addGlidingMode (data, 1.0, 1.25 * hz, hz, 0.06, between (random, 0.25, 0.45), 0.0);
        // An overtone gliding from 1.92 × to 1.6 × the tom's pitch, shorter lived than the
        // fundamental.
        addGlidingMode (data, 0.3, 1.6 * 1.2 * hz, 1.6 * hz, 0.05, 0.12, 0.9);
        addNoiseBurst (data, random, 0.35, 0.008, 0.0, 3000.0); // stick on the head
        return finish (data, random, between (random, 0.3, 0.8), peakDb);
    }

    juce::AudioBuffer<float> makeHat (float peakDb, juce::Random& random)
    {
        std::vector<float> data ((size_t) samplesOf (200.0), 0.0f);
        // Only high-passed at 6 kHz; the hat is the shortest one-shot, at 200 ms.
        addNoiseBurst (data, random, 1.0, between (random, 0.015, 0.035), 6000.0, 0.0);
        return finish (data, random, 0.1, peakDb);
    }

    // A kick, snare or tom chosen by index, so a track cycles through them.
    Drum drumOfIndex (int index)
    {
        constexpr Drum cycle[] { Drum::snare, Drum::kick, Drum::tom };
        // Index 0 gives a snare, 1 a kick, 2 a tom, and 3 a snare again.
        return cycle[index % 3];
    }

    std::string decibelText (float decibels)
    {
        // 6 gives "+6", -40 gives "-40" and -3.5 gives "-3.5"; whole values print without
        // decimals.
        return (decibels > 0.0f ? "+" : "") + juce::String (decibels, decibels == std::round (decibels) ? 0 : 1).toStdString();
    }

    // Linear convolution through the FFT.
    std::vector<float> convolve (const float* signal, int signalLength, const float* response, int responseLength)
    {
        const auto outLength = signalLength + responseLength - 1;
        auto order = 1;
        // The size is the smallest power of two (at least 2) that holds the full linear result, so
        // the circular FFT product never wraps. An output of 1000 samples gives order 10 and size
        // 1024.
        while ((1 << order) < outLength)
            ++order;
        const auto size = 1 << order;

        juce::dsp::FFT fft (order);
        std::vector<std::complex<float>> a ((size_t) size), b ((size_t) size), product ((size_t) size);
        for (int i = 0; i < signalLength; ++i)
            a[(size_t) i] = signal[i];
        for (int i = 0; i < responseLength; ++i)
            b[(size_t) i] = response[i];

        std::vector<std::complex<float>> fa ((size_t) size), fb ((size_t) size);
        fft.perform (a.data(), fa.data(), false);
        fft.perform (b.data(), fb.data(), false);
        for (size_t k = 0; k < (size_t) size; ++k)
            fa[k] *= fb[k];
        fft.perform (fa.data(), product.data(), true); // JUCE's inverse already divides by the size

        std::vector<float> out ((size_t) outLength);
        for (int i = 0; i < outLength; ++i)
            out[(size_t) i] = product[(size_t) i].real();
        return out;
    }
}

//==============================================================================
juce::AudioBuffer<float> makeOneShot (Drum drum, float peakDb, std::uint32_t seed)
{
    // Mixing the drum's enum value into the seed gives each drum its own random stream for the
    // same seed. Since peakDb only scales the result, the same (drum, seed) gives the same
    // waveform at any level.
    juce::Random random ((juce::int64) seed * 7919 + (int) drum);
    switch (drum)
    {
        case Drum::kick: return makeKick (peakDb, random);
        case Drum::softKick: return makeSoftKick (peakDb, random);
        case Drum::snare: return makeSnare (peakDb, random);
        case Drum::tom: return makeTom (peakDb, random);
        case Drum::hat: return makeHat (peakDb, random);
    }
    // Reached only by a value outside the enum, and then the buffer is empty.
    return {};
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    auto peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));
    return peak;
}

int attackOf (const juce::AudioBuffer<float>& oneShot)
{
    const auto peak = peakOf (oneShot);
    // The attack is the first sample where any channel reaches 1% of the peak. For a silent buffer
    // the peak test fails at every sample, so the result is 0.
    const auto limit = peak * 0.01f; // -40 dB
    for (int i = 0; i < oneShot.getNumSamples(); ++i)
        for (int channel = 0; channel < oneShot.getNumChannels(); ++channel)
            if (std::abs (oneShot.getSample (channel, i)) >= limit && peak > 0.0f)
                return i;
    return 0;
}

Track makeTrack (std::string name, int length)
{
    Track track;
    track.name = std::move (name);
    // A stereo track starts silent. `quietestHitDb` is a placeholder that the first hit
    // overwrites.
    track.audio.setSize (2, length);
    track.audio.clear();
    track.quietestHitDb = 0.0f;
    return track;
}

void place (Track& track, const juce::AudioBuffer<float>& oneShot, int position, bool isHit)
{
    // A hit starting at or beyond the end is skipped completely: it is neither mixed nor recorded.
    if (position >= track.audio.getNumSamples())
        return;

    fixtures::mixInto (track.audio, oneShot, position);
    // Non-hits, such as bleed, are heard in the audio but stay out of `attacks` and
    // `quietestHitDb`.
    if (! isHit)
        return;

    // A silent one-shot counts as -200 dB instead of minus infinity.
    const auto peakDb = juce::Decibels::gainToDecibels (peakOf (oneShot), -200.0f);
    track.quietestHitDb = track.attacks.empty() ? peakDb : std::min (track.quietestHitDb, peakDb);

    const auto attack = position + attackOf (oneShot);
    // upper_bound keeps `attacks` sorted even when hits are placed out of order; an equal attack
    // goes after those already there, so duplicates are kept.
    track.attacks.insert (std::upper_bound (track.attacks.begin(), track.attacks.end(), attack), attack);
}

juce::AudioBuffer<float> makeRoomResponse (std::uint32_t seed)
{
    juce::Random random ((juce::int64) seed * 104729 + 17);
    const auto length = samplesOf (900.0);
    juce::AudioBuffer<float> response (1, length);
    response.clear();
    auto* h = response.getWritePointer (0);

    // The unit impulse at 0 passes the dry signal through unchanged, so attacks measured before
    // the room still hold after it.
    h[0] = 1.0f; // the direct sound

    // Early reflections: walls, floor and ceiling, weaker the later they come, each smeared over a few samples.
    for (int k = 0; k < 12; ++k)
    {
        // The reflections are spread evenly from 3 to 25 ms and jittered by ±0.8 ms, then clamped
        // back into 3 to 25 ms; for k = 11 the nominal time is 25 ms.
        const auto delayMs = 3.0 + 22.0 * (double) k / 11.0 + between (random, -0.8, 0.8);
        const auto at = samplesOf (juce::jlimit (3.0, 25.0, delayMs));
        // Random strength and sign, weakening by 0.93 per step: at k = 11, 0.93^11 is about 0.45.
        const auto gain = (float) (between (random, 0.25, 0.5) * std::pow (0.93, k)) * (random.nextBool() ? 1.0f : -1.0f);
        // The three taps together weigh 1.0 × `gain`, spread over samples at, at + 1 and at + 2,
        // which all lie far inside the 900 ms response.
        h[at] += 0.6f * gain;
        h[at + 1] += 0.3f * gain;
        h[at + 2] += 0.1f * gain;
    }

    // The diffuse tail: noise fading in from 8 ms, decaying by 60 dB in 0.6 s.
    const auto tailStart = samplesOf (8.0);
    const auto fadeIn = samplesOf (20.0);
    for (int i = tailStart; i < length; ++i)
    {
        const auto t = (double) i / rate;
        // 6.907755 is ln 1000, so the envelope falls to 1/1000 (-60 dB) at t = 0.6 s. Time is
        // counted from sample 0, not from `tailStart`, and a linear fade-in over 20 ms starts the
        // tail from silence.
        const auto envelope = 0.02 * std::exp (-6.907755 * t / 0.6) * std::min (1.0, (double) (i - tailStart) / fadeIn);
        h[i] += (float) envelope * noise (random);
    }
    return response;
}

void putInRoom (Track& track, const juce::AudioBuffer<float>& response, float floorDb, std::uint32_t seed)
{
    const auto length = track.audio.getNumSamples();
    for (int channel = 0; channel < track.audio.getNumChannels(); ++channel)
    {
        const auto wet = convolve (track.audio.getReadPointer (channel), length, response.getReadPointer (0),
                                   response.getNumSamples());
        // Only the first `length` samples of the wet result are kept, so reverb running past the
        // track's end is cut off.
        track.audio.copyFrom (channel, 0, wet.data(), length);
    }

    // Mains hum with its third harmonic, and a hiss, together peaking near `floorDb`.
    juce::Random random ((juce::int64) seed * 31 + 5);
    const auto level = gainOf (floorDb);
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto hum = 0.6 * std::sin (twoPi * 50.0 * t) + 0.2 * std::sin (twoPi * 150.0 * t + 0.4);
        // The hum weights (0.6 + 0.2) and the noise weight (0.2) sum to 1, so the floor never
        // exceeds gainOf (floorDb). The same value goes to both channels.
        const auto value = level * ((float) hum + 0.2f * noise (random));
        for (int channel = 0; channel < track.audio.getNumChannels(); ++channel)
            track.audio.addSample (channel, i, value);
    }
}

//==============================================================================
Track isolatedHits (float peakDb)
{
    constexpr int count = 12;
    const auto spacing = samplesOf (600.0);
    auto track = makeTrack ("isolated " + decibelText (peakDb) + " dBFS", spacing * (count + 1));
    // Twelve hits at one level, 600 ms apart with the first at 300 ms; they cycle snare, kick,
    // tom, with seeds 100 to 111.
    for (int k = 0; k < count; ++k)
        place (track, makeOneShot (drumOfIndex (k), peakDb, 100 + (std::uint32_t) k), spacing / 2 + k * spacing);
    return track;
}

const std::vector<int>& pairGapsMs()
{
    static const std::vector<int> gaps { 15, 20, 30, 40, 60, 80, 100, 200, 300, 500 };
    return gaps;
}

Track identicalPairs (int gapMs)
{
    // Mostly snares (where late second hits were first heard), then toms and kicks.
    constexpr Drum drums[] { Drum::snare, Drum::snare, Drum::snare, Drum::snare, Drum::tom, Drum::tom, Drum::kick, Drum::kick };
    // Each pair gets 900 ms plus its gap, so a longer gap does not crowd the next pair.
    const auto spacing = samplesOf (900.0 + gapMs);
    auto track = makeTrack ("pairs " + std::to_string (gapMs) + " ms", spacing * ((int) std::size (drums) + 1));
    for (size_t k = 0; k < std::size (drums); ++k)
    {
        // Levels cycle -6, -8, -10 dBFS by k % 3.
        const auto shot = makeOneShot (drums[k], -6.0f - 2.0f * (float) (k % 3), 200 + (std::uint32_t) k);
        const auto at = spacing / 2 + (int) k * spacing;
        place (track, shot, at);
        // The same buffer is placed twice, so the second hit is identical to the first.
        place (track, shot, at + samplesOf (gapMs));
    }
    return track;
}

Track softerPairs (float softerDb)
{
    const auto& gaps = pairGapsMs();
    const auto spacing = samplesOf (1400.0);
    auto track = makeTrack ("pairs, 2nd " + decibelText (-softerDb) + " dB", spacing * ((int) gaps.size() + 1));
    for (size_t k = 0; k < gaps.size(); ++k)
    {
        const auto drum = k % 2 == 0 ? Drum::snare : Drum::tom;
        const auto at = spacing / 2 + (int) k * spacing;
        place (track, makeOneShot (drum, -4.0f, 300 + (std::uint32_t) k), at);
        // The seed matches the first hit's, so the second hit has the same shape, only `softerDb`
        // quieter.
        place (track, makeOneShot (drum, -4.0f - softerDb, 300 + (std::uint32_t) k), at + samplesOf (gaps[k]));
    }
    return track;
}

Track flams()
{
    // Each gap appears twice: the first six flams are snares, the last six toms.
    const int gapsMs[] { 15, 20, 25, 30, 35, 40, 15, 20, 25, 30, 35, 40 };
    const auto spacing = samplesOf (700.0);
    auto track = makeTrack ("flams 15-40 ms", spacing * ((int) std::size (gapsMs) + 1));
    for (size_t k = 0; k < std::size (gapsMs); ++k)
    {
        const auto drum = k < 6 ? Drum::snare : Drum::tom;
        const auto at = spacing / 2 + (int) k * spacing;
        // The grace note and the main hit use different seeds (400 + k and 450 + k), so they
        // differ in shape as well as level.
        place (track, makeOneShot (drum, -14.0f, 400 + (std::uint32_t) k), at);                          // grace note
        place (track, makeOneShot (drum, -4.0f, 450 + (std::uint32_t) k), at + samplesOf (gapsMs[k])); // main hit
    }
    return track;
}

Track snareRolls()
{
    // Each roll speeds up from 80 to 20 ms between strokes while it swells from -20 to -4 dBFS, then rings out.
    const auto pause = samplesOf (800.0);
    std::vector<std::pair<int, float>> strokes; // position, peak
    auto at = pause / 2;
    for (int roll = 0; roll < 3; ++roll)
    {
        auto gapMs = 80.0;
        const auto first = (int) strokes.size();
        // The gap shrinks by 7% per stroke until it reaches 20 ms: 80 × 0.93^19 is about 20.15, so
        // each roll has 20 strokes and the three rolls have 60.
        for (; gapMs > 20.0; gapMs *= 0.93)
        {
            strokes.push_back ({ at, 0.0f });
            at += samplesOf (gapMs);
        }
        const auto count = (int) strokes.size() - first;
        for (int k = 0; k < count; ++k)
            strokes[(size_t) (first + k)].second = -20.0f + 16.0f * (float) k / (float) std::max (1, count - 1);
        // `at` has already moved past the last stroke's gap, and the pause comes on top of that.
        // The track ends one full pause after the last roll, having started half a pause in.
        at += pause;
    }

    auto track = makeTrack ("snare rolls 80-20 ms", at);
    for (size_t k = 0; k < strokes.size(); ++k)
        place (track, makeOneShot (Drum::snare, strokes[k].second, 800 + (std::uint32_t) k), strokes[k].first);
    return track;
}

Track kickWithSnareBleed()
{
    // A rock pattern at 100 BPM: kicks on 1 and the "and" of 3, the snare's bleed on 2 and 4, 25 dB down.
    constexpr int bars = 8;
    const auto beat = samplesOf (600.0);
    // The 600 ms beat gives 100 BPM. There are two beats beyond the 32 in the bars, for one beat
    // of lead-in and one after.
    auto track = makeTrack ("kick, snare bleed -25 dB", beat * (4 * bars + 2));
    for (int bar = 0; bar < bars; ++bar)
    {
        const auto start = beat + bar * 4 * beat;
        // Bars cycle the first kick through -3, -4 and -5 dBFS, and the second kick is 2 dB softer
        // still.
        const auto kickDb = -3.0f - (float) (bar % 3);
        place (track, makeOneShot (Drum::kick, kickDb, 500 + (std::uint32_t) bar), start);
        place (track, makeOneShot (Drum::kick, kickDb - 2.0f, 520 + (std::uint32_t) bar), start + 2 * beat + beat / 2);
        // Placed as non-hits, so `attacks` holds only the 16 kicks.
        place (track, makeOneShot (Drum::snare, kickDb - 25.0f, 540 + (std::uint32_t) bar), start + beat, false);
        place (track, makeOneShot (Drum::snare, kickDb - 25.0f, 560 + (std::uint32_t) bar), start + 3 * beat, false);
    }
    return track;
}

namespace
{
    // Snare hits at gaps from a roll to a pause, at changing levels: 55 of them.
    Track snarePart (std::string name, std::uint32_t seed)
    {
        // The 15 gaps are reused in turn across 55 hits; the first hit is at 300 ms, and the track
        // runs 1 s past the point after the last gap.
        const int gapsMs[] { 400, 300, 150, 150, 500, 250, 100, 100, 100, 350, 200, 450, 120, 180, 600 };
        juce::Random random ((juce::int64) seed);
        std::vector<int> positions;
        auto at = samplesOf (300.0);
        for (int k = 0; k < 55; ++k)
        {
            positions.push_back (at);
            at += samplesOf (gapsMs[(size_t) k % std::size (gapsMs)]);
        }

        auto track = makeTrack (std::move (name), at + samplesOf (1000.0));
        for (size_t k = 0; k < positions.size(); ++k)
            place (track, makeOneShot (Drum::snare, (float) between (random, -12.0, -2.0), seed + (std::uint32_t) k),
                   positions[k]);
        return track;
    }
}

Track roomSnares()
{
    auto track = snarePart ("room: snare, 55 hits", 600);
    // The hits are placed dry before the room is added, so the recorded attacks come from the dry
    // audio.
    putInRoom (track, makeRoomResponse (1), -50.0f, 1);
    return track;
}

Track roomPairs()
{
    const auto& gaps = pairGapsMs();
    const auto spacing = samplesOf (1400.0);
    auto track = makeTrack ("room: pairs 15-500 ms", spacing * ((int) gaps.size() + 1));
    for (size_t k = 0; k < gaps.size(); ++k)
    {
        // Like identicalPairs, the same buffer is used for both hits, at -5 dBFS, but over the
        // wider gap set and then put in a room.
        const auto shot = makeOneShot (Drum::snare, -5.0f, 700 + (std::uint32_t) k);
        const auto at = spacing / 2 + (int) k * spacing;
        place (track, shot, at);
        place (track, shot, at + samplesOf (gaps[k]));
    }
    putInRoom (track, makeRoomResponse (2), -50.0f, 2);
    return track;
}

Track lostKick (bool withBleed, std::uint32_t seed)
{
    // A soft kick too weak to trigger leaves the detector listening to the hiss of its take; a snare's bleed
    // moves where the detector's attempts on that hiss fall, and the loud kick lands on one that gives up.
    auto track = makeTrack (std::string ("lost kick ") + std::to_string (seed) + (withBleed ? ", with bleed" : ", no bleed"),
                            samplesOf (1700.0));
    const auto first = samplesOf (200.0);
    // The three one-shots use seeds 3 × seed, 3 × seed + 1 and 3 × seed + 2, so tracks with
    // different seeds share none of them.
    place (track, makeOneShot (Drum::softKick, -9.0f, 3 * seed), first);
    if (withBleed)
        place (track, makeOneShot (Drum::snare, -28.0f, 3 * seed + 1), first + samplesOf (139.0), false);
    // The loud kick comes 712 ms after the soft one, at 912 ms, in a 1.7 s track.
    place (track, makeOneShot (Drum::kick, -3.0f, 3 * seed + 2), first + samplesOf (712.0));
    return track;
}

const std::vector<std::uint32_t>& lostKickSeeds()
{
    static const std::vector<std::uint32_t> seeds { 78, 20, 210 };
    return seeds;
}

std::vector<Track> syntheticTracks()
{
    std::vector<Track> tracks;
    // Nine isolated-hit tracks, from -40 to -1 dBFS.
    for (const auto level : { -40.0f, -34.0f, -28.0f, -22.0f, -16.0f, -10.0f, -6.0f, -3.0f, -1.0f })
        tracks.push_back (isolatedHits (level));
    for (const auto gap : pairGapsMs())
        tracks.push_back (identicalPairs (gap));
    tracks.push_back (softerPairs (6.0f));
    tracks.push_back (softerPairs (12.0f));
    tracks.push_back (flams());
    tracks.push_back (snareRolls());
    tracks.push_back (kickWithSnareBleed());
    tracks.push_back (roomSnares());
    tracks.push_back (roomPairs());
    for (const auto seed : lostKickSeeds())
        tracks.push_back (lostKick (true, seed));
    // A single control track without bleed, using the first seed, alongside the three with bleed,
    // for 30 tracks in all.
    tracks.push_back (lostKick (false, lostKickSeeds().front()));
    return tracks;
}
}
