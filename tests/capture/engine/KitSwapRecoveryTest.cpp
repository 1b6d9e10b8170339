/*
 * Drives KitSwap::finishInterrupted over hidden staging and aside folders built by hand, and
 * checks what recovery makes of them: what it removes as its own, what it leaves untouched, when
 * it finishes or undoes a journaled replacement, and when it sets everything aside into one
 * leftovers folder named in the returned Recovery. Each test writes the state a cut-off export or
 * a planted journal would leave, runs recovery on a freshly opened KitSwap::Folder, then compares
 * the capturetest::filesBelow listing and file contents with what should remain. Most tests also
 * expect KitSwap::hiddenFolders to be empty afterwards; the exception is foreign content, which
 * must stay for the export to report.
 */
#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "CraftedXml.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Accepts every base name, so the cases that use it never depend on whether the journal's base
    // is the folder's own kit.
    const auto anyBase = [] (const juce::String&) { return true; };

    // Creates the parent folders first, so a nested path such as a slot folder inside the staging
    // folder can be written in one call. Returns false if either step fails, and callers wrap it
    // in ASSERT_TRUE.
    bool write (const juce::File& file, const juce::String& text)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
    }
}

// Expects finishInterrupted to report nothing interrupted in every case. It should remove the
// staging folder only when that folder is empty or holds a journal draft alone; anything else must
// stay exactly as it was listed before.
TEST (KitSwapRecovery, LeavesHiddenFoldersItDidNotWriteAsTheyAre)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);

    // One hidden-folder state: make builds it inside the freshly cleared folder, and isOwn says
    // whether recovery is expected to remove it.
    struct Case
    {
        const char* name;
        std::function<void()> make;
        bool isOwn;
    };

    // Writes the staging folder's journal file. An ASSERT_TRUE inside a lambda returns only from
    // the lambda, so a failed write is recorded but the case still runs on.
    const auto journal = [&] (const juce::String& xml) { ASSERT_TRUE (write (staging.getChildFile ("journal"), xml)); };

    const Case cases[] {
        // Cut off between making the staging folder and its first journal: it goes.
        { "an empty staging folder", [&] { ASSERT_TRUE (staging.createDirectory().wasOk()); }, true },
        { "a journal draft only", [&] { ASSERT_TRUE (write (staging.getChildFile ("journal.tmp"), "<EXP")); }, true },
        // Anything else is not an export's: it stays, for the export to report.
        { "a user's file", [&] { ASSERT_TRUE (write (staging.getChildFile ("mine.txt"), "mine")); }, false },
        { "a journal naming a folder outside", [&]
          {
              // The MADE entry names the kit folder's parent, so obeying this journal would reach
              // outside the kit folder.
              journal (R"(<EXPORTSWAP phase="staging" base="Kit"><MADE folder=".."/></EXPORTSWAP>)");
          }, false },
        { "a journal of an unknown phase", [&]
          {
              journal (R"(<EXPORTSWAP phase="sideways" base="Kit"/>)");
          }, false },
        { "a journal of another layout", [&] { journal ("<SOMETHING/>"); }, false },
        // Damaged or crafted beyond what the parser survives: refused before it, and left for the export to report.
        { "a journal nested too deep to parse", [&]
          {
              // The root element keeps the usual phase and base attributes, so only the depth of
              // what it holds can make this journal unreadable.
              journal (craftedxml::inside ("EXPORTSWAP", craftedxml::nested (100000), R"( phase="staging" base="Kit")"));
          }, false },
        { "a journal whose comment rounds pass a naive nesting check", [&]
          {
              // Two thousand rounds built from these two comment strings. The expectation is the
              // same as for any foreign journal: it is left in place rather than acted on.
              journal (craftedxml::inside ("EXPORTSWAP", craftedxml::commentRounds (2000, "<!-->", "-->"), R"( phase="staging" base="Kit")"));
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a folder holding only the user's KICK/notes.txt, so recovery's own
        // leftovers show up as anything beyond that file and its folder.
        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (write (folder.getChildFile ("KICK/notes.txt"), "the user's"));
        c.make();
        // Taken after the case's state is made, so a foreign case must end with exactly this
        // listing, hidden entries included.
        const auto before = capturetest::filesBelow (folder);

        // Every base is accepted here, and none of these states holds a replacement to finish,
        // undo or set aside.
        EXPECT_EQ (KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase).interrupted, KitSwap::Interrupted::none);

        if (c.isOwn)
        {
            EXPECT_EQ (capturetest::filesBelow (folder), juce::StringArray ({ "KICK", "KICK/notes.txt" }));
            EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
        }
        else
        {
            EXPECT_EQ (capturetest::filesBelow (folder), before);
            EXPECT_FALSE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
        }
    }

}

