/*
 * Checks the popup menu look of the sample browser. Item, separator and border sizes follow
 * uiScale, clamped to 1..2. Item text is upper-cased both when measured and when drawn. Disabled,
 * highlighted, ticked and icon items, separators and the menu background each get their own
 * colours, boxes and opacities. drawItem renders one item into a RecordingGraphics, and
 * MenuDrawing::of filters the recorded operations by kind so tests can check glyphs, paths, fills
 * and layers.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"

using Editor = NewProjectAudioProcessorEditor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    // Colours the look is expected to use, compared exactly against recorded fills.
    const juce::Colour gold (0xFFD5BF7A);
    const juce::Colour ivory (0xFFF6F1E2);
    const juce::Colour highlightFill (0x29D5BF7A);
    const juce::Colour separatorFill (0x5CD5BF7A);

    struct ItemState
    {
        // The defaults describe a plain active item with no tick, submenu or icon.
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
        const juce::Drawable* icon = nullptr;
    };

    struct MenuDrawing
    {
        juce::Image image { juce::Image::ARGB, 300, 60, true };
        RecordingGraphics recording { image };

        // Keeps the recorded order, so index 0 is the first operation of that kind drawn.
        std::vector<RecordingGraphics::Operation> of (Kind kind) const
        {
            std::vector<RecordingGraphics::Operation> found;
            for (const auto& operation : recording.operations)
                if (operation.kind == kind)
                    found.push_back (operation);
            return found;
        }
    };

    std::unique_ptr<MenuDrawing> drawItem (Editor::SampleBrowserPopupLookAndFeel& look, const juce::String& text,
                                           ItemState state, juce::Rectangle<int> area = { 0, 0, 300, 22 })
    {
        // The embedded face is made the default before drawing so the glyphs drawn match the font
        // that getPopupMenuFont measures with.
        makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry());
        auto drawing = std::make_unique<MenuDrawing>();
        juce::Graphics g (drawing->recording);
        // No shortcut text and no custom text colour are passed, so only the look's own colours
        // appear.
        look.drawPopupMenuItem (g, area, state.separator, state.active, state.highlighted, state.ticked,
                                state.subMenu, text, {}, state.icon, nullptr);
        return drawing;
    }

    std::unique_ptr<juce::Drawable> squareIcon()
    {
        auto icon = std::make_unique<juce::DrawablePath>();
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        icon->setPath (square);
        icon->setFill (juce::Colours::white);
        return icon;
    }
}

struct MenuSizeCase
{
    float uiScale;
    int itemHeight, extraWidth, border, separatorWidth, separatorHeight;
    float fontHeight;
};

class SampleBrowserMenuSizes : public ::testing::TestWithParam<MenuSizeCase> {};

TEST_P (SampleBrowserMenuSizes, FollowTheScaleLimitedToOneToTwo)
{
    const auto& c = GetParam();
    Editor::SampleBrowserPopupLookAndFeel look;
    look.uiScale = c.uiScale;

    int width = -1, height = -1;
    // The standard height of 99 is ignored: at scale 1 the height is 22. Empty text leaves only
    // the fixed extra width.
    look.getIdealPopupMenuItemSize ({}, false, 99, width, height);
    EXPECT_EQ (height, c.itemHeight);
    EXPECT_EQ (width, c.extraWidth);

    // A separator's size ignores its text.
    look.getIdealPopupMenuItemSize ("ignored", true, 99, width, height);
    EXPECT_EQ (width, c.separatorWidth);
    EXPECT_EQ (height, c.separatorHeight);

    EXPECT_EQ (look.getPopupMenuBorderSize(), c.border);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), c.fontHeight);
    EXPECT_TRUE (look.getPopupMenuFont().isBold());
}

// The 0.5 and 3.0 cases equal the 1.0 and 2.0 ones, which shows the clamp. At 1.5: 22 gives 33, 34
// gives 51, 9 gives 13.5, and the separator height of 7 gives 10 (10.5 taken down).
INSTANTIATE_TEST_SUITE_P (TriggerEditor, SampleBrowserMenuSizes, ::testing::Values (
    MenuSizeCase { 1.0f, 22, 34, 2, 120, 7, 9.0f },
    MenuSizeCase { 1.5f, 33, 51, 3, 180, 10, 13.5f },
    MenuSizeCase { 2.0f, 44, 68, 4, 240, 14, 18.0f },
    MenuSizeCase { 0.5f, 22, 34, 2, 120, 7, 9.0f },
    MenuSizeCase { 3.0f, 44, 68, 4, 240, 14, 18.0f }));

TEST (SampleBrowserMenuLook, ItemsAreMeasuredAndDrawnInUpperCase)
{
    Editor::SampleBrowserPopupLookAndFeel look;
    look.uiScale = 1.5f;

    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ("Home", false, 22, width, height);
    const auto font = look.getPopupMenuFont();
    // Width is the upper-case text's width rounded up, plus the extra width of 51 at scale 1.5.
    EXPECT_EQ (width, (int) std::ceil (font.getStringWidthFloat ("HOME")) + 51);
    EXPECT_GT (font.getStringWidthFloat ("HOME"), font.getStringWidthFloat ("Home"));

    const auto drawing = drawItem (look, "Home", {}, { 0, 0, 300, 33 });
    EXPECT_EQ (drawing->recording.findText ("HOME", font, gold).size(), 1u);
    // No mixed-case glyphs appear, so the lower-case "ome" is never drawn.
    EXPECT_TRUE (drawing->recording.findText ("ome", font).empty());
}

TEST (SampleBrowserMenuLook, DisabledItemDrawsItsTextTickAndIconFaded)
{
    Editor::SampleBrowserPopupLookAndFeel look;
    const auto faded = gold.withAlpha ((juce::uint8) 107);

    ItemState ticked;
    ticked.active = false;
    ticked.ticked = true;
    const auto tickDrawing = drawItem (look, "Root", ticked);
    const auto glyphs = tickDrawing->of (Kind::glyph);
    ASSERT_FALSE (glyphs.empty());
    for (const auto& glyph : glyphs)
        EXPECT_EQ (glyph.colour, faded);
    const auto tick = tickDrawing->of (Kind::path);
    ASSERT_EQ (tick.size(), 1u);
    EXPECT_EQ (tick[0].colour, faded);

    const auto icon = squareIcon();
    for (const auto active : { false, true })
    {
        ItemState withIcon;
        withIcon.active = active;
        withIcon.icon = icon.get();
        const auto drawing = drawItem (look, "Root", withIcon);
        const auto layers = drawing->of (Kind::beginLayer);
        ASSERT_EQ (layers.size(), 1u);
        // The icon is drawn in one layer, at opacity 0.85 when active and 0.35 when disabled.
        EXPECT_FLOAT_EQ (layers[0].layerOpacity, active ? 0.85f : 0.35f);
    }
}

TEST (SampleBrowserMenuLook, OnlyAnActiveHighlightedItemGetsTheBoxAndTheLightText)
{
    Editor::SampleBrowserPopupLookAndFeel look;

    ItemState disabledHighlighted;
    disabledHighlighted.active = false;
    disabledHighlighted.highlighted = true;
    const auto off = drawItem (look, "Home", disabledHighlighted);
    // Highlighting a disabled item draws no box and keeps the faded text.
    EXPECT_TRUE (off->recording.fillsIn (highlightFill).empty());
    ASSERT_FALSE (off->of (Kind::glyph).empty());
    EXPECT_EQ (off->of (Kind::glyph)[0].colour, gold.withAlpha ((juce::uint8) 107));

    ItemState highlighted;
    highlighted.highlighted = true;
    const auto on = drawItem (look, "Home", highlighted);
    const auto boxes = on->recording.fillsIn (highlightFill);
    ASSERT_EQ (boxes.size(), 1u);
    // The item box: 3 in from the sides, 2 from the top and bottom.
    EXPECT_EQ (boxes[0].bounds, juce::Rectangle<float> (3.0f, 2.0f, 294.0f, 18.0f));
    EXPECT_EQ (on->of (Kind::glyph)[0].colour, ivory);
}

TEST (SampleBrowserMenuLook, SeparatorIsOneThinLineInsetFromTheSides)
{
    Editor::SampleBrowserPopupLookAndFeel look;
    look.uiScale = 1.5f;
    ItemState separator;
    separator.separator = true;

    const auto drawing = drawItem (look, {}, separator, { 0, 10, 200, 11 });
    const auto lines = drawing->recording.fillsIn (separatorFill);
    ASSERT_EQ (lines.size(), 1u);
    // At scale 1.5 the line is inset 12 per side, so 200 - 24 = 176 wide, and it is 2 high.
    EXPECT_EQ (lines[0].bounds, juce::Rectangle<float> (12.0f, 15.0f, 176.0f, 2.0f));
    EXPECT_TRUE (drawing->of (Kind::glyph).empty());
}

TEST (SampleBrowserMenuLook, AnItemNarrowerThanItsTickDrawsNoText)
{
    Editor::SampleBrowserPopupLookAndFeel look;
    ItemState ticked;
    ticked.ticked = true;

    // A 26-wide area leaves no room after the tick: only the tick's path is drawn.
    const auto drawing = drawItem (look, "Documents", ticked, { 0, 0, 26, 22 });
    EXPECT_TRUE (drawing->of (Kind::glyph).empty());
    EXPECT_EQ (drawing->of (Kind::path).size(), 1u);
}

TEST (SampleBrowserMenuLook, BackgroundIsARoundedPanelWithAThinGoldOutline)
{
    Editor::SampleBrowserPopupLookAndFeel look;
    look.uiScale = 2.0f;
    MenuDrawing drawing;
    {
        juce::Graphics g (drawing.recording);
        look.drawPopupMenuBackground (g, 120, 40);
    }

    const auto paths = drawing.of (Kind::path);
    ASSERT_EQ (paths.size(), 2u);
    EXPECT_EQ (paths[0].colour, juce::Colour (0xFF171612));
    // At scale 2 the filled panel is inset 1 on each side: 120 by 40 becomes 118 by 38. The
    // outline follows as the second path.
    EXPECT_EQ (paths[0].bounds, juce::Rectangle<float> (1.0f, 1.0f, 118.0f, 38.0f));
    EXPECT_EQ (paths[1].colour, juce::Colour (0x8AD5BF7A));
}
