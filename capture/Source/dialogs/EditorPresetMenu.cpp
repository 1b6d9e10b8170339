// The preset menu of the capture editor and its actions: switching to the factory settings, saving, saving
// under a name, renaming and deleting user presets.
#include "PluginEditor.h"
#include "EditorEnvironment.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using SafeEditor = juce::Component::SafePointer<Editor>;

namespace
{
    enum PresetMenuItem
    {
        defaultItem = 1,
        saveItem = 2,
        saveAsItem = 3,
        renameItem = 4,
        deleteItem = 5,
        firstUserPresetItem = 1000
    };

    bool isDefaultName (const juce::String& name)
    {
        return name.equalsIgnoreCase (Editor::defaultPresetName);
    }

    // The name a dialog's text gives, or empty when it gives none (blank, or the factory settings' name). The field
    // takes no more than the longest name; text put there otherwise is cut to it too.
    juce::String usablePresetName (const juce::String& text)
    {
        const auto name = text.trim().substring (0, Editor::maxPresetNameLength).trim();
        return isDefaultName (name) ? juce::String() : name;
    }

    // A longer name stored by an earlier version or another program is cut with an ellipsis, so the menu keeps
    // its width.
    juce::String menuTextOf (const juce::String& name)
    {
        if (name.length() <= Editor::maxPresetNameLength)
            return name;

        return name.substring (0, Editor::maxPresetNameLength - 1).trimEnd() + juce::String::charToString (0x2026);
    }

    // A name dialog's accept handler: `work` runs with the entered name when the editor still exists and the
    // text gives a usable name; otherwise nothing happens and nothing is said.
    std::function<void (juce::String)> withUsableName (Editor& editor, std::function<void (Editor&, const juce::String&)> work)
    {
        return [safeThis = SafeEditor (&editor), work] (juce::String text)
        {
            const auto name = usablePresetName (text);

            if (safeThis != nullptr && name.isNotEmpty())
                work (*safeThis, name);
        };
    }

    // Applies `change` to the list as the file holds it now and writes it. A change the file refuses, or a list
    // that cannot be written, leaves the preset in force as it was, so the menu never offers or ticks a preset that
    // was not saved; either is said in a message box. True when written.
    bool changePresets (Editor& editor, const juce::String& done, const juce::String& refused, const Editor::PresetsChange& change)
    {
        const auto result = editor.saveUserPresets (change);
        editor.reportPresetsSave (result, refused);
        editor.flashMessage = Editor::presetsSaveWord (result, done, refused);

        if (result == Editor::PresetsSaveResult::failed || result == Editor::PresetsSaveResult::refused)
        {
            editor.markPresetInForceUnsavedUnlessListed();
            editor.updatePresetButtonText();
            editor.repaint();
            return false;
        }

        return true;
    }

    // After the list was written with the current settings: they are the new baseline.
    void markPresetSaved (Editor& editor)
    {
        editor.presetBaselineSnapshot = editor.createCurrentPresetSnapshotXml();
        editor.presetModified = false;
        editor.updatePresetButtonText();
        editor.repaint();
    }
}

void Editor::markPresetInForceUnsavedUnlessListed()
{
    const auto& name = currentPresetName;

    if (isDefaultName (name)
        || std::any_of (userPresets.begin(), userPresets.end(), [&name] (const UserPreset& preset) { return preset.name == name; }))
        return;

    presetBaselineSnapshot = {};
    presetModified = true;
    updatePresetButtonText();
    repaint();
}

void Editor::followUserPresetsFile()
{
    refreshUserPresetsIfChanged();
    markPresetInForceUnsavedUnlessListed();
}

juce::PopupMenu Editor::createPresetMenu()
{
    const auto userPresetInForce = ! isDefaultName (currentPresetName);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&headerLookAndFeel);
    menu.addItem (defaultItem, defaultPresetName, true, ! userPresetInForce && ! presetModified);

    if (! userPresets.empty())
        menu.addSeparator();

    for (size_t i = 0; i < userPresets.size(); ++i)
        menu.addItem (firstUserPresetItem + (int) i, menuTextOf (userPresets[i].name), true,
                      userPresets[i].name == currentPresetName && ! presetModified);

    menu.addSeparator();
    menu.addItem (saveItem, "Save Preset", userPresetInForce, false);
    menu.addItem (saveAsItem, "Save As...", true, false);
    menu.addItem (renameItem, "Rename...", userPresetInForce, false);
    menu.addItem (deleteItem, "Delete...", userPresetInForce, false);
    return menu;
}

