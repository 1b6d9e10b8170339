#pragma once

#include "MessageBoxLook.h"
#include "PluginTypefaceRegistry.h"

// The default look-and-feel of a standalone application, which owns its process (a plug-in leaves its host's
// default alone): the embedded faces, and the boxes JUCE shows by itself in the application's message-box look,
// icon inside the box: those it makes through the default look (its file chooser's "File already exists" question,
// "Couldn't create the folder!") and those it builds directly (its chooser's "New Folder" box). The rest (JUCE's
// chooser window itself) keeps JUCE's look. Message thread only.
class ApplicationLookAndFeel : public EmbeddedTypefaceLookAndFeel
{
public:
    ApplicationLookAndFeel (const PluginTypefaceRegistry&, MessageBoxLookAndFeel::Palette);
    // No longer the default once gone; boxes still open in its message-box look are closed.
    ~ApplicationLookAndFeel() override;

    // The box in the message-box look, which then draws all of it (JUCE's own look draws the warning icon 130
    // pixels large from outside the box's corner, over the title).
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // A box JUCE builds directly keeps this look: its parts are drawn and sized as the message-box look does.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;

    // Buttons inside a box as the message-box look draws them, every other button as JUCE's.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    MessageBoxLookAndFeel& getBoxLook() noexcept { return boxLook; }

private:
    MessageBoxLookAndFeel boxLook;

    JUCE_DECLARE_NON_COPYABLE (ApplicationLookAndFeel)
};
