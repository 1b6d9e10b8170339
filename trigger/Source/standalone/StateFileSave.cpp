/*
 * Handles the standalone window's Options menu and writes the plug-in state to a file the user
 * picks. showOptionsMenu sends "Save current state..." to askUserToSaveState and every other item
 * back to the window's own handler. askUserToSaveState opens a file chooser owned by the holder
 * and, once a file is picked, calls save. save takes the processor's state, writes it durably, and
 * returns a message for the editor box if the write fails.
 */
#include "StateFileSave.h"

#include "WaitingMessageBoxes.h"
#include "platform/DurableFile.h"

#include <cerrno>

namespace statefilesave
{
    const char* const failedTitle = "Current state not saved";

    namespace
    {
        // The numbers of JUCE's own menu items, which its window handles (StandaloneFilterWindow::handleMenuResult).
        enum MenuItem
        {
            // These must keep JUCE's numbers, because any result other than saveState is passed to
            // the window's handleMenuResult.
            audioSettings = 1,
            saveState = 2,
            loadState = 3,
            resetState = 4
        };
    }

    juce::String save (juce::AudioProcessor& processor, const juce::File& file)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        if (platform::replaceFileDurably (file, state))
            return {};

        // errno is read at once, before the message is built, since the calls that build it could
        // overwrite it.
        const auto reason = platform::describeReplaceFailure (errno);

        return "The current state could not be saved to:\n" + file.getFullPathName() + "\nReason: " + reason + ".\n\n"
             + (file.existsAsFile() ? "The file there is as it was." : "Nothing was written there.");
    }

    juce::File chooserStart (const juce::File& lastFile)
    {
        // If the last file is still the documents folder's path and no folder exists there,
        // starting there would offer that name as the new file, so the home folder is used
        // instead.
        if (lastFile == juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) && ! lastFile.isDirectory())
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        return lastFile;
    }

    void askUserToSaveState (juce::StandalonePluginHolder& holder)
    {
        // Kept by the holder, as its own chooser is, so that it goes with the holder.
        holder.stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Save current state"),
                                                                       chooserStart (holder.getLastFile()), juce::String());

        const auto flags = juce::FileBrowserComponent::saveMode
                         | juce::FileBrowserComponent::canSelectFiles
                         | juce::FileBrowserComponent::warnAboutOverwriting;

        holder.stateFileChooser->launchAsync (flags, [&holder] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            // An empty result means the user cancelled the chooser.
            if (file == juce::File())
                return;

            // The last file is recorded before the write, so the next chooser opens here even if
            // saving fails.
            holder.setLastFile (chooser);

            if (const auto failure = save (*holder.processor, file); failure.isNotEmpty())
                messageboxes::showOverEditor (failedTitle, failure);
        });
    }

    void showOptionsMenu (juce::StandaloneFilterWindow& window)
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (saveState, TRANS ("Save current state..."));
        menu.addItem (loadState, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (resetState, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safeWindow = juce::Component::SafePointer<juce::StandaloneFilterWindow> (&window)] (int result)
        {
            // The SafePointer is null when the window was deleted while the menu was open, and a
            // result of 0 means the menu was dismissed.
            if (safeWindow == nullptr || result == 0)
                return;

            if (result == saveState)
                askUserToSaveState (*safeWindow->pluginHolder);
            else
                safeWindow->handleMenuResult (result);
        });
    }
}
