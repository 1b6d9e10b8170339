#pragma once

#include <juce_core/juce_core.h>

namespace fixtures
{
    // Caps how far this process's address space may grow while it lives (RLIMIT_AS over what it maps now), so that
    // code reading a file whole where it should stream fails at once (std::bad_alloc) instead of passing on a machine
    // with memory to spare. Not applied in a sanitizer build, whose shadow memory the cap would refuse.
    class ScopedMemoryGrowthLimit
    {
    public:
        explicit ScopedMemoryGrowthLimit (juce::int64 growthBytes);
        ~ScopedMemoryGrowthLimit();

        bool isApplied() const { return applied; }

    private:
        struct Saved;
        std::unique_ptr<Saved> saved;
        bool applied = false;
        JUCE_DECLARE_NON_COPYABLE (ScopedMemoryGrowthLimit)
    };
}
