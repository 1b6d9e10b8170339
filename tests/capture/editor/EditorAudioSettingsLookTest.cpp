/*
 * Checks the drawing rules of MinimalAudioSettingsLookAndFeel by calling its font and draw methods
 * directly. Drawing goes through RecordingGraphics, which logs each operation with its kind,
 * colour and bounds. Tests then compare the ordered list of colours painted, and the bounds of the
 * first or last operation, rather than pixels. The cases cover the fraction-to-alpha conversion,
 * button and combo fonts and text placement, and the body, outline, arrow and tick colours when
 * enabled, disabled, pressed or highlighted.
 */
#include <gtest/gtest.h>

#include "editor/EditorAudioSettings.h"
#include "RecordingGraphics.h"

using Look = MinimalAudioSettingsLookAndFeel;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    const juce::Colour black (0xff000000);

    // A recording canvas: an image, the RecordingGraphics that logs operations into it, and a
    // Graphics that draws through that recorder. Member order matters, because each is built from
    // the one declared before it.
    struct Canvas
    {
        explicit Canvas (int width = 200, int height = 60)
            : image (juce::Image::ARGB, width, height, true), recording (image), g (recording)
        {
        }

        // The colours of all drawing operations in order. Layer begin and end markers are skipped,
        // so they never appear in the compared lists.
        std::vector<juce::Colour> colours() const
        {
            std::vector<juce::Colour> result;

            for (const auto& op : recording.operations)
                if (op.kind != Kind::beginLayer && op.kind != Kind::endLayer)
                    result.push_back (op.colour);

            return result;
        }

        // True when at least one recorded fill used exactly this colour, alpha included.
        bool has (juce::Colour colour) const { return ! recording.fillsIn (colour).empty(); }

        juce::Image image;
        RecordingGraphics recording;
        juce::Graphics g;
    };

    // optionsGold and black at a given 0–255 alpha; expected colours are written in this form.
    juce::Colour goldAt (int alpha) { return optionsGold.withAlpha ((juce::uint8) alpha); }
    juce::Colour blackAt (int alpha) { return black.withAlpha ((juce::uint8) alpha); }
}

TEST (AudioSettingsLook, AlphaFromAFraction)
{
    // alphaOf maps a 0–1 fraction to a byte, clamped at both ends, and NaN gives 0. For example,
    // 0.54 * 255 = 137.7 rounds to 138, which is 0x8a.
    EXPECT_EQ (Look::alphaOf (-1.0f), 0);
    EXPECT_EQ (Look::alphaOf (0.0f), 0);
    EXPECT_EQ (Look::alphaOf (std::nanf ("")), 0);
    EXPECT_EQ (Look::alphaOf (0.54f), 0x8a);
    EXPECT_EQ (Look::alphaOf (1.0f), 0xff);
    EXPECT_EQ (Look::alphaOf (3.0f), 0xff);
}

TEST (AudioSettingsLook, ButtonFontsFollowTheHeightUpTo11AndAHalf)
{
    Look look;
    juce::TextButton button ("OK");
    // Font height is 0.48 of the button height, capped at 11.5. So 15 gives 7.2 and 23 gives
    // 11.04, while 24 would give 11.52 and is clipped to 11.5.
    const std::pair<int, float> cases[] { { 15, 7.2f }, { 10, 4.8f }, { 23, 11.04f }, { 24, 11.5f }, { 30, 11.5f } };

    for (auto [height, expected] : cases)
    {
        const auto font = look.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), expected, 1.0e-4f) << height;
        EXPECT_TRUE (font.isBold());
    }
}

