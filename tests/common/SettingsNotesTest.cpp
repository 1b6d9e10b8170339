#include "SettingsNotes.h"
#include "SettingsFiles.h"
#include "AudioFixtures.h"
#include "ForkedChild.h"
#include "NoFileLocks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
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

    // What a start that shows a window does: finds the notes, says them, and its user reads the box.
    juce::StringPairArray take (const juce::File& settingsFile, const juce::String& keyPrefix)
    {
        auto found = settingsnotes::find (settingsFile, keyPrefix);
        found.said();
        return found.getValues();
    }

    juce::Array<juce::File> notesBeside (const juce::File& file)
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "." + file.getFileName() + ".note-*",
                                                         juce::File::FollowSymlinks::no);
    }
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

    const auto taken = take (home.settings, "kept:");
    EXPECT_EQ (taken.size(), 2);
    EXPECT_EQ (taken["kept:a"], "/home/u/.config/a.state");
    EXPECT_EQ (taken["kept:b"], odd);

    EXPECT_EQ (take (home.settings, "kept:").size(), 0) << "said again";
    EXPECT_EQ (take (home.settings, "other:")["other:c"], "not asked for");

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
    EXPECT_EQ (take (shared, "kept:")["kept:a"], "a");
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
        const auto takeInto = [&go, &home] (const char* saidTo)
        {
            return [&go, &home, saidTo]
            {
                if (! go.waitUntilOpen())
                    return 2;

                const auto taken = take (home.settings, "kept:");
                return home.home.get().getChildFile (saidTo).replaceWithText (taken.getAllValues().joinIntoString ("\n")) ? 0 : 3;
            };
        };

        fixtures::ForkedChild a (takeInto ("said-a")), b (takeInto ("said-b"));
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
        EXPECT_EQ (take (home.settings, "kept:").size(), 0);
    }
}

// A program looking for notes of another kind (each start looks for several, one after another) never keeps a note
// from the program that says it: while another program reads every note over and over, each note left is taken.
TEST (SettingsNotes, AProgramLookingForOtherNotesNeverKeepsOneFromItsSayer)
{
    const Home home;
    ASSERT_TRUE (settingsnotes::leave (home.settings, "lost:x", "another kind"));
    fixtures::Gate go;
    fixtures::ForkedChild otherKind ([&go, &home]() -> int
    {
        go.open();

        for (;;)
            settingsnotes::find (home.settings, "lost:");
    });
    go.waitUntilOpen();

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:" + juce::String (i), juce::String (i)));
        const auto taken = take (home.settings, "kept:");
        ASSERT_EQ (taken.size(), 1) << "note " << i << " passed over";
        EXPECT_EQ (taken["kept:" + juce::String (i)], juce::String (i));
    }

    otherKind.kill (SIGKILL);
    otherKind.wait();
    EXPECT_EQ (take (home.settings, "lost:")["lost:x"], "another kind");
}

// A note is removed only once the window that found it says it read; until then another program passes it over,
// and a program that ends first (a start ended at once, a program run without a window) leaves it for the next.
// A file put in the note's place meanwhile is not the note: it stays.
TEST (SettingsNotes, ANoteGoesOnlyOnceItsBoxWasReadAndIsHeldUntilThen)
{
    const Home home;
    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:a", "a"));

    const auto otherProgramFinds = [&home]
    {
        fixtures::ForkedChild other ([&home] { return (int) settingsnotes::find (home.settings, "kept:").getValues().size(); });
        return other.wait();
    };

    {
        const auto found = settingsnotes::find (home.settings, "kept:");
        ASSERT_EQ (found.getValues()["kept:a"], "a");
        EXPECT_EQ (otherProgramFinds(), 0) << "said by two programs at once";
    }

    EXPECT_EQ (notesBeside (home.settings).size(), 1) << "taken by a start whose box was not read";
    EXPECT_EQ (otherProgramFinds(), 1);

    {
        auto found = settingsnotes::find (home.settings, "kept:");
        ASSERT_EQ (found.getValues().size(), 1);
        const auto note = notesBeside (home.settings)[0];
        ASSERT_TRUE (note.deleteFile());
        ASSERT_TRUE (note.replaceWithText ("the user's own"));
        found.said();
        EXPECT_EQ (note.loadFileAsString(), "the user's own");
        ASSERT_TRUE (note.deleteFile());
    }

    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:b", "b"));
    EXPECT_EQ (take (home.settings, "kept:")["kept:b"], "b");
    EXPECT_TRUE (notesBeside (home.settings).isEmpty());
    EXPECT_EQ (otherProgramFinds(), 0);
}

