#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"

#include <memory>

namespace
{
    using Processor = NewProjectAudioProcessor;

    juce::StringArray pathsOf (std::initializer_list<juce::File> folders)
    {
        juce::StringArray paths;
        for (const auto& folder : folders)
            paths.add (folder.getFullPathName());
        return paths;
    }

    // The favourites are read once per process; every case starts as if it were the first instance.
    class UiSettings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const std::lock_guard<std::mutex> lock (Processor::getSharedSampleBrowserFavoritesMutex());
            Processor::getSharedSampleBrowserFavoriteFolderPaths().clear();
            Processor::getSharedSampleBrowserFavoritesLoaded() = false;
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        juce::File settingsFile() const
        {
            return home.get().getChildFile (".config/VELMORA_DSP/Vastrin/ui_settings.properties");
        }

        void writeSettings (const juce::String& scale, const juce::StringArray& favourites) const
        {
            settingsFile().getParentDirectory().createDirectory();
            juce::PropertiesFile file (settingsFile(), juce::PropertiesFile::Options());
            if (scale.isNotEmpty())
                file.setValue ("uiScalePreset", scale);
            file.setValue ("sampleBrowserFavoriteFolders", favourites.joinIntoString ("\n"));
            ASSERT_TRUE (file.save());
        }

        std::unique_ptr<juce::PropertiesFile> readSettings() const
        {
            return std::make_unique<juce::PropertiesFile> (settingsFile(), juce::PropertiesFile::Options());
        }

        static juce::StringArray favourites()
        {
            const std::lock_guard<std::mutex> lock (Processor::getSharedSampleBrowserFavoritesMutex());
            return Processor::getSharedSampleBrowserFavoriteFolderPaths();
        }

        static std::uint64_t revision() { return Processor::getSharedSampleBrowserFavoriteRevisionCounter().load(); }

        juce::File makeFolder (const juce::String& name) const
        {
            auto folder = folders.get().getChildFile (name);
            folder.createDirectory();
            return folder;
        }

        fixtures::ScopedTempHome home;
        fixtures::TempFolder folders;
    };
}

TEST_F (UiSettings, FileLivesInTheVendorFolderOfTheUserConfiguration)
{
    Processor processor;
    const auto file = processor.getUiSettingsFile();
    EXPECT_EQ (file, settingsFile());
    EXPECT_TRUE (file.getParentDirectory().isDirectory()); // created on demand
    EXPECT_FALSE (file.exists());                          // construction only reads
}

TEST_F (UiSettings, MissingFileLeavesDefaults)
{
    const auto before = revision();
    Processor processor;
    EXPECT_EQ (processor.uiScalePresetIndex.load(), 0);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 0);
    EXPECT_TRUE (favourites().isEmpty());
    EXPECT_EQ (revision(), before);
    EXPECT_TRUE (Processor::getSharedSampleBrowserFavoritesLoaded());
}

TEST_F (UiSettings, ScaleIsReadAndClampedAtEveryConstruction)
{
    const struct { const char* stored; int expected; } cases[] {
        { "0", 0 }, { "1", 1 }, { "2", 2 }, { "5", 2 }, { "-4", 0 }, { "wide", 0 }, { "", 0 },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.stored, {});
        Processor::getSharedUiScalePresetIndex().store (1);
        Processor processor;
        EXPECT_EQ (processor.uiScalePresetIndex.load(), c.expected) << c.stored;
        EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), c.expected) << c.stored;
    }
}

TEST_F (UiSettings, FavouritesAreReadOnceInTheirOrderMissingFoldersToo)
{
    const auto a = makeFolder ("A");
    const auto b = makeFolder ("B");
    const auto gone = folders.get().getChildFile ("Gone");
    const auto plainFile = folders / "file.txt";
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    writeSettings ("1", { "  " + a.getFullPathName() + "  ", "", gone.getFullPathName(), b.getFullPathName(),
                          a.getFullPathName(), plainFile.getFullPathName() });

    // Blank lines and repeats go; a folder missing now (a drive not plugged in) stays in its place.
    const auto before = revision();
    auto first = std::make_unique<Processor>();
    EXPECT_EQ (favourites(), pathsOf ({ a, gone, b, plainFile }));
    EXPECT_EQ (revision(), before + 1);

    // A later instance takes the scale from the file again, but never re-reads the favourites.
    writeSettings ("2", { b.getFullPathName() });
    Processor second;
    EXPECT_EQ (second.uiScalePresetIndex.load(), 2);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (first->uiScalePresetIndex.load(), 1);
    EXPECT_EQ (favourites(), pathsOf ({ a, gone, b, plainFile }));
    EXPECT_EQ (revision(), before + 1);
}

