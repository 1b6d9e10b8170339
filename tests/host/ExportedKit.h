#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "AudioFixtures.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

// The kit of the end-to-end test, shared by its two halves: the capture engine's session (tests/capture) and
// the plug-in that plays the exported files (tests/trigger, tests/host). Each level of the session is struck at
// its own pitch, so the pitch of what the plug-in plays names the velocity column the file ended in.
namespace exportedkit
{
    constexpr double rate = 48000.0;
    constexpr int columns = 4;
    constexpr int rows = 2;
    constexpr float levels[columns] { 0.12f, 0.25f, 0.5f, 0.9f };
    constexpr float kickHz[columns] { 150.0f, 300.0f, 600.0f, 1200.0f };
    constexpr float snareHz[columns] { 400.0f, 800.0f, 1600.0f, 3200.0f };

    // The folder the capture half writes the kit into (its own name is the files' base name), from ctest.
    inline const char* exportFolderVariable() { return "VELMORA_SESSION_EXPORT_DIR"; }

    // Zero crossings over 50 ms from the first sound of channel 0 in [start, end): the pitch in Hz, 0 for silence.
    inline float pitchFrom (const juce::AudioBuffer<float>& audio, int start, int end)
    {
        int first = -1;
        for (int i = juce::jmax (0, start); i < juce::jmin (end, audio.getNumSamples()) && first < 0; ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-3f)
                first = i;
        if (first < 0)
            return 0.0f;

        const auto window = (int) (0.05 * rate);
        int crossings = 0;
        for (int i = first + 1; i < juce::jmin (first + window, audio.getNumSamples()); ++i)
            crossings += (audio.getSample (0, i - 1) < 0.0f) != (audio.getSample (0, i) < 0.0f) ? 1 : 0;
        return (float) crossings / 2.0f / 0.05f;
    }

    // The kick column whose pitch is nearest (in octaves).
    inline int nearestKickColumn (float hz)
    {
        int best = 0;
        for (int column = 1; column < columns; ++column)
            if (std::abs (std::log (hz / kickHz[column])) < std::abs (std::log (hz / kickHz[best])))
                best = column;
        return best;
    }

    // Hits of rising strength for the plug-in's input (on two channels), 0.75 s apart.
    constexpr float hitStrengths[] { 0.08f, 0.3f, 0.5f, 0.7f, 0.95f };
    constexpr int numHits = (int) std::size (hitStrengths);
    inline int hitSpacing() { return (int) (0.75 * rate); }
    inline int hitStart (int n) { return hitSpacing() / 2 + n * hitSpacing(); }

    inline juce::AudioBuffer<float> risingHits()
    {
        juce::AudioBuffer<float> input (2, hitSpacing() * (numHits + 1));
        input.clear();
        for (int n = 0; n < numHits; ++n)
        {
            auto hit = fixtures::makeDecayingNoiseBurst (1, 4800, rate, 1.0f, 0.03, n + 1);
            hit.applyGain (hitStrengths[n] / hit.getMagnitude (0, 0, hit.getNumSamples()));
            for (int channel = 0; channel < 2; ++channel)
                input.addFrom (channel, hitStart (n), hit, 0, 0, hit.getNumSamples());
        }
        return input;
    }

    // The kick column each hit played, found one latency after it; -1 where nothing played.
    inline std::vector<int> columnsPlayed (const juce::AudioBuffer<float>& output, int latency)
    {
        std::vector<int> played;
        for (int n = 0; n < numHits; ++n)
        {
            const auto heardAt = hitStart (n) + latency;
            const auto hz = pitchFrom (output, heardAt - 480, heardAt + hitSpacing() / 2);
            played.push_back (hz > 0.0f ? nearestKickColumn (hz) : -1);
        }
        return played;
    }
}