TEST (AudioSettingsLook, ComboFontAndTextPlace)
{
    Look look;
    struct Case { int height; float font; int left; int labelWidth; };
    // Font height is 0.56 of the box height, kept between 8.5 and 21. So 28 gives 15.68, 14 and 6
    // floor at 8.5, and 40 would give 22.4 but is capped at 21. The label starts at a left inset
    // and stops before an arrow area that grows with height; at 28 high that leaves 200 - (41 + 9)
    // = 150.
    const Case cases[] { { 14, 8.5f, 8, 200 - (20 + 8) }, { 28, 15.68f, 9, 200 - (41 + 9) }, { 40, 21.0f, 13, 200 - (58 + 13) },
                         { 6, 8.5f, 8, 200 - (9 + 8) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::ComboBox box;
        box.setLookAndFeel (&look);
        box.setBounds (0, 0, 200, c.height);
        EXPECT_NEAR (look.getComboBoxFont (box).getHeight(), c.font, 1.0e-4f);

        juce::Label label;
        look.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (c.left, 0, c.labelWidth, c.height));
        EXPECT_NEAR (label.getFont().getHeight(), c.font, 1.0e-4f);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
        // Detaches the look before the box is destroyed at the end of the iteration.
        box.setLookAndFeel (nullptr);
    }

    // A box narrower than its arrow area gives the text no room rather than a negative width.
    juce::ComboBox narrow;
    // A width of 20 at height 28 is less than the left inset plus the arrow area (9 + 41), so the
    // label width clamps to 0.
    narrow.setBounds (0, 0, 20, 28);
    juce::Label label;
    look.positionComboBoxText (narrow, label);
    EXPECT_EQ (label.getWidth(), 0);
}

TEST (AudioSettingsLook, ComboBodyOutlineAndArrow)
{
    Look look;
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setBounds (0, 0, 180, 14);

    struct Case { const char* name; bool enabled; bool down; std::vector<juce::Colour> colours; };
    // The expected order is body fill, then a faint gold fill only while pressed, then the
    // outline, then the arrow. Disabling dims the body and the arrow, while the outline keeps its
    // alpha.
    const Case cases[] {
        { "enabled", true, false, { blackAt (0x94), goldAt (0xc2), goldAt (0xf2) } },
        { "pressed", true, true, { blackAt (0x94), goldAt (0x1a), goldAt (0xc2), goldAt (0xf2) } },
        { "disabled", false, false, { blackAt (0x47), goldAt (0xc2), goldAt (0x47) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Disabled through the parent counts as disabled.
        parent.setEnabled (c.enabled);
        Canvas canvas;
        look.drawComboBox (canvas.g, 180, 14, c.down, 0, 0, 180, 14, box);
        EXPECT_EQ (canvas.colours(), c.colours);

        // The arrow sits around x = width - 17 at mid height.
        const auto arrow = canvas.recording.operations.back().bounds;
        // The colour lists show the arrow is the last recorded operation. These checks allow a
        // pixel of slack each way on its bounds.
        EXPECT_NEAR (arrow.getCentreX(), 163.0f, 0.6f);
        EXPECT_GE (arrow.getX(), 159.0f - 1.0f);
        EXPECT_LE (arrow.getRight(), 166.5f + 1.0f);
        EXPECT_LE (arrow.getBottom(), 9.0f + 1.0f);
    }
}

TEST (AudioSettingsLook, TickBoxAlphas)
{
    Look look;
    juce::ToggleButton toggle;

    struct Case { bool ticked, enabled, highlighted; std::vector<juce::Colour> colours; };
    // The order is box fill, then an optional faint gold highlight, then the outline, then the
    // tick if ticked. Ticking raises the outline from 0x75 to 0xeb and adds the tick at 0xf5.
    // Disabling lowers every alpha, for example the fill from 0x8a to 0x2f.
    const Case cases[] {
        { false, true, false, { blackAt (0x8a), goldAt (0x75) } },
        { true, true, false, { blackAt (0x8a), goldAt (0xeb), goldAt (0xf5) } },
        { true, true, true, { blackAt (0x8a), goldAt (0x1f), goldAt (0xeb), goldAt (0xf5) } },
        { false, false, false, { blackAt (0x2f), goldAt (0x28) } },
        { true, false, false, { blackAt (0x2f), goldAt (0x50), goldAt (0x53) } },
        { true, false, true, { blackAt (0x2f), goldAt (0x0a), goldAt (0x50), goldAt (0x53) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ticked ? "ticked" : "clear") + (c.enabled ? " enabled" : " disabled")
                      + (c.highlighted ? " highlighted" : ""));
        Canvas canvas;
        look.drawTickBox (canvas.g, toggle, 0.0f, 2.0f, 16.0f, 16.0f, c.ticked, c.enabled, c.highlighted, false);
        EXPECT_EQ (canvas.colours(), c.colours);

        // The tick fills the box inset by 4.5 on every side.
        if (c.ticked)
        {
            // Worked example: the box is drawn half a pixel in, at (0.5, 2.5, 15, 15). Insetting
            // that by 4.5 gives a tick of (5, 7, 6, 6).
            const auto tick = canvas.recording.operations.back().bounds;
            EXPECT_NEAR (tick.getX(), 5.0f, 0.01f);
            EXPECT_NEAR (tick.getY(), 7.0f, 0.01f);
            EXPECT_NEAR (tick.getWidth(), 6.0f, 0.01f);
            EXPECT_NEAR (tick.getHeight(), 6.0f, 0.01f);
        }
    }
}

TEST (AudioSettingsLook, ToggleDrawsItsTickOnlyWhenOnAndNeverPressed)
{
    Look look;
    juce::ToggleButton toggle ("Mute output");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xf0f6f1e2));
    toggle.setBounds (0, 0, 154, 28);

    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on);
        toggle.setToggleState (on, juce::dontSendNotification);
        Canvas canvas;
        // The call passes shouldDrawButtonAsDown as true, yet no pressed fill may appear. Only the
        // tick fill at 0xf5 depends on the toggle state.
        look.drawToggleButton (canvas.g, toggle, false, true);
        EXPECT_EQ (canvas.has (goldAt (0xf5)), on);
        EXPECT_FALSE (canvas.has (goldAt (0x33))) << "no pressed fill";

        // The box is 16 x 16, centred on the height; the text starts at x 24.
        const auto box = canvas.recording.operations.front().bounds;
        // The first operation is the box. 16 px centred in 28 gives y 6, and the half-pixel inset
        // makes it 6.5 with height 15.
        EXPECT_NEAR (box.getY(), 6.5f, 0.01f);
        EXPECT_NEAR (box.getHeight(), 15.0f, 0.01f);

        // The label's glyphs are found by their unique text colour, and the first one must start
        // at or after x 24.
        const auto glyphs = canvas.recording.fillsIn (juce::Colour (0xf0f6f1e2));
        ASSERT_FALSE (glyphs.empty());
        EXPECT_GE (glyphs.front().bounds.getX(), 24.0f);
    }
}

