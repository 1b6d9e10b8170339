// Browser popup-menu look of the plug-in editor: the PLACES and path menus, sized by the UI scale.
#include "PluginEditor.h"

#include "EditorFont.h"
#include "editor/EditorMetrics.h"

using Editor = NewProjectAudioProcessorEditor;
using namespace editormetrics;

namespace
{
    const juce::Colour panelFill (0xFF171612);
    const juce::Colour panelOutline (0x8AD5BF7A);
    const juce::Colour separatorFill (0x5CD5BF7A);
    const juce::Colour highlightFill (0x29D5BF7A);
    const juce::Colour itemText (0xFFD5BF7A);
    const juce::Colour highlightedText (0xFFF6F1E2);

    // Scales below 1 draw like 1, above 2 like 2.
    float menuScale (float uiScale) noexcept { return uiScale == uiScale ? juce::jlimit (1.0f, 2.0f, uiScale) : 1.0f; }

    // Moves the start of a run of width w on by at most what is left of it.
    void advance (int& x, int& w, int length) noexcept
    {
        // Takes no more than what is left of the run, so w never drops below zero for a
        // non-negative length; with w = 10 and length 14, x moves on by 10 and w becomes 0.
        const auto taken = juce::jmin (length, w);
        x += taken;
        w -= taken;
    }

    // Builds an open path through three points, which is then stroked, not filled; it is used both
    // for the tick and for the submenu arrow.
    juce::Path chevronPath (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path path;
        path.startNewSubPath (a);
        path.lineTo (b);
        path.lineTo (c);
        return path;
    }
}

Editor::SampleBrowserPopupLookAndFeel::SampleBrowserPopupLookAndFeel()
{
    // These colours also reach any popup-menu drawing that this class leaves to the base look.
    setColour (juce::PopupMenu::backgroundColourId, panelFill);
    setColour (juce::PopupMenu::textColourId, itemText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlightFill);
    setColour (juce::PopupMenu::highlightedTextColourId, highlightedText);
    setColour (juce::PopupMenu::headerTextColourId, highlightedText);
}

void Editor::SampleBrowserPopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto s = menuScale (uiScale);
    const auto lw = (float) lineUnit (s);
    const auto half = lw / 2.0f;
    // The panel is inset by half the line width so the outline stroke stays inside the window:
    // with lw = 2 on a 100 × 50 menu, the panel is (1, 1, 98, 48), and its stroke covers 0 to 100.
    const juce::Rectangle<float> panel (half, half, juce::jmax (0.0f, (float) width - lw),
                                        juce::jmax (0.0f, (float) height - lw));

    g.setColour (panelFill);
    g.fillRoundedRectangle (panel, 3.0f * s);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (panel, 3.0f * s, lw);
}

