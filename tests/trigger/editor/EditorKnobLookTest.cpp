/*
 * Tests the rotary knob look by drawing it into a recording graphics context and checking the
 * recorded paths and glyphs. drawKnob sizes an AnimatedKnobSlider, stores its uiScale property and
 * calls KnobLookAndFeel::drawRotarySlider with the knob's own rotary angles. KnobDrawing keeps the
 * recording and filters its operations by kind, in drawing order. The tests expect the paths in
 * the order track arc, value arc, dot, then the readout outline, and glyphs only while the readout
 * shows. useDecibelText fixes the slider's value text, so the readout does not depend on the
 * value.
 */
#include <gtest/gtest.h>

#include "editor/EditorKnobLook.h"
#include "PluginEditor.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"

#include <cmath>

using Editor = NewProjectAudioProcessorEditor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    // The look's default colour; the expected colours are this gold at a given alpha, e.g. 102 for
    // 0.4 of 255.
    const juce::Colour gold (0xffd5bf7a);

    struct KnobDrawing
    {
        juce::Image image;
        // Held on the heap, so the returned KnobDrawing can be moved out of drawKnob without
        // moving the recorder the Graphics drew into.
        std::unique_ptr<RecordingGraphics> recording;

        // Copies every operation of the given kind in recording order; indexes such as paths[0]
        // and back() rely on that order.
        std::vector<RecordingGraphics::Operation> ofKind (Kind kind) const
        {
            std::vector<RecordingGraphics::Operation> found;
            for (const auto& operation : recording->operations)
                if (operation.kind == kind)
                    found.push_back (operation);
            return found;
        }
    };

    // A 60 x 60 knob at `position` of its range, drawn as Slider::paint asks its look-and-feel.
    KnobDrawing drawKnob (Editor::AnimatedKnobSlider& knob, float position, float scale = 1.0f, int size = 60)
    {
        // Done before every drawing, so the readout text is laid out the same way whichever test
        // runs first.
        makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());
        knob.setSize (size, size);
        // The look reads this property to size the arcs and the dot; 1 gives the unscaled sizes.
        knob.getProperties().set ("uiScale", (double) scale);
        const auto parameters = knob.getRotaryParameters();

        // A fresh look for each drawing, so nothing carries over from an earlier call.
        Editor::KnobLookAndFeel look;
        KnobDrawing drawing;
        drawing.image = juce::Image (juce::Image::ARGB, size, size, true);
        drawing.recording = std::make_unique<RecordingGraphics> (drawing.image);
        juce::Graphics g (*drawing.recording);
        // Passes the knob's own start and end angles, as Slider::paint would, so expected
        // positions can be computed from getRotaryParameters.
        look.drawRotarySlider (g, 0, 0, size, size, position, parameters.startAngleRadians, parameters.endAngleRadians, knob);
        return drawing;
    }

    void useDecibelText (juce::Slider& knob, const juce::String& text)
    {
        // Ignores the value, so the readout text is the same at any drawn position.
        knob.textFromValueFunction = [text] (double) { return text; };
    }
}

TEST (TriggerEditor, KnobReadoutReformatsTheFirstNumber)
{
    // The expected strings show the first number cut to at most one decimal, with trailing zeros
    // and a leading plus dropped, a comma read as a decimal point, -0.04 shown as 0 and
    // surrounding spaces trimmed. Texts without a number, the empty text and a malformed one like
    // "1.2.3" stay as they are.
    const std::pair<const char*, const char*> cases[] {
        { "+3.0 dB", "3 dB" },
        { "0.500", "0.5" },
        { "-24.0 dB", "-24 dB" },
        { "1,26 s", "1.3 s" },
        { "-0.04", "0" },
        { "-inf dB", "-inf dB" },
        { "", "" },
        { "  Hard  ", "Hard" },
        { "Off", "Off" },
        { "12 ms", "12 ms" },
        { "Gain 2.26x", "Gain 2.3x" },
        { "100.04 %", "100 %" },
        { "-.5 dB", "-0.5 dB" },
        { "7. s", "7 s" },
        { "1.2.3", "1.2.3" },
        { "+ dB", "+ dB" },
        { "50 % 3.5", "50 % 3.5" },
    };

    // Streaming the input text names the failing case in the gtest message.
    for (auto [text, shown] : cases)
        EXPECT_EQ (knoblook::formatReadout (text), juce::String (shown)) << text;
}

// One drawing's inputs and what it should ink: the hover and selected amounts, the expected track
// and value colours, and whether a readout appears.
struct KnobAlphaCase
{
    float hover, selected;
    juce::Colour track, value;
    bool readout;
};

class KnobLookAlphas : public ::testing::TestWithParam<KnobAlphaCase> {};

