/*
 * Gives the editors' message boxes a look coloured by a per-program palette and sized by the UI
 * scale, and keeps the list of anchors that decides which editor a box stands over. Each
 * MessageBoxAnchor adds itself to a static list when made and leaves it when destroyed.
 * findShowing searches that list from the newest entry, and resized turns the anchor's width over
 * its design width into its look's scale. The look builds each AlertWindow itself, so the buttons
 * and their keys are set from the start. It then draws the box, icon and coloured text in the
 * rectangles that layoutBox works out.
 */
#include "MessageBoxLook.h"

namespace
{
    // Design lengths at a UI scale of 1.
    constexpr float titleHeight = 13.0f;
    constexpr float messageHeight = 12.0f;
    constexpr float buttonHeight = 24.0f;
    // A button is never narrower than this times the scale, however short its text.
    constexpr float minimumButtonWidth = 84.0f;
    constexpr float margin = 14.0f;
    constexpr float iconGap = 8.0f;

    juce::Array<MessageBoxAnchor*>& anchors()
    {
        // Newest last; findShowing searches from the end.
        static juce::Array<MessageBoxAnchor*> list;
        return list;
    }
}

//==============================================================================
MessageBoxLookAndFeel::MessageBoxLookAndFeel (Palette boxPalette) : palette (boxPalette)
{
    // The alert window's colour ids get the palette too, for any part JUCE colours by id rather
    // than through drawAlertBox.
    setColour (juce::AlertWindow::backgroundColourId, palette.background);
    setColour (juce::AlertWindow::outlineColourId, palette.outline);
    setColour (juce::AlertWindow::textColourId, palette.text);
}

MessageBoxLookAndFeel::~MessageBoxLookAndFeel()
{
    // The editor that owns this look can go (the program quits) while its box is still open.
    auto& desktop = juce::Desktop::getInstance();

    // Walks the desktop's windows from the top down and closes each alert window in this look. Its
    // children lose the look first, so none keeps a pointer to it.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
        {
            if (&alert->getLookAndFeel() != this)
                continue;

            for (auto* child : alert->getChildren())
                child->setLookAndFeel (nullptr);

            alert->setLookAndFeel (nullptr);
            alert->exitModalState (0);
        }
    }
}

void MessageBoxLookAndFeel::setScale (float uiScale) noexcept
{
    // A scale of 0.7 becomes 1 and 2.5 becomes 2, so fonts and margins never drop below design
    // size or grow past double.
    scale = juce::jlimit (1.0f, 2.0f, uiScale);
}

juce::AlertWindow* MessageBoxLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                             const juce::String& button1, const juce::String& button2,
                                                             const juce::String& button3,
                                                             juce::MessageBoxIconType iconType, int numButtons,
                                                             juce::Component* associatedComponent)
{
    auto* alert = new juce::AlertWindow (title, message, iconType, associatedComponent);
    alert->setLookAndFeel (this);

    // The keys of JUCE's own boxes: one button takes Return and Escape; of two, the first takes Return. Of three,
    // none takes Return, and the keyboard focus starts on the last (Escape's), which JUCE gives the first: Return
    // presses a focused button, and the first of three is one that acts.
    if (numButtons <= 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else if (numButtons == 2)
    {
        alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        alert->addButton (button1, 1);
        alert->addButton (button2, 2);
        alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // The button whose text equals button3 gets focus order 1 and the others 2, so the
        // keyboard focus starts on the Escape button. Any other button sharing button3's text gets
        // order 1 as well.
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->setExplicitFocusOrder (button->getButtonText() == button3 ? 1 : 2);
    }

    return alert;
}

int MessageBoxLookAndFeel::getAlertWindowButtonHeight()
{
    // At scale 1.5: 24 × 1.5 = 36 pixels.
    return juce::roundToInt (scaled (buttonHeight));
}

juce::Font MessageBoxLookAndFeel::getAlertWindowTitleFont()
{
    return { scaled (titleHeight), juce::Font::bold };
}

juce::Font MessageBoxLookAndFeel::getAlertWindowMessageFont()
{
    // The message is bold only when the palette asks for it.
    return { scaled (messageHeight), palette.boldMessage ? juce::Font::bold : juce::Font::plain };
}

juce::Font MessageBoxLookAndFeel::getAlertWindowFont()
{
    // Any other text JUCE draws in the box gets the message font too.
    return getAlertWindowMessageFont();
}

juce::Array<int> MessageBoxLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&,
                                                                 const juce::Array<juce::TextButton*>& buttons)
{
    const auto height = getAlertWindowButtonHeight();
    juce::Array<int> widths;

    for (auto* button : buttons)
    {
        const auto textWidth = getTextButtonFont (*button, height).getStringWidthFloat (button->getButtonText());
        // Each width is the text width rounded up plus the button height, and at least 84 × scale.
        // At scale 1, a 40-pixel text in a 24-high button gives 64, which is raised to 84.
        widths.add (juce::jmax (juce::roundToInt (scaled (minimumButtonWidth)), (int) std::ceil (textWidth) + height));
    }

    return widths;
}

