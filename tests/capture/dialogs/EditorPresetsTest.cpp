/*
 * Checks how the editor reads and writes the user presets file and what it says when it cannot.
 * Each change goes through saveUserPresets with a function that edits the list element and returns
 * a string, empty in every call here that expects a save. The tests then compare the file's bytes,
 * the names beside it, userPresets, flashMessage and the message boxes the fake environment
 * records. Forked children and Gate objects order two running copies changing one file. Direct
 * timerCallback calls drive the modified marker's check.
 */
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "CaptureTestSupport.h"
#include "CraftedXml.h"
#include "FakeEditorEnvironment.h"
#include "FileSizeLimit.h"
#include "LargestPresetsList.h"
#include "ForkedChild.h"
#include "StandaloneTestSupport.h"
#include "SettingsFiles.h"
#include "platform/FileLock.h"
#include "TextOf.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace standalonetest;

namespace
{
    // Under the user application data folder, which on Linux is ~/.config; the link tests build
    // the same path by hand under a temporary home.
    juce::File presetsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Pendrel").getChildFile ("UserPresets.xml");
    }

    // Every entry beside the presets file by name, hidden ones included, so a temporary file left shows here.
    // Each change leaves the lock it took (".UserPresets.xml.lock").
    juce::String filesBesidePresets()
    {
        juce::StringArray names;

        for (const auto& file : presetsFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());

        // A case-sensitive sort, so the dot-named lock comes before UserPresets.xml, the order
        // lockAndList holds.
        names.sort (false);
        return names.joinIntoString (",");
    }

    // What a clean save leaves: the lock and the file, with no backup and no temporary file.
    constexpr const char* lockAndList = ".UserPresets.xml.lock,UserPresets.xml";

    void writePresetsFile (const juce::String& content)
    {
        // ASSERTs here return from this helper only, not from the calling test.
        ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (presetsFile().replaceWithText (content));
    }

    Editor::UserPreset makePreset (const juce::String& name, const juce::String& stateXml,
                                   const juce::String& audioSetupXml = {})
    {
        Editor::UserPreset preset;
        preset.name = name;
        preset.stateXml = juce::parseXML (stateXml);

        // Empty text leaves audioSetupXml null, as for a preset saved without a setup.
        if (audioSetupXml.isNotEmpty())
            preset.audioSetupXml = juce::parseXML (audioSetupXml);

        return preset;
    }

    // The editor of the standalone application without a holder, made after the presets file is in place.
    struct StandaloneEditor
    {
        explicit StandaloneEditor (const juce::String& fileContent = {})
        {
            // Written before the editor is made. The editor reads the file when built, as the
            // tests that check userPresets straight after construction rely on.
            if (fileContent.isNotEmpty())
                writePresetsFile (fileContent);

            processor = std::make_unique<Processor>();
            editor = std::make_unique<Editor> (*processor);
        }

        // Declared first, so the temporary home and the standalone wrapper are in place before the
        // editor is built and outlive it.
        fixtures::ScopedTempHome home;
        ScopedStandaloneWrapper standalone;
        FakeEditorEnvironment environment;
        std::unique_ptr<Processor> processor;
        // Declared after processor, so it is destroyed before the processor it was built from.
        std::unique_ptr<Editor> editor;
    };

    void tick (Editor& editor, int ticks)
    {
        // Calls the timer directly. The marker check runs on every 30th call, so 30 ticks make one
        // check.
        for (int i = 0; i < ticks; ++i)
            editor.timerCallback();
    }
}

TEST (UserPresetsFile, AKnownListGivesTheExactBytes)
{
    // One fake device, so the setup recorded in the preset has device names to write.
    ApplicationWithEditor shell ({ makeFakeDevice ("Interface A", 4) });
    auto& editor = *shell.editor;
    auto& deviceManager = shell.deviceManager();

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    // Input channels 0 and 1 are set explicitly, so INPUT_CHANNELS lists exactly those two.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    // Gives outputMuted="1" in the bytes below.
    captureProcessor().outputMuted.store (true);

    // Written through saveUserPresets like any change: the function adds three entries to the list
    // and returns empty text.
    ASSERT_EQ (editor.saveUserPresets ([&editor] (juce::XmlElement& list)
               {
                   Editor::putPreset (list, "Room Kit", juce::parseXML ("<VELMORA_AUTOSAMPLER_STATE columns=\"6\"/>"),
                                      editor.createCurrentAudioSetupXml(), false);
                   Editor::putPreset (list, "No Setup", juce::parseXML ("<VELMORA_AUTOSAMPLER_STATE/>"), nullptr, false);
                   Editor::putPreset (list, "  ", juce::parseXML ("<VELMORA_AUTOSAMPLER_STATE/>"), nullptr, false);   // not written
                   return juce::String();
               }),
               Editor::PresetsSaveResult::saved);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (presetsFile().loadFileAsData (bytes));
    // JUCE's default writer output: CRLF line ends, two-space indent, and the AUDIO_SETUP
    // attributes wrapped onto a second line aligned under the first.
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<PENDREL_USER_PRESETS>\r\n"
               "  <PRESET name=\"Room Kit\">\r\n"
               "    <VELMORA_AUTOSAMPLER_STATE columns=\"6\"/>\r\n"
               "    <AUDIO_SETUP inputDevice=\"Interface A\" outputDevice=\"Interface A\" sampleRate=\"48000.0\"\r\n"
               "                 bufferSize=\"256\" muteInput=\"0\" outputMuted=\"1\">\r\n"
               "      <INPUT_CHANNELS>\r\n"
               "        <CHANNEL index=\"0\"/>\r\n"
               "        <CHANNEL index=\"1\"/>\r\n"
               "      </INPUT_CHANNELS>\r\n"
               "    </AUDIO_SETUP>\r\n"
               "  </PRESET>\r\n"
               "  <PRESET name=\"No Setup\">\r\n"
               "    <VELMORA_AUTOSAMPLER_STATE/>\r\n"
               "  </PRESET>\r\n"
               "</PENDREL_USER_PRESETS>\r\n");

    // An empty list is a bare root; no temporary file is left beside it.
    ASSERT_EQ (editor.saveUserPresets ([] (juce::XmlElement& list)
               {
                   // The strings of the two removals are joined into the one returned, and the
                   // save still counts as saved.
                   return Editor::removePreset (list, "Room Kit") + Editor::removePreset (list, "No Setup");
               }),
               Editor::PresetsSaveResult::saved);
    // With no entries left, the root is written self-closed after the declaration.
    EXPECT_EQ (presetsFile().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PENDREL_USER_PRESETS/>\r\n");
    EXPECT_EQ (filesBesidePresets(), lockAndList);
}

TEST (UserPresetsFile, EntriesWithoutAUsableNameOrStateAreSkipped)
{
    // Two of these eight entries are read. The skipped ones are the blank names, DEFAULT in any
    // case after trimming, a name under the attribute Name, and a preset without a state. " Kit "
    // is read trimmed, and the lower-case tags are accepted.
    StandaloneEditor rig ("<PENDREL_USER_PRESETS>"
                          "<PRESET name=\"\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"
                          "<PRESET name=\"  \"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"
                          "<PRESET name=\" default \"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"
                          "<PRESET name=\"DeFault\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"
                          "<PRESET Name=\"Capital\"><VELMORA_AUTOSAMPLER_STATE/></PRESET>"
                          "<PRESET name=\"No State\"><AUDIO_SETUP/></PRESET>"
                          "<PRESET name=\" Kit \"><VELMORA_AUTOSAMPLER_STATE rows=\"3\"/></PRESET>"
                          "<preset name=\"lower\"><velmora_autosampler_state/><audio_setup bufferSize=\"64\"/></preset>"
                          "</PENDREL_USER_PRESETS>");
    auto& presets = rig.editor->userPresets;

    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0].name, "Kit");
    EXPECT_EQ (presets[0].stateXml->getIntAttribute ("rows"), 3);
    // Kit had no AUDIO_SETUP, so its setup stays null.
    EXPECT_EQ (presets[0].audioSetupXml, nullptr);
    EXPECT_EQ (presets[1].name, "lower");
    ASSERT_NE (presets[1].audioSetupXml, nullptr);
    EXPECT_EQ (presets[1].audioSetupXml->getIntAttribute ("bufferSize"), 64);

    // A readable file is no reason for a backup; the next save keeps the skipped entries (SkippedEntriesSurviveSaves).
    EXPECT_EQ (rig.editor->saveUserPresets ({}), Editor::PresetsSaveResult::saved);
    EXPECT_EQ (filesBesidePresets(), lockAndList);
    rig.editor->readUserPresets();
    EXPECT_EQ (presets.size(), 2u);
    // All eight entries are still on disk, the six skipped ones included.
    EXPECT_EQ (juce::parseXML (presetsFile())->getNumChildElements(), 8);
}

