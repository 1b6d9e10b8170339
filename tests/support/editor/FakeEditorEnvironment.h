#pragma once

#include "EditorEnvironment.h"

#include <deque>
#include <set>

// The editors' environment for tests, installed for its lifetime: a clock the test moves, a mouse the test
// places, modifiers the test holds down, menus, file choosers, callouts and posted work that wait until the
// test answers or drains them, and message boxes it records.
class FakeEditorEnvironment : public EditorEnvironment
{
public:
    FakeEditorEnvironment();
    ~FakeEditorEnvironment() override;

    //==============================================================================
    double nowMs = 1000.0;
    juce::ModifierKeys modifiers;

    void advanceMs (double milliseconds) { nowMs += milliseconds; }

    // Places the mouse at a point of `component` (its own coordinates).
    void moveMouseTo (const juce::Component& component, juce::Point<float> localPoint);
    // Moves the mouse far away from everything.
    void moveMouseAway();
    juce::Point<float> mouseScreenPosition { -100000.0f, -100000.0f };

    // A component counts as hovered when the mouse lies in its screen bounds while it and its parents are
    // visible, or when it is the one being dragged.
    const juce::Component* draggedComponent = nullptr;

    //==============================================================================
    struct PendingMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> onResult;

        // Texts of the items in order (separators and headers included as they are).
        juce::StringArray itemTexts() const;
        // The id of the first item with this text, 0 when there is none.
        int idOf (const juce::String& text) const;
    };
    std::deque<PendingMenu> menus;

    // Answers the oldest open menu with `itemId` (0 dismisses it); false when no menu is open.
    bool chooseMenuItem (int itemId);
    bool chooseMenuItem (const juce::String& text);

    struct PendingFileChooser
    {
        FileChooserRequest request;
        std::function<void (const FileChooserAnswer&)> onResult;
    };
    std::deque<PendingFileChooser> fileChoosers;
    // When set, choosers are the desktop's own (JUCE's native chooser: zenity or kdialog, as found on PATH),
    // answered by that program instead of the test.
    bool desktopFileChoosers = false;

    // Answers the oldest open chooser with these files (none cancels); false when no chooser is open.
    bool answerFileChooser (const juce::Array<juce::File>& files);
    // An answer whose names differ from the files' own, as JUCE's dialog gives for a folder it cannot name.
    bool answerFileChooser (const juce::Array<juce::File>& files, const juce::StringArray& namesGiven);

    // Callouts are children of this hidden host component instead of desktop windows.
    juce::Component calloutHost;
    std::vector<juce::Component::SafePointer<juce::CallOutBox>> callouts;
    juce::Rectangle<int> lastCalloutTarget;   // screen coordinates, as the editor asked
    int numOpenCallouts() const;

    struct MessageBox
    {
        juce::String title, message;
    };
    // Every message box shown, oldest first.
    std::vector<MessageBox> messageBoxes;
    // How many of them had that title.
    int countMessageBoxes (const juce::String& title) const;
    // Those of them still standing (the newest ones), and the work waiting for them to close.
    int openMessageBoxes = 0;
    // What waits on the open boxes' being read (showMessageBoxUntilRead): run when the user closes them.
    std::vector<std::function<void()>> onOpenMessageBoxesRead;
    std::deque<std::function<void()>> workAfterMessageBoxes;
    // The user closes every open box: they are read, and the work waiting for them runs.
    void closeMessageBoxes();

    std::deque<std::function<void()>> postedWork;
    // Runs posted work, including work posted while it runs, until none is left; returns how many ran.
    int runPostedWork();

    // Stands for the input made while the message thread was busy: run (and emptied) when the editor has it
    // delivered. Counts the deliveries asked for.
    std::function<void()> queuedInput;
    int inputDeliveries = 0;

    //==============================================================================
    double getMillisecondCounterHiRes() override { return nowMs; }
    juce::Point<float> getMousePosition() override { return mouseScreenPosition; }
    juce::ModifierKeys getRealtimeModifiers() override { return modifiers; }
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

private:
    EditorEnvironment::ScopedOverride installed;
};