// Each journal names, among its OLD or NEW entries, a file that no export into this folder would
// write. Recovery is expected to set the whole staging folder aside untouched, report notExports,
// and leave every visible file as it was, including the user's other kit.
TEST (KitSwapRecovery, AJournalNamingFilesNoExportIntoTheFolderWritesIsSetAsideAsItIsTouchingNothing)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Drums";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    // Only Drums is the folder's own base, so the journals of cutBase and Kit are of another base.
    const auto isOwnBase = [] (const juce::String& base) { return base == "Drums"; };
    // A base as long as a long folder name's cut, and the user's other kit whose base begins with it.
    const auto cutBase = juce::String::repeatedString ("L", KitSwap::minBaseCutBytes);
    // otherKit begins with all of cutBase, so a check that treated the journal's base only as a
    // file-name prefix would take the user's other kit for the journal's old files.
    const auto otherKit = cutBase + " v2";
    const juce::String content ("new!");
    // SHA-256 of "new!".
    const juce::String sha ("bdd1e524e5c90bee91a4f1ac4a087ca0012e36235ab24b5136d2a6388e7ad58b");
    // The size of 4 and this hash match content, which is what the staged file holds, so in every
    // case the staged bytes would pass a content check and only the names can make the journal
    // foreign.
    const auto newEntry = [&] (const juce::String& base)
    {
        return R"(<NEW folder="KICK" file=")" + base + R"(_KICK_v01_rr01.wav" size="4" sha256=")" + sha + R"("/>)";
    };

    struct Case
    {
        const char* name;
        juce::String base;      // the journal's
        juce::String entries;
    };

    const Case cases[] {
        // Planted from elsewhere: it would finish "its" kit by deleting the user's other kit beside it.
        { "a cut base whose old kit is another kit of a longer base", cutBase,
          R"(<OLD folder="KICK" file=")" + otherKit + R"(_KICK_v01_rr01.wav"/><OLD folder="SNARE" file=")" + otherKit
              + R"(_SNARE_v01_rr01.wav"/>)" + newEntry (cutBase) },
        { "an old file that is no kit name", "Drums", R"(<OLD folder="KICK" file="notes.txt"/>)" + newEntry ("Drums") },
        { "another base's old file of neither base", "Kit", R"(<OLD folder="KICK" file="Other_KICK_v01_rr01.wav"/>)" + newEntry ("Kit") },
        { "a new file of another base than the journal's", "Drums", newEntry (otherKit) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the whole temp folder, so a leftovers folder made by an earlier case can't take
        // part in this one's listing.
        ASSERT_TRUE (temp.get().deleteRecursively() && temp.get().createDirectory());

        // The user's notes and a file of a third base sit in KICK. The fourth case's journal names
        // the third-base file as an old file of base Kit.
        for (const auto* name : { "KICK/notes.txt", "KICK/Other_KICK_v01_rr01.wav" })
            ASSERT_TRUE (write (folder.getChildFile (name), "the user's"));

        // The user's other kit, one file per slot; the first case's journal claims these as the
        // old files of cutBase.
        for (const auto* slot : { "KICK", "SNARE" })
            ASSERT_TRUE (write (folder.getChildFile (slot).getChildFile (otherKit + "_" + slot + "_v01_rr01.wav"), "the user's"));

        // The staged file always carries the journal's base, even in the fourth case, whose NEW
        // entry names a file of otherKit instead.
        ASSERT_TRUE (write (staging.getChildFile ("KICK/" + c.base + "_KICK_v01_rr01.wav"), content));
        const auto journalText = R"(<EXPORTSWAP phase="forward" base=")" + c.base + R"(">)" + c.entries + "</EXPORTSWAP>";
        ASSERT_TRUE (write (staging.getChildFile ("journal"), journalText));
        // Includes the staging folder and everything in it; the expected listing below is derived
        // from this one.
        const auto visible = capturetest::filesBelow (folder);

        const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), isOwnBase);
        EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::setAside);
        EXPECT_EQ (recovery.undecided, KitSwap::Recovery::Undecided::notExports);
        // The journal must be moved as written, which the content comparison after the listing
        // checks again.
        EXPECT_FALSE (recovery.journalRewritten);
        EXPECT_FALSE (recovery.failed);
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());

        // Everything visible as it was; the journal and its staged file, as they were, in the one leftovers folder.
        const juce::File leftovers (recovery.setAsideFolder);
        // The leftovers folder is expected directly in the kit folder, not in a slot folder or the
        // staging folder.
        ASSERT_EQ (leftovers.getParentDirectory(), folder);
        // Builds the expected listing from the one before: the staging folder's own entry is
        // dropped, and each path below it is re-rooted under the leftovers folder's staged folder,
        // keeping everything after the first slash. For example, the staging folder's journal
        // becomes <leftovers>/staged/journal.
        juce::StringArray expected (visible);
        expected.removeString (KitSwap::stagingFolderName);

        for (const auto& name : visible)
            if (name.startsWith (juce::String (KitSwap::stagingFolderName) + "/"))
                expected.set (expected.indexOf (name), leftovers.getFileName() + "/staged" + name.fromFirstOccurrenceOf ("/", true, false));

        // The leftovers folder and its staged folder are new entries of their own in the listing.
        expected.add (leftovers.getFileName());
        expected.add (leftovers.getFileName() + "/staged");
        // Sorted case-sensitively, so it compares as a list with the listing taken after recovery.
        expected.sort (false);
        EXPECT_EQ (capturetest::filesBelow (folder), expected);
        EXPECT_EQ (leftovers.getChildFile ("staged/journal").loadFileAsString(), journalText);

        // None of the user's other-kit files went into the leftovers folder or changed.
        for (const auto* slot : { "KICK", "SNARE" })
            EXPECT_EQ (folder.getChildFile (slot).getChildFile (otherKit + "_" + slot + "_v01_rr01.wav").loadFileAsString(), "the user's");
    }
}