TEST (UserPresetsFile, AnUnreadableFileIsKeptAsABackupByTheNextSave)
{
    struct Case { const char* name; const char* content; };
    // One file that does not parse and one with the wrong root element; both count as unreadable.
    const Case cases[] {
        { "not XML", "<PENDREL_USER_PRESETS><PRESET name=\"Kit\">" },
        { "another root", "<OTHER_LIST><PRESET name=\"A\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></OTHER_LIST>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandaloneEditor rig (c.content);
        auto& editor = *rig.editor;
        ASSERT_TRUE (editor.userPresets.empty());

        // Said at start, where the user looks: the status line is not on screen.
        ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
        EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESETS NOT READ");
        EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains (presetsFile().getFullPathName()));

        // Save As "Kit" through the name dialog, as the menu opens it.
        editor.showSavePresetAsDialog();
        ASSERT_NE (editor.presetNameDialog, nullptr);
        editor.presetNameDialog->textEditor.setText ("Kit");
        editor.presetNameDialog->okButton.onClick();
        rig.environment.runPostedWork();

        const auto backup = presetsFile().getSiblingFile ("UserPresets.xml.bak");
        // The backup holds the old bytes exactly, copied before the new list replaced them.
        EXPECT_EQ (backup.loadFileAsString(), c.content);
        EXPECT_EQ (editor.flashMessage, "PRESETS FILE BACKED UP");
        // A second box names where the backup went.
        ASSERT_EQ (rig.environment.messageBoxes.size(), 2u);
        EXPECT_EQ (rig.environment.messageBoxes[1].title, "PRESETS FILE BACKED UP");
        EXPECT_TRUE (rig.environment.messageBoxes[1].message.contains (backup.getFullPathName()));

        auto saved = juce::parseXML (presetsFile());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getChildByName ("PRESET")->getStringAttribute ("name"), "Kit");

        // Once is enough: the next save writes without another copy, and says nothing.
        editor.saveCurrentPreset();
        // Kit is now in force and exactly matched, so Save Preset writes at once.
        EXPECT_EQ (editor.flashMessage, "PRESET SAVED");
        EXPECT_EQ (rig.environment.messageBoxes.size(), 2u);
        EXPECT_EQ (filesBesidePresets(), ".UserPresets.xml.lock,UserPresets.xml,UserPresets.xml.bak")
            << "a temporary file was left";
    }

    // A name already held is left alone and the next one taken: held by an earlier backup, or by a link to nowhere
    // (which JUCE's own search counts as free, so the backup could never be made and no save ever went through).
    struct Holder
    {
        const char* name;
        std::function<void (const juce::File&)> hold;
        std::function<bool (const juce::File&)> stillHolds;
    };

    // Each holder takes the name UserPresets.xml.bak before the save; stillHolds tells whether it
    // was left untouched.
    const Holder holders[] {
        { "an earlier backup", [] (const juce::File& bak) { ASSERT_TRUE (bak.replaceWithText ("older backup")); },
          [] (const juce::File& bak) { return bak.loadFileAsString() == "older backup"; } },
        { "a link to nowhere", [] (const juce::File& bak)
          {
              // A link whose target folder does not exist.
              ASSERT_EQ (::symlink ("gone/UserPresets.xml", bak.getFullPathName().toRawUTF8()), 0);
          },
          [] (const juce::File& bak) { return bak.isSymbolicLink() && ! bak.getSiblingFile ("gone").exists(); } },
    };

    for (const auto& holder : holders)
    {
        SCOPED_TRACE (holder.name);
        StandaloneEditor rig ("garbage");
        const auto bak = presetsFile().getSiblingFile ("UserPresets.xml.bak");
        holder.hold (bak);

        // The save still goes through, backing up to the next free name.
        EXPECT_EQ (rig.editor->saveUserPresets ({}), Editor::PresetsSaveResult::savedAfterBackup);
        EXPECT_TRUE (holder.stillHolds (bak));
        // The number goes in before the .bak suffix: UserPresets.xml(2).bak.
        EXPECT_EQ (presetsFile().getSiblingFile ("UserPresets.xml(2).bak").loadFileAsString(), "garbage");
        EXPECT_EQ (rig.editor->presetsBackupFile, presetsFile().getSiblingFile ("UserPresets.xml(2).bak"));
    }

    // An empty file holds nothing to keep.
    StandaloneEditor empty;
    writePresetsFile ({});
    // Read again once the file is empty, so the editor sees a file with nothing to back up.
    empty.editor->readUserPresets();
    EXPECT_EQ (empty.editor->saveUserPresets ({}), Editor::PresetsSaveResult::saved);
    EXPECT_EQ (filesBesidePresets(), lockAndList);
}

TEST (UserPresetsFile, AFailedWriteIsSaidInAMessageBoxAndChangesNothing)
{
    // One readable preset, Kit, with 4 columns.
    StandaloneEditor rig ("<PENDREL_USER_PRESETS><PRESET name=\"Kit\"><VELMORA_AUTOSAMPLER_STATE columns=\"4\"/></PRESET></PENDREL_USER_PRESETS>");
    auto& editor = *rig.editor;
    ASSERT_EQ (editor.userPresets.size(), 1u);
    // Kit in force and marked modified, as after a load and a change.
    editor.currentPresetName = "Kit";
    editor.presetModified = true;
    editor.updatePresetButtonText();

    // The file's place taken by a folder that cannot be replaced (CI runs as root: permissions cannot make a
    // write fail).
    ASSERT_TRUE (presetsFile().deleteFile());
    // A folder named like the file, with a file inside, takes the file's place.
    const auto blocker = presetsFile().getChildFile ("keep");
    ASSERT_TRUE (blocker.create().wasOk());

    // 9 columns, so any write that went through would show in the stored state.
    rig.processor->setMatrixDimensions (9, 2);

    struct Case { const char* name; std::function<void()> action; };
    const Case cases[] {
        { "Save Preset", [&] { editor.saveCurrentPreset(); } },
        { "Save As", [&]
          {
              editor.showSavePresetAsDialog();
              editor.presetNameDialog->textEditor.setText ("Other");
              editor.presetNameDialog->okButton.onClick();
              rig.environment.runPostedWork();
          } },
        { "Rename", [&]
          {
              editor.showRenamePresetDialog();
              editor.presetNameDialog->textEditor.setText ("Renamed");
              editor.presetNameDialog->okButton.onClick();
              rig.environment.runPostedWork();
          } },
        { "Delete", [&]
          {
              editor.deleteCurrentPreset();
              editor.presetConfirmDialog->button1.onClick();
              rig.environment.runPostedWork();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with no boxes, so exactly its own can be counted.
        rig.environment.messageBoxes.clear();
        c.action();

        ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
        EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESETS NOT SAVED");
        EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains (presetsFile().getFullPathName()));
        EXPECT_EQ (editor.flashMessage, "PRESETS NOT SAVED");
        // The folder and its file are still there after each attempt.
        EXPECT_TRUE (blocker.existsAsFile());

        // The menu offers what the file holds: the preset as it was, still in force and still marked changed.
        ASSERT_EQ (editor.userPresets.size(), 1u);
        EXPECT_EQ (editor.userPresets[0].name, "Kit");
        EXPECT_EQ (editor.userPresets[0].stateXml->getIntAttribute ("columns"), 4);
        EXPECT_EQ (editor.currentPresetName, "Kit");
        EXPECT_EQ (editor.presetButton.getButtonText(), "Kit *");
        // 30 ticks run one check, after which the flag is still set.
        tick (editor, 30);
        EXPECT_TRUE (editor.presetModified);
        // Built directly rather than through the button, to check that no item is ticked while the
        // preset is modified.
        const auto menu = editor.createPresetMenu();

        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            EXPECT_FALSE (item.getItem().isTicked) << item.getItem().text;
    }

    // Unblocked, with no file the preset in force is no longer held: Save Preset says so, and Save As writes it.
    ASSERT_TRUE (presetsFile().deleteRecursively());
    rig.environment.messageBoxes.clear();
    editor.saveCurrentPreset();
    EXPECT_EQ (editor.flashMessage, "PRESET NOT SAVED");
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESET NOT SAVED");
    EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains ("Use Save As")) << rig.environment.messageBoxes[0].message;
    // A refused Save Preset creates no file.
    EXPECT_FALSE (presetsFile().exists());

    editor.showSavePresetAsDialog();
    editor.presetNameDialog->okButton.onClick();   // the name in force is the text it starts with
    rig.environment.runPostedWork();
    EXPECT_EQ (editor.flashMessage, "PRESET SAVED");
    // No marker: the saved state became the baseline.
    EXPECT_EQ (editor.presetButton.getButtonText(), "Kit");
    rig.editor->readUserPresets();
    ASSERT_EQ (editor.userPresets.size(), 1u);
    // The live 9 columns were written.
    EXPECT_EQ (editor.userPresets[0].stateXml->getIntAttribute ("columns"), 9);
}

TEST (UserPresetsFile, AWriteCutShortByAFullDiskKeepsTheOldFileWhole)
{
    // A list long enough that the new file cannot fit under a cap the old one fits.
    juce::String list ("<PENDREL_USER_PRESETS>");

    // 20 presets, so a list of 21 cannot fit under a cap of half the old file's size.
    for (int i = 0; i < 20; ++i)
        list << "<PRESET name=\"Kit " << i << "\"><VELMORA_AUTOSAMPLER_STATE columns=\"4\"/></PRESET>";

    list << "</PENDREL_USER_PRESETS>";
    StandaloneEditor rig (list);
    auto& editor = *rig.editor;
    ASSERT_EQ (editor.userPresets.size(), 20u);
    const auto before = presetsFile().loadFileAsString();

    editor.showSavePresetAsDialog();
    editor.presetNameDialog->textEditor.setText ("New Kit");

    {
        // The cap holds only inside this scope, where the write of 21 presets runs into it.
        const fixtures::ScopedFileSizeLimit fullDisk (presetsFile().getSize() / 2);
        editor.presetNameDialog->okButton.onClick();
        rig.environment.runPostedWork();
    }

    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESETS NOT SAVED");
    // The old file is unchanged byte for byte, and no partial new file is left.
    EXPECT_EQ (presetsFile().loadFileAsString(), before);
    EXPECT_EQ (filesBesidePresets(), lockAndList) << "a temporary file was left";
    EXPECT_EQ (editor.userPresets.size(), 20u);
    // The failed Save As leaves DEFAULT in force and the list as read.
    EXPECT_EQ (editor.currentPresetName, "DEFAULT");

    // At the next start every preset is there.
    editor.readUserPresets();
    EXPECT_EQ (editor.userPresets.size(), 20u);
}

TEST (UserPresetsFile, AFileNestedTooDeepIsRefusedBeforeParsingAndBackedUp)
{
    // 50,000 levels, as a damaged or hostile file may hold: JUCE's recursive parser would overflow the stack.
    const auto deep = "<PENDREL_USER_PRESETS>" + juce::String::repeatedString ("<a>", 50000)
                    + juce::String::repeatedString ("</a>", 50000) + "</PENDREL_USER_PRESETS>";
    StandaloneEditor rig (deep);
    auto& editor = *rig.editor;

    EXPECT_TRUE (editor.userPresets.empty());
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESETS NOT READ");

    // The first save keeps the refused file as UserPresets.xml.bak.
    EXPECT_EQ (editor.saveUserPresets ({}), Editor::PresetsSaveResult::savedAfterBackup);
    EXPECT_EQ (presetsFile().getSiblingFile ("UserPresets.xml.bak").loadFileAsString(), deep);
    editor.readUserPresets();
    EXPECT_TRUE (editor.userPresets.empty());
    EXPECT_EQ (rig.environment.messageBoxes.size(), 1u) << "the new file reads";
}

