#include "SettingsFiles.h"
#include "CraftedXml.h"
#include "AudioFixtures.h"
#include "MessageQueue.h"
#include "FileSizeLimit.h"
#include "ForkedChild.h"
#include "FullDisk.h"
#include "NoFileLocks.h"
#include "TextOf.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String propertiesWith (const juce::String& values)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    }

    // A device setup as JUCE's AudioDeviceManager writes it, with every attribute and MIDI inputs.
    std::unique_ptr<juce::XmlElement> deviceSetup()
    {
        auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        xml->setAttribute ("deviceType", "ALSA");
        xml->setAttribute ("audioOutputDeviceName", juce::String (juce::CharPointer_UTF8 ("Card & \xd0\x96 \"Co\"")));
        xml->setAttribute ("audioInputDeviceName", "In <1>");
        xml->setAttribute ("audioDeviceRate", 48000.0);
        xml->setAttribute ("audioDeviceBufferSize", 256);
        xml->setAttribute ("audioDeviceInChans", "101");
        xml->setAttribute ("audioDeviceOutChans", "11");
        xml->setAttribute ("defaultMidiOutput", "Out");
        xml->setAttribute ("defaultMidiOutputDevice", "hw:2");

        for (const auto* name : { "Keys", "Pads" })
        {
            auto* input = xml->createNewChildElement ("MIDIINPUT");
            input->setAttribute ("name", name);
            input->setAttribute ("identifier", juce::String ("id-") + name);
        }

        return xml;
    }

    // Values of every kind the programs keep: numbers, a device setup, paths outside ASCII joined by new lines, a
    // plugin state in base64, an empty value, and a setup JUCE stores as empty when there is none.
    void setTypicalValues (juce::PropertySet& settings, bool withSetup = true)
    {
        settings.setValue ("uiScalePreset", 2);
        settings.setValue ("sampleBrowserFavoriteFolders",
                           juce::String (juce::CharPointer_UTF8 ("/home/u/\xd0\x96\xd0\xb8\xd0\xb2/kits\n/tmp/a&b <c>")));
        settings.setValue ("filterState", juce::Base64::toBase64 ("a plug-in state"));
        settings.setValue ("windowX", -40);
        settings.setValue ("lastStateFile", "");
        settings.setValue ("shouldMuteInput", true);

        if (withSetup)
            settings.setValue ("audioSetup", deviceSetup().get());
        else
            settings.setValue ("audioSetup", (const juce::XmlElement*) nullptr);
    }

    // A settings file as JUCE's own PropertiesFile wrote it (earlier versions of the programs).
    void writeAsJuceDoes (const juce::File& file, bool withSetup = true)
    {
        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        setTypicalValues (settings, withSetup);
        ASSERT_TRUE (settings.save());
    }

    juce::StringPairArray readByJuce (const juce::File& file)
    {
        return juce::PropertiesFile (file, juce::PropertiesFile::Options()).getAllProperties();
    }

    void expectSameValues (const juce::StringPairArray& actual, const juce::StringPairArray& expected)
    {
        EXPECT_EQ (actual.getAllKeys(), expected.getAllKeys());
        EXPECT_EQ (actual.getAllValues(), expected.getAllValues());
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::PropertiesFile::Options savedAfter (int milliseconds)
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = milliseconds;
        return options;
    }

    class SettingsFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            settingsfiles::takeRefusedFiles();
            settingsfiles::takeSaveFailures();
        }

        fixtures::ScopedTempHome home;
        const juce::File file = home.get().getChildFile (".config/Tool.settings");
    };
}

TEST_F (SettingsFiles, WhatTheReaderRefusesIsSetAsideAndToldOnce)
{
    static const char binaryMagic[] = "PROP\xff\xff\xff\x7f";
    static const char notUtf8[] = "<PROPERTIES><VALUE name=\"a\" val=\"\xc3\"/></PROPERTIES>";
    const auto rawLetters = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xd0\x96")), 200000);

    std::vector<craftedxml::settings::CraftedFile> cases {
        { "nested 100,000 deep", propertiesWith ("<VALUE name=\"x\">" + craftedxml::nested (100000) + "</VALUE>") },
        { "comments that open on \"<!-->\"", propertiesWith (craftedxml::commentRounds (2000, "<!-->", "-->")) },
        { "a device setup nested deep inside a value's text",
          propertiesWith ("<VALUE name=\"audioSetup\" val=\"" + craftedxml::entities ("&lt;a&gt;", 100000) + "\"/>") },
        { "a device setup with a later version's attribute of 200,000 letters",
          propertiesWith ("<VALUE name=\"audioSetup\"><DEVICESETUP n=\"" + rawLetters + "\"/></VALUE>") },
        { "a device setup's name of 200,000 letters",
          propertiesWith ("<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"" + rawLetters + "\"/></VALUE>") },
        { "another element as the device setup", propertiesWith ("<VALUE name=\"audioSetup\"><OTHER/></VALUE>") },
        { "a device setup as text that is no device setup", propertiesWith ("<VALUE name=\"audioSetup\" val=\"&lt;OTHER/&gt;\"/>") },
        { "two device setups in one value",
          propertiesWith ("<VALUE name=\"audioSetup\"><DEVICESETUP/><DEVICESETUP/></VALUE>") },
        { "a device setup under a key that holds no XML", propertiesWith ("<VALUE name=\"windowX\"><DEVICESETUP/></VALUE>") },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY e \"1\">]><PROPERTIES><VALUE name=\"a\" val=\"&e;\"/></PROPERTIES>" },
        { "JUCE's binary form, which this program never writes", juce::String (binaryMagic, sizeof (binaryMagic) - 1) },
        { "another root", "<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>" },
        { "not XML", "uiScalePreset=2" },
        { "larger than any settings file",
          propertiesWith ("<VALUE name=\"a\" val=\"" + juce::String::repeatedString ("x", (int) settingsfiles::fileSchema().limits.maxBytes) + "\"/>") },
    };

    for (const auto& crafted : craftedxml::settings::craftedFiles())
        cases.push_back (crafted);

    for (const auto& hostile : craftedxml::hostileTexts ("PROPERTIES"))
        cases.push_back ({ hostile.name, hostile.text });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& old : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bak"))
            old.deleteFile();

        ASSERT_TRUE (c.makeAt (file));

        // A look-alike of the backup's name is the user's own: it stays as it is.
        ASSERT_TRUE (file.getSiblingFile ("Tool.settings.bak").replaceWithText ("the user's own"));
        const auto read = settingsfiles::readSettings (file);
        EXPECT_EQ (file.getSiblingFile ("Tool.settings.bak").loadFileAsString(), "the user's own");

        // Set aside whole, told once; the program starts from its defaults and may save them.
        EXPECT_EQ (read.values.size(), 0);
        EXPECT_TRUE (read.saveable);
        const auto refused = settingsfiles::takeRefusedFiles();
        ASSERT_EQ (refused.size(), 1u);
        EXPECT_EQ (refused[0].file, file);
        EXPECT_EQ (refused[0].backup, file.getSiblingFile ("Tool.settings(2).bak"));
        EXPECT_TRUE (c.isKeptAs (refused[0].backup));
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
    }

    // Not UTF-8, written as bytes.
    ASSERT_TRUE (file.replaceWithData (notUtf8, sizeof (notUtf8) - 1));
    EXPECT_EQ (settingsfiles::readSettings (file).values.size(), 0);
    EXPECT_EQ (settingsfiles::takeRefusedFiles().size(), 1u);
    EXPECT_FALSE (file.exists());
}

