/*
 * Checks the preset menu the preset button opens and the commands on it. The tests cover the
 * items, their ids, ticks and enabled flags, and the menu's size at each UI scale. They also cover
 * Save Preset, Save As, Rename and Delete with their name and confirmation dialogs. MenuRig makes
 * a processor and an editor without a holder under a temporary home, and adds presets that later
 * menus list. The fake environment catches each menu the editor shows, chooses items in it and
 * runs the work the editor posts, so a dialog answer takes effect only after runPostedWork.
 */
#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "StandaloneTestSupport.h"

using namespace standalonetest;

namespace
{
    // A copy of the fields the tests check, so they outlive the menu they came from.
    struct MenuItem
    {
        juce::String text;
        int id = 0;
        bool enabled = false, ticked = false, separator = false;
    };

    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;

        // The iterator is built without recursion, so only top-level items are collected,
        // separators among them.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator });
        }

        return items;
    }

    // The standalone editor without a holder, its presets in memory and on disk.
    struct MenuRig
    {
        MenuRig()
        {
            // The processor comes first because the editor is built from it; editor is declared
            // after processor, so it is also destroyed first.
            processor = std::make_unique<Processor>();
            editor = std::make_unique<Editor> (*processor);
        }

        void addPreset (const juce::String& name, int columns)
        {
            // The live column count is put back afterwards, so adding a preset leaves the current
            // settings as they were, apart from the rows, which are set to 5 both times.
            const auto savedColumns = processor->matrixColumns.load();
            processor->setMatrixDimensions (columns, 5);
            appendPresetToFile (*editor, { name, processor->createStateXml(), editor->createCurrentAudioSetupXml() });
            processor->setMatrixDimensions (savedColumns, 5);
        }

        std::vector<MenuItem> openMenu()
        {
            // Cleared first, so the one menu expected is the one this click showed.
            environment.menus.clear();
            editor->presetButton.onClick();
            EXPECT_EQ (environment.menus.size(), 1u);
            // An empty list when no menu was shown, so callers fail on a size check instead of
            // reading past the end.
            return environment.menus.empty() ? std::vector<MenuItem>() : itemsOf (environment.menus.front().menu);
        }

        // Chooses an item of a freshly opened menu and runs what it posts.
        void choose (const juce::String& text)
        {
            openMenu();
            // An ASSERT in a helper returns from the helper only; the calling test goes on.
            ASSERT_TRUE (environment.chooseMenuItem (text)) << text;
            environment.runPostedWork();
        }

        // Types into the open name dialog and presses OK.
        void enterName (const juce::String& text)
        {
            ASSERT_NE (editor->presetNameDialog, nullptr);
            editor->presetNameDialog->textEditor.setText (text);
            editor->presetNameDialog->okButton.onClick();
            environment.runPostedWork();
            // Every OK closes the dialog, including OKs on names that are refused, as the blank
            // and DEFAULT rounds later show.
            EXPECT_EQ (editor->presetNameDialog, nullptr);
        }

        fixtures::ScopedTempHome home;
        ScopedStandaloneWrapper standalone;
        FakeEditorEnvironment environment;
        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
    };

    // A take as the capture engine leaves it: stored and not yet exported.
    void addUnexportedTake (Processor& processor)
    {
        capturetest::addTake (processor, 0.3f, 0.1f, 0);
        // Set by hand, so a load takes the path that asks before clearing.
        processor.hasUnexportedSamples.store (true);
    }

    juce::StringArray presetNames (const Editor& editor)
    {
        juce::StringArray names;

        for (const auto& preset : editor.userPresets)
            names.add (preset.name);

        return names;
    }
}

