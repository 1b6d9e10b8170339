#pragma once

namespace platform
{
    // Whether a window can be opened: an X server (XWayland under Wayland) accepts a connection. Checked without
    // creating any window, because a JUCE window without a display crashes.
    //
    // The check's connection stays open while the object lives: keep it until JUCE has opened its own. A bare X
    // server (Xvfb without -noreset) resets when its last client leaves and drops the connections made meanwhile,
    // so closing the check first would cost the program its window about one start in ten. For the same reason a
    // refused connection is tried again for a moment: another client may just have left.
    class DisplayConnectionCheck
    {
    public:
        DisplayConnectionCheck();
        ~DisplayConnectionCheck();

        bool isDisplayAvailable() const noexcept { return connection != nullptr; }

        DisplayConnectionCheck (const DisplayConnectionCheck&) = delete;
        DisplayConnectionCheck& operator= (const DisplayConnectionCheck&) = delete;

    private:
        void* connection = nullptr;
        int (*closeDisplay) (void*) = nullptr;
    };
}