void Editor::showPresetMenu()
{
    // What another Pendrel saved since this window last read the file is offered too.
    followUserPresetsFile();

    // Items grow with the scale: 22, 33 or 44 high and at least 150, 225 or 300 wide.
    const auto s = scaleForPreset (appliedUiScalePreset);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&presetButton)
                             .withStandardItemHeight (juce::roundToInt (22.0f * s))
                             .withMinimumWidth (juce::roundToInt (150.0f * s));

    EditorEnvironment::current().showPopupMenu (createPresetMenu(), options, [safeThis = SafeEditor (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->handlePresetMenuResult (result);
    });
}

void Editor::handlePresetMenuResult (int result)
{
    const auto userPresetInForce = ! isDefaultName (currentPresetName);

    if (result == defaultItem)
    {
        runPresetChangeWithSampleCheck ([safeThis = SafeEditor (this)]
        {
            if (safeThis != nullptr)
                safeThis->applyDefaultPreset();
        });
    }
    else if (result == saveItem)
    {
        saveCurrentPreset();
    }
    else if (result == saveAsItem)
    {
        showSavePresetAsDialog();
    }
    else if (result == renameItem)
    {
        if (userPresetInForce)
            showRenamePresetDialog();
    }
    else if (result == deleteItem)
    {
        // An open confirmation is not brought forward.
        if (userPresetInForce && presetConfirmDialog == nullptr)
            deleteCurrentPreset();
    }
    else if (result >= firstUserPresetItem)
    {
        // The position is fixed now; the load checks that it still exists when it runs.
        runPresetChangeWithSampleCheck ([safeThis = SafeEditor (this), position = result - firstUserPresetItem]
        {
            if (safeThis != nullptr)
                safeThis->loadUserPreset (position);
        });
    }
}

void Editor::runPresetChangeWithSampleCheck (std::function<void()> change)
{
    if (! captureProcessor.hasUnexportedSamples.load())
    {
        if (change)
            change();

        return;
    }

    // One question at a time: this change is dropped.
    if (presetConfirmDialog != nullptr)
    {
        presetConfirmDialog->toFront (true);
        return;
    }

    auto load = makePostedDialogAction (&Editor::presetConfirmDialog, [change] (Editor&)
    {
        if (change)
            change();
    });

    auto cancel = makePostedDialogAction (&Editor::presetConfirmDialog);

    showChoiceDialog (presetConfirmDialog,
                      std::make_unique<ChoiceDialogComponent> ("LOAD PRESET",
                                                               "Loading a preset will clear unexported recorded samples.",
                                                               "LOAD", "CANCEL", std::move (load), std::move (cancel),
                                                               juce::String(), nullptr));
}

void Editor::applyDefaultPreset()
{
    captureProcessor.resetToDefaultPresetState();
    applyCurrentSlotInputsToAudioDevice();
    currentPresetName = defaultPresetName;
    syncEditorControlsFromProcessor();

    presetBaselineSnapshot = createCurrentPresetSnapshotXml();
    presetModified = false;
    updatePresetButtonText();

    flashMessage = defaultPresetName;
    updateControlState();
    repaint();
}

void Editor::saveCurrentPreset()
{
    auto match = std::find_if (userPresets.begin(), userPresets.end(),
                               [this] (const UserPreset& preset) { return preset.name == currentPresetName; });

    if (isDefaultName (currentPresetName) || match == userPresets.end())
    {
        showSavePresetAsDialog();
        return;
    }

    // Only over the preset itself: one another Pendrel renamed or deleted meanwhile is not made again here.
    const auto saved = changePresets (*this, "PRESET SAVED", "PRESET NOT SAVED", [this, name = currentPresetName] (juce::XmlElement& list)
    {
        return replacePreset (list, name, captureProcessor.createStateXml(), createCurrentAudioSetupXml());
    });

    if (saved)
        markPresetSaved (*this);
}

