/*
 * Tests how the processor places a set of sample cells into a matrix of 12 columns by 5 rows.
 * Cells are built from FileSpec values through makeCell. buildAutoMatrixStateFromCells either
 * fills a result state, or returns false with a message and leaves the result unchanged. Tag
 * placement uses velocity tags as columns and round-robin tags as rows. Once any file lacks a
 * velocity tag, the whole set is ordered by loudness instead, with RMS and then path as
 * tie-breaks. The last tests drive setAutoPriority and mode toggling on committed slots, checking
 * undo steps, published layer sets and the reset flag.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "MatrixTestSupport.h"

#include <algorithm>
#include <string>

using namespace matrixtest;

namespace
{
    using Mode = Processor::MatrixMappingMode;
    using Priority = Processor::MatrixAutoPriority;
    using Source = Processor::MatrixMappingSource;

    constexpr auto velocity = Priority::velocityPriority;
    constexpr auto roundRobin = Priority::roundRobinPriority;

    // In the tables, a velocityTag of -1 marks an untagged file, while 0 is a real tag. A
    // roundRobinTag of 0 means no round-robin tag, and 1 to 5 name rows.
    struct FileSpec
    {
        std::string name;
        int velocityTag = -1;
        int roundRobinTag = 0;
        float loudnessDb = -20.0f;
        float rms = 0.1f;
    };

    // Copies every field into a LayerSpec and makes a manually sourced cell, so any other source
    // seen in a result was set by placement.
    Processor::MatrixCell cellOf (const FileSpec& file)
    {
        LayerSpec spec;
        spec.path = samplePath (juce::String (file.name));
        spec.velocityTag = file.velocityTag;
        spec.roundRobinTag = file.roundRobinTag;
        spec.loudnessDb = file.loudnessDb;
        spec.rms = file.rms;
        return makeCell (spec, Source::manual);
    }

    std::vector<Processor::MatrixCell> cellsOf (const std::vector<FileSpec>& files)
    {
        std::vector<Processor::MatrixCell> cells;
        for (const auto& file : files)
            cells.push_back (cellOf (file));
        return cells;
    }

    // n untagged files whose loudness rises with their number: "u00" is the quietest.
    std::vector<FileSpec> untagged (int n)
    {
        // Example: untagged(12) gives u00 at -60 dB up to u11 at -49 dB, each 1 dB louder than the
        // one before. The zero padding keeps the names in loudness order up to u99.
        std::vector<FileSpec> files;
        for (int i = 0; i < n; ++i)
            files.push_back ({ "u" + std::string (i < 10 ? "0" : "") + std::to_string (i), -1, 0, -60.0f + (float) i, 0.1f });
        return files;
    }

    class AutoPlacement : public ::testing::Test
    {
    protected:
        // Every test gets a temporary home folder and a processor of its own.
        fixtures::ScopedTempHome home;
        std::unique_ptr<Processor> processor = std::make_unique<Processor>();

        // The placement as text, or the message after "!".
        juce::String place (const std::vector<Processor::MatrixCell>& cells, Priority priority)
        {
            // One cell is filled beforehand so a failed call can be told apart from one that
            // clears the result: after a failure, exactly this cell must remain.
            Processor::MatrixState result;
            result.at (11, 4) = makeCell (samplePath ("untouched"));
            juce::String message;
            if (! processor->buildAutoMatrixStateFromCells (cells, priority, result, &message))
            {
                EXPECT_EQ (describe (result), "c11r4=untouched") << "a failure leaves the result as it was";
                // A leading "!" marks failure, so every case compares its outcome and its message
                // as one string.
                return "!" + message;
            }
            EXPECT_TRUE (message.isEmpty());
            return describe (result);
        }

        juce::String place (const std::vector<FileSpec>& files, Priority priority) { return place (cellsOf (files), priority); }

        size_t undoSteps (int slot)
        {
            // Reads the slot's undo stack size while holding matrixMutex.
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            return processor->matrixSlots[(size_t) slot].undoStack.size();
        }

        juce::String autoMatrix (int slot)
        {
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            return describe (processor->matrixSlots[(size_t) slot].autoState);
        }
    };
}

TEST_F (AutoPlacement, TagPlacementTable)
{
    struct Case
    {
        const char* what;
        std::vector<FileSpec> files;
        const char* expected;
    };

    // Expected strings list cells as c<column>r<row>=name, row by row and then column by column.
    // In the round-robin case, velocity tags 2 and 4 are ranked into columns 0 and 1, and RR1, RR3
    // and RR5 become rows 0, 2 and 4.
    const Case cases[] {
        { "empty list", {}, "" },
        { "velocity tags become columns in ascending order",
          { { "v12", 12 }, { "v3", 3 }, { "v7", 7 } }, "c0r0=v3 c1r0=v7 c2r0=v12" },
        { "a tag of 0 forms its own column before 1",
          { { "one", 1 }, { "zero", 0 } }, "c0r0=zero c1r0=one" },
        { "round-robin tags give rows",
          { { "a", 2, 5 }, { "b", 2, 1 }, { "c", 4, 3 } }, "c0r0=b c1r2=c c0r4=a" },
        { "untagged round robins fill free rows, quietest first",
          { { "loud", 1, 0, -6.0f }, { "tagged", 1, 3, -30.0f }, { "quiet", 1, 0, -20.0f } },
          "c0r0=quiet c0r1=loud c0r2=tagged" },
        { "untagged fill around several tagged rows",
          { { "t1", 5, 1 }, { "t3", 5, 3 }, { "x", 5, 0, -10.0f }, { "y", 5, 0, -12.0f }, { "z", 5, 0, -11.0f } },
          "c0r0=t1 c0r1=y c0r2=t3 c0r3=z c0r4=x" },
        { "five in one column", { { "a", 4 }, { "b", 4 }, { "c", 4 }, { "d", 4 }, { "e", 4 } },
          "c0r0=a c0r1=b c0r2=c c0r3=d c0r4=e" },
        { "twelve columns", { { "t1", 1 }, { "t2", 2 }, { "t3", 3 }, { "t4", 4 }, { "t5", 5 }, { "t6", 6 },
                              { "t7", 7 }, { "t8", 8 }, { "t9", 9 }, { "t10", 10 }, { "t11", 11 }, { "t12", 12 } },
          "c0r0=t1 c1r0=t2 c2r0=t3 c3r0=t4 c4r0=t5 c5r0=t6 c6r0=t7 c7r0=t8 c8r0=t9 c9r0=t10 c10r0=t11 c11r0=t12" },
        { "round-robin tags are kept even when they leave gaps", { { "a", 1, 4 } }, "c0r3=a" },
    };

    // Every tag case runs with velocity priority.
    for (const auto& c : cases)
        EXPECT_EQ (place (c.files, velocity), c.expected) << c.what;
}

TEST_F (AutoPlacement, TagPlacementMessagesWordForWord)
{
    struct Case
    {
        const char* what;
        std::vector<FileSpec> files;
        const char* message;
    };

    // Tags 0 to 12 are thirteen distinct values, one more than the twelve columns, although each
    // tag alone is in range.
    std::vector<FileSpec> thirteenValues;
    for (int tag = 0; tag <= 12; ++tag)
        thirteenValues.push_back ({ "t" + std::to_string (tag), tag });

    // Messages are compared word for word, including the tag numbers they quote.
    const Case cases[] {
        { "velocity tag 13", { { "a", 1 }, { "b", 13 } }, "Velocity tag out of range. Use V1-V12." },
        { "all 13 values 0 to 12", thirteenValues, "Too many velocity layers. Maximum 12." },
        { "round-robin tag 6", { { "a", 1, 6 } }, "Round-robin tag out of range. Use RR1-RR5." },
        { "two files on V2 RR1", { { "a", 2, 1 }, { "b", 2, 1 } }, "Duplicate target: V2 RR1." },
        { "duplicate with other numbers", { { "a", 12, 5 }, { "b", 12, 5 }, { "c", 3, 1 } }, "Duplicate target: V12 RR5." },
        { "six untagged round robins on V4",
          { { "a", 4 }, { "b", 4 }, { "c", 4 }, { "d", 4 }, { "e", 4 }, { "f", 4 } }, "Too many round robins for V4. Maximum 5." },
        { "no free row left by tagged ones",
          { { "a", 10, 1 }, { "b", 10, 2 }, { "c", 10, 3 }, { "d", 10, 4 }, { "e", 10, 5 }, { "f", 10 } },
          "Too many round robins for V10. Maximum 5." },
        // The first failing check decides the message.
        { "out-of-range velocity before too many values", [&] { auto f = thirteenValues; f.push_back ({ "big", 13 }); return f; }(),
          "Velocity tag out of range. Use V1-V12." },
        { "round-robin range before a later duplicate", { { "a", 1, 7 }, { "b", 2, 1 }, { "c", 2, 1 } },
          "Round-robin tag out of range. Use RR1-RR5." },
        { "tagged duplicates before untagged overflow",
          { { "a", 1 }, { "b", 1 }, { "c", 1 }, { "d", 1 }, { "e", 1 }, { "f", 1 }, { "g", 3, 2 }, { "h", 3, 2 } },
          "Duplicate target: V3 RR2." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (place (c.files, velocity), juce::String ("!") + c.message) << c.what;

    // Without a message pointer the failure is silent.
    Processor::MatrixState result;
    // Tag 13 is out of range, so the call fails, and with a null message pointer only the false
    // return reports it.
    EXPECT_FALSE (processor->buildAutoMatrixStateFromCells (cellsOf ({ { "a", 13 } }), velocity, result, nullptr));
}

TEST_F (AutoPlacement, BinFullCountsOnlyUsableCells)
{
    // Sixty untagged cells fill the bin exactly. The unoccupied cell and the cell without a
    // decoded sample are added but do not count toward the limit of 60.
    auto files = untagged (60);
    auto cells = cellsOf (files);
    cells.push_back (Processor::MatrixCell());                      // unoccupied
    cells.push_back (makeMissingCell (samplePath ("gone")));         // no decoded sample
    EXPECT_FALSE (place (cells, velocity).startsWith ("!"));

    // One more usable cell makes 61, which placement refuses under both priorities.
    cells.push_back (cellOf ({ "extra" }));
    EXPECT_EQ (place (cells, velocity), "!BIN full. Maximum 60 samples.");
    EXPECT_EQ (place (cells, roundRobin), "!BIN full. Maximum 60 samples.");
}

TEST_F (AutoPlacement, OneUntaggedFileMakesTheWholeSetUseLoudness)
{
    // Only untagged_mid lacks a velocity tag, yet the tagged files lose their tag places too. All
    // three go by loudness at -40, -20 and -5 dB: across columns under velocity priority, and down
    // the rows of column 0 under round-robin priority.
    const std::vector<FileSpec> files {
        { "tagged_loud", 1, 2, -5.0f }, { "tagged_quiet", 3, 1, -40.0f }, { "untagged_mid", -1, 0, -20.0f },
    };
    EXPECT_EQ (place (files, velocity), "c0r0=tagged_quiet c1r0=untagged_mid c2r0=tagged_loud");
    EXPECT_EQ (place (files, roundRobin), "c0r0=tagged_quiet c0r1=untagged_mid c0r2=tagged_loud");
}

TEST_F (AutoPlacement, LoudnessPlacementTableForBothPriorities)
{
    // Under velocity priority each column takes R = clamp((n + 11) / 12, 1, 5) rows, so n = 13
    // gives R = 2 and shape 2 2 2 2 2 2 1. Under round-robin priority R = clamp(n, 1, 5), so n =
    // 12 gives 5 5 2.
    struct Case { int n; const char* velocityShape; const char* roundRobinShape; };
    // Shape: for each used column, the number of filled rows.
    const Case cases[] {
        { 1, "1", "1" },
        { 2, "1 1", "2" },
        { 3, "1 1 1", "3" },
        { 5, "1 1 1 1 1", "5" },
        { 6, "1 1 1 1 1 1", "5 1" },
        { 12, "1 1 1 1 1 1 1 1 1 1 1 1", "5 5 2" },
        { 13, "2 2 2 2 2 2 1", "5 5 3" },
        { 24, "2 2 2 2 2 2 2 2 2 2 2 2", "5 5 5 5 4" },
        { 25, "3 3 3 3 3 3 3 3 1", "5 5 5 5 5" },
        { 37, "4 4 4 4 4 4 4 4 4 1", "5 5 5 5 5 5 5 2" },
        { 60, "5 5 5 5 5 5 5 5 5 5 5 5", "5 5 5 5 5 5 5 5 5 5 5 5" },
    };

    for (const auto& c : cases)
    {
        for (const auto priority : { velocity, roundRobin })
        {
            SCOPED_TRACE (juce::String (c.n) + (priority == velocity ? " velocity" : " round robin"));
            Processor::MatrixState result;
            // Reverse the input: the order comes from loudness, not from the list.
            auto cells = cellsOf (untagged (c.n));
            // Reversing puts the loudest file first, so a placement that followed input order
            // would fail the index check below.
            std::reverse (cells.begin(), cells.end());
            ASSERT_TRUE (processor->buildAutoMatrixStateFromCells (cells, priority, result, nullptr));

            juce::StringArray shape;
            // Counts the occupied cells in each column and requires every placed cell to be
            // enabled and marked automatic.
            for (int column = 0; column < 12; ++column)
            {
                int filled = 0;
                for (int row = 0; row < 5; ++row)
                {
                    const auto& cell = result.at (column, row);
                    if (! cell.occupied)
                        continue;
                    ++filled;
                    EXPECT_EQ (cell.source, Source::automatic);
                    EXPECT_TRUE (cell.enabled);
                }
                if (filled > 0)
                    shape.add (juce::String (filled));
            }
            EXPECT_EQ (shape.joinIntoString (" "), priority == velocity ? c.velocityShape : c.roundRobinShape);

            // The j-th quietest goes to column j / R, row j mod R.
            const int rows = priority == velocity ? juce::jlimit (1, 5, (c.n + 11) / 12) : juce::jlimit (1, 5, c.n);
            // Example: with round-robin priority and n = 13, R = 5, so u07 must sit in column 7 /
            // 5 = 1, row 7 % 5 = 2.
            for (int j = 0; j < c.n; ++j)
                EXPECT_EQ (result.at (j / rows, j % rows).file.getFileNameWithoutExtension(),
                           juce::String ("u") + (j < 10 ? "0" : "") + juce::String (j)) << j;
        }
    }
}

TEST_F (AutoPlacement, LoudnessTiesGoByRmsThenPath)
{
    struct Case
    {
        const char* what;
        std::vector<FileSpec> files;
        const char* expected;
    };

    // Loudness within 0.00001 dB is a tie (0.000008 ties, 0.00002 does not), and only then does
    // lower RMS go first. In the chain case, x and y tie and y leads for its lower RMS, but z lies
    // 0.000012 above x, so it stays last despite having the lowest RMS. Path order is by character
    // code, so B precedes a.
    const Case cases[] {
        { "louder by more than the tolerance wins over RMS",
          { { "b", -1, 0, -1.0f + 0.00002f, 0.1f }, { "a", -1, 0, -1.0f, 0.9f } }, "c0r0=a c1r0=b" },
        { "equal loudness: lower RMS first",
          { { "a", -1, 0, -1.0f, 0.3f }, { "b", -1, 0, -1.0f, 0.2f } }, "c0r0=b c1r0=a" },
        { "loudness within the tolerance counts as equal",
          { { "a", -1, 0, -1.0f, 0.3f }, { "b", -1, 0, -1.0f + 0.000008f, 0.2f } }, "c0r0=b c1r0=a" },
        { "equal loudness and RMS: path by character code",
          { { "b", -1, 0, -1.0f, 0.2f }, { "a", -1, 0, -1.0f, 0.2f }, { "B", -1, 0, -1.0f, 0.2f } }, "c0r0=B c1r0=a c2r0=b" },
        { "RMS within its tolerance counts as equal",
          { { "b", -1, 0, -1.0f, 0.2f }, { "a", -1, 0, -1.0f, 0.2000005f } }, "c0r0=a c1r0=b" },
        { "RMS beyond its tolerance decides",
          { { "b", -1, 0, -1.0f, 0.2f }, { "a", -1, 0, -1.0f, 0.200003f } }, "c0r0=b c1r0=a" },
        // A chain of near values: the tie group starts at its quietest member and reaches 0.00001 dB up.
        { "a chain is cut where it leaves the tolerance of its first value",
          { { "x", -1, 0, -1.0f, 0.3f }, { "y", -1, 0, -1.0f + 0.000006f, 0.2f }, { "z", -1, 0, -1.0f + 0.000012f, 0.1f } },
          "c0r0=y c1r0=x c2r0=z" },
        { "tag placement: loudness ties within a column go by path",
          { { "b", 1, 0, -3.0f }, { "a", 1, 0, -3.0f + 0.000005f }, { "c", 1, 0, -9.0f } }, "c0r0=c c0r1=a c0r2=b" },
        { "tag placement ignores RMS on ties",
          { { "b", 1, 0, -3.0f, 0.1f }, { "a", 1, 0, -3.0f, 0.9f } }, "c0r0=a c0r1=b" },
    };

    for (const auto& c : cases)
    {
        // Every input order gives the same placement.
        auto files = c.files;
        // next_permutation must start from the range sorted by the same name order, so the loop
        // visits each ordering once.
        std::sort (files.begin(), files.end(), [] (const FileSpec& a, const FileSpec& b) { return a.name < b.name; });
        do
        {
            EXPECT_EQ (place (files, velocity), c.expected) << c.what;
        } while (std::next_permutation (files.begin(), files.end(),
                                        [] (const FileSpec& a, const FileSpec& b) { return a.name < b.name; }));
    }
}

TEST_F (AutoPlacement, EqualCellsKeepTheirInputOrder)
{
    // The same file twice (as when a slot is re-placed from its own cells): input order decides.
    auto first = cellOf ({ "same" });
    auto second = cellOf ({ "same" });
    Processor::MatrixState result;
    ASSERT_TRUE (processor->buildAutoMatrixStateFromCells ({ first, second }, velocity, result, nullptr));
    // The two cells match in loudness, RMS and path and differ only in their layer objects, so the
    // one listed first takes column 0.
    EXPECT_EQ (result.at (0, 0).layer, first.layer);
    EXPECT_EQ (result.at (1, 0).layer, second.layer);
    ASSERT_TRUE (processor->buildAutoMatrixStateFromCells ({ second, first }, velocity, result, nullptr));
    EXPECT_EQ (result.at (0, 0).layer, second.layer);
}

TEST_F (AutoPlacement, PlacedCellsAreEnabledAndMarkedWithTheirSource)
{
    // A tagged cell keeps its start offset, polarity and layer object, but placement turns enabled
    // back on and marks its source as tag.
    auto tagged = cellsOf ({ { "a", 1 }, { "b", 2 } });
    tagged[1].enabled = false;
    tagged[1].startOffset = 33;
    tagged[1].invertPolarity = true;
    Processor::MatrixState result;
    ASSERT_TRUE (processor->buildAutoMatrixStateFromCells (tagged, velocity, result, nullptr));
    EXPECT_TRUE (result.at (1, 0).enabled);
    EXPECT_EQ (result.at (1, 0).source, Source::tag);
    EXPECT_EQ (result.at (1, 0).startOffset, 33);
    EXPECT_TRUE (result.at (1, 0).invertPolarity);
    EXPECT_EQ (result.at (1, 0).layer, tagged[1].layer); // shared, not copied

    // Untagged cells are also enabled again, and they are marked automatic instead.
    auto plain = cellsOf ({ { "a" }, { "b" } });
    plain[0].enabled = false;
    ASSERT_TRUE (processor->buildAutoMatrixStateFromCells (plain, velocity, result, nullptr));
    EXPECT_TRUE (result.at (0, 0).enabled);
    EXPECT_EQ (result.at (0, 0).source, Source::automatic);
    EXPECT_EQ (occupiedCount (result), 2);
}

TEST_F (AutoPlacement, SetAutoPriorityRePlacesAnAutomaticSlot)
{
    Processor::MatrixState state;
    // Velocity placement of 13 files gives two rows per column. Cell (0, 0) is disabled before the
    // commit, so the re-placement can be seen to enable it again.
    ASSERT_TRUE (processor->buildAutoMatrixStateFromCells (cellsOf (untagged (13)), velocity, state, nullptr));
    state.at (0, 0).enabled = false;
    processor->commitMatrixState (2, Mode::automatic, state);
    // Cleared here so the test can see whether setAutoPriority raises it.
    processor->playbackRuntimeResetPending = false;
    const auto steps = undoSteps (2);
    const auto before = autoMatrix (2);

    processor->setAutoPriority (2, velocity); // unchanged: nothing happens
    EXPECT_EQ (undoSteps (2), steps);
    EXPECT_FALSE (processor->playbackRuntimeResetPending.load());

    // Switching to round robin re-places the same 13 files five to a column, from u00 to u04 in
    // column 0 through u10 to u12 in column 2. This adds one undo step and raises the reset flag.
    processor->setAutoPriority (2, roundRobin);
    EXPECT_EQ (processor->matrixSlots[2].priority, roundRobin);
    EXPECT_EQ (undoSteps (2), steps + 1);
    EXPECT_TRUE (processor->playbackRuntimeResetPending.load());
    EXPECT_EQ (autoMatrix (2), "c0r0=u00 c1r0=u05 c2r0=u10 c0r1=u01 c1r1=u06 c2r1=u11 c0r2=u02 c1r2=u07 c2r2=u12 "
                               "c0r3=u03 c1r3=u08 c0r4=u04 c1r4=u09");
    EXPECT_TRUE (processor->getCellInfo (2, 0, 0).enabled); // re-placement enables every cell
    // A layer set must be published for the slot, and its first layer now holds 5 samples, the
    // number of rows column 0 has after re-placement.
    const auto set = processor->slotLayerSets[2].load();
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->layers[0].samples.size(), 5u);

    // A single undo brings back both the old priority and the old automatic matrix.
    EXPECT_TRUE (processor->undoMatrixEdit (2));
    EXPECT_EQ (processor->matrixSlots[2].priority, velocity);
    EXPECT_EQ (autoMatrix (2), before);
}

TEST_F (AutoPlacement, SetAutoPriorityOnlyStoresThePriorityWhenItCannotRePlace)
{
    struct Case { const char* what; Mode mode; bool withMissing; bool failingSet; };
    // failingSet tags both files V2 RR1, which tag placement rejects as a duplicate target, and
    // withMissing adds a cell without a decoded sample. In every case the priority is stored with
    // one undo step, while the automatic matrix, the published set and the reset flag stay as they
    // were.
    const Case cases[] {
        { "manual mode", Mode::manual, false, false },
        { "a missing cell in the automatic matrix", Mode::automatic, true, false },
        { "a set that placement refuses", Mode::automatic, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor fresh;
        Processor::MatrixState state;
        state.at (0, 0) = cellOf ({ "a", c.failingSet ? 2 : -1, c.failingSet ? 1 : 0 });
        state.at (3, 0) = cellOf ({ "b", c.failingSet ? 2 : -1, c.failingSet ? 1 : 0 });
        if (c.withMissing)
            state.at (5, 0) = makeMissingCell (samplePath ("gone"));
        // Each state is committed in automatic mode, and the manual case is toggled over
        // afterwards.
        fresh.commitMatrixState (0, Mode::automatic, state);
        if (c.mode == Mode::manual)
            fresh.toggleMatrixMappingMode (0);

        const auto autoBefore = describe (fresh.matrixSlots[0].autoState);
        const auto steps = fresh.matrixSlots[0].undoStack.size();
        // The layer set published before the call, compared afterwards to show that nothing new
        // was published.
        const auto snapshot = fresh.slotLayerSets[0].load();
        fresh.playbackRuntimeResetPending = false;

        fresh.setAutoPriority (0, roundRobin);
        EXPECT_EQ (fresh.matrixSlots[0].priority, roundRobin);
        EXPECT_EQ (fresh.matrixSlots[0].undoStack.size(), steps + 1);
        EXPECT_EQ (describe (fresh.matrixSlots[0].autoState), autoBefore);
        EXPECT_EQ (fresh.slotLayerSets[0].load(), snapshot); // nothing published
        EXPECT_FALSE (fresh.playbackRuntimeResetPending.load());
    }
}

TEST_F (AutoPlacement, SetAutoPriorityFollowsTheSlotArgumentRule)
{
    // Slot arguments of -1 and 7 both change slot 3, while slots 0 to 2 keep velocity priority.
    processor->setAutoPriority (-1, roundRobin);
    EXPECT_EQ (processor->matrixSlots[3].priority, roundRobin);
    processor->setAutoPriority (7, velocity);
    EXPECT_EQ (processor->matrixSlots[3].priority, velocity);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (processor->matrixSlots[(size_t) slot].priority, velocity);
}

TEST_F (AutoPlacement, SwitchingBackToAutomaticUsesTheSlotsPriority)
{
    Processor::MatrixState manualSet;
    const auto files = untagged (3);
    // The manual layout scatters the three files out of loudness order. Toggling to automatic
    // places them by loudness under the slot's round-robin priority, down column 0.
    manualSet.at (9, 4) = cellOf (files[2]);
    manualSet.at (0, 2) = cellOf (files[0]);
    manualSet.at (4, 1) = cellOf (files[1]);
    processor->commitMatrixState (1, Mode::manual, manualSet);
    processor->setAutoPriority (1, roundRobin);

    processor->toggleMatrixMappingMode (1);
    EXPECT_EQ (autoMatrix (1), "c0r0=u00 c0r1=u01 c0r2=u02");
    EXPECT_EQ (processor->getCellInfo (1, 0, 0).source, Source::automatic);

    // Tagged files go back to their tag places.
    Processor::MatrixState taggedSet;
    // The file's only velocity tag ranks it into column 0, and RR3 puts it in row 2 with source
    // tag.
    taggedSet.at (0, 0) = cellOf ({ "t", 2, 3 });
    processor->commitMatrixState (1, Mode::manual, taggedSet);
    processor->toggleMatrixMappingMode (1);
    EXPECT_EQ (autoMatrix (1), "c0r2=t");
    EXPECT_EQ (processor->getCellInfo (1, 0, 2).source, Source::tag);
}
