#pragma once

#include <functional>
#include <sys/types.h>

namespace fixtures
{
    // A forked copy of this test process that runs `work` and ends with the status it returns (125 when it
    // throws), at once and without destructors: the parent's temporary folders stay, and gtest's end runs in the
    // parent only. Fork before the test starts threads of its own (processors and editors start timers): the copy
    // has only the calling thread, so it builds what it needs itself, and no gtest assertion counts there.
    class ForkedChild
    {
    public:
        explicit ForkedChild (std::function<int()> work);
        // Kills and reaps a child that still runs.
        ~ForkedChild();

        // Waits for the child's end: its exit status, or 128 plus the signal that ended it.
        int wait();
        void kill (int signal);

    private:
        pid_t pid = -1;
        int status = -1;

        ForkedChild (const ForkedChild&) = delete;
        ForkedChild& operator= (const ForkedChild&) = delete;
    };

    // A gate between a test and its forked children, made before the fork: a child waits at it until the test
    // opens it, to start a step at a moment the test chooses.
    class Gate
    {
    public:
        Gate();
        ~Gate();

        void open();
        // False when the gate stayed shut for `timeoutMs`.
        bool waitUntilOpen (int timeoutMs = 20000);

    private:
        int ends[2] { -1, -1 };

        Gate (const Gate&) = delete;
        Gate& operator= (const Gate&) = delete;
    };
}