TEST (AudioSettingsLook, ButtonBodyAndText)
{
    Look look;
    juce::Component parent;
    juce::TextButton button ("OK");
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 50, 15);
    button.setColour (juce::TextButton::textColourOffId, optionsGold);
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0x80ffffff));

    struct Case { const char* name; bool enabled, highlighted, down; std::vector<juce::Colour> body; };
    // The body is a black fill at 0x85, then a gold overlay (0x21 on hover, 0x33 when down), then
    // the gold outline, which drops to 0x52 when disabled. The red passed in as background colour
    // never appears.
    const Case cases[] {
        { "normal", true, false, false, { blackAt (0x85), goldAt (0xeb) } },
        { "hover", true, true, false, { blackAt (0x85), goldAt (0x21), goldAt (0xeb) } },
        { "down", true, true, true, { blackAt (0x85), goldAt (0x33), goldAt (0xeb) } },
        { "disabled", false, false, false, { blackAt (0x85), goldAt (0x52) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        parent.setEnabled (c.enabled);
        Canvas canvas;
        look.drawButtonBackground (canvas.g, button, juce::Colours::red, c.highlighted, c.down);
        EXPECT_EQ (canvas.colours(), c.body);
        // The body rectangle is the 50 x 15 button inset by half a pixel on each side.
        EXPECT_EQ (canvas.recording.operations.front().bounds, juce::Rectangle<float> (0.5f, 0.5f, 49.0f, 14.0f));

        Canvas text;
        look.drawButtonText (text.g, button, c.highlighted, c.down);
        const auto glyphs = text.colours();
        // There is one fill per glyph of "OK", in the off text colour at full alpha, or 0x57 when
        // disabled.
        ASSERT_EQ (glyphs.size(), 2u);
        EXPECT_EQ (glyphs[0], optionsGold.withAlpha ((juce::uint8) (c.enabled ? 0xff : 0x57)));
    }

    // The on colour while toggled, its alpha replaced.
    parent.setEnabled (true);
    button.setToggleState (true, juce::dontSendNotification);
    Canvas text;
    look.drawButtonText (text.g, button, false, false);
    // With the toggle on, the text uses the on colour with its 0x80 alpha replaced by full alpha,
    // which gives opaque white.
    EXPECT_EQ (text.colours().front(), juce::Colour (0xffffffff));
}
