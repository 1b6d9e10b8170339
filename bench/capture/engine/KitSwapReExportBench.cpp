#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "engine/KitSwap.h"
#include "engine/KitSwapContent.h"
#include "engine/KitSwapPlaces.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

// A re-export of a real kit, as the swap drives it once the files are encoded: 300 takes of the longest capture at
// 96 kHz in stereo (864 MB) replacing a kit of the same names.
//  - reExport: this version's swap beside the earlier method (how 40a5ac3 replaced a kit: the new kit staged and
//    flushed, hashed in memory beside the writes, the old kit moved aside, the new one in, the old one removed;
//    nothing of the old kit read), alternated in one process. "ratio" is this version's time over the earlier
//    method's: at most 1.25, with the old kit in the page cache (warm) and evicted from it (cold).
//  - recoverLargeKit: a kit of 200 takes at 192 kHz (1.15 GB) cut off at its first move-in, or while it removed
//    the kit it replaced, is finished by the next export's recovery, and every file it replaced is kept.
namespace
{
    using namespace KitSwap;

    constexpr const char* base = "Kit";

    struct KitShape
    {
        int files;
        juce::int64 fileBytes;
    };

    constexpr KitShape reExportKit { 300, (juce::int64) 96000 * 5 * 2 * 3 + 44 };
    constexpr KitShape largeKit { 200, (juce::int64) 192000 * 5 * 2 * 3 + 44 };

    std::vector<KitFile> namesOf (const KitShape& shape)
    {
        std::vector<KitFile> names;

        for (int i = 0; i < shape.files; ++i)
        {
            const auto slot = "SLOT" + juce::String (1 + i % maxSlots);
            const auto cell = i / maxSlots;
            names.push_back ({ slot, kitFileName (base, slot, cell % maxColumns, cell / maxColumns) });
        }

        return names;
    }

    // Random bytes, each file told apart by its number and the kit's generation in its first bytes.
    struct KitBytes
    {
        explicit KitBytes (const KitShape& shape)
        {
            block.setSize ((size_t) shape.fileBytes);
            juce::Random random (7);

            for (size_t i = 0; i < block.getSize(); ++i)
                static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
        }

        juce::MemoryBlock fileBytes (int file, int generation) const
        {
            juce::MemoryBlock bytes (block);
            const juce::int64 mark[2] { file, generation };
            bytes.copyFrom (mark, 0, sizeof (mark));
            return bytes;
        }

        juce::MemoryBlock block;
    };

    juce::String pathOf (const juce::File& folder, const juce::String& relative)
    {
        return folder.getFullPathName() + "/" + relative;
    }

    bool writeWhole (const juce::String& path, const juce::MemoryBlock& bytes, bool evict, bool readBack = false)
    {
        const auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        auto ok = ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize() && ::fsync (fd) == 0;

        // (a staged file is read back once flushed, as the export does)
        if (ok && readBack)
        {
            juce::MemoryBlock back (bytes.getSize());
            ok = ::pread (fd, back.getData(), back.getSize(), 0) == (ssize_t) back.getSize() && back == bytes;
        }

        // Written and flushed, its pages are clean: the kernel drops them when asked.
        if (ok && evict)
            ok = ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED) == 0;

