/*
 * Checks the header look-and-feel of the plugin editor by painting buttons and labels into blank
 * images and sampling the pixels. The draw helpers call the look's painting methods directly, with
 * no window. The other helpers then read back colours, peak alpha and stray ink. Most cases steer
 * the look through named entries in the button's property set, such as forceDimmed,
 * transparentFill and the corner and fill settings. The tests also check the popup menu colours,
 * the font sizes and the help-text layout the look exposes.
 */
#include <gtest/gtest.h>

#include "MessageQueue.h"
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Look = Editor::HeaderControlLookAndFeel;

namespace
{
    // The base fill the "idle" case expects when a button does not ask for a transparent fill; it
    // is also the backdrop for the hover-over-fill expectation.
    const juce::Colour defaultFill { 0x9e020304 };

    // A transparent picture of what the look draws for a button: its background, its text, or both.
    enum class Layer { background, text, both };

    // Creates the image at the button's size and cleared to transparent, so every inked pixel
    // comes from the look. Red is passed only because the background call needs a colour; no
    // expectation below is red.
    juce::Image draw (Look& look, juce::TextButton& button, Layer layer, bool highlighted = false, bool down = false)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);

        if (layer != Layer::text)
            look.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);

        if (layer != Layer::background)
            look.drawButtonText (g, button, highlighted, down);

        return image;
    }

    // Draws the label at its own size on a cleared image, for checks of ink and dimming.
    juce::Image draw (Look& look, juce::Label& label)
    {
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g (image);
        look.drawLabel (g, label);
        return image;
    }

    // Pixels are stored premultiplied, so faint colours come back with a few steps of error in their channels.
    void expectColourNear (juce::Colour actual, juce::Colour expected, int channelTolerance = 6, int alphaTolerance = 1)
    {
        // Alpha is always compared; the colour channels are compared only when the expected alpha
        // is above zero.
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), alphaTolerance) << actual.toString() << " vs " << expected.toString();

        // A fully transparent pixel stores zero channels once premultiplied, so its colour carries
        // no information.
        if (expected.getAlpha() > 0)
        {
            EXPECT_NEAR (actual.getRed(), expected.getRed(), channelTolerance) << actual.toString() << " vs " << expected.toString();
            EXPECT_NEAR (actual.getGreen(), expected.getGreen(), channelTolerance) << actual.toString() << " vs " << expected.toString();
            EXPECT_NEAR (actual.getBlue(), expected.getBlue(), channelTolerance) << actual.toString() << " vs " << expected.toString();
        }
    }

    // An empty area yields 0, which the tests read as no ink.
    int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        int most = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

        return most;
    }

    // Pixels with any ink outside `area`.
    int inkOutside (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += (! area.contains (x, y) && image.getPixelAt (x, y).getAlpha() > 0) ? 1 : 0;

        return count;
    }

    // Reads only the size of `a`, and stops at the first differing pixel.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // A plain text button the way the look sees a control that set nothing.
    struct TestButton
    {
        // Both text colours are white, so a text layer drawn at full strength peaks at alpha 255
        // and any lower peak comes from dimming. The on colour is the fill the toggled-on test
        // expects.
        explicit TestButton (const juce::String& text = "LISTEN", int width = 60, int height = 24)
            : button (text)
        {
            button.setSize (width, height);
            parent.setSize (200, 200);
            parent.addAndMakeVisible (button);
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd5bf7a));
            button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        }

        // Declared before the button, so it is destroyed after it.
        juce::Component parent;
        juce::TextButton button;
    };

    // The centre of the default 60 x 24 button, away from the outline and corners.
    const juce::Point<int> interior { 30, 12 };
    // The leftmost column at mid-height, where the outline stroke lands.
    const juce::Point<int> leftEdge { 0, 12 };
}

// A freshly built look must already hold these popup menu colours; nothing is drawn.
TEST (HeaderLook, MenuColours)
{
    Look look;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff050604));
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xffd9c186));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x33d9c186));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xfff6f1e2));
}