// The settings reached through a link onto a drive: a note left while the drive is away goes beside the link, and
// is found there once the drive is back, together with those beside the file the link leads to. Two links to one
// folder (the settings' folder itself a link) find each note once.
TEST (SettingsNotes, NotesAreFoundBesideTheLinkAndBesideWhatItLeadsTo)
{
    const Home home;
    const auto drive = home.home.get().getChildFile ("drive");
    const auto onDrive = drive.getChildFile ("Stick.settings");
    ASSERT_EQ (::symlink (onDrive.getFullPathName().toRawUTF8(), home.settings.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:away", "left while the drive was away"));
    ASSERT_EQ (notesBeside (home.settings).size(), 1);
    EXPECT_EQ (notesBeside (home.settings)[0].getFileName().upToLastOccurrenceOf (".note-", false, false), ".Tool.settings");

    ASSERT_TRUE (drive.createDirectory());
    ASSERT_TRUE (onDrive.replaceWithText ("<PROPERTIES/>"));
    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:back", "left with the drive there"));
    EXPECT_EQ (notesBeside (onDrive).size(), 1);

    const auto taken = take (home.settings, "kept:");
    EXPECT_EQ (taken.size(), 2);
    EXPECT_EQ (taken["kept:away"], "left while the drive was away");
    EXPECT_EQ (taken["kept:back"], "left with the drive there");
    EXPECT_TRUE (notesBeside (home.settings).isEmpty());
    EXPECT_TRUE (notesBeside (onDrive).isEmpty());

    // The folder itself reached through a link: one folder, looked in once.
    const auto linkedFolder = home.home.get().getChildFile ("linked");
    ASSERT_EQ (::symlink (drive.getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (settingsnotes::leave (onDrive, "kept:c", "c"));
    auto found = settingsnotes::find (linkedFolder.getChildFile ("Stick.settings"), "kept:");
    EXPECT_EQ (found.getValues().size(), 1);
    found.said();
    EXPECT_TRUE (notesBeside (onDrive).isEmpty());
}

// Planted under a note's name: a link to a note elsewhere (or to a FIFO, which would block), a FIFO, a folder, a
// note past what the programs write. None is read or removed; the link's target stays as it was.
TEST (SettingsNotes, NotesAreNeverReadThroughALinkNorBlockingNorPastTheirSize)
{
    const Home home;
    const auto folder = home.settings.getParentDirectory();
    const auto elsewhere = home.home.get().getChildFile ("elsewhere");
    const auto noteText = juce::String ("<PROPERTIES><VALUE name=\"kept:x\" val=\"planted\"/></PROPERTIES>");
    ASSERT_TRUE (elsewhere.replaceWithText (noteText));
    const auto fifo = home.home.get().getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto name = [] (int n) { return ".Tool.settings.note-1-2-" + juce::String (n); };
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getChildFile (name (1)).getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), folder.getChildFile (name (2)).getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile (name (3)).getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile (name (4)).createDirectory());
    const auto padding = juce::String::repeatedString (" ", 64 * 1024);
    ASSERT_TRUE (folder.getChildFile (name (5)).replaceWithText ("<PROPERTIES>" + padding + "<VALUE name=\"kept:x\" val=\"large\"/></PROPERTIES>"));

    const auto before = home.filesBeside().size();
    EXPECT_EQ (take (home.settings, "kept:").size(), 0);
    EXPECT_EQ (home.filesBeside().size(), before);
    EXPECT_EQ (elsewhere.loadFileAsString(), noteText);

    // A note of the programs' own size is read.
    ASSERT_TRUE (settingsnotes::leave (home.settings, "kept:a", juce::String::repeatedString ("/a", 2048)));
    EXPECT_EQ (take (home.settings, "kept:").size(), 1);
}

// A note names its kept file by the path it had: in a copied or moved home that path is the old home's, and the
// file of that name beside the settings (or beside what their link leads to) is the one meant. Only a regular file
// named as the program names its kept files is; where none is, nothing.
TEST (SettingsNotes, AKeptFileIsFoundBesideTheSettingsWhereItsNoteNamesAnotherHome)
{
    const Home home;
    const auto folder = home.settings.getParentDirectory();
    const auto kept = folder.getChildFile ("Tool kept 2026-12-17 10-00-00.settings");
    ASSERT_TRUE (kept.replaceWithText ("kept"));

    EXPECT_EQ (settingsnotes::keptFile (home.settings, kept.getFullPathName(), "Tool kept "), kept);
    EXPECT_EQ (settingsnotes::keptFile (home.settings, "/home/old-home/.config/" + kept.getFileName(), "Tool kept "), kept);
    EXPECT_EQ (settingsnotes::keptFile (home.settings, "/home/old-home/.config/Tool kept gone.settings", "Tool kept "), juce::File());
    EXPECT_EQ (settingsnotes::keptFile (home.settings, "relative/" + kept.getFileName(), "Tool kept "), juce::File());
    EXPECT_EQ (settingsnotes::keptFile (home.settings, "/", "Tool kept "), juce::File());

    // A note naming a file the program does not make (planted): not said as kept, wherever it is.
    const auto elsewhere = home.home.get().getChildFile ("private.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's own"));
    EXPECT_EQ (settingsnotes::keptFile (home.settings, elsewhere.getFullPathName(), "Tool kept "), juce::File());

    const auto link = folder.getChildFile ("Tool kept link.settings");
    ASSERT_EQ (::symlink (kept.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (settingsnotes::keptFile (home.settings, "/home/old-home/.config/" + link.getFileName(), "Tool kept "), juce::File());

    // Beside the file the settings' link leads to.
    const auto drive = home.home.get().getChildFile ("drive");
    ASSERT_TRUE (drive.createDirectory());
    const auto onDrive = drive.getChildFile ("Tool.settings");
    ASSERT_TRUE (onDrive.replaceWithText ("<PROPERTIES/>"));
    const auto linked = home.home.get().getChildFile ("other/.config/Tool.settings");
    ASSERT_TRUE (linked.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink (onDrive.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    const auto keptOnDrive = drive.getChildFile ("Tool kept on drive.settings");
    ASSERT_TRUE (keptOnDrive.replaceWithText ("kept"));
    EXPECT_EQ (settingsnotes::keptFile (linked, "/home/old-home/.config/" + keptOnDrive.getFileName(), "Tool kept "), keptOnDrive);
}
