#include "SettingsFiles.h"
#include "CraftedXml.h"
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <unistd.h>

namespace
{
    juce::String propertiesWith (const juce::String& values)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    }

    // A settings file as JUCE writes it, with a device setup stored as XML, as the standalone holder stores it.
    juce::String writtenByJuce (const juce::File& file)
    {
        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        settings.setValue ("uiScalePreset", 2);
        settings.setValue ("sampleBrowserFavoriteFolders", juce::String (juce::CharPointer_UTF8 ("/home/u/\xd0\x96\xd0\xb8\xd0\xb2/kits")));
        settings.setValue ("audioSetup", juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Card &amp; Co\"/>").get());
        settings.saveIfNeeded();
        return file.loadFileAsString();
    }
}

TEST (SettingsFiles, WhatJuceCouldNotReadSafelyIsSetAsideAndToldOnce)
{
    const fixtures::ScopedTempHome home;
    const auto file = home.get().getChildFile (".config/Tool.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::function<void()> write;
        bool safe;
    };

    auto text = [&file] (const juce::String& content) { return [&file, content] { ASSERT_TRUE (file.replaceWithText (content)); }; };
    auto bytes = [&file] (const char* data, size_t size)
    {
        return [&file, data, size] { ASSERT_TRUE (file.replaceWithData (data, size)); };
    };
    static const char binaryMagic[] = "PROP\xff\xff\xff\x7f";
    static const char notUtf8[] = "<PROPERTIES><VALUE name=\"a\" val=\"\xc3\"/></PROPERTIES>";
    const auto rawLetters = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xd0\x96")), 200000);

    const Case cases[] {
        { "absent", [&file] { file.deleteFile(); }, true },
        { "empty", text ({}), true },
        { "as JUCE writes it", [&file] { file.deleteFile(); writtenByJuce (file); }, true },
        { "nested 100,000 deep", text (propertiesWith ("<VALUE name=\"x\">" + craftedxml::nested (100000) + "</VALUE>")), false },
        { "comments that open on \"<!-->\"",
          text (propertiesWith (craftedxml::commentRounds (2000, "<!-->", "-->"))), false },
        { "a device setup nested deep inside a value's text",
          text (propertiesWith ("<VALUE name=\"audioSetup\" val=\"" + craftedxml::entities ("&lt;a&gt;", 100000) + "\"/>")), false },
        { "a device setup whose letters JUCE writes back as 200,000 entities",
          text (propertiesWith ("<VALUE name=\"audioSetup\"><DEVICESETUP n=\"" + rawLetters + "\"/></VALUE>")), false },
        { "400,000 entities in one value", text (propertiesWith ("<VALUE name=\"a\" val=\"" + craftedxml::entities ("&lt;", 400000) + "\"/>")), false },
        { "JUCE's binary form, which this program never writes", bytes (binaryMagic, sizeof (binaryMagic) - 1), false },
        { "not UTF-8", bytes (notUtf8, sizeof (notUtf8) - 1), false },
        { "another root", text ("<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>"), false },
        { "not XML", text ("uiScalePreset=2"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto& old : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bak"))
            old.deleteFile();

        c.write();
        const auto before = file.existsAsFile() ? file.loadFileAsString() : juce::String();
        EXPECT_EQ (settingsfiles::isSafeToOpen (file), c.safe);

        // A look-alike of the backup's name is the user's own: it stays as it is.
        ASSERT_TRUE (file.getSiblingFile ("Tool.settings.bak").replaceWithText ("the user's own"));
        EXPECT_TRUE (settingsfiles::prepareToOpen (file));
        EXPECT_EQ (file.getSiblingFile ("Tool.settings.bak").loadFileAsString(), "the user's own");
        const auto refused = settingsfiles::takeRefusedFiles();

        if (c.safe)
        {
            EXPECT_TRUE (refused.empty());
            EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String(), before);
            continue;
        }

        // Set aside whole, told once; JUCE then starts from nothing.
        ASSERT_EQ (refused.size(), 1u);
        EXPECT_EQ (refused[0].file, file);
        EXPECT_EQ (refused[0].backup, file.getSiblingFile ("Tool.settings(2).bak"));
        EXPECT_EQ (refused[0].backup.loadFileAsString(), before);
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
    }
}

TEST (SettingsFiles, ALinkToNowhereAtTheBackupNameIsSkipped)
{
    const fixtures::ScopedTempHome home;
    const auto file = home.get().getChildFile (".config/Tool.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (propertiesWith ("<VALUE name=\"x\">" + craftedxml::nested (1000) + "</VALUE>")));
    const auto unsafe = file.loadFileAsString();

    // File::exists() does not see a link to nowhere, so JUCE's own search offered its name, and the rename, which
    // never replaces, failed on it at every start: the settings were never saved again.
    const auto link = file.getSiblingFile ("Tool.settings.bak");
    ASSERT_EQ (::symlink ("nowhere", link.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (settingsfiles::prepareToOpen (file));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_FALSE (file.getSiblingFile ("nowhere").exists());
    EXPECT_FALSE (file.exists());

    const auto refused = settingsfiles::takeRefusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].backup, file.getSiblingFile ("Tool.settings(2).bak"));
    EXPECT_TRUE (refused[0].backup.loadFileAsString() == unsafe);
}

TEST (SettingsFiles, AFileThatCannotBeMovedIsNotToBeOpened)
{
    const fixtures::ScopedTempHome home;
    ASSERT_TRUE (home.get().getChildFile (".config").createDirectory());

    // A name of 255 bytes, the most a folder holds: "<name>.bak" cannot exist, so the file cannot be moved (this
    // binds root too).
    const auto file = home.get().getChildFile (".config/" + juce::String::repeatedString ("x", 246) + ".settings");
    const auto unsafe = propertiesWith ("<VALUE name=\"x\">" + craftedxml::nested (1000) + "</VALUE>");
    ASSERT_TRUE (file.appendData (unsafe.toRawUTF8(), unsafe.getNumBytesAsUTF8()));
    EXPECT_FALSE (settingsfiles::prepareToOpen (file));

    const auto refused = settingsfiles::takeRefusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_EQ (refused[0].backup, juce::File());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
