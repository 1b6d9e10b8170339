/*
 * Builds benchmark tracks from recorded drum kits. For each listed kit and drum, the one-shot
 * files whose names start with the drum's prefixes are read and resampled to the benchmark rate
 * where needed. drumTrack then arranges them into a 40-hit track with fixed gaps and random level
 * cuts. Kits or drums without usable files are noted in skipped instead of failing the run. Files
 * are sorted and seeds count up from 900 in list order, so the same kit folder gives the same
 * tracks on every run.
 */
#include "KitTracks.h"

#include "AudioFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace kittracks
{
namespace
{
    using drumtracks::Track;
    using drumtracks::samplesOf;

    struct Drum
    {
        const char* name;
        std::vector<const char*> prefixes; // one-shot files whose names start with one of these
    };

    struct Kit
    {
        const char* folder;
        const char* shortName;
        std::vector<Drum> drums;
    };

    const std::vector<Kit>& kits()
    {
        // Built once on the first call; the list order fixes which seed each drum receives.
        static const std::vector<Kit> list {
            { "ColomboAcousticDrumkit", "Colombo",
              { { "kick", { "bassdrum" } }, { "snare", { "snare-" } }, { "toms", { "tom-" } } } },
            { "Millo_MultiLayered2", "Millo",
              { { "kick", { "bd_" } }, { "snare", { "jsnare_", "rsnare_" } }, { "toms", { "tom_", "floortom_" } } } },
        };
        return list;
    }

    // A one-shot at the benchmark's rate (resampled when recorded at another).
    juce::AudioBuffer<float> readOneShot (const juce::File& file)
    {
        auto recordedRate = 0.0;
        auto recorded = fixtures::readAudioFile (file, &recordedRate);
        // Returned unchanged when the file is empty or unreadable, already at the benchmark rate,
        // or has no valid rate; build drops the empty results.
        if (recorded.getNumSamples() <= 0 || recordedRate == drumtracks::rate || recordedRate <= 0.0)
            return recorded;

        // Input samples per output sample: a 44.1 kHz file gives 0.91875, so a 1000-sample shot
        // becomes 1088 samples.
        const auto ratio = recordedRate / drumtracks::rate;
        juce::AudioBuffer<float> resampled (recorded.getNumChannels(), (int) ((double) recorded.getNumSamples() / ratio));
        for (int channel = 0; channel < recorded.getNumChannels(); ++channel)
        {
            // A fresh interpolator per channel, so no history from one channel carries into the
            // next.
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, recorded.getReadPointer (channel), resampled.getWritePointer (channel),
                                  resampled.getNumSamples());
        }
        return resampled;
    }

    // 40 hits of one drum: the files in turn (soft and loud layers alike), each a few dB up or down, at gaps
    // from a fill to a pause. The loudest layer peaks at -1 dBFS, as a well-recorded drum track would.
    Track drumTrack (const std::string& name, std::vector<juce::AudioBuffer<float>> shots, std::uint32_t seed)
    {
        const int gapsMs[] { 500, 250, 125, 125, 375, 90, 90, 180, 600, 300, 150, 70, 70, 70, 400, 220 };
        constexpr int hits = 40;

        // Scales every file by the same factor, so the loudest file peaks at -1 dBFS and softer
        // layers keep their level relative to it. build passes only shots with a peak above zero,
        // so loudest is not zero.
        auto loudest = 0.0f;
        for (const auto& shot : shots)
            loudest = std::max (loudest, drumtracks::peakOf (shot));
        for (auto& shot : shots)
            shot.applyGain (std::pow (10.0f, -1.0f / 20.0f) / loudest);

        juce::Random random ((juce::int64) seed);
        std::vector<int> positions;
        // The first hit is at 300 ms, and the 16 gaps repeat: hits 0 to 2 fall at 300, 800 and
        // 1050 ms.
        auto at = samplesOf (300.0);
        for (int k = 0; k < hits; ++k)
        {
            positions.push_back (at);
            at += samplesOf (gapsMs[(size_t) k % std::size (gapsMs)]);
        }

        auto longest = 0;
        for (const auto& shot : shots)
            longest = std::max (longest, shot.getNumSamples());

        // at already holds one gap past the last hit, and longest leaves room for the longest shot
        // to ring out.
        auto track = drumtracks::makeTrack (name, at + longest);
        for (int k = 0; k < hits; ++k)
        {
            // Files are used in sorted order, cycling, and each copy takes a random gain between 0
            // and -6 dB.
            auto shot = shots[(size_t) k % shots.size()];
            shot.applyGain (std::pow (10.0f, -6.0f * random.nextFloat() / 20.0f));
            drumtracks::place (track, shot, positions[(size_t) k]);
        }
        return track;
    }
}

juce::File defaultKitFolder()
{
    return juce::File ("/usr/share/hydrogen/data/drumkits");
}

std::vector<Track> build (const juce::File& kitFolder, std::vector<std::string>& skipped)
{
    std::vector<Track> tracks;
    std::uint32_t seed = 900;
    for (const auto& kit : kits())
    {
        const auto folder = kitFolder.getChildFile (kit.folder);
        if (! folder.isDirectory())
        {
            skipped.push_back (std::string (kit.folder) + ": not found in " + kitFolder.getFullPathName().toStdString()
                               + " (install Debian's hydrogen-drumkits)");
            continue;
        }

        // Not recursive. Sorting fixes the order of the files, and so which file each hit plays.
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& drum : kit.drums)
        {
            std::vector<juce::AudioBuffer<float>> shots;
            for (const auto& file : files)
            {
                const auto fileName = file.getFileName();
                const auto matches = std::any_of (drum.prefixes.begin(), drum.prefixes.end(),
                                                  [&] (const char* prefix) { return fileName.startsWith (prefix); });
                // Only flac and wav files are used; a file that decodes to nothing or to silence
                // is left out.
                if (matches && file.hasFileExtension ("flac;wav"))
                    if (auto shot = readOneShot (file); shot.getNumSamples() > 0 && drumtracks::peakOf (shot) > 0.0f)
                        shots.push_back (std::move (shot));
            }

            const auto name = std::string (kit.shortName) + " " + drum.name;
            if (shots.empty())
            {
                skipped.push_back (name + ": no one-shots in " + folder.getFullPathName().toStdString());
                continue;
            }
            // seed advances only for drums that give a track, so a skipped drum shifts the seeds
            // of every drum after it.
            tracks.push_back (drumTrack ("kit: " + name, std::move (shots), seed++));
        }
    }
    return tracks;
}
}