MessageBoxLookAndFeel::BoxLayout MessageBoxLookAndFeel::layoutBox (juce::Rectangle<int> box, int buttonTop,
                                                                   juce::Point<float> textSize, float titleLineHeight,
                                                                   bool withIcon) const
{
    BoxLayout layout;
    const auto area = box.toFloat().reduced (scaled (margin));
    // The icon is 1.2 first-line heights, capped at 1.6 title heights. At scale 1 with a 15-pixel
    // first line that is min(18, 20.8) = 18.
    const auto iconSize = withIcon ? juce::jmin (titleLineHeight * 1.2f, scaled (titleHeight) * 1.6f) : 0.0f;
    const auto gap = withIcon ? scaled (iconGap) : 0.0f;
    const auto blockWidth = juce::jmin (area.getWidth(), iconSize + gap + textSize.x);

    // The text block sits in the middle of the room above the buttons, never above the margin.
    const auto bottom = juce::jmin (area.getBottom(), (float) buttonTop - scaled (margin) * 0.5f);
    // Text taller than the room starts at the margin; otherwise it is centred. A room from 14 to
    // 114 holding 60 of text gives a top of 14 + (100 − 60) / 2 = 34.
    const auto top = juce::jmax (area.getY(), area.getY() + (bottom - area.getY() - textSize.y) * 0.5f);
    // The icon, the gap and the text are centred across as one block, no wider than the area
    // inside the margin.
    const auto left = area.getX() + (area.getWidth() - blockWidth) * 0.5f;

    // The icon is centred vertically on the title's first line.
    layout.icon = { left, top + (titleLineHeight - iconSize) * 0.5f, iconSize, iconSize };
    // The text keeps what is left of the block, never a negative width.
    layout.text = { left + iconSize + gap, top, juce::jmax (0.0f, blockWidth - iconSize - gap), textSize.y };
    return layout;
}

juce::Path MessageBoxLookAndFeel::createWarningIcon (juce::Rectangle<float> area)
{
    juce::Path icon;
    // Apex at the top centre, base along the bottom edge.
    icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
    icon = icon.createPathWithRoundedCorners (area.getWidth() * 0.12f);

    // The mark is cut out of the triangle: a bar and a dot.
    const auto w = area.getWidth();
    const auto barWidth = w * 0.12f;
    icon.addRoundedRectangle (area.getCentreX() - barWidth * 0.5f, area.getY() + w * 0.32f, barWidth, w * 0.34f,
                              barWidth * 0.5f);
    icon.addEllipse (area.getCentreX() - barWidth * 0.6f, area.getY() + w * 0.74f, barWidth * 1.2f, barWidth * 1.2f);
    // Even-odd filling turns the bar and the dot, which lie inside the triangle, into holes in it.
    icon.setUsingNonZeroWinding (false);
    return icon;
}

void MessageBoxLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                          const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    const auto box = alert.getLocalBounds();
    const auto corner = scaled (5.0f);
    // The outline is at least one pixel and grows with the scale.
    const auto outline = juce::jmax (1.0f, scale);

    g.fillAll (palette.background);
    g.setColour (palette.outline);
    // Inset by half the stroke, so the whole outline lies inside the box.
    g.drawRoundedRectangle (box.toFloat().reduced (outline * 0.5f), corner, outline);

    // The buttons stand side by side at the bottom, a box's fields (JUCE's "New Folder" name) above them: the
    // highest of them ends the room for the text. The label under the text is there for screen readers only.
    auto buttonTop = box.getBottom();

    for (auto* child : alert.getChildren())
        if (child->isVisible() && dynamic_cast<juce::Label*> (child) == nullptr)
            buttonTop = juce::jmin (buttonTop, child->getY());

    const auto withIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;
    // The first line's height is its ascent plus descent; an empty layout falls back to the scaled
    // title height.
    const auto titleLineHeight = textLayout.getNumLines() > 0
                                   ? textLayout.getLine (0).ascent + textLayout.getLine (0).descent
                                   : scaled (titleHeight);
    const auto layout = layoutBox (box, buttonTop, { textLayout.getWidth(), textLayout.getHeight() }, titleLineHeight,
                                   withIcon);

    if (withIcon)
    {
        // A WarningIcon takes the full title colour; any other icon type draws the same triangle
        // at 80% opacity.
        g.setColour (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? palette.title
                                                                                   : palette.title.withAlpha (0.8f));
        g.fillPath (createWarningIcon (layout.icon));
    }

    // The title in the title colour, the message in the text colour.
    juce::TextLayout coloured (textLayout);
    // Runs are coloured by where they start: any run starting within the title's character count
    // takes the title colour.
    const auto titleLength = alert.getName().length();

    for (int i = 0; i < coloured.getNumLines(); ++i)
        for (auto* run : coloured.getLine (i).runs)
            run->colour = run->stringRange.getStart() < titleLength ? palette.title : palette.text;

    coloured.draw (g, layout.text);
}

//==============================================================================
void MessageBoxLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    // Inset by half the stroke width, as the box outline is.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f * juce::jmax (1.0f, scale));
    const auto corner = scaled (4.0f);

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRoundedRectangle (area, corner);

    if (highlighted || down)
    {
        // A pressed button is tinted more than a hovered one: 22% against 12%.
        g.setColour (palette.button.withAlpha (down ? 0.22f : 0.12f));
        g.fillRoundedRectangle (area, corner);
    }

    g.setColour (palette.button.withAlpha (button.isEnabled() ? 0.92f : 0.28f));
    g.drawRoundedRectangle (area, corner, juce::jmax (1.0f, scale));

    // Only a button that holds the focus itself, not through a child, gets the inner ring.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (palette.button.withAlpha (0.35f));
        g.drawRoundedRectangle (area.reduced (scaled (2.0f)), corner, 1.0f);
    }
}

juce::Font MessageBoxLookAndFeel::getTextButtonFont (juce::TextButton&, int height)
{
    // The font is at most 11 × scale and at most 48% of the button height. A 24-high button at
    // scale 1 gets min(11.52, 11) = 11.
    return { juce::jmin ((float) height * 0.48f, scaled (11.0f)), juce::Font::bold };
}

void MessageBoxLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (palette.button.withAlpha (button.isEnabled() ? 1.0f : 0.34f));
    // One line of text, squeezed across down to 72% before it is cut off.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (juce::roundToInt (scaled (4.0f)), 1),
                      juce::Justification::centred, 1, 0.72f);
}

//==============================================================================
MessageBoxAnchor::MessageBoxAnchor (MessageBoxLookAndFeel::Palette palette, int width)
    : look (palette), designWidth (juce::jmax (1, width))
{
    // The anchor takes no clicks, so it can cover the editor without taking its input.
    setInterceptsMouseClicks (false, false);
    setLookAndFeel (&look);
    anchors().add (this);
}

MessageBoxAnchor::~MessageBoxAnchor()
{
    // Leaves the list first, so findShowing stops offering it. The look, destroyed after this
    // body, then closes any box still drawn in it.
    anchors().removeAllInstancesOf (this);
    setLookAndFeel (nullptr);
}

void MessageBoxAnchor::resized()
{
    // An editor 900 wide with a design width of 600 gives a scale of 1.5, which setScale then
    // limits to 1 .. 2.
    look.setScale ((float) getWidth() / (float) designWidth);
}

MessageBoxAnchor* MessageBoxAnchor::findShowing()
{
    // Newest first: the most recently made anchor whose parent is showing wins. An anchor with no
    // parent is skipped.
    for (int i = anchors().size(); --i >= 0;)
    {
        auto* anchor = anchors().getUnchecked (i);

        if (auto* editor = anchor->getParentComponent(); editor != nullptr && editor->isShowing())
            return anchor;
    }

    return nullptr;
}
