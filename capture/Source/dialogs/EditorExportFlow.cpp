// The export flow of the capture editor: the disabled-slots question, the folder chooser, the export and its
// summary with NEW SESSION.
#include "PluginEditor.h"
#include "EditorEnvironment.h"
#include "platform/ChosenPath.h"
#include "platform/UserFolders.h"
#include "platform/WindowPaint.h"

#include <utility>
#include <vector>

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    // The environment in force, but message boxes asked for while this lives open only when it ends, and work
    // asked for after them waits for them. A message box takes Return and Escape as OK whichever window the keys
    // were typed into: one opened before the input made during the export has been taken would be closed unread by
    // a key typed then.
    class MessageBoxesHeldBack final : public EditorEnvironment
    {
    public:
        ~MessageBoxesHeldBack() override
        {
            for (const auto& box : held)
                inner.showMessageBox (box.first, box.second);

            for (auto& work : heldWork)
                inner.afterMessageBoxes (std::move (work));
        }

        double getMillisecondCounterHiRes() override { return inner.getMillisecondCounterHiRes(); }
        juce::Point<float> getMousePosition() override { return inner.getMousePosition(); }
        juce::Point<float> getMousePositionIn (const juce::Component& c) override { return inner.getMousePositionIn (c); }
        juce::ModifierKeys getRealtimeModifiers() override { return inner.getRealtimeModifiers(); }
        bool isMouseOverOrDragging (const juce::Component& c) override { return inner.isMouseOverOrDragging (c); }
        void showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                            std::function<void (int)> onResult) override
        {
            inner.showPopupMenu (menu, options, std::move (onResult));
        }
        void launchFileChooser (std::unique_ptr<juce::FileChooser>& holder, const FileChooserRequest& request,
                                std::function<void (const FileChooserAnswer&)> onResult) override
        {
            inner.launchFileChooser (holder, request, std::move (onResult));
        }
        juce::CallOutBox& launchCallOutBox (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area) override
        {
            return inner.launchCallOutBox (std::move (content), area);
        }
        void showMessageBox (const juce::String& title, const juce::String& message) override { held.emplace_back (title, message); }
        void afterMessageBoxes (std::function<void()> work) override
        {
            // With no box held, the work is done now, as it would be without this.
            if (held.empty() && heldWork.empty())
                inner.afterMessageBoxes (std::move (work));
            else
                heldWork.push_back (std::move (work));
        }
        void post (std::function<void()> work) override { inner.post (std::move (work)); }
        void deliverQueuedInput() override { inner.deliverQueuedInput(); }

    private:
        EditorEnvironment& inner = EditorEnvironment::current();
        std::vector<std::pair<juce::String, juce::String>> held;
        std::vector<std::function<void()>> heldWork;
        ScopedOverride installed { *this };
    };

    // A size as the boxes say it: its number and unit joined by a no-break space, so that a box's line breaks
    // never part them ("(378.3" at a line's end, "KB)" on the next).
    juce::String sizeText (juce::int64 bytes)
    {
        return juce::File::descriptionOfSizeInBytes (bytes).replace (" ", juce::String::charToString (0x00a0));
    }

    // How long an export waits at most for a window manager to take a closed chooser's frame off the window.
    constexpr double maxWaitForClosedWindowsMs = 500.0;

    // A window manager takes a closed chooser's frame away on its own time: until then it stands over the window,
    // and the part it lays bare once the export holds the loop would stay unpainted, the chooser's last picture
    // over EXPORTING. So the loop turns (the EXPORTING box takes every click) while anything stands over the window,
    // for a moment at most, and the window is painted whole before the export starts.
    void exportOnceUncovered (juce::Component::SafePointer<Editor> editor, juce::File folder, bool includeDisabledSlots, double waitUntilMs)
    {
        if (editor == nullptr)
            return;

        if (platform::isCoveredByAnotherWindow (*editor) && EditorEnvironment::current().getMillisecondCounterHiRes() < waitUntilMs)
        {
            juce::Timer::callAfterDelay (10, [editor, folder, includeDisabledSlots, waitUntilMs]
            {
                exportOnceUncovered (editor, folder, includeDisabledSlots, waitUntilMs);
            });
            return;
        }

        platform::paintWindowNow (*editor);
        const MessageBoxesHeldBack messageBoxes;
        editor->finishSave (folder, includeDisabledSlots);

        if (editor != nullptr)
            editor->dropInputMadeWhileExporting();
    }
}