TEST_F (SettingsFiles, FilesJuceWroteReadAsJuceReadThem)
{
    struct Case
    {
        const char* name;
        std::function<void()> write;
    };

    const auto text = [this] (const juce::String& content) { return [this, content] { ASSERT_TRUE (file.replaceWithText (content)); }; };

    const Case cases[] {
        { "with a device setup", [this] { writeAsJuceDoes (file); } },
        { "with no device setup", [this] { writeAsJuceDoes (file, false); } },
        { "a device setup as text", text (propertiesWith ("<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP deviceType=&quot;ALSA&quot;/&gt;\"/>")) },
        { "entries without a name, twice the same name, keys of others",
          text (propertiesWith ("<VALUE val=\"1\"/><VALUE name=\"\" val=\"2\"/><VALUE name=\"a\" val=\"3\"/>"
                                "<VALUE name=\"someoneElse\" val=\"kept\"/><VALUE name=\"a\" val=\"4\"/>")) },
        { "a comment after the values", text (propertiesWith ("<VALUE name=\"a\" val=\"1\"/>") + "<!-- the user's -->\n") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        c.write();

        const auto read = settingsfiles::readSettings (file);
        EXPECT_TRUE (read.saveable);
        EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
        expectSameValues (read.values, readByJuce (file));
    }

    // What JUCE's parser takes minutes over, read at once.
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"a\" val=\"" + craftedxml::entities ("&lt;", 400000) + "\"/>")));
    EXPECT_EQ (settingsfiles::readSettings (file).values["a"], juce::String::repeatedString ("<", 400000));

    // No file, an empty file: nothing, and nothing to tell.
    for (const auto empty : { false, true })
    {
        file.deleteFile();
        if (empty)
            ASSERT_TRUE (file.create());

        const auto read = settingsfiles::readSettings (file);
        EXPECT_EQ (read.values.size(), 0);
        EXPECT_TRUE (read.saveable);
        EXPECT_EQ (file.existsAsFile(), empty);
        EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
    }
}

TEST_F (SettingsFiles, ProgramsWriteJucesOwnFormatAndReadItBackUnchanged)
{
    for (const auto withSetup : { true, false })
    {
        SCOPED_TRACE (withSetup ? "with a device setup" : "with no device setup");
        writeAsJuceDoes (file, withSetup);
        const auto writtenByJuce = bytesOf (file);

        juce::PropertySet values (false);
        setTypicalValues (values, withSetup);
        EXPECT_EQ (settingsfiles::formatSettings (values.getAllProperties()), writtenByJuce);

        // What the program reads from its own file, it writes back byte for byte; JUCE reads it as its own.
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (settingsfiles::writeSettings (file, values.getAllProperties()));
        EXPECT_EQ (bytesOf (file), writtenByJuce);

        const auto read = settingsfiles::readSettings (file);
        expectSameValues (read.values, values.getAllProperties());
        EXPECT_EQ (settingsfiles::formatSettings (read.values), writtenByJuce);
        expectSameValues (readByJuce (file), values.getAllProperties());
    }
}

TEST_F (SettingsFiles, ALaterVersionsEntriesArePassedOverAndTheRestRead)
{
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"a\" val=\"1\" later=\"x\"/>"
                                                       "<VALUE name=\"laterXml\"><LATER x=\"1\"><deeper/></LATER></VALUE>"
                                                       "<LATER name=\"b\" val=\"2\"/>"
                                                       "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"ALSA\" later=\"1\"><LATER/></DEVICESETUP></VALUE>")));
    const auto read = settingsfiles::readSettings (file);
    EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
    EXPECT_EQ (read.values["a"], "1");
    EXPECT_FALSE (read.values.containsKey ("laterXml"));
    EXPECT_FALSE (read.values.containsKey ("b"));
    const auto setup = juce::parseXML (read.values["audioSetup"]);
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
}

