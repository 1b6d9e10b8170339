#include "ApplicationLookAndFeel.h"

ApplicationLookAndFeel::ApplicationLookAndFeel (const PluginTypefaceRegistry& registry,
                                                MessageBoxLookAndFeel::Palette palette)
    : EmbeddedTypefaceLookAndFeel (registry), boxLook (palette)
{
}

ApplicationLookAndFeel::~ApplicationLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

juce::AlertWindow* ApplicationLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                              const juce::String& button1, const juce::String& button2,
                                                              const juce::String& button3,
                                                              juce::MessageBoxIconType iconType, int numButtons,
                                                              juce::Component* associatedComponent)
{
    return boxLook.createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                      associatedComponent);
}
