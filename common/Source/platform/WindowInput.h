#pragma once

namespace platform
{
    // Hands every input event the X server has sent this program up to now (clicks and keys made while the
    // message thread was busy) to the windows' components, and returns once they have all been handled (events
    // arriving meanwhile may be handled with them). Does nothing without an X display.
    void deliverQueuedInput();
}
