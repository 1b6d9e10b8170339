/*
 * Gives editors one place to reach the clock, mouse, menus, choosers, message boxes and message
 * loop. current() returns the environment set by the innermost live ScopedOverride, or else a
 * process-wide desktop one. DesktopEditorEnvironment forwards each call to JUCE or to the platform
 * and message-box helpers. Its file chooser answers with the chosen files and, for each one, the
 * name to show. With JUCE's own dialog instead of the platform's, that name is read from the
 * dialog's name box while the dialog still stands, and the dialog is kept centred over the
 * requesting editor.
 */
#include "EditorEnvironment.h"
#include "CentredWindows.h"
#include "WaitingMessageBoxes.h"
#include "platform/EmbeddedWindow.h"
#include "platform/WindowInput.h"

#include <optional>

namespace
{
    // A function-local static, so it is null before any override reads it, whatever order static
    // objects start in.
    EditorEnvironment*& installedEnvironment()
    {
        static EditorEnvironment* environment = nullptr;
        return environment;
    }
}

EditorEnvironment& EditorEnvironment::current()
{
    // Made on the first call and kept to the end of the process; returned only while no override
    // is installed.
    static DesktopEditorEnvironment desktop;

    if (auto* installed = installedEnvironment())
        return *installed;

    return desktop;
}

// Overrides nest: each saves the one it replaces and restores it, so they must end in the reverse
// order they began.
EditorEnvironment::ScopedOverride::ScopedOverride (EditorEnvironment& replacement)
    : previous (installedEnvironment())
{
    installedEnvironment() = &replacement;
}

EditorEnvironment::ScopedOverride::~ScopedOverride()
{
    installedEnvironment() = previous;
}

juce::Point<float> EditorEnvironment::getMousePositionIn (const juce::Component& component)
{
    // The screen position, mapped into the component's coordinates through its parents.
    return component.getLocalPoint (nullptr, getMousePosition());
}

juce::Point<float> EditorEnvironment::getMousePositionRelativeTo (const juce::Component& component)
{
    // Goes through current(), so an installed override's getMousePositionIn is the one used.
    return current().getMousePositionIn (component);
}

//==============================================================================
double DesktopEditorEnvironment::getMillisecondCounterHiRes()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Point<float> DesktopEditorEnvironment::getMousePosition()
{
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
}

juce::Point<float> DesktopEditorEnvironment::getMousePositionIn (const juce::Component& component)
{
    // The platform's pointer position in the component when it gives one; otherwise the screen
    // position is mapped as the base does.
    if (const auto position = platform::pointerPositionIn (component))
        return *position;

    return EditorEnvironment::getMousePositionIn (component);
}

juce::ModifierKeys DesktopEditorEnvironment::getRealtimeModifiers()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

bool DesktopEditorEnvironment::isMouseOverOrDragging (const juce::Component& component)
{
    // Passing true also counts the mouse over, or dragging in, any child.
    return component.isMouseOverOrDragging (true);
}

void DesktopEditorEnvironment::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                              std::function<void (int)> onResult)
{
    // JUCE shows a menu from a non-const object; the copy is what stays on screen.
    juce::PopupMenu shown (menu);
    shown.showMenuAsync (options, std::move (onResult));
}

