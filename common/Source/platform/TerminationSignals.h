#pragma once

#include <functional>

namespace platform
{
    // Calls `onTermination` on the message thread when the process receives SIGTERM or SIGHUP, so that a service
    // manager, `kill` or a closed terminal ends the program through its ordinary quit path (settings saved, device
    // closed), as JUCE already does for SIGINT. One handler per process: a second install replaces the first.
    // Install after the message manager exists; remove before it goes.
    void installTerminationHandler (std::function<void()> onTermination);
    void removeTerminationHandler();

    // True once a handled signal reached the message thread in this process: the quit it asks for cannot wait for
    // a person's answer (a log-out kills what is still running soon after). Message thread only.
    bool isTerminationSignalled() noexcept;
}