        return ::close (fd) == 0 && ok;
    }

    void syncPath (const juce::String& path)
    {
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    bool writeKit (const juce::File& folder, const std::vector<KitFile>& names, const KitBytes& bytes, int generation, bool evict)
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            folder.getChildFile (names[i].folderName).createDirectory();

            if (! writeWhole (pathOf (folder, names[i].folderName + "/" + names[i].fileName), bytes.fileBytes ((int) i, generation), evict))
                return false;
        }

        for (const auto& slot : detail::folderNamesOf (names))
            syncPath (pathOf (folder, slot));

        syncPath (folder.getFullPathName());
        return true;
    }

    // The journal as a replacement writes it: beside itself, flushed, renamed over the last one.
    bool writeJournal (const juce::File& staging, const detail::Journal& journal)
    {
        const auto bytes = detail::journalBytes (journal);
        const auto draft = pathOf (staging, detail::journalDraftName);
        ::unlink (draft.toRawUTF8());

        if (bytes.isEmpty() || ! writeWhole (draft, bytes, false)
            || ::rename (draft.toRawUTF8(), pathOf (staging, detail::journalName).toRawUTF8()) != 0)
            return false;

        syncPath (staging.getFullPathName());
        return true;
    }

    // How 40a5ac3 replaced a kit, step by step: plain system calls, no case probes, nothing of the old kit read.
    bool earlierMethod (const juce::File& folder, const std::vector<KitFile>& names, const KitBytes& bytes)
    {
        const auto staging = folder.getChildFile (stagingFolderName);
        const auto aside = folder.getChildFile (asideFolderName);

        if (! staging.createDirectory())
            return false;

        detail::Journal journal;
        journal.phase = detail::stagingPhase;
        journal.base = base;

        if (! writeJournal (staging, journal))
            return false;

        // Staged and flushed one by one, each hashed from memory beside the next one's write.
        std::future<juce::String> pending;
        std::vector<juce::String> hashes;

        for (size_t i = 0; i < names.size(); ++i)
        {
            auto file = std::make_shared<const juce::MemoryBlock> (bytes.fileBytes ((int) i, 2));

            if (pending.valid())
                hashes.push_back (pending.get());

            pending = std::async (std::launch::async, [file] { return sha256Of (file->getData(), file->getSize()); });
            staging.getChildFile (names[i].folderName).createDirectory();

            if (! writeWhole (pathOf (staging, names[i].folderName + "/" + names[i].fileName), *file, false, true))
                return false;
        }

        hashes.push_back (pending.get());

        // The old kit: the kit's names in the slot folders.
        std::vector<KitFile> oldKit;

        for (const auto& slot : detail::folderNamesOf (names))
        {
            if (auto* dir = ::opendir (pathOf (folder, slot).toRawUTF8()))
            {
                while (const auto* entry = ::readdir (dir))
                    if (isKitFileName (juce::String::fromUTF8 (entry->d_name), slot, juce::String (base)))
                        oldKit.push_back ({ slot, juce::String::fromUTF8 (entry->d_name) });

                ::closedir (dir);
            }
        }

        const auto slots = detail::folderNamesOf (names);

        for (const auto& slot : slots)
            syncPath (pathOf (staging, slot));

        syncPath (staging.getFullPathName());
        syncPath (folder.getFullPathName());

        journal.phase = detail::forwardPhase;
        journal.oldKit = oldKit;

        for (size_t i = 0; i < names.size(); ++i)
        {
            detail::NewFile entry;
            entry.file = names[i];
            entry.size = (juce::int64) bytes.block.getSize();
            entry.sha256 = hashes[i];
            journal.newKit.push_back (entry);
        }

        if (! writeJournal (staging, journal) || ! aside.createDirectory())
            return false;

        for (const auto& old : oldKit)
        {
            aside.getChildFile (old.folderName).createDirectory();
            const auto relative = old.folderName + "/" + old.fileName;

            if (::rename (pathOf (folder, relative).toRawUTF8(), pathOf (aside, relative).toRawUTF8()) != 0)
                return false;
        }

        for (const auto& file : names)
        {
            const auto relative = file.folderName + "/" + file.fileName;

            if (::rename (pathOf (staging, relative).toRawUTF8(), pathOf (folder, relative).toRawUTF8()) != 0)
                return false;
        }

        for (const auto& slot : slots)
            for (const auto* root : { &folder, &staging, &aside })
                syncPath (pathOf (*root, slot));

        syncPath (aside.getFullPathName());
        syncPath (folder.getFullPathName());

        for (const auto& old : oldKit)
            ::unlink (pathOf (aside, old.folderName + "/" + old.fileName).toRawUTF8());

        for (const auto& slot : slots)
        {
            ::rmdir (pathOf (aside, slot).toRawUTF8());
            ::rmdir (pathOf (staging, slot).toRawUTF8());
        }

        ::unlink (pathOf (staging, detail::journalName).toRawUTF8());
        return ::rmdir (aside.getFullPathName().toRawUTF8()) == 0 && ::rmdir (staging.getFullPathName().toRawUTF8()) == 0;
    }

    const IsOwnBase isOwnBase = [] (const juce::String& b) { return b == base; };

    // This version: the swap as the export drives it.
    bool thisVersion (const juce::File& folder, const std::vector<KitFile>& names, const KitBytes& bytes)
    {
        const auto kitFolder = Folder::open (folder);

        if (! kitFolder.lock() || finishInterrupted (kitFolder, isOwnBase).interrupted != Interrupted::none)
            return false;

        Swap swap (kitFolder, base);

        if (! swap.beginStaging())
            return false;

        for (size_t i = 0; i < names.size(); ++i)
            if (! swap.stageFile (names[i], bytes.fileBytes ((int) i, 2)))
                return false;

        const auto result = swap.replace (findKit (kitFolder, isOwnBase), names);
        return std::all_of (result.landed.begin(), result.landed.end(), [] (bool landed) { return landed; });
    }

    double secondsOf (const std::function<bool()>& run, bool& ok)
    {
        const auto start = std::chrono::steady_clock::now();
        ok = run() && ok;
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void reExport (benchmark::State& state, bool cold)
    {
        fixtures::TempFolder temp;
        const auto names = namesOf (reExportKit);
        const KitBytes bytes (reExportKit);
        double earlierSeconds = 0.0, thisSeconds = 0.0;
        int round = 0;

        for (auto _ : state)
        {
            const auto earlierFolder = temp / ("earlier" + juce::String (round));
            const auto thisFolder = temp / ("this" + juce::String (round));
            bool ok = writeKit (earlierFolder, names, bytes, 1, cold) && writeKit (thisFolder, names, bytes, 1, cold);

            // Alternated, so that neither always runs on what the other left in the caches.
            double earlier = 0.0, now = 0.0;

            if (round++ % 2 == 0)
            {
                earlier = secondsOf ([&] { return earlierMethod (earlierFolder, names, bytes); }, ok);
                now = secondsOf ([&] { return thisVersion (thisFolder, names, bytes); }, ok);
            }
            else
            {
                now = secondsOf ([&] { return thisVersion (thisFolder, names, bytes); }, ok);
                earlier = secondsOf ([&] { return earlierMethod (earlierFolder, names, bytes); }, ok);
            }

            earlierFolder.deleteRecursively();
            thisFolder.deleteRecursively();

            if (! ok)
            {
                state.SkipWithError ("a re-export did not replace the kit whole");
                break;
            }

            earlierSeconds += earlier;
            thisSeconds += now;
            state.SetIterationTime (now);
        }

        state.counters["earlier s"] = round > 0 ? earlierSeconds / round : 0.0;
        state.counters["this s"] = round > 0 ? thisSeconds / round : 0.0;
        state.counters["ratio"] = earlierSeconds > 0.0 ? thisSeconds / earlierSeconds : 0.0;
    }

    struct Cut {};

    void recoverLargeKit (benchmark::State& state, bool whileRemoving)
    {
        fixtures::TempFolder temp;
        const auto names = namesOf (largeKit);
        const KitBytes bytes (largeKit);
        int round = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto folder = temp / ("Kit" + juce::String (round++));
            bool ok = writeKit (folder, names, bytes, 1, false);
            stepObserver() = [whileRemoving] (const juce::String& step)
            {
                if (step.startsWith (whileRemoving ? "remove .pendrel-replaced/" : "move .pendrel-export/"))
                    throw Cut {};
            };

            try
            {
                thisVersion (folder, names, bytes);
                ok = false;
            }
            catch (const Cut&) {}

            stepObserver() = nullptr;
            state.ResumeTiming();

            const auto recovery = finishInterrupted (Folder::open (folder), isOwnBase);

            state.PauseTiming();
            // Finished: every new file in place, every file it replaced kept where the box says.
            ok = ok && recovery.interrupted == Interrupted::finished && ! recovery.failed && recovery.replacedFilesFolder.isNotEmpty();

            int notKept = 0;

            for (size_t i = 0; ok && i < names.size(); ++i)
            {
                const auto relative = names[i].folderName + "/" + names[i].fileName;
                juce::MemoryBlock inPlace;
                ok = folder.getChildFile (relative).loadFileAsData (inPlace) && inPlace == bytes.fileBytes ((int) i, 2);
                const auto kept = juce::File (recovery.replacedFilesFolder).getChildFile ("replaced").getChildFile (relative);
                notKept += kept.getSize() == largeKit.fileBytes ? 0 : 1;
            }

            // (cut off while removing, one old file is gone: the export itself removed it before the cut)
            ok = ok && notKept == (whileRemoving ? 1 : 0);

            folder.deleteRecursively();
            state.ResumeTiming();

            if (! ok)
            {
                state.SkipWithError ("the cut-off kit was not finished with every file kept");
                break;
            }
        }
    }
}

BENCHMARK_CAPTURE (reExport, warm, false)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (4);
BENCHMARK_CAPTURE (reExport, cold, true)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (4);
BENCHMARK_CAPTURE (recoverLargeKit, first_move_in, false)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK_CAPTURE (recoverLargeKit, while_removing, true)->Unit (benchmark::kMillisecond)->Iterations (2);
