#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "ForkedChild.h"
#include "PluginProcessor.h"
#include "SettingsFiles.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// Its lock file a FIFO (or a folder, a link: SettingsFilesTest has them all): the save never goes ahead unlocked
// nor waits on the FIFO; it is said with the lock file's name, and the star stays pending until the lock works.
TEST_F (UiSettings, ALockFileThatIsNoRegularFileRefusesTheSaveAndSaysSo)
{
    writeSettings ("1", {});
    const auto lockFile = settingsfiles::SettingsFile::lockFileFor (settingsFile());
    ASSERT_EQ (::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600), 0);
    settingsfiles::takeSaveFailures();

    Processor processor;
    const auto kicks = makeFolder ("Kicks");
    processor.toggleSampleBrowserFavoriteFolder (kicks);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), "");

    const auto failures = settingsfiles::takeSaveFailures();
    ASSERT_EQ (failures.size(), 1u);
    EXPECT_EQ (failures[0].file, settingsFile());
    EXPECT_EQ (failures[0].reason, "its lock file .ui_settings.properties.lock is not a regular file");

    ASSERT_EQ (::unlink (lockFile.getFullPathName().toRawUTF8()), 0);
    processor.saveUiSettings();
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), kicks.getFullPathName());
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

namespace
{
    // A project of `processor` as saved at `scale`: the state records the scale every editor of its process showed.
    juce::MemoryBlock projectSavedAt (Processor& processor, int scale)
    {
        auto& shared = Processor::getSharedUiScalePresetIndex();
        const auto before = shared.load();
        shared.store (scale);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        shared.store (before);
        return state;
    }

    // One path a line, sorted: the order two processes' saves meet in is theirs.
    juce::String sorted (juce::StringArray paths)
    {
        paths.sort (false);
        return paths.joinIntoString ("\n");
    }
}

// Another Vastrin process (another host, a standalone window) saves the file between this one's saves, as its
// own saves write it. This process's scale change, its own star and unstar, and a project it restores at another
// scale each write only what this process changed: the other's favourites stay as it made them, added and removed.
TEST_F (UiSettings, AnotherProcesssFavouritesSurviveThisOnesScaleStarsAndRestores)
{
    const auto theirs = makeFolder ("Theirs");
    const auto mine = makeFolder ("Mine");
    const auto theirsLater = makeFolder ("Theirs later");
    Processor processor;
    const auto savedAt100 = projectSavedAt (processor, 0);

    // The other process stars a folder after this one started.
    writeSettings ("0", pathsOf ({ theirs }));

    // This one's editor chooses 200 %.
    processor.uiScalePresetIndex = 2;
    Processor::getSharedUiScalePresetIndex().store (2);
    processor.saveUiSettings();
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), theirs.getFullPathName());
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "2");

    // This one stars a folder: both are favourites in the file; this process's list stays its own.
    processor.toggleSampleBrowserFavoriteFolder (mine);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), pathsOf ({ theirs, mine }).joinIntoString ("\n"));
    EXPECT_EQ (favourites(), pathsOf ({ mine }));

    // The other removes its first and stars another (the scale it read stays), then this one restores a project
    // saved at 100 %.
    writeSettings ("2", pathsOf ({ mine, theirsLater }));
    processor.setStateInformation (savedAt100.getData(), (int) savedAt100.getSize());
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 0);
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "0");
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), pathsOf ({ mine, theirsLater }).joinIntoString ("\n"));

    // This one's unstar removes only its own; a star of a folder the other already starred adds no second line.
    processor.toggleSampleBrowserFavoriteFolder (mine);
    processor.toggleSampleBrowserFavoriteFolder (theirsLater);
    EXPECT_EQ (readSettings()->getValue ("sampleBrowserFavoriteFolders"), theirsLater.getFullPathName());
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "0");
}

// The same with two real processes at once: each stars folders of its own and unstars some of them, one also
// changes its scale and restores a project saved at another scale in between. Every favourite is in the file as
// the process that made it left it.
TEST_F (UiSettings, TwoProcessesStarringAtOnceKeepEachOthersFavourites)
{
    constexpr int foldersEach = 20;
    juce::Array<juce::File> own[2];
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < foldersEach; ++i)
            own[p].add (makeFolder ((p == 0 ? "A" : "B") + juce::String (i)));

    // Every third one is unstarred again by the process that starred it.
    const auto kept = [] (int i) { return i % 3 != 1; };
    fixtures::Gate go;

    const auto starAndUnstar = [&] (int p)
    {
        return [&, p]
        {
            if (! go.waitUntilOpen())
                return 2;

            Processor processor;
            const auto savedAt150 = projectSavedAt (processor, 1);

            for (int i = 0; i < foldersEach; ++i)
            {
                processor.toggleSampleBrowserFavoriteFolder (own[p][i]);

                if (p == 1 && i == 5)
                {
                    processor.uiScalePresetIndex = 2;
                    Processor::getSharedUiScalePresetIndex().store (2);
                    processor.saveUiSettings();
                }

                if (p == 1 && i == 12)
                    processor.setStateInformation (savedAt150.getData(), (int) savedAt150.getSize());
            }

            for (int i = 0; i < foldersEach; ++i)
                if (! kept (i))
                    processor.toggleSampleBrowserFavoriteFolder (own[p][i]);

            return 0;
        };
    };

    fixtures::ForkedChild a (starAndUnstar (0)), b (starAndUnstar (1));
    go.open();
    ASSERT_EQ (a.wait(), 0);
    ASSERT_EQ (b.wait(), 0);

    juce::StringArray expected;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < foldersEach; ++i)
            if (kept (i))
                expected.add (own[p][i].getFullPathName());

    const auto onFile = juce::StringArray::fromLines (readSettings()->getValue ("sampleBrowserFavoriteFolders"));
    EXPECT_EQ (sorted (onFile), sorted (expected));
    EXPECT_EQ (readSettings()->getValue ("uiScalePreset"), "1");

    // Each process's own order stays.
    for (int p = 0; p < 2; ++p)
        for (int i = 0, last = -1; i < foldersEach; ++i)
            if (kept (i))
            {
                const auto at = onFile.indexOf (own[p][i].getFullPathName());
                EXPECT_GT (at, last);
                last = at;
            }
}
