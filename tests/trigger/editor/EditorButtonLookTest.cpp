/*
 * Tests Editor::ControlButtonLookAndFeel by drawing buttons into a RecordingGraphics context and
 * checking what it records: the colours of path fills in drawing order, the colour and bounds of
 * label glyphs, and in some cases the pixels. The draw helper builds a new look and a new image
 * for every call and paints the background and then the label, so no state carries over between
 * draws. Each test sets toggle state, mouse state, size, component ID or named properties on the
 * button, then compares the resulting alphas with products of the look's factors. Several of these
 * products are traced in comments.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "PluginEditor.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"

#include <algorithm>

using Editor = NewProjectAudioProcessorEditor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    // The default accent. Tests compare a path colour with its alpha forced back to 255 against
    // this value, which checks the hue separately from the alpha.
    const juce::Colour gold (0xffd5bf7a);
    // Used only as the far end of the interpolation that colours the muted slot's slash.
    const juce::Colour ivory (0xfff6f1e2);

    // Pressed implies hovered: draw passes hovered as "not idle", so a pressed case draws with
    // both flags set.
    enum class Mouse { idle, hovered, pressed };

    // Keeps the pixel image and the recorded operations of one draw together, so a test can check
    // either the operation list or the pixels.
    struct ButtonDrawing
    {
        juce::Image image;
        std::unique_ptr<RecordingGraphics> recording;

        // The colours of path fills (rounded fills, outlines, lines, icons) in drawing order.
        std::vector<juce::Colour> pathColours() const
        {
            std::vector<juce::Colour> colours;
            for (const auto& operation : recording->operations)
                if (operation.kind == Kind::path)
                    colours.push_back (operation.colour);
            return colours;
        }

        // The glyph operations in drawing order. Their bounds give glyph positions, and the first
        // one gives the label colour.
        std::vector<RecordingGraphics::Operation> glyphs() const
        {
            std::vector<RecordingGraphics::Operation> found;
            for (const auto& operation : recording->operations)
                if (operation.kind == Kind::glyph)
                    found.push_back (operation);
            return found;
        }

        juce::Colour labelColour() const
        {
            const auto found = glyphs();
            // A default Colour when no glyph was drawn. Tests that read the label colour first
            // assert that glyphs exist, so this fallback never passes for a real label by
            // accident.
            return found.empty() ? juce::Colour() : found.front().colour;
        }
    };

    // Background then text, as TextButton::paintButton draws them.
    ButtonDrawing draw (juce::TextButton& button, Mouse mouse = Mouse::idle)
    {
        // Runs before every draw, so each test lays out labels with the same registry setup
        // whatever order the tests run in.
        makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());
        Editor::ControlButtonLookAndFeel look;
        ButtonDrawing drawing;
        // The image is cleared to transparent (the final true), so any pixel the look leaves alone
        // compares equal to juce::Colour().
        drawing.image = juce::Image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        drawing.recording = std::make_unique<RecordingGraphics> (drawing.image);
        juce::Graphics g (*drawing.recording);
        const auto hovered = mouse != Mouse::idle;
        const auto pressed = mouse == Mouse::pressed;
        // Black is passed as the background colour, but every expected colour in these tests is
        // gold, an accent or another fixed colour, never black.
        look.drawButtonBackground (g, button, juce::Colours::black, hovered, pressed);
        look.drawButtonText (g, button, hovered, pressed);
        return drawing;
    }

    std::vector<int> alphasOf (const std::vector<juce::Colour>& colours)
    {
        std::vector<int> alphas;
        for (auto colour : colours)
            alphas.push_back (colour.getAlpha());
        return alphas;
    }

    // Defaults give a 60 x 20 "Load" button. These are the sizes the parameterised cases and the
    // disabled, accent and bad-property tests assume.
    void makeSizedButton (juce::TextButton& button, const juce::String& text = "Load", int width = 60, int height = 20)
    {
        button.setButtonText (text);
        button.setSize (width, height);
    }
}

struct ButtonLookCase
{
    const char* name;
    bool togglesOnClick, toggleOn;
    Mouse mouse;
    std::vector<int> pathAlphas;   // fills, then the outline
    // The first glyph's alpha, expected in gold like every path.
    int labelAlpha;
};

class ControlButtonLookStates : public ::testing::TestWithParam<ButtonLookCase> {};

TEST_P (ControlButtonLookStates, FillOutlineAndLabelAlphas)
{
    const auto& c = GetParam();
    juce::TextButton button;
    makeSizedButton (button);
    button.setClickingTogglesState (c.togglesOnClick);
    button.setToggleState (c.toggleOn, juce::dontSendNotification);

    const auto drawing = draw (button, c.mouse);
    // Compares both the number of paths and their alpha order: one entry means only the outline
    // was drawn, and two mean a hover or press fill came before it.
    EXPECT_EQ (alphasOf (drawing.pathColours()), c.pathAlphas);

    for (auto colour : drawing.pathColours())
        EXPECT_EQ (colour.withAlpha ((juce::uint8) 255), gold);

    // Asserted before labelColour, which would otherwise return a default colour and fail with a
    // misleading message.
    ASSERT_FALSE (drawing.glyphs().empty());
    EXPECT_EQ (drawing.labelColour(), gold.withAlpha ((juce::uint8) c.labelAlpha));
}

// The name generator turns each case into its test name, so the names must stay unique and made of
// letters, digits or underscores. Pressed follows the hovered pattern with a fill of 255 x 0.18 =
// 45.9, which rounds to 46. toggleOff gives 255 x 0.48 x 0.4 = 48.96, which rounds to 49.
INSTANTIATE_TEST_SUITE_P (TriggerEditor, ControlButtonLookStates, ::testing::Values (
    // 255 x 0.48 x 0.85 = 104; 255 x 0.85 = 217.
    ButtonLookCase { "plainIdle", false, false, Mouse::idle, { 104 }, 217 },
    // Hovered: fill 255 x 0.10, emphasis 1.
    ButtonLookCase { "plainHovered", false, false, Mouse::hovered, { 26, 122 }, 255 },
    ButtonLookCase { "plainPressed", false, false, Mouse::pressed, { 46, 122 }, 255 },
    // Toggle off with the default 0.4, on with 1.0.
    ButtonLookCase { "toggleOff", true, false, Mouse::idle, { 49 }, 102 },
    ButtonLookCase { "toggleOn", true, true, Mouse::idle, { 122 }, 255 },
    ButtonLookCase { "toggleOffHovered", true, false, Mouse::hovered, { 26, 67 }, 140 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (TriggerEditor, ButtonLookLabelIsUpperCaseBoldAndPlainWhenAsked)
{
    juce::TextButton bold, plain;
    makeSizedButton (bold, "load", 80, 20);
    makeSizedButton (plain, "load", 80, 20);
    plain.getProperties().set ("plainButtonText", true);

    const auto boldPixels = draw (bold).image;
    const auto plainPixels = draw (plain).image;
    // Counts pixels that differ from transparent by more than 60. The bounds are inset by 3 so the
    // outline's pixels stay out of the count and only label ink is compared.
    const auto inked = [] (const juce::Image& image)
    {
        return editortest::countPixelsDifferentFrom (image, image.getBounds().reduced (3), juce::Colours::transparentBlack, 60);
    };

    // Bold strokes cover more pixels than the regular face.
    EXPECT_GT (inked (boldPixels), inked (plainPixels));

    // Upper case: a capital O is taller than a lower-case o.
    juce::TextButton upper, lower;
    // The button named upper gets "o" and the one named lower gets "O". Equal inked counts show
    // that the lower-case text is drawn as the same capital glyph.
    makeSizedButton (upper, "o", 40, 20);
    makeSizedButton (lower, "O", 40, 20);
    EXPECT_EQ (editortest::countPixelsDifferentFrom (draw (upper).image, upper.getLocalBounds(), juce::Colours::transparentBlack),
               editortest::countPixelsDifferentFrom (draw (lower).image, lower.getLocalBounds(), juce::Colours::transparentBlack));
}

TEST (TriggerEditor, ButtonLookDisabledScalesOutlineAndLabelButNotTheHoverFill)
{
    juce::Component parent;
    juce::TextButton button;
    makeSizedButton (button);
    parent.addChildComponent (button);
    // A disabled parent makes the child report itself disabled, so the button draws its disabled
    // look without calling setEnabled on it.
    parent.setEnabled (false);

    // Default 0.34: outline round(104.04 x 0.34) = 35, label round(216.75 x 0.34) = 74.
    auto drawing = draw (button);
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 35 }));
    EXPECT_EQ (drawing.labelColour().getAlpha(), 74);

    // The hover fill carries no such factor.
    drawing = draw (button, Mouse::hovered);
    // The fill stays at 25.5, which rounds to 26. The hovered outline is 255 x 0.48 = 122.4, times
    // 0.34 = 41.6, which rounds to 42.
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 26, 42 }));

    // An explicit factor replaces the default 0.34: 104.04 x 0.5 = 52.02, which rounds to 52.
    button.getProperties().set ("disabledVisualAlpha", 0.5);
    drawing = draw (button);
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 52 }));
}

TEST (TriggerEditor, ButtonLookAccentColourScalesEveryAccentAlpha)
{
    juce::TextButton button;
    makeSizedButton (button);
    // The accent's own alpha (0x80 = 128) multiplies every accent alpha, and its RGB replaces
    // gold.
    button.getProperties().set ("matrixAccentArgb", (int) 0x80ff0000u);

    // 128 x 0.48 x 0.85 = 52.2; 128 x 0.85 = 108.8.
    auto drawing = draw (button);
    EXPECT_EQ (drawing.pathColours(), (std::vector<juce::Colour> { juce::Colour (0x34ff0000u) }));
    EXPECT_EQ (drawing.labelColour(), juce::Colour (0x6dff0000u));

    // Hovered: fill 128 x 0.10 = 12.8.
    drawing = draw (button, Mouse::hovered);
    // The hovered outline is 128 x 0.48 = 61.44, which is 0x3d.
    EXPECT_EQ (drawing.pathColours(), (std::vector<juce::Colour> { juce::Colour (0x0dff0000u), juce::Colour (0x3dff0000u) }));

    // The primary action's own fill and inner outline ignore the accent; its outline and label follow it.
    button.getProperties().set ("browserPrimaryAction", true);
    drawing = draw (button);
    // Drawing order is fill, accent outline, then inner outline. Only the middle path takes the
    // accent's red.
    EXPECT_EQ (drawing.pathColours(), (std::vector<juce::Colour> { juce::Colour (0xff8f2f2fu).withAlpha ((juce::uint8) 23),
                                                                   juce::Colour (0xffff0000u).withAlpha ((juce::uint8) 83),
                                                                   juce::Colour (0xffc48768u).withAlpha ((juce::uint8) 69) }));
    EXPECT_EQ (drawing.labelColour(), juce::Colour (0x6dff0000u));
}

TEST (TriggerEditor, ButtonLookMutedSlotWithContent)
{
    juce::TextButton button;
    makeSizedButton (button, "1", 24, 20);
    button.setClickingTogglesState (true);
    auto& properties = button.getProperties();
    properties.set ("matrixExactAccent", true);
    properties.set ("matrixSlotButton", true);
    properties.set ("matrixSlotMuted", true);
    properties.set ("matrixSlotHasContent", true);

    const auto drawing = draw (button);
    const auto paths = drawing.pathColours();
    // Four paths in order: content fill, dark overlay, outline and slash. The indices below depend
    // on that order.
    ASSERT_EQ (paths.size(), 4u);
    EXPECT_EQ (paths[0], gold.withAlpha ((juce::uint8) 73));          // content fill 255 x 0.46 x 0.62
    EXPECT_EQ (paths[1], juce::Colour (0x4c05070au));                 // dark overlay, toggled off
    EXPECT_EQ (paths[2], gold.withAlpha ((juce::uint8) 139));         // outline 255 x 0.62 x 0.88
    EXPECT_EQ (paths[3], gold.interpolatedWith (ivory, 0.18f).withAlpha ((juce::uint8) 184));   // the slash
    EXPECT_EQ (drawing.labelColour(), gold.withAlpha ((juce::uint8) 136));   // 255 x 0.95 x 0.56

    // The slash spans the outer rectangle (0.5, 0.5, 23, 19) inset by 2: (2.5, 2.5) to (21.5, 17.5), 1 px thick.
    std::vector<juce::Rectangle<float>> pathBounds;
    // Collected in the same order as pathColours, so index 3 is again the slash.
    for (const auto& operation : drawing.recording->operations)
        if (operation.kind == Kind::path)
            pathBounds.push_back (operation.bounds);
    // The centre (12, 10) is the middle of the 24 x 20 button. Width 21.5 - 2.5 = 19 and height
    // 17.5 - 2.5 = 15 are allowed 1 px of slack for the stroke.
    EXPECT_NEAR (pathBounds[3].getCentreX(), 12.0f, 0.01f);
    EXPECT_NEAR (pathBounds[3].getCentreY(), 10.0f, 0.01f);
    EXPECT_NEAR (pathBounds[3].getWidth(), 19.0f, 1.0f);
    EXPECT_NEAR (pathBounds[3].getHeight(), 15.0f, 1.0f);
    // From bottom left to top right: the top-right end is inked, the top-left corner of the box is not.
    EXPECT_GT (drawing.image.getPixelAt (20, 3).getAlpha(), drawing.image.getPixelAt (3, 3).getAlpha());

    // Toggled on with a slot colour: the lighter overlay and a content fill of 0.8.
    button.setToggleState (true, juce::dontSendNotification);
    properties.set ("matrixAccentArgb", (int) 0xffe75959u);
    // Toggled on, the content fill uses the slot colour in place of gold, and the overlay alpha
    // drops from 0x4c (76) to 0x38 (56).
    const auto on = draw (button).pathColours();
    ASSERT_EQ (on.size(), 4u);
    EXPECT_EQ (on[0], juce::Colour (0xffe75959u).withAlpha ((juce::uint8) 94));   // 255 x 0.46 x 0.8
    EXPECT_EQ (on[1], juce::Colour (0x3805070au));
}

TEST (TriggerEditor, ButtonLookSlotFillsWhenNotMuted)
{
    juce::TextButton button;
    makeSizedButton (button, "2", 24, 20);
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    auto& properties = button.getProperties();
    properties.set ("matrixExactAccent", true);
    properties.set ("matrixSlotButton", true);
    properties.set ("matrixSlotHasContent", true);
    properties.set ("matrixFilledFillAlpha", 0.5);

    // Content fill 255 x 0.5, the press fill 255 x 0.24, the outline 255 x 0.88 x 1.
    const auto drawing = draw (button, Mouse::pressed);
    // Order is content fill, press fill, outline: 127.5 rounds to 128, 61.2 to 61 and 224.4 to
    // 224.
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 128, 61, 224 }));
    EXPECT_EQ (drawing.labelColour().getAlpha(), 255);

    // An idle exact-accent toggle that is not a slot: the inner fill 255 x 0.12 and outline 255 x 0.88 x 0.88.
    juce::TextButton exact;
    makeSizedButton (exact, "V", 24, 20);
    exact.setClickingTogglesState (true);
    exact.setToggleState (true, juce::dontSendNotification);
    exact.getProperties().set ("matrixExactAccent", true);
    // 255 x 0.12 = 30.6, which rounds to 31. 255 x 0.88 x 0.88 = 197.47, which rounds to 197.
    EXPECT_EQ (alphasOf (draw (exact).pathColours()), (std::vector<int> { 31, 197 }));
    EXPECT_EQ (draw (exact).labelColour().getAlpha(), 242);
}

TEST (TriggerEditor, ButtonLookUiScaleButtonDrawsOnlyItsCornerTriangle)
{
    juce::TextButton button;
    button.setComponentID ("uiScaleButton");
    // The text is left empty, so the absence of glyphs below is checked together with the single
    // triangle path.
    makeSizedButton (button, {}, 20, 20);

    auto drawing = draw (button);
    ASSERT_EQ (drawing.pathColours().size(), 1u);   // the triangle only
    // 255 x 0.85 = 216.75, which rounds to 217, the same as a plain idle label.
    EXPECT_EQ (drawing.pathColours()[0], gold.withAlpha ((juce::uint8) 217));
    EXPECT_TRUE (drawing.glyphs().empty());
    // The triangle fills the bottom-right corner and leaves the top-left empty.
    EXPECT_GT (drawing.image.getPixelAt (16, 16).getAlpha(), 0);
    // Compared with juce::Colour() exactly: the cleared image left this pixel untouched.
    EXPECT_EQ (drawing.image.getPixelAt (4, 4), juce::Colour());

    drawing = draw (button, Mouse::hovered);
    // Hovered adds a fill of 0x1a (26) before the triangle. Pressed uses 0x2e (46), and the
    // triangle itself then reaches full gold.
    EXPECT_EQ (drawing.pathColours().front(), juce::Colour (0x1ad5bf7au));
    drawing = draw (button, Mouse::pressed);
    EXPECT_EQ (drawing.pathColours().front(), juce::Colour (0x2ed5bf7au));
    EXPECT_EQ (drawing.pathColours().back(), gold);
}

TEST (TriggerEditor, ButtonLookCloseActionDrawsACrossNeverItsText)
{
    juce::TextButton button;
    makeSizedButton (button, "CANCEL", 30, 30);
    button.getProperties().set ("browserCloseAction", true);
    button.getProperties().set ("browserBinAction", true);

    // The button also has the close and bin properties, and its text "CANCEL" must not be drawn as
    // glyphs.
    const auto drawing = draw (button);
    EXPECT_TRUE (drawing.glyphs().empty());

    // The two diagonals of the 18 x 18 box at (6, 6) are inked; the middle of an edge is not.
    const auto label = juce::Colour (0xffc48768u);
    // On a 30 x 30 button the 18 x 18 box starts at (30 - 18) / 2 = 6. These points lie on both
    // diagonals and at the crossing (15, 15).
    for (auto [x, y] : { std::pair { 8, 8 }, { 21, 8 }, { 8, 21 }, { 21, 21 }, { 15, 15 } })
        EXPECT_GT (drawing.image.getPixelAt (x, y).getAlpha(), 50) << x << "," << y;
    // The middle of the box's top edge lies off both diagonals and must stay untouched.
    EXPECT_EQ (drawing.image.getPixelAt (15, 8), juce::Colour());
    EXPECT_EQ (drawing.pathColours().back(), label.withAlpha ((juce::uint8) 217));
    // The BIN base colour for the outline.
    EXPECT_EQ (drawing.pathColours().front(), juce::Colour (0xff8f2f2fu).withAlpha ((juce::uint8) 104));

    // Narrower than 12 s: the cross collapses to a vertical stroke and nothing fails.
    makeSizedButton (button, "CANCEL", 8, 30);
    // At width 8 only the absence of glyphs is checked. The call must simply complete.
    EXPECT_TRUE (draw (button).glyphs().empty());
}

TEST (TriggerEditor, ButtonLookUnavailableBrowserActionIsDimmed)
{
    juce::TextButton button;
    makeSizedButton (button, "ADD ALL", 60, 20);
    button.getProperties().set ("browserActionAvailable", false);

    // Outline 104.04 x 0.58, label 216.75 x 0.62; hovered: fill 25.5 x 0.72.
    auto drawing = draw (button);
    // 104.04 x 0.58 = 60.3, which rounds to 60. 216.75 x 0.62 = 134.4, which rounds to 134.
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 60 }));
    EXPECT_EQ (drawing.labelColour().getAlpha(), 134);
    drawing = draw (button, Mouse::hovered);
    // The hovered outline is 122.4 x 0.58 = 70.99, which rounds to 71. The fill is 25.5 x 0.72 =
    // 18.36, which rounds to 18.
    EXPECT_EQ (alphasOf (drawing.pathColours()), (std::vector<int> { 18, 71 }));
}

TEST (TriggerEditor, ButtonLookLiveModeButtonIsRedWhileOn)
{
    // A DrawableButton, not a TextButton, so the draw helper cannot be used. The lambda below
    // draws only the background with the same look.
    juce::DrawableButton live ("Live", juce::DrawableButton::ImageOnButtonBackground);
    live.setComponentID ("liveModeButton");
    live.setClickingTogglesState (true);
    live.setSize (23, 23);
    live.getProperties().set ("toggleOnAlpha", 0.9);
    live.getProperties().set ("toggleOffAlpha", 0.36);

    Editor::ControlButtonLookAndFeel look;
    // Sets the toggle without notification, then draws the background only, never pressed, and
    // collects path colours in order.
    const auto colours = [&] (bool on, bool hovered)
    {
        live.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 23, 23, true);
        RecordingGraphics recording (image);
        juce::Graphics g (recording);
        look.drawButtonBackground (g, live, {}, hovered, false);
        std::vector<juce::Colour> paths;
        for (const auto& operation : recording.operations)
            if (operation.kind == Kind::path)
                paths.push_back (operation.colour);
        return paths;
    };

    // Off: gold outline 255 x 0.48 x 0.36.
    EXPECT_EQ (colours (false, false), (std::vector<juce::Colour> { gold.withAlpha ((juce::uint8) 44) }));
    // On: red fill 255 x 0.14 and outline 255 x 0.82 x 0.9; hovered fill 0.22 and emphasis 1.
    const juce::Colour red (0xffe75959);
    // 255 x 0.14 = 35.7, which rounds to 36. 255 x 0.82 x 0.9 = 188.2, which rounds to 188.
    EXPECT_EQ (colours (true, false), (std::vector<juce::Colour> { red.withAlpha ((juce::uint8) 36), red.withAlpha ((juce::uint8) 188) }));
    // Hovered gives 255 x 0.22 = 56.1 and 255 x 0.82 = 209.1, since the emphasis of 1 drops the
    // 0.9.
    EXPECT_EQ (colours (true, true), (std::vector<juce::Colour> { red.withAlpha ((juce::uint8) 56), red.withAlpha ((juce::uint8) 209) }));
}

TEST (TriggerEditor, ButtonLookSqueezesLabelsNoNarrowerThanThreeQuarters)
{
    // The left edges of the drawn glyphs; a squeeze moves them closer by its factor.
    const auto glyphLefts = [] (const juce::String& text, int width)
    {
        juce::TextButton button;
        makeSizedButton (button, text, width, 20);
        std::vector<float> lefts;
        for (const auto& glyph : draw (button).glyphs())
            lefts.push_back (glyph.bounds.getX());
        return lefts;
    };
    // The ratio of the span from glyph 0 to glyph 3 in a squeezed draw to the same span drawn at
    // natural width. It needs at least four glyphs.
    const auto squeezeOf = [] (const std::vector<float>& lefts, const std::vector<float>& natural)
    {
        return (lefts[3] - lefts[0]) / (natural[3] - natural[0]);
    };

    // A 400 px button is wide enough that the 16 letters are drawn unsqueezed. This gives the
    // reference positions.
    const auto natural = glyphLefts ("ABCDEFGHABCDEFGH", 400);
    ASSERT_EQ (natural.size(), 16u);

    // Somewhat too wide: squeezed to fit, every letter kept.
    const auto width = natural.back() - natural.front() + juce::Font (10.0f, juce::Font::bold).getStringWidthFloat ("H");
    // The width is taken as floor(natural x 0.85) + 8, which leaves a squeeze close to 0.85, above
    // the 0.75 floor, so all 16 glyphs stay.
    const auto squeezed = glyphLefts ("ABCDEFGHABCDEFGH", (int) std::floor (width * 0.85f) + 8);
    ASSERT_EQ (squeezed.size(), 16u);
    EXPECT_NEAR (squeezeOf (squeezed, natural), 0.85f, 0.02f);

    // Far too wide: squeezed to 0.75 and no further, then cut.
    const auto cut = glyphLefts ("ABCDEFGHABCDEFGH", (int) std::floor (width * 0.5f) + 8);
    // At least four glyphs must remain for squeezeOf to read index 3, and fewer than 16 shows the
    // cut.
    ASSERT_GE (cut.size(), 4u);
    EXPECT_LT (cut.size(), 16u);
    EXPECT_NEAR (squeezeOf (cut, natural), 0.75f, 0.005f);
}

TEST (TriggerEditor, ButtonLookBadPropertiesFallBackToDefaults)
{
    juce::TextButton reference, broken;
    makeSizedButton (reference);
    makeSizedButton (broken);
    auto& properties = broken.getProperties();
    // Each value has the wrong type or no usable value. The test expects every pixel to match the
    // unmodified button, so each property falls back to its default.
    properties.set ("uiScale", "huge");
    properties.set ("buttonCornerSize", std::numeric_limits<double>::quiet_NaN());
    properties.set ("plainButtonText", "yes");
    properties.set ("matrixAccentArgb", "red");
    // An int 0 rather than a bool false does not dim the button: its pixels still match the
    // reference.
    properties.set ("browserActionAvailable", 0);
    properties.set ("toggleOnAlpha", juce::var());

    const auto a = draw (reference).image;
    const auto b = draw (broken).image;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
}

TEST (TriggerEditor, ButtonLookScalesWithUiScale)
{
    juce::TextButton button;
    makeSizedButton (button, "UNDO", 80, 40);
    button.getProperties().set ("uiScale", 2.0);

    // The outline is 2 px wide: the path of the outline spans the whole button.
    const auto drawing = draw (button);
    // The first recorded operation is the outline. At scale 2 its path bounds run from 0 to 80,
    // the full button width.
    ASSERT_EQ (drawing.recording->operations.front().kind, Kind::path);
    const auto outline = drawing.recording->operations.front().bounds;
    EXPECT_NEAR (outline.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (outline.getRight(), 80.0f, 0.01f);

    // Font height 20.
    ASSERT_FALSE (drawing.glyphs().empty());
    // A 20 px glyph height at scale 2 matches the 10-point bold font that the squeeze test
    // measures at scale 1.
    EXPECT_NEAR (drawing.glyphs().front().bounds.getHeight(), 20.0f, 0.01f);
}
