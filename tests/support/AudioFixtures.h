#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

// Generated audio and files for engine tests.
namespace fixtures
{
    // A single full-scale sample (or `amplitude`) at `position`, zeros elsewhere.
    juce::AudioBuffer<float> makeImpulse (int channels, int length, int position, float amplitude = 1.0f);

    // One channel of a sine from phase 0.
    juce::AudioBuffer<float> makeSine (double frequency, double sampleRate, int length, float amplitude = 0.5f);

    // The frequency of channel 0 from the spacing of its upward zero crossings (placed between samples); 0 with
    // fewer than two.
    double measureFrequency (const juce::AudioBuffer<float>& audio, double sampleRate);

    // White noise under an exponential decay: a rough drum hit. Deterministic for a given seed.
    juce::AudioBuffer<float> makeDecayingNoiseBurst (int channels, int length, double sampleRate, float peak,
                                                     double decaySeconds, std::int64_t seed = 1);

    // A generated drum performance, stereo, deterministic for a seed: kick, snare and hi-hat hits at every level
    // from -60 dBFS to full scale, rolls that speed up, a loud kick with quiet bleed of the other drums, a
    // second of digital silence, all played in a small room (a reverberant tail on every hit) over a faint
    // noise floor. The four sections repeat until `seconds`.
    juce::AudioBuffer<float> makeDrumTrack (double sampleRate, double seconds, std::int64_t seed = 1);

    // Adds `source` into `destination` starting at `offset` (clipped at the end of the destination).
    void mixInto (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int offset);

    // Writes a WAV file (24-bit by default); returns false when it could not be written.
    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   int bitsPerSample = 24);

    // Writes WAV, AIFF, FLAC or Ogg Vorbis, chosen by the file's extension (any letter case).
    bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                         int bitsPerSample = 16);

    // A WAV (or RF64 when `rf64`) holding only a header that declares `frames` frames of silent PCM: readers
    // report the declared length without the data having to exist. For size and length limits.
    bool writeWavHeaderOnly (const juce::File& file, int channels, std::uint32_t sampleRate, int bitsPerSample,
                             std::uint64_t frames, bool rf64 = false);

    // A mono 44.1 kHz MPEG-1 Layer III stream of `frameCount` silent frames (1152 samples each).
    bool writeSilentMp3 (const juce::File& file, int frameCount);

    // Reads any format JUCE knows into a buffer; the rate goes to `sampleRate` when given.
    juce::AudioBuffer<float> readAudioFile (const juce::File& file, double* sampleRate = nullptr);

    // A folder that exists for the lifetime of the object and is deleted with everything in it.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        const juce::File& get() const { return folder; }
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
    };

    // Points HOME at a temporary folder for a test that touches settings files, and restores it after; the
    // configuration folder is that home's .config (XDG_CONFIG_HOME unset meanwhile), as on a fresh desktop.
    class ScopedTempHome
    {
    public:
        ScopedTempHome();
        ~ScopedTempHome();
        const juce::File& get() const { return home.get(); }

        // Writes ~/.config/user-dirs.dirs as a desktop's xdg-user-dirs does (`XDG_DOCUMENTS_DIR="$HOME/..."` lines).
        bool writeUserDirs (const juce::String& text) const;

    private:
        TempFolder home;
        juce::String previous, previousConfigHome;
        bool hadPrevious = false, hadConfigHome = false;
    };
}
