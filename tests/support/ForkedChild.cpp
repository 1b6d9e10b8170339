/*
 * Runs a function in a forked child and reaps it at most once. A pipe made before the fork lets a
 * test release its children all at once.
 */
#include "ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures
{
    ForkedChild::ForkedChild (std::function<int()> work)
    {
        pid = ::fork();

        if (pid < 0)
            throw std::runtime_error ("cannot fork");

        if (pid > 0)
            return;

        // 125 stays the status when work throws, because the catch swallows every exception before
        // _exit.
        auto exitStatus = 125;

        try
        {
            exitStatus = work();
        }
        catch (...)
        {
        }

        ::_exit (exitStatus);
    }

    ForkedChild::~ForkedChild()
    {
        if (status < 0)
        {
            // A child not yet reaped is killed first, so the wait below cannot block.
            kill (SIGKILL);
            wait();
        }
    }

    int ForkedChild::wait()
    {
        if (status >= 0)
            return status;

        int raw = 0;
        // Retries when a signal interrupts waitpid. Any other failure records 255, and later calls
        // return it without waiting.
        while (::waitpid (pid, &raw, 0) < 0)
            if (errno != EINTR)
                return status = 255;

        // For example, a child ended by SIGKILL (9) yields 137.
        status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
        return status;
    }

    void ForkedChild::kill (int signal)
    {
        if (status < 0)
            ::kill (pid, signal);
    }

    Gate::Gate()
    {
        if (::pipe (ends) != 0)
            throw std::runtime_error ("cannot make a pipe");
    }

    Gate::~Gate()
    {
        ::close (ends[0]);
        ::close (ends[1]);
    }

    void Gate::open()
    {
        // Never read: one byte in the pipe lets every waiter through, now and later.
        const char byte = 1;

        if (::write (ends[1], &byte, 1) != 1)
            throw std::runtime_error ("cannot open the gate");
    }

    bool Gate::waitUntilOpen (int timeoutMs)
    {
        pollfd readable { ends[0], POLLIN, 0 };
        int ready = 0;

        do
            ready = ::poll (&readable, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);

        // False on timeout (poll returns 0) or on a poll error other than EINTR.
        return ready > 0;
    }
}
