#pragma once

#include "PluginEditor.h"

// The standalone application's audio-device and slot-input panel, laid over the whole editor, and its look.
class MinimalAudioSettingsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~MinimalAudioSettingsLookAndFeel() override = default;
};

class MinimalAudioSettingsComponent : public juce::Component
{
public:
    explicit MinimalAudioSettingsComponent (VelmoraautosamplerAudioProcessorEditor& owner) : editor (owner) {}
    ~MinimalAudioSettingsComponent() override = default;

    VelmoraautosamplerAudioProcessorEditor& editor;
};