TEST (UserPresetsFile, CraftedFilesAreRefusedOrReadAndTheProgramGoesOn)
{
    // 2000 rounds of the opener and its end, inside the presets root.
    auto rounds = [] (const char* opener, const char* end)
    {
        return craftedxml::inside ("PENDREL_USER_PRESETS", craftedxml::commentRounds (2000, opener, end));
    };

    auto oneName = [] (const juce::String& name)
    {
        // One preset whose name is the given text, inserted raw, so entity text stays as entities
        // in the file.
        return "<PENDREL_USER_PRESETS><PRESET name=\"" + name + "\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></PENDREL_USER_PRESETS>";
    };

    struct Case
    {
        const char* name;
        juce::String content;
        int presetsRead;   // -1: refused, said in a message box
    };

    // Entity cases read while the expanded value stays within what one value may hold: 10,000
    // "&lt;" read, 400,000 of either kind do not.
    const Case cases[] {
        { "comments opened by \"<!-->\"", rounds ("<!-->", "-->"), -1 },
        { "instructions opened by \"<?>\"", rounds ("<?>", "?>"), -1 },
        { "a name of 10,000 \"&lt;\"", oneName (craftedxml::entities ("&lt;", 10000)), 1 },
        { "a name of 400,000 \"&lt;\", past what one value may hold", oneName (craftedxml::entities ("&lt;", 400000)), -1 },
        { "a name of 400,000 \"&amp;\"", oneName (craftedxml::entities ("&amp;", 400000)), -1 },
        { "a name outside ASCII, as JUCE writes it", oneName (craftedxml::entities ("&#1078;", 48)), 1 },
        { "a later version's state property, read", "<PENDREL_USER_PRESETS><PRESET name=\"A\"><VELMORA_AUTOSAMPLER_STATE x=\"1\"/></PRESET></PENDREL_USER_PRESETS>", 1 },
    };

    // Each text from hostileTexts is added as a case expected to be refused.
    auto all = std::vector<Case> (std::begin (cases), std::end (cases));
    for (const auto& hostile : craftedxml::hostileTexts ("PENDREL_USER_PRESETS"))
        all.push_back ({ hostile.name, hostile.text, -1 });

    for (const auto& c : all)
    {
        SCOPED_TRACE (c.name);
        StandaloneEditor rig (c.content);
        const auto& boxes = rig.environment.messageBoxes;

        if (c.presetsRead < 0)
        {
            // A refused file yields no presets and exactly one box.
            EXPECT_TRUE (rig.editor->userPresets.empty());
            ASSERT_EQ (boxes.size(), 1u);
            EXPECT_EQ (boxes[0].title, "PRESETS NOT READ");
            continue;
        }

        // A file that reads opens no box at all.
        EXPECT_TRUE (boxes.empty());
        EXPECT_EQ ((int) rig.editor->userPresets.size(), c.presetsRead);
    }
}

TEST (UserPresetsFile, ABackupCutShortCountsAsNoBackup)
{
    // 300,000 bytes that are no list, and a disk that takes 100,000 of them.
    const auto unreadable = juce::String::repeatedString ("garbage ", 300000 / 8);
    // 37,500 copies of the 8-byte "garbage " make exactly the 300,000 bytes, written before the
    // editor reads them.
    StandaloneEditor rig (unreadable);
    auto& editor = *rig.editor;
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);

    auto saveAs = [&] (const juce::String& name)
    {
        editor.showSavePresetAsDialog();
        editor.presetNameDialog->textEditor.setText (name);
        editor.presetNameDialog->okButton.onClick();
        rig.environment.runPostedWork();
    };

    {
        // The backup needs all 300,000 bytes and the cap allows 100,000, so it is cut short.
        const fixtures::ScopedFileSizeLimit fullDisk (100000);
        saveAs ("Kit");
    }

    ASSERT_EQ (rig.environment.messageBoxes.size(), 2u);
    EXPECT_EQ (rig.environment.messageBoxes[1].title, "PRESETS NOT SAVED");
    EXPECT_EQ (editor.flashMessage, "PRESETS NOT SAVED");
    // The unreadable file stays as it was, and no partial backup is left beside it.
    EXPECT_EQ (presetsFile().loadFileAsString(), unreadable);
    EXPECT_EQ (filesBesidePresets(), lockAndList) << "a cut-short backup or a temporary file was left";
    // The Save As did not happen: no preset in the list and DEFAULT still in force.
    EXPECT_TRUE (editor.userPresets.empty());
    EXPECT_EQ (editor.currentPresetName, "DEFAULT");

    // With room on the disk the backup is whole before the list replaces the file.
    saveAs ("Kit");
    // With the cap gone, the same Save As backs up first and then writes.
    EXPECT_EQ (editor.flashMessage, "PRESETS FILE BACKED UP");
    EXPECT_EQ (presetsFile().getSiblingFile ("UserPresets.xml.bak").loadFileAsString(), unreadable);
    ASSERT_EQ (editor.userPresets.size(), 1u);
}

TEST (UserPresetsFile, TheMostPresetsASaveWritesReadBack)
{
    // The largest list a save can write, with the state its last entry holds.
    const auto largest = presetsfixture::largestSavedList();
    const auto& list = *largest.list;
    const auto& state = largest.state;

    juce::MemoryOutputStream text;
    list.writeTo (text, {});
    StandaloneEditor rig (text.toString());
    // Exactly maxUserPresets entries read, with no box.
    ASSERT_EQ ((int) rig.editor->userPresets.size(), Editor::maxUserPresets);
    EXPECT_TRUE (rig.environment.messageBoxes.empty());
    EXPECT_EQ (rig.editor->userPresets.back().name.length(), Editor::maxPresetNameLength);
    EXPECT_TRUE (rig.editor->userPresets.back().stateXml->isEquivalentTo (state.get(), false));
}

TEST (UserPresetsFile, ASaveStopsAtTheCapAndNeverWritesAFileTheNextStartWouldRefuse)
{
    Processor processor;
    juce::XmlElement list ("PENDREL_USER_PRESETS");
    const auto state = processor.createStateXml();
    // The file holds exactly maxUserPresets entries, P0 upward, each with the factory state.
    for (int i = 0; i < Editor::maxUserPresets; ++i)
    {
        auto* entry = list.createNewChildElement ("PRESET");
        entry->setAttribute ("name", "P" + juce::String (i));
        entry->addChildElement (new juce::XmlElement (*state));
    }

    juce::MemoryOutputStream text;
    list.writeTo (text, {});
    StandaloneEditor rig (text.toString());
    auto& editor = *rig.editor;
    ASSERT_EQ ((int) editor.userPresets.size(), Editor::maxUserPresets);

    // Saves the processor's current state under name and returns the save's result.
    const auto add = [&] (const juce::String& name)
    {
        return editor.saveUserPresets ([&] (juce::XmlElement& presets) { Editor::putPreset (presets, name, processor.createStateXml(), nullptr, false); return juce::String(); });
    };

    // One more than the cap: nothing is written, and the box says why.
    const auto before = presetsFile().loadFileAsString();
    ASSERT_EQ (add ("One more"), Editor::PresetsSaveResult::failed);
    EXPECT_EQ (presetsFile().loadFileAsString(), before);
    // Called by hand to see the box a failed save raises.
    editor.reportPresetsSave (Editor::PresetsSaveResult::failed);
    ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
    EXPECT_EQ (rig.environment.messageBoxes[0].title, "PRESETS NOT SAVED");
    EXPECT_TRUE (rig.environment.messageBoxes[0].message.contains ("At most 10000 presets are kept: delete one to save another."));

    // A preset saved over stays possible; a deletion makes room for one more.
    EXPECT_EQ (add ("P7"), Editor::PresetsSaveResult::saved);
    EXPECT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::removePreset (presets, "P0"); }), Editor::PresetsSaveResult::saved);
    // After P0 went, "One more" fits and the count is back at the cap.
    EXPECT_EQ (add ("One more"), Editor::PresetsSaveResult::saved);
    EXPECT_EQ ((int) editor.userPresets.size(), Editor::maxUserPresets);

    // A slot name longer than a presets file may hold (slot names have no limit): refused before anything is written,
    // so the next start still reads the list.
    EXPECT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::removePreset (presets, "P1"); }), Editor::PresetsSaveResult::saved);
    // P1 went first, so the count is below the cap and the refusal that follows can come only from
    // the size.
    const auto whole = presetsFile().loadFileAsString();
    // A 100,000-character slot name goes into the state that "Long" would store.
    processor.captureSlots[0].name = juce::String::repeatedString ("x", 100000);
    EXPECT_EQ (add ("Long"), Editor::PresetsSaveResult::failed);
    EXPECT_TRUE (editor.presetsSaveProblem.startsWith ("The list would be more than the presets file may hold")) << editor.presetsSaveProblem;
    // The refused save left the file as it was.
    EXPECT_EQ (presetsFile().loadFileAsString(), whole);
}