TEST_F (UiSettings, FolderInPlaceOfTheFileIsIgnored)
{
    ASSERT_TRUE (settingsFile().createDirectory());
    Processor processor;
    EXPECT_EQ (processor.uiScalePresetIndex.load(), 0);
    EXPECT_TRUE (favourites().isEmpty());
    EXPECT_TRUE (Processor::getSharedSampleBrowserFavoritesLoaded());

    // Saving cannot replace a folder; it fails quietly and the folder stays.
    processor.toggleSampleBrowserFavoriteFolder (makeFolder ("Kicks"));
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (favourites().size(), 1);
}

TEST_F (UiSettings, ToggleAddsRemovesSavesAndCountsRevisions)
{
    Processor processor;
    const auto kicks = makeFolder ("Kicks");
    const auto snares = makeFolder ("Snares");
    const auto start = revision();

    EXPECT_FALSE (processor.isSampleBrowserFavoriteFolder (kicks));
    processor.toggleSampleBrowserFavoriteFolder (kicks);
    processor.toggleSampleBrowserFavoriteFolder (snares);
    EXPECT_TRUE (processor.isSampleBrowserFavoriteFolder (kicks));
    EXPECT_TRUE (processor.isSampleBrowserFavoriteFolder (snares));
    EXPECT_EQ (revision(), start + 2);

    auto file = readSettings();
    EXPECT_EQ (file->getValue ("sampleBrowserFavoriteFolders"),
               kicks.getFullPathName() + "\n" + snares.getFullPathName());
    EXPECT_EQ (file->getValue ("uiScalePreset"), "0");

    processor.toggleSampleBrowserFavoriteFolder (kicks);
    EXPECT_FALSE (processor.isSampleBrowserFavoriteFolder (kicks));
    EXPECT_EQ (revision(), start + 3);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), snares.getFullPathName());

    processor.toggleSampleBrowserFavoriteFolder (snares);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), "");
    EXPECT_TRUE (readSettings()->containsKey ("sampleBrowserFavoriteFolders"));
}

TEST_F (UiSettings, NonFoldersAreNeverFavourites)
{
    Processor processor;
    const auto plainFile = folders / "kick.wav";
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    const auto start = revision();

    for (const auto& target : { folders.get().getChildFile ("Gone"), plainFile, juce::File() })
    {
        processor.toggleSampleBrowserFavoriteFolder (target);
        EXPECT_FALSE (processor.isSampleBrowserFavoriteFolder (target));
    }

    EXPECT_TRUE (favourites().isEmpty());
    EXPECT_EQ (revision(), start);
    EXPECT_FALSE (settingsFile().exists()); // not even a save
}

TEST_F (UiSettings, PathsDifferingInCaseAreDifferentFavourites)
{
    Processor processor;
    const auto upper = makeFolder ("Toms");
    const auto lower = makeFolder ("toms");
    ASSERT_TRUE (lower.isDirectory());

    processor.toggleSampleBrowserFavoriteFolder (upper);
    EXPECT_TRUE (processor.isSampleBrowserFavoriteFolder (upper));
    EXPECT_FALSE (processor.isSampleBrowserFavoriteFolder (lower));

    processor.toggleSampleBrowserFavoriteFolder (lower);
    EXPECT_EQ (favourites(), pathsOf ({ upper, lower }));
}