void Editor::handleExportClicked()
{
    // One question at a time: EXPORT while a question is open (pressed by a key that reached it) asks nothing more.
    if (auto* question = getOpenQuestion())
    {
        question->toFront (true);
        return;
    }

    if (captureProcessor.hasDisabledSlotsWithSamples())
        showSaveDisabledSlotsDialog();
    else
        beginSave (false);
}

void Editor::showSaveDisabledSlotsDialog()
{
    if (saveDisabledSlotsDialog != nullptr)
    {
        saveDisabledSlotsDialog->toFront (true);
        return;
    }

    auto makeAction = [safeThis = juce::Component::SafePointer<Editor> (this)] (bool all)
    {
        return [safeThis, all]
        {
            // Copies first: removing the dialog destroys this action.
            auto editor = safeThis;
            const auto includeDisabledSlots = all;

            if (editor == nullptr)
                return;

            editor->removeChoiceDialog (editor->saveDisabledSlotsDialog);
            editor->beginSave (includeDisabledSlots);
        };
    };

    showChoiceDialog (saveDisabledSlotsDialog,
                      std::make_unique<ChoiceDialogComponent> ("EXPORT", "Disabled slots contain samples.",
                                                               "EXPORT ALL", "ACTIVE ONLY",
                                                               makeAction (true), makeAction (false),
                                                               juce::String(), nullptr));
}

void Editor::beginSave (bool includeDisabledSlots)
{
    // No chooser while a question is open (the quit prompt's EXPORT over the folder question): the question stays
    // the one to answer.
    if (auto* question = getOpenQuestion())
    {
        question->toFront (true);
        return;
    }

    // On Linux JUCE's native chooser is zenity or kdialog when installed, else JUCE's own dialog. It opens in a
    // folder that exists: the user's XDG documents folder, else the home folder.
    EditorEnvironment::FileChooserRequest request;
    request.title = "Export library as";
    request.initialLocation = platform::documentsFolder().getChildFile ("autosample_library");
    // A folder that exists is asked about in the window (askToOverwrite), not by the chooser: JUCE's own question
    // is a window of its own, which a window manager may stack under the chooser or place away from Pendrel.
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories;
    request.centredOver = this;

    EditorEnvironment::current().launchFileChooser (exportChooser, request,
        [safeThis = juce::Component::SafePointer<Editor> (this), includeDisabledSlots] (const EditorEnvironment::FileChooserAnswer& answer)
    {
        if (safeThis == nullptr)
            return;

        // A cancelled chooser answers with nothing: nothing changes, not even the status word.
        if (answer.files.isEmpty())
            return;

        // The kit goes where it was chosen or nowhere: an answer that is not the folder the user named is refused
        // before anything is written.
        const auto refusal = ChosenPath::refusalFor (answer.files.getFirst(), answer.names[0], ChosenPath::Use::folderToWrite);
        if (refusal.isNotEmpty())
        {
            EditorEnvironment::current().showMessageBox ("EXPORT FAILED", refusal + "\nNothing was written. The takes are kept.");
            return;
        }

        // (a file of that name is no folder to export into: the export says so)
        if (answer.files.getFirst().isDirectory())
            safeThis->askToOverwrite (answer.files.getFirst(), includeDisabledSlots);
        else
            safeThis->startExport (answer.files.getFirst(), includeDisabledSlots);
    });
}

