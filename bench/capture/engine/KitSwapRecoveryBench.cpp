#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapContent.h"
#include "engine/KitSwapJournal.h"

#include <fcntl.h>
#include <unistd.h>

// What the next export spends on deciding a cut-off export of the largest kit (a file in every cell of every
// slot), staged or moved in, with one old file aside:
//  - holes: each file claims the largest size an export writes and takes no disk space (crafted: no export writes
//    one). Decided without reading any: well under 1.5 s (it was 7 to 10 s, every file hashed, twice moved in).
//  - real: files as an export writes them (a second of a stereo take at 48 kHz), finished. Each is read once
//    ("reads per file" 1), whether it lies staged, in the folder, or moves between them.
namespace
{
    using namespace KitSwap;

    constexpr juce::int64 realFileBytes = 48000 * 2 * 3 + 44;

    struct KitOnDisk
    {
        juce::StringArray names;   // slot folder / file
        juce::MemoryBlock journal;
        juce::MemoryBlock realBytes;
    };

    KitOnDisk kitOf (bool holes)
    {
        KitOnDisk kit;
        detail::Journal journal;
        journal.phase = detail::forwardPhase;
        journal.base = "Kit";
        journal.oldKit.push_back ({ "SLOT1", kitFileName ("Kit", "SLOT1", 0, 0) });

        const auto size = holes ? maxKitFileBytes : realFileBytes;
        juce::Random random (1);
        kit.realBytes.setSize ((size_t) realFileBytes);

        for (size_t i = 0; i < kit.realBytes.getSize(); ++i)
            static_cast<char*> (kit.realBytes.getData())[i] = (char) random.nextInt (256);

        const auto hash = holes ? juce::String::repeatedString ("ab", 32) : sha256Of (kit.realBytes.getData(), kit.realBytes.getSize());

        for (int slot = 1; slot <= maxSlots; ++slot)
            for (int cell = 0; cell < maxColumns * maxRows; ++cell)
            {
                const auto folder = "SLOT" + juce::String (slot);
                detail::NewFile file;
                file.file = { folder, kitFileName ("Kit", folder, cell % maxColumns, cell / maxColumns) };
                file.size = size;
                file.sha256 = hash;
                journal.newKit.push_back (file);
                kit.names.add (folder + "/" + file.file.fileName);
            }

        kit.journal = detail::journalBytes (journal);
        return kit;
    }

    void makeCutOff (const juce::File& folder, const KitOnDisk& kit, bool holes, bool movedIn)
    {
        const auto staging = folder.getChildFile (stagingFolderName);
        staging.createDirectory();
        staging.getChildFile ("journal").replaceWithData (kit.journal.getData(), kit.journal.getSize());
        const auto old = folder.getChildFile (asideFolderName).getChildFile ("SLOT1/Kit_SLOT1_v01_rr01.wav");
        old.getParentDirectory().createDirectory();
        old.replaceWithText ("old");

        for (const auto& name : kit.names)
        {
            const auto file = (movedIn ? folder : staging).getChildFile (name);
            file.getParentDirectory().createDirectory();

            if (holes)
            {
                const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                [[maybe_unused]] const auto sized = ::ftruncate (fd, (off_t) maxKitFileBytes);
                ::close (fd);
            }
            else
            {
                file.replaceWithData (kit.realBytes.getData(), kit.realBytes.getSize());
            }
        }
    }

    void recoverLargestKit (benchmark::State& state, bool holes, bool movedIn)
    {
        fixtures::TempFolder temp;
        const auto kit = kitOf (holes);

        if (kit.journal.isEmpty())
        {
            state.SkipWithError ("the journal cannot be written");
            return;
        }

        int round = 0, reads = 0;
        contentReadObserver() = [&reads] (const juce::String&) { ++reads; };

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto folder = temp / ("Kit" + juce::String (round++));
            makeCutOff (folder, kit, holes, movedIn);
            state.ResumeTiming();

            const auto recovery = finishInterrupted (Folder::open (folder), [] (const juce::String& base) { return base == "Kit"; });

            if (recovery.interrupted != (holes ? Interrupted::setAside : Interrupted::finished))
            {
                state.SkipWithError ("the cut-off export was not decided as expected");
                break;
            }

            state.PauseTiming();
            folder.deleteRecursively();
            state.ResumeTiming();
        }

        contentReadObserver() = nullptr;
        state.counters["reads per file"] = round > 0 ? (double) reads / (double) (round * kit.names.size()) : 0.0;
    }
}

BENCHMARK_CAPTURE (recoverLargestKit, holes_staged, true, false)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (recoverLargestKit, holes_moved_in, true, true)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (recoverLargestKit, real_staged, false, false)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (recoverLargestKit, real_moved_in, false, true)->Unit (benchmark::kMillisecond)->Iterations (3);
