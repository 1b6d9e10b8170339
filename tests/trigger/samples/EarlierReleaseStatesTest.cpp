#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "ForeignNames.h"
#include "PluginProcessor.h"
#include "StateTestSupport.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// States the releases 5e8817e and a3a83d8 saved themselves (fixtures/README.md says how they were made), holding
// samples whose names are not UTF-8 or hold the wide escape's lead, read and saved again by this version.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using namespace statetest;

    // The folder the fixtures' samples lay in when the releases saved them.
    constexpr const char* fixtureFolder = "/tmp/vastrin-fixture-samples";

    // The names as bytes on disk.
    const std::string gbkKick = "\xf4\xa4\xb0\xa1 Kick.wav";          // GBK
    const std::string cp1252Tom = "\xf6\xb0\xb1\xb2 Tom.wav";          // Windows-1252 "ö°±²"
    const std::string wideLeadSnare = "\xef\xb7\x91 Snare.wav";        // U+FDD1, then text no escape starts with
    const std::string wideLeadRide = "\xef\xb7\x91" "124C21 Ride.wav"; // U+FDD1, then the digits of the GBK name's escape
    const std::string gbkRide = "\xf4\xa4\xb0\xa1 Ride.wav";           // what that reads as in a version-4 state

    std::string text (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // A fixture's bytes with its samples' folder moved to `folder`, JUCE's length field set to the new text's.
    juce::MemoryBlock loadFixture (const char* name, const juce::File& folder)
    {
        juce::MemoryBlock bytes;
        const auto file = juce::File (VASTRIN_STATE_FIXTURES_DIR).getChildFile (name);
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        if (bytes.getSize() < 9)
            return {};

        auto xml = text (bytes).substr (8, juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (bytes.getData(), 4)));
        const std::string from (fixtureFolder), to (folder.getFullPathName().toStdString());
        for (auto at = xml.find (from); at != std::string::npos; at = xml.find (from, at + to.size()))
            xml.replace (at, from.size(), to);

        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // The "path" attributes of the state's cells, as they stand in its text.
    std::vector<std::string> cellPaths (const juce::MemoryBlock& block)
    {
        std::vector<std::string> paths;
        const auto all = text (block);
        for (auto at = all.find ("<cell "); at != std::string::npos; at = all.find ("<cell ", at + 1))
        {
            const auto start = all.find (" path=\"", at) + 7;
            paths.push_back (all.substr (start, all.find ('"', start) - start));
        }
        return paths;
    }

    // The cell of slot 0's automatic matrix whose file has these bytes; null when none has.
    const Processor::MatrixCellInfo* findCell (const std::vector<Processor::MatrixCellInfo>& cells, const std::string& path)
    {
        for (const auto& cell : cells)
            if (cell.occupied && cell.file.getFullPathName().toStdString() == path)
                return &cell;
        return nullptr;
    }

    std::vector<Processor::MatrixCellInfo> slotCells (const Processor& processor)
    {
        std::vector<Processor::MatrixCellInfo> cells;
        for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                cells.push_back (processor.getCellInfo (0, column, row));
        return cells;
    }

    class EarlierReleaseStatesTest : public ::testing::Test
    {
    protected:
        // The samples, under the names the fixtures hold, as raw bytes.
        void addSamples (const std::vector<std::string>& names)
        {
            for (const auto& name : names)
            {
                const auto plain = samples / "plain.wav";
                fixtures::writeWav (plain, fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, 0.7f, 0.02, 1), 48000.0);
                foreign.moveIn (plain, name);
            }
        }

        std::string pathOf (const std::string& name) const { return samples.get().getFullPathName().toStdString() + "/" + name; }

        // The state restored into a prepared processor, which takes it.
        static void restoreTaken (Processor& processor, const juce::MemoryBlock& state)
        {
            processor.prepareToPlay (48000.0, 512);
            restoreState (processor, state);
            ASSERT_TRUE (processor.getRefusedStateReason().isEmpty()) << processor.getRefusedStateReason();
        }

        // Each of these samples is a cell of slot 0 in the processor, its file found.
        void expectFound (const Processor& processor, std::initializer_list<std::string> names) const
        {
            const auto cells = slotCells (processor);
            for (const auto& name : names)
            {
                SCOPED_TRACE (name);
                const auto* cell = findCell (cells, pathOf (name));
                ASSERT_NE (cell, nullptr);
                EXPECT_FALSE (cell->missing);
            }
        }

        fixtures::ScopedTempHome home;
        fixtures::TempFolder samples;
        fixtures::ForeignNames foreign { samples.get() };
    };
}