TEST (HeaderLook, UntoggledButtonFillsOutlinesAndHoverFills)
{
    // With a transparent base fill the outline and the accent fills show alone.
    struct Case
    {
        const char* name;
        bool enabled, forceDimmed, highlighted, down, transparent;
        juce::uint32 interior, edge;   // edge checked only without the base fill
    };

    // Composes the hover accent over the base fill, which is the colour the interior should show
    // when the base fill is kept and the button is hovered.
    const auto hoverOverFill = defaultFill.overlaidWith (juce::Colour (0x210095bf)).getARGB();
    // "disabled" and "dimmed" expect the same pixels, so forceDimmed must draw like a disabled
    // button, yet dimming leaves the base fill in place.
    const Case cases[] {
        { "idle", true, false, false, false, false, 0x9e020304, 0 },
        { "hover over the fill", true, false, true, false, false, hoverOverFill, 0 },
        { "idle outline", true, false, false, false, true, 0x00000000, 0xe00095bf },
        { "hover", true, false, true, false, true, 0x210095bf, 0xe00095bf },
        { "pressed", true, false, true, true, true, 0x380095bf, 0xe00095bf },
        { "disabled", false, false, true, true, true, 0x00000000, 0x520095bf },
        { "dimmed", true, true, true, true, true, 0x00000000, 0x520095bf },
        { "dimmed keeps the base fill", true, true, true, false, false, 0x9e020304, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Look look;
        TestButton test;
        test.button.setEnabled (c.enabled);
        // Set even when false, so every case writes the same set of keys.
        test.button.getProperties().set ("forceDimmed", c.forceDimmed);
        test.button.getProperties().set ("transparentFill", c.transparent);

        const auto image = draw (look, test.button, Layer::background, c.highlighted, c.down);
        expectColourNear (image.getPixelAt (interior.x, interior.y), juce::Colour (c.interior));

        // A fill covers half of the edge pixel, so the outline alone shows only where nothing is filled.
        if (c.transparent)
        {
            // Alpha tolerance rises from 1 to 3 when the interior is filled, since the
            // half-covered fill blends under the outline on that pixel.
            expectColourNear (image.getPixelAt (leftEdge.x, leftEdge.y), juce::Colour (c.edge), 6, c.interior == 0 ? 1 : 3);
        }
    }
}

// With hoverFillAlpha 0 a hovered button stays empty inside. With borderAlpha 1 the outline
// reaches full alpha in the button colour. A pressed alpha of 0.5 gives 0.5 × 255 = 127.5, which
// rounds to 0x80.
TEST (HeaderLook, ButtonPropertiesChangeTheAccentAndTheFills)
{
    Look look;

    // The gold buttons: the accent is the button colour, no hover fill, a full outline.
    TestButton gold;
    gold.button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd9c186));
    auto& properties = gold.button.getProperties();
    properties.set ("transparentFill", true);
    properties.set ("borderUsesButtonColour", true);
    properties.set ("hoverFillAlpha", 0.0);
    properties.set ("pressedFillAlpha", 0.5);
    properties.set ("borderAlpha", 1.0);

    auto image = draw (look, gold.button, Layer::background, true, false);
    expectColourNear (image.getPixelAt (interior.x, interior.y), juce::Colour (0x00000000));
    expectColourNear (image.getPixelAt (leftEdge.x, leftEdge.y), juce::Colour (0xffd9c186));

    image = draw (look, gold.button, Layer::background, true, true);
    expectColourNear (image.getPixelAt (interior.x, interior.y), juce::Colour (0x80d9c186));
}

