#include <benchmark/benchmark.h>

#include "AudioFixtures.h"
#include "ExfatMount.h"
#include "KitSwapCutOff.h"

// What the next export spends on a cut-off re-export of 300 files (five slot folders of 60 takes of one length, so
// every file of a folder is alike in size) on exFAT through FUSE, where each spelling of a name has an inode of its
// own and which names are one is asked of the file system:
//  - kit_typed_otherwise: the kit exported as "Kit", re-exported into the folder typed "KIT" (files "KIT_...").
//  - slots_retyped: slot folders "Slot1".."Slot5" re-exported as "SLOT1".."SLOT5".
// Each cut off right after its journal says the new kit is whole (staged), and halfway through moving it in
// (half_moved). Goal: under 1.5 s (it took 21 to 55 s here, every alike file probed, each probe listing the folder,
// no answer kept). "probes per file" counts the probe folders made: about one, each file's other spelling asked
// once. Needs root's rights and FUSE; skipped otherwise.
namespace
{
    using namespace KitSwap;

    constexpr int slots = 5, cells = maxColumns * maxRows, fileBytes = 4096;

    const IsOwnBase eitherBase = [] (const juce::String& base) { return base == "Kit" || base == "KIT"; };

    void recoverRetypedKitOnExfat (benchmark::State& state, bool retypedSlots, bool halfMoved)
    {
        fixtures::TempFolder temp;
        const fixtures::ScopedExfatMount exfat (temp / "exfat");

        if (! exfat.isMounted())
        {
            state.SkipWithError (("no exFAT through FUSE here: " + exfat.skipReason()).toRawUTF8());
            return;
        }

        int round = 0, probes = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto parent = exfat / juce::String (round++);
            parent.createDirectory();
            const auto typed = parent.getChildFile (retypedSlots ? "Kit" : "KIT");

            if (! kitswaptest::exportKit (parent.getChildFile ("Kit"), "Kit", "Slot", slots, fileBytes, 1, -1, eitherBase)
                || ! kitswaptest::exportKit (typed, retypedSlots ? "Kit" : "KIT", retypedSlots ? "SLOT" : "Slot", slots, fileBytes, 2,
                                             halfMoved ? slots * cells / 2 : 0, eitherBase))
            {
                state.SkipWithError ("the cut-off export could not be made");
                break;
            }

            const auto folder = Folder::open (typed);
            const auto probesBefore = platform::FolderHandle::caseProbesMade();
            state.ResumeTiming();

            const auto recovery = finishInterrupted (folder, eitherBase);

            state.PauseTiming();
            probes += (int) (platform::FolderHandle::caseProbesMade() - probesBefore);

            if (recovery.interrupted != Interrupted::finished || ! hiddenFolders (folder).isEmpty())
            {
                state.SkipWithError ("the cut-off export was not finished");
                break;
            }

            parent.deleteRecursively();
            state.ResumeTiming();
        }

        state.counters["probes per file"] = round > 0 ? (double) probes / (double) (round * slots * cells) : 0.0;
    }
}

BENCHMARK_CAPTURE (recoverRetypedKitOnExfat, kit_typed_otherwise_staged, false, false)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK_CAPTURE (recoverRetypedKitOnExfat, kit_typed_otherwise_half_moved, false, true)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK_CAPTURE (recoverRetypedKitOnExfat, slots_retyped_staged, true, false)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK_CAPTURE (recoverRetypedKitOnExfat, slots_retyped_half_moved, true, true)->Unit (benchmark::kMillisecond)->Iterations (2);
