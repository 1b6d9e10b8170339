/*
 * Steps JUCE's Linux message queue one message at a time, either to drain it or to wait for a
 * condition.
 */
#include "MessageQueue.h"

namespace juce
{
    // JUCE's own message-loop step, declared in its Linux message manager.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace messagequeue
{
    void runPendingMessages()
    {
        // The bound stops a handler that keeps posting new messages from looping forever.
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    bool runUntil (const std::function<bool()>& condition, int limitMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        return condition();
    }
}
