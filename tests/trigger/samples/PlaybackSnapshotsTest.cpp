/*
 * Checks the per-slot playback snapshots the processor publishes after each matrix change, and the
 * RealtimeSnapshot holder they sit in. Fixture tests build a MatrixState, hand it to
 * commitMatrixState or an edit call, then read slotLayerSets[slot].load() to see which cells were
 * copied into each column, in what row order, and how column levels and peaks were scaled. Others
 * read loadedLayerFiles under matrixMutex. The RealtimeSnapshot tests walk the pin cycle: acquire
 * pins the current value for the audio side, store retires what it replaces, release unpins, and
 * releaseRetired or a later store frees whatever nothing pins. The last test edits on this thread
 * while another thread renders under RealtimeGuard.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "MatrixTestSupport.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace matrixtest;

namespace
{
    using Mode = Processor::MatrixMappingMode;

    // home is declared before processor, so it is built first and destroyed last, and the
    // processor's whole lifetime falls inside it.
    class PlaybackSnapshots : public ::testing::Test
    {
    protected:
        fixtures::ScopedTempHome home;
        std::unique_ptr<Processor> processor = std::make_unique<Processor>();

        // The marker becomes the layer's first sample value, so a test can tell which cell a
        // snapshot's copy was made from. rms and peak are the stored statistics that column levels
        // and peaks come from.
        Processor::MatrixCell cell (const juce::String& name, float rms = 0.1f, float peak = 0.5f, float marker = 0.25f)
        {
            LayerSpec spec;
            spec.path = samplePath (name);
            spec.rms = rms;
            spec.peak = peak;
            spec.firstSampleValue = marker;
            return makeCell (spec);
        }

        // loadedLayerFiles is read under matrixMutex, and the lock is held only while the names
        // are copied out.
        juce::StringArray loadedNames()
        {
            std::lock_guard<std::mutex> lock (processor->matrixMutex);
            juce::StringArray names;
            for (const auto& file : processor->loadedLayerFiles)
                names.add (file.getFileNameWithoutExtension());
            return names;
        }
    };
}

// Neither cell is playable: one is disabled and one is missing. So the committed slot 1 publishes
// null, and the slots that were never committed are null as well.
TEST_F (PlaybackSnapshots, ASlotWithoutPlayableCellsPublishesNull)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("off");
    state.at (0, 0).enabled = false;
    state.at (1, 0) = makeMissingCell (samplePath ("gone"));
    processor->commitMatrixState (1, Mode::manual, state);

    for (size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ (processor->slotLayerSets[slot].load(), nullptr) << slot;
}

// Column 2 gets cells in rows 3, 1, 0 and 4. Row 0 is disabled and row 4 is missing, so only rows
// 1 and 3 are copied, sorted by row rather than by the order they were set in.
TEST_F (PlaybackSnapshots, ColumnsHoldCopiesOfPlayableCellsInRowOrder)
{
    Processor::MatrixState state;
    state.at (2, 3) = cell ("r3", 0.1f, 0.5f, 0.75f);
    state.at (2, 1) = cell ("r1", 0.1f, 0.5f, 0.5f);
    state.at (2, 0) = cell ("disabled");
    state.at (2, 0).enabled = false;
    state.at (2, 4) = makeMissingCell (samplePath ("gone"));
    state.at (7, 0) = cell ("other");
    processor->commitMatrixState (0, Mode::manual, state);

    const auto set = processor->slotLayerSets[0].load();
    ASSERT_NE (set, nullptr);
    // The snapshot holds one entry per velocity column, 12 here, even when most are empty.
    ASSERT_EQ (set->layers.size(), 12u);

    const auto& column = set->layers[2];
    ASSERT_EQ (column.samples.size(), 2u);
    EXPECT_EQ (column.roundRobinRows, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (column.samples[0].file.getFileNameWithoutExtension(), "r1");
    EXPECT_EQ (column.samples[1].file.getFileNameWithoutExtension(), "r3");
    EXPECT_EQ (column.samples[0].audio.getSample (0, 0), 0.5f);
    EXPECT_EQ (column.samples[1].audio.getSample (0, 0), 0.75f);

    // The audio is a copy: the snapshot owns it and shares nothing with the matrix.
    EXPECT_NE (column.samples[0].audio.getReadPointer (0), state.at (2, 1).layer->audio.getReadPointer (0));

    // Expected counts per column: 2 for column 2, 1 for column 7 ("other"), 0 for the rest.
    // roundRobinRows always runs parallel to samples.
    for (size_t c = 0; c < set->layers.size(); ++c)
    {
        const auto expected = c == 2 ? 2u : (c == 7 ? 1u : 0u);
        EXPECT_EQ (set->layers[c].samples.size(), expected) << c;
        EXPECT_EQ (set->layers[c].roundRobinRows.size(), expected) << c;
    }
}

// Column 0 has a mean rms of 0.25. Column 5 has (0.125 + 0.375) / 2 = 0.25. Both tie as loudest,
// so both levels are 1. Peaks go by each column's largest cell: 0.5 and 1.0, divided by the
// largest, 1.0. A mean peak for column 5 (0.625) would give column 0 a value of 0.8 instead.
TEST_F (PlaybackSnapshots, ColumnLevelsAndPeaksAreRelativeToTheLoudestColumn)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("a", 0.25f, 0.5f);
    state.at (5, 0) = cell ("b", 0.125f, 0.25f);
    state.at (5, 2) = cell ("c", 0.375f, 1.0f);
    processor->commitMatrixState (0, Mode::manual, state);

    const auto set = processor->slotLayerSets[0].load();
    ASSERT_NE (set, nullptr);
    for (size_t c = 0; c < 12; ++c)
    {
        const float level = (c == 0 || c == 5) ? 1.0f : 0.0f;
        const float peak = c == 0 ? 0.5f : (c == 5 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (set->columnLevels[c], level) << c;
        EXPECT_FLOAT_EQ (set->columnPeaks[c], peak) << c;
    }
}

// Levels: column 0 is 0.4, and column 1 is (0.1 + 0.3) / 2 = 0.2, scaled by 0.4 to give 1 and 0.5.
// Peaks: 0.8 against column 1's largest, 0.4, giving 1 and 0.5. If the disabled cell counted,
// column 1 would be at least as loud as column 0.
TEST_F (PlaybackSnapshots, LevelsUseTheMeanRmsOfPlayableCellsOnly)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("a", 0.4f, 0.8f);
    state.at (1, 0) = cell ("b", 0.1f, 0.2f);
    state.at (1, 1) = cell ("c", 0.3f, 0.4f);
    state.at (1, 2) = cell ("off", 1.0f, 1.0f); // disabled: ignored
    state.at (1, 2).enabled = false;
    processor->commitMatrixState (0, Mode::manual, state);

    const auto set = processor->slotLayerSets[0].load();
    ASSERT_NE (set, nullptr);
    EXPECT_FLOAT_EQ (set->columnLevels[0], 1.0f);
    EXPECT_FLOAT_EQ (set->columnLevels[1], 0.5f);
    EXPECT_FLOAT_EQ (set->columnPeaks[0], 1.0f);
    EXPECT_FLOAT_EQ (set->columnPeaks[1], 0.5f);
}

// Each case fills only column 3, so any value above the silence threshold scales to exactly 1.
// Levels and peaks are judged separately, and a value of 1e-6 still counts as silent.
TEST_F (PlaybackSnapshots, SilentCellsGiveZeroLevelsAndPeaks)
{
    struct Case { float rms; float peak; bool levelsZero; bool peaksZero; };
    const Case cases[] {
        { 0.0f, 0.0f, true, true },
        { 1.0e-6f, 1.0e-6f, true, true },     // at the limit: still zero
        { 2.0e-6f, 0.0f, false, true },
        { 0.0f, 2.0e-6f, true, false },
    };

    for (const auto& c : cases)
    {
        Processor::MatrixState state;
        state.at (3, 0) = cell ("quiet", c.rms, c.peak);
        processor->commitMatrixState (0, Mode::manual, state);
        const auto set = processor->slotLayerSets[0].load();
        ASSERT_NE (set, nullptr);
        EXPECT_EQ (set->columnLevels[3], c.levelsZero ? 0.0f : 1.0f) << c.rms;
        EXPECT_EQ (set->columnPeaks[3], c.peaksZero ? 0.0f : 1.0f) << c.peak;
    }
}

// Only slot 2 is cleared, yet slot 0 gets a new pointer with the same content. Slot 1 has never
// held a cell and publishes null again.
TEST_F (PlaybackSnapshots, EveryMatrixChangePublishesFourNewSnapshots)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("a");
    processor->commitMatrixState (0, Mode::manual, state);
    processor->commitMatrixState (2, Mode::manual, state);

    const auto before0 = processor->slotLayerSets[0].load();
    const auto before2 = processor->slotLayerSets[2].load();
    ASSERT_NE (before0, nullptr);

    ASSERT_TRUE (processor->clearMatrix (2)); // another slot changed
    const auto after0 = processor->slotLayerSets[0].load();
    EXPECT_NE (after0, before0);
    EXPECT_NE (processor->slotLayerSets[2].load(), before2);
    EXPECT_EQ (after0->layers[0].samples.size(), 1u);
    EXPECT_EQ (processor->slotLayerSets[1].load(), nullptr);
}

// The toggle call disables column 1, row 0 ("b"). Its column empties in the snapshot, but "b"
// stays in loadedLayerFiles. The missing "gone" cell shows up in neither.
TEST_F (PlaybackSnapshots, DisablingLeavesTheFileLoadedWhileAMissingCellIsInNeither)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("a");
    state.at (1, 0) = cell ("b");
    state.at (0, 1) = makeMissingCell (samplePath ("gone"));
    processor->commitMatrixState (0, Mode::manual, state);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "a", "b" }));

    ASSERT_TRUE (processor->toggleMatrixCellEnabled (0, 1, 0));
    const auto set = processor->slotLayerSets[0].load();
    ASSERT_NE (set, nullptr);
    EXPECT_TRUE (set->layers[1].samples.empty());
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "a", "b" }));
}

// A file in two cells is listed once; the same name in other letter case is another file on Linux.
TEST_F (PlaybackSnapshots, LoadedFilesFollowCellOrderWithoutDuplicates)
{
    // Cells are read row by row, columns ascending within a row. Row 0 gives First (column 1) and
    // second (column 5). Row 1 gives third (column 0), then First again (column 3), which is
    // dropped. Row 2 gives first.WAV.
    Processor::MatrixState state;
    state.at (5, 0) = cell ("second");
    state.at (0, 1) = cell ("third");
    state.at (1, 0) = makeCell ("/samples/First.wav");
    state.at (3, 1) = makeCell ("/samples/First.wav");
    state.at (2, 2) = makeCell ("/SAMPLES/first.WAV");
    processor->commitMatrixState (0, Mode::manual, state);

    std::lock_guard<std::mutex> lock (processor->matrixMutex);
    ASSERT_EQ (processor->loadedLayerFiles.size(), 4);
    EXPECT_EQ (processor->loadedLayerFiles[0].getFullPathName(), "/samples/First.wav");
    EXPECT_EQ (processor->loadedLayerFiles[1].getFileNameWithoutExtension(), "second");
    EXPECT_EQ (processor->loadedLayerFiles[2].getFileNameWithoutExtension(), "third");
    EXPECT_EQ (processor->loadedLayerFiles[3].getFullPathName(), "/SAMPLES/first.WAV");
}

// The commit to slot 3 leaves the loaded files alone, because slot 0 is still active.
TEST_F (PlaybackSnapshots, SetActiveSlotSwitchesTheLoadedFilesWithoutPublishing)
{
    Processor::MatrixState first, second;
    first.at (0, 0) = cell ("one");
    second.at (0, 0) = cell ("two");
    processor->commitMatrixState (0, Mode::manual, first);
    processor->commitMatrixState (3, Mode::manual, second);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "one" }));

    const auto snapshot0 = processor->slotLayerSets[0].load();
    const auto snapshot3 = processor->slotLayerSets[3].load();
    // The flags are cleared by hand, so the checks at the end see only what setActiveSlot itself
    // raises.
    processor->playbackRuntimeResetPending = false;
    processor->roundRobinResetPending = false;

    processor->setActiveSlot (3);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "two" }));
    // -1 brings back slot 0's files, and slot 2, which has never been committed, lists nothing.
    processor->setActiveSlot (-1);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "one" }));
    processor->setActiveSlot (2);
    EXPECT_TRUE (loadedNames().isEmpty());

    EXPECT_EQ (processor->slotLayerSets[0].load(), snapshot0);
    EXPECT_EQ (processor->slotLayerSets[3].load(), snapshot3);
    EXPECT_FALSE (processor->playbackRuntimeResetPending.load());
    EXPECT_FALSE (processor->roundRobinResetPending.load());
}

// Loaded files follow whichever matrix the mode plays. The manual commit switches to manual, and
// undoing it returns to the automatic set.
TEST_F (PlaybackSnapshots, LoadedFilesFollowThePlayingMatrixOfTheActiveSlot)
{
    Processor::MatrixState automaticSet, manualSet;
    automaticSet.at (0, 0) = cell ("auto");
    manualSet.at (0, 0) = cell ("hand");
    processor->setActiveSlot (1);
    processor->commitMatrixState (1, Mode::automatic, automaticSet);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "auto" }));
    processor->commitMatrixState (1, Mode::manual, manualSet);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "hand" }));
    processor->undoMatrixEdit (1);
    EXPECT_EQ (loadedNames(), juce::StringArray ({ "auto" }));
}

// resetMatrixPlaybackRuntime only raises the two flags. The next processed block consumes and
// clears them.
TEST_F (PlaybackSnapshots, TheBlockTakesTheResetFlags)
{
    ProcessorRunner::prepare (*processor, 48000.0, 64);
    processor->resetMatrixPlaybackRuntime();
    EXPECT_TRUE (processor->playbackRuntimeResetPending.load());
    EXPECT_TRUE (processor->roundRobinResetPending.load());

    juce::AudioBuffer<float> input (2, 64);
    input.clear();
    ProcessorRunner::processInBlocks (*processor, input, { 64 });
    EXPECT_FALSE (processor->playbackRuntimeResetPending.load());
    EXPECT_FALSE (processor->roundRobinResetPending.load());
}

// The uneven block sizes run several blocks. After each one, blockLayerSets must be back to null
// for every slot.
TEST_F (PlaybackSnapshots, BlocksPinTheirSnapshotsAndReleaseThemAtTheEnd)
{
    Processor::MatrixState state;
    state.at (0, 0) = cell ("a");
    processor->commitMatrixState (0, Mode::manual, state);
    ProcessorRunner::prepare (*processor, 48000.0, 64);

    juce::AudioBuffer<float> input (2, 256);
    input.clear();
    ProcessorRunner::processInBlocks (*processor, input, { 64, 17, 111 });

    for (size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ (processor->blockLayerSets[slot], nullptr);

    // Nothing is pinned between blocks, so a publication frees the replaced snapshots at once.
    std::weak_ptr<const Processor::LayerSet> old = processor->slotLayerSets[0].load();
    processor->clearMatrix (0);
    EXPECT_TRUE (old.expired());
    for (size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ (processor->slotLayerSets[slot].getNumRetired(), 0u);
}

// acquire on an empty holder returns null, and its release still pairs with it.
TEST (RealtimeSnapshotTest, APinnedValueOutlivesItsReplacementUntilReleased)
{
    RealtimeSnapshot<int> snapshot;
    EXPECT_EQ (snapshot.acquire(), nullptr);
    snapshot.release();

    snapshot.store (std::make_shared<const int> (1));
    std::weak_ptr<const int> first = snapshot.load();

    const int* pinned = nullptr;
    RealtimeGuard::expectRealtimeSafe ([&] { pinned = snapshot.acquire(); }, "acquire");
    ASSERT_NE (pinned, nullptr);
    EXPECT_EQ (*pinned, 1);

    // The store happens while the old value is pinned, so it is retired rather than freed: the
    // retired count is 1, and the pinned pointer still reads 1.
    snapshot.store (std::make_shared<const int> (2));
    EXPECT_FALSE (first.expired());
    EXPECT_EQ (*pinned, 1);
    EXPECT_EQ (snapshot.getNumRetired(), 1u);
    EXPECT_EQ (*snapshot.load(), 2);

    // The audio side only unpins; freeing happens on the next sweep or publication.
    RealtimeGuard::expectRealtimeSafe ([&] { snapshot.release(); }, "release");
    EXPECT_FALSE (first.expired());
    snapshot.releaseRetired();
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (snapshot.getNumRetired(), 0u);

    // The next block sees the new value.
    {
        // ScopedRead acquires in its constructor and releases when the block ends, so the pin
        // cannot leak past this scope.
        RealtimeSnapshot<int>::ScopedRead read (snapshot);
        ASSERT_TRUE (read);
        EXPECT_EQ (*read.get(), 2);
    }

    snapshot.store (nullptr);
    EXPECT_EQ (snapshot.load(), nullptr);
    EXPECT_EQ (snapshot.acquire(), nullptr);
    snapshot.release();
}

// Skipped where the guard cannot watch for locks and allocations. Only the acquire/release pair is
// expected to stay free of violations.
TEST (RealtimeSnapshotTest, OnlyTheAudioSideIsLockFree)
{
    if (! RealtimeGuard::isAvailable())
        GTEST_SKIP() << RealtimeGuard::unavailableReason();

    RealtimeSnapshot<int> snapshot;
    snapshot.store (std::make_shared<const int> (1));

    RealtimeGuard::Scope readerScope ("audio side");
    const auto* value = snapshot.acquire();
    snapshot.release();
    EXPECT_TRUE (readerScope.takeViolations().empty());
    EXPECT_NE (value, nullptr);

    // load() hands out a counted reference under the writers' mutex: not for the audio thread.
    RealtimeGuard::Scope writerScope ("other side");
    (void) snapshot.load();
    EXPECT_FALSE (writerScope.takeViolations().empty());
}

// With no pin in place, a store frees the value it replaces straight away.
TEST (RealtimeSnapshotTest, ReplacedValuesThatNoBlockHoldsAreFreedByTheWriter)
{
    RealtimeSnapshot<int> snapshot;
    snapshot.store (std::make_shared<const int> (1));
    std::weak_ptr<const int> first = snapshot.load();
    snapshot.store (std::make_shared<const int> (2));
    EXPECT_TRUE (first.expired());

    // Pinned across two replacements: only the pinned one is kept.
    (void) snapshot.acquire();
    // The pin is taken while 2 is current, so 2 survives the next two stores. 3 is never pinned
    // and is freed as soon as 4 replaces it. Releasing the pin lets the store of 5 free 2.
    std::weak_ptr<const int> second = snapshot.load();
    snapshot.store (std::make_shared<const int> (3));
    std::weak_ptr<const int> third = snapshot.load();
    snapshot.store (std::make_shared<const int> (4));
    EXPECT_FALSE (second.expired());
    EXPECT_TRUE (third.expired());
    snapshot.release();
    snapshot.store (std::make_shared<const int> (5));
    EXPECT_TRUE (second.expired());
}

// Counts go 1 for the first store, 2 for null and 3 for the second value. Together, a pointer and
// its count identify one publication even if the allocator hands out the same address again.
TEST (RealtimeSnapshotTest, AnAddressFreedAndStoredAgainCountsAsANewPublication)
{
    RealtimeSnapshot<int> snapshot;
    EXPECT_EQ (snapshot.publicationCount(), 0u);

    // Each store counts, also one of the same address or of null.
    snapshot.store (std::make_shared<const int> (1));
    const auto* first = snapshot.acquire();
    const auto firstCount = snapshot.publicationCount();
    snapshot.release();
    EXPECT_EQ (firstCount, 1u);

    // Freed once replaced; a new value may come to lie at the freed address, yet its count differs.
    snapshot.store (nullptr);
    snapshot.store (std::make_shared<const int> (2));
    const auto* second = snapshot.acquire();
    std::uint64_t secondCount = 0;
    RealtimeGuard::expectRealtimeSafe ([&] { secondCount = snapshot.publicationCount(); }, "publicationCount");
    snapshot.release();
    EXPECT_EQ (secondCount, 3u);
    EXPECT_FALSE (first == second && firstCount == secondCount);

    // Nothing stored in between: the same pair.
    EXPECT_EQ (snapshot.acquire(), second);
    EXPECT_EQ (snapshot.publicationCount(), secondCount);
    snapshot.release();
}

// A renderer thread runs blocks and reads snapshots while the message thread edits the matrix: every block
// stays free of locks, waits and allocations, and every snapshot it sees is complete.
TEST_F (PlaybackSnapshots, EditsNeverBlockARenderingThread)
{
    // 12 columns times rows 0, 2 and 4 gives 36 cells. Each marker is row * 12 + column, an
    // integer from 0 to 59.
    ProcessorRunner::prepare (*processor, 48000.0, 128);

    Processor::MatrixState state;
    for (int column = 0; column < 12; ++column)
        for (int row = 0; row < 5; row += 2)
            state.at (column, row) = cell ("c" + juce::String (column) + "r" + juce::String (row), 0.1f, 0.5f,
                                           (float) (row * 12 + column));
    processor->commitMatrixState (0, Mode::manual, state);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> inconsistent { 0 };
    std::atomic<int> guardFailures { 0 };

    std::thread renderer ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        // The renderer keeps going until edits stop, and runs at least 50 blocks even if the edits
        // finish first.
        while (! stop.load() || blocks.load() < 50)
        {
            buffer.clear();
            RealtimeGuard::Scope scope ("render");
            processor->processBlock (buffer, midi);

            // Read one snapshot the way the block does and check that it is whole.
            const auto* set = processor->slotLayerSets[0].acquire();
            if (set != nullptr)
                for (size_t c = 0; c < set->layers.size(); ++c)
                {
                    const auto& layer = set->layers[c];
                    if (layer.samples.size() != layer.roundRobinRows.size())
                        inconsistent.fetch_add (1);
                    // Cells move around, but each copy still carries the marker of the cell it was made for.
                    for (const auto& sample : layer.samples)
                    {
                        // A copy of any other length reads as -1 and counts as inconsistent. So
                        // does any marker that is not a whole number in 0 to 59, which would mean
                        // a torn or foreign copy.
                        const auto marker = sample.audio.getNumSamples() == 16 ? sample.audio.getSample (0, 0) : -1.0f;
                        if (! (marker >= 0.0f && marker < 60.0f) || marker != std::floor (marker))
                            inconsistent.fetch_add (1);
                    }
                }
            processor->slotLayerSets[0].release();

            if (! scope.takeViolations().empty())
                guardFailures.fetch_add (1);
            blocks.fetch_add (1);
        }
    });

    // 200 edits cycle through six kinds. The double mode toggle returns the slot to manual, so
    // later commits and undos act on the same matrix.
    for (int round = 0; round < 200; ++round)
    {
        switch (round % 6)
        {
            case 0: processor->clearMatrixCell (0, round % 12, 0); break;
            case 1: processor->moveMatrixCell (0, (round + 1) % 12, 2, (round + 5) % 12, 1, false); break;
            case 2: processor->undoMatrixEdit (0); break;
            case 3: processor->toggleMatrixCellEnabled (0, round % 12, 4); break;
            case 4: processor->commitMatrixState (0, Mode::manual, state); break;
            default: processor->toggleMatrixMappingMode (0); processor->toggleMatrixMappingMode (0); break;
        }
    }

    stop = true;
    renderer.join();

    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_EQ (guardFailures.load(), 0);
    // The renderer must have run at least 50 blocks, so the checks above covered real work.
    EXPECT_GE (blocks.load(), 50);
}
