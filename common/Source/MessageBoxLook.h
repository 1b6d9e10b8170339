#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the message boxes that the editors' environment shows (JUCE's alert window): a program's colours,
// with the icon, fonts, margins and buttons sized by the editor's UI scale. JUCE's own look draws the warning
// icon 130 pixels large from outside the box's corner, over the title, and its fonts do not follow the scale.
// Message thread only.
class MessageBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    struct Palette
    {
        juce::Colour background, outline, title, text, button;
        bool boldMessage = false;
    };

    explicit MessageBoxLookAndFeel (Palette);
    // An alert window still showing in this look goes back to the default look and is closed.
    ~MessageBoxLookAndFeel() override;

    // The editor's UI scale, limited to 1 .. 2.
    void setScale (float uiScale) noexcept;
    float getScale() const noexcept { return scale; }
    const Palette& getPalette() const noexcept { return palette; }

    // The box in this look from its first layout on: its buttons are sized by this look too.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // Where the box's parts go, for a box of `size` whose buttons start at `buttonTop`, holding text laid out
    // `textSize` large (the title on its first line, `titleLineHeight` high): the icon beside the title, the
    // text block centred with it, everything inside the box and above the buttons.
    struct BoxLayout
    {
        juce::Rectangle<float> icon, text;
    };
    BoxLayout layoutBox (juce::Rectangle<int> box, int buttonTop, juce::Point<float> textSize, float titleLineHeight,
                         bool withIcon) const;

    // The warning triangle with its mark, filling `area`.
    static juce::Path createWarningIcon (juce::Rectangle<float> area);

private:
    float scaled (float length) const noexcept { return length * scale; }

    Palette palette;
    float scale = 1.0f;
};

// An editor's invisible child that carries its message-box look: the environment shows a message box centred on
// the most recently made anchor whose editor is showing, in that anchor's look. The anchor follows the editor's
// bounds; its width over the editor's design width is the UI scale.
class MessageBoxAnchor : public juce::Component
{
public:
    MessageBoxAnchor (MessageBoxLookAndFeel::Palette, int designWidth);
    ~MessageBoxAnchor() override;

    void resized() override;

    MessageBoxLookAndFeel& getLook() noexcept { return look; }

    // The anchor to show a message box over now, or null (no editor showing).
    static MessageBoxAnchor* findShowing();

private:
    MessageBoxLookAndFeel look;
    int designWidth;

    JUCE_DECLARE_NON_COPYABLE (MessageBoxAnchor)
};