TEST (PresetMenu, WithoutPresetsDefaultOneSeparatorAndFourCommands)
{
    MenuRig rig;
    const auto items = rig.openMenu();

    // Six items: DEFAULT, one separator and four commands. With no user presets there is no second
    // separator.
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].text, "DEFAULT");
    EXPECT_EQ (items[0].id, 1);
    EXPECT_TRUE (items[0].ticked);
    EXPECT_TRUE (items[1].separator);

    struct Command { const char* text; int id; bool enabled; };
    // Only Save As works from DEFAULT; the other three act on a user preset in force.
    const Command commands[] { { "Save Preset", 2, false }, { "Save As...", 3, true }, { "Rename...", 4, false },
                               { "Delete...", 5, false } };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (items[i + 2].text, commands[i].text);
        EXPECT_EQ (items[i + 2].id, commands[i].id);
        EXPECT_EQ (items[i + 2].enabled, commands[i].enabled) << commands[i].text;
        EXPECT_FALSE (items[i + 2].ticked);
    }

    // Shown from the preset button with items that grow with the scale.
    const auto& options = rig.environment.menus.front().options;
    EXPECT_EQ (options.getTargetComponent(), &rig.editor->presetButton);
    // Base sizes at 100% scale: items 22 high, the menu at least 150 wide.
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    EXPECT_EQ (options.getMinimumWidth(), 150);

    // At 200% both double: 22 becomes 44 and 150 becomes 300.
    rig.editor->applyUiScalePreset (Editor::scale200, false);
    rig.openMenu();
    EXPECT_EQ (rig.environment.menus.front().options.getStandardItemHeight(), 44);
    EXPECT_EQ (rig.environment.menus.front().options.getMinimumWidth(), 300);

    // A dismissed menu changes nothing.
    rig.environment.chooseMenuItem (0);
    // An item id of 0 is how a dismissed menu answers, as with JUCE's popup menus.
    EXPECT_EQ (rig.editor->currentPresetName, "DEFAULT");
}