void Editor::askToOverwrite (const juce::File& folder, bool includeDisabledSlots)
{
    auto makeAction = [safeThis = juce::Component::SafePointer<Editor> (this), folder, includeDisabledSlots] (bool overwrite)
    {
        return [safeThis, folder, includeDisabledSlots, overwrite]
        {
            // Copies first: removing the dialog destroys this action.
            auto editor = safeThis;
            const auto chosen = folder;
            const auto all = includeDisabledSlots;
            const auto goAhead = overwrite;

            if (editor == nullptr)
                return;

            editor->removeChoiceDialog (editor->overwriteQuestion);

            if (goAhead)
                editor->startExport (chosen, all);
        };
    };

    showChoiceDialog (overwriteQuestion,
                      std::make_unique<ChoiceDialogComponent> ("FOLDER ALREADY EXISTS",
                                                               "There's already a folder called:\n" + folder.getFileName()
                                                                   + "\nExport into it? Files with this kit's names are\n"
                                                                     "replaced; other files in it stay.",
                                                               "OVERWRITE", "CANCEL", makeAction (true), makeAction (false),
                                                               juce::String(), nullptr));
}

void Editor::startExport (const juce::File& folder, bool includeDisabledSlots)
{
    // The export blocks the message thread for seconds with a big kit: before it starts, the window says so and is
    // drawn whole, with nothing of the closed chooser or its Overwrite question left over it. The box takes the
    // input made before the export starts and while it runs (dropInputMadeWhileExporting).
    flashMessage = "EXPORTING";
    updateControlState();
    showChoiceDialog (exportRunningNotice,
                      std::make_unique<ChoiceDialogComponent> (flashMessage, "Writing the WAV files.\nFolder: " + folder.getFileName(),
                                                               juce::String(), juce::String(), nullptr, nullptr,
                                                               juce::String(), nullptr));
    exportRunningNotice->button1.setVisible (false);
    exportRunningNotice->button2.setVisible (false);
    platform::paintWindowNow (*this);

    // Posted: what the chooser's code does after its callback returns (JUCE deletes a dismissed modal box only then)
    // is done before the export holds the loop, and the window is painted again over whatever that laid bare.
    const auto waitUntilMs = EditorEnvironment::current().getMillisecondCounterHiRes() + maxWaitForClosedWindowsMs;
    EditorEnvironment::current().post ([safeThis = juce::Component::SafePointer<Editor> (this), folder, includeDisabledSlots, waitUntilMs]
    {
        exportOnceUncovered (safeThis, folder, includeDisabledSlots, waitUntilMs);
    });
}

void Editor::dropInputMadeWhileExporting()
{
    if (exportRunningNotice == nullptr)
        return;

    // Clicks made while the export held the message thread are still waiting to be read. Read later, they would
    // land on what the window shows then: one aimed at CLEAR could press the summary's NEW SESSION and drop takes
    // that were not exported. So the box stays on top, no longer drawn, while the outcome is painted; the input
    // made until the outcome was on the screen is then delivered to the box, which takes it and does nothing (keys
    // too: the box holds the focus until it goes; the outcome's message boxes open after this).
    // Whatever the window reads after that was made with the outcome in sight.
    exportRunningNotice->toFront (false);
    exportRunningNotice->grabKeyboardFocus();
    exportRunningNotice->setAlpha (0.0f);
    platform::paintWindowNow (*this);

    const juce::Component::SafePointer<Editor> safeThis (this);
    EditorEnvironment::current().deliverQueuedInput();

    if (safeThis != nullptr)
        removeChoiceDialog (exportRunningNotice);
}

