#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace fixtures
{
    // Polls `condition` every 10 ms until it holds (true) or `seconds` have passed (false): for what a device or
    // another thread reports without an event to wait on.
    inline bool waitFor (const std::function<bool()>& condition, double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }
}