void Editor::showSavePresetAsDialog()
{
    const auto initialText = isDefaultName (currentPresetName) ? juce::String() : currentPresetName;

    showPresetNameDialog ("SAVE PRESET", "Save current parameters, routing, and audio setup.", initialText,
                          withUsableName (*this, [] (Editor& editor, const juce::String& name)
    {
        // A preset of the name in any letter case is replaced: the file never holds two presets of one name.
        const auto saved = changePresets (editor, "PRESET SAVED", "PRESET NOT SAVED", [&editor, &name] (juce::XmlElement& list)
        {
            putPreset (list, name, editor.captureProcessor.createStateXml(), editor.createCurrentAudioSetupXml(), true);
            return juce::String();
        });

        if (saved)
            editor.currentPresetName = name;

        if (saved)
            markPresetSaved (editor);
    }));
}

void Editor::showRenamePresetDialog()
{
    showPresetNameDialog ("RENAME PRESET", "Rename the selected user preset.", currentPresetName,
                          withUsableName (*this, [] (Editor& editor, const juce::String& name)
    {
        // Decided on the file under its lock: the name may be taken there, or the preset gone, by another Pendrel.
        const auto current = editor.currentPresetName;

        if (changePresets (editor, "PRESET RENAMED", "PRESET NOT RENAMED",
                           [&current, &name] (juce::XmlElement& list) { return renamePreset (list, current, name); }))
            editor.currentPresetName = name;

        editor.updatePresetButtonText();
        editor.repaint();
    }));
}

void Editor::deleteCurrentPreset()
{
    auto remove = makePostedDialogAction (&Editor::presetConfirmDialog, [] (Editor& editor)
    {
        const auto deleted = changePresets (editor, "PRESET DELETED", "PRESET NOT DELETED", [name = editor.currentPresetName] (juce::XmlElement& list)
        {
            return removePreset (list, name);
        });

        // A preset still on disk stays the one in force.
        if (! deleted)
            return;

        // No snapshot equals the empty baseline: the settings count as changed until the next load or save.
        editor.currentPresetName = defaultPresetName;
        editor.presetBaselineSnapshot = {};
        editor.presetModified = true;
        editor.updatePresetButtonText();
        editor.repaint();
    });

    auto cancel = makePostedDialogAction (&Editor::presetConfirmDialog);

    showChoiceDialog (presetConfirmDialog,
                      std::make_unique<ChoiceDialogComponent> ("DELETE PRESET", "Delete this user preset from disk.",
                                                               "DELETE", "CANCEL", std::move (remove), std::move (cancel),
                                                               juce::String(), nullptr));
}

void Editor::showPresetNameDialog (const juce::String& title, const juce::String& message,
                                   const juce::String& initialText, std::function<void (juce::String)> onAccept)
{
    if (presetNameDialog != nullptr)
    {
        presetNameDialog->toFront (true);
        return;
    }

    // Both post their work, so the dialog is never destroyed inside its own key or click handler.
    auto closeThen = [safeThis = SafeEditor (this)] (std::function<void()> then)
    {
        EditorEnvironment::current().post ([safeThis, then]
        {
            if (safeThis == nullptr)
                return;

            safeThis->presetNameDialog = nullptr;
            safeThis->repaint();

            if (then)
                then();
        });
    };

    auto accept = [closeThen, onAccept] (juce::String text)
    {
        closeThen ([onAccept, text]
        {
            if (onAccept)
                onAccept (text);
        });
    };

    auto cancel = [closeThen] { closeThen ({}); };

    presetNameDialog = std::make_unique<TextInputDialogComponent> (*this, title, message,
                                                                   initialText.substring (0, maxPresetNameLength),
                                                                   std::move (accept), std::move (cancel));
    presetNameDialog->textEditor.setInputRestrictions (maxPresetNameLength);
    addAndMakeVisible (*presetNameDialog);
    presetNameDialog->setBounds (getLocalBounds());
    presetNameDialog->toFront (true);
    repaint();

    auto& field = presetNameDialog->textEditor;
    field.grabKeyboardFocus();
    field.selectAll();
}