void Editor::finishSave (const juce::File& folder, bool includeDisabledSlots)
{
    // A cancelled chooser answers with the empty file: nothing changes, not even the status word.
    if (folder == juce::File())
        return;

    juce::String message;
    Processor::ExportSummary summary { 0, 0, 0 };
    const auto ok = captureProcessor.exportSamplesToFolder (folder, folder.getFileName(), includeDisabledSlots,
                                                            message, &summary);

    flashMessage = message.toUpperCase();
    updateControlState();

    // The status line is hidden, so an export that wrote nothing (no folder, or every slot with audio left out)
    // would leave the user believing the kit was written: it is said in a message box as well.
    if (! ok && message == Processor::cannotCreateExportFolderMessage && summary.diskFull)
        EditorEnvironment::current().showMessageBox ("DISK FULL", message + ": the disk is full.\n" + folder.getFullPathName()
                                                                      + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::cannotCreateExportFolderMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ":\n" + folder.getFullPathName()
                                                                          + "\nThe takes are kept.");
    else if (! ok && message == Processor::cannotFinishEarlierExportMessage && summary.refusedItems.isEmpty()
             && summary.earlierExportStepFailed && summary.diskFull)
        EditorEnvironment::current().showMessageBox ("DISK FULL", message + ":\n" + folder.getFullPathName()
                                                                      + "\nIt was cut off, and its files stay in:\n"
                                                                      + summary.hiddenFolders.joinIntoString ("\n")
                                                                      + "\nThe disk is full: what it left could not be put in place or moved into a"
                                                                        " folder of its own. Make room on the disk, then export again."
                                                                      + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::cannotFinishEarlierExportMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ":\n" + folder.getFullPathName()
                                                                          + "\nIt was cut off, and its files stay in:\n"
                                                                          + summary.hiddenFolders.joinIntoString ("\n")
                                                                          + (! summary.refusedItems.isEmpty()
                                                                                 ? "\nNot an export's own (a link, a special file or another user's), left as it is:\n"
                                                                                       + summary.refusedItems.joinIntoString ("\n")
                                                                                       + "\nMove these out of the folder, then export again."
                                                                             : summary.earlierExportStepFailed
                                                                                 ? juce::String ("\nA file or folder there could not be moved or removed just now."
                                                                                                 " Export again to finish it; if this comes back, check that"
                                                                                                 " the folder and its sub-folders can be written to.")
                                                                                 : juce::String ("\nThis version cannot tell what they hold (a journal it cannot read,"
                                                                                                 " or files without one).\nMove these folders out of the kit folder,"
                                                                                                 " then export again."))
                                                                          + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::cannotHashMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ".\nThe system's OpenSSL library computes no SHA-256"
                                                                          " here: its configuration (OPENSSL_CONF)\nleaves out the default"
                                                                          " provider. An export needs it to repair a kit if it is cut off."
                                                                          "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::tooManyKitFilesMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ":\n" + folder.getFullPathName() + "\nIt holds "
                                                                          + juce::String (summary.earlierKitFiles)
                                                                          + " files with this kit's names; one export replaces at most "
                                                                          + juce::String (Processor::maxEarlierKitFiles)
                                                                          + ". Move some of them out of it, or export into another folder."
                                                                          + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::exportRunningInFolderMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ":\n" + folder.getFullPathName()
                                                                          + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::slotFolderOnAnotherFileSystemMessage)
        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", message + ":\n" + summary.refusedItems.joinIntoString ("\n")
                                                                          + "\nNothing was written. The takes are kept.");
    else if (! ok && message == Processor::noSlotsToExportMessage)
        EditorEnvironment::current().showMessageBox ("NOTHING EXPORTED", "Every slot that holds samples is left out."
                                                                         "\nNo folder was made. The takes are kept.");
    else if (! ok && summary.filesAttempted == 0)
        EditorEnvironment::current().showMessageBox ("NOTHING EXPORTED", message + ".\nThe takes are kept.");

    // What a cut-off export left and this one could not tell apart is never removed unseen. The boxes come first,
    // one at a time, and the summary once they are closed: never a box over the summary.
    using Undecided = Processor::ExportSummary::Undecided;

    if (summary.filesAttempted > 0 && exportCompleteDialog != nullptr)
        removeChoiceDialog (exportCompleteDialog);   // an earlier export's summary: never beside this one's boxes

    const auto plural = [] (int count, const char* one, const char* more) { return juce::String (count) + " " + (count == 1 ? one : more); };

    // The export that recovers a cut-off one deletes no file: what it took out of the kit is said where it went, as
    // its journal names it (a planted journal may name the user's own files).
    using Interrupted = Processor::ExportSummary::Interrupted;
    const auto whileWriting = summary.interruptedExport == Interrupted::whileWriting;
    const auto undone = summary.interruptedExport == Interrupted::undone || whileWriting;
    const auto replacedKept = summary.replacedFilesFolder.isEmpty()
                                ? juce::String()
                                : (whileWriting ? "\nNothing is deleted: the files it had written are in:\n"
                                   : undone ? "\nUndoing it deletes nothing: the files its journal names as its own are in:\n"
                                          : "\nFinishing it deletes nothing: the files its journal says it replaced are in:\n")
                                      + summary.replacedFilesFolder + "\nKeep what you need from that folder, then delete it.";

    if (summary.interruptedExport == Processor::ExportSummary::Interrupted::setAside)
    {
        const auto gone = summary.setAsideBecause == Undecided::journalGone;
        const auto notExports = summary.setAsideBecause == Undecided::notExports;
        // (each line short enough for the box to stay over the window)
        const juce::String cause = gone ? juce::String ("Its hidden folder ") + Processor::exportStagingFolderName + " and the journal in it were removed."
                                 : summary.setAsideBecause == Undecided::unknownContent
                                     ? "Its journal does not tell its files apart (no SHA-256, an earlier version's, or sizes no export"
                                       " writes)."
                                 : summary.setAsideBecause == Undecided::setAsideBegun
                                     ? "An earlier export had begun to set it aside."
                                 : summary.setAsideBecause == Undecided::unreadCopies
                                     ? "Some of its files were not read back: copies with holes or blocks shared with another file\n"
                                       "(as cp --sparse, rsync -S or a reflinked copy makes them)."
                                     : "Its files were changed, moved or removed since.";
        const auto intro = notExports ? juce::String ("This folder held an export's hidden folder ") + Processor::exportStagingFolderName
                                            + " whose journal names files\nthat no export into it writes (another kit's)."
                                              " Nothing it names was touched.\nThat hidden folder is now, as it was, in:\n"
                                      : "An earlier export into this folder was cut off, and what it left could not be told apart.\n"
                                            + cause + "\n"
                                            + (gone ? juce::String ("The files it had moved aside (") + Processor::exportAsideFolderName + ") are now in:\n"
                                                    : juce::String ("Its hidden folders are now in:\n"));
        const auto journalNote = summary.setAsideJournalRewritten
                                   ? juce::String ("\nTheir files are as it left them; its journal there was rewritten to name that folder.")
                                   : juce::String();
        const auto otherKitStays = summary.interruptedKitFilesStay
                                     ? "\nFiles named \"" + summary.interruptedBase + "_...\" (a kit of the folder's earlier name) stay beside it."
                                     : juce::String();
        const juce::String afterwards = ok ? (summary.earlierKit ? "This export then replaced the kit of its own name in the folder." + otherKitStays
                                                                 : "This export then wrote its kit into the folder." + otherKitStays)
                                      : summary.keptExistingKit ? juce::String ("This export could not write its own kit whole:\nthe kit files in"
                                                                                " the folder stay as the cut-off export left them.")
                                                                : "This export wrote what it could of its own kit." + otherKitStays;

        EditorEnvironment::current().showMessageBox ("EARLIER EXPORT SET ASIDE",
                                                     intro + summary.setAsideFolder + journalNote + "\n" + afterwards
                                                     + "\nKeep what you need from that folder, then delete it.");
    }
    else if (summary.interruptedBase.isNotEmpty() && summary.interruptedExport != Interrupted::none && ! whileWriting)
    {
        // The folder was renamed since that export: its kit keeps the name it was exported under.
        const auto finished = summary.interruptedExport == Processor::ExportSummary::Interrupted::finished;
        const auto missing = summary.interruptedKitFilesMissing, unread = summary.interruptedKitFilesUnread;
        const auto kitName = "files named \"" + summary.interruptedBase + "_...\"";
        const auto unreadText = unread == 0 ? juce::String()
                                            : "\n" + plural (unread, "file of it was", "files of it were")
                                                  + " not read back, left as they are: copies with holes or blocks shared with\n"
                                                    "another file (as cp --sparse, rsync -S or a reflinked copy makes them).";
        const auto what = finished ? (missing == 0 && unread == 0 ? "It was finished: its kit (" + kitName + ") is whole in the folder."
                                      : missing == 0 ? "It was finished: its kit (" + kitName + ") is in the folder." + unreadText
                                                   : "It was finished, but " + plural (missing, "file", "files") + " of its kit (" + kitName
                                                         + ")\n" + (missing == 1 ? "is not in the folder as it wrote it" : "are not in the folder as it wrote them")
                                                         + " (removed or changed since)." + unreadText)
                                   : "It was undone: the kit it was replacing (" + kitName + ") is back in the folder"
                                         + (missing == 0 ? juce::String (".")
                                                         : ",\nbut for " + plural (missing, "file that was", "files that were") + " removed since.");
        EditorEnvironment::current().showMessageBox (finished ? "EARLIER EXPORT FINISHED" : "EARLIER EXPORT UNDONE",
                                                     "An earlier export into this folder, as \"" + summary.interruptedBase
                                                     + "\", was cut off.\n" + what
                                                     + "\nThis export's files are named \"" + folder.getFileName() + "_...\"."
                                                     + replacedKept);
    }
    else if (replacedKept.isNotEmpty())
    {
        // (cut off while it wrote its files, it had changed nothing in the folder: nothing is undone)
        EditorEnvironment::current().showMessageBox (whileWriting ? "EARLIER EXPORT CUT OFF" : undone ? "EARLIER EXPORT UNDONE" : "EARLIER EXPORT FINISHED",
                                                     juce::String (whileWriting ? "An earlier export into this folder was cut off while it wrote its files;"
                                                                                  " nothing in the folder had changed."
                                                                   : undone ? "An earlier export into this folder was cut off; the kit it was replacing is back in place."
                                                                            : "An earlier export into this folder was cut off; its kit was put in place.")
                                                     + replacedKept);
    }

    // What cut-off exports left stays in sight for as long as it is there, with the room it takes: a disk it fills
    // takes no further kit.
    const auto describeKept = [&summary]
    {
        juce::String list;
        juce::int64 total = 0;

        for (const auto& kept : summary.keptFolders)
        {
            list << "\n" << kept.path << " (" << sizeText (kept.bytes) << ")";
            total += kept.bytes;
        }

        return std::pair { list, total };
    };

    if (summary.diskFull && summary.filesAttempted > 0)
    {
        const auto [list, total] = describeKept();
        const auto needs = sizeText (summary.kitBytes);
        EditorEnvironment::current().showMessageBox ("DISK FULL", "Some files could not be written: the disk is full.\nFolder: " + folder.getFullPathName()
                                                                  + "\nThis kit needs " + needs
                                                                  + (summary.earlierKit ? juce::String (", beside the kit it replaces until it is in place.")
                                                                                        : juce::String ("."))
                                                                  + (summary.keptFolders.empty()
                                                                         ? juce::String()
                                                                         : "\nWhat cut-off exports left in this folder, kept hidden, takes "
                                                                               + sizeText (total) + ":" + list
                                                                               + "\nKeep what you need from these folders, then delete them to make room.")
                                                                  + "\nThe takes are kept.");
    }
    else if (! summary.keptFolders.empty())
    {
        EditorEnvironment::current().showMessageBox ("CUT-OFF EXPORTS KEPT", "What cut-off exports left in this folder is kept, hidden, until you delete it:"
                                                                             + describeKept().first
                                                                             + "\nKeep what you need from these folders, then delete them.");
    }

    // Files in a hidden folder are never left there unseen; their paths need the room of a message box.
    if (summary.filesAttempted > 0 && ! summary.hiddenFolders.isEmpty() && ! summary.hiddenFoldersHoldFiles)
    {
        EditorEnvironment::current().showMessageBox ("FOLDERS LEFT", "Empty folders of this export could not be removed."
                                                                     " The next export into this folder removes them:\n"
                                                                     + summary.hiddenFolders.joinIntoString ("\n"));
    }
    else if (summary.filesAttempted > 0 && ! summary.hiddenFolders.isEmpty())
    {
        const auto* const what = ! summary.earlierKit || summary.keptExistingKit ? "Files are left in:\n"
                               : ok ? "The earlier kit could not be removed. It is in:\n"
                                    : "The earlier kit could not be put back whole. The rest of it is in:\n";
        EditorEnvironment::current().showMessageBox ("FILES SET ASIDE", what + summary.hiddenFolders.joinIntoString ("\n"));
    }

    // Nothing attempted (no filled cell, or no folder): the status word says it and an earlier summary stays.
    if (summary.filesAttempted > 0)
    {
        EditorEnvironment::current().afterMessageBoxes ([safeThis = juce::Component::SafePointer<Editor> (this), summary, folder, ok,
                                                         includeDisabledSlots]
        {
            if (safeThis != nullptr)
                safeThis->showExportCompleteDialog (summary, folder, ok, includeDisabledSlots);
        });
    }

    repaint();
}