TEST (HeaderLook, ToggledOnButtonKeepsItsFillAndOutline)
{
    // On-fill 0xd5bf7a at 0.14 (alpha 36), outline at 0.92 (alpha 235), whatever the fill and enablement say.
    struct Case { const char* name; bool transparent, enabled, forceDimmed; };
    // Each case sets a flag that changes untoggled drawing, and the fill and outline must not
    // change in any of them.
    const Case cases[] {
        { "plain", false, true, false },
        { "transparent fill", true, true, false },
        { "disabled", true, false, false },
        { "dimmed", false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Look look;
        TestButton test;
        test.button.setToggleState (true, juce::dontSendNotification);
        test.button.setEnabled (c.enabled);
        test.button.getProperties().set ("transparentFill", c.transparent);
        test.button.getProperties().set ("forceDimmed", c.forceDimmed);

        const auto image = draw (look, test.button, Layer::background);
        expectColourNear (image.getPixelAt (interior.x, interior.y), juce::Colour (0x24d5bf7a));
        // The outline (alpha 235) over the half-covered fill of the edge pixel.
        expectColourNear (image.getPixelAt (leftEdge.x, leftEdge.y), juce::Colour (0xecd5bf7a), 6, 2);

        // Only the text dims.
        const auto text = draw (look, test.button, Layer::text);
        // Full text alpha is 255; dimmed text is 255 × 0.42 = 107.1, which rounds to 107.
        const auto expected = (c.enabled && ! c.forceDimmed) ? 255 : juce::roundToInt (255 * 0.42f);
        EXPECT_NEAR (maxAlpha (text, text.getBounds()), expected, 3);
    }
}

TEST (HeaderLook, CornersFollowTheScaleOnlyWhenAsked)
{
    // A corner of radius 10 leaves the pixel next to the corner empty; radius 2 reaches it.
    Look look;

    // Unscaled, the corner keeps size 2, so ink reaches (1, 1). Scaled by uiScale 5 it becomes 10
    // and leaves that pixel nearly empty.
    for (const auto& [scaleCorner, expectInk] : { std::pair<bool, bool> { false, true }, std::pair<bool, bool> { true, false } })
    {
        SCOPED_TRACE (scaleCorner);
        TestButton test;
        auto& properties = test.button.getProperties();
        properties.set ("buttonCornerSize", 2.0);
        properties.set ("uiScale", 5.0);
        properties.set ("scaleCornerWithUi", scaleCorner);

        const auto image = draw (look, test.button, Layer::background);
        // An alpha above 100 counts as ink, which leaves room for anti-aliased corner edges.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha() > 100, expectInk);
    }
}

// forceDimmed only changes the painting: the button stays enabled and still reacts to a click.
TEST (HeaderLook, DimmedButtonStaysClickable)
{
    Look look;
    TestButton test;
    test.button.getProperties().set ("forceDimmed", true);
    int clicks = 0;
    test.button.onClick = [&clicks] { ++clicks; };

    EXPECT_TRUE (test.button.isEnabled());
    // The click is delivered through the message queue, so pending messages must run before the
    // count is checked.
    test.button.triggerClick();
    messagequeue::runPendingMessages();
    EXPECT_EQ (clicks, 1);

    const auto text = draw (look, test.button, Layer::text);
    EXPECT_NEAR (maxAlpha (text, text.getBounds()), juce::roundToInt (255 * 0.42f), 3);
}

TEST (HeaderLook, TextButtonFontFollowsTheHeight)
{
    Look look;
    juce::TextButton button;
    struct Case { int height; float size; };
    // Each expected size equals 0.43 times the height, held between 10 and 16: 28 gives 12.04, 35
    // gives 15.05, 23 gives 9.89 and so 10, and 38 gives 16.34 and so 16.
    const Case cases[] { { 14, 10.0f }, { 23, 10.0f }, { 28, 12.04f }, { 35, 15.05f }, { 38, 16.0f }, { 70, 16.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        // The button has no size of its own; only the height argument varies.
        const auto font = look.getTextButtonFont (button, c.height);
        EXPECT_NEAR (font.getHeight(), c.size, 1.0e-4f);
        EXPECT_TRUE (font.isBold());
    }
}

TEST (HeaderLook, ButtonTextIsDrawnInUpperCaseInsideItsMargins)
{
    Look look;
    TestButton lower ("listen"), upper ("LISTEN");
    const auto lowerImage = draw (look, lower.button, Layer::text);
    // Identical images for "listen" and "LISTEN" show the text is drawn in upper case.
    EXPECT_TRUE (sameImage (lowerImage, draw (look, upper.button, Layer::text)));
    EXPECT_GT (maxAlpha (lowerImage, lowerImage.getBounds()), 250);
    // A margin of 4 pixels at each side and 2 at the top and bottom of the 60 x 24 button.
    EXPECT_EQ (inkOutside (lowerImage, { 4, 2, 52, 20 }), 0);
}

TEST (HeaderLook, HelpButtonTextKeepsItsCaseInTheIconArea)
{
    // 14 pixels: pad 4, a 6 x 6 box, font 8.1; 28 pixels: pad 8, 12 x 12, font 16.2.
    struct Case { int size; juce::Rectangle<int> box; float font; };
    const Case cases[] { { 14, { 4, 4, 6, 6 }, 8.1f }, { 28, { 8, 8, 12, 12 }, 16.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        EXPECT_NEAR (Look::iconPadding ((float) c.size), (float) c.box.getX(), 1.0e-5f);
        // The box for the help text starts at the icon padding and is square for a square button.
        const auto layout = Look::helpTextLayout (c.size, c.size);
        EXPECT_EQ (layout.box, c.box);
        EXPECT_NEAR (layout.fontHeight, c.font, 1.0e-4f);

        Look look;
        TestButton lower ("a", c.size, c.size), upper ("A", c.size, c.size);
        lower.button.setComponentID ("helpButton");
        upper.button.setComponentID ("helpButton");
        const auto image = draw (look, lower.button, Layer::text);
        // Unlike ordinary buttons, "a" and "A" must draw differently here, so the help text keeps
        // its case.
        EXPECT_FALSE (sameImage (image, draw (look, upper.button, Layer::text)));
        EXPECT_GT (maxAlpha (image, c.box), 0);
        // Expanded by one pixel to allow for anti-aliased glyph edges.
        EXPECT_EQ (inkOutside (image, c.box.expanded (1)), 0);
    }

    // Too small a button still gets a 6-point font.
    EXPECT_EQ (Look::helpTextLayout (4, 4).fontHeight, 6.0f);
}

TEST (HeaderLook, UiScaleButtonDrawsAMagnifierInsteadOfText)
{
    Look look;
    TestButton test ("TEXT", 28, 28);
    test.button.setComponentID ("uiScaleButton");
    const auto image = draw (look, test.button, Layer::text);

    // The ring's upper left quarter and the handle's end are inked; nothing strays beyond the padded area
    // and the stroke's half width.
    EXPECT_GT (maxAlpha (image, { 8, 8, 6, 6 }), 100);
    EXPECT_GT (maxAlpha (image, { 18, 18, 2, 2 }), 100);
    // The 12 × 12 square starts at the padding of 8 that a 28-pixel button gets.
    EXPECT_EQ (inkOutside (image, juce::Rectangle<int> (8, 8, 12, 12).expanded (2)), 0);

    // With the ID cleared the same button draws differently, so the magnifier depends on the
    // component ID alone.
    test.button.setComponentID ({});
    EXPECT_FALSE (sameImage (image, draw (look, test.button, Layer::text)));
}

// The label itself is never disabled; it dims only because its parent is disabled.
TEST (HeaderLook, LabelsDimInsideADisabledParent)
{
    Look look;
    juce::Component parent;
    juce::Label label ({}, "VELOCITY");
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 68, 14);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    // Labels use a 9-point regular font, unlike the bold button font.
    EXPECT_EQ (look.getLabelFont (label).getHeight(), 9.0f);
    EXPECT_FALSE (look.getLabelFont (label).isBold());

    const auto enabled = draw (look, label);
    EXPECT_GT (maxAlpha (enabled, enabled.getBounds()), 250);
    // A margin of 3 pixels at each side of the 68-pixel label.
    EXPECT_EQ (inkOutside (enabled, { 3, 0, 62, 14 }), 0);

    parent.setEnabled (false);
    const auto disabled = draw (look, label);
    // Disabled text peaks at 255 × 0.42 = 107.1, which rounds to 107, the same factor used for
    // dimmed buttons.
    EXPECT_NEAR (maxAlpha (disabled, disabled.getBounds()), juce::roundToInt (255 * 0.42f), 3);
}