TEST_F (UiSettings, CapDropsTheOldestFavourites)
{
    juce::StringArray sixty;
    for (int i = 0; i < 60; ++i)
        sixty.add (makeFolder ("F" + juce::String (i)).getFullPathName());

    // The file may hold more than the cap; all of them load, the cap applies at the next addition.
    writeSettings ("0", sixty);
    Processor processor;
    EXPECT_EQ (favourites(), sixty);

    const auto extra = makeFolder ("Extra");
    processor.toggleSampleBrowserFavoriteFolder (extra);
    auto expected = sixty;
    expected.removeRange (0, 13);
    expected.add (extra.getFullPathName());
    EXPECT_EQ (favourites(), expected);
    EXPECT_EQ (favourites().size(), 48);

    // At the cap, a new folder pushes out the oldest; removing one leaves 47.
    const auto another = makeFolder ("Another");
    processor.toggleSampleBrowserFavoriteFolder (another);
    EXPECT_EQ (favourites().size(), 48);
    EXPECT_EQ (favourites()[0], sixty[14]);
    EXPECT_EQ (favourites()[47], another.getFullPathName());

    processor.toggleSampleBrowserFavoriteFolder (extra);
    EXPECT_EQ (favourites().size(), 47);
    EXPECT_FALSE (favourites().contains (extra.getFullPathName()));
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), favourites().joinIntoString ("\n"));
}

TEST_F (UiSettings, DeletedFileIsCreatedAgainWithBothKeys)
{
    Processor processor;
    processor.toggleSampleBrowserFavoriteFolder (makeFolder ("Kicks"));
    ASSERT_TRUE (settingsFile().existsAsFile());

    settingsFile().getParentDirectory().getParentDirectory().deleteRecursively();
    processor.uiScalePresetIndex = 1;
    Processor::getSharedUiScalePresetIndex().store (1);
    processor.saveUiSettings();

    auto file = readSettings();
    EXPECT_EQ (file->getValue ("uiScalePreset"), "1");
    EXPECT_EQ (file->getValue ("sampleBrowserFavoriteFolders"), favourites()[0]);
}

TEST_F (UiSettings, UnchangedValuesDoNotRewriteTheFile)
{
    Processor processor;
    processor.saveUiSettings();
    ASSERT_TRUE (settingsFile().existsAsFile());

    // Make the file's own text distinguishable from what a rewrite would produce.
    const auto text = settingsFile().loadFileAsString();
    ASSERT_TRUE (settingsFile().replaceWithText (text + "\n<!-- untouched -->\n"));
    processor.saveUiSettings();
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("untouched"));

    Processor::getSharedUiScalePresetIndex().store (2);
    processor.saveUiSettings();
    EXPECT_FALSE (settingsFile().loadFileAsString().contains ("untouched"));
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "2");
}

TEST_F (UiSettings, AFileTheReaderRefusesIsSetAsideAndTheDefaultsUsed)
{
    const auto kicks = makeFolder ("Kicks");
    std::vector<craftedxml::settings::CraftedFile> cases {
        { "nested 100,000 deep", craftedxml::inside ("PROPERTIES", craftedxml::nested (100000)) },
        { "comments that open on \"<!-->\"", craftedxml::inside ("PROPERTIES", craftedxml::commentRounds (2000, "<!-->", "-->")) },
    };

    for (const auto& crafted : craftedxml::settings::craftedFiles())
        cases.push_back (crafted);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (c.makeAt (settingsFile()));

        Processor processor;
        EXPECT_EQ (processor.uiScalePresetIndex.load(), 0);
        EXPECT_TRUE (favourites().isEmpty());
        EXPECT_TRUE (c.isKeptAs (settingsFile().getSiblingFile ("ui_settings.properties.bak")));
        EXPECT_EQ (settingsfiles::takeRefusedFiles().size(), 1u);

        // The next save starts a new file.
        processor.toggleSampleBrowserFavoriteFolder (kicks);
        EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), kicks.getFullPathName());
    }
}

