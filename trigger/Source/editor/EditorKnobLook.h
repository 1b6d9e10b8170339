#pragma once

#include <juce_core/juce_core.h>

namespace knoblook
{
    // The hover readout's text: the first number of a parameter text with one decimal at most ("+3.0 dB" shows
    // "3 dB", "1,26 s" shows "1.3 s"); a text without a number ("-inf dB", words) is returned unchanged.
    juce::String formatReadout (const juce::String& parameterText);
}