TEST (UserPresetsFile, EntriesThisVersionDoesNotShowSurviveEverySave)
{
    // Entries the menu does not show: a reserved name, an unknown state tag, no state, no name,
    // and a folder element.
    const juce::String unshown[] {
        "<PRESET name=\"Default\"><VELMORA_AUTOSAMPLER_STATE columns=\"3\"/></PRESET>",
        "<PRESET name=\"Newer\"><VELMORA_AUTOSAMPLER_STATE_V2 columns=\"5\"/><AUDIO_SETUP/></PRESET>",
        "<PRESET name=\"No State\"><AUDIO_SETUP bufferSize=\"64\"/></PRESET>",
        "<PRESET><VELMORA_AUTOSAMPLER_STATE/></PRESET>",
        "<FOLDER name=\"Drums\"><PRESET name=\"Inner\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></FOLDER>",
    };

    juce::String file ("<PENDREL_USER_PRESETS>");
    for (const auto& entry : unshown)
        file << entry;
    // A shown preset with an attribute and a child the editor does not use.
    file << "<PRESET name=\"Kit\" colour=\"red\"><VELMORA_AUTOSAMPLER_STATE columns=\"4\"/><NOTE text=\"mine\"/></PRESET>"
         << "</PENDREL_USER_PRESETS>";

    StandaloneEditor rig (file);
    auto& editor = *rig.editor;
    ASSERT_EQ (editor.userPresets.size(), 1u);

    auto runDialog = [&] (const juce::String& text)
    {
        editor.presetNameDialog->textEditor.setText (text);
        editor.presetNameDialog->okButton.onClick();
        rig.environment.runPostedWork();
    };

    struct Step
    {
        const char* name;
        std::function<void()> action;
        const char* shown;   // the menu's presets afterwards
    };

    // The steps run in order on one file: Save As adds Room, Save Preset writes Kit, Rename turns
    // Kit into Kit 2, and Delete removes Room.
    const Step steps[] {
        { "Save As", [&] { editor.showSavePresetAsDialog(); runDialog ("Room"); }, "Kit,Room" },
        { "Save Preset", [&] { editor.currentPresetName = "Kit"; editor.saveCurrentPreset(); }, "Kit,Room" },
        { "Rename", [&] { editor.showRenamePresetDialog(); runDialog ("Kit 2"); }, "Kit 2,Room" },
        { "Delete", [&] { editor.currentPresetName = "Room"; editor.deleteCurrentPreset(); editor.presetConfirmDialog->button1.onClick();
                          rig.environment.runPostedWork(); }, "Kit 2" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        EXPECT_TRUE (rig.environment.messageBoxes.empty());

        juce::StringArray names;
        for (const auto& preset : editor.userPresets)
            names.add (preset.name);
        EXPECT_EQ (names.joinIntoString (","), step.shown);

        // Every entry this version does not show is written back as it was, in its place.
        const auto saved = juce::parseXML (presetsFile());
        ASSERT_NE (saved, nullptr);
        // Compared by position: each unshown entry keeps its index through every step.
        for (int i = 0; i < (int) std::size (unshown); ++i)
            EXPECT_EQ (saved->getChildElement (i)->toString(), juce::parseXML (unshown[i])->toString());

        // And what a shown preset holds besides its state and setup.
        const auto* kit = saved->getChildElement ((int) std::size (unshown));
        // Kit, under whichever name it has at this step, sits right after the unshown entries.
        EXPECT_EQ (kit->getStringAttribute ("colour"), "red");
        EXPECT_NE (kit->getChildByName ("NOTE"), nullptr);
    }
}

TEST (UserPresetsFile, TwoEditorsSavingInTurnKeepEachOthersPresets)
{
    // Two running copies of the program, each with the list it read at its start.
    fixtures::ScopedTempHome home;
    ScopedStandaloneWrapper standalone;
    FakeEditorEnvironment environment;
    Processor firstProcessor, secondProcessor;
    // Both editors are built before either saves, so each read no presets.
    Editor first (firstProcessor), second (secondProcessor);

    auto saveAs = [&] (Editor& editor, const juce::String& name)
    {
        editor.showSavePresetAsDialog();
        editor.presetNameDialog->textEditor.setText (name);
        editor.presetNameDialog->okButton.onClick();
        environment.runPostedWork();
        EXPECT_EQ (editor.flashMessage, "PRESET SAVED");
    };

    auto namesOf = [] (const Editor& editor)
    {
        juce::StringArray names;
        for (const auto& preset : editor.userPresets)
            names.add (preset.name);
        return names.joinIntoString (",");
    };

    saveAs (first, "A");
    saveAs (second, "B");
    // The second editor's list shows A, so its save applied to the list on disk, not the empty one
    // it read.
    EXPECT_EQ (namesOf (second), "A,B");

    // Each change applies to the list on disk: a rename, a delete and an overwrite in turn lose nothing else.
    second.currentPresetName = "B";
    second.showRenamePresetDialog();
    second.presetNameDialog->textEditor.setText ("B2");
    second.presetNameDialog->okButton.onClick();
    environment.runPostedWork();

    first.currentPresetName = "A";
    first.deleteCurrentPreset();
    first.presetConfirmDialog->button1.onClick();
    environment.runPostedWork();
    // first sees B2 after its delete; the second editor's rename had reached the file.
    EXPECT_EQ (namesOf (first), "B2");

    saveAs (second, "C");
    // B2 exists on disk, so first writes over it rather than adding a second.
    saveAs (first, "B2");
    EXPECT_EQ (namesOf (first), "B2,C");

    first.readUserPresets();
    EXPECT_EQ (namesOf (first), "B2,C");
    EXPECT_TRUE (environment.messageBoxes.empty());
}

namespace
{
    // Editors of running Pendrels in this process (or in a forked copy of it), in whatever HOME is now. Editors of
    // one process share its environment, as they share the message thread.
    struct RunningEditors
    {
        // Each editor gets its own processor. All share one environment, so the boxes and posted
        // work of every editor land in one place.
        explicit RunningEditors (int count = 1)
        {
            for (int i = 0; i < count; ++i)
            {
                processors.push_back (std::make_unique<Processor>());
                editors.push_back (std::make_unique<Editor> (*processors.back()));
            }
        }

        Editor& operator[] (size_t index) { return *editors[index]; }

        // Save As through the name dialog, as the menu opens it; true when the status line says PRESET SAVED.
        bool saveAs (size_t index, const juce::String& name)
        {
            auto& editor = *editors[index];
            editor.showSavePresetAsDialog();
            editor.presetNameDialog->textEditor.setText (name);
            editor.presetNameDialog->okButton.onClick();
            environment.runPostedWork();
            // Anything else means refused or failed, the flash telling which.
            return editor.flashMessage == "PRESET SAVED";
        }

        // Rename... and Delete... of the preset in force, through their dialogs; the status word they leave.
        juce::String rename (size_t index, const juce::String& name)
        {
            auto& editor = *editors[index];
            editor.showRenamePresetDialog();
            editor.presetNameDialog->textEditor.setText (name);
            editor.presetNameDialog->okButton.onClick();
            environment.runPostedWork();
            return editor.flashMessage;
        }

        juce::String deleteCurrent (size_t index)
        {
            auto& editor = *editors[index];
            editor.deleteCurrentPreset();
            editor.presetConfirmDialog->button1.onClick();
            environment.runPostedWork();
            return editor.flashMessage;
        }

        // The message boxes since the last call, as "TITLE: message" lines.
        juce::StringArray takeBoxes()
        {
            juce::StringArray said;
            for (const auto& box : environment.messageBoxes)
                said.add (box.title + ": " + box.message);
            // Cleared, so the next call returns only later boxes.
            environment.messageBoxes.clear();
            return said;
        }

        ScopedStandaloneWrapper standalone;
        FakeEditorEnvironment environment;
        std::vector<std::unique_ptr<Processor>> processors;
        // Declared after processors, so the editors are destroyed first.
        std::vector<std::unique_ptr<Editor>> editors;
    };

    juce::StringArray presetNamesOnDisk()
    {
        juce::StringArray names;

        // Names of every child in file order, skipped entries included; empty when the file does
        // not parse.
        if (const auto list = juce::parseXML (presetsFile()))
            for (auto* entry : list->getChildIterator())
                names.add (entry->getStringAttribute ("name"));

        return names;
    }

    juce::String sorted (juce::StringArray names)
    {
        // A case-sensitive sort, so two name lists compare regardless of order.
        names.sort (false);
        return names.joinIntoString (",");
    }

    // What two Pendrels saving `each` presets of their own at once reported saved: this test program ("Mine") and a
    // forked copy of it ("Theirs", which reports through the file `report`), with `otherHome` as its home when given.
    struct SavedInTwoProcesses
    {
        juce::StringArray mine, theirs;
        // -1 until the child's exit status is read.
        int childStatus = -1;
    };

    SavedInTwoProcesses saveInTwoProcesses (int each, const juce::File& report, const juce::File& otherHome = {})
    {
        fixtures::Gate start;

        // Each loop makes its own editor, so each copy starts from the file as it is then. Both
        // wait on start, so their saves run at the same time.
        auto saveInALoop = [&start, each] (const juce::String& prefix)
        {
            RunningEditors pendrel;
            start.waitUntilOpen();
            juce::StringArray reportedSaved;

            for (int i = 0; i < each; ++i)
                if (pendrel.saveAs (0, prefix + " " + juce::String (i)))
                    reportedSaved.add (prefix + " " + juce::String (i));

            return reportedSaved;
        };

        fixtures::ForkedChild other ([&]
        {
            // HOME is changed before the child's editor is built, so the child reads and writes
            // under otherHome.
            if (otherHome != juce::File())
                ::setenv ("HOME", otherHome.getFullPathName().toRawUTF8(), 1);

            // The child's exit status is 0 only if its report was written.
            return report.replaceWithText (saveInALoop ("Theirs").joinIntoString ("\n")) ? 0 : 1;
        });
        // Opened once the child exists, releasing both loops together.
        start.open();

        SavedInTwoProcesses saved;
        saved.mine = saveInALoop ("Mine");
        // Waited for after this copy's own loop, before the child's report is read.
        saved.childStatus = other.wait();
        saved.theirs.addLines (report.loadFileAsString());
        // An empty report still gives one empty line, which is dropped.
        saved.theirs.removeEmptyStrings();
        return saved;
    }
}

TEST (UserPresetsFile, TwoProcessesSavingInALoopKeepEveryPresetTheyReportSaved)
{
    // Two Pendrels at once: this test program and a forked copy of it, each saving presets of its own.
    fixtures::ScopedTempHome home;
    // 40 saves each, all under one temporary home.
    const auto saved = saveInTwoProcesses (40, home.get().getChildFile ("child-saved.txt"));
    ASSERT_EQ (saved.childStatus, 0);

    // Every preset either reported saved is on disk, and no other. Each got through: a change waits its turn.
    auto reported = saved.mine;
    reported.addArray (saved.theirs);
    // Equal sorted lists: no reported preset was lost, and no unreported one reached the file.
    EXPECT_EQ (sorted (presetNamesOnDisk()), sorted (reported));
    // Each side got at least one save through, so neither was shut out.
    EXPECT_GT (saved.mine.size(), 0);
    EXPECT_GT (saved.theirs.size(), 0);
}

namespace
{
    juce::String namesIn (const Editor& editor)
    {
        juce::StringArray names;
        for (const auto& preset : editor.userPresets)
            names.add (preset.name);
        return names.joinIntoString (",");
    }

    // No two presets on disk whose names the menu could not tell apart.
    bool everyNameOnDiskOnce()
    {
        // Lower-cased first, so removing exact duplicates also catches names that differ only in
        // case.
        auto names = presetNamesOnDisk();
        for (auto& name : names)
            name = name.toLowerCase();
        const auto count = names.size();
        names.removeDuplicates (false);
        return names.size() == count;
    }
}

TEST (UserPresetsFile, TwoProcessesRenamingAndDeletingDecideOnTheFileAndSayEveryRefusal)
{
    // Pendrel B in a forked copy of this program, A here; each step of one waits for the other's.
    fixtures::ScopedTempHome home;
    const auto childReport = home.get().getChildFile ("child-report.txt");
    // Six gates pass the turn back and forth, A first. Each side opens its gate when its step is
    // done and waits on the other's.
    fixtures::Gate aSavedKit, bSavedSnare, aRefusedTheRename, bRenamedKit, aRefusedTheDelete, bDeletedSnare;

    fixtures::ForkedChild other ([&]
    {
        RunningEditors pendrel;
        juce::StringArray report;

        // A failed wait returns 2, 3 or 4, so the status tells which step never came.
        if (! aSavedKit.waitUntilOpen())
            return 2;

        // B's list is what it read at its start: empty. Its new preset goes beside A's.
        report.add ("save Snare: " + juce::String (pendrel.saveAs (0, "Snare") ? "saved" : "not saved"));
        bSavedSnare.open();

        if (! aRefusedTheRename.waitUntilOpen())
            return 3;

        // B renames A's Kit (as if it had loaded it).
        pendrel[0].currentPresetName = "Kit";
        report.add ("rename Kit to Tom: " + pendrel.rename (0, "Tom"));
        bRenamedKit.open();

        if (! aRefusedTheDelete.waitUntilOpen())
            return 4;

        pendrel[0].currentPresetName = "Snare";
        report.add ("delete Snare: " + pendrel.deleteCurrent (0));
        // Counts the child's boxes; the report expects none.
        report.add ("boxes: " + juce::String (pendrel.takeBoxes().size()));
        bDeletedSnare.open();
        return childReport.replaceWithText (report.joinIntoString ("\n")) ? 0 : 1;
    });

    RunningEditors pendrel;
    auto& a = pendrel[0];
    // Saved before the child's first step, which waits for this gate.
    ASSERT_TRUE (pendrel.saveAs (0, "Kit"));
    aSavedKit.open();
    ASSERT_TRUE (bSavedSnare.waitUntilOpen());

    // A's menu did not list Snare: the rename onto it (in other letter case) is refused on the file's list, said,
    // and A now offers what the file holds, Kit still saved and in force.
    EXPECT_EQ (pendrel.rename (0, "SNARE"), "PRESET NOT RENAMED");
    auto boxes = pendrel.takeBoxes();
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].startsWith ("PRESET NOT RENAMED: Another preset is already called \"Snare\".")) << boxes[0];
    EXPECT_EQ (namesIn (a), "Kit,Snare");
    EXPECT_EQ (a.currentPresetName, "Kit");
    EXPECT_EQ (a.presetButton.getButtonText(), "Kit");
    EXPECT_EQ (presetNamesOnDisk().joinIntoString (","), "Kit,Snare");
    aRefusedTheRename.open();
    ASSERT_TRUE (bRenamedKit.waitUntilOpen());

    // B renamed Kit: A's delete and rename of it find it gone, write nothing, and say so; A's Kit is no longer
    // shown as a saved preset in force.
    const auto before = presetsFile().loadFileAsString();
    EXPECT_EQ (pendrel.deleteCurrent (0), "PRESET NOT DELETED");
    boxes = pendrel.takeBoxes();
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].startsWith ("PRESET NOT DELETED: The preset \"Kit\" is no longer in the presets file")) << boxes[0];
    EXPECT_EQ (a.currentPresetName, "Kit");
    EXPECT_EQ (a.presetButton.getButtonText(), "Kit *");
    // A's list now follows the file, with B's rename and Snare.
    EXPECT_EQ (namesIn (a), "Tom,Snare");

    EXPECT_EQ (pendrel.rename (0, "Kick"), "PRESET NOT RENAMED");
    boxes = pendrel.takeBoxes();
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].contains ("no longer in the presets file")) << boxes[0];
    // The refused rename leaves the marker.
    EXPECT_EQ (a.presetButton.getButtonText(), "Kit *");

    a.saveCurrentPreset();   // Kit is not in the list: Save As is offered instead
    ASSERT_NE (a.presetNameDialog, nullptr);
    // Cancelled, so nothing is written through Save As either.
    a.presetNameDialog->cancelButton.onClick();
    pendrel.environment.runPostedWork();
    EXPECT_EQ (presetsFile().loadFileAsString(), before);
    aRefusedTheDelete.open();
    ASSERT_TRUE (bDeletedSnare.waitUntilOpen());

    // B deleted Snare, which A had in force (as if loaded before): Save Preset, rename and delete of it are
    // refused, and the menu, opened, shows the file's list with nothing ticked.
    a.currentPresetName = "Snare";
    // Unmarked, so the marker checked below comes from the refusal.
    a.presetModified = false;
    a.saveCurrentPreset();
    EXPECT_EQ (a.flashMessage, "PRESET NOT SAVED");
    boxes = pendrel.takeBoxes();
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].contains ("\"Snare\" is no longer in the presets file")) << boxes[0];
    EXPECT_TRUE (boxes[0].contains ("Use Save As")) << boxes[0];
    EXPECT_EQ (a.presetButton.getButtonText(), "Snare *");
    // The list follows the file again: Snare is gone.
    EXPECT_EQ (namesIn (a), "Tom");

    ASSERT_EQ (other.wait(), 0);
    // The child's report: each of B's steps went through, and none raised a box.
    EXPECT_EQ (juce::StringArray::fromLines (childReport.loadFileAsString()).joinIntoString ("\n"),
               "save Snare: saved\nrename Kit to Tom: PRESET RENAMED\ndelete Snare: PRESET DELETED\nboxes: 0");

    // Every preset either reported saved and not since renamed or deleted is on disk, once.
    EXPECT_EQ (presetNamesOnDisk().joinIntoString (","), "Tom");
    EXPECT_TRUE (everyNameOnDiskOnce());
}