// The journal's base is Kit but the folder's own base is Kit 2. Recovery is expected to finish
// only when the NEW entry gives a size and hash that match the staged bytes; every other form is
// set aside, undecided gives the reason, and otherBase reports the journal's base.
TEST (KitSwapRecovery, AJournalOfAnotherBaseIsFinishedOnlyWhereEachNewFileIsKnownByWhatItHolds)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit 2";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);
    const auto isOwnBase = [] (const juce::String& base) { return base == "Kit 2"; };
    const juce::String content ("new!");
    // SHA-256 of "new!".
    const juce::String sha ("bdd1e524e5c90bee91a4f1ac4a087ca0012e36235ab24b5136d2a6388e7ad58b");
    using Undecided = KitSwap::Recovery::Undecided;

    struct Case
    {
        const char* name;
        juce::String newEntry;   // the NEW entry's attributes after folder and file
        KitSwap::Interrupted expected;
        Undecided undecided;
    };

    // The placeholder SHA is replaced with the staged file's hash at the journal write, so only
    // the first case carries a matching hash. The second case's 32 repetitions of "ab" have a
    // hash's length but not its value, giving changedSince rather than unknownContent.
    const Case cases[] {
        { "known by its content", " size=\"4\" sha256=\"SHA\"", KitSwap::Interrupted::finished, Undecided::none },
        { "known by content it does not hold", " size=\"4\" sha256=\"" + juce::String::repeatedString ("ab", 32) + "\"",
          KitSwap::Interrupted::setAside, Undecided::changedSince },
        { "known by an inode (an earlier version)", " inode=\"1\"", KitSwap::Interrupted::setAside, Undecided::unknownContent },
        { "known only by where it lies (the earliest version)", "", KitSwap::Interrupted::setAside, Undecided::unknownContent },
        { "without a hash", " size=\"4\" sha256=\"\"", KitSwap::Interrupted::setAside, Undecided::unknownContent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (temp.get().deleteRecursively() && temp.get().createDirectory());

        // Exported as "Kit", cut off after the old file went aside; then the folder was renamed "Kit 2".
        ASSERT_TRUE (write (aside.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
        ASSERT_TRUE (write (staging.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), content));
        ASSERT_TRUE (write (folder.getChildFile ("KICK/notes.txt"), "the user's"));
        // The OLD entry matches the file in the aside folder and the NEW entry the staged one, so
        // only the NEW entry's extra attributes differ between cases.
        ASSERT_TRUE (write (staging.getChildFile ("journal"),
                            R"(<EXPORTSWAP phase="forward" base="Kit"><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)"
                            R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav")" + c.newEntry.replace ("SHA", sha) + "/></EXPORTSWAP>"));

        const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), isOwnBase);
        EXPECT_EQ (recovery.interrupted, c.expected);
        EXPECT_EQ (recovery.undecided, c.undecided);
        // Reported in every case, finished or not, since the journal's base is never the folder's
        // own.
        EXPECT_EQ (recovery.otherBase, "Kit");
        EXPECT_FALSE (recovery.failed);
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
        EXPECT_EQ (folder.getChildFile ("KICK/notes.txt").loadFileAsString(), "the user's");

        // Finished means the staged bytes are now at the kit file's visible name.
        if (c.expected == KitSwap::Interrupted::finished)
        {
            EXPECT_EQ (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), content);
        }
        else
        {
            // Set aside means the old file doesn't come back to the visible name either. Both
            // versions go into the one leftovers folder: the aside file under replaced and the
            // staged file under staged.
            EXPECT_FALSE (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").exists());
            EXPECT_EQ (juce::File (recovery.setAsideFolder).getChildFile ("replaced/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), "old");
            EXPECT_EQ (juce::File (recovery.setAsideFolder).getChildFile ("staged/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), content);
        }
    }
}

// With an aside folder but no staging folder, there is no journal to follow. Recovery is expected
// to move the aside folder's files, as they lie, under replaced in a new leftovers folder, and to
// report journalGone.
TEST (KitSwapRecovery, AnAsideFolderWhoseStagingFolderIsGoneIsSetAsideWhole)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);
    ASSERT_TRUE (write (folder.getChildFile ("KICK/notes.txt"), "the user's"));
    ASSERT_TRUE (write (aside.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
    ASSERT_TRUE (write (aside.getChildFile ("SNARE/Kit_SNARE_v01_rr01.wav"), "old snare"));

    const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase);
    EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::setAside);
    EXPECT_EQ (recovery.undecided, KitSwap::Recovery::Undecided::journalGone);
    EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());

    const juce::File leftovers (recovery.setAsideFolder);
    EXPECT_EQ (leftovers.getParentDirectory(), folder);
    // Only the user's files stay visible; the old KICK and SNARE files appear under
    // leftovers/replaced with their slot folders.
    juce::StringArray expected { "KICK", "KICK/notes.txt" };

    for (const auto* name : { "", "/replaced", "/replaced/KICK", "/replaced/KICK/Kit_KICK_v01_rr01.wav", "/replaced/SNARE",
                              "/replaced/SNARE/Kit_SNARE_v01_rr01.wav" })
        expected.add (leftovers.getFileName() + name);

    expected.sort (false);
    EXPECT_EQ (capturetest::filesBelow (folder), expected);

    // An aside folder of only empty slot folders (a removal that failed) simply goes.
    ASSERT_TRUE (aside.getChildFile ("TOM").createDirectory().wasOk());
    EXPECT_EQ (KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase).interrupted, KitSwap::Interrupted::none);
    EXPECT_FALSE (aside.exists());
}

