/*
 * Turns SIGTERM and SIGHUP into a call on the message thread through a self-pipe. JUCE's Linux
 * event loop sees the read end ready, drains it, sets the signalled flag and runs the stored
 * callback. Installing saves the previous signal actions so that removal can restore them. Both
 * share the pipe descriptors, which are -1 while nothing is installed.
 */
#include "TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // Self-pipe: the signal handler may only write a byte; the message loop reads it and does the work.
        int pipeFds[2] = { -1, -1 };
        std::function<void()> terminationCallback;
        bool signalled = false;

        // SIGTERM from a service manager or `kill`, SIGHUP when the terminal or session goes away.
        constexpr int handledSignals[] = { SIGTERM, SIGHUP };
        struct sigaction previousActions[std::size (handledSignals)] {};

        // Saves and restores errno, as write can change it under the interrupted code. When the
        // pipe is full the nonblocking write fails, which loses nothing because a byte is already
        // waiting.
        void onSignal (int)
        {
            const auto savedErrno = errno;
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (pipeFds[1], &byte, 1);
            errno = savedErrno;
        }

        void drainPipe (int fd)
        {
            char buffer[16];

            // Reads until the nonblocking pipe is empty, so signals that arrived together run the
            // callback once.
            while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        }
    }

    void installTerminationHandler (std::function<void()> onTermination)
    {
        // Clearing an earlier install first restores its saved actions, so previousActions never
        // holds this module's own handler.
        removeTerminationHandler();

        if (::pipe (pipeFds) != 0)
        {
            pipeFds[0] = pipeFds[1] = -1;
            return;
        }

        for (auto fd : pipeFds)
        {
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
        }

        terminationCallback = std::move (onTermination);

        juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [] (int fd)
        {
            drainPipe (fd);
            signalled = true;

            if (terminationCallback)
                terminationCallback();
        });

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &action, &previousActions[i]);
    }

    void removeTerminationHandler()
    {
        if (pipeFds[0] < 0)
            return;

        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &previousActions[i], nullptr);

        juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
        terminationCallback = nullptr;
    }

    bool isTerminationSignalled() noexcept
    {
        return signalled;
    }
}