TEST (UserPresetsFile, TheMenuShowsWhatAnotherPendrelSavedSinceTheWindowReadTheFile)
{
    fixtures::ScopedTempHome home;
    RunningEditors pendrels (2);
    auto& first = pendrels[0];
    ASSERT_TRUE (pendrels.saveAs (0, "Kit"));
    first.currentPresetName = "Kit";

    // Unchanged, the file is not read again (the window's list stands, even when it was changed here).
    first.userPresets.clear();
    // The list was emptied by hand; had the menu reread the unchanged file, Kit would be back.
    first.showPresetMenu();
    EXPECT_EQ (namesIn (first), "");

    ASSERT_TRUE (pendrels.saveAs (1, "Snare"));
    first.showPresetMenu();
    // The other editor's save changed the file, so opening the menu rereads it.
    EXPECT_EQ (namesIn (first), "Kit,Snare");

    // Deleted by the other: the name in force is no longer shown as saved, within the refresh's check (about
    // half a second), the menu left closed.
    first.presetModified = false;
    // Kit is made to show as saved and unmodified, so the change the delete brings can be seen.
    first.presetBaselineSnapshot = first.createCurrentPresetSnapshotXml();
    first.updatePresetButtonText();
    pendrels[1].currentPresetName = "Kit";
    EXPECT_EQ (pendrels.deleteCurrent (1), "PRESET DELETED");
    // Nothing changes in first until its timer runs.
    EXPECT_EQ (first.presetButton.getButtonText(), "Kit");
    // One check, 30 ticks, rereads the changed file and marks Kit, which is no longer saved.
    tick (first, 30);
    EXPECT_EQ (namesIn (first), "Snare");
    EXPECT_EQ (first.presetButton.getButtonText(), "Kit *");
    first.showPresetMenu();
    EXPECT_EQ (namesIn (first), "Snare");
    EXPECT_EQ (first.presetButton.getButtonText(), "Kit *");
}

