#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the editors ask of the desktop and the message loop, in one place: the clock, the mouse, the
// modifier keys, menus, file choosers, callout boxes, message boxes, posted work and queued input. The application
// gets JUCE's own calls; a test installs a stand-in that it drives and answers (without a display JUCE reads the
// mouse as (-1, -1) with no modifiers and cannot open menus, choosers or desktop windows). Message thread only.
class EditorEnvironment
{
public:
    virtual ~EditorEnvironment() = default;

    // Milliseconds of the high-resolution counter (Time::getMillisecondCounterHiRes).
    virtual double getMillisecondCounterHiRes() = 0;
    // The main mouse position in desktop (screen) coordinates.
    virtual juce::Point<float> getMousePosition() = 0;
    // The main mouse position in the component's own coordinates; by default the desktop position made local.
    virtual juce::Point<float> getMousePositionIn (const juce::Component&);
    // Modifier keys and mouse buttons held right now.
    virtual juce::ModifierKeys getRealtimeModifiers() = 0;
    // The mouse is over the component (or one of its children) or drags it.
    virtual bool isMouseOverOrDragging (const juce::Component&) = 0;

    // Shows a menu; `onResult` gets the chosen item id, 0 when dismissed. Never runs `onResult` inside this call.
    virtual void showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                std::function<void (int)> onResult) = 0;

    struct FileChooserRequest
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        int flags = 0;    // juce::FileBrowserComponent flags
        // JUCE's own dialog stands centred over this component's window (else over the window in front).
        juce::Component* centredOver = nullptr;
    };
    // What a chooser answered: the chosen files (none when cancelled) and, for each, the name the user typed or
    // picked in it. JUCE's own dialog builds the file from the folder it shows and the text of its name box; a
    // desktop dialog (zenity, kdialog) answers with paths, whose own names are the names given.
    struct FileChooserAnswer
    {
        juce::Array<juce::File> files;
        juce::StringArray names;
    };
    // Opens a chooser kept alive in `holder`; `onResult` gets its answer.
    virtual void launchFileChooser (std::unique_ptr<juce::FileChooser>& holder, const FileChooserRequest&,
                                    std::function<void (const FileChooserAnswer&)> onResult) = 0;

    // Opens a callout box pointing at `screenArea` that owns `content` and deletes itself when dismissed.
    virtual juce::CallOutBox& launchCallOutBox (std::unique_ptr<juce::Component> content,
                                                juce::Rectangle<int> screenArea) = 0;

    // Shows an asynchronous message box with a warning icon and one OK button; it never blocks. On the desktop it
    // stands over the editor that shows, in that editor's look (MessageBoxAnchor); asked for while no editor shows,
    // it waits for one (WaitingMessageBoxes).
    virtual void showMessageBox (const juce::String& title, const juce::String& message) = 0;

    // The same, `onRead` run once the user closed it, never where the program's quit closed it. By default it never
    // runs: what waits on it stays for a later start to say.
    virtual void showMessageBoxUntilRead (const juce::String& title, const juce::String& message, std::function<void()> onRead)
    {
        juce::ignoreUnused (onRead);
        showMessageBox (title, message);
    }

    // Runs `work` once no message box stands or waits to stand (at once when none does), so that what it shows in
    // the editor never stands beside a box.
    virtual void afterMessageBoxes (std::function<void()> work) = 0;

    // Runs `work` on a later turn of the message loop.
    virtual void post (std::function<void()> work) = 0;

    // Hands the windows every click and key made up to now that waits to be read (made while the message thread
    // was busy) and returns once they are handled, on what the windows hold at this moment.
    virtual void deliverQueuedInput() = 0;

    // The environment in force: JUCE's own unless a test installed another.
    static EditorEnvironment& current();

    // Installs `replacement` for its lifetime (tests); the previous one comes back afterwards.
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (EditorEnvironment& replacement);
        ~ScopedOverride();

    private:
        EditorEnvironment* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

    // A component's mouse position in its own coordinates, through the environment in force.
    static juce::Point<float> getMousePositionRelativeTo (const juce::Component&);
};

// JUCE's own calls.
class DesktopEditorEnvironment : public EditorEnvironment
{
public:
    double getMillisecondCounterHiRes() override;
    juce::Point<float> getMousePosition() override;
    // Asked of the window system relative to the component's window: exact also in a window embedded in a host's.
    juce::Point<float> getMousePositionIn (const juce::Component&) override;
    juce::ModifierKeys getRealtimeModifiers() override;
    bool isMouseOverOrDragging (const juce::Component&) override;
    void showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>) override;
    void launchFileChooser (std::unique_ptr<juce::FileChooser>&, const FileChooserRequest&,
                            std::function<void (const FileChooserAnswer&)>) override;
    juce::CallOutBox& launchCallOutBox (std::unique_ptr<juce::Component>, juce::Rectangle<int>) override;
    void showMessageBox (const juce::String& title, const juce::String& message) override;
    void showMessageBoxUntilRead (const juce::String& title, const juce::String& message, std::function<void()> onRead) override;
    void afterMessageBoxes (std::function<void()>) override;
    void post (std::function<void()>) override;
    void deliverQueuedInput() override;
};
