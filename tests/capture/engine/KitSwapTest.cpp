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
