#include "SettingsNotes.h"
#include "SettingsFiles.h"
#include "AudioFixtures.h"
#include "ForkedChild.h"
#include "NoFileLocks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace
{
    struct Home
    {
        fixtures::ScopedTempHome home;
        const juce::File settings = home.get().getChildFile (".config/Tool.settings");

        Home() { settings.getParentDirectory().createDirectory(); }

        juce::Array<juce::File> filesBeside() const
        {
            return settings.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                 juce::File::FollowSymlinks::no);
        }
    };
}

// A note left is taken once, with its value whole (characters XML cannot carry too); a note of another prefix and
// every look-alike file stay where they are, and so does a note file that cannot be read.
TEST (SettingsNotes, ANoteIsTakenOnceAndNothingElseIsTouched)
{
    const Home home;
    const juce::String odd = juce::String ("C:\\kept & <here>\n") + juce::String::charToString (1) + " end";

    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:a", "/home/u/.config/a.state"));
    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:b", odd));
    ASSERT_TRUE (settingsnotes::leave (home.settings, "other:c", "not asked for"));

    const auto folder = home.settings.getParentDirectory();
    const juce::File lookAlikes[] { folder.getChildFile (".Tool.settings.note-1-x"), folder.getChildFile (".Tool.settings.note-"),
                                    folder.getChildFile ("Tool.settings.note-1-2-3"), folder.getChildFile (".Tool.settings.lock") };
    for (const auto& file : lookAlikes)
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"kept:x\" val=\"look-alike\"/></PROPERTIES>"));

    const auto damaged = folder.getChildFile (".Tool.settings.note-1-2-3");
    ASSERT_TRUE (damaged.replaceWithText ("<PROPERTIES><VALUE name=\"kept:d\""));

    const auto taken = settingsnotes::take (home.settings, "kept:");
    EXPECT_EQ (taken.size(), 2);
    EXPECT_EQ (taken["kept:a"], "/home/u/.config/a.state");
    EXPECT_EQ (taken["kept:b"], odd);

    EXPECT_EQ (settingsnotes::take (home.settings, "kept:").size(), 0) << "said again";
    EXPECT_EQ (settingsnotes::take (home.settings, "other:")["other:c"], "not asked for");

    for (const auto& file : lookAlikes)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
    EXPECT_TRUE (damaged.existsAsFile());
    EXPECT_EQ (home.filesBeside().size(), (int) std::size (lookAlikes) + 1);
}

// Notes lie beside the file a save replaces: a home linking another's settings file sees the same notes.
TEST (SettingsNotes, NotesLieBesideTheFileALinkLeadsTo)
{
    const Home home;
    const auto shared = home.home.get().getChildFile ("shared/Tool.settings");
    ASSERT_TRUE (shared.getParentDirectory().createDirectory());
    ASSERT_TRUE (shared.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), home.settings.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:a", "a"));
    EXPECT_EQ (settingsnotes::take (shared, "kept:")["kept:a"], "a");
}

// A note that cannot be made (a full disk, here a name no file can take: its folder is a file) says why.
TEST (SettingsNotes, ANoteThatCannotBeMadeSaysWhy)
{
    const Home home;
    const auto blocked = home.home.get().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    errno = 0;
    EXPECT_FALSE (settingsnotes::leave (blocked.getChildFile ("Tool.settings"), "kept:a", "a"));
    EXPECT_NE (errno, 0);
}

// Two programs starting at once, on a home with locks and on one without (flock failing as on an NFS home whose
// lock daemon does not answer): each of 30 notes is taken by one of them alone.
TEST (SettingsNotes, TwoTakingAtOnceEachTakeANoteAlone)
{
    constexpr int notes = 30;

    for (const auto lockError : { 0, ENOLCK, EOPNOTSUPP })
    {
        SCOPED_TRACE ("flock failing with " + juce::String (lockError));
        const Home home;
        std::unique_ptr<fixtures::ScopedNoFileLocks> noLocks;
        if (lockError != 0)
            noLocks = std::make_unique<fixtures::ScopedNoFileLocks> (lockError);

        for (int i = 0; i < notes; ++i)
            ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:" + juce::String (i), juce::String (i)));

        fixtures::Gate go;
        const auto take = [&go, &home] (const char* saidTo)
        {
            return [&go, &home, saidTo]
            {
                if (! go.waitUntilOpen())
                    return 2;

                const auto taken = settingsnotes::take (home.settings, "kept:");
                return home.home.get().getChildFile (saidTo).replaceWithText (taken.getAllValues().joinIntoString ("\n")) ? 0 : 3;
            };
        };

        fixtures::ForkedChild a (take ("said-a")), b (take ("said-b"));
        go.open();
        ASSERT_EQ (a.wait(), 0);
        ASSERT_EQ (b.wait(), 0);

        juce::StringArray said;
        for (const auto* name : { "said-a", "said-b" })
            said.addLines (home.home.get().getChildFile (name).loadFileAsString());
        said.removeEmptyStrings();

        EXPECT_EQ (said.size(), notes) << said.joinIntoString (", ");
        said.removeDuplicates (false);
        EXPECT_EQ (said.size(), notes);
        EXPECT_EQ (settingsnotes::take (home.settings, "kept:").size(), 0);
    }
}
