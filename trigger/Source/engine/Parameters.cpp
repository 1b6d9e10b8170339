/*
 * Builds the plug-in's host parameter layout, attaching to most float parameters a pair of
 * functions that turn a value into display text and typed text back into a value. The text side
 * strips units such as "%", "dB", "ms" or "kHz", reads the leading number and scales or clamps it
 * into the parameter's range. The threshold parameter is stored as a 0–1 detail, mapped to
 * decibels by linear interpolation between the points of detailThresholdMap, in both directions.
 * Number formatting uses the classic locale, so a decimal point never becomes a comma.
 */
#include "engine/Parameters.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace VastrinParameters
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatAttributes = juce::AudioParameterFloatAttributes;
    using ToText = std::function<juce::String (float, int)>;
    using FromText = std::function<float (const juce::String&)>;

    // Takes the value first and reorders the arguments for jlimit, which expects the bounds first.
    float limit (float value, float low, float high) { return juce::jlimit (low, high, value); }

    // Halves go to the even neighbour, as the host's displays expect.
    juce::String roundedIntegerText (float value) { return juce::String ((int) std::nearbyint (value)); }

    juce::String lowerTrimmed (const juce::String& text) { return text.toLowerCase().trim(); }

    juce::String withoutTrailingPercent (juce::String text)
    {
        if (text.endsWithChar ('%'))
            text = text.dropLastCharacters (1).trim();
        return text;
    }

    // Text without a number reads as 0, so it lands on 0 or on the nearer bound. For example "-50"
    // gives -0.5 for the velocity curve.
    float percentOf (const juce::String& text, float low, float high)
    {
        return limit (numberInText (text) * 0.01f, low, high);
    }

    // An empty conversion function is left off, so the parameter keeps the framework's default
    // text handling. Each ID is created with version 0.
    void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
                   float defaultValue, ToText toText = {}, FromText fromText = {})
    {
        auto attributes = FloatAttributes();
        if (toText)
            attributes = attributes.withStringFromValueFunction (std::move (toText));
        if (fromText)
            attributes = attributes.withValueFromStringFunction (std::move (fromText));

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range,
                                                                  defaultValue, attributes));
    }

    void addBool (Layout& layout, const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, false));
    }

    void addChoice (Layout& layout, const char* id, const char* name, juce::StringArray choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices,
                                                                   defaultIndex));
    }

    juce::NormalisableRange<float> linear (float start, float end, float step)
    {
        return { start, end, step };
    }

    // An interval of 0 leaves the value continuous. A skew below 1 gives the lower frequencies
    // more of the control's travel.
    juce::NormalisableRange<float> skewed (float start, float end, float skew)
    {
        return { start, end, 0.0f, skew, false };
    }

    // The "%" is stripped before the "db" test, so "-19 dB" goes through the map to 0.5, while
    // "50" and "50%" both read as percent, 0.5.
    float detailFromText (const juce::String& text)
    {
        auto t = withoutTrailingPercent (lowerTrimmed (text));

        if (t.endsWith ("db"))
            return thresholdDbToDetail (numberInText (t.dropLastCharacters (2).trim()));

        return percentOf (t, 0.0f, 1.0f);
    }

    // "12 kHz" is lowercased to "12 khz", and the number before "khz" is scaled to 12000. A bare
    // "5000" is taken as Hz. The result is always limited to 1000–20000.
    float lowPassFromText (const juce::String& text)
    {
        auto t = lowerTrimmed (text);
        auto hz = t.endsWith ("khz") ? numberInText (t.dropLastCharacters (3).trim()) * 1000.0f
                                     : numberInText (t);
        return limit (hz, 1000.0f, 20000.0f);
    }
}

// The classic locale keeps the decimal point a dot whatever the user's locale is.
juce::String plainText (float value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << value;
    return stream.str();
}

// For example 20000 Hz divided by 1000 prints as "20.0".
juce::String oneDecimalText (float value)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream.setf (std::ios::fixed, std::ios::floatfield);
    stream.precision (1);
    stream << value;
    return stream.str();
}

float numberInText (const juce::String& text)
{
    return text.getFloatValue();
}

float detailToThresholdDb (float value)
{
    const auto d = juce::jlimit (0.0f, 1.0f, value);

    // Walks the segments in rising detail order and uses the first one whose upper end reaches d.
    // For d = 0.55 that is {0.5, -19} to {0.6, -22.5}, giving -19 + (-3.5)(0.05 / 0.1) = -20.75.
    // The max() keeps a zero-width segment from dividing by zero.
    for (size_t k = 0; k + 1 < detailThresholdMap.size(); ++k)
    {
        const auto& a = detailThresholdMap[k];
        const auto& b = detailThresholdMap[k + 1];

        if (b.detail >= d)
            return a.thresholdDb + (b.thresholdDb - a.thresholdDb) * (d - a.detail)
                                       / std::max (b.detail - a.detail, 0.000001f);
    }

    return -46.0f; // not a number finds no point
}