TEST_P (KnobLookAlphas, ArcsDotAndReadout)
{
    const auto& c = GetParam();
    Editor::AnimatedKnobSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.hoverAmount = c.hover;
    knob.selectedAmount = c.selected;
    useDecibelText (knob, "+3.0 dB");

    const auto drawing = drawKnob (knob, 0.5f);
    const auto paths = drawing.ofKind (Kind::path);
    // The three paths are track, value arc and dot; a readout adds its outline as a fourth.
    ASSERT_EQ (paths.size(), c.readout ? 4u : 3u);
    EXPECT_EQ (paths[0].colour, c.track);
    EXPECT_EQ (paths[1].colour, c.value);
    EXPECT_EQ (paths[2].colour, c.value);   // the dot
    EXPECT_EQ (drawing.ofKind (Kind::glyph).empty(), ! c.readout);
}

// Hover sets the alphas: track 34 at rest and 85 when hovered, value 102 at rest and opaque when
// hovered. Selection swaps gold for the red pair, and the readout shows only when hovered.
INSTANTIATE_TEST_SUITE_P (TriggerEditor, KnobLookAlphas, ::testing::Values (
    KnobAlphaCase { 0.0f, 0.0f, gold.withAlpha ((juce::uint8) 34), gold.withAlpha ((juce::uint8) 102), false },
    KnobAlphaCase { 1.0f, 0.0f, gold.withAlpha ((juce::uint8) 85), gold, true },
    KnobAlphaCase { 1.0f, 1.0f, juce::Colour (0xff653a3a).withAlpha ((juce::uint8) 85), juce::Colour (0xff7f3f3f), true },
    KnobAlphaCase { 0.0f, 1.0f, juce::Colour (0xff653a3a).withAlpha ((juce::uint8) 34), juce::Colour (0xff7f3f3f).withAlpha ((juce::uint8) 102), false },
    // Out of range amounts are used clamped; NaN reads as 0.
    KnobAlphaCase { 3.0f, -1.0f, gold.withAlpha ((juce::uint8) 85), gold, true },
    KnobAlphaCase { std::nanf (""), std::nanf (""), gold.withAlpha ((juce::uint8) 34), gold.withAlpha ((juce::uint8) 102), false }));

TEST (TriggerEditor, KnobReadoutColoursAndText)
{
    Editor::AnimatedKnobSlider knob;
    knob.hoverAmount = 1.0f;
    useDecibelText (knob, "+3.0 dB");

    // Hover 1: outline gold at 0.4, text opaque gold; the text is the reformatted "3 dB" (three glyphs: spaces draw none).
    auto drawing = drawKnob (knob, 0.3f);
    EXPECT_EQ (drawing.ofKind (Kind::path).back().colour, gold.withAlpha ((juce::uint8) 102));
    auto glyphs = drawing.ofKind (Kind::glyph);
    ASSERT_EQ (glyphs.size(), 3u);
    EXPECT_EQ (glyphs.front().colour, gold);

    // The outline is 34 x 16 around the centre (30, 30), 1 px thick.
    const auto outline = drawing.ofKind (Kind::path).back().bounds;
    // The 34 x 16 outline stroked 1 px wide spreads half a pixel past each side, so the recorded
    // bounds are 35 x 17.
    EXPECT_NEAR (outline.getWidth(), 35.0f, 0.01f);
    EXPECT_NEAR (outline.getHeight(), 17.0f, 0.01f);
    EXPECT_NEAR (outline.getCentreX(), 30.0f, 0.01f);

    // Selected: the outline dark red, the text white.
    knob.selectedAmount = 1.0f;
    drawing = drawKnob (knob, 0.3f);
    EXPECT_EQ (drawing.ofKind (Kind::path).back().colour, juce::Colour (0xff7f3f3f).withAlpha ((juce::uint8) 102));
    EXPECT_EQ (drawing.ofKind (Kind::glyph).front().colour, juce::Colours::white);

    // Half hovered: outline 255 x 0.4 x 0.5 = 51, text 127.5 -> 128.
    knob.selectedAmount = 0.0f;
    knob.hoverAmount = 0.5f;
    drawing = drawKnob (knob, 0.3f);
    EXPECT_EQ (drawing.ofKind (Kind::path).back().colour.getAlpha(), 51);
    EXPECT_EQ (drawing.ofKind (Kind::glyph).front().colour.getAlpha(), 128);

    // A text without a number is shown as it is.
    useDecibelText (knob, "-inf dB");
    EXPECT_EQ (drawKnob (knob, 0.0f).ofKind (Kind::glyph).size(), 6u);   // "-inf" and "dB"
}

