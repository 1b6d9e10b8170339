#pragma once

#include <juce_events/juce_events.h>

// Test programs run JUCE's message queue by hand: modal loops are off in the shipped code, so there is no
// runDispatchLoopUntil. These step the queue the way the application's loop would.
namespace messagequeue
{
    // Delivers pending messages (posted work, async updates, button clicks) until none is left.
    void runPendingMessages();

    // Delivers messages until `condition` holds, for at most `limitMs` (a bound, not a speed requirement).
    bool runUntil (const std::function<bool()>& condition, int limitMs = 5000);
}
