#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The plug-in's 21 host parameters: layout, text conversions and the detail-to-threshold map.
namespace VastrinParameters
{
    // Parameter IDs, in the order the layout creates them.
    inline constexpr const char* detail = "detail";
    inline constexpr const char* sensitivity = "sensitivity";
    inline constexpr const char* retrigger = "retrigger";
    inline constexpr const char* leveling = "leveling";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
    inline constexpr const char* phaseInvert = "phaseInvert";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* liveMode = "liveMode";
    inline constexpr const char* velocityCurve = "velocityCurve";
    inline constexpr const char* velocityRangeStart = "velocityRangeStart";
    inline constexpr const char* velocityRangeEnd = "velocityRangeEnd";
    inline constexpr const char* rrMode = "rrMode";
    inline constexpr const char* rrReset = "rrReset";
    inline constexpr const char* inputHPF = "inputHPF";
    inline constexpr const char* inputLPF = "inputLPF";
    inline constexpr const char* sidechainGate = "sidechainGate";
    inline constexpr const char* instanceLinkEnable = "instanceLinkEnable";
    inline constexpr const char* instanceLinkWindowMs = "instanceLinkWindowMs";
    inline constexpr const char* instanceLinkMode = "instanceLinkMode";
    inline constexpr const char* inputGain = "inputGain";

    inline constexpr int count = 21;

    struct ThresholdPoint
    {
        float detail;
        float thresholdDb;
    };

    // Detail rises while the threshold falls.
    inline constexpr std::array<ThresholdPoint, 11> detailThresholdMap { {
        { 0.0f, -8.5f }, { 0.1f, -10.0f }, { 0.2f, -12.0f }, { 0.3f, -14.0f }, { 0.4f, -16.5f }, { 0.5f, -19.0f },
        { 0.6f, -22.5f }, { 0.7f, -26.5f }, { 0.8f, -31.5f }, { 0.9f, -38.0f }, { 1.0f, -46.0f } } };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    float detailToThresholdDb (float detail);
    float thresholdDbToDetail (float thresholdDb);

    // Text helpers shared by the conversions (and the editor's displays).
    juce::String plainText (float value);          // stream formatting, 6 significant digits, classic locale
    juce::String oneDecimalText (float value);     // fixed, one decimal, classic locale
    float numberInText (const juce::String& text); // the leading number, 0 when there is none
}