TEST_F (SettingsFiles, EveryCharacterOfAValueReadsBackAsWritten)
{
    const struct { const char* name; juce::String value; } cases[] {
        { "a C0 control", fixtures::textOf ({ '/', 'a', 1, 'b' }) },
        { "escape", fixtures::textOf ({ '/', 'k', 0x1b, 'i', 't' }) },
        { "U+FFFE and U+FFFF", fixtures::textOf ({ 0xfffe, '/', 0xffff }) },
        { "the writer's escape lead", fixtures::textOf ({ xmlwriter::escapeLead, '0', '0', '0', '1' }) },
        { "every plane", fixtures::textOf ({ 0xe9, 0x2014, 0x1f941, 0x20000, 0xe0001, 0x10ffff, '\t', '\n', '\r' }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The device setup as JUCE's device manager hands it over: text of its element, the character as a reference.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", c.value);
        setup.setAttribute ("later", "a later version's");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", c.value);
        const auto setupText = setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        juce::StringPairArray values (false);
        values.set ("audioSetup", setupText);
        values.set ("folders", c.value + "\n/c");
        values.set ("key" + c.value, "1");

        ASSERT_TRUE (file.deleteFile() || ! file.exists());
        ASSERT_TRUE (settingsfiles::writeSettings (file, values));
        const auto read = settingsfiles::readSettings (file);
        EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
        EXPECT_EQ (read.values["folders"], c.value + "\n/c");
        EXPECT_EQ (read.values["key" + c.value], "1");
        EXPECT_EQ (read.values["audioSetup"], setupText);

        // JUCE reads the device setup it is handed as the one it wrote.
        const auto xml = juce::parseXML (read.values["audioSetup"]);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), c.value);

        // Saved again unchanged, byte for byte.
        EXPECT_EQ (settingsfiles::formatSettings (read.values), bytesOf (file));
    }
}

TEST_F (SettingsFiles, XmlValuesReachJuceAsTextOfTheCheckedElement)
{
    writeAsJuceDoes (file);
    settingsfiles::SettingsFile settings (file, juce::PropertiesFile::Options());
    EXPECT_EQ (settings.getFile(), juce::File());
    EXPECT_EQ (settings.getSettingsFile(), file);

    const auto setup = deviceSetup();
    EXPECT_EQ (settings.getValue ("audioSetup"), setup->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    const auto xml = settings.getXmlValue ("audioSetup");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (setup.get(), false));
    EXPECT_EQ (settings.getIntValue ("uiScalePreset"), 2);

    EXPECT_NE (settingsfiles::readXmlValue ("audioSetup", settings.getValue ("audioSetup")), nullptr);
    EXPECT_EQ (settingsfiles::readXmlValue ("audioSetup", "<DEVICESETUP><?x?>y</DEVICESETUP>"), nullptr);
    EXPECT_EQ (settingsfiles::readXmlValue ("windowX", "<DEVICESETUP/>"), nullptr);
}

TEST_F (SettingsFiles, ChangesAreSavedAfterTheDelayAndWhatIsPendingWhenTheSettingsGo)
{
    // Read values are no change: the file is not written again.
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"a\" val=\"1\"/>") + "<!-- untouched -->"));
    {
        settingsfiles::SettingsFile settings (file, savedAfter (0));
        settings.setValue ("a", 1);
    }
    EXPECT_TRUE (file.loadFileAsString().contains ("untouched"));

    // At once.
    {
        settingsfiles::SettingsFile settings (file, savedAfter (0));
        settings.setValue ("a", 2);
        EXPECT_EQ (readByJuce (file)["a"], "2");
    }

    // After the delay, on the message thread.
    {
        settingsfiles::SettingsFile settings (file, savedAfter (50));
        settings.setValue ("a", 3);
        EXPECT_EQ (readByJuce (file)["a"], "2");
        EXPECT_TRUE (messagequeue::runUntil ([&] { return readByJuce (file)["a"] == "3"; }));
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    // Never by itself: when asked, and when the settings go.
    {
        settingsfiles::SettingsFile settings (file, savedAfter (-1));
        settings.setValue ("a", 4);
        messagequeue::runPendingMessages();
        EXPECT_EQ (readByJuce (file)["a"], "3");
        EXPECT_TRUE (settings.saveIfChanged());
        EXPECT_EQ (readByJuce (file)["a"], "4");

        settings.setValue ("a", 5);
    }
    EXPECT_EQ (readByJuce (file)["a"], "5");

    // A file made anew, in a folder made for it.
    const auto fresh = home.get().getChildFile ("new/Tool.settings");
    {
        settingsfiles::SettingsFile settings (fresh, savedAfter (-1));
        settings.setValue ("a", 6);
    }
    EXPECT_EQ (readByJuce (fresh)["a"], "6");
}

TEST_F (SettingsFiles, ASavedFileKeepsItsLinkAndItsMode)
{
    const auto elsewhere = home.get().getChildFile ("dotfiles/tool/Tool.settings");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());

    for (const auto* target : { "absolute", "../dotfiles/tool/Tool.settings" })
    {
        SCOPED_TRACE (target);
        file.deleteFile();
        elsewhere.deleteFile();
        writeAsJuceDoes (elsewhere);
        ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0600), 0);
        const auto linkText = juce::String (target) == "absolute" ? elsewhere.getFullPathName() : juce::String (target);
        ASSERT_EQ (::symlink (linkText.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        {
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            EXPECT_EQ (settings.getIntValue ("uiScalePreset"), 2);
            settings.setValue ("uiScalePreset", 1);
            EXPECT_TRUE (settings.saveIfChanged());
        }

        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_EQ (file.getNativeLinkedTarget(), linkText);
        EXPECT_EQ (readByJuce (elsewhere)["uiScalePreset"], "1");
        struct stat info {};
        ASSERT_EQ (::stat (elsewhere.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0600u);
    }
}

TEST_F (SettingsFiles, AFileThatCannotBeMovedIsNotReadNorSaved)
{
    // A name of 255 bytes, the most a folder holds: "<name>.bak" cannot exist, so the file cannot be moved (this
    // binds root too).
    const auto folder = home.get().getChildFile ("locked");
    const auto locked = folder.getChildFile (juce::String::repeatedString ("x", 246) + ".settings");
    ASSERT_TRUE (folder.createDirectory());
    const auto crafted = craftedxml::settings::mixedContentInAValue();
    ASSERT_TRUE (locked.appendText (crafted, false, false, nullptr));

    {
        settingsfiles::SettingsFile settings (locked, savedAfter (0));
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        settings.setValue ("a", 1);
        EXPECT_FALSE (settings.saveIfChanged());
    }

    EXPECT_EQ (locked.loadFileAsString(), crafted);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto refused = settingsfiles::takeRefusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].backup, juce::File());
    EXPECT_EQ (refused[0].file, locked);
}

