#pragma once

#include <functional>

namespace platform
{
    // When the connection to the X server is lost (a log-out that ends the server, the server's crash), Xlib ends
    // the program at once after JUCE's handler, which only stops the message loop: exit (1), no shutdown, nothing
    // saved. Installed, `keepWork` runs first, on the thread that met the loss (the message thread: it is the one
    // that talks to the server), then the program ends at once with status 1, without the shutdown and destructors
    // that would talk to the server again. `keepWork` must make no X call (no window, box or repaint) and show
    // nothing: what it kept or lost is said by the next start.
    //
    // Install once JUCE's display connection is open; false where there is none, or where libX11 is older than
    // 1.8, whose XSetIOErrorExitHandler this needs (Xlib's own end then stands). One handler per process.
    bool keepWorkWhenTheDisplayIsLost (std::function<void()> keepWork);
}
