// JUCE's X11 layer is declared only when its X headers are asked for: this file compiles on its own, as their
// macros would clash with names in other files.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "HostKeys.h"
#include "X11Window.h"

namespace
{
    // The X key symbol of a JUCE key code on Linux: JUCE codes the keys without a character (arrows, F keys) as
    // the low byte of their symbol with its extended-key flag, and Backspace, Tab, Return and Escape as the low
    // byte alone; a character is its own code point.
    KeySym keySymbolOf (const juce::KeyPress& key)
    {
        constexpr int extendedKeyFlag = 0x10000000;
        const auto code = key.getKeyCode();

        if ((code & extendedKeyFlag) != 0)
            return (KeySym) (0xff00 | (code & 0xff));

        switch (code)
        {
            case 0x08: case 0x09: case 0x0d: case 0x1b:
                return (KeySym) (0xff00 | code);
            default:
                break;
        }

        if (code > 0 && code < 0x100)
            return (KeySym) code;

        return code > 0 ? (KeySym) (0x01000000 | code) : NoSymbol;
    }

    // Whether the key press JUCE is handling came from another program (XSendEvent) rather than from the keyboard.
    // A host hands its plug-in window the keys it does not use itself (suil does so for LV2 windows in Ardour):
    // handed back, such a key would go round between the two for as long as nothing takes it, and land in the next
    // text field that opens. JUCE 7.0.5 handles each event it takes with XNextEvent before it takes the next, so
    // the last key press taken is the one being handled: its taker is wrapped to note where it came from.
    juce::X11Symbols::XNextEvent takeNextEvent = nullptr;
    bool keyPressWasSent = false;

    int takeNextEventNotingKeys (::Display* display, XEvent* event)
    {
        const auto result = takeNextEvent (display, event);

        // X's KeyPress is undefined here (the name is JUCE's class): the protocol's event number.
        constexpr int keyPressEvent = 2;

        if (event->type == keyPressEvent)
            keyPressWasSent = event->xkey.send_event != False;

        return result;
    }

    void noteWhereKeysComeFrom()
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // Wrapped once for each set of JUCE's X functions (made again after JUCE shut its windowing down).
        if (x11->xNextEvent != takeNextEventNotingKeys)
        {
            takeNextEvent = x11->xNextEvent;
            x11->xNextEvent = takeNextEventNotingKeys;
        }
    }

    unsigned int modifierStateOf (const juce::KeyPress& key)
    {
        const auto modifiers = key.getModifiers();
        unsigned int state = 0;

        if (modifiers.isShiftDown())  state |= ShiftMask;
        if (modifiers.isCtrlDown())   state |= ControlMask;
        if (modifiers.isAltDown())    state |= Mod1Mask;

        return state;
    }
}

bool platform::passKeyToHostWindow (const juce::Component& component, const juce::KeyPress& key)
{
    const auto [peer, display, window] = x11::windowOf (component);

    if (peer == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();

    juce::XWindowSystemUtilities::ScopedXLock lock;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int childCount = 0;

    if (! x11->xQueryTree (display, window, &root, &parent, &children, &childCount))
        return false;

    if (children != nullptr)
        x11->xFree (children);

    // A window of its own has no host around it: its parent is the root, or a window manager's frame, which marks
    // the window it manages with WM_STATE.
    if (parent == 0 || parent == root)
        return false;

    if (const auto wmState = x11->xInternAtom (display, "WM_STATE", True); wmState != 0)
    {
        const juce::XWindowSystemUtilities::GetXProperty managed (display, window, wmState, 0, 1, false, AnyPropertyType);

        if (managed.success && managed.actualType != 0)
            return false;
    }

    const auto keycode = x11->xKeysymToKeycode (display, keySymbolOf (key));

    if (keycode == 0)
        return false;

    // As a toolkit hands a key on to the window around an embedded one (suil does so for LV2 windows): sent to
    // the client that made the host's window, whatever events that window selects.
    XKeyEvent event {};
    event.display = display;
    event.window = parent;
    event.root = root;
    event.subwindow = 0;
    event.time = CurrentTime;
    event.same_screen = True;
    event.state = modifierStateOf (key);
    event.keycode = keycode;

    // X's KeyPress is undefined here (the name is JUCE's class): the protocol's event numbers.
    constexpr int keyPressEvent = 2, keyReleaseEvent = 3;

    for (const auto type : { keyPressEvent, keyReleaseEvent })
    {
        event.type = type;
        x11->xSendEvent (display, parent, False, NoEventMask, reinterpret_cast<XEvent*> (&event));
    }

    x11->xFlush (display);
    return true;
}

platform::UnusedKeysToHost::~UnusedKeysToHost()
{
    stopListening();
}

void platform::UnusedKeysToHost::follow (juce::Component& component)
{
    // Once the component is in a window, JUCE's X functions are there.
    if (component.getPeer() != nullptr)
        noteWhereKeysComeFrom();

    auto* top = component.getTopLevelComponent();

    if (top == topLevel.getComponent())
        return;

    stopListening();
    topLevel = top;
    top->addKeyListener (this);
}

void platform::UnusedKeysToHost::stopListening()
{
    if (auto* top = topLevel.getComponent())
        top->removeKeyListener (this);

    topLevel = nullptr;
}

bool platform::UnusedKeysToHost::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A text field being typed into keeps the keyboard: Tab there moves on as JUCE does, and nothing typed into it
    // reaches the host.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // A key the host sent is one it did not use: it goes nowhere.
    if (std::exchange (keyPressWasSent, false))
        return false;

    auto* top = topLevel.getComponent();
    return top != nullptr && passKeyToHostWindow (*top, key);
}