TEST_F (SettingsFiles, AStandaloneProgramsFileIsInItsConfigurationFolder)
{
    const auto options = settingsfiles::standaloneOptions ("Tool");
    EXPECT_EQ (options.getDefaultFile(), file);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
}

TEST_F (SettingsFiles, ALinkToNowhereAtTheBackupNameIsSkipped)
{
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"x\"><a>t<b/></a></VALUE>")));
    const auto crafted = file.loadFileAsString();

    // File::exists() does not see a link to nowhere, so JUCE's own search offered its name, and the rename, which
    // never replaces, failed on it at every start: the settings were never saved again.
    const auto link = file.getSiblingFile ("Tool.settings.bak");
    ASSERT_EQ (::symlink ("nowhere", link.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (settingsfiles::readSettings (file).saveable);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (file.getSiblingFile ("nowhere").exists());
    EXPECT_FALSE (file.exists());

    const auto refused = settingsfiles::takeRefusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].backup, file.getSiblingFile ("Tool.settings(2).bak"));
    EXPECT_TRUE (refused[0].backup.loadFileAsString() == crafted);
}

TEST_F (SettingsFiles, ASaveThatFailsIsNotedOnceWithItsReasonAndLeavesFileAndLinkAsTheyWere)
{
    const auto drive = home.get().getChildFile ("drive");

    struct Case
    {
        const char* name;
        juce::String reason;
        std::function<bool()> arrange;   // false: this case cannot be made here
        std::function<void()> mend;
    };

    std::unique_ptr<fixtures::ScopedFileSizeLimit> fullDisk;
    const juce::String kept = propertiesWith ("<VALUE name=\"a\" val=\"kept\"/>");

    const Case cases[] {
        // Settings kept on a drive that is not mounted: the link stays, and no folder is made where it leads.
        { "a link into a folder that is not there", "its folder does not exist (a drive that is not mounted?)",
          [&] { return ::symlink ("../drive/config/Tool.settings", file.getFullPathName().toRawUTF8()) == 0; },
          [&] { ASSERT_TRUE (drive.getChildFile ("config").createDirectory()); } },
        { "a full disk", "the file would be larger than allowed",
          [&] { fullDisk = std::make_unique<fixtures::ScopedFileSizeLimit> (16); return true; },
          [&] { fullDisk = nullptr; } },
        // Permissions do not bind root.
        { "a read-only folder", "the folder may not be written",
          [&] { return ::geteuid() != 0 && ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555) == 0; },
          [&] { ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        drive.deleteRecursively();
        settingsfiles::takeSaveFailures();

        // A file of its own where the case leaves the name free, written before any limit bites.
        if (juce::String (c.name) != "a link into a folder that is not there")
            ASSERT_TRUE (file.replaceWithText (kept));

        if (! c.arrange())
            continue;

        const auto linked = file.isSymbolicLink();
        const auto before = linked ? juce::String() : file.loadFileAsString();

        {
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            settings.setValue ("a", juce::String::repeatedString ("long value ", 10));
            EXPECT_FALSE (settings.saveIfChanged());
            settings.setValue ("b", 2);
            EXPECT_FALSE (settings.saveIfChanged());

            // Said once, naming the file and the reason, however often it fails.
            const auto failures = settingsfiles::takeSaveFailures();
            ASSERT_EQ (failures.size(), 1u);
            EXPECT_EQ (failures[0].file, file);
            EXPECT_EQ (failures[0].reason, c.reason);
            EXPECT_TRUE (settingsfiles::describeSaveFailure (failures[0]).contains (file.getFullPathName()));

            EXPECT_EQ (file.isSymbolicLink(), linked);
            if (linked)
                EXPECT_FALSE (drive.exists());
            else
                EXPECT_EQ (file.loadFileAsString(), before);

            // The file (or link) and the lock every program takes to change it, nothing else.
            const auto children = file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
            EXPECT_EQ (children.size() - (int) children.contains (settingsfiles::SettingsFile::lockFileFor (file)), 1)
                << "a temporary file was left";

            // Mended, the next change is saved (through the link); failing again, it is said again.
            c.mend();
            settings.setValue ("c", 3);
            EXPECT_TRUE (settings.saveIfChanged());
            EXPECT_EQ (readByJuce (file)["c"], "3");
            EXPECT_EQ (file.isSymbolicLink(), linked);
            EXPECT_TRUE (settingsfiles::takeSaveFailures().empty());
        }
    }

    // The link into a missing folder is said as the settings are read at start, not first at quit.
    file.deleteFile();
    drive.deleteRecursively();
    ASSERT_EQ (::symlink ("../drive/config/Tool.settings", file.getFullPathName().toRawUTF8()), 0);
    {
        settingsfiles::SettingsFile settings (file, savedAfter (-1));
        const auto failures = settingsfiles::takeSaveFailures();
        ASSERT_EQ (failures.size(), 1u);
        EXPECT_EQ (failures[0].reason, "its folder does not exist (a drive that is not mounted?)");
    }
    EXPECT_FALSE (drive.exists());

    // A missing file in a missing folder of the program's own is no failure: the first save makes both.
    settingsfiles::takeSaveFailures();
    settingsfiles::SettingsFile fresh (home.get().getChildFile ("new/Tool.settings"), savedAfter (-1));
    EXPECT_TRUE (settingsfiles::takeSaveFailures().empty());
}

// A program's folder that is missing is made by the first save, but not every missing folder can be made: where no
// save can make it, that is said as the settings are read at start; where making it fails, its own reason is said.
TEST_F (SettingsFiles, AFolderNoSaveCanMakeIsSaidAtStartAndAFolderThatCouldNotBeMadeGivesItsReason)
{
    juce::File config, drive, nested;
    const juce::String notMounted = "its folder does not exist (a drive that is not mounted?)";
    std::unique_ptr<fixtures::ScopedFullDisk> fullDisk;

    struct Case
    {
        const char* name;
        juce::String saidAtStart;   // empty: nothing can be told before a save tries
        juce::String saidAtSave;    // empty: saved
        std::function<bool()> arrange;   // false: this case cannot be made here
    };

    const Case cases[] {
        { "its folders missing under one that may be written", {}, {}, [] { return true; } },
        { "the configuration folder a link to a folder that is there", {}, {},
          [&] { return drive.createDirectory() && ::symlink ("drive", config.getFullPathName().toRawUTF8()) == 0; } },
        // ~/.config kept on a stick or a second disk that is not mounted: mkdir does not make folders through it.
        { "the configuration folder a link to a drive that is not mounted", notMounted, {},
          [&] { return ::symlink ("drive/conf", config.getFullPathName().toRawUTF8()) == 0; } },
        // Permissions do not bind root.
        { "a configuration folder that may not be written", "the folder may not be written", {},
          [&] { return ::geteuid() != 0 && config.createDirectory() && ::chmod (config.getFullPathName().toRawUTF8(), 0555) == 0; } },
        // Nothing tells a full disk before a write: the folder that could not be made says why, not "missing".
        { "a full disk", {}, "the disk is full",
          [&] {
              if (! config.createDirectory())
                  return false;
              fullDisk = std::make_unique<fixtures::ScopedFullDisk> (config);
              fullDisk->fill();
              return fullDisk->isMounted();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fullDisk = nullptr;
        settingsfiles::takeSaveFailures();

        // A file of each case's own: one that keeps failing is said once only.
        const auto base = home.get().getChildFile (juce::String (&c - cases));
        config = base.getChildFile ("conf");
        drive = base.getChildFile ("drive");
        nested = config.getChildFile ("Tool/Tool.settings");
        ASSERT_TRUE (base.createDirectory());

        if (! c.arrange())
            continue;

        const auto said = []
        {
            const auto failures = settingsfiles::takeSaveFailures();
            return failures.empty() ? juce::String() : failures[0].reason;
        };

        settingsfiles::SettingsFile settings (nested, savedAfter (-1));
        EXPECT_EQ (said(), c.saidAtStart);

        settings.setValue ("a", 1);
        const auto failsAtSave = c.saidAtStart.isNotEmpty() || c.saidAtSave.isNotEmpty();
        EXPECT_EQ (settings.saveIfChanged(), ! failsAtSave);

        // A failure said at start is not said again at each save.
        EXPECT_EQ (said(), c.saidAtSave);
        EXPECT_EQ (nested.existsAsFile(), ! failsAtSave);

        if (! failsAtSave)
            EXPECT_EQ (readByJuce (nested)["a"], "1");

        // Nothing was made where the link leads.
        if (c.saidAtStart == notMounted)
            EXPECT_FALSE (drive.exists());
    }
}

// Two programs on one file (two windows on one home): each writes only what it changed since it last read or wrote
// the file, under the lock both take, and a value both changed is not replaced without a word.
TEST_F (SettingsFiles, TwoProgramsOnOneFileWriteOnlyWhatEachChanged)
{
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"filterState\" val=\"read at start\"/><VALUE name=\"windowX\" val=\"10\"/>")));

    // One saves its work; the other, only moved, then closes: the work stays, and the move is kept.
    {
        settingsfiles::SettingsFile moved (file, savedAfter (-1));
        {
            settingsfiles::SettingsFile worked (file, savedAfter (-1));
            worked.setValue ("filterState", "worked");
            ASSERT_TRUE (worked.saveIfChanged());
        }
        moved.setValue ("windowX", 99);
    }
    EXPECT_EQ (readByJuce (file)["filterState"], "worked");
    EXPECT_EQ (readByJuce (file)["windowX"], "99");

    // One that changed nothing writes nothing, not even when it goes.
    const auto before = file.loadFileAsString();
    {
        settingsfiles::SettingsFile idle (file, savedAfter (0));
        settingsfiles::SettingsFile other (file, savedAfter (0));
        other.setValue ("filterState", "other's");
        idle.setValue ("filterState", "worked");   // its own value again: no change
    }
    EXPECT_EQ (readByJuce (file)["filterState"], "other's");
    EXPECT_NE (file.loadFileAsString(), before);

    // Both changed it: without anyone to ask, the later save's value is written (as a single program's would be).
    {
        settingsfiles::SettingsFile first (file, savedAfter (-1)), second (file, savedAfter (-1));
        first.setValue ("filterState", "first");
        ASSERT_TRUE (first.saveIfChanged());
        second.setValue ("filterState", "second");
        EXPECT_TRUE (second.saveIfChanged());
    }
    EXPECT_EQ (readByJuce (file)["filterState"], "second");

    // With someone to ask: not replaced, asked once; then replaced, or the file's value taken.
    for (const auto keepThis : { true, false })
    {
        SCOPED_TRACE (keepThis ? "replaced" : "the file's taken");
        settingsfiles::SettingsFile first (file, savedAfter (-1)), second (file, savedAfter (-1));
        juce::StringArray asked;
        int askings = 0;
        second.onConflict = [&] (const juce::StringArray& keys) { asked = keys; ++askings; };
        second.keysAskedAbout = { "filterState", "shouldMuteInput" };

        first.setValue ("filterState", "first");
        first.setValue ("windowX", 1);
        ASSERT_TRUE (first.saveIfChanged());
        second.setValue ("windowX", keepThis ? 2 : 3);   // not asked about: written
        const juce::String secondsValue = keepThis ? "second's, replacing" : "second's, given up";
        second.setValue ("filterState", secondsValue);
        second.setValue ("shouldMuteInput", "0");
        EXPECT_FALSE (second.saveIfChanged());
        EXPECT_FALSE (second.saveIfChanged());
        messagequeue::runPendingMessages();
        EXPECT_EQ (askings, 1);
        EXPECT_EQ (asked, juce::StringArray ("filterState"));
        EXPECT_TRUE (second.hasOpenConflict());

        // What did not conflict is written meanwhile; the other's work stays.
        auto onFile = readByJuce (file);
        EXPECT_EQ (onFile["filterState"], "first");
        EXPECT_EQ (onFile["windowX"], keepThis ? "2" : "3");
        EXPECT_EQ (onFile["shouldMuteInput"], "0") << file.loadFileAsString();

        second.resolveConflict (keepThis);
        EXPECT_FALSE (second.hasOpenConflict());
        EXPECT_FALSE (second.needsToBeSaved());
        EXPECT_EQ (readByJuce (file)["filterState"], keepThis ? secondsValue : "first");
        EXPECT_EQ (second.getValue ("filterState"), keepThis ? secondsValue : "first");
        messagequeue::runPendingMessages();
        EXPECT_EQ (askings, 1);
    }

    // One that goes with a conflict open has no one to ask: the file keeps the other's work.
    {
        settingsfiles::SettingsFile first (file, savedAfter (-1));
        {
            settingsfiles::SettingsFile second (file, savedAfter (-1));
            second.onConflict = [] (const juce::StringArray&) {};
            second.keysAskedAbout = { "filterState" };
            first.setValue ("filterState", "kept");
            ASSERT_TRUE (first.saveIfChanged());
            second.setValue ("filterState", "going");
        }
    }
    EXPECT_EQ (readByJuce (file)["filterState"], "kept");
}

