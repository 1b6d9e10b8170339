#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

// Programs in real windows on an X server (ctest starts them under `xvfb-run -a`): input synthesized where a
// real X event enters JUCE, the window's peer, and the screen captured with ImageMagick's `import`.
namespace realwindow
{
    // True when DISPLAY names a display, not the one that cannot exist given to runs without (the real-window
    // cases skip otherwise).
    bool hasDisplay();

    // JUCE installs its X error handler in standalone applications only; without it Xlib ends the process on the
    // first error, and JUCE 7 asks for the WM_STATE property even where no window manager runs (Xvfb), which is
    // such an error. A test program takes the same handler: errors are ignored.
    void ignoreXErrorsAsAStandaloneApplicationDoes();

    // Lets the message loop run for a while (timers, repaints, X events).
    void waitMs (int milliseconds);

    // Runs a program with these arguments while the message loop goes on; its exit code, or -1 when it could
    // not start or ran longer than `limitMs`.
    int runWhilePumping (const juce::StringArray& command, int limitMs = 10000);

    // JUCE 7 reads X events when the connection has data; events that an X call of its own has already pulled
    // in wait for the next traffic. A timer repainting one pixel of a component every 16 ms keeps that going.
    struct SteadyRepaint : juce::Timer
    {
        explicit SteadyRepaint (juce::Component& c) : component (c) { startTimer (16); }
        ~SteadyRepaint() override { stopTimer(); }
        void timerCallback() override { component.repaint (0, 0, 1, 1); }
        juce::Component& component;
    };

    // JUCE 7 takes X events only when its connection has new data: events that arrived while one of its own
    // calls waited for a reply (paint completions, the server's answers to a resize) stay queued, and its
    // output waits with them. While this lives, a small client message sent to each of the program's windows
    // every 20 ms from a connection of its own keeps JUCE reading (and so flushing), as a user's pointer
    // moving over the windows would.
    class XEventPump : juce::Timer
    {
    public:
        XEventPump();
        ~XEventPump() override;

    private:
        void timerCallback() override;
        void* connection = nullptr;
    };

    // A host program's window for a plug-in editor to be embedded in (Component::addToDesktop with its handle),
    // made and read through an X connection of its own, as a host's toolkit makes its windows: it shows what the
    // editor's window hands on to its host. Placed where asked, with or without a window manager.
    class HostWindow
    {
    public:
        explicit HostWindow (juce::Rectangle<int> screenBounds);
        ~HostWindow();

        bool isOpen() const { return window != 0; }
        void* nativeHandle() const { return (void*) window; }

        // The X key symbol of the next key pressed into this window (as its toolkit reads it: the key's symbol
        // without modifiers) while the message loop runs, and whether its release followed; 0 when no key came
        // within `limitMs`. With `handBackTo`, the press and its release are sent on to that window (the plug-in's,
        // inside this one), as a host hands its plug-in window the keys it does not use (suil in Ardour).
        struct Key
        {
            unsigned long symbol = 0;
            unsigned int modifierState = 0;
            bool released = false;
        };
        Key nextKey (int limitMs = 3000, void* handBackTo = nullptr);

        // The X key symbol of a key's name as xdotool knows it ("space", "Tab", "Return").
        unsigned long symbolOf (const char* keyName) const;

    private:
        void* connection = nullptr;
        juce::pointer_sized_uint window = 0;
        JUCE_DECLARE_NON_COPYABLE (HostWindow)
    };

    //==============================================================================
    // Mouse, keys and file drops through a component's window peer, as JUCE's X event handling delivers them: the
    // X pointer is moved too (JUCE reads it back, e.g. in menus), and the modifiers are set as the native layer
    // sets them before it calls the peer. Positions are the component's own, in its logical pixels.
    namespace peer
    {
        void moveTo (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {});
        void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {});
        void release (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {});