void Editor::showExportCompleteDialog (const Processor::ExportSummary& summary, const juce::File& folder, bool ok,
                                       bool includeDisabledSlots)
{
    // An older summary is replaced, not brought to the front.
    if (exportCompleteDialog != nullptr)
        removeChoiceDialog (exportCompleteDialog);

    const juce::String slotsText = includeDisabledSlots ? "all slots" : "active slots";

    auto text = "Exported " + juce::String (summary.filesWritten) + " of " + juce::String (summary.filesAttempted)
              + " WAV files.\n" + "Folder: " + folder.getFileName() + "\n";

    using Interrupted = Processor::ExportSummary::Interrupted;

    // (the DISK FULL box says what the kit needs and what the folder keeps)
    const juce::String couldNotWrite = summary.diskFull ? "The disk is full." : "Some files could not be written.";

    if (ok)
        text << "Cells: " << summary.cellsExported << " | Slots: " << slotsText << "\n";
    else if (summary.journalNotWritten)
        text << "Written, but not put in place: its journal could not be saved. "
             << (summary.keptExistingKit ? "The kit in the folder is unchanged.\n" : "Nothing was moved in.\n");
    else if (summary.keptExistingKit && summary.interruptedExport == Interrupted::finished)
        text << couldNotWrite << " Kept: the kit of a cut-off export.\n";
    else if (summary.keptExistingKit && summary.interruptedExport == Interrupted::undone)
        text << couldNotWrite << " Kept: the kit before a cut-off export.\n";
    else if (summary.keptExistingKit)
        text << couldNotWrite << " The kit in the folder is unchanged.\n";
    else if (summary.earlierKit && ! summary.hiddenFolders.isEmpty())
        text << couldNotWrite << " The earlier kit is not whole.\n";
    else
        text << couldNotWrite << "\n";

    text << "New Session clears samples only.";

    auto newSession = makeDialogAction (&Editor::exportCompleteDialog, "NEW SESSION",
                                        [] (Editor& editor) { editor.captureProcessor.clearSamples(); });
    auto close = makeDialogAction (&Editor::exportCompleteDialog);

    showChoiceDialog (exportCompleteDialog,
                      std::make_unique<ChoiceDialogComponent> (ok ? "EXPORT COMPLETE" : "EXPORT INCOMPLETE", text,
                                                               "NEW SESSION", "CLOSE", std::move (newSession),
                                                               std::move (close), juce::String(), nullptr));
}