float thresholdDbToDetail (float thresholdDb)
{
    const auto x = juce::jlimit (-46.0f, -8.5f, thresholdDb);

    // The thresholds fall along the map, so the first segment whose lower threshold is at or below
    // x contains it. For -20.75 that is segment 5, giving 0.5 + 0.1 × (-1.75 / -3.5) = 0.55, the
    // inverse of the example above.
    for (size_t k = 0; k + 1 < detailThresholdMap.size(); ++k)
    {
        const auto& a = detailThresholdMap[k];
        const auto& b = detailThresholdMap[k + 1];

        if (x >= b.thresholdDb)
        {
            const auto interpolated = a.detail + (b.detail - a.detail) * (x - a.thresholdDb) / (b.thresholdDb - a.thresholdDb);
            return juce::jlimit (0.0f, 1.0f, interpolated);
        }
    }

    // Only reached when no comparison holds, which the clamp limits to a value that is not a
    // number.
    return 1.0f;
}

Layout createParameterLayout()
{
    Layout layout;

    // The display is the detail as a percent clamped to 0–100, so 0.5 shows "50".
    addFloat (layout, detail, "Threshold", linear (0.0f, 1.0f, 0.001f), 0.5f,
              [] (float v, int) { return plainText (juce::jmin (100.0f, juce::jmax (0.0f, v * 100.0f))); },
              detailFromText);

    // Stored as 0–0.8 but shown and typed as 0–100 percent. For example 0.4 shows as "50", and
    // typing "50" stores 0.4.
    addFloat (layout, sensitivity, "Sensitivity", linear (0.0f, 0.8f, 0.001f), 0.4f,
              [] (float v, int) { return plainText (juce::jmin (100.0f, juce::jmax (0.0f, v / 0.8f * 100.0f))); },
              [] (const juce::String& text)
              {
                  return limit (numberInText (withoutTrailingPercent (lowerTrimmed (text))) * 0.01f * 0.8f, 0.0f, 0.8f);
              });

    addFloat (layout, retrigger, "ReTrigger", linear (8.0f, 250.0f, 1.0f), 15.0f,
              [] (float v, int) { return plainText (v) + " ms"; },
              [] (const juce::String& text) { return numberInText (text); });

    // Shared by leveling, mix and sidechain gate, which all store 0–1 and show it as a percent.
    const auto percentText = [] (float v, int) { return plainText (v * 100.0f) + " %"; };
    const auto unitPercent = [] (const juce::String& text) { return percentOf (text, 0.0f, 1.0f); };

    addFloat (layout, leveling, "Leveling", linear (0.0f, 1.0f, 0.001f), 0.0f, percentText, unitPercent);
    addFloat (layout, mix, "Mix", linear (0.0f, 1.0f, 0.001f), 1.0f, percentText, unitPercent);

    const auto decibelText = [] (float v, int) { return oneDecimalText (v) + " dB"; };
    const auto plainNumber = [] (const juce::String& text) { return numberInText (text); };

    addFloat (layout, output, "Output", linear (-24.0f, 12.0f, 0.1f), 0.0f, decibelText, plainNumber);

    addBool (layout, phaseInvert, "Phase Invert");
    addBool (layout, bypass, "Bypass");
    addBool (layout, liveMode, "Live Mode");

    // Shown as a whole percent from -100 to 100. Typed text maps back the same way, so "-50"
    // becomes -0.5.
    addFloat (layout, velocityCurve, "Velocity Curve", linear (-1.0f, 1.0f, 0.001f), 0.0f,
              [] (float v, int) { return roundedIntegerText (v * 100.0f); },
              [] (const juce::String& text) { return percentOf (text, -1.0f, 1.0f); });

    addFloat (layout, velocityRangeStart, "Velocity Range Start", linear (0.0f, 1.0f, 0.001f), 0.0f);
    addFloat (layout, velocityRangeEnd, "Velocity Range End", linear (0.0f, 1.0f, 0.001f), 1.0f);

    // Round robin reset defaults to index 1, "Host Transport". Instance link mode likewise
    // defaults to its second item, "Off".
    addChoice (layout, rrMode, "RR Mode", { "Cycle", "Random", "Random No-Repeat" }, 0);
    addChoice (layout, rrReset, "RR Reset", { "Off", "Host Transport", "Threshold Timeout" }, 1);

    addFloat (layout, inputHPF, "Input HPF", skewed (24.0f, 2000.0f, 0.35f), 58.0f,
              [] (float v, int) { return roundedIntegerText (v) + "Hz"; },
              [] (const juce::String& text) { return limit (numberInText (text), 20.0f, 2000.0f); });

    // Shown in kHz with one decimal, and read back by lowPassFromText, which accepts either kHz or
    // Hz.
    addFloat (layout, inputLPF, "Input LPF", skewed (1000.0f, 20000.0f, 0.35f), 20000.0f,
              [] (float v, int) { return oneDecimalText (v / 1000.0f) + "kHz"; },
              lowPassFromText);

    addFloat (layout, sidechainGate, "Sidechain Gate", linear (0.0f, 1.0f, 0.001f), 0.0f, percentText, unitPercent);

    addBool (layout, instanceLinkEnable, "Instance Link Enable");

    addFloat (layout, instanceLinkWindowMs, "Instance Link Window", linear (2.0f, 40.0f, 0.1f), 14.0f,
              [] (float v, int) { return oneDecimalText (v) + " ms"; },
              [] (const juce::String& text) { return limit (numberInText (text), 2.0f, 40.0f); });

    addChoice (layout, instanceLinkMode, "Instance Link Mode", { "Hard", "Off" }, 1);

    addFloat (layout, inputGain, "Input Gain", linear (-24.0f, 24.0f, 0.1f), 0.0f, decibelText, plainNumber);

    return layout;
}
}
