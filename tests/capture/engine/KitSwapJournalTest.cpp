/*
 * Checks the kit swap's journal codec: `detail::journalBytes` turns a `detail::Journal` into
 * bytes, and `detail::readJournal` parses them back from an open file descriptor. Each case writes
 * text to a temporary file through `readText`, reads it back and compares the fields. The cases
 * cover names of unusual characters, the largest journal one replacement may write, forms written
 * by earlier versions, texts of the wrong shape that must be refused, and values that are read but
 * mark the journal as incomplete. `journalOfFolders` builds the small valid journal that several
 * cases start from.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapJournal.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
    using namespace KitSwap;
    // Accepts every base, so that these cases test only the parsing and not which kit bases count
    // as this program's own.
    const IsOwnBase anyBase = [] (const juce::String&) { return true; };

    // Writes the exact bytes to a fresh temporary file, then hands `readJournal` a read-only
    // descriptor, the same way a real journal is read. The result is false whenever the text is
    // refused, and `journal` holds whatever was parsed.
    bool readText (const std::string& text, detail::Journal& journal, const IsOwnBase& isOwnBase = anyBase)
    {
        fixtures::TempFolder temp;
        const auto file = temp / "journal";
        EXPECT_TRUE (file.replaceWithData (text.data(), text.size()));
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        const auto read = detail::readJournal (fd, isOwnBase, journal);
        ::close (fd);
        return read;
    }

    std::string textOf (const juce::MemoryBlock& bytes) { return { static_cast<const char*> (bytes.getData()), bytes.getSize() }; }

    // A name of `bytes` bytes or a little fewer made of `character`, after a prefix that makes it unique.
    juce::String nameOf (const juce::String& prefix, const juce::String& character, int bytes)
    {
        // The name is filled with whole characters only. For example, the prefix "long " (5 bytes)
        // with "Ж" (2 bytes) and 238 gives a room of 233 and 116 repeats, so the name is 237 bytes
        // long.
        const auto room = bytes - (int) prefix.getNumBytesAsUTF8();
        return prefix + juce::String::repeatedString (character, room / (int) character.getNumBytesAsUTF8());
    }

    // Each folder appears in five places: the old file's folder and name (cell 0,0), the new
    // file's folder and name (cell 1,0), and the made folders. The size and hash are ones the
    // writer accepts.
    detail::Journal journalOfFolders (const juce::StringArray& folders)
    {
        detail::Journal journal;
        journal.phase = "forward";
        journal.base = "Kit";

        for (const auto& folder : folders)
        {
            journal.oldKit.push_back ({ folder, kitFileName ("Kit", folder, 0, 0) });
            detail::NewFile file;
            file.file = { folder, kitFileName ("Kit", folder, 1, 0) };
            file.size = 1234;
            file.sha256 = juce::String::repeatedString ("0f", 32);
            journal.newKit.push_back (file);
            journal.madeFolders.add (folder);
        }

        return journal;
    }
}

// Every name must survive a write followed by a read unchanged. The names include multi-byte
// UTF-8, markup characters, tabs and line ends, raw controls, a leading escape character, the
// replacement character and a long run of quotes.
TEST (KitSwapJournal, NamesOfEveryKindOfCharacterReadBackAsTheyWere)
{
    const juce::StringArray folders {
        "KICK",
        "Snare Top",
        juce::CharPointer_UTF8 ("Gro\xc3\x9f\xe2\x80\x94Trommel \xf0\x9f\xa5\x81"),
        "\"quoted\" & <marked> 'up'",
        juce::String ("tab\there, line\nend, return\rhere"),
        juce::String::charToString (1) + "control" + juce::String::charToString (0x1f),
        juce::String::charToString (xmlwriter::escapeLead) + "0001 lead",
        juce::String::charToString (0xfffd) + " replacement",
        juce::String::repeatedString ("\"", 200),
        nameOf ("long ", juce::CharPointer_UTF8 ("\xd0\x96"), 238),
    };

    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.toStdString());
        const auto journal = journalOfFolders ({ folder });
        const auto bytes = detail::journalBytes (journal);
        // An empty block would mean `journalBytes` refused the journal. The bound below counts the
        // five places the name appears, each no longer than the old file's name, which contains
        // it.
        ASSERT_FALSE (bytes.isEmpty());

        // No name takes more than twice its bytes.
        EXPECT_LE (bytes.getSize(), 400 + 2 * 5 * (size_t) journal.oldKit[0].fileName.getNumBytesAsUTF8());

        detail::Journal read;
        ASSERT_TRUE (readText (textOf (bytes), read));
        EXPECT_EQ (read.phase, "forward");
        EXPECT_EQ (read.oldKit, journal.oldKit);
        ASSERT_EQ (read.newKit.size(), 1u);
        EXPECT_EQ (read.newKit[0].file, journal.newKit[0].file);
        EXPECT_EQ (read.newKit[0].size, 1234);
        EXPECT_EQ (read.newKit[0].sha256, journal.newKit[0].sha256);
        EXPECT_EQ (read.madeFolders, journal.madeFolders);
    }
}

// Fills a journal to its limits: `maxEarlierKitFiles` old files, `detail::maxKitFiles` new ones,
// and names near `maxNameBytes`. Its bytes must still fit within `maxJournalBytes` and read back
// in full.
TEST (KitSwapJournal, AJournalAtItsBoundsIsWrittenWithinThemAndReadBack)
{
    // The most files one replacement moves aside and the largest kit, every name as long as a file system takes
    // and made of characters the journal writes at its costliest.
    for (const auto* character : { "\"", "\x01" })
    {
        SCOPED_TRACE ((int) character[0]);
        detail::Journal journal;
        journal.phase = "forward";
        journal.base = "Kit";
        const auto folderBytes = (int) detail::maxNameBytes - 13 - 1 - 3;

        for (int i = 0; i < maxEarlierKitFiles; ++i)
        {
            // Each group of 60 old files shares one folder and takes its 60 distinct cells from 12
            // columns by 5 rows. For example, i = 61 gives the folder "1-…" with column 1, row 0,
            // so no file name repeats.
            const auto folder = nameOf (juce::String (i / 60) + "-", character, folderBytes);
            journal.oldKit.push_back ({ folder, kitFileName ("Kit", folder, i % 12, (i / 12) % 5) });
        }

        for (int i = 0; i < detail::maxKitFiles; ++i)
        {
            // The "new<i>-" prefix makes every new folder distinct, so `madeFolders` holds
            // `maxKitFiles` different names.
            const auto folder = nameOf ("new" + juce::String (i) + "-", character, folderBytes);
            detail::NewFile file;
            file.file = { folder, kitFileName ("Kit", folder, 0, 0) };
            file.size = maxKitFileBytes;
            file.sha256 = juce::String::repeatedString ("ab", 32);
            journal.newKit.push_back (file);
            journal.madeFolders.add (folder);
        }

        const auto bytes = detail::journalBytes (journal);
        ASSERT_FALSE (bytes.isEmpty());
        EXPECT_LE (bytes.getSize(), detail::maxJournalBytes);

        detail::Journal read;
        ASSERT_TRUE (readText (textOf (bytes), read));
        EXPECT_EQ (read.oldKit.size(), (size_t) maxEarlierKitFiles);
        EXPECT_EQ (read.newKit.size(), (size_t) detail::maxKitFiles);
        EXPECT_EQ (read.oldKit.back(), journal.oldKit.back());
    }
}

// Older journals must still be readable. Each shape checks which `Form` the reader infers from the
// attributes it finds.
TEST (KitSwapJournal, JournalsOfEarlierVersionsAreRead)
{
    // JUCE's writer, as earlier versions used it: references for characters past ASCII and controls, lines
    // wrapped between attributes (the default format) or all on one line.
    juce::XmlElement root ("EXPORTSWAP");
    root.setAttribute ("phase", "forward");
    root.setAttribute ("base", "Kit");
    const juce::String folder (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"dr\xc3\xbcms\" & more"));
    auto* old = root.createNewChildElement ("OLD");
    old->setAttribute ("folder", folder);
    old->setAttribute ("file", kitFileName ("Kit", folder, 2, 1));
    auto* added = root.createNewChildElement ("NEW");
    added->setAttribute ("folder", folder);
    added->setAttribute ("file", kitFileName ("Kit", folder, 0, 0));
    // A NEW entry that carries an inode, and no size or hash, is what makes this journal read as
    // the inode form.
    added->setAttribute ("inode", "123456");
    root.createNewChildElement ("MADE")->setAttribute ("folder", folder);

    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format).toStdString();
        detail::Journal read;
        ASSERT_TRUE (readText (text, read)) << text;
        EXPECT_EQ (read.form, detail::Journal::Form::inode);
        ASSERT_EQ (read.oldKit.size(), 1u);
        EXPECT_EQ (read.oldKit[0].folderName, folder);
        EXPECT_EQ (read.oldKit[0].fileName, kitFileName ("Kit", folder, 2, 1));
        ASSERT_EQ (read.newKit.size(), 1u);
        EXPECT_EQ (read.newKit[0].inode, 123456u);
        EXPECT_EQ (read.madeFolders, juce::StringArray (folder));
    }

    // The release before this one recorded each old file's size and SHA-256: read, of the shape it wrote them in.
    {
        // This form has size and hash attributes on both OLD and NEW and reads as the content
        // form.
        const std::string hash (64, 'a');
        const auto text = R"(<EXPORTSWAP phase="forward" base="Kit"><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav" size="10" sha256=")"
                        + hash + R"("/><NEW folder="KICK" file="Kit_KICK_v01_rr02.wav" size="4" sha256=")" + hash + R"("/></EXPORTSWAP>)";
        detail::Journal read;
        ASSERT_TRUE (readText (text, read)) << text;
        EXPECT_EQ (read.form, detail::Journal::Form::content);
        ASSERT_EQ (read.oldKit.size(), 1u);
        EXPECT_EQ (read.oldKit[0].fileName, "Kit_KICK_v01_rr01.wav");

        detail::Journal unread;
        // A size that is not a number makes the whole journal fail to read; the bad entry is not
        // skipped.
        const auto spoilt = juce::String (text).replace ("size=\"10\"", "size=\"ten\"").toStdString();
        EXPECT_FALSE (readText (spoilt, unread)) << spoilt;
    }

    // A control character by reference, as JUCE wrote it, and by the escape the writer used since.
    for (const auto* reference : { "&#1;", "&#64976;0001" })
    {
        // Both the character reference and the escape must read back as the same control
        // character, U+0001, between "a" and "b".
        const auto text = std::string (R"(<EXPORTSWAP phase="forward" base="Kit"><MADE folder="a)") + reference + R"(b"/></EXPORTSWAP>)";
        detail::Journal read;
        ASSERT_TRUE (readText (text, read)) << text;
        EXPECT_EQ (read.madeFolders, juce::StringArray ("a" + juce::String::charToString (1) + "b"));
    }
}

// Each case is a well-formed start that is wrong in a single way. This includes XML features the
// journal never uses, bad references, bad hex, names that are too long or climb out of the folder,
// and duplicate old files. All of them must make `readJournal` return false.
TEST (KitSwapJournal, TextsNotOfTheJournalsShapeAreRefused)
{
    const std::string head = R"(<EXPORTSWAP phase="forward" base="Kit">)";
    const std::string made = R"(<MADE folder="KICK"/>)";
    const std::string tail = "</EXPORTSWAP>";

    struct Case { const char* name; std::string text; };
    const Case cases[] {
        { "a document type", "<!DOCTYPE x [<!ENTITY e \"KICK\">]>" + head + R"(<MADE folder="&e;"/>)" + tail },
        { "a comment", head + "<!-- -->" + made + tail },
        { "a processing instruction", head + "<?x y?>" + made + tail },
        { "character data", head + "<![CDATA[x]]>" + made + tail },
        { "text in the root", head + "text" + made + tail },
        { "an entry inside an entry", head + R"(<MADE folder="KICK"><MADE folder="SNARE"/></MADE>)" + tail },
        { "an entry of no known kind", head + R"(<GONE folder="KICK"/>)" + tail },
        { "no end", head + made },
        { "something after the end", head + made + tail + "<x/>" },
        { "another root", R"(<OTHER phase="forward" base="Kit">)" + made + "</OTHER>" },
        { "an attribute twice", head + R"(<MADE folder="KICK" folder="SNARE"/>)" + tail },
        { "an attribute and its hex form", head + R"(<MADE folder="KICK" folderHex="4b"/>)" + tail },
        { "an unknown entity", head + R"(<MADE folder="&nbsp;"/>)" + tail },
        { "a reference to nothing", head + R"(<MADE folder="a&#0;b"/>)" + tail },
        { "a reference to a surrogate", head + R"(<MADE folder="a&#xD800;b"/>)" + tail },
        { "a reference past Unicode", head + R"(<MADE folder="a&#x110000;b"/>)" + tail },
        { "a raw control", head + "<MADE folder=\"a\x01" "b\"/>" + tail },
        { "a markup character in a value", head + R"(<MADE folder="a<b"/>)" + tail },
        { "bytes that are not UTF-8", head + "<MADE folder=\"a\xc0\x81" "b\"/>" + tail },
        { "hex that is not UTF-8", head + R"(<MADE folderHex="61c081"/>)" + tail },
        { "hex of a zero byte", head + R"(<MADE folderHex="6100"/>)" + tail },
        { "hex of odd length", head + R"(<MADE folderHex="616"/>)" + tail },
        { "hex of other digits", head + R"(<MADE folderHex="6G"/>)" + tail },
        { "a name longer than a file system takes", head + "<MADE folder=\"" + std::string (256, 'a') + "\"/>" + tail },
        { "a slot folder that climbs out", head + R"(<MADE folder=".."/>)" + tail },
        { "a phase no export writes", R"(<EXPORTSWAP phase="sideways" base="Kit"/>)" },
        { "a new file of an unreadable size", head + R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="-1" sha256=""/>)" + tail },
        { "a new file of a malformed hash", head + R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="1" sha256="xyz"/>)" + tail },
        { "an old file named twice", head + R"(<OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/><OLD folder="KICK" file="Kit_KICK_v01_rr01.wav"/>)" + tail },
    };

    for (const auto& c : cases)
    {
        detail::Journal read;
        EXPECT_FALSE (readText (c.text, read)) << c.name;
    }

    // More entries of a kind than one replacement writes.
    std::string crowded = head;
    // This adds `maxKitFiles` + 1 MADE entries, one more than the limit. The check that follows
    // shows that only the count is refused: two identical MADE entries are accepted, unlike the
    // duplicated OLD file in the table above.
    for (int i = 0; i <= detail::maxKitFiles; ++i)
        crowded += made;
    detail::Journal read;
    EXPECT_FALSE (readText (crowded + tail, read));
    EXPECT_TRUE (readText (head + made + made + tail, read));

    // A file past the bound is not read at all.
    EXPECT_FALSE (readText (head + std::string (detail::maxJournalBytes, ' ') + tail, read));
}

// These new-file entries parse successfully, but `knowsEveryNewFile` stays false, so the journal
// cannot vouch for them.
TEST (KitSwapJournal, NewFilesWithoutAHashOrOfASizeNoExportWritesAreReadButNotKnown)
{
    const std::string head = R"(<EXPORTSWAP phase="forward" base="Kit">)";
    detail::Journal read;

    // The hash is empty, so the new file's content cannot be checked.
    ASSERT_TRUE (readText (head + R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="100" sha256=""/></EXPORTSWAP>)", read));
    EXPECT_FALSE (read.knowsEveryNewFile());

    // The hash is well formed, but the size is larger than any file an export writes.
    ASSERT_TRUE (readText (head + R"(<NEW folder="KICK" file="Kit_KICK_v01_rr01.wav" size="1099511627776" sha256=")"
                           + std::string (64, 'a') + R"("/></EXPORTSWAP>)", read));
    EXPECT_FALSE (read.knowsEveryNewFile());

    // And a replacement never writes one of its own so.
    auto journal = journalOfFolders ({ "KICK" });
    journal.newKit[0].sha256 = {};
    // `journalBytes` returns an empty block instead of a journal with an unverifiable entry, both
    // for a missing hash and for a size one past `maxKitFileBytes`.
    EXPECT_TRUE (detail::journalBytes (journal).isEmpty());
    journal.newKit[0].sha256 = juce::String::repeatedString ("ab", 32);
    journal.newKit[0].size = maxKitFileBytes + 1;
    EXPECT_TRUE (detail::journalBytes (journal).isEmpty());
}

// In set-aside journals, `leftovers` and `keptAfter` must round-trip for each value the writer
// uses, including the empty one.
TEST (KitSwapJournal, WhatARecoveryHadDoneBeforeItsLeftoversMovedReadsBackAndALaterVersionsValueIsNone)
{
    // A set-aside journal written by a recovery that keeps what it took out of the kit says what it had done; one
    // that could not tell the leftovers apart says nothing; a value this version does not know reads as nothing.
    for (const auto* after : { "finished", "undone", "staging", "" })
    {
        SCOPED_TRACE (after);
        detail::Journal journal;
        journal.phase = "set-aside";
        journal.base = "Kit";
        journal.leftovers = ".pendrel-cut-off-export-2026-12-17-101010";
        journal.keptAfter = after;

        detail::Journal read;
        ASSERT_TRUE (readText (textOf (detail::journalBytes (journal)), read));
        EXPECT_EQ (read.keptAfter, after);
        EXPECT_EQ (read.leftovers, journal.leftovers);
    }

    detail::Journal read;
    // "merged" is well formed but not a value this reader knows, so the read still succeeds and
    // `keptAfter` is left empty instead of the journal being refused.
    ASSERT_TRUE (readText (R"(<EXPORTSWAP phase="set-aside" base="Kit" leftovers=".pendrel-cut-off-export-2026-12-17-101010")"
                           R"( after="merged"></EXPORTSWAP>)", read));
    EXPECT_TRUE (read.keptAfter.isEmpty());
}
