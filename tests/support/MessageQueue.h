#pragma once

#include "SanitizerBuild.h"

#include <juce_events/juce_events.h>

// Test programs run JUCE's message queue by hand: modal loops are off in the shipped code, so there is no
// runDispatchLoopUntil. These step the queue the way the application's loop would.
namespace messagequeue
{
    // Delivers pending messages (posted work, async updates, button clicks) until none is left.
    void runPendingMessages();

    // The default bound on waiting for a condition: 5 s, stretched in a sanitizer build, which runs the same
    // work several times slower.
    constexpr int defaultLimitMs = 5000 * sanitizerbuild::slowdown;

    // Delivers messages until `condition` holds, for at most `limitMs` (a bound, not a speed requirement).
    bool runUntil (const std::function<bool()>& condition, int limitMs = defaultLimitMs);
}