// Every journal lists the user's folder Mine as MADE by the export. Each is checked to confirm
// that recovery, whatever it reports, leaves Mine in place and no hidden folder behind.
TEST (KitSwapRecovery, AHandMadeJournalRemovesNoFolderOfTheUsers)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    // The same hash goes into every journal. None of the NEW files named is written in any case,
    // so nothing on disk can be matched to it.
    const auto sha = juce::String::repeatedString ("0", 64);

    // Each claims to undo a replacement that made the user's empty folder "Mine": without a new file in it, or
    // with one that is nowhere, the folder is not the export's.
    const char* journals[] {
        R"(<EXPORTSWAP phase="back" base="Kit"><MADE folder="Mine"/></EXPORTSWAP>)",
        R"(<EXPORTSWAP phase="back" base="Kit"><NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="4" sha256="SHA"/><MADE folder="Mine"/></EXPORTSWAP>)",
        R"(<EXPORTSWAP phase="back" base="Kit"><NEW folder="Mine" file="Kit_Mine_v01_rr01.wav" size="4" sha256="SHA"/><MADE folder="Mine"/></EXPORTSWAP>)",
        R"(<EXPORTSWAP phase="forward" base="Kit"><NEW folder="Mine" file="Kit_Mine_v01_rr01.wav" size="4" sha256="SHA"/><MADE folder="Mine"/></EXPORTSWAP>)",
    };

    for (const auto* journal : journals)
    {
        SCOPED_TRACE (journal);
        // Each journal runs against a fresh folder holding only the empty Mine, so one journal's
        // result can't affect the next.
        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (folder.getChildFile ("Mine").createDirectory().wasOk());
        ASSERT_TRUE (write (staging.getChildFile ("journal"), juce::String (journal).replace ("SHA", sha)));

        // The result is ignored; only the effects below are checked.
        KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase);
        EXPECT_TRUE (folder.getChildFile ("Mine").isDirectory());
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
    }
}

