#pragma once

#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A parameter change made by the editor as the host must see it: optionally wrapped in its own gesture, then
// announced to listeners. A missing parameter is skipped.
inline void setEditorParameter (juce::RangedAudioParameter* parameter, float normalised, bool withGesture)
{
    if (parameter == nullptr)
        return;

    if (withGesture)
        parameter->beginChangeGesture();

    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);

    if (withGesture)
        parameter->endChangeGesture();
}

// Link on ("Hard", enabled) or off ("Off", disabled), each parameter in its own gesture and only when not already
// so; true when either changed.
inline bool setInstanceLinkParameters (juce::AudioProcessorValueTreeState& tree, bool on)
{
    bool changed = false;

    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (VastrinParameters::instanceLinkMode));
        mode != nullptr && mode->getIndex() != (on ? 0 : 1))
    {
        setEditorParameter (mode, on ? 0.0f : 1.0f, true);
        changed = true;
    }

    if (auto* enable = tree.getParameter (VastrinParameters::instanceLinkEnable);
        enable != nullptr && (on ? enable->getValue() < 0.5f : enable->getValue() > 0.5f))
    {
        setEditorParameter (enable, on ? 1.0f : 0.0f, true);
        changed = true;
    }

    return changed;
}