TEST (PresetMenu, UserPresetsAreListedAndTheCurrentOneTickedWhileUnmodified)
{
    MenuRig rig;
    rig.addPreset ("Room Kit", 6);
    rig.addPreset ("Dry", 4);
    // Items follow positions in the list, so a repeated name gets an id of its own.
    rig.addPreset ("Room Kit", 3);   // two of one name both appear
    auto& editor = *rig.editor;

    rig.choose ("Dry");
    EXPECT_EQ (editor.currentPresetName, "Dry");
    EXPECT_EQ (rig.processor->matrixColumns.load(), 4);
    EXPECT_EQ (editor.flashMessage, "PRESET LOADED");

    auto items = rig.openMenu();
    // Ten items: DEFAULT, separator, three presets, separator, four commands.
    ASSERT_EQ (items.size(), 10u);
    EXPECT_FALSE (items[0].ticked);
    EXPECT_TRUE (items[1].separator);
    EXPECT_EQ (items[2].text, "Room Kit");
    // Preset ids are 1000 plus the position in userPresets: 1000, 1001, 1002.
    EXPECT_EQ (items[2].id, 1000);
    EXPECT_EQ (items[3].text, "Dry");
    EXPECT_EQ (items[3].id, 1001);
    EXPECT_TRUE (items[3].ticked);
    EXPECT_EQ (items[4].id, 1002);
    EXPECT_TRUE (items[5].separator);

    // With a user preset in force, all four commands are enabled.
    for (size_t i = 6; i < 10; ++i)
        EXPECT_TRUE (items[i].enabled) << items[i].text;

    // Modified: nothing is ticked.
    editor.presetModified = true;
    // The flag set by hand is read when the menu is built, with no timer check in between.
    items = rig.openMenu();

    for (const auto& item : items)
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST (PresetMenu, AChangeWithUnexportedTakesAsksFirst)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    auto& editor = *rig.editor;
    auto& processor = *rig.processor;

    for (const auto* choice : { "Kit", "DEFAULT" })
    {
        SCOPED_TRACE (choice);
        const auto nameBefore = editor.currentPresetName;
        // An unsaved change, so CANCEL can be seen to keep it.
        processor.setMatrixDimensions (8, 5);
        addUnexportedTake (processor);
        ASSERT_TRUE (processor.hasUnexportedSamples.load());

        rig.choose (choice);
        ASSERT_NE (editor.presetConfirmDialog, nullptr);
        EXPECT_EQ (editor.presetConfirmDialog->title, "LOAD PRESET");
        EXPECT_EQ (editor.presetConfirmDialog->message, "Loading a preset will clear unexported recorded samples.");
        EXPECT_EQ (editor.presetConfirmDialog->button1.getButtonText(), "LOAD");
        EXPECT_EQ (editor.presetConfirmDialog->button2.getButtonText(), "CANCEL");
        EXPECT_FALSE (editor.presetConfirmDialog->button3.isVisible());

        // A second choice brings the question forward and is forgotten.
        auto* question = editor.presetConfirmDialog.get();
        rig.choose ("Kit");
        EXPECT_EQ (editor.presetConfirmDialog.get(), question);

        // CANCEL changes nothing.
        editor.presetConfirmDialog->button2.onClick();
        EXPECT_NE (editor.presetConfirmDialog, nullptr) << "closed by the posted work, not inside the click";
        rig.environment.runPostedWork();
        EXPECT_EQ (editor.presetConfirmDialog, nullptr);
        // CANCEL leaves the take, the columns and the name in force as they were.
        EXPECT_EQ (processor.getCaptureStats().capturedCount, 1);
        EXPECT_EQ (processor.matrixColumns.load(), 8);
        EXPECT_EQ (editor.currentPresetName, nameBefore);

        // LOAD clears the takes and makes the change.
        rig.choose (choice);
        editor.presetConfirmDialog->button1.onClick();
        rig.environment.runPostedWork();
        EXPECT_EQ (editor.presetConfirmDialog, nullptr);
        EXPECT_EQ (processor.getCaptureStats().capturedCount, 0);
        // Kit was stored with 6 columns; DEFAULT restores the factory 12.
        EXPECT_EQ (processor.matrixColumns.load(), juce::String (choice) == "Kit" ? 6 : 12);
        EXPECT_EQ (editor.currentPresetName, choice);
        // A user preset flashes PRESET LOADED, DEFAULT its own name.
        EXPECT_EQ (editor.flashMessage, juce::String (choice) == "Kit" ? "PRESET LOADED" : "DEFAULT");
    }

    // With every take exported the change runs at once.
    capturetest::addTake (processor, 0.3f, 0.1f, 0);
    // With the flag cleared, no question is asked, yet the load still removes the take.
    processor.hasUnexportedSamples.store (false);
    rig.choose ("Kit");
    EXPECT_EQ (editor.presetConfirmDialog, nullptr);
    EXPECT_EQ (processor.getCaptureStats().capturedCount, 0);
}

TEST (PresetMenu, DefaultRestoresTheFactorySettingsAndClearsTheMarker)
{
    MenuRig rig;
    auto& editor = *rig.editor;
    rig.processor->setMatrixDimensions (3, 2);
    // Changed on the processor directly, to see the factory value come back through DEFAULT.
    rig.processor->retriggerMs = 300;
    editor.presetModified = true;
    // Shows the marker before the choice, so its removal can be seen.
    editor.updatePresetButtonText();

    rig.choose ("DEFAULT");
    EXPECT_EQ (rig.processor->matrixColumns.load(), 12);
    EXPECT_EQ (rig.processor->retriggerMs, 70);
    // The editor's controls are refreshed from the restored settings, not only the processor.
    EXPECT_EQ (editor.velocitySlider.getValue(), 12.0);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");
    // The baseline is retaken, so the marker stays off until the next change.
    EXPECT_EQ (editor.presetBaselineSnapshot, editor.createCurrentPresetSnapshotXml());
    EXPECT_EQ (editor.flashMessage, "DEFAULT");
    EXPECT_TRUE (editor.statusLabel.getText().startsWith ("DEFAULT"));
}

