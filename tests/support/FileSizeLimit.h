#pragma once

#include <juce_core/juce_core.h>

namespace fixtures
{
    // Caps the size of every file this process writes (RLIMIT_FSIZE) while it lives, as a full disk would: a
    // write past the cap is cut short and then fails (EFBIG). The signal such a write raises (SIGXFSZ) is left as
    // the test program set it at its start, the way the programs do (platform::refuseWritesPastTheSizeLimit), so a
    // test meets what a user meets. It binds root too, unlike a read-only folder.
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (juce::int64 maxBytes);
        ~ScopedFileSizeLimit();

    private:
        struct Saved;
        std::unique_ptr<Saved> saved;
        JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
    };
}