namespace
{
    // The text of the name box of JUCE's own chooser dialog, read while the dialog still stands on the desktop (JUCE
    // calls back before it destroys the dialog); its last path component is the name given. With the box left
    // empty in a folder chooser, the folder shown is the answer and its name the one picked.
    std::optional<juce::String> nameGivenInJuceDialog()
    {
        auto& desktop = juce::Desktop::getInstance();
        // Searches from the last desktop component back, and the first chooser dialog found is the
        // one read.
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
            if (dialog == nullptr)
                continue;

            // A depth-first search through the dialog's children; the std::function lets the
            // lambda call itself.
            std::function<juce::FileBrowserComponent* (juce::Component&)> findBrowser = [&] (juce::Component& parent)
            {
                for (auto* child : parent.getChildren())
                {
                    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
                        return browser;
                    if (auto* inner = findBrowser (*child))
                        return inner;
                }
                return static_cast<juce::FileBrowserComponent*> (nullptr);
            };

            if (auto* browser = findBrowser (*dialog))
                for (auto* child : browser->getChildren())
                    if (auto* nameBox = dynamic_cast<juce::TextEditor*> (child))
                    {
                        // Trailing slashes are dropped, so "docs/" gives "docs" and "a/b.txt"
                        // gives "b.txt"; an empty box gives the name of the folder the browser
                        // shows.
                        const auto text = nameBox->getText().trimCharactersAtEnd ("/");
                        return text.isEmpty() ? browser->getRoot().getFileName()
                                              : text.fromLastOccurrenceOf ("/", false, false);
                    }
        }
        // With no JUCE chooser dialog standing, the caller keeps each file's own name.
        return std::nullopt;
    }
}

void DesktopEditorEnvironment::launchFileChooser (std::unique_ptr<juce::FileChooser>& holder,
                                                  const FileChooserRequest& request,
                                                  std::function<void (const FileChooserAnswer&)> onResult)
{
    // The chooser lives in the caller's holder, so it stays alive while the asynchronous dialog
    // runs; a new request replaces the one held.
    holder = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns, true,
                                                  false, nullptr);
    // Read once before launching, so the callback knows whether there is a JUCE dialog to read.
    const auto desktopDialog = juce::FileChooser::isPlatformDialogAvailable();
    holder->launchAsync (request.flags, [onResult = std::move (onResult), desktopDialog] (const juce::FileChooser& chooser)
    {
        FileChooserAnswer answer { chooser.getResults(), {} };
        // One given name is used for every chosen file; with the platform dialog each file keeps
        // its own name. A cancelled chooser gives no files and so no names.
        const auto given = desktopDialog ? std::nullopt : nameGivenInJuceDialog();
        for (const auto& file : answer.files)
            answer.names.add (given.value_or (file.getFileName()));

        if (onResult)
            onResult (answer);
    });

    // JUCE centres its dialog over the window in front, or the screen when none is (a window manager that has not
    // given the editor's window the focus yet): it goes over the editor's window.
    if (! desktopDialog && request.centredOver != nullptr && request.centredOver->isShowing())
    {
        auto& desktop = juce::Desktop::getInstance();
        // Looked for right after launchAsync; if no such dialog is on the desktop yet, nothing is
        // centred, and only the first one found is centred.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            {
                centredwindows::centreOver (*dialog, *request.centredOver);
                break;
            }
    }
}

juce::CallOutBox& DesktopEditorEnvironment::launchCallOutBox (std::unique_ptr<juce::Component> content,
                                                              juce::Rectangle<int> screenArea)
{
    // With no parent component, the box goes onto the desktop pointing at screenArea, and it is
    // returned to the caller.
    return juce::CallOutBox::launchAsynchronously (std::move (content), screenArea, nullptr);
}

void DesktopEditorEnvironment::showMessageBox (const juce::String& title, const juce::String& message)
{
    messageboxes::showOverEditor (title, message);
}

void DesktopEditorEnvironment::showMessageBoxUntilRead (const juce::String& title, const juce::String& message,
                                                         std::function<void()> onRead)
{
    // onRead is handed to the message-box helper, which decides when it runs.
    messageboxes::showOverEditor (title, message, std::move (onRead));
}

void DesktopEditorEnvironment::afterMessageBoxes (std::function<void()> work)
{
    messageboxes::afterAll (std::move (work));
}

void DesktopEditorEnvironment::post (std::function<void()> work)
{
    // Runs the work later on the message thread, after the current call has returned.
    juce::MessageManager::callAsync (std::move (work));
}

void DesktopEditorEnvironment::deliverQueuedInput()
{
    platform::deliverQueuedInput();
}