TEST (PresetMenu, SaveAsNamesAndOverwritesByNameIgnoringCase)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    auto& editor = *rig.editor;

    // From DEFAULT the field starts empty.
    rig.choose ("Save As...");
    ASSERT_NE (editor.presetNameDialog, nullptr);
    EXPECT_EQ (editor.presetNameDialog->title, "SAVE PRESET");
    EXPECT_EQ (editor.presetNameDialog->message, "Save current parameters, routing, and audio setup.");
    // Empty: DEFAULT is never a user preset's name, so there is nothing to propose.
    EXPECT_EQ (editor.presetNameDialog->textEditor.getText(), "");
    EXPECT_TRUE (editor.presetNameDialog->isVisible());
    // The dialog covers the whole editor.
    EXPECT_EQ (editor.presetNameDialog->getBounds(), editor.getLocalBounds());

    // Asking again while it is open keeps what was typed.
    editor.presetNameDialog->textEditor.setText ("typed");
    rig.choose ("Save As...");
    EXPECT_EQ (editor.presetNameDialog->textEditor.getText(), "typed");

    // "kit" overwrites "Kit", takes the new spelling and becomes current; the list does not grow.
    rig.processor->setMatrixDimensions (9, 5);
    // Trimmed to "kit", which matches "Kit" ignoring case. That entry is replaced in place and
    // takes the new spelling.
    rig.enterName ("  kit ");
    EXPECT_EQ (presetNames (editor), juce::StringArray ("kit"));
    // The stored state is taken when OK is pressed, hence the 9 columns set just before.
    EXPECT_EQ (editor.userPresets[0].stateXml->getIntAttribute ("columns"), 9);
    EXPECT_EQ (editor.currentPresetName, "kit");
    EXPECT_EQ (editor.presetButton.getButtonText(), "kit");
    EXPECT_EQ (editor.flashMessage, "PRESET SAVED");

    // From a user preset the field proposes its name; a new name is appended.
    rig.choose ("Save As...");
    EXPECT_EQ (editor.presetNameDialog->textEditor.getText(), "kit");
    rig.enterName ("Room");
    EXPECT_EQ (presetNames (editor), juce::StringArray ({ "kit", "Room" }));

    // Blanks and DEFAULT in any case do nothing.
    for (const auto* text : { "", "   ", "default", " DeFaUlT " })
    {
        editor.flashMessage = "READY";
        rig.choose ("Save As...");
        rig.enterName (text);
        EXPECT_EQ (presetNames (editor), juce::StringArray ({ "kit", "Room" })) << text;
        EXPECT_EQ (editor.currentPresetName, "Room");
        // READY was set before each round, so it shows that nothing flashed a save.
        EXPECT_EQ (editor.flashMessage, "READY");
    }

    // CANCEL closes it on the next turn and saves nothing.
    rig.choose ("Save As...");
    editor.presetNameDialog->cancelButton.onClick();
    // Still there straight after the click: the close is posted, not done inside it.
    EXPECT_NE (editor.presetNameDialog, nullptr);
    rig.environment.runPostedWork();
    EXPECT_EQ (editor.presetNameDialog, nullptr);

    // The file holds what the menu shows.
    editor.readUserPresets();
    EXPECT_EQ (presetNames (editor), juce::StringArray ({ "kit", "Room" }));
}

TEST (PresetMenu, SavePresetOverwritesTheExactMatchOtherwiseOpensSaveAs)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    auto& editor = *rig.editor;
    // Loaded first, so Kit is the preset in force.
    rig.choose ("Kit");

    rig.processor->setMatrixDimensions (2, 2);
    editor.presetModified = true;
    // The name in force matches a preset exactly, so it is written at once, with no dialog.
    rig.choose ("Save Preset");
    EXPECT_EQ (editor.presetNameDialog, nullptr);
    EXPECT_EQ (editor.userPresets[0].stateXml->getIntAttribute ("columns"), 2);
    EXPECT_FALSE (editor.presetModified);
    // The baseline becomes the saved state, which clears the marker.
    EXPECT_EQ (editor.presetBaselineSnapshot, editor.createCurrentPresetSnapshotXml());
    EXPECT_EQ (editor.flashMessage, "PRESET SAVED");

    // A match in letter case only is no match: Save As opens.
    editor.currentPresetName = "KIT";
    rig.choose ("Save Preset");
    ASSERT_NE (editor.presetNameDialog, nullptr);
    // Save As proposes the name in force, in its own letter case.
    EXPECT_EQ (editor.presetNameDialog->textEditor.getText(), "KIT");
}

