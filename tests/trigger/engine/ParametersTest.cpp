/*
 * Checks the plug-in's parameter list against a fixed table and tests text conversion in both
 * directions. The fixture builds a fresh processor for each test. Its helper `param` finds a
 * parameter by ID, `textAt` formats a plain value, and `valueFromText` parses text and maps the
 * normalised result back to plain units. The table rows must be in the processor's parameter
 * order, because the first test indexes both by the same position. The last test checks the
 * detail-to-threshold map directly, with no processor.
 */
#include <gtest/gtest.h>

#include "engine/Parameters.h"
#include "PluginProcessor.h"

namespace
{
    // One expected parameter: its ID and display name, four range fields compared one for one with
    // the processor's range, the plain default, and the text that default must display; a null
    // defaultText skips the text check, as the switch rows do.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        // A step of 0 means a continuous range; the two filter rows pair it with a skew of 0.35.
        float start, end, step, skew, defaultValue;
        const char* defaultText;
    };

    // The host-visible contract, in order.
    const ParameterRow parameterTable[] {
        { "detail", "Threshold", 0, 1, 0.001f, 1, 0.5f, "50" },
        { "sensitivity", "Sensitivity", 0, 0.8f, 0.001f, 1, 0.4f, "50" },
        { "retrigger", "ReTrigger", 8, 250, 1, 1, 15, "15 ms" },
        { "leveling", "Leveling", 0, 1, 0.001f, 1, 0, "0 %" },
        { "mix", "Mix", 0, 1, 0.001f, 1, 1, "100 %" },
        { "output", "Output", -24, 12, 0.1f, 1, 0, "0.0 dB" },
        { "phaseInvert", "Phase Invert", 0, 1, 1, 1, 0, nullptr },
        { "bypass", "Bypass", 0, 1, 1, 1, 0, nullptr },
        { "liveMode", "Live Mode", 0, 1, 1, 1, 0, nullptr },
        { "velocityCurve", "Velocity Curve", -1, 1, 0.001f, 1, 0, "0" },
        { "velocityRangeStart", "Velocity Range Start", 0, 1, 0.001f, 1, 0, "0.000" },
        { "velocityRangeEnd", "Velocity Range End", 0, 1, 0.001f, 1, 1, "1.000" },
        { "rrMode", "RR Mode", 0, 2, 1, 1, 0, "Cycle" },
        { "rrReset", "RR Reset", 0, 2, 1, 1, 1, "Host Transport" },
        { "inputHPF", "Input HPF", 24, 2000, 0, 0.35f, 58, "58Hz" },
        { "inputLPF", "Input LPF", 1000, 20000, 0, 0.35f, 20000, "20.0kHz" },
        { "sidechainGate", "Sidechain Gate", 0, 1, 0.001f, 1, 0, "0 %" },
        { "instanceLinkEnable", "Instance Link Enable", 0, 1, 1, 1, 0, nullptr },
        { "instanceLinkWindowMs", "Instance Link Window", 2, 40, 0.1f, 1, 14, "14.0 ms" },
        { "instanceLinkMode", "Instance Link Mode", 0, 1, 1, 1, 1, "Off" },
        { "inputGain", "Input Gain", -24, 24, 0.1f, 1, 0, "0.0 dB" },
    };

    // Every test gets a newly constructed processor, so each parameter starts at its default.
    class ParametersTest : public ::testing::Test
    {
    protected:
        // Finds a parameter by ID through the processor's parameter tree; the ID is streamed into
        // the expectation so the missing one is named in the failure.
        juce::RangedAudioParameter& param (const char* id)
        {
            auto* p = processor.parameters.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // Formats a plain value as the host would show it; getText takes a normalised value, so
        // the value is converted to 0..1 first, and 1024 is the longest text allowed.
        juce::String textAt (const char* id, float value)
        {
            auto& p = param (id);
            return p.getText (p.convertTo0to1 (value), 1024);
        }

        // What the host ends up with after typing: conversion, then range limit and step snap.
        float valueFromText (const char* id, const juce::String& text)
        {
            auto& p = param (id);
            // getValueForText yields a normalised value, so converting it back gives plain units;
            // this is why TextToValue's expectations are in each parameter's own range, e.g.
            // sensitivity "100" gives 0.8.
            return p.convertFrom0to1 (p.getValueForText (text));
        }

        NewProjectAudioProcessor processor;
    };
}