// The journal's base is accepted here, unlike in the other-base test above, so entries without a
// hash, or with only an inode, are expected to be finished. A hash that matches no file still sets
// everything aside.
TEST (KitSwapRecovery, JournalsOfEveryVersionAreFinishedAndALaterVersionsExtraFieldsSkipped)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);
    const juce::String content ("new!");
    // SHA-256 of "new!".
    const juce::String sha ("bdd1e524e5c90bee91a4f1ac4a087ca0012e36235ab24b5136d2a6388e7ad58b");

    struct Case
    {
        const char* name;
        juce::String newEntry;   // the NEW entry's attributes after folder and file
        bool finished;           // else set aside: nothing visible changes
    };

    const Case cases[] {
        { "the earliest version, without content", "", true },
        { "a later version's extra attributes", " size=\"4\" sha256=\"SHA\" colour=\"blue\"", true },
        { "content that matches neither kit", " size=\"4\" sha256=\"" + juce::String::repeatedString ("ab", 32) + "\"", false },
        { "the previous version, by inode, the new file still staged", " inode=\"1\"", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (temp.get().deleteRecursively() && temp.get().createDirectory());

        // Cut off after the old file went aside and before the new one (staged) moved in.
        ASSERT_TRUE (write (aside.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
        ASSERT_TRUE (write (staging.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), content));
        ASSERT_TRUE (folder.getChildFile ("KICK").createDirectory().wasOk());
        ASSERT_TRUE (write (folder.getChildFile ("KICK/notes.txt"), "the user's"));

        // Only the first case's placeholder is replaced; the other cases keep their attributes as
        // written.
        const auto sum = juce::String (c.newEntry).replace ("SHA", sha);
        // The root carries an extra since attribute in every case, so an attribute this parser
        // doesn't use must not stop the finished cases.
        ASSERT_TRUE (write (staging.getChildFile ("journal"),
                            R"(<EXPORTSWAP phase="forward" base="Kit" since="2027"><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)"
                            R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav")" + sum + "/></EXPORTSWAP>"));

        const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase);
        EXPECT_FALSE (recovery.failed);
        EXPECT_EQ (folder.getChildFile ("KICK/notes.txt").loadFileAsString(), "the user's");
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());

        // The aside file is expected under replaced in the folder that replacedFilesFolder names,
        // whichever journal form was used.
        if (c.finished)
        {
            EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::finished);
            EXPECT_EQ (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), content);

            // The file it replaced is kept, whatever the journal records of it, where the summary names it.
            const juce::File kept (recovery.replacedFilesFolder);
            EXPECT_EQ (kept.getParentDirectory(), folder);
            EXPECT_EQ (kept.getChildFile ("replaced/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), "old");
        }
        else
        {
            // Set aside, the kit file is at neither name: the old one is under replaced and the
            // staged one under staged, both in the folder that setAsideFolder names.
            EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::setAside);
            EXPECT_FALSE (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").exists());
            const juce::File leftovers (recovery.setAsideFolder);
            EXPECT_EQ (leftovers.getChildFile ("replaced/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), "old");
            EXPECT_EQ (leftovers.getChildFile ("staged/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), content);
        }
    }
}

// A journal in the back phase with the new rr02 file already visible and the old rr01 file still
// aside. Recovery is expected to undo the swap by putting rr01 back and moving rr02 under staged
// in the kept folder rather than deleting it, whether the NEW entry carries a hash or nothing.
TEST (KitSwapRecovery, UndoingRemovesNoFileAndKeepsItsNewFilesWhereItsBoxSays)
{
    fixtures::TempFolder temp;
    const juce::String content ("new!");
    // SHA-256 of "new!".
    const juce::String sha ("bdd1e524e5c90bee91a4f1ac4a087ca0012e36235ab24b5136d2a6388e7ad58b");

    // A failed replacement cut off while it was undone: its new file moved in, the old one still aside. The new
    // file is known by what it holds, or (earlier versions) only by where it lies, which a file of the user's at
    // that name matches as well; and what it holds may be the user's own bytes, copied into a planted journal.
    for (const auto& [name, newEntry] : { std::pair { "by content", " size=\"4\" sha256=\"" + sha + "\"" },
                                          std::pair { "by place, as the earliest version wrote it", juce::String() } })
    {
        SCOPED_TRACE (name);
        // Each case gets its own kit folder under a folder named after it, so the two cases'
        // leftovers folders never share a parent.
        const auto folder = (temp / name).getChildFile ("Kit");
        ASSERT_TRUE (write (folder.getChildFile (KitSwap::asideFolderName).getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
        ASSERT_TRUE (write (folder.getChildFile ("KICK/Kit_KICK_v01_rr02.wav"), content));
        ASSERT_TRUE (write (folder.getChildFile (KitSwap::stagingFolderName).getChildFile ("journal"),
                            R"(<EXPORTSWAP phase="back" base="Kit"><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)"
                            R"(<NEW folder="KICK" file="Kit_KICK_v01_rr02.wav")" + newEntry + "/></EXPORTSWAP>"));

        const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), anyBase);
        EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::undone);
        EXPECT_FALSE (recovery.failed);
        EXPECT_EQ (folder.getChildFile ("KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), "old");
        EXPECT_FALSE (folder.getChildFile ("KICK/Kit_KICK_v01_rr02.wav").exists());
        EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());

        // Whatever the journal knows of it, the file it took out of the kit is kept where the summary says.
        const juce::File kept (recovery.replacedFilesFolder);
        EXPECT_EQ (kept.getParentDirectory(), folder);
        EXPECT_EQ (kept.getChildFile ("staged/KICK/Kit_KICK_v01_rr02.wav").loadFileAsString(), content);
    }
}

// Kills recovery at each step it reports, then runs it twice more. Each time it should end with
// exactly one leftovers folder holding the replaced file (and the staged file when there was a
// journal), no unfinished mark, and the user's file untouched.
TEST (KitSwapRecovery, AKillWhileSettingAsideEndsInTheSameOneFolderAndLeavesNoEmptyOne)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);
    const auto kitBase = [] (const juce::String& base) { return base == "Kit"; };
    const auto changed = R"(<EXPORTSWAP phase="forward" base="Kit"><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)"
                         R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="4" sha256=")" + juce::String::repeatedString ("ab", 32) + R"("/></EXPORTSWAP>)";

    struct Case
    {
        const char* name;
        juce::String journal;   // none: the user deleted the staging folder
    };

    const Case cases[] {
        { "a staged file changed by hand (the journal names where they go)", changed },
        { "the staging folder deleted by the user", {} },
        { "a journal naming another kit's file (kept as it is)",
          R"(<EXPORTSWAP phase="forward" base="Kit"><OLD folder="KICK" file="Mine_KICK_v01_rr01.wav"/></EXPORTSWAP>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Rebuilds the same cut-off state before every run, so each kill point starts from the
        // same folders.
        const auto cutOff = [&]
        {
            ASSERT_TRUE (folder.deleteRecursively());
            ASSERT_TRUE (write (aside.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
            ASSERT_TRUE (write (folder.getChildFile ("KICK/Mine_KICK_v01_rr01.wav"), "the user's"));

            if (c.journal.isNotEmpty())
            {
                ASSERT_TRUE (write (staging.getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "changed by hand"));
                ASSERT_TRUE (write (staging.getChildFile ("journal"), c.journal));
            }
        };

        cutOff();
        // A first run without a kill counts the observer's calls; the loop below then kills the
        // run at each of those points in turn.
        int steps = 0;
        {
            const capturetest::ScopedSwapObserver observer ([&steps] (const juce::String&) { ++steps; });
            KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase);
        }

        ASSERT_GE (steps, 2);

        for (int stop = 1; stop <= steps; ++stop)
        {
            SCOPED_TRACE (stop);
            cutOff();
            {
                int seen = 0;
                // Throwing at the stop-th call unwinds finishInterrupted at that point, leaving
                // its folders as a kill there would. EXPECT_THROW checks that the throw reached
                // the caller.
                const capturetest::ScopedSwapObserver observer ([&] (const juce::String&) { if (++seen == stop) throw capturetest::Killed {}; });
                EXPECT_THROW (KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase), capturetest::Killed);
            }

            // The next export, and the one after it: one leftovers folder holding what was cut off, none empty.
            for (int round = 0; round < 2; ++round)
            {
                // Read before each run, so the expected result can depend on whether the killed
                // run left hidden folders to move.
                const auto leftToMove = ! KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty();
                const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase);
                EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
                EXPECT_EQ (recovery.interrupted, leftToMove ? KitSwap::Interrupted::setAside : KitSwap::Interrupted::none);
                // The first later run must take everything, so a second run never finds hidden
                // folders left.
                EXPECT_FALSE (leftToMove && round > 0);
            }

            const auto names = capturetest::filesBelow (folder);
            juce::StringArray leftovers;

            // Only top-level entries count, so paths inside the one leftovers folder aren't taken
            // for leftovers folders.
            for (const auto& name : names)
                if (name.startsWith (KitSwap::leftoversFolderPrefix) && ! name.containsChar ('/'))
                    leftovers.add (name);

            ASSERT_EQ (leftovers.size(), 1) << names.joinIntoString (", ");
            EXPECT_TRUE (names.contains (leftovers[0] + "/replaced/KICK/Kit_KICK_v01_rr01.wav")) << names.joinIntoString (", ");
            // The unfinished mark inside the leftovers folder must be gone once a later run has
            // completed.
            EXPECT_FALSE (names.contains (leftovers[0] + "/.unfinished")) << names.joinIntoString (", ");
            EXPECT_EQ (folder.getChildFile ("KICK/Mine_KICK_v01_rr01.wav").loadFileAsString(), "the user's");

            if (c.journal.isNotEmpty())
                EXPECT_TRUE (names.contains (leftovers[0] + "/staged/KICK/Kit_KICK_v01_rr01.wav")) << names.joinIntoString (", ");
        }
    }

    // An empty leftovers folder of another name, or one holding anything, is not the export's to remove.
    ASSERT_TRUE (folder.deleteRecursively());
    // One empty folder whose suffix is not in the numbered form, and one numbered folder that
    // holds a user's file; both are expected to stay.
    const juce::StringArray kept { ".pendrel-cut-off-export-mine", ".pendrel-cut-off-export-2026-12-16-101010/notes.txt" };

    for (const auto& name : kept)
        ASSERT_TRUE (name.containsChar ('/') ? write (folder.getChildFile (name), "the user's") : folder.getChildFile (name).createDirectory().wasOk());

    // An empty leftovers folder in the numbered form; it is the only one expected to be removed.
    ASSERT_TRUE (folder.getChildFile (".pendrel-cut-off-export-2026-12-16-101010-2").createDirectory().wasOk());
    KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase);
    EXPECT_EQ (capturetest::filesBelow (folder), juce::StringArray ({ ".pendrel-cut-off-export-2026-12-16-101010",
                                                                      ".pendrel-cut-off-export-2026-12-16-101010/notes.txt",
                                                                      ".pendrel-cut-off-export-mine" }));
}

