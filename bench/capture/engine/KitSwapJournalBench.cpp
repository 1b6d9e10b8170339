#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapJournal.h"

#include <fcntl.h>
#include <unistd.h>

// What the next export spends on a cut-off export's journal before it moves anything: the journal read (its
// bytes, then every entry checked), and the whole recovery up to its decision, on a journal of the most files one
// replacement moves aside (the earlier-file bound, 100,000) and the largest kit, with names of two kinds:
//  - real: slot folders and files as exports name them (SLOT1 ... and Kit_SLOT1_v01_rr01.wav);
//  - at the bounds: names as long as a file system takes, each character one the journal writes at its costliest.
// Each stays under a second (the recovery here ends in setting the cut-off export aside: two renames).
namespace
{
    using namespace KitSwap;

    // A slot folder name of about `bytes` bytes made of `character`, unique by `n`.
    juce::String slotName (int n, const juce::String& character, int bytes)
    {
        const auto prefix = juce::String (n) + "-";
        const auto room = bytes - (int) prefix.getNumBytesAsUTF8();
        return prefix + juce::String::repeatedString (character, room / (int) character.getNumBytesAsUTF8());
    }

    detail::Journal journalOf (bool atBounds, const juce::String& character)
    {
        detail::Journal journal;
        journal.phase = "forward";
        journal.base = "Kit";

        // A file name holds base, "_", the folder, and the 13 bytes of tags: the folder gets what is left.
        const auto folderBytes = atBounds ? (int) detail::maxNameBytes - 13 - 1 - 3 : 0;

        for (int i = 0; i < maxEarlierKitFiles; ++i)
        {
            const auto folder = atBounds ? slotName (i / (maxColumns * maxRows), character, folderBytes)
                                         : "SLOT" + juce::String (i / (maxColumns * maxRows));
            const auto cell = i % (maxColumns * maxRows);
            journal.oldKit.push_back ({ folder, kitFileName ("Kit", folder, cell % maxColumns, cell / maxColumns) });
        }

        for (int i = 0; i < detail::maxKitFiles; ++i)
        {
            const auto folder = atBounds ? slotName (100000 + i, character, folderBytes) : "NEW" + juce::String (i);
            detail::NewFile file;
            file.file = { folder, kitFileName ("Kit", folder, 0, 0) };
            file.size = 1000;
            file.sha256 = juce::String::repeatedString ("ab", 32);
            journal.newKit.push_back (file);
            journal.madeFolders.add (folder);
        }

        return journal;
    }

    void readJournal (benchmark::State& state, bool atBounds, const char* character)
    {
        fixtures::TempFolder temp;
        const auto bytes = detail::journalBytes (journalOf (atBounds, juce::CharPointer_UTF8 (character)));

        if (bytes.isEmpty())
        {
            state.SkipWithError ("the journal cannot be written");
            return;
        }

        const auto file = temp / "journal";
        file.replaceWithData (bytes.getData(), bytes.getSize());
        state.counters["journal MB"] = (double) bytes.getSize() / 1.0e6;

        for (auto _ : state)
        {
            const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            detail::Journal journal;
            const auto read = detail::readJournal (fd, [] (const juce::String& base) { return base == "Kit"; }, journal);
            ::close (fd);

            if (! read || (int) journal.oldKit.size() != maxEarlierKitFiles)
            {
                state.SkipWithError ("the journal does not read back");
                break;
            }

            benchmark::DoNotOptimize (journal);
        }
    }
}

namespace
{
    // The next export's recovery, from finding the hidden folders to its decision, on a cut-off export whose
    // journal is at its bounds and whose files have gone but one staged file, changed: it sets the hidden folders
    // aside (two renames).
    void recoverFromJournal (benchmark::State& state, bool atBounds, const char* character)
    {
        fixtures::TempFolder temp;
        const auto journal = journalOf (atBounds, juce::CharPointer_UTF8 (character));
        const auto bytes = detail::journalBytes (journal);
        const auto& staged = journal.newKit.front().file;
        int round = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto folder = temp / ("Kit" + juce::String (round++));
            const auto journalFile = folder.getChildFile (stagingFolderName).getChildFile ("journal");
            journalFile.getParentDirectory().createDirectory();
            journalFile.replaceWithData (bytes.getData(), bytes.getSize());
            const auto stagedFile = journalFile.getParentDirectory().getChildFile (staged.folderName).getChildFile (staged.fileName);
            stagedFile.getParentDirectory().createDirectory();
            stagedFile.appendText ("changed");   // (no temporary file: the name is as long as a name gets)
            state.ResumeTiming();

            const auto recovery = finishInterrupted (Folder::open (folder), [] (const juce::String& base) { return base == "Kit"; });

            if (recovery.interrupted != Interrupted::setAside)
            {
                state.SkipWithError ("the cut-off export was not set aside");
                break;
            }
        }
    }
}

BENCHMARK_CAPTURE (recoverFromJournal, real, false, "")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (recoverFromJournal, quotes, true, "\"")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (recoverFromJournal, controls, true, "\x01")->Unit (benchmark::kMillisecond)->Iterations (3);

BENCHMARK_CAPTURE (readJournal, real, false, "")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (readJournal, quotes, true, "\"")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (readJournal, ampersands, true, "&")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (readJournal, controls, true, "\x01")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (readJournal, cyrillic, true, "\xd0\x96")->Unit (benchmark::kMillisecond)->Iterations (3);