// Walks the processor's parameters and the table by the same index, so a reordered or renamed
// parameter fails at its position; the size check ties the list to VastrinParameters::count.
TEST_F (ParametersTest, OrderIdsNamesRangesAndDefaults)
{
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), VastrinParameters::count);

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& row = parameterTable[i];
        // ASSERT stops this test before a parameter that is not ranged could be used.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // The default is read two ways: the parameter's normalised default converted back to plain
        // units, and the raw atomic value held by the tree.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1.0e-4f);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-4f);

        if (row.defaultText != nullptr)
        {
            // getValue is the current normalised value, which straight after construction is the
            // default.
            EXPECT_EQ (ranged->getText (ranged->getValue(), 1024), row.defaultText);
        }
    }
}

TEST_F (ParametersTest, ValueToText)
{
    // Values are formatted unsnapped, which pins the rounding of halves to the even side: inputHPF
    // 57.5 and 58.5 both show 58Hz, and velocityCurve 0.375 shows 38 while 0.125 shows 12. Detail
    // 0.123 shows "12.3" but 1.0 shows "100", so trailing zeros are dropped.
    const struct { const char* id; float value; const char* text; } cases[] {
        { "detail", 0.123f, "12.3" },
        { "detail", 1.0f, "100" },
        { "sensitivity", 0.8f, "100" },
        { "sensitivity", 0.2f, "25" },
        { "retrigger", 250.0f, "250 ms" },
        { "leveling", 0.5f, "50 %" },
        { "mix", 0.25f, "25 %" },
        { "output", -6.5f, "-6.5 dB" },
        { "output", 12.0f, "12.0 dB" },
        { "velocityCurve", -0.37f, "-37" },
        { "velocityCurve", 0.375f, "38" },
        { "velocityCurve", 0.125f, "12" },
        { "inputHPF", 57.5f, "58Hz" },
        { "inputHPF", 58.5f, "58Hz" },
        { "inputHPF", 2000.0f, "2000Hz" },
        { "inputLPF", 1000.0f, "1.0kHz" },
        { "inputLPF", 12500.0f, "12.5kHz" },
        { "sidechainGate", 0.3f, "30 %" },
        { "instanceLinkWindowMs", 2.5f, "2.5 ms" },
        { "inputGain", 6.0f, "6.0 dB" },
        { "inputGain", -24.0f, "-24.0 dB" },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        // Raw formatting of the exact value, before the host's snapping.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), c.text) << c.id << " " << c.value;
    }

    // Choices and switches show their names.
    EXPECT_EQ (textAt ("rrMode", 2.0f), "Random No-Repeat");
    // Choice parameters show their option names rather than numbers; the table's defaults give
    // "Host Transport" for rrReset 1 and "Off" for instanceLinkMode 1.
    EXPECT_EQ (textAt ("rrReset", 2.0f), "Threshold Timeout");
    EXPECT_EQ (textAt ("instanceLinkMode", 0.0f), "Hard");
}