TEST (UserPresetsFile, TwoHomesLinkingOnePresetsFileSavingAtOnceKeepEveryPresetReportedSaved)
{
    // Two accounts (two homes) whose presets files are links to one shared file: one lock, beside that file.
    fixtures::TempFolder shared;
    fixtures::TempFolder otherHome;
    fixtures::ScopedTempHome home;
    // The real file, in a folder apart from both homes.
    const auto sharedFile = shared.get().getChildFile ("presets/UserPresets.xml");
    ASSERT_TRUE (sharedFile.getParentDirectory().createDirectory());

    for (const auto& folder : { home.get(), otherHome.get() })
    {
        const auto link = folder.getChildFile (".config/Pendrel/UserPresets.xml");
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        // Each home's presets path is a link with the same absolute target.
        ASSERT_EQ (::symlink (sharedFile.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    constexpr int presetsEach = 40;
    // The child's report goes to the shared folder, and the child runs under otherHome.
    const auto saved = saveInTwoProcesses (presetsEach, shared.get().getChildFile ("child-saved.txt"), otherHome.get());
    ASSERT_EQ (saved.childStatus, 0);

    auto reported = saved.mine;
    reported.addArray (saved.theirs);
    EXPECT_EQ (sorted (presetNamesOnDisk()), sorted (reported));
    // Every save of both went through: each waited for the lock rather than failing.
    EXPECT_EQ (saved.mine.size(), presetsEach);
    EXPECT_EQ (saved.theirs.size(), presetsEach);

    // Both links stay links, and the one lock lies beside the shared file.
    EXPECT_TRUE (presetsFile().isSymbolicLink());
    EXPECT_TRUE (otherHome.get().getChildFile (".config/Pendrel/UserPresets.xml").isSymbolicLink());
    EXPECT_TRUE (sharedFile.getSiblingFile (".UserPresets.xml.lock").existsAsFile());
    EXPECT_FALSE (presetsFile().getSiblingFile (".UserPresets.xml.lock").exists());
}

TEST (UserPresetsFile, AFifoOrADeviceAsThePresetsFileAnswersAtOnceWithMemoryFlat)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File& presets, const juce::File& folder)> make;
    };

    // A FIFO with no writer would keep a read waiting for one, and /dev/zero never ends; each case
    // must still answer.
    const Case cases[] {
        { "a FIFO", [] (const juce::File& presets, const juce::File&)
          { return ::mkfifo (presets.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "a link to /dev/zero", [] (const juce::File& presets, const juce::File&)
          { return ::symlink ("/dev/zero", presets.getFullPathName().toRawUTF8()) == 0; } },
        { "a link to a FIFO", [] (const juce::File& presets, const juce::File& folder)
          {
              const auto fifo = folder.getChildFile ("fifo");
              return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644) == 0
                  && ::symlink (fifo.getFullPathName().toRawUTF8(), presets.getFullPathName().toRawUTF8()) == 0;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh home for each case.
        fixtures::ScopedTempHome home;
        ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (c.make (presetsFile(), home.get()));
        const auto report = home.get().getChildFile ("report.txt");
        fixtures::Gate answered;

        // In a copy of this program, so a save that blocks for good cannot hold the test up.
        fixtures::ForkedChild pendrel ([&]
        {
            RunningEditors running;
            // On Linux ru_maxrss is the peak resident size in kilobytes, so the difference is how
            // far the save raised that peak.
            rusage before {};
            ::getrusage (RUSAGE_SELF, &before);
            const auto saved = running.saveAs (0, "Kit");
            rusage after {};
            ::getrusage (RUSAGE_SELF, &after);
            // Opened as soon as the save returns, before the report is written.
            answered.open();

            juce::StringArray lines;
            lines.add (saved ? "saved" : running[0].flashMessage);
            lines.add (juce::String ((juce::int64) (after.ru_maxrss - before.ru_maxrss)));
            lines.addArray (running.takeBoxes());
            return report.replaceWithText (lines.joinIntoString ("\n")) ? 0 : 1;
        });

        // Waits at most 10 s; a child that never answers is killed so the test ends.
        if (! answered.waitUntilOpen (10000))
        {
            pendrel.kill (SIGKILL);
            FAIL() << "the save did not answer within 10 s";
        }

        ASSERT_EQ (pendrel.wait(), 0);
        juce::StringArray lines;
        lines.addLines (report.loadFileAsString());
        // At least the result, the growth and two boxes: the read refused at start and the failed
        // save.
        ASSERT_GE (lines.size(), 4);
        EXPECT_EQ (lines[0], "PRESETS NOT SAVED");
        // 64 * 1024 kB, so under 64 MB of growth.
        EXPECT_LT (lines[1].getLargeIntValue(), 64 * 1024) << "grew by kB";
        EXPECT_TRUE (lines[2].startsWith ("PRESETS NOT READ: ")) << lines[2];
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("not a regular file")) << lines.joinIntoString ("\n");

        // Left as it was; no backup was made of it.
        struct stat info {};
        ASSERT_EQ (::stat (presetsFile().getFullPathName().toRawUTF8(), &info), 0);
        // The path is still not a regular file: nothing replaced it.
        EXPECT_FALSE (S_ISREG (info.st_mode));
        EXPECT_FALSE (presetsFile().getSiblingFile ("UserPresets.xml.bak").exists());
    }
}

TEST (SettingsNotSaved, APendrelSettingsFileThatCannotBeSavedIsSaidOnceInAMessageBox)
{
    StandaloneEditor rig;
    // Failures recorded earlier in this process are taken first, so the box counted is this
    // file's.
    settingsfiles::takeSaveFailures();
    const auto file = rig.home.get().getChildFile (".config/Pendrel.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // A link into ../drive, a folder that does not exist, so the save finds no folder to write in.
    ASSERT_EQ (::symlink ("../drive/Pendrel.settings", file.getFullPathName().toRawUTF8()), 0);

    {
        settingsfiles::SettingsFile settings (file, settingsfiles::standaloneOptions ("Pendrel"));
        settings.setValue ("windowX", 10);
        EXPECT_FALSE (settings.saveIfChanged());
        // 60 ticks give the editor's timer its chance to raise the failure as a box.
        tick (*rig.editor, 60);
    }

    const auto& boxes = rig.environment.messageBoxes;
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "SETTINGS NOT SAVED");
    EXPECT_EQ (boxes[0].message, "The settings could not be saved to:\n" + file.getFullPathName()
                                     + "\nReason: its folder does not exist (a drive that is not mounted?).\n"
                                       "They are saved again at the next change.");
    EXPECT_TRUE (file.isSymbolicLink());
    // The save neither replaced the link nor created its folder.
    EXPECT_FALSE (rig.home.get().getChildFile ("drive").exists());
}

// A Pendrel quitting while another holds the settings lock past the wait writes nothing there and keeps what it
// changed beside the file; the next start says where, once, in the same kind of box.
TEST (SettingsNotSaved, APendrelQuitUnderAHeldLockKeepsWhatItChangedAndTheNextStartSaysWhere)
{
    StandaloneEditor rig;
    const auto file = rig.home.get().getChildFile (".config/Pendrel.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    {
        settingsfiles::SettingsFile quitting (file, settingsfiles::standaloneOptions ("Pendrel"));
        quitting.keepsUnsavedValuesAside = true;   // as the program sets it
        // windowY is saved while the lock is free.
        quitting.setValue ("windowY", 50);
        ASSERT_TRUE (quitting.saveIfChanged());
        // windowX is changed and left unsaved.
        quitting.setValue ("windowX", 321);

        // The settings lock is held by another holder for the rest of the scope.
        const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (file));
        ASSERT_TRUE (held.isHeld());
        // Saving before closing fails while the lock is held.
        EXPECT_FALSE (quitting.saveBeforeClosing());
    }

    EXPECT_EQ (settingsfiles::readSettings (file).values["windowX"], "") << "written under another's lock";
    settingsfiles::takeSaveFailures();   // the ended program's own, said by no one
    // The boxes this process would raise now stand for the ended program, and are dropped.
    tick (*rig.editor, 60);
    rig.environment.messageBoxes.clear();
    rig.environment.onOpenMessageBoxesRead.clear();   // its boxes closed unread at its end
    rig.environment.openMessageBoxes = 0;

    // Exactly one file kept aside, found by its name pattern.
    const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Pendrel kept *.settings");
    ASSERT_EQ (kept.size(), 1);
    // The position whole, as it is saved.
    EXPECT_EQ (settingsfiles::readSettings (kept[0]).values["windowX"], "321");
    EXPECT_EQ (settingsfiles::readSettings (kept[0]).values["windowY"], "50");

    // A start whose box is not read leaves it to the next (the program ended first: its box closed unread).
    {
        const settingsfiles::SettingsFile next (file, settingsfiles::standaloneOptions ("Pendrel"));
        // Each SettingsFile built here stands for a new start; the ticks let the editor raise what
        // that start finds.
        tick (*rig.editor, 60);
        ASSERT_EQ (rig.environment.messageBoxes.size(), 1u);
        // Reset without closing, as a box left unread.
        rig.environment.onOpenMessageBoxesRead.clear();
        rig.environment.openMessageBoxes = 0;
    }
    const settingsfiles::SettingsFile later (file, settingsfiles::standaloneOptions ("Pendrel"));
    tick (*rig.editor, 60);
    // The box of the later start is now read.
    rig.environment.closeMessageBoxes();
    const settingsfiles::SettingsFile afterItWasRead (file, settingsfiles::standaloneOptions ("Pendrel"));
    tick (*rig.editor, 60);

    const auto& boxes = rig.environment.messageBoxes;
    // Two boxes: one from the start left unread and one from the later start. The start after the
    // box was read says nothing.
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[1].message, boxes[0].message);
    EXPECT_EQ (boxes[0].title, "SETTINGS NOT SAVED");
    EXPECT_EQ (boxes[0].message, "The settings could not be saved to:\n" + file.getFullPathName()
                                     + "\nwhen the program last quit: another program kept the file locked longer than "
                                       "it could wait. What it had changed is kept in:\n" + kept[0].getFullPathName());
}

TEST (UserPresetsFile, ASaveHeldAtItsRenameMakesAnotherWaitOrFailSayingWhy)
{
    fixtures::ScopedTempHome home;

    // Another Pendrel saves while this one is held under the lock for a second: it waits its turn, then adds its
    // preset to the list this one wrote.
    {
        // The child writes its flash message here for the parent to read.
        const auto childReport = home.get().getChildFile ("child-status.txt");
        fixtures::Gate held;
        fixtures::ForkedChild other ([&]
        {
            RunningEditors pendrel;

            if (! held.waitUntilOpen())
                return 2;

            pendrel.saveAs (0, "Theirs");
            return childReport.replaceWithText (pendrel[0].flashMessage) ? 0 : 1;
        });

        RunningEditors pendrel;
        // The hook runs during this save while it holds the lock. It lets the child go, then keeps
        // the lock a second longer.
        Editor::presetsReplaceSeam() = [&held]
        {
            held.open();
            juce::Thread::sleep (1000);
        };

        EXPECT_TRUE (pendrel.saveAs (0, "Mine"));
        // Cleared, so later saves run without the hook.
        Editor::presetsReplaceSeam() = nullptr;
        ASSERT_EQ (other.wait(), 0);
        // The child waited out the second and then saved.
        EXPECT_EQ (childReport.loadFileAsString(), "PRESET SAVED");
        EXPECT_EQ (sorted (presetNamesOnDisk()), "Mine,Theirs");
    }

    // Held past the wait, as by a Pendrel stopped in a debugger: the other change writes nothing and says why.
    RunningEditors pendrels (2);
    auto& refused = pendrels[1];
    auto heldSaves = 0;

    Editor::presetsReplaceSeam() = [&]
    {
        // Once: a save that got past the lock would come here too.
        if (heldSaves++ == 0)
        {
            // Editor 1 saves from inside editor 0's held save. Running in the same thread, its
            // wait for the lock can only run out.
            EXPECT_FALSE (pendrels.saveAs (1, "Refused"));
        }
    };

    EXPECT_TRUE (pendrels.saveAs (0, "Held"));
    Editor::presetsReplaceSeam() = nullptr;
    ASSERT_EQ (heldSaves, 1) << "the refused save reached the write";
    EXPECT_EQ (refused.flashMessage, "PRESETS NOT SAVED");
    const auto& boxes = pendrels.environment.messageBoxes;
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "PRESETS NOT SAVED");
    EXPECT_TRUE (boxes[0].message.contains ("Another Pendrel")) << boxes[0].message;
    EXPECT_EQ (refused.currentPresetName, "DEFAULT");
    // Mine and Theirs from the first part remain, since both parts use one home.
    EXPECT_EQ (sorted (presetNamesOnDisk()), "Held,Mine,Theirs");

    // Nothing is lost: the same save goes through once the lock is free.
    EXPECT_TRUE (pendrels.saveAs (1, "Refused"));
    EXPECT_EQ (sorted (presetNamesOnDisk()), "Held,Mine,Refused,Theirs");
}

TEST (UserPresetsFile, ALockFileThatCannotBeOpenedFailsTheSaveSayingWhy)
{
    fixtures::ScopedTempHome home;
    RunningEditors pendrel;
    ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory());
    const auto lockFile = presetsFile().getSiblingFile (".UserPresets.xml.lock");
    // The lock's path is a link to a file that does not exist.
    ASSERT_EQ (::symlink ("elsewhere", lockFile.getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (pendrel.saveAs (0, "Kit"));
    const auto& boxes = pendrel.environment.messageBoxes;
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "PRESETS NOT SAVED");
    EXPECT_TRUE (boxes[0].message.contains (lockFile.getFullPathName())) << boxes[0].message;
    EXPECT_FALSE (presetsFile().exists());
    // No file was created through the link.
    EXPECT_FALSE (presetsFile().getSiblingFile ("elsewhere").exists());
}