// 5e8817e wrote version 4 with the wide escape (U+FDD1 and six hex digits) for names whose bytes JUCE reads past
// U+10FFFF: a GBK and a Windows-1252 name. They are found, and a save writes each path as the state held it.
TEST_F (EarlierReleaseStatesTest, A5e8817eStateFindsSamplesWhoseNamesAreNotUtf8)
{
    addSamples ({ gbkKick, cp1252Tom, wideLeadSnare });
    const auto state = loadFixture ("5e8817e-foreign-names.state", samples.get());
    ASSERT_NE (text (state).find ("matrixStateVersion=\"4\""), std::string::npos);

    Processor processor;
    ASSERT_NO_FATAL_FAILURE (restoreTaken (processor, state));
    ASSERT_NO_FATAL_FAILURE (expectFound (processor, { gbkKick, cp1252Tom, wideLeadSnare }));

    // Saved here: the escaped names' bytes as 5e8817e wrote them, so it reads them again as it meant them.
    const auto saved = saveState (processor);
    const auto held = cellPaths (state);
    const auto written = cellPaths (saved);
    for (const auto& escaped : { std::string ("&#64977;124C21 Kick.wav"), std::string ("&#64977;1B0C72 Tom.wav") })
    {
        SCOPED_TRACE (escaped);
        const auto path = samples.get().getFullPathName().toStdString() + "/" + escaped;
        EXPECT_EQ (std::count (held.begin(), held.end(), path), 1);
        EXPECT_EQ (std::count (written.begin(), written.end(), path), 1);
    }

    Processor reopened;
    restoreState (reopened, saved);
    ASSERT_NO_FATAL_FAILURE (expectFound (reopened, { gbkKick, cp1252Tom, wideLeadSnare }));
}

// This version's state of those samples, opened and saved once in 5e8817e (which found them) and in a3a83d8
// (which did not: it has no wide escape and kept the names as U+FDD1 and six digits), comes back whole.
TEST_F (EarlierReleaseStatesTest, ThisVersionsStateSavedInAnEarlierReleaseComesBackWhole)
{
    addSamples ({ gbkKick, cp1252Tom, wideLeadSnare });

    for (const auto* fixture : { "this-version-saved-in-5e8817e.state", "this-version-saved-in-a3a83d8.state" })
    {
        SCOPED_TRACE (fixture);
        const auto state = loadFixture (fixture, samples.get());
        ASSERT_NE (text (state).find ("matrixStateVersion=\"4\""), std::string::npos);

        Processor processor;
        ASSERT_NO_FATAL_FAILURE (restoreTaken (processor, state));
        ASSERT_NO_FATAL_FAILURE (expectFound (processor, { gbkKick, cp1252Tom, wideLeadSnare }));
    }
}

// a3a83d8 had no wide escape: a U+FDD1 of a name was that character. Where the digits after it cannot be the
// escape it reads so; where they can (six uppercase hex digits of a code point past U+10FFFF, as 5e8817e writes
// them) it reads as the escape, which cannot be told apart from 5e8817e's writing of another name. A save keeps
// the bytes the state held for both, so a3a83d8 still reads its own names from it.
TEST_F (EarlierReleaseStatesTest, A3a83d8sWideLeadIsItsCharacterWhereTheDigitsCannotBeTheEscape)
{
    addSamples ({ wideLeadSnare, wideLeadRide });
    const auto state = loadFixture ("a3a83d8-wide-lead-names.state", samples.get());

    Processor processor;
    ASSERT_NO_FATAL_FAILURE (restoreTaken (processor, state));

    const auto cells = slotCells (processor);
    const auto* snare = findCell (cells, pathOf (wideLeadSnare));
    ASSERT_NE (snare, nullptr);
    EXPECT_FALSE (snare->missing);

    const auto* ride = findCell (cells, pathOf (gbkRide));
    ASSERT_NE (ride, nullptr);
    EXPECT_TRUE (ride->missing);
    EXPECT_EQ (findCell (cells, pathOf (wideLeadRide)), nullptr);

    EXPECT_EQ (cellPaths (saveState (processor)), cellPaths (state));

    // The name 5e8817e's writing would mean is found where it exists.
    addSamples ({ gbkRide });
    Processor withTheOther;
    withTheOther.prepareToPlay (48000.0, 512);
    restoreState (withTheOther, state);
    const auto reread = slotCells (withTheOther);
    const auto* found = findCell (reread, pathOf (gbkRide));
    ASSERT_NE (found, nullptr);
    EXPECT_FALSE (found->missing);
}
