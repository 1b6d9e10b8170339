#pragma once

#include <juce_events/juce_events.h>

namespace platform
{
    // Hands every input event the X server has sent this program up to now (clicks and keys made while the
    // message thread was busy) to the windows' components, and returns once they have all been handled (events
    // arriving meanwhile may be handled with them). Does nothing without an X display.
    void deliverQueuedInput();

    // Hands the windows the events Xlib has already read from the X server but JUCE has not taken, asking the
    // server nothing. JUCE 7 reads its connection only when new bytes arrive, and a paint that waits for its
    // completion reads whatever came with it into Xlib's queue: keys typed then wait there until the next traffic.
    // Does nothing without an X display or when the queue is empty.
    void deliverInputAlreadyRead();

    // While it lives, hands such stranded events on every 16 ms. In a host that drives JUCE at its own idle rate
    // (jalv) the last keys typed into a field and their Return otherwise waited seconds, until the pointer moved.
    class StrandedInputWatch final : private juce::Timer
    {
    public:
        StrandedInputWatch() { startTimer (16); }
        ~StrandedInputWatch() override { stopTimer(); }

    private:
        void timerCallback() override { deliverInputAlreadyRead(); }
    };
}