TEST (UserPresetsFile, ALinkedOrPrivatePresetsFileStaysSo)
{
    const auto list = juce::String ("<PENDREL_USER_PRESETS><PRESET name=\"Kit\"><VELMORA_AUTOSAMPLER_STATE/></PRESET></PENDREL_USER_PRESETS>");

    struct Case
    {
        const char* name;
        bool linked;         // ~/.config/Pendrel/UserPresets.xml -> ../../sync/presets.xml
        bool configLinked;   // ~/.config itself a link into another folder, as dotfile managers make it
        int mode;
    };

    for (const auto& c : { Case { "a link to a file kept elsewhere", true, false, 0644 },
                           Case { "a private file", false, false, 0600 },
                           Case { "a link to a private file", true, false, 0600 },
                           Case { "a link climbing out of a linked ~/.config", true, true, 0644 } })
    {
        SCOPED_TRACE (c.name);
        StandaloneEditor rig;
        const auto& home = rig.home.get();

        // The link's ".." climbs from the folder it really lies in: with ~/.config linked, the linked tree. Read
        // as text it would name ~/sync, which is there too and must stay empty.
        if (c.configLinked)
        {
            // Builds the layout dotfile managers make: ~/.config moved to ~/dotfiles/config and
            // replaced by a link to it, plus an empty ~/sync.
            ASSERT_TRUE (home.getChildFile (".config").createDirectory() && home.getChildFile ("dotfiles").createDirectory());
            ASSERT_EQ (::rename (home.getChildFile (".config").getFullPathName().toRawUTF8(),
                                 home.getChildFile ("dotfiles/config").getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::symlink ("dotfiles/config", home.getChildFile (".config").getFullPathName().toRawUTF8()), 0);
            ASSERT_TRUE (home.getChildFile ("sync").createDirectory());
        }

        // With ~/.config linked, the link sits two levels under ~/dotfiles, so its ../../sync
        // resolves to ~/dotfiles/sync.
        const auto kept = home.getChildFile (c.configLinked ? "dotfiles/sync/presets.xml" : "sync/presets.xml");
        const auto target = c.linked ? kept : presetsFile();
        ASSERT_TRUE (target.getParentDirectory().createDirectory() && presetsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText (list));
        // The mode is set on the real file, and the save must keep it.
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);

        if (c.linked)
        {
            // Relative, so it is resolved from the folder the link really lies in.
            ASSERT_EQ (::symlink ("../../sync/presets.xml", presetsFile().getFullPathName().toRawUTF8()), 0);
        }

        rig.editor->readUserPresets();
        ASSERT_EQ (rig.editor->userPresets.size(), 1u);
        rig.editor->showSavePresetAsDialog();
        rig.editor->presetNameDialog->textEditor.setText ("Room");
        rig.editor->presetNameDialog->okButton.onClick();
        rig.environment.runPostedWork();
        EXPECT_EQ (rig.editor->flashMessage, "PRESET SAVED");

        EXPECT_EQ (presetsFile().isSymbolicLink(), c.linked);
        ASSERT_NE (juce::parseXML (target), nullptr);
        // Kit and the new Room.
        EXPECT_EQ (juce::parseXML (target)->getNumChildElements(), 2);

        struct stat info {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared.
        EXPECT_EQ (info.st_mode & 07777, (mode_t) c.mode);
        // The lock lies beside the file the save replaced, where every link to it finds it.
        EXPECT_EQ (filesBesidePresets(), c.linked ? "UserPresets.xml" : lockAndList) << "a temporary file was left";
        // The real file's folder holds just the file and its lock.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
            << "a temporary file was left";
        EXPECT_TRUE (target.getSiblingFile ("." + target.getFileName() + ".lock").existsAsFile());

        if (c.configLinked)
        {
            // ~/sync must stay empty: the save followed the link from where it really lies.
            EXPECT_EQ (home.getChildFile ("sync").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "written where the link's text points when read as text";
        }

        // The next start offers what was saved.
        rig.editor->readUserPresets();
        EXPECT_EQ (rig.editor->userPresets.size(), 2u);
    }
}

TEST (UserPresetsMarker, SettingsAndDeviceChangesMarkThePresetWithin30TicksTakesDoNot)
{
    ApplicationWithEditor shell ({ makeFakeDevice ("Interface A", 4), makeFakeDevice ("Interface B", 8) });
    auto& editor = *shell.editor;
    auto& processor = captureProcessor();
    auto& deviceManager = shell.deviceManager();

    // Kit holds the current state and setup, so loading it changes nothing and the button starts
    // unmarked.
    editor.userPresets.push_back (makePreset ("Kit", processor.createStateXml()->toString()));
    editor.userPresets.back().audioSetupXml = editor.createCurrentAudioSetupXml();

    const auto originalSize = deviceManager.getAudioDeviceSetup().bufferSize;
    // A buffer size that surely differs from the current one.
    const auto otherSize = originalSize == 128 ? 256 : 128;

    auto changeBufferSize = [&] (int size)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.bufferSize = size;
        ASSERT_TRUE (deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    };

    struct Case
    {
        const char* name;
        std::function<void()> change, undo;
        bool marks;
    };

    const Case cases[] {
        { "slot input", [&] { processor.setCaptureSlotInput (0, 3, false); },
                        [&] { processor.setCaptureSlotInput (0, 0, false); }, true },
        { "matrix size", [&] { processor.setMatrixDimensions (6, 5); }, [&] { processor.setMatrixDimensions (12, 5); }, true },
        { "UI scale", [&] { editor.applyUiScalePreset (Editor::scale150, true); },
                      [&] { editor.applyUiScalePreset (Editor::scale100, true); }, true },
        { "buffer size", [&] { changeBufferSize (otherSize); }, [&] { changeBufferSize (originalSize); }, true },
        { "output mute", [&] { processor.outputMuted.store (true); }, [&] { processor.outputMuted.store (false); }, true },
        { "a take", [&] { capturetest::addTake (processor, 0.3f, 0.1f, 0); }, [&] { processor.clearSamples(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Loaded again each round, which retakes the baseline and clears any marker left over.
        editor.loadUserPreset (0);
        ASSERT_EQ (editor.presetButton.getButtonText(), "Kit");
        ASSERT_EQ (editor.presetFallbackDialog, nullptr);

        c.change();
        tick (editor, 30);
        EXPECT_EQ (editor.presetButton.getButtonText(), c.marks ? "Kit *" : "Kit");

        // Once undone, the marker goes again: the check compares with the baseline rather than
        // latching.
        c.undo();
        tick (editor, 30);
        EXPECT_EQ (editor.presetButton.getButtonText(), "Kit");
        EXPECT_FALSE (editor.presetModified);
    }
}

TEST (UserPresetsMarker, TheCheckRunsOnEvery30thTickOnly)
{
    StandaloneEditor rig;
    auto& editor = *rig.editor;

    rig.processor->setMatrixDimensions (3, 3);
    tick (editor, 29);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT");
    tick (editor, 1);
    EXPECT_EQ (editor.presetButton.getButtonText(), "DEFAULT *");
    // The counter restarts at 0 after each check.
    EXPECT_EQ (editor.presetCheckTicks, 0);

}

TEST (UserPresetsMarker, OutsideTheStandaloneApplicationThereIsNoCheck)
{
    fixtures::ScopedTempHome home;
    Processor plain;
    Editor plainEditor (plain);
    // Without the standalone wrapper the editor runs no check, however many ticks pass.
    plain.setMatrixDimensions (3, 3);
    tick (plainEditor, 60);
    EXPECT_FALSE (plainEditor.presetModified);
}

TEST (UserPresetsFile, EveryCharacterInAPresetOrSlotNameReadsBackAsSaved)
{
    std::vector<juce::String> names;
    // Every control character from 1 to 0x1f, between two letters; tab, line feed and carriage
    // return are among them.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        names.push_back (fixtures::textOf ({ 'K', c, 'x' }));
    // Values XML 1.0 excludes as characters, such as 0xfffe, 0xffff and the surrogate 0xd800, and
    // some beyond 16 bits.
    for (const juce::juce_wchar c : { 0xfffe, 0xffff, 0xfdd0, 0xd800, 0x1f941, 0x10ffff, 0xe0001 })
        names.push_back (fixtures::textOf ({ 'K', c, 'x' }));

    StandaloneEditor rig;
    auto& editor = *rig.editor;
    Processor processor;

    for (size_t i = 0; i < names.size(); ++i)
    {
        // The slot used changes with i modulo the slot count, so each slot's name carries several
        // of the characters in turn.
        processor.captureSlots[i % Processor::numCaptureSlots].name = "Slot " + names[i];
        auto setup = std::make_unique<juce::XmlElement> ("AUDIO_SETUP");
        setup->setAttribute ("inputDevice", "In " + names[i]);
        // One save per name, each appending a preset; a failure prints presetsSaveProblem.
        ASSERT_EQ (editor.saveUserPresets ([&] (juce::XmlElement& presets)
                                           { Editor::putPreset (presets, names[i], processor.createStateXml(), std::move (setup), false); return juce::String(); }),
                   Editor::PresetsSaveResult::saved)
            << editor.presetsSaveProblem;
    }

    // Read again as the next start does.
    editor.readUserPresets();
    EXPECT_TRUE (rig.environment.messageBoxes.empty());
    ASSERT_EQ (editor.userPresets.size(), names.size());

    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& preset = editor.userPresets[i];
        EXPECT_EQ (preset.name, names[i]);
        ASSERT_NE (preset.audioSetupXml, nullptr);
        EXPECT_EQ (preset.audioSetupXml->getStringAttribute ("inputDevice"), "In " + names[i]);
        const auto* slots = preset.stateXml->getChildByName ("SLOTS");
        ASSERT_NE (slots, nullptr);
        // Preset i's state was taken when slot i modulo the slot count held this round's name.
        EXPECT_EQ (slots->getChildElement ((int) (i % Processor::numCaptureSlots))->getStringAttribute ("name"), "Slot " + names[i]);
    }

    // An earlier version's file: JUCE's writer wrote ESC in a slot name as "&#27;".
    juce::XmlElement earlier ("PENDREL_USER_PRESETS");
    auto* entry = earlier.createNewChildElement ("PRESET");
    entry->setAttribute ("name", fixtures::textOf ({ 'E', 0x1b }));
    processor.captureSlots[0].name = fixtures::textOf ({ 'S', 0x1b, '[', '0', 'm' });
    entry->addChildElement (processor.createStateXml().release());
    // Checks that the written text really holds the numeric escape.
    ASSERT_TRUE (earlier.toString().contains ("&#27;"));
    writePresetsFile (earlier.toString());
    editor.readUserPresets();
    EXPECT_TRUE (rig.environment.messageBoxes.empty());
    ASSERT_EQ (editor.userPresets.size(), 1u);
    EXPECT_EQ (editor.userPresets[0].name, fixtures::textOf ({ 'E', 0x1b }));
    // The slot name reads back with its ESC and the text after it intact.
    EXPECT_EQ (editor.userPresets[0].stateXml->getChildByName ("SLOTS")->getChildElement (0)->getStringAttribute ("name"), processor.captureSlots[0].name);
}

TEST (UserPresetsFile, ALaterVersionsAttributeOrChildReadsWithTheKnownValuesAndIsKept)
{
    Processor processor;
    processor.captureSlots[1].name = "Snare";
    auto preset = std::make_unique<juce::XmlElement> ("PRESET");
    preset->setAttribute ("name", "Kit");
    preset->addChildElement (processor.createStateXml().release());
    auto* setup = preset->createNewChildElement ("AUDIO_SETUP");
    setup->setAttribute ("inputDevice", "Card");
    setup->createNewChildElement ("INPUT_CHANNELS")->createNewChildElement ("CHANNEL")->setAttribute ("index", 3);

    // Each of the seven tags in turn, once with a later attribute and once with a later child.
    for (const auto* tag : { "PRESET", "VELMORA_AUTOSAMPLER_STATE", "SLOTS", "SLOT", "AUDIO_SETUP", "INPUT_CHANNELS", "CHANNEL" })
    {
        for (const auto child : { false, true })
        {
            SCOPED_TRACE (juce::String (child ? "a child under " : "an attribute on ") + tag);
            juce::XmlElement list ("PENDREL_USER_PRESETS");
            // A fresh copy of the preset each round, so only one element carries the later part.
            auto* entry = new juce::XmlElement (*preset);
            list.addChildElement (entry);

            auto* state = entry->getChildByName ("VELMORA_AUTOSAMPLER_STATE");
            auto* audio = entry->getChildByName ("AUDIO_SETUP");
            // Maps each tag to its element in this copy; SLOT is the second slot, the one named
            // Snare.
            const std::map<juce::String, juce::XmlElement*> elements {
                { "PRESET", entry }, { "VELMORA_AUTOSAMPLER_STATE", state }, { "SLOTS", state->getChildByName ("SLOTS") },
                { "SLOT", state->getChildByName ("SLOTS")->getChildElement (1) }, { "AUDIO_SETUP", audio },
                { "INPUT_CHANNELS", audio->getChildByName ("INPUT_CHANNELS") },
                { "CHANNEL", audio->getChildByName ("INPUT_CHANNELS")->getChildElement (0) },
            };
            auto* element = elements.at (tag);
            ASSERT_TRUE (element->hasTagName (tag));

            if (child)
                element->createNewChildElement ("LATER")->setAttribute ("x", "1");
            else
                element->setAttribute ("later", "1");

            StandaloneEditor rig (list.toString());
            auto& editor = *rig.editor;
            EXPECT_TRUE (rig.environment.messageBoxes.empty());
            ASSERT_EQ (editor.userPresets.size(), 1u);
            // The known values still read: the second slot's name and the input device.
            EXPECT_EQ (editor.userPresets[0].stateXml->getChildByName ("SLOTS")->getChildElement (1)->getStringAttribute ("name"), "Snare");
            ASSERT_NE (editor.userPresets[0].audioSetupXml, nullptr);
            EXPECT_EQ (editor.userPresets[0].audioSetupXml->getStringAttribute ("inputDevice"), "Card");

            // Saved again, the later version's part stays.
            ASSERT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::renamePreset (presets, "Kit", "Kit 2"); }),
                       Editor::PresetsSaveResult::saved);
            // The rename rewrote the very entry that carries the later part.
            EXPECT_TRUE (presetsFile().loadFileAsString().contains (child ? "<LATER x=\"1\"/>" : "later=\"1\""));
        }
    }
}

TEST (UserPresetsFile, AnEarlierVersionsFileOfMorePresetsThanASaveKeepsIsReadWhole)
{
    Processor processor;
    juce::XmlElement list ("PENDREL_USER_PRESETS");
    const auto state = processor.createStateXml();
    std::vector<juce::XmlElement*> entries;
    // <= gives maxUserPresets + 1 entries, one past the cap.
    for (int i = 0; i <= Editor::maxUserPresets; ++i)
    {
        auto* entry = new juce::XmlElement ("PRESET");
        entry->setAttribute ("name", "P" + juce::String (i));
        entry->addChildElement (new juce::XmlElement (*state));
        entries.push_back (entry);
    }
    // Prepending in reverse leaves the entries in order, P0 upward.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        list.prependChildElement (*e);

    StandaloneEditor rig (list.toString());
    auto& editor = *rig.editor;
    EXPECT_TRUE (rig.environment.messageBoxes.empty());
    // A file over the cap is read whole, with no box.
    ASSERT_EQ ((int) editor.userPresets.size(), Editor::maxUserPresets + 1);

    // A preset added past the cap: the save says why and writes nothing.
    const auto add = [&] { return editor.saveUserPresets ([&] (juce::XmlElement& presets) { Editor::putPreset (presets, "New", processor.createStateXml(), nullptr, false); return juce::String(); }); };
    const auto before = presetsFile().loadFileAsString();
    // A new preset would raise the count further, so it is refused and the file left untouched.
    EXPECT_EQ (add(), Editor::PresetsSaveResult::failed);
    EXPECT_TRUE (editor.presetsSaveProblem.contains ("At most 10000 presets are kept: delete one to save another.")) << editor.presetsSaveProblem;
    EXPECT_EQ (presetsFile().loadFileAsString(), before);

    // A rename or a preset saved over keeps the count and saves; a deletion too, and then there is room for none.
    EXPECT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::renamePreset (presets, "P5", "Five"); }), Editor::PresetsSaveResult::saved);
    EXPECT_EQ (editor.saveUserPresets ([&] (juce::XmlElement& presets) { Editor::putPreset (presets, "P7", processor.createStateXml(), nullptr, false); return juce::String(); }),
               Editor::PresetsSaveResult::saved);
    EXPECT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::removePreset (presets, "P0"); }), Editor::PresetsSaveResult::saved);
    // The deletion brings the count down to the cap, where a new preset still does not fit.
    EXPECT_EQ ((int) editor.userPresets.size(), Editor::maxUserPresets);
    EXPECT_EQ (add(), Editor::PresetsSaveResult::failed);
    EXPECT_EQ (editor.saveUserPresets ([] (juce::XmlElement& presets) { return Editor::removePreset (presets, "P1"); }), Editor::PresetsSaveResult::saved);
    // One more deletion makes room for exactly one.
    EXPECT_EQ (add(), Editor::PresetsSaveResult::saved);
}