TEST_F (SettingsFiles, ASaveWaitsForTheLockAnotherProgramHolds)
{
    settingsfiles::SettingsFile settings (file, savedAfter (-1));
    {
        const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (file));
        ASSERT_TRUE (held.isHeld());
        settings.setValue ("a", 1);
        EXPECT_FALSE (settings.saveIfChanged());
        EXPECT_FALSE (file.exists());
    }

    // Tried again by itself once the lock is free.
    EXPECT_TRUE (messagequeue::runUntil ([&] { return readByJuce (file)["a"] == "1"; }));
    EXPECT_FALSE (settings.needsToBeSaved());
}

// A program ending while another holds the file's lock past the wait (a save of its own on a slow disk): a save
// never goes ahead without the lock, so nothing is written and nothing reports as saved what the other's save then
// writes over. The values stay this program's unsaved ones, the failure is noted, and the later closing saves of the
// run (its destructor's) try nothing more. A program that keeps them aside (Pendrel) finds what it changed in a file
// of its own beside the settings, which the next start hands out once.
TEST_F (SettingsFiles, AClosingSaveThatCannotTakeTheLockInTimeWritesNothing)
{
    for (const auto keepsAside : { false, true })
    {
        SCOPED_TRACE (keepsAside ? "keeping its values aside" : "leaving them to the program");
        juce::StringPairArray before;
        before.set ("a", "before");
        before.set ("b", "kept");
        ASSERT_TRUE (settingsfiles::writeSettings (file, before));
        settingsfiles::takeSaveFailures();

        {
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            settings.keepsUnsavedValuesAside = keepsAside;
            settings.setValue ("a", "ours");

            {
                const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (file));
                ASSERT_TRUE (held.isHeld());
                EXPECT_FALSE (settings.saveBeforeClosing());
                EXPECT_TRUE (settings.wasLockedOut());
                EXPECT_EQ (settings.getUnsavedKeys(), juce::StringArray ("a"));
                EXPECT_EQ (readByJuce (file)["a"], "before");

                const auto failures = settingsfiles::takeSaveFailures();
                ASSERT_EQ (failures.size(), 1u);
                EXPECT_EQ (failures[0].reason, "another program kept it locked");

                // The holder's save lands.
                auto theirs = before;
                theirs.set ("a", "theirs");
                ASSERT_TRUE (settingsfiles::writeSettings (file, theirs));
            }

            // The lock free again: the run's later closing saves (the destructor's) try nothing more.
            EXPECT_FALSE (settings.saveBeforeClosing());
        }

        EXPECT_EQ (readByJuce (file)["a"], "theirs");
        EXPECT_EQ (readByJuce (file)["b"], "kept");

        const auto keptFiles = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Tool kept *.settings");
        ASSERT_EQ (keptFiles.size(), keepsAside ? 1 : 0);

        // The next start that says it hands it out; it holds what this program changed, in the settings' format.
        // Until its box was read it is handed out again, to a later start; then no more.
        settingsfiles::takeKeptFiles();
        for (const auto read : { false, true })
        {
            settingsfiles::SettingsFile next (file, savedAfter (-1));
            const auto kept = settingsfiles::takeKeptFiles();
            ASSERT_EQ (kept.size(), keepsAside ? 1u : 0u);
            EXPECT_TRUE (settingsfiles::takeKeptFiles().empty()) << "looked for twice in one run";

            if (keepsAside)
            {
                EXPECT_EQ (kept[0].file, file);
                EXPECT_EQ (kept[0].kept, keptFiles[0]);
                EXPECT_TRUE (settingsfiles::describeKept (kept[0]).contains (keptFiles[0].getFullPathName()));
                const auto values = settingsfiles::readSettings (keptFiles[0]).values;
                EXPECT_EQ (values.size(), 1);
                EXPECT_EQ (values["a"], "ours");

                if (read)
                    kept[0].said();
            }
        }
        settingsfiles::SettingsFile later (file, savedAfter (-1));
        EXPECT_TRUE (settingsfiles::takeKeptFiles().empty()) << "handed out again";

        for (const auto& kept : keptFiles)
            kept.deleteFile();
    }

    // A save while open that meets the lock held is only put off, as before.
    settingsfiles::SettingsFile settings (file, savedAfter (-1));
    settings.setValue ("a", "later");
    {
        const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (file));
        EXPECT_FALSE (settings.saveIfChanged());
    }
    EXPECT_FALSE (settings.wasLockedOut());
    EXPECT_TRUE (settings.saveBeforeClosing());
    EXPECT_EQ (readByJuce (file)["a"], "later");
}

