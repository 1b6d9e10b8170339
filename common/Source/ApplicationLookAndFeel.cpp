/*
 * Routes every alert-box hook to the owned message-box look, and splits the three text-button
 * hooks by where the button sits. A button with an AlertWindow among its parents is drawn by the
 * message-box look, and every other button by the embedded-typeface base. The choice is made on
 * each call, so a button that moves into or out of a box switches look on its next paint. The
 * destructor drops this look as the process default only while it still is the default.
 */
#include "ApplicationLookAndFeel.h"

namespace
{
    // True for any component with an AlertWindow somewhere above it, whether createAlertWindow
    // made the box or JUCE built it directly; the parent chain is walked on every call.
    bool isInABox (const juce::Component& component)
    {
        return component.findParentComponentOfClass<juce::AlertWindow>() != nullptr;
    }
}

ApplicationLookAndFeel::ApplicationLookAndFeel (const PluginTypefaceRegistry& registry,
                                                MessageBoxLookAndFeel::Palette palette)
    : EmbeddedTypefaceLookAndFeel (registry), boxLook (palette)
{
}

ApplicationLookAndFeel::~ApplicationLookAndFeel()
{
    // Resetting to null makes JUCE fall back to its own default; without the check, a look made
    // default after this one would be replaced too.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

juce::AlertWindow* ApplicationLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                              const juce::String& button1, const juce::String& button2,
                                                              const juce::String& button3,
                                                              juce::MessageBoxIconType iconType, int numButtons,
                                                              juce::Component* associatedComponent)
{
    // Forwarded whole, so the box gets the message-box look's layout and icon handling instead of
    // the base's.
    return boxLook.createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                      associatedComponent);
}

void ApplicationLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    boxLook.drawAlertBox (g, alert, textArea, textLayout);
}

// The sizing and font hooks forward as well, so a box JUCE builds directly and lays out with this
// look gets the same metrics as one from createAlertWindow.
int ApplicationLookAndFeel::getAlertWindowButtonHeight()      { return boxLook.getAlertWindowButtonHeight(); }
juce::Font ApplicationLookAndFeel::getAlertWindowTitleFont()   { return boxLook.getAlertWindowTitleFont(); }
juce::Font ApplicationLookAndFeel::getAlertWindowMessageFont() { return boxLook.getAlertWindowMessageFont(); }
juce::Font ApplicationLookAndFeel::getAlertWindowFont()        { return boxLook.getAlertWindowFont(); }

juce::Array<int> ApplicationLookAndFeel::getWidthsForTextButtons (juce::AlertWindow& alert,
                                                                  const juce::Array<juce::TextButton*>& buttons)
{
    return boxLook.getWidthsForTextButtons (alert, buttons);
}

void ApplicationLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                   bool highlighted, bool down)
{
    // One object draws both box buttons and every other button of the application, so the look is
    // picked per button on each paint.
    if (isInABox (button))
        boxLook.drawButtonBackground (g, button, colour, highlighted, down);
    else
        EmbeddedTypefaceLookAndFeel::drawButtonBackground (g, button, colour, highlighted, down);
}

juce::Font ApplicationLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Matches drawButtonText's choice, so a box button is measured with the font it is drawn with.
    return isInABox (button) ? boxLook.getTextButtonFont (button, buttonHeight)
                             : EmbeddedTypefaceLookAndFeel::getTextButtonFont (button, buttonHeight);
}

void ApplicationLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (isInABox (button))
        boxLook.drawButtonText (g, button, highlighted, down);
    else
        EmbeddedTypefaceLookAndFeel::drawButtonText (g, button, highlighted, down);
}
