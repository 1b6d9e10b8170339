#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The drawing of the editor's indicator cells, detection scope and meters. Every function takes what it shows
// as arguments (the editor passes its own copies, which the refresh timer made), so each can be drawn and
// checked alone. s is the UI scale (1.0, 1.5 or 2.0).
namespace scopepaint
{
    // D(v): amplitudes from -46 dB to -8.5 dB spread over 0..1 of the scope's half height; NaN gives 0.
    float scopeAmplitude (float v) noexcept;

    // The texts of the indicator cells.
    juce::String roundRobinModeText (int choiceIndex);
    juce::String roundRobinResetText (int choiceIndex);
    juce::String highPassText (float hz);      // "58Hz"
    juce::String lowPassText (float hz);       // "20.0kHz"

    void drawValueCell (juce::Graphics&, juce::Rectangle<int> r, const juce::String& label, const juce::String& value,
                        bool active, float s);
    // norm: the filter parameter's normalised value (the filled part of the bar).
    void drawFilterCell (juce::Graphics&, juce::Rectangle<int> r, const juce::String& label, const juce::String& value,
                         float norm, float s);
    // The loudest sample's transient: `count` values of -1..1 (0 when there is none), flipped while phaseInverted.
    void drawWaveCell (juce::Graphics&, juce::Rectangle<int> r, const float* envelope, int count, bool phaseInverted, float s);

    struct ScopeColumnsView
    {
        const std::vector<float>& envelope;
        const std::array<std::vector<float>, 2>& hitLevels;
        const std::vector<std::uint8_t>& onsets;
    };

    // The scope over `area`: threshold lines for `detail`, the envelope, trigger markers, the hit-level traces
    // while overlayAlpha > 0.001, and the edge fades. Columns beyond a series' length count as empty.
    void drawScope (juce::Graphics&, juce::Rectangle<int> area, const ScopeColumnsView&, float detail,
                    float overlayAlpha, float s);

    // One outline of the envelope (upper or lower) across `area`, into `path` (cleared first).
    void buildEnvelopeOutline (juce::Path& path, juce::Rectangle<int> area, const std::vector<float>& envelope, bool upper);

    // One meter: 36 segments of 2 dB from +12 at the top, lit up to levelDb, with a hold segment at holdDb.
    void drawMeterColumn (juce::Graphics&, juce::Rectangle<float> r, float levelDb, float holdDb, float s);

    // Both meters with their "I" and "O" labels.
    void drawGainMeters (juce::Graphics&, juce::Rectangle<int> area, float inputDb, float inputHoldDb,
                         float outputDb, float outputHoldDb, float s);

    // The segment colour for the segment whose middle is at middleDb (11, 9, ... -59).
    juce::Colour meterSegmentColour (float middleDb);
}
