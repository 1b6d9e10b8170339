/*
 * Stands in for the host an editor runs in during tests. Menus, file choosers and message boxes
 * are queued instead of shown, and the test answers them oldest first through chooseMenuItem,
 * answerFileChooser and closeMessageBoxes. Posted work and queued input wait until the test runs
 * them. Callouts are real JUCE CallOutBoxes placed on a large host component that is never on
 * screen. The mouse is a stored screen point that isMouseOverOrDragging tests against a
 * component's screen bounds.
 */
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"

#include <algorithm>
#include <utility>

FakeEditorEnvironment::FakeEditorEnvironment()
    : installed (*this)
{
    // The host spans -5000 to 15000 each way, so a callout target converted from screen
    // coordinates falls inside it.
    calloutHost.setBounds (-5000, -5000, 20000, 20000);
}

FakeEditorEnvironment::~FakeEditorEnvironment()
{
    // A callout deletes itself (with its content) through JUCE's modal manager once its modal state ends.
    for (auto& box : callouts)
        if (box != nullptr)
            box->exitModalState (0);

    // The pending messages are run so the callouts delete themselves before the host's children
    // are removed.
    messagequeue::runPendingMessages();
    calloutHost.removeAllChildren();
}

void FakeEditorEnvironment::moveMouseTo (const juce::Component& component, juce::Point<float> localPoint)
{
    mouseScreenPosition = component.localPointToGlobal (localPoint);
}

void FakeEditorEnvironment::moveMouseAway()
{
    // A point far from any component, so nothing counts as being under the mouse.
    mouseScreenPosition = { -100000.0f, -100000.0f };
}

bool FakeEditorEnvironment::isMouseOverOrDragging (const juce::Component& component)
{
    // The dragged component, or any parent of it, counts as under the mouse wherever the mouse is.
    if (draggedComponent != nullptr
        && (draggedComponent == &component || component.isParentOf (draggedComponent)))
        return true;

    // A hidden component, or one with a hidden ancestor, is never under the mouse, even when the
    // point lies inside its bounds.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return component.getScreenBounds().toFloat().contains (mouseScreenPosition);
}

//==============================================================================
juce::StringArray FakeEditorEnvironment::PendingMenu::itemTexts() const
{
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);

    return texts;
}

int FakeEditorEnvironment::PendingMenu::idOf (const juce::String& text) const
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;

    // 0 when no item has that text; with duplicate texts, the first one wins.
    return 0;
}

void FakeEditorEnvironment::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                           std::function<void (int)> onResult)
{
    menus.push_back ({ menu, options, std::move (onResult) });
}

bool FakeEditorEnvironment::chooseMenuItem (int itemId)
{
    // Answers the oldest pending menu with `itemId`, whether or not that menu has such an item;
    // false when no menu is pending.
    if (menus.empty())
        return false;

    auto pending = std::move (menus.front());
    menus.pop_front();

    if (pending.onResult)
        pending.onResult (itemId);

    return true;
}

bool FakeEditorEnvironment::chooseMenuItem (const juce::String& text)
{
    if (menus.empty())
        return false;

    const auto id = menus.front().idOf (text);
    // Text that matches no item leaves the menu pending and returns false.
    return id != 0 && chooseMenuItem (id);
}

//==============================================================================
void FakeEditorEnvironment::launchFileChooser (std::unique_ptr<juce::FileChooser>& holder, const FileChooserRequest& request,
                                               std::function<void (const FileChooserAnswer&)> onResult)
{
    // With desktopFileChoosers set, a real chooser is launched; otherwise the request waits for
    // answerFileChooser.
    if (desktopFileChoosers)
        DesktopEditorEnvironment().launchFileChooser (holder, request, std::move (onResult));
    else
        fileChoosers.push_back ({ request, std::move (onResult) });
}

bool FakeEditorEnvironment::answerFileChooser (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    // Each name given defaults to the file's own name.
    for (const auto& file : files)
        names.add (file.getFileName());
    return answerFileChooser (files, names);
}

bool FakeEditorEnvironment::answerFileChooser (const juce::Array<juce::File>& files, const juce::StringArray& namesGiven)
{
    if (fileChoosers.empty())
        return false;

    // The request is removed before its callback runs, so a chooser launched from the callback
    // queues behind any others.
    auto pending = std::move (fileChoosers.front());
    fileChoosers.pop_front();

    if (pending.onResult)
        pending.onResult ({ files, namesGiven });

    return true;
}

//==============================================================================
juce::CallOutBox& FakeEditorEnvironment::launchCallOutBox (std::unique_ptr<juce::Component> content,
                                                           juce::Rectangle<int> screenArea)
{
    // The target is kept in screen coordinates and converted to the host's coordinates for the
    // box.
    lastCalloutTarget = screenArea;
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content),
                                                        calloutHost.getLocalArea (nullptr, screenArea),
                                                        &calloutHost);
    callouts.emplace_back (&box);
    return box;
}

int FakeEditorEnvironment::countMessageBoxes (const juce::String& title) const
{
    return (int) std::count_if (messageBoxes.begin(), messageBoxes.end(), [&] (const auto& box) { return box.title == title; });
}

int FakeEditorEnvironment::numOpenCallouts() const
{
    int open = 0;

    for (const auto& box : callouts)
        open += (box != nullptr && box->isVisible()) ? 1 : 0;

    return open;
}

//==============================================================================
void FakeEditorEnvironment::showMessageBox (const juce::String& title, const juce::String& message)
{
    messageBoxes.push_back ({ title, message });
    // afterMessageBoxes holds work back until this count returns to 0.
    ++openMessageBoxes;
}

void FakeEditorEnvironment::showMessageBoxUntilRead (const juce::String& title, const juce::String& message,
                                                      std::function<void()> onRead)
{
    showMessageBox (title, message);
    onOpenMessageBoxesRead.push_back (std::move (onRead));
}

void FakeEditorEnvironment::afterMessageBoxes (std::function<void()> work)
{
    // Work runs at once only when no box is open and nothing is waiting, so queued work keeps its
    // order.
    if (openMessageBoxes == 0 && workAfterMessageBoxes.empty())
        work();
    else
        workAfterMessageBoxes.push_back (std::move (work));
}

void FakeEditorEnvironment::closeMessageBoxes()
{
    openMessageBoxes = 0;

    // The read callbacks are taken out first, so ones added while they run wait for the next
    // close.
    for (const auto& read : std::exchange (onOpenMessageBoxesRead, {}))
        if (read)
            read();

    // Stops as soon as a work item opens a new box, and leaves the rest queued until that box is
    // closed.
    while (! workAfterMessageBoxes.empty() && openMessageBoxes == 0)
    {
        const auto work = std::move (workAfterMessageBoxes.front());
        workAfterMessageBoxes.pop_front();
        work();
    }
}

void FakeEditorEnvironment::post (std::function<void()> work)
{
    postedWork.push_back (std::move (work));
}

int FakeEditorEnvironment::runPostedWork()
{
    int ran = 0;

    // Runs until the queue is empty, including work posted by the work it runs; empty functions
    // count as run too.
    while (! postedWork.empty())
    {
        auto work = std::move (postedWork.front());
        postedWork.pop_front();

        if (work)
            work();

        ++ran;
    }

    return ran;
}

void FakeEditorEnvironment::deliverQueuedInput()
{
    // Every call is counted, even with no input queued; the input is taken out before it runs, so
    // it can queue more.
    ++inputDeliveries;

    if (auto input = std::exchange (queuedInput, nullptr))
        input();
}
