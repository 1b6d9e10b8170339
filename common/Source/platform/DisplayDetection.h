#pragma once

namespace platform
{
    // True when a window can be opened: an X server (XWayland under Wayland) accepts a connection.
    // Checked without creating any window, because a JUCE window without a display crashes.
    bool isDisplayAvailable();
}
