// Knob look-and-feel of the plug-in editor: a gold arc ring, a value arc and dot, and a readout while hovered.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorKnobLook.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;
using namespace editormetrics;

namespace
{
    // The colours a selected knob blends toward, by selectedAmount: the track arc takes the first;
    // the value arc and the readout outline take the second.
    const juce::Colour trackSelected (0xff653a3a);
    const juce::Colour valueSelected (0xff7f3f3f);

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // The arcs keep their storage between paints (painting is message-thread only; nothing else is kept).
    juce::Path& scratchPath (int which)
    {
        // Index 0 holds the track arc and index 1 the value arc; each paint clears its path before
        // adding an arc, so no arc from an earlier knob is left in it.
        static juce::Path paths[2];
        return paths[which];
    }
}

juce::String knoblook::formatReadout (const juce::String& parameterText)
{
    const auto text = parameterText.trim();
    const auto length = text.length();

    int start = 0;

    // Skips any leading label up to the first digit or sign. If there is none, the trimmed text
    // comes back unchanged.
    while (start < length && ! (isDigit (text[start]) || text[start] == '+' || text[start] == '-'))
        ++start;

    if (start == length)
        return text;

    // The number is an optional sign, then digits with at most one '.' or ','. A second separator
    // or any other character ends it. For "1,26 s", start is 0 and end stops at the space, 4.
    auto end = start + (text[start] == '+' || text[start] == '-' ? 1 : 0);
    bool passedDigit = false, passedSeparator = false;

    for (; end < length; ++end)
    {
        const auto c = text[end];

        if (isDigit (c))
            passedDigit = true;
        else if ((c == '.' || c == ',') && ! passedSeparator)
            passedSeparator = true;
        else
            break;
    }

    // A sign with no digit after it, as in "-inf dB", leaves the text as it was.
    if (! passedDigit)
        return text;

    // A comma becomes a point so that getDoubleValue parses it, and the value keeps one decimal:
    // "1,26" gives 1.26, then "1.3". "+3.0" gives "3.0", which is cut to "3" below, so the sign is
    // dropped.
    auto number = juce::String (text.substring (start, end).replaceCharacter (',', '.').getDoubleValue(), 1);

    if (number.endsWith (".0"))
        number = number.dropLastCharacters (2);

    // A small negative such as -0.04 becomes "-0.0", then "-0" after the cut above, so it shows as
    // "0".
    if (number == "-0")
        number = "0";

    // The label before the number and the unit after it are kept around the rewritten number.
    return text.substring (0, start) + number + text.substring (end);
}

void Editor::KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle,
                                                float rotaryEndAngle, juce::Slider& slider)
{
    // Hover and selection weigh the colours.
    const auto s = getComponentUiScale (slider);
    // A slider that is not an AnimatedKnobSlider draws with no hover and no selection. weight then
    // stays at its resting 0.4; a full hover raises it to 1.
    const auto* knob = dynamic_cast<const AnimatedKnobSlider*> (&slider);
    const auto hover = knob != nullptr ? unitClamp (knob->hoverAmount) : 0.0f;
    const auto selected = knob != nullptr ? unitClamp (knob->selectedAmount) : 0.0f;
    const auto weight = 0.4f + 0.6f * hover;

    // Centre and radius, inside a 2 px margin.
    const auto innerWidth = juce::jmax (0.0f, (float) width - 4.0f * s);
    const auto innerHeight = juce::jmax (0.0f, (float) height - 4.0f * s);
    const auto cx = (float) x + 2.0f * s + innerWidth / 2.0f;
    const auto cy = (float) y + 2.0f * s + innerHeight / 2.0f;
    // The arc sits a further 6 scaled px inside the margin. On a knob too small for that, the
    // radius clamps to 0.
    const auto radius = juce::jmax (0.0f, juce::jmin (innerWidth, innerHeight) / 2.0f - 6.0f * s);

    // The track's alpha input is 85 × weight, which is 34 at rest and 85 when fully hovered. The
    // value arc's input is 255 × weight.
    const auto trackAlpha = alphaByte (85.0f * weight);
    const auto valueAlpha = alphaByte (255.0f * weight);
    const auto trackColour = gold.withAlpha (trackAlpha).interpolatedWith (trackSelected.withAlpha (trackAlpha), selected);
    const auto valueColour = gold.withAlpha (valueAlpha).interpolatedWith (valueSelected.withAlpha (valueAlpha), selected);

    // The track arc.
    auto& track = scratchPath (0);
    track.clear();
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    // The stroke width is the scale rounded to whole pixels, at least 1: a scale of 1.5 gives 2.
    g.strokePath (track, juce::PathStrokeType ((float) juce::jmax (1, juce::roundToInt (s)), juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt));

    // The value arc.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    auto& valueArc = scratchPath (1);
    valueArc.clear();
    // The value arc runs from the start angle to the slider's proportion of the sweep: at 0.5 it
    // ends halfway.
    valueArc.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (valueColour);
    g.strokePath (valueArc, juce::PathStrokeType ((float) juce::jmax (1, juce::roundToInt (2.0f * s)),
                                                  juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The pointer dot.
    const auto dotDistance = juce::jmax (0.0f, radius - 10.0f * s);
    const auto dotRadius = 2.75f * s;
    // The dot sits 10 scaled px inside the arc on the value angle. It is filled with the value
    // colour still set from the arc.
    const auto dot = juce::Point<float> (cx, cy).getPointOnCircumference (dotDistance, valueAngle);
    g.fillEllipse (dot.x - dotRadius, dot.y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);

    // The value readout, only while hovered.
    if (hover <= 0.001f)
        return;

    const auto text = knoblook::formatReadout (slider.getTextFromValue (slider.getValue()));

    const auto outlineColour = gold.interpolatedWith (valueSelected, selected);
    // The outline fades in with hover, up to 40% of the blended colour's alpha.
    g.setColour (outlineColour.withAlpha (alphaByte ((float) outlineColour.getAlpha() * 0.4f * hover)));
    g.drawRoundedRectangle (juce::Rectangle<float> (34.0f * s, 16.0f * s).withCentre ({ cx, cy }), 4.0f * s,
                            (float) juce::jmax (1, juce::roundToInt (s)));

    const auto textColour = gold.interpolatedWith (juce::Colours::white, selected);
    g.setColour (textColour.withAlpha (alphaByte ((float) textColour.getAlpha() * hover)));
    g.setFont (makeEditorFont (10.0f * s));
    // The text fills the outline's 34 × 16 box in whole pixels, on one line, and is never squashed
    // sideways.
    g.drawFittedText (text, { juce::roundToInt (cx - 17.0f * s), juce::roundToInt (cy - 8.0f * s),
                              juce::roundToInt (34.0f * s), juce::roundToInt (16.0f * s) },
                      juce::Justification::centred, 1, 1.0f);
}