TEST (UserPresetsFile, ALaterVersionsPartsInsideAPresetSurviveEveryChangeOfTheList)
{
    // The application on a fake interface, so the preset's setup carries input channels.
    FakeEditorEnvironment environment;
    ApplicationWithEditor shell ({ makeFakeDevice ("Interface A", 4) });
    auto& editor = *shell.editor;
    auto& processor = captureProcessor();
    // A stereo slot, so the device opens input channels and the setup lists them.
    processor.setCaptureSlotInput (1, 2, true);
    editor.applyCurrentSlotInputsToAudioDevice();

    // A later version's attribute and child at every level of a preset, named as that version might.
    const std::map<juce::String, juce::String> laterAttribute {
        { "PRESET", "colour" }, { "VELMORA_AUTOSAMPLER_STATE", "tailMs" }, { "SLOTS", "layout" }, { "SLOT", "pan" },
        { "AUDIO_SETUP", "inputGainDb" }, { "INPUT_CHANNELS", "order" }, { "CHANNEL", "trimDb" },
    };

    // Children are visited before the LATER_ child is added, so the added child gets no later
    // parts of its own.
    std::function<void (juce::XmlElement&)> addLaterParts = [&] (juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
            addLaterParts (*child);

        element.setAttribute (laterAttribute.at (element.getTagName()), "7");
        element.createNewChildElement ("LATER_" + element.getTagName())->setAttribute ("v", "1");
    };

    const auto laterPreset = [&] (const juce::String& name)
    {
        auto* preset = new juce::XmlElement ("PRESET");
        preset->setAttribute ("name", name);
        preset->addChildElement (processor.createStateXml().release());
        preset->addChildElement (editor.createCurrentAudioSetupXml().release());
        EXPECT_NE (preset->getChildByName ("AUDIO_SETUP")->getChildByName ("INPUT_CHANNELS"), nullptr);
        addLaterParts (*preset);
        return preset;
    };

    // Every later part of the preset `name` in the file, and the value of its state's `columns`.
    const auto expectEveryLaterPart = [&] (const juce::String& name, int columns)
    {
        const auto saved = juce::parseXML (presetsFile());
        ASSERT_NE (saved, nullptr);
        // The last PRESET of that name, if there are several.
        const juce::XmlElement* preset = nullptr;
        for (const auto* entry : saved->getChildWithTagNameIterator ("PRESET"))
            if (entry->getStringAttribute ("name") == name)
                preset = entry;
        ASSERT_NE (preset, nullptr) << name;

        int levels = 0;
        std::function<void (const juce::XmlElement&)> check = [&] (const juce::XmlElement& element)
        {
            const auto tag = element.getTagName();
            // The added later parts are not checked themselves.
            if (tag.startsWith ("LATER_"))
                return;

            ++levels;
            SCOPED_TRACE (tag);
            EXPECT_EQ (element.getStringAttribute (laterAttribute.at (tag)), "7");
            EXPECT_NE (element.getChildByName ("LATER_" + tag), nullptr);

            for (const auto* child : element.getChildIterator())
                check (*child);
        };
        check (*preset);

        // Preset, state, slots, five slots, setup, channels, and channels 0 to 3 (slot 2 is stereo on 3-4).
        EXPECT_EQ (levels, 1 + 1 + 1 + 5 + 1 + 1 + 4);
        EXPECT_EQ (preset->getChildByName ("VELMORA_AUTOSAMPLER_STATE")->getIntAttribute ("columns"), columns);
    };

    auto runDialog = [&] (const juce::String& text)
    {
        editor.presetNameDialog->textEditor.setText (text);
        editor.presetNameDialog->okButton.onClick();
        environment.runPostedWork();
    };

    struct Change
    {
        const char* name;
        std::function<void()> action;
        const char* kit;     // the name the later preset "Kit" has afterwards
        int columns;         // its state's columns afterwards: 12 as written, 7 when saved again
        const char* other;   // the name the later preset "Other" has afterwards, null when deleted
    };

    // Kit keeps 12 columns unless it is the preset written again; then it takes the 7 set before
    // the change.
    const Change changes[] {
        { "Save As a new preset", [&] { editor.currentPresetName = "DEFAULT"; editor.showSavePresetAsDialog(); runDialog ("New"); }, "Kit", 12, "Other" },
        { "Rename another preset", [&] { editor.currentPresetName = "Other"; editor.showRenamePresetDialog(); runDialog ("Other 2"); }, "Kit", 12, "Other 2" },
        { "Rename it", [&] { editor.currentPresetName = "Kit"; editor.showRenamePresetDialog(); runDialog ("Kit 2"); }, "Kit 2", 12, "Other" },
        { "Delete another preset", [&] { editor.currentPresetName = "Other"; editor.deleteCurrentPreset();
                                         editor.presetConfirmDialog->button1.onClick(); environment.runPostedWork(); }, "Kit", 12, nullptr },
        { "Save Preset over it in force", [&] { editor.currentPresetName = "Kit"; editor.saveCurrentPreset(); }, "Kit", 7, "Other" },
        { "Save As over it in other letter case", [&] { editor.currentPresetName = "Kit"; editor.showSavePresetAsDialog(); runDialog ("KIT"); }, "KIT", 7, "Other" },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        processor.setMatrixDimensions (12, 5);

        juce::XmlElement list ("PENDREL_USER_PRESETS");
        list.addChildElement (laterPreset ("Kit"));
        list.addChildElement (laterPreset ("Other"));
        writePresetsFile (list.toString());
        // Reads the file just written; the check below expects both presets from it.
        editor.followUserPresetsFile();
        ASSERT_EQ (editor.userPresets.size(), 2u);

        // What is saved now differs from the file in a known value.
        processor.setMatrixDimensions (7, 5);
        change.action();
        // The streamed message is built only when the expectation fails, so back() is never called
        // on an empty list.
        EXPECT_TRUE (environment.messageBoxes.empty()) << environment.messageBoxes.back().message;
        environment.messageBoxes.clear();

        expectEveryLaterPart (change.kit, change.columns);
        // Other, when it survives, was never written again, so it keeps 12 columns.
        if (change.other != nullptr)
            expectEveryLaterPart (change.other, 12);
    }
}
