#include "EditorEnvironment.h"
#include "WaitingMessageBoxes.h"

namespace
{
    EditorEnvironment*& installedEnvironment()
    {
        static EditorEnvironment* environment = nullptr;
        return environment;
    }
}

EditorEnvironment& EditorEnvironment::current()
{
    static DesktopEditorEnvironment desktop;

    if (auto* installed = installedEnvironment())
        return *installed;

    return desktop;
}

EditorEnvironment::ScopedOverride::ScopedOverride (EditorEnvironment& replacement)
    : previous (installedEnvironment())
{
    installedEnvironment() = &replacement;
}

EditorEnvironment::ScopedOverride::~ScopedOverride()
{
    installedEnvironment() = previous;
}

juce::Point<float> EditorEnvironment::getMousePositionRelativeTo (const juce::Component& component)
{
    return component.getLocalPoint (nullptr, current().getMousePosition());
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

juce::ModifierKeys DesktopEditorEnvironment::getRealtimeModifiers()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

bool DesktopEditorEnvironment::isMouseOverOrDragging (const juce::Component& component)
{
    return component.isMouseOverOrDragging (true);
}

void DesktopEditorEnvironment::showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                              std::function<void (int)> onResult)
{
    // JUCE shows a menu from a non-const object; the copy is what stays on screen.
    juce::PopupMenu shown (menu);
    shown.showMenuAsync (options, std::move (onResult));
}

void DesktopEditorEnvironment::launchFileChooser (std::unique_ptr<juce::FileChooser>& holder,
                                                  const FileChooserRequest& request,
                                                  std::function<void (const juce::Array<juce::File>&)> onResult)
{
    holder = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns, true,
                                                  false, nullptr);
    holder->launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& chooser)
    {
        if (onResult)
            onResult (chooser.getResults());
    });
}

juce::CallOutBox& DesktopEditorEnvironment::launchCallOutBox (std::unique_ptr<juce::Component> content,
                                                              juce::Rectangle<int> screenArea)
{
    return juce::CallOutBox::launchAsynchronously (std::move (content), screenArea, nullptr);
}

void DesktopEditorEnvironment::showMessageBox (const juce::String& title, const juce::String& message)
{
    messageboxes::showOverEditor (title, message);
}

void DesktopEditorEnvironment::post (std::function<void()> work)
{
    juce::MessageManager::callAsync (std::move (work));
}