TEST_F (UiSettings, AValueOf400000EntitiesIsReadAtOnce)
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"uiScalePreset\" val=\"2\"/><VALUE name=\"sampleBrowserFavoriteFolders\" val=\""
                                                 + makeFolder ("Kicks").getFullPathName() + craftedxml::entities ("&amp;", 400000)
                                                 + "\"/></PROPERTIES>"));

    Processor processor;
    EXPECT_EQ (processor.uiScalePresetIndex.load(), 2);
    EXPECT_EQ (favourites().size(), 1);   // no such folder, kept all the same
    EXPECT_TRUE (settingsfiles::takeRefusedFiles().empty());
}

TEST_F (UiSettings, TheFileTheProgramWroteReadsBackUnchanged)
{
    Processor processor;
    processor.toggleSampleBrowserFavoriteFolder (makeFolder (juce::String (juce::CharPointer_UTF8 ("Kicks \xd0\x96 & <1>"))));
    processor.toggleSampleBrowserFavoriteFolder (makeFolder ("Snares"));
    juce::MemoryBlock written;
    ASSERT_TRUE (settingsFile().loadFileAsData (written));

    const auto read = settingsfiles::readSettings (settingsFile());
    EXPECT_EQ (read.values["sampleBrowserFavoriteFolders"], favourites().joinIntoString ("\n"));
    EXPECT_EQ (settingsfiles::formatSettings (read.values), written);
}

TEST_F (UiSettings, OtherKeysInTheFileAreKept)
{
    settingsFile().getParentDirectory().createDirectory();
    {
        juce::PropertiesFile file (settingsFile(), juce::PropertiesFile::Options());
        file.setValue ("someoneElse", "kept");
        ASSERT_TRUE (file.save());
    }

    Processor processor;
    processor.toggleSampleBrowserFavoriteFolder (makeFolder ("Kicks"));
    EXPECT_EQ (readSettings()->getValue ("someoneElse"), "kept");
}

TEST_F (UiSettings, SaveKeepsTheLatestScaleChoiceOfAnyInstance)
{
    Processor a;
    Processor b;

    // B's editor chooses 200 %: B's copy, the shared index and the file become 2.
    b.uiScalePresetIndex = 2;
    Processor::getSharedUiScalePresetIndex().store (2);
    b.saveUiSettings();

    // A's own copy is still 0; its favourite toggle must not write that stale scale back.
    a.toggleSampleBrowserFavoriteFolder (makeFolder ("Kicks"));
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "2");
    EXPECT_EQ (a.uiScalePresetIndex.load(), 0);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);

    // The next instance reads the latest choice.
    Processor c;
    EXPECT_EQ (c.uiScalePresetIndex.load(), 2);
}

TEST_F (UiSettings, AFavouriteOnAMissingFolderSurvivesOtherSavesAndComesBackWithItsFolder)
{
    // A drive not plugged in at start: its favourite stays in its place through saves of other settings.
    const auto a = makeFolder ("A");
    const auto unplugged = folders.get().getChildFile ("Drive/Kicks");
    const auto b = makeFolder ("B");
    writeSettings ("1", { a.getFullPathName(), unplugged.getFullPathName(), b.getFullPathName() });

    Processor processor;
    EXPECT_FALSE (processor.isSampleBrowserFavoriteFolder (unplugged));
    const auto c = makeFolder ("C");
    processor.toggleSampleBrowserFavoriteFolder (c);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"),
               pathsOf ({ a, unplugged, b, c }).joinIntoString ("\n"));

    Processor::getSharedUiScalePresetIndex().store (2);
    processor.saveUiSettings();
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"),
               pathsOf ({ a, unplugged, b, c }).joinIntoString ("\n"));
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "2");

    // Toggling a folder that is missing does nothing, so a missing favourite goes only when the user removes it
    // once it is back.
    processor.toggleSampleBrowserFavoriteFolder (unplugged);
    EXPECT_EQ (favourites(), pathsOf ({ a, unplugged, b, c }));

    // Plugged in again: a favourite once more, in its place.
    ASSERT_TRUE (unplugged.createDirectory());
    EXPECT_TRUE (processor.isSampleBrowserFavoriteFolder (unplugged));
    processor.toggleSampleBrowserFavoriteFolder (unplugged);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), pathsOf ({ a, b, c }).joinIntoString ("\n"));
}
