#pragma once

#include <array>
#include <cstdint>

// What changed of what the plug-in's state holds, as the processor tells its host (stateChanged in
// PluginProcessor.h). Plain types only, so the standalone program's saver reads the counts without the processor.
namespace statechanges
{
    // The user's own edits (kit, name, links), and what the editor keeps of the user's view (the UI scale, the slot
    // shown): the host hears both, only the edits count as the user's. Knobs are host parameters, heard as those.
    enum class Kind { kit, name, links, view };

    constexpr int countedKinds = 3;   // kit, name and links

    struct Counts
    {
        std::array<std::uint64_t, countedKinds> edits {};   // by Kind
        std::uint64_t restores = 0;   // states restored into the processor (a host's, "Load a saved state...")

        bool operator== (const Counts& other) const noexcept { return edits == other.edits && restores == other.restores; }
        bool operator!= (const Counts& other) const noexcept { return ! operator== (other); }
    };

    // A processor that counts them (the saver finds it by a dynamic_cast of the holder's processor).
    class Record
    {
    public:
        virtual Counts getStateChangeCounts() const noexcept = 0;

    protected:
        ~Record() = default;
    };
}
