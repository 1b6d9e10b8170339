#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Calls `action` for every button inside `parent`, at any depth.
template <typename Action>
void withEveryButton (juce::Component& parent, Action&& action)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            action (*button);

        withEveryButton (*child, action);
    }
}

// A focused JUCE button takes Return and Space as a click, and the editors draw no focus: a button that kept the
// focus after a click would be pressed again, unseen, by the next key. Every button inside `parent` is made to
// take no focus; a click on one still moves the focus away from a text field, to the nearest parent that takes it.
inline void makeButtonsKeyless (juce::Component& parent)
{
    withEveryButton (parent, [] (juce::Button& button) { button.setWantsKeyboardFocus (false); });
}