        // Moves onto the point, presses and releases the left button (with `modifiers` held), then lets the
        // posted work run. Two clicks on one place within JUCE's double-click time make a double click.
        void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {});
        void click (juce::Component& target);   // its centre
        // Two clicks in quick succession, well within any double-click time (also on a slow machine).
        void doubleClick (juce::Component& target, juce::Point<float> position);

        // A key typed into the window that holds `anyComponentOfWindow` (the focused component takes it).
        bool typeKey (juce::Component& anyComponentOfWindow, const juce::KeyPress& key);

        // Files dragged from another program over the point (true when the window takes them there), dropped
        // there, or dragged away again.
        bool dragFilesOver (juce::Component& target, juce::Point<float> position, const juce::StringArray& files);
        bool dropFiles (juce::Component& target, juce::Point<float> position, const juce::StringArray& files);
        void dragFilesAway (juce::Component& target, const juce::StringArray& files);
    }

    //==============================================================================
    // Finding what a person sees: the first component under `root` (itself included) that matches, a showing
    // button of a type by its text, and a desktop window other than `besides` (a dialog, menu or callout).
    juce::Component* findComponent (juce::Component& root, const std::function<bool (juce::Component&)>& matches);

    template <typename ButtonType = juce::TextButton>
    ButtonType* findButton (juce::Component& root, const juce::String& text)
    {
        return dynamic_cast<ButtonType*> (findComponent (root, [&text] (juce::Component& c)
        {
            auto* button = dynamic_cast<ButtonType*> (&c);
            return button != nullptr && button->getButtonText() == text && button->isShowing();
        }));
    }

    juce::Component* otherWindow (const juce::Component& besides);

    // The message boxes (JUCE's alert windows) showing on the desktop, in the desktop's order.
    juce::Array<juce::AlertWindow*> showingAlertWindows();

    // Puts a component (an editor) in a desktop window of its own at (40, 40) in front, as a standalone shows it,
    // and waits until it shows; false when it does not.
    bool showInWindow (juce::Component&);

    //==============================================================================
    // Runs xdotool with these arguments while the message loop goes on, then lets JUCE take the events.
    ::testing::AssertionResult xdotool (const juce::StringArray& arguments);
    // Moves the X pointer there and clicks the left button.
    ::testing::AssertionResult clickAt (juce::Point<int> screenPosition);
    // True when the X server gives the keys to the window that holds this component: JUCE's own focus goes to a
    // window at once, the server's after its answer (late on a loaded machine), and a key goes where the server's is.
    bool hasTheXFocus (juce::Component&);
    // Presses and releases one key (xdotool's name: "Return", "space"), then lets the program act on it for 200 ms.
    ::testing::AssertionResult pressKey (const char* name);
    // xdotool without running the message loop, as a person clicks or types on a window whose message thread is
    // busy: the events wait for the program to read them.
    ::testing::AssertionResult xdotoolWhileBusy (const juce::StringArray& arguments);
    ::testing::AssertionResult clickWhileBusy (juce::Point<int> screenPosition);

    // JUCE's own file chooser (the dialog a desktop without zenity or kdialog gets) while it is open: the names
    // its list shows, and the places a person clicks or types into.
    namespace juceChooser
    {
        // Why a test of JUCE's own chooser cannot run here (no display; zenity or kdialog installed, so the
        // chooser would be theirs), else empty, with X errors ignored as a standalone application ignores them.
        juce::String whyItCannotRunHere();
        juce::FileChooserDialogBox* find();
        juce::StringArray listedNames (juce::FileChooserDialogBox&);
        juce::TextEditor* nameBox (juce::FileChooserDialogBox&);
        // Clicks the listed row of this name; false when it is not listed.
        ::testing::AssertionResult clickRow (juce::FileChooserDialogBox&, const juce::String& name);
        // Replaces the name box's text by typing, as a person does (a click into it, Ctrl+A, the keys).
        ::testing::AssertionResult typeName (juce::FileChooserDialogBox&, const juce::String& text);
    }

    //==============================================================================
    // Screenshots of a run's steps, numbered in order into one folder, with "-FAILED" in the name of a step that
    // failed. The folder comes from VELMORA_WINDOW_SHOTS_DIR (ctest sets it to a folder in the build tree) or is
    // a folder in the system's temporary folder; it is emptied first.
    class StepRecorder
    {
    public:
        explicit StepRecorder (const juce::String& runName);

        // Runs one step: its failures carry the step's name, and a screenshot of the windows follows. False when
        // the step ended in a fatal failure (the run should stop there).
        template <typename Body>
        bool run (const juce::String& stepName, Body&& body)
        {
            const auto failuresBefore = failureCount();
            {
                SCOPED_TRACE (("step: " + stepName).toStdString());
                body();
            }
            waitMs (100);
            const auto failed = failureCount() != failuresBefore;
            capture (stepName, failed);
            return ! failed || ! ::testing::Test::HasFatalFailure();
        }

        // A screenshot now, of the area the program's windows cover on the screen; returns the file.
        juce::File capture (const juce::String& name, bool failed = false);

        const juce::File& folder() const { return shotsFolder; }

    private:
        static int failureCount();

        juce::File shotsFolder;
        int nextNumber = 1;
    };

    // The image in a screenshot file (empty when unreadable).
    juce::Image readShot (const juce::File&);

    // This area of the screen as the X server shows it now, taken without running the message loop (as a person
    // sees the window while its message thread is busy), saved as `file` too; empty when it could not be taken
    // (a failure that says why is added then).
    juce::Image screenWhileBusy (juce::Rectangle<int> screenArea, const juce::File& file);

    // The share of pixels in `area` of `shot` that differ between two screenshots (by more than a little).
    float changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);
}