TEST (PresetMenu, RenameKeepsNamesUnique)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    rig.addPreset ("Room", 4);
    auto& editor = *rig.editor;
    rig.choose ("Kit");
    // Kept to show that Rename does not retake the baseline.
    const auto baseline = editor.presetBaselineSnapshot;

    rig.choose ("Rename...");
    ASSERT_NE (editor.presetNameDialog, nullptr);
    EXPECT_EQ (editor.presetNameDialog->title, "RENAME PRESET");
    EXPECT_EQ (editor.presetNameDialog->message, "Rename the selected user preset.");
    EXPECT_EQ (editor.presetNameDialog->textEditor.getText(), "Kit");

    // Another preset's name (any case), blanks and DEFAULT do nothing.
    rig.enterName ("ROOM");
    rig.choose ("Rename...");
    rig.enterName ("  ");
    rig.choose ("Rename...");
    rig.enterName ("Default");
    EXPECT_EQ (presetNames (editor), juce::StringArray ({ "Kit", "Room" }));

    // Its own name in another case is fine; the marker and baseline stay.
    editor.presetModified = true;
    rig.choose ("Rename...");
    rig.enterName (" KIT ");
    // Trimmed and matched against its own entry, so only the spelling changes.
    EXPECT_EQ (presetNames (editor), juce::StringArray ({ "KIT", "Room" }));
    EXPECT_EQ (editor.currentPresetName, "KIT");
    // The marker survives, since a rename leaves both the flag and the baseline.
    EXPECT_EQ (editor.presetButton.getButtonText(), "KIT *");
    EXPECT_EQ (editor.presetBaselineSnapshot, baseline);
    EXPECT_EQ (editor.flashMessage, "PRESET RENAMED");
}

TEST (PresetMenu, NamesAreLimitedOnEntryAndLongStoredNamesElided)
{
    MenuRig rig;
    auto& editor = *rig.editor;
    const auto longName = juce::String::repeatedString ("Overhead ", 34).trim();   // 305 characters
    rig.addPreset (longName, 6);

    // The menu keeps its width: the stored name is cut with an ellipsis, and choosing it still loads it.
    const auto items = rig.openMenu();
    ASSERT_GE (items.size(), 3u);
    // The item is exactly the longest allowed name: its first maxPresetNameLength - 1 characters
    // and an ellipsis.
    EXPECT_EQ (items[2].text.length(), Editor::maxPresetNameLength);
    EXPECT_TRUE (items[2].text.endsWith (juce::String::charToString (0x2026)));
    EXPECT_TRUE (longName.startsWith (items[2].text.dropLastCharacters (1)));
    // Chosen by id, since the shown text differs from the stored name.
    ASSERT_TRUE (rig.environment.chooseMenuItem (items[2].id));
    rig.environment.runPostedWork();
    EXPECT_EQ (editor.currentPresetName, longName);

    // The name field takes no more than the longest name, typed or pasted; Rename starts from its first part.
    rig.choose ("Rename...");
    ASSERT_NE (editor.presetNameDialog, nullptr);
    auto& field = editor.presetNameDialog->textEditor;
    // Rename starts from the first maxPresetNameLength characters of the 305.
    EXPECT_EQ (field.getText(), longName.substring (0, Editor::maxPresetNameLength));
    field.selectAll();
    // 300 characters inserted over the whole selection are cut to the limit.
    field.insertTextAtCaret (juce::String::repeatedString ("x", 300));
    EXPECT_EQ (field.getText().length(), Editor::maxPresetNameLength);
    rig.enterName (field.getText());
    EXPECT_EQ (editor.currentPresetName, juce::String::repeatedString ("x", Editor::maxPresetNameLength));
    // A name of exactly the limit is shown whole, with no ellipsis.
    EXPECT_EQ (rig.openMenu()[2].text, editor.currentPresetName);
}

