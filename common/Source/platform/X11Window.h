#pragma once

// For the files that declare JUCE's X11 layer (JUCE_GUI_BASICS_INCLUDE_XHEADERS before JUCE's header, each compiled
// on its own): the display JUCE talks to, and the window a component shows in.
namespace platform::x11
{
    // The display JUCE has open, or nullptr when it has none (no X server, or no window made yet).
    inline ::Display* displayInUse()
    {
        auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
        return windows != nullptr ? windows->getDisplay() : nullptr;
    }

    struct ShownWindow
    {
        juce::ComponentPeer* peer = nullptr;
        ::Display* display = nullptr;
        ::Window window = 0;
    };

    // The window showing `component`, all empty when it shows in none or there is no display.
    inline ShownWindow windowOf (const juce::Component& component)
    {
        auto* peer = component.getPeer();
        auto* display = displayInUse();

        if (peer == nullptr || display == nullptr)
            return {};

        return { peer, display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() };
    }
}
