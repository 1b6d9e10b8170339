#pragma once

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