// A closing save under a held lock whose values cannot be kept beside the file either (a file-size limit the kept
// file passes and its small note does not): nothing cut is left, the reason is the program's to say at its quit, and
// the next start that says it tells that they were lost, until its box was read.
TEST_F (SettingsFiles, ValuesThatCannotBeKeptAsideAreSaidLost)
{
    {
        settingsfiles::SettingsFile settings (file, savedAfter (-1));
        settings.keepsUnsavedValuesAside = true;
        settings.setValue ("a", juce::String::repeatedString ("x", 8192));
        const platform::ExclusiveFileLock held (settingsfiles::SettingsFile::lockFileFor (file));
        ASSERT_TRUE (held.isHeld());
        {
            const fixtures::ScopedFileSizeLimit limit (2048);
            EXPECT_FALSE (settings.saveBeforeClosing());
        }
        EXPECT_EQ (settings.getKeepAsideFailure(), "the file would be larger than allowed");
        EXPECT_TRUE (settingsfiles::describeNotKept (file, settings.getKeepAsideFailure()).contains ("larger than allowed"));
        settingsfiles::takeSaveFailures();
    }

    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Tool kept *").isEmpty());

    for (const auto read : { false, true })
    {
        settingsfiles::SettingsFile next (file, savedAfter (-1));
        const auto kept = settingsfiles::takeKeptFiles();
        ASSERT_EQ (kept.size(), 1u);
        EXPECT_EQ (kept[0].kept, juce::File());
        EXPECT_EQ (kept[0].lostReason, "the file would be larger than allowed");
        EXPECT_TRUE (settingsfiles::describeKept (kept[0]).contains ("could not be kept beside it either and is lost.\n"
                                                                     "Reason: the file would be larger than allowed."));
        if (read)
            kept[0].said();
    }

    settingsfiles::SettingsFile later (file, savedAfter (-1));
    EXPECT_TRUE (settingsfiles::takeKeptFiles().empty()) << "said again";
}

