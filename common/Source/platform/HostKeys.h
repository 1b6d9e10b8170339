#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    // Sends a key to the window that holds the window showing `component` (the host's, for a plug-in editor
    // embedded in it), as a press and its release: the host then acts on it as if typed into its own window (Space
    // plays in a DAW). A click into an embedded JUCE window takes the keyboard from the host, and JUCE drops a key
    // no component uses. False, sending nothing, for a window of its own, without an X display, or for a key that
    // has no key on the keyboard.
    bool passKeyToHostWindow (const juce::Component& component, const juce::KeyPress& key);

    // Hands every key that no component of a window used on to the host's window around it, except while a text
    // field holds the keyboard, and except a key the host sent (one it does not use itself, which goes nowhere:
    // handed back, it would go round between the two). It listens on the
    // top-level component of the window that shows the component it follows (the one the host's wrapper puts into
    // the window), as a key none of its children used reaches that one last, also when none holds the focus.
    class UnusedKeysToHost final : private juce::KeyListener
    {
    public:
        ~UnusedKeysToHost() override;

        // Listens on `component`'s top-level component from now on (and on no other): called when the component
        // moves into another window.
        void follow (juce::Component& component);

    private:
        bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
        void stopListening();

        juce::Component::SafePointer<juce::Component> topLevel;
    };
}
