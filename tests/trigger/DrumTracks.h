#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

// Drum tracks with known onsets, built from seeded synthetic one-shots: the detection tests and the
// detection-quality benchmark (bench/detection) share them. The same seed always gives the same audio.
namespace drumtracks
{
    constexpr double rate = 48000.0;

    inline int samplesOf (double milliseconds) { return (int) std::lround (milliseconds * 0.001 * rate); }

    enum class Drum
    {
        kick,
        softKick, // played softly into a damped head: no click, a slow rise
        snare,
        tom,
        hat
    };

    // One mono one-shot whose largest sample is `peakDb` dBFS; it starts with a short rise, like a recording
    // trimmed just before the hit.
    juce::AudioBuffer<float> makeOneShot (Drum drum, float peakDb, std::uint32_t seed);

    // The largest sample magnitude of any channel.
    float peakOf (const juce::AudioBuffer<float>& audio);

    // Where a one-shot's hit begins: its first sample within 40 dB of its own peak (any channel).
    int attackOf (const juce::AudioBuffer<float>& oneShot);

    struct Track
    {
        std::string name;
        juce::AudioBuffer<float> audio; // stereo
        std::vector<int> attacks;       // every hit that should trigger, in order
        float quietestHitDb = 0.0f;     // peak of the quietest of those hits
    };

    // A silent stereo track of `length` samples.
    Track makeTrack (std::string name, int length);

    // Mixes `oneShot` into the track at `position`; a hit records its attack, bleed (isHit false) does not.
    void place (Track& track, const juce::AudioBuffer<float>& oneShot, int position, bool isHit = true);

    // A room as a microphone hears it: the direct sound, early reflections from 3 to 25 ms and a diffuse
    // noise tail with a reverberation time of 0.6 s.
    juce::AudioBuffer<float> makeRoomResponse (std::uint32_t seed);

    // The track heard through `response` (each channel), over a hum and noise floor of `floorDb` dBFS.
    void putInRoom (Track& track, const juce::AudioBuffer<float>& response, float floorDb, std::uint32_t seed);

    // The tracks. Hit levels are peaks in dBFS; every track is seeded.
    Track isolatedHits (float peakDb);                    // kicks, snares and toms 600 ms apart
    Track identicalPairs (int gapMs);                     // pairs of equal hits `gapMs` apart
    Track softerPairs (float softerDb);                   // pairs at every gap, the second hit softer
    Track flams();                                        // grace notes 15 to 40 ms before the main hit
    Track snareRolls();                                   // rolls speeding up from 80 to 20 ms, growing louder
    Track kickWithSnareBleed();                           // kicks; snare bleed 25 dB below them is no hit
    Track roomSnares();                                   // 55 snare hits in a room over a -50 dBFS floor
    Track roomPairs();                                    // snare pairs 15 to 500 ms apart in the same room
    Track lostKick (bool withBleed, std::uint32_t seed);  // a loud kick after a soft one and a snare's bleed

    // Seeds of lost-kick tracks whose loud kick went unplayed before it was mended (the first one only with
    // the bleed, like the recording where it was found).
    const std::vector<std::uint32_t>& lostKickSeeds();

    // The pair gaps that the pair tracks use, in milliseconds.
    const std::vector<int>& pairGapsMs();

    // Every track above, in the benchmark's order.
    std::vector<Track> syntheticTracks();
}