// Where the file system has no locks at all (flock failing with ENOLCK or EOPNOTSUPP: an NFS home whose lock daemon
// does not answer), values are claimed as saves go ahead there, unlocked: taken out of the file once, so a later
// program does not claim them again; where locks work, as ever.
TEST_F (SettingsFiles, ClaimedValuesLeaveTheFileAlsoWhereThereAreNoLocks)
{
    for (const auto lockError : { 0, ENOLCK, EOPNOTSUPP })
    {
        SCOPED_TRACE ("flock failing with " + juce::String (lockError));
        std::unique_ptr<fixtures::ScopedNoFileLocks> noLocks;
        if (lockError != 0)
            noLocks = std::make_unique<fixtures::ScopedNoFileLocks> (lockError);

        juce::StringPairArray values;
        values.set ("note:a", "said once");
        values.set ("kept", "stays");
        ASSERT_TRUE (settingsfiles::writeSettings (file, values));

        {
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            const auto claimed = settings.claimValues ("note:");
            EXPECT_EQ (claimed.size(), 1);
            EXPECT_EQ (claimed["note:a"], "said once");
            EXPECT_FALSE (settings.needsToBeSaved());
        }

        settingsfiles::SettingsFile later (file, savedAfter (-1));
        EXPECT_EQ (later.claimValues ("note:").size(), 0) << "claimed again";
        EXPECT_EQ (readByJuce (file)["kept"], "stays");
        EXPECT_TRUE (settingsfiles::takeSaveFailures().empty());
    }
}

// A lock file no program can lock (crafted, or left by something else): a FIFO, a folder, a link to a file or to
// nowhere. A save never goes ahead without the lock, where two programs would lose each other's keys: it is
// refused and said once, at start already, naming the lock file; nothing is written, followed or waited on, at a
// save or at the end. A regular lock file locks as ever, and once the odd one is gone saves go ahead again.
TEST_F (SettingsFiles, ASaveRefusesALockFileThatIsNoRegularFile)
{
    const auto lockFile = settingsfiles::SettingsFile::lockFileFor (file);
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    const juce::String before = propertiesWith ("<VALUE name=\"a\" val=\"before\"/>");

    struct Case
    {
        const char* name;
        std::function<void()> make;
        juce::String reason;   // empty: saved
    };

    const Case cases[] {
        { "a FIFO", [&] { ASSERT_EQ (::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600), 0); },
          "its lock file .Tool.settings.lock is not a regular file" },
        { "a folder", [&] { ASSERT_TRUE (lockFile.createDirectory()); }, "its lock file .Tool.settings.lock is a folder, not a file" },
        { "a link to a file", [&]
          {
              ASSERT_TRUE (elsewhere.replaceWithText ("the user's own"));
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);
          }, "its lock file .Tool.settings.lock is a link, not a file" },
        { "a link to nowhere", [&] { ASSERT_EQ (::symlink ("elsewhere", lockFile.getFullPathName().toRawUTF8()), 0); },
          "its lock file .Tool.settings.lock is a link, not a file" },
        { "a regular file", [&] { ASSERT_TRUE (lockFile.replaceWithText ("")); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::unlink (lockFile.getFullPathName().toRawUTF8());
        ::rmdir (lockFile.getFullPathName().toRawUTF8());
        elsewhere.deleteFile();
        ASSERT_TRUE (file.replaceWithText (before));
        c.make();
        settingsfiles::takeSaveFailures();
        const auto refused = c.reason.isNotEmpty();

        {
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            const auto saidAtStart = settingsfiles::takeSaveFailures();
            ASSERT_EQ (saidAtStart.size(), refused ? 1u : 0u);
            if (refused)
                EXPECT_EQ (saidAtStart[0].reason, c.reason);

            settings.setValue ("a", "changed");
            EXPECT_EQ (settings.saveIfChanged(), ! refused);
            EXPECT_EQ (readByJuce (file)["a"], refused ? "before" : "changed");
            EXPECT_TRUE (settingsfiles::takeSaveFailures().empty()) << "said again";
            settings.setValue ("b", "at the end");
        }

        EXPECT_EQ (readByJuce (file)["b"], refused ? "" : "at the end");
        EXPECT_TRUE (! elsewhere.exists() || elsewhere.loadFileAsString() == "the user's own");

        // Gone, the next save goes ahead.
        if (refused)
        {
            ::unlink (lockFile.getFullPathName().toRawUTF8());
            ::rmdir (lockFile.getFullPathName().toRawUTF8());
            settingsfiles::SettingsFile settings (file, savedAfter (-1));
            settings.setValue ("a", "changed");
            EXPECT_TRUE (settings.saveIfChanged());
            EXPECT_EQ (readByJuce (file)["a"], "changed");
        }
    }
}