// A journal with the most NEW entries a kit can have, each claiming the largest file size. The
// files exist at full length but hold no written data, and recovery is expected to set them aside
// as unreadCopies without reading any file's content or moving anything visible.
TEST (KitSwapRecovery, TheLargestKitOfFilesWithHolesIsDecidedWithoutReadingAnyOfThem)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto staging = folder.getChildFile (KitSwap::stagingFolderName);
    const auto aside = folder.getChildFile (KitSwap::asideFolderName);
    const auto kitBase = [] (const juce::String& base) { return base == "Kit"; };

    // A journal of the most files a kit has, each as large as an export writes one, and one old file aside.
    juce::String journal (R"(<EXPORTSWAP phase="forward" base="Kit"><OLD folder="SLOT1" file="Kit_SLOT1_v01_rr01.wav"/>)");
    juce::StringArray names;

    // One NEW entry per cell of every slot. Each cell maps to a column and row; for example, cell
    // maxColumns + 1 becomes column 1, row 1.
    for (int slot = 1; slot <= KitSwap::maxSlots; ++slot)
        for (int cell = 0; cell < KitSwap::maxColumns * KitSwap::maxRows; ++cell)
        {
            const auto slotName = "SLOT" + juce::String (slot);
            const auto name = slotName + "/" + KitSwap::kitFileName ("Kit", slotName, cell % KitSwap::maxColumns, cell / KitSwap::maxColumns);
            names.add (name);
            // Every entry claims the same 64-character hash, so a decision by content would have
            // to read every file; the expectation is that none is read.
            journal << "<NEW folder=\"" << slotName << "\" file=\"" << name.fromFirstOccurrenceOf ("/", false, false)
                    << "\" size=\"" << juce::String (KitSwap::maxKitFileBytes) << "\" sha256=\""
                    << juce::String::repeatedString ("ab", 32) << "\"/>";
        }

    journal << "</EXPORTSWAP>";

    // The files are either still in the staging folder or already at their visible names; both
    // forms are expected to give the same result.
    for (const bool movedIn : { false, true })
    {
        SCOPED_TRACE (movedIn ? "moved in" : "staged");
        ASSERT_TRUE (temp.get().deleteRecursively() && temp.get().createDirectory());
        ASSERT_TRUE (write (folder.getChildFile ("SLOT1/notes.txt"), "the user's"));
        ASSERT_TRUE (write (aside.getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav"), "old"));
        ASSERT_TRUE (write (staging.getChildFile ("journal"), journal));

        // Files that claim every byte and take no disk space: no export writes one.
        for (const auto& name : names)
        {
            const auto file = (movedIn ? folder : staging).getChildFile (name);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // Created and extended with ftruncate to the claimed size without writing, so each
            // file reports maxKitFileBytes while taking little disk space.
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::ftruncate (fd, (off_t) KitSwap::maxKitFileBytes), 0);
            ::close (fd);
        }

        const auto visible = capturetest::filesBelow (folder);
        // Recovery is expected to make no content read at all while this counter is in scope.
        const capturetest::ScopedContentReads reads;
        const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase);

        EXPECT_EQ (reads.total(), 0);
        EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::setAside);
        EXPECT_EQ (recovery.undecided, KitSwap::Recovery::Undecided::unreadCopies) << "said as copies not read back";
        EXPECT_EQ (folder.getChildFile ("SLOT1/notes.txt").loadFileAsString(), "the user's");

        // Nothing visible moved.
        juce::StringArray stillVisible;

        // Leaves out the new leftovers folder and everything in it.
        for (const auto& name : capturetest::filesBelow (folder))
            if (! name.startsWith (KitSwap::leftoversFolderPrefix))
                stillVisible.add (name);

        juce::StringArray visibleBefore;

        // Leaves out the hidden entries by their shared prefix, so the comparison covers only
        // visible slot folders and files.
        for (const auto& name : visible)
            if (! name.startsWith (".pendrel-"))
                visibleBefore.add (name);

        EXPECT_EQ (stillVisible, visibleBefore);
    }
}

