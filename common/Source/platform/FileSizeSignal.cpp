/*
 * Sets SIGXFSZ to ignored for the whole process, with an empty signal mask.
 */
#include "FileSizeSignal.h"

#include <csignal>

namespace platform
{
    void refuseWritesPastTheSizeLimit()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGXFSZ, &ignore, nullptr);
    }
}
