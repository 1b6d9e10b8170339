/*
 * Drops files whose names hold unusual byte sequences onto the editor and checks each one against
 * the table's verdict. A kept name loads, survives two save-and-reopen round trips in fresh
 * processors, and still opens the very file on disk, compared by inode. A refused name loads
 * nothing and shows the refusal text. Each sample is written under an ASCII name and renamed to
 * the raw bytes, so the name on disk is exactly those bytes. The other tests restore a hand-built
 * state written through JUCE's XML writer, and check the wording when refused and accepted files
 * share one drop, into the matrix and into the BIN.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "StateTestSupport.h"
#include "samples/SamplePaths.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

// A dropped file is found again at the next load of the project, whatever bytes its name holds, or refused at the
// drop with the reason. A drop hands its names over as JUCE's X11 drag and drop makes them: the percent-escapes of
// the URI list decoded into bytes, kept as they are in a String (String::fromUTF8 with a length copies them).
namespace
{
    using editorrig::EditorRig;
    using Processor = NewProjectAudioProcessor;
    using statetest::saveState;
    using statetest::restoreState;

    // One case of the table: the label shown in the failure trace, the raw name bytes, and whether
    // the drop must accept the name.
    struct Name
    {
        const char* what;
        std::string bytes;
        bool kept;
    };

    // The what fields say how each byte sequence is read. kept is the verdict the app's own check,
    // pathKeepsItsBytes, must give, and every later step of the first test branches on it.
    const Name names[] {
        { "UTF-8", "Kick \xc3\xb6 \xe5\xa4\xaa\xe9\xbc\x93 \xf0\x9f\xa5\x81.wav", true },
        { "surrogate bytes", "Snare \xed\xa0\x80\xed\xbf\xbf.wav", true },
        { "Windows-1252 \"\xc3\xb6\xc2\xb0\xc2\xb1\xc2\xb2 Tom\" (F6 B0 B1 B2)", "\xf6\xb0\xb1\xb2 Tom.wav", true },
        { "F4 90 80 80, just past U+10FFFF", "Ride \xf4\x90\x80\x80.wav", true },
        { "F5 80 80 80 and F7 BF BF BF", "\xf5\x80\x80\x80 Kick \xf7\xbf\xbf\xbf.wav", true },
        { "F8 88 80 80, read as a lead of four too", "Hat \xf8\x88\x80\x80.wav", true },
        { "overlong C1 81 'x', read as \"Ax\"", "\xc1\x81x.wav", false },
        { "Latin-1 E9, read as a tab before the dot", "caf\xe9.wav", false },
        { "Latin-1 E9 at the start and before a letter", "\xe9t\xe9 Crash.wav", false },
        { "a lone continuation byte, read as the text's end", "Tom \x85 2.wav", false },
        { "a sequence of three cut short after two", "Tom \xe2\x82.wav", false },
    };

    // Builds a String from the bytes as the drop does, with an explicit length so no terminator is
    // searched for.
    juce::String stringOf (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }

    // Reads a String back as UTF-8 bytes; the std::string ends at the first zero byte that text
    // yields, if any.
    std::string bytesOf (const juce::String& s) { return std::string (s.toRawUTF8()); }

    // A WAV file under exactly these bytes (its folder's path is ASCII).
    std::string writeSampleNamed (const fixtures::TempFolder& folder, const std::string& name)
    {
        // The WAV is written under an ASCII name first, so the audio writer never handles the odd
        // bytes.
        const auto plain = folder / "plain.wav";
        EXPECT_TRUE (fixtures::writeWav (plain, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.6f, 0.01f, 5), 48000.0));
        // The path is joined as bytes rather than through juce::File, so nothing re-encodes the
        // name.
        const auto path = bytesOf (folder.get().getFullPathName()) + "/" + name;
        // rename gives the file exactly the given bytes; if it fails no such file exists, which
        // the caller's inode check then catches.
        EXPECT_EQ (std::rename (plain.getFullPathName().toRawUTF8(), path.c_str()), 0);
        return path;
    }

    ino_t inodeOf (const std::string& path)
    {
        struct stat status {};
        // Returns 0 when stat fails; the first test asserts a non-zero inode so every case starts
        // from a file that exists.
        return ::stat (path.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    // The occupied cell of the processor's active slot, if any.
    std::optional<Processor::MatrixCellInfo> onlyCell (Processor& processor)
    {
        const auto slot = Processor::limitSlotIndex (processor.activeSlot.load());
        // Rows are the outer loop and columns the inner one, and the first occupied cell is
        // returned; each drop here loads at most one file, so it is the only one.
        for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                if (const auto cell = processor.getCellInfo (slot, column, row); cell.occupied)
                    return cell;
        return std::nullopt;
    }

    // The sample the restored state names opens as the very file dropped.
    void expectFoundAgain (Processor& processor, const std::string& path)
    {
        const auto cell = onlyCell (processor);
        ASSERT_TRUE (cell.has_value());
        EXPECT_FALSE (cell->missing);
        EXPECT_EQ (bytesOf (cell->file.getFullPathName()), path);
        EXPECT_TRUE (cell->file.existsAsFile());
        // Equal bytes alone could still name a different file; the matching inode proves the cell
        // opens the very file that was dropped.
        EXPECT_EQ (inodeOf (bytesOf (cell->file.getFullPathName())), inodeOf (path));
    }
}

TEST (DroppedNames, EachNameIsFoundAgainInANewInstanceOrRefusedAtTheDrop)
{
    const fixtures::ScopedTempHome home;

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.what);
        const fixtures::TempFolder folder;
        const auto path = writeSampleNamed (folder, name.bytes);
        ASSERT_NE (inodeOf (path), (ino_t) 0);
        const auto dropped = stringOf (path);
        // The dropped String must give back the same bytes, or the rest of the case would test a
        // different name.
        ASSERT_EQ (bytesOf (dropped), path);
        // The app's own check must agree with the table before the drop is tried.
        EXPECT_EQ (pathKeepsItsBytes (dropped), name.kept);

        EditorRig rig;
        const auto at = rig.editor->matrixBounds.getCentre();
        // The drag enters at the matrix centre before the drop, as a host would send it, and must
        // light the drop highlight.
        rig.editor->fileDragEnter ({ dropped }, at.x, at.y);
        EXPECT_TRUE (rig.editor->matrixDropHighlight);
        rig.editor->filesDropped ({ dropped }, at.x, at.y);

        if (! name.kept)
        {
            // A refused name leaves the processor without files, shows the refusal in the overlay
            // and occupies no cell; continue skips the save checks.
            EXPECT_TRUE (rig.processor.getLoadedLayerFiles().isEmpty());
            EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "1 file not loaded: its name is not UTF-8 and would not be found again.");
            EXPECT_FALSE (onlyCell (rig.processor).has_value());
            continue;
        }

        ASSERT_EQ (rig.processor.getLoadedLayerFiles().size(), 1) << rig.editor->matrixStatusOverlay.text;
        EXPECT_TRUE (rig.editor->matrixStatusOverlay.text.startsWith ("Added 1 sample")) << rig.editor->matrixStatusOverlay.text;

        // Saved, reopened in a new instance, saved and reopened again.
        const auto saved = saveState (rig.processor);
        // A fresh processor restores the saved state. An empty refusal reason, plus a cell
        // pointing at the same inode, proves the name came through.
        Processor reopened;
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (reopened.getRefusedStateReason().isEmpty()) << reopened.getRefusedStateReason();
        expectFoundAgain (reopened, path);

        // Saving the restored instance and restoring it once more checks that a name read back is
        // also written back unchanged.
        const auto again = saveState (reopened);
        Processor third;
        third.setStateInformation (again.getData(), (int) again.getSize());
        expectFoundAgain (third, path);
    }
}

TEST (DroppedNames, AnEarlierReleasesStateWithJucesReferencesFindsItsSamples)
{
    const fixtures::ScopedTempHome home;

    for (const auto& name : names)
    {
        if (! name.kept)
            continue;

        SCOPED_TRACE (name.what);
        const fixtures::TempFolder folder;
        const auto path = writeSampleNamed (folder, name.bytes);

        // That release wrote with JUCE's writer: every character past ASCII as a decimal reference, past U+10FFFF
        // (&#1310720;) and the surrogates (&#55296;) too.
        const auto tree = statetest::manualSlotState (0, { statetest::cellTree (0, 0, juce::File (stringOf (path))) });
        const auto block = statetest::blockOf (tree);
        // copyXmlToBinary puts a four-byte magic number and a four-byte length before the XML
        // text, and a zero byte after it. Skipping 8 bytes and dropping 9 leaves just the text.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
        // Only when such references are present does the restore below exercise reading them.
        EXPECT_TRUE (text.contains ("&#")) << text;

        Processor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
        expectFoundAgain (restored, path);
    }
}

TEST (DroppedNames, TheRefusalIsSaidWithWhatTheOtherFilesOfTheDropCameTo)
{
    const fixtures::ScopedTempHome home;
    const fixtures::TempFolder folder;
    const auto good = writeSampleNamed (folder, "Kick.wav");
    const auto overlong = writeSampleNamed (folder, "\xc1\x81x.wav");
    const auto latin = writeSampleNamed (folder, "caf\xe9.wav");

    EditorRig rig;
    const auto at = rig.editor->matrixBounds.getCentre();
    const juce::StringArray dropped { stringOf (good), stringOf (overlong), stringOf (latin) };
    // One drop holds a good name and two refused ones; the single overlay text reports both
    // outcomes, 1 added and 2 not loaded.
    rig.editor->filesDropped (dropped, at.x, at.y);
    EXPECT_EQ (rig.processor.getLoadedLayerFiles().size(), 1);
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text,
               "Added 1 sample to matrix. 2 files not loaded: their names are not UTF-8 and would not be found again.");

    // Into the BIN the same.
    EditorRig binRig;
    // With the browser open and its panel bounds spread over the content area, the point at the
    // matrix centre falls in the panel. The refused name is therefore offered to the BIN and must
    // be turned away with the same wording.
    binRig.editor->sampleBrowserOpen = true;
    binRig.editor->browserPanelBounds = binRig.editor->contentAreaBounds;
    const auto binAt = binRig.editor->matrixBounds.getCentre();
    binRig.editor->filesDropped ({ stringOf (overlong) }, binAt.x, binAt.y);
    EXPECT_TRUE (binRig.editor->binFiles.isEmpty());
    EXPECT_EQ (binRig.editor->binStatusOverlay.text, "1 file not loaded: its name is not UTF-8 and would not be found again.");
}
