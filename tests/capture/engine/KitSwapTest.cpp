#include <gtest/gtest.h>

#include "CaptureTestSupport.h"

namespace
{
    bool write (const juce::File& file, const juce::String& text)
    {
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
    }
}

TEST (KitSwap, MatchesExactlyTheNamesAnExportWrites)
{
    // Every cell's name, as the export makes it, is a kit name of its own base and slot folder.
    for (int column = 0; column < KitSwap::maxColumns; ++column)
        for (int row = 0; row < KitSwap::maxRows; ++row)
            EXPECT_TRUE (KitSwap::isKitFileName (KitSwap::kitFileName ("Kit B", "KICK", column, row), "KICK", "Kit B"))
                << column << " " << row;

    struct Case { const char* file; const char* slot; const char* base; bool isKit; };
    const Case cases[] {
        { "Kit B_KICK_v01_rr01.wav", "KICK", "Kit B", true },
        { "Kit B_KICK_v12_rr05.wav", "KICK", "Kit B", true },
        { "Kit B_Snare Top_v03_rr02.wav", "Snare Top", "Kit B", true },
        { "~_SLOT1_v01_rr01.wav", "SLOT1", "~", true },
        // Bases that are only a start of this export's base, or longer, or differ in case.
        { "Kit_KICK_v01_rr01.wav", "KICK", "Kit B", false },
        { "K_KICK_v09_rr05.wav", "KICK", "Kit B", false },
        { "Kit B2_KICK_v01_rr01.wav", "KICK", "Kit B", false },
        { "kit b_KICK_v01_rr01.wav", "KICK", "Kit B", false },
        // Another slot's name, or a name that does not end in this slot folder's.
        { "Kit B_SNARE_v01_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr01.wav", "KICK2", "Kit B", false },
        { "Kit B_KICK_v01_rr01.wav", "ICK", "Kit B", false },
        // Tags an export never writes.
        { "Kit B_KICK_v00_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v13_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr06.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v1_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr001.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_vAB_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr01.WAV", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr01.wav.txt", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr01", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_x_rr01.wav", "KICK", "Kit B", false },
        { "Kit B_KICK_v01_rr01.wav", "KICK", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KitSwap::isKitFileName (c.file, c.slot, c.base), c.isKit) << c.file << " in " << c.slot;
}

TEST (KitSwap, ACutOfABaseIsOneAnExportWrites)
{
    // A base of three-byte characters (41 of them, 123 bytes) is cut between characters: at 120 bytes or more an
    // export keeps 40 of them, 120 bytes; of two-byte ones (61, 122 bytes), 60, 120 bytes; of a four-byte one
    // after 117 ASCII letters, the letters alone: 117 bytes, the cut an export writes though it is below 120.
    const auto threeByte = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 41);
    const auto mixed = juce::String::repeatedString ("a", 117) + juce::String::fromUTF8 ("\xf0\x9f\xa5\x81") + "b";

    struct Case
    {
        juce::String candidate, base;
        bool isCut;
    };

    const Case cases[] {
        { threeByte, threeByte, true },
        { threeByte.substring (0, 40), threeByte, true },
        { threeByte.substring (0, 39), threeByte, false },   // below what any export keeps
        { juce::String::repeatedString ("a", 117), mixed, true },
        { juce::String::repeatedString ("a", 116), mixed, false },
        { juce::String::repeatedString ("L", 120), juce::String::repeatedString ("L", 125), true },
        { juce::String::repeatedString ("L", 126), juce::String::repeatedString ("L", 125), false },   // never longer
        { "Kit", "KIT", false },   // letters compare by their bytes: which spellings are one the folder says
    };

    for (const auto& c : cases)
        EXPECT_EQ (KitSwap::isCutOfBase (c.candidate, c.base), c.isCut) << c.candidate.getNumBytesAsUTF8() << " of " << c.base;
}

TEST (KitSwap, FindsOnlyKitFilesDirectlyInVisibleSlotFolders)
{
    fixtures::TempFolder temp;
    const auto folder = temp / "Kit";

    for (const auto* name : { "KICK/Kit_KICK_v01_rr01.wav", "KICK/Kit_KICK_v02_rr01.wav", "KICK/Kit_SNARE_v01_rr01.wav",
                              "KICK/deeper/Kit_deeper_v01_rr01.wav", "Kit_KICK_v01_rr01.wav",
                              ".hidden/Kit_.hidden_v01_rr01.wav", "KICK/Kick_KICK_v01_rr01.wav" })
        ASSERT_TRUE (write (folder.getChildFile (name), name)) << name;

    // A folder with a kit's name is not a kit file.
    ASSERT_TRUE (folder.getChildFile ("SNARE/Kit_SNARE_v01_rr01.wav").createDirectory().wasOk());

    juce::StringArray found;

    for (const auto& file : KitSwap::findKit (KitSwap::Folder::open (folder), [] (const juce::String& base) { return base == "Kit"; }))
        found.add (file.folderName + "/" + file.fileName);

    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "KICK/Kit_KICK_v01_rr01.wav", "KICK/Kit_KICK_v02_rr01.wav" }));
}