// An existing leftovers folder holds an unfinished mark and a replaced folder with the user's
// file. Recovery is expected to set the aside files into a different leftovers folder and leave
// the planted one and its contents as they are.
TEST (KitSwapRecovery, APlantedUnfinishedMarkBesideAFolderOfTheLeftoversNamesNeverBlocksASetAside)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";
    const auto kitBase = [] (const juce::String& base) { return base == "Kit"; };

    // What a cut-off export left without its staging folder (set aside), and beside it a leftovers folder with
    // the kill's mark and a "replaced" folder already in it (planted, or copied with the kit).
    ASSERT_TRUE (write (folder.getChildFile (KitSwap::asideFolderName).getChildFile ("KICK/Kit_KICK_v01_rr01.wav"), "old"));
    // Named with the leftovers prefix and the numbered suffix form, so it looks like a leftovers
    // folder that a killed set aside left behind.
    const auto planted = folder.getChildFile (juce::String (KitSwap::leftoversFolderPrefix) + "2020-01-01-000000");
    ASSERT_TRUE (planted.getChildFile (".unfinished").createDirectory().wasOk());
    ASSERT_TRUE (write (planted.getChildFile ("replaced/mine.txt"), "the user's"));

    const auto recovery = KitSwap::finishInterrupted (KitSwap::Folder::open (folder), kitBase);
    EXPECT_FALSE (recovery.failed);
    EXPECT_EQ (recovery.interrupted, KitSwap::Interrupted::setAside);
    EXPECT_NE (recovery.setAsideFolder, planted.getFullPathName());
    EXPECT_EQ (juce::File (recovery.setAsideFolder).getChildFile ("replaced/KICK/Kit_KICK_v01_rr01.wav").loadFileAsString(), "old");
    EXPECT_EQ (planted.getChildFile ("replaced/mine.txt").loadFileAsString(), "the user's");
    EXPECT_TRUE (KitSwap::hiddenFolders (KitSwap::Folder::open (folder)).isEmpty());
}