TEST_F (ParametersTest, TextToValue)
{
    // For detail, a bare number or a percent is read on a 0..100 scale ("50" gives 0.5). Text
    // ending in dB, in either case, is read as a threshold and mapped back, so "-19 dB" gives 0.5
    // and "-20 dB" 0.529. Out-of-range or empty text lands on a range end. The percent scale spans
    // sensitivity's whole 0..0.8 range, so "50" gives 0.4. Empty filter text gives the range
    // start, and "12 kHz" reads as 12000.
    const struct { const char* id; const char* text; float value; float tolerance; } cases[] {
        { "detail", "50", 0.5f, 1e-6f },
        { "detail", "50%", 0.5f, 1e-6f },
        { "detail", "50 %", 0.5f, 1e-6f },
        { "detail", "-19 dB", 0.5f, 1e-6f },
        { "detail", "-20 dB", 0.529f, 1e-6f },
        { "detail", "0 dB", 0.0f, 1e-6f },
        { "detail", "-60 dB", 1.0f, 1e-6f },
        { "detail", "-10db", 0.1f, 1e-6f },
        { "detail", "150", 1.0f, 1e-6f },
        { "detail", "", 0.0f, 1e-6f },
        { "sensitivity", "100", 0.8f, 1e-6f },
        { "sensitivity", "100%", 0.8f, 1e-6f },
        { "sensitivity", "50", 0.4f, 1e-6f },
        { "retrigger", "40 ms", 40.0f, 1e-6f },
        { "retrigger", "40", 40.0f, 1e-6f },
        { "retrigger", "1000", 250.0f, 1e-6f },
        { "leveling", "25 %", 0.25f, 1e-6f },
        { "mix", "200", 1.0f, 1e-6f },
        { "output", "-3.5 dB", -3.5f, 1e-5f },
        { "output", "-3.5", -3.5f, 1e-5f },
        { "output", "40", 12.0f, 1e-6f },
        { "velocityCurve", "-37", -0.37f, 1e-6f },
        { "velocityCurve", "500", 1.0f, 1e-6f },
        { "inputHPF", "10", 24.0f, 1e-6f },
        { "inputHPF", "120Hz", 120.0f, 1e-3f },
        { "inputHPF", "", 24.0f, 1e-6f },
        { "inputLPF", "12 kHz", 12000.0f, 1e-2f },
        { "inputLPF", "12000", 12000.0f, 1e-2f },
        { "inputLPF", "500", 1000.0f, 1e-6f },
        { "inputLPF", "", 1000.0f, 1e-6f },
        { "sidechainGate", "80 %", 0.8f, 1e-6f },
        { "instanceLinkWindowMs", "1", 2.0f, 1e-6f },
        { "instanceLinkWindowMs", "22.5 ms", 22.5f, 1e-5f },
        { "inputGain", "+6 dB", 6.0f, 1e-5f },
        { "inputGain", "-99", -24.0f, 1e-6f },
    };

    // Tolerances are tightest for stepped values and looser for the continuous, skewed filter
    // ranges, where 12 kHz is allowed 1e-2.
    for (const auto& c : cases)
        EXPECT_NEAR (valueFromText (c.id, c.text), c.value, c.tolerance) << c.id << " '" << c.text << "'";
}

// Formatting a value and parsing that text back must return within 1e-3 of it, for each of these
// parameters whose text is a formatted number.
TEST_F (ParametersTest, TextRoundTripsForTheFormattedParameters)
{
    const struct { const char* id; float value; } cases[] {
        { "detail", 0.25f }, { "sensitivity", 0.6f }, { "retrigger", 33.0f }, { "leveling", 0.75f },
        { "mix", 0.4f }, { "output", -12.3f }, { "velocityCurve", -0.5f }, { "inputHPF", 200.0f },
        { "inputLPF", 8000.0f }, { "sidechainGate", 0.1f }, { "instanceLinkWindowMs", 7.5f }, { "inputGain", 9.9f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueFromText (c.id, textAt (c.id, c.value)), c.value, 1.0e-3f) << c.id;
}

// Detail 0, 0.5 and 1 map to -8.5, -19 and -46 dB, with interpolation between points. Input below
// 0 or above 1 sticks to the nearer end, and NaN gives the -46 dB end.
TEST (DetailThresholdMap, InterpolatesBetweenPoints)
{
    const struct { float detail; float db; } cases[] {
        { 0.0f, -8.5f }, { 0.05f, -9.25f }, { 0.5f, -19.0f }, { 0.55f, -20.75f }, { 1.0f, -46.0f },
        { -1.0f, -8.5f }, { 2.0f, -46.0f }, { std::numeric_limits<float>::quiet_NaN(), -46.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (VastrinParameters::detailToThresholdDb (c.detail), c.db, 1.0e-4f) << c.detail;

    // The inverse must recover each map point's detail within 1e-6; this is what lets "-19 dB"
    // parse back to exactly 0.5 in TextToValue.
    for (const auto& point : VastrinParameters::detailThresholdMap)
        EXPECT_NEAR (VastrinParameters::thresholdDbToDetail (point.thresholdDb), point.detail, 1.0e-6f);
}
