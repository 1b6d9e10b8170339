#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace editortest
{
    // Every gesture and value a parameter reports, in order: "begin", "end" or the value.
    struct ParameterLog : juce::AudioProcessorParameter::Listener
    {
        explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ParameterLog() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float value) override { events.add (juce::String (value, 4)); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

        // Gestures begun and not ended.
        int openGestures() const { return countOf ("begin") - countOf ("end"); }
        int countOf (const juce::String& event) const
        {
            int n = 0;
            for (const auto& e : events)
                n += e == event ? 1 : 0;
            return n;
        }

        juce::AudioProcessorParameter& parameter;
        juce::StringArray events;
    };
}
