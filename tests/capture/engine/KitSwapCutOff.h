#pragma once

#include "engine/KitSwap.h"

#include <vector>

// A kit exported through the swap alone, cut off as by a kill: shared by the swap's tests and its benchmarks.
namespace kitswaptest
{
    // Thrown from the step observer: the swap stops there with no further step, as a kill would stop it.
    struct CutOff {};

    // Exports into `path` (made when missing) a kit of `slots` slot folders `slotPrefix`1.. of a file in every cell,
    // each file `fileBytes` of its own random bytes (`seed`), under `base`, replacing the kit of either base there.
    // `cutAtMove` stops it right after that many of its files moved in; 0 right after its journal says the staged kit
    // is whole, before anything moved; below 0 it runs whole. True when it ran, or was cut off, as asked.
    inline bool exportKit (const juce::File& path, const juce::String& base, const juce::String& slotPrefix, int slots,
                           int fileBytes, int seed, int cutAtMove, const KitSwap::IsOwnBase& isOwnBase)
    {
        using namespace KitSwap;

        if (! path.createDirectory().wasOk())
            return false;

        const auto folder = Folder::open (path);
        Swap swap (folder, base);

        if (! swap.beginStaging())
            return false;

        juce::Random random (seed);
        std::vector<KitFile> staged;

        for (int slot = 1; slot <= slots; ++slot)
        {
            for (int cell = 0; cell < maxColumns * maxRows; ++cell)
            {
                const auto slotName = slotPrefix + juce::String (slot);
                juce::MemoryBlock bytes ((size_t) fileBytes);

                for (size_t i = 0; i < bytes.getSize(); ++i)
                    static_cast<char*> (bytes.getData())[i] = (char) random.nextInt (256);

                staged.push_back ({ slotName, kitFileName (base, slotName, cell % maxColumns, cell / maxColumns) });

                if (! swap.stageFile (staged.back(), std::move (bytes)))
                    return false;
            }
        }

        const auto oldKit = findKit (folder, isOwnBase);
        const auto movePrefix = juce::String ("move ") + stagingFolderName + "/";
        const auto journalWrite = juce::String ("write ") + stagingFolderName + "/journal";
        int moved = 0;

        stepObserver() = [&] (const juce::String& step)
        {
            if ((cutAtMove == 0 && step == journalWrite) || (step.startsWith (movePrefix) && ++moved == cutAtMove))
                throw CutOff {};
        };

        auto cut = false;

        try
        {
            swap.replace (oldKit, staged);
        }
        catch (const CutOff&)
        {
            cut = true;
        }

        stepObserver() = nullptr;
        return cut == (cutAtMove >= 0);
    }
}