// Two programs saving one file through two links (two homes linking one settings file, one link relative and
// climbing with `..`, the other through a linked folder), each changing keys of its own and saving at once after
// every change, at the same time: every key of both is in the file, and the look-alike files beside the links and
// the file are left as they were.
TEST_F (SettingsFiles, TwoProgramsSavingOneFileThroughTwoLinksLoseNoKey)
{
    const auto shared = home.get().getChildFile ("shared/Tool.settings");
    const auto viaA = home.get().getChildFile ("a/.config/Tool.settings");
    const auto realB = home.get().getChildFile ("b-real");
    const auto viaB = home.get().getChildFile ("b/.config/Tool.settings");
    ASSERT_TRUE (shared.getParentDirectory().createDirectory());
    ASSERT_TRUE (viaA.getParentDirectory().createDirectory());
    ASSERT_TRUE (realB.getChildFile (".config").createDirectory());
    ASSERT_TRUE (shared.replaceWithText (propertiesWith ("<VALUE name=\"kept\" val=\"from before\"/>")));
    ASSERT_EQ (::symlink ("../../shared/Tool.settings", viaA.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("b-real", home.get().getChildFile ("b").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), viaB.getFullPathName().toRawUTF8()), 0);

    const juce::File lookAlikes[] { viaA.getSiblingFile ("tool.settings"), viaA.getSiblingFile (".Tool.settings.lock"),
                                    viaB.getSiblingFile ("Tool.settings.bak"), shared.getSiblingFile ("Tool.settings~") };
    for (const auto& lookAlike : lookAlikes)
        ASSERT_TRUE (lookAlike.replaceWithText ("not the settings"));

    constexpr int keysEach = 300;
    fixtures::Gate go;

    const auto saveKeys = [&go] (const juce::File& path, const juce::String& prefix)
    {
        return [&go, path, prefix]
        {
            if (! go.waitUntilOpen())
                return 2;

            settingsfiles::SettingsFile settings (path, savedAfter (0));
            for (int i = 0; i < keysEach; ++i)
                settings.setValue (prefix + juce::String (i), i);

            return 0;
        };
    };

    fixtures::ForkedChild a (saveKeys (viaA, "a")), b (saveKeys (viaB, "b"));
    go.open();
    ASSERT_EQ (a.wait(), 0);
    ASSERT_EQ (b.wait(), 0);

    const auto onFile = settingsfiles::readSettings (shared).values;
    int lost = 0;
    for (const auto* prefix : { "a", "b" })
        for (int i = 0; i < keysEach; ++i)
            lost += onFile[prefix + juce::String (i)] != juce::String (i) ? 1 : 0;

    EXPECT_EQ (lost, 0);
    EXPECT_EQ (onFile["kept"], "from before");
    EXPECT_EQ (onFile.size(), 2 * keysEach + 1);

    // Links stay links; the look-alikes are untouched.
    EXPECT_TRUE (viaA.isSymbolicLink());
    EXPECT_TRUE (viaB.isSymbolicLink());
    for (const auto& lookAlike : lookAlikes)
        EXPECT_EQ (lookAlike.loadFileAsString(), "not the settings") << lookAlike.getFullPathName();
}

// Keys that mean something only together (JUCE's window position, the device setup with the input mute chosen for
// it) are saved as one: two programs that each changed one key of a pair leave the file with one program's whole
// pair, never x from one window and y from the other.
TEST_F (SettingsFiles, KeysSavedTogetherAreOneProgramsWhole)
{
    const auto setupText = [] (const char* device)
    {
        auto xml = deviceSetup();
        xml->setAttribute ("audioOutputDeviceName", device);
        return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };

    struct Case
    {
        const char* name;
        juce::String first, second;                      // the pair's keys
        juce::String start1, start2;                     // the pair as both read it
        juce::String changedByOne, changedByOther;       // one program changes the first key only, the other the second
    };

    const Case cases[] {
        { "window position", "windowX", "windowY", "100", "200", "500", "600" },
        { "device setup and its input mute", "audioSetup", "shouldMuteInput", setupText ("Speakers"), "1", setupText ("Headphones"), "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        {
            settingsfiles::SettingsFile start (file, savedAfter (-1));
            start.setValue (c.first, c.start1);
            start.setValue (c.second, c.start2);
            ASSERT_TRUE (start.saveIfChanged());
        }

        for (const auto oneSavesFirst : { true, false })
        {
            SCOPED_TRACE (oneSavesFirst ? "one saves first" : "the other saves first");
            settingsfiles::SettingsFile one (file, savedAfter (-1)), other (file, savedAfter (-1));
            one.setValue (c.first, c.changedByOne);
            other.setValue (c.second, c.changedByOther);

            auto& earlier = oneSavesFirst ? one : other;
            auto& later = oneSavesFirst ? other : one;
            ASSERT_TRUE (earlier.saveIfChanged());
            ASSERT_TRUE (later.saveIfChanged());

            // The later save's whole pair.
            const auto onFile = settingsfiles::readSettings (file).values;
            EXPECT_EQ (onFile[c.first], later.getValue (c.first));
            EXPECT_EQ (onFile[c.second], later.getValue (c.second));

            // Back to the start for the next order.
            settingsfiles::SettingsFile reset (file, savedAfter (-1));
            reset.setValue (c.first, c.start1);
            reset.setValue (c.second, c.start2);
            ASSERT_TRUE (reset.saveIfChanged());
        }
    }

    // A program that changed neither key of a pair writes neither.
    {
        settingsfiles::SettingsFile idle (file, savedAfter (-1)), moved (file, savedAfter (-1));
        moved.setValue ("windowX", 7);
        moved.setValue ("windowY", 8);
        ASSERT_TRUE (moved.saveIfChanged());
        idle.setValue ("other", "x");
        ASSERT_TRUE (idle.saveIfChanged());
    }
    EXPECT_EQ (settingsfiles::readSettings (file).values["windowX"], "7");
    EXPECT_EQ (settingsfiles::readSettings (file).values["windowY"], "8");
}