void Editor::SampleBrowserPopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                               bool isSeparator, bool isActive, bool isHighlighted,
                                                               bool isTicked, bool hasSubMenu, const juce::String& text,
                                                               const juce::String& shortcutKeyText,
                                                               const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto s = menuScale (uiScale);

    if (isSeparator)
    {
        // A separator is a bar one line unit tall at the row's vertical middle, inset on both
        // sides; a row narrower than both insets gives it zero width.
        const auto inset = scaled (8.0f, s);
        g.setColour (separatorFill);
        g.fillRect (area.getX() + inset, area.getY() + area.getHeight() / 2,
                    juce::jmax (0, area.getWidth() - 2 * inset), lineUnit (s));
        return;
    }

    // The row's box, filled while highlighted.
    const auto sideInset = scaled (3.0f, s), topInset = scaled (2.0f, s);
    const juce::Rectangle<int> box (area.getX() + sideInset, area.getY() + topInset,
                                    juce::jmax (0, area.getWidth() - 2 * sideInset),
                                    juce::jmax (0, area.getHeight() - 2 * topInset));
    // A highlighted but inactive item gets no fill and keeps the normal text colour.
    const auto highlighted = isHighlighted && isActive;

    if (highlighted)
    {
        g.setColour (highlightFill);
        g.fillRoundedRectangle (box.toFloat(), 3.0f * s);
    }

    // Content inset and text colour.
    const auto contentInset = scaled (7.0f, s);
    auto x = box.getX() + contentInset;
    auto w = juce::jmax (0, box.getWidth() - 2 * contentInset);

    // The caller's colour is used first, the highlight colour replaces it, and inactive items are
    // then dimmed to 42% alpha.
    auto colour = textColour != nullptr ? *textColour : itemText;
    if (highlighted)
        colour = highlightedText;
    if (! isActive)
        colour = atAlpha (colour, 0.42f);

    // One leading element: the icon, else the tick, else a small gap.
    if (icon != nullptr)
    {
        // The icon square is the smallest of the scaled 12, the box height and the width still
        // left, so it never spills into a narrow row.
        const auto k = juce::jmin (scaled (12.0f, s), box.getHeight(), w);
        icon->drawWithin (g, juce::Rectangle<int> (x, box.getY(), k, box.getHeight()).toFloat(),
                          juce::RectanglePlacement::centred, isActive ? 0.85f : 0.35f);
        // The icon's width and a gap are then taken off the run, clamped by advance, so x and w
        // stay in step.
        advance (x, w, k);
        advance (x, w, scaled (5.0f, s));
    }
    else if (isTicked)
    {
        const auto t = juce::jmin (scaled (14.0f, s), w);
        const auto h = scaled (2.0f, s), v = scaled (5.0f, s);
        const auto iw = (float) juce::jmax (0, t - 2 * h);
        const auto ih = (float) juce::jmax (0, box.getHeight() - 2 * v);
        // The tick sits in a t-wide cell, inset by h at the sides and v at the top and bottom; its
        // points go from the left middle, to the bottom just left of centre, to the top right.
        const auto x0 = (float) (x + h), y0 = (float) (box.getY() + v);

        g.setColour (colour);
        g.strokePath (chevronPath ({ x0, y0 + ih / 2.0f }, { x0 + iw / 2.0f - s, y0 + ih }, { x0 + iw, y0 }),
                      juce::PathStrokeType ((float) juce::jmax (1, r (1.4f * s)), juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
        advance (x, w, t);
        advance (x, w, scaled (3.0f, s));
    }
    else
    {
        // Without an icon or tick, a small gap still keeps the text off the box edge.
        advance (x, w, scaled (2.0f, s));
    }

    // A submenu arrow at the right.
    if (hasSubMenu)
    {
        // The arrow takes its width from the right end of the remaining run.
        const auto a = juce::jmin (scaled (10.0f, s), w);
        const auto ax = (float) (x + w - a);
        const auto top = (float) box.getY(), height = (float) box.getHeight();

        g.setColour (atAlpha (colour, 0.75f));
        g.strokePath (chevronPath ({ ax, top + 4.0f * s }, { ax + (float) a - 2.0f * s, top + height / 2.0f },
                                   { ax, top + height - 4.0f * s }),
                      juce::PathStrokeType ((float) juce::jmax (1, r (1.2f * s)), juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
        // The text area then stops before the arrow.
        w -= a;
    }

    // The text in capitals, then any shortcut.
    const juce::Rectangle<int> textArea (x, box.getY(), w, box.getHeight());
    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    // A long name is squeezed to at most 82% of its width on one line, and then cut.
    g.drawFittedText (text.toUpperCase(), textArea, juce::Justification::centredLeft, 1, 0.82f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (makeEditorFont (7.5f * s));
        // The shortcut uses the same text area as the name, aligned right, in a smaller font.
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font Editor::SampleBrowserPopupLookAndFeel::getPopupMenuFont()
{
    // The same font measures items in getIdealPopupMenuItemSize, so the drawn text and the
    // measured width agree.
    return makeEditorFont (9.0f * menuScale (uiScale), juce::Font::bold);
}

void Editor::SampleBrowserPopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                                       int& idealWidth, int& idealHeight)
{
    const auto s = menuScale (uiScale);

    if (isSeparator)
    {
        idealWidth = scaled (120.0f, s);
        idealHeight = scaled (7.0f, s);
        return;
    }

    idealHeight = scaled (22.0f, s);
    // The width is measured on the upper-case text, as drawn, plus a scaled 34 for the box insets,
    // the leading element and the arrow.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text.toUpperCase())) + scaled (34.0f, s);
}

int Editor::SampleBrowserPopupLookAndFeel::getPopupMenuBorderSize()
{
    return scaled (2.0f, menuScale (uiScale));
}