TEST (TriggerEditor, KnobReadoutAppearsJustAboveAThousandthOfHover)
{
    Editor::AnimatedKnobSlider knob;
    useDecibelText (knob, "0.500");

    // 0.001 is not above the threshold, so no text is drawn at all.
    knob.hoverAmount = 0.001f;
    EXPECT_TRUE (drawKnob (knob, 0.5f).ofKind (Kind::glyph).empty());

    knob.hoverAmount = 0.0011f;
    const auto drawing = drawKnob (knob, 0.5f);
    // "0.500" is reformatted to "0.5", which is three glyphs; their alpha, 255 x 0.0011 = 0.28,
    // rounds to 0.
    ASSERT_EQ (drawing.ofKind (Kind::glyph).size(), 3u);
    EXPECT_EQ (drawing.ofKind (Kind::glyph).front().colour.getAlpha(), 0);   // nearly transparent
}

TEST (TriggerEditor, KnobArcWidthsFollowTheUiScale)
{
    // The full arc (position 1) passes 12 o'clock, so the top of each stroked arc is cy - r - width / 2.
    const std::tuple<float, float, float> cases[] { { 1.0f, 1.0f, 2.0f }, { 1.5f, 2.0f, 3.0f }, { 2.0f, 2.0f, 4.0f } };

    // Each tuple holds the scale, the expected track width and the expected value width. The value
    // width is always 2 s, while the track width already reaches 2 at scale 1.5.
    for (auto [scale, trackWidth, valueWidth] : cases)
    {
        Editor::AnimatedKnobSlider knob;
        const auto size = 120;
        const auto drawing = drawKnob (knob, 1.0f, scale, size);
        const auto paths = drawing.ofKind (Kind::path);
        ASSERT_EQ (paths.size(), 3u);

        // cy = 2 s + (size - 4 s) / 2 = 60 at any scale for size 120. At scale 1 the radius is 116
        // / 2 - 6 = 52, which puts the track's top at 60 - 52 - 0.5 = 7.5.
        const auto inner = (float) size - 4.0f * scale;
        const auto cy = 2.0f * scale + inner / 2.0f;
        const auto radius = inner / 2.0f - 6.0f * scale;
        EXPECT_NEAR (cy - radius - paths[0].bounds.getY(), trackWidth / 2.0f, 0.05f) << scale;
        EXPECT_NEAR (cy - radius - paths[1].bounds.getY(), valueWidth / 2.0f, 0.05f) << scale;

        // The dot: radius 2.75 s at distance r - 10 s, here at the end angle (8 o'clock mirrored: 2.8 pi).
        const auto dot = paths[2].bounds;
        EXPECT_NEAR (dot.getWidth(), 5.5f * scale, 0.05f);
        const auto centre = juce::Point<float> (cy, cy).getPointOnCircumference (radius - 10.0f * scale,
                                                                                  knob.getRotaryParameters().endAngleRadians);
        EXPECT_NEAR (dot.getCentreX(), centre.x, 0.05f);
        EXPECT_NEAR (dot.getCentreY(), centre.y, 0.05f);
    }
}

TEST (TriggerEditor, KnobAtPositionZeroShowsNoValueArcAndATinyKnobCollapses)
{
    Editor::AnimatedKnobSlider knob;
    auto drawing = drawKnob (knob, 0.0f);
    // Nothing of the value colour's arc is inked above the knob's centre line at the start angle's side.
    const auto paths = drawing.ofKind (Kind::path);
    ASSERT_EQ (paths.size(), 3u);
    // 2.5 px leaves room for little more than the 2 px value stroke at scale 1, so the value arc
    // has next to no length.
    EXPECT_LT (paths[1].bounds.getWidth(), 2.5f);

    // Narrower than 4 s: no inner size, radius 0, the dot on the centre (2 s, 2 s); nothing fails.
    drawing = drawKnob (knob, 0.7f, 1.0f, 3);
    const auto dot = drawing.ofKind (Kind::path).back().bounds;
    EXPECT_NEAR (dot.getCentreX(), 2.0f, 0.01f);
    EXPECT_NEAR (dot.getCentreY(), 2.0f, 0.01f);
}

TEST (TriggerEditor, KnobLookOnAPlainSliderDrawsWithoutAmounts)
{
    // A plain juce::Slider has no hover or selected amounts, so the look draws it at rest: three
    // operations, no readout, and the resting track alpha of 34.
    juce::Slider plain;
    plain.setSize (60, 60);
    Editor::KnobLookAndFeel look;
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    RecordingGraphics recording (image);
    juce::Graphics g (recording);
    look.drawRotarySlider (g, 0, 0, 60, 60, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                           2.8f * juce::MathConstants<float>::pi, plain);
    ASSERT_EQ (recording.operations.size(), 3u);
    EXPECT_EQ (recording.operations[0].colour, gold.withAlpha ((juce::uint8) 34));
}
