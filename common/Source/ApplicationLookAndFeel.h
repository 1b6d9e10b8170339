#pragma once

#include "MessageBoxLook.h"
#include "PluginTypefaceRegistry.h"

// The default look-and-feel of a standalone application, which owns its process (a plug-in leaves its host's
// default alone): the embedded faces, and every box JUCE makes through the default look by itself (its file
// chooser's "File already exists" question, "Couldn't create the folder!") in the application's message-box look,
// the icon inside the box. The rest (JUCE's chooser window itself) keeps JUCE's look. Message thread only.
class ApplicationLookAndFeel : public EmbeddedTypefaceLookAndFeel
{
public:
    ApplicationLookAndFeel (const PluginTypefaceRegistry&, MessageBoxLookAndFeel::Palette);
    // No longer the default once gone; boxes still open in its look are closed.
    ~ApplicationLookAndFeel() override;

    // The box in the message-box look, which then draws all of it (JUCE's own look draws the warning icon 130
    // pixels large from outside the box's corner, over the title).
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    MessageBoxLookAndFeel& getBoxLook() noexcept { return boxLook; }

private:
    MessageBoxLookAndFeel boxLook;

    JUCE_DECLARE_NON_COPYABLE (ApplicationLookAndFeel)
};