TEST (PresetMenu, DeleteRemovesThatOnePresetAndLeavesDefaultMarked)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    rig.addPreset ("Room", 4);
    // A second Kit: positions 0 and 2 share one name.
    rig.addPreset ("Kit", 3);
    auto& editor = *rig.editor;
    rig.choose ("Room");
    // Choosing by text loads the first Kit, the one with 6 columns, as the check after the delete
    // shows.
    rig.choose ("Kit");
    capturetest::addTake (*rig.processor, 0.3f, 0.1f, 0);
    // Marked exported, so the load asked nothing; the delete must leave the take all the same.
    rig.processor->hasUnexportedSamples.store (false);

    rig.choose ("Delete...");
    ASSERT_NE (editor.presetConfirmDialog, nullptr);
    EXPECT_EQ (editor.presetConfirmDialog->title, "DELETE PRESET");
    EXPECT_EQ (editor.presetConfirmDialog->message, "Delete this user preset from disk.");
    EXPECT_EQ (editor.presetConfirmDialog->button1.getButtonText(), "DELETE");

    // While it is open, another Delete does nothing; CANCEL keeps the preset.
    auto* question = editor.presetConfirmDialog.get();
    rig.choose ("Delete...");
    // The same dialog: a second Delete neither stacks a new one nor replaces it.
    EXPECT_EQ (editor.presetConfirmDialog.get(), question);
    editor.presetConfirmDialog->button2.onClick();
    rig.environment.runPostedWork();
    EXPECT_EQ (presetNames (editor).size(), 3);

    // Only that one preset goes: another of the name (an earlier version's file may hold two) stays.
    rig.choose ("Delete...");
    editor.presetConfirmDialog->button1.onClick();
    rig.environment.runPostedWork();
    EXPECT_EQ (editor.presetConfirmDialog, nullptr);
    // One Kit remains, the second of that name; only the one in force went.
    EXPECT_EQ (presetNames (editor), juce::StringArray ("Room", "Kit"));
    // With its preset gone, DEFAULT is the name in force, and it is marked while the settings
    // differ from DEFAULT's.
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT *");
    EXPECT_EQ (editor.flashMessage, "PRESET DELETED");
    EXPECT_EQ (rig.processor->matrixColumns.load(), 6) << "the settings stay";
    EXPECT_EQ (rig.processor->getCaptureStats().capturedCount, 1) << "the takes stay";

    // The marker stays through the checks; no entry is ticked; DEFAULT clears it.
    for (int i = 0; i < 60; ++i)
        editor.timerCallback();

    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT *");

    for (const auto& item : rig.openMenu())
        EXPECT_FALSE (item.ticked) << item.text;

    // Dismisses the menu openMenu left open, before choosing DEFAULT.
    rig.environment.chooseMenuItem (0);
    rig.choose ("DEFAULT");
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");
}

TEST (PresetMenu, ALoadWhosePresetIsGoneDoesNothing)
{
    MenuRig rig;
    rig.addPreset ("Kit", 6);
    auto& editor = *rig.editor;
    // Unexported, so the load waits on the question.
    addUnexportedTake (*rig.processor);

    rig.choose ("Kit");
    ASSERT_NE (editor.presetConfirmDialog, nullptr);
    // The list is emptied while the question is open, so LOAD finds no preset where the choice
    // pointed.
    editor.userPresets.clear();
    editor.presetConfirmDialog->button1.onClick();
    rig.environment.runPostedWork();

    // Nothing loaded: DEFAULT stays in force, the take is kept and no report opens.
    EXPECT_EQ (editor.currentPresetName, "DEFAULT");
    EXPECT_EQ (rig.processor->getCaptureStats().capturedCount, 1);
    EXPECT_EQ (editor.presetFallbackDialog, nullptr);

    // A menu answer after the editor is gone does nothing.
    rig.openMenu();
    // Destroyed with its menu still open. The fake still finds the item, and choosing it must not
    // reach the editor.
    rig.editor = nullptr;
    EXPECT_TRUE (rig.environment.chooseMenuItem ("DEFAULT"));
    rig.environment.runPostedWork();
}
