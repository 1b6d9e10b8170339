#include "NoFileLocks.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/file.h>

namespace
{
    std::atomic<int> failingWith { 0 };
}

// The C library's flock, as the code under test calls it (it is linked into the test program, so this one is found
// first); the library's own is the next in line.
extern "C" int flock (int fd, int operation) noexcept
{
    if (const auto error = failingWith.load())
    {
        errno = error;
        return -1;
    }

    using Flock = int (*) (int, int);
    static const auto next = reinterpret_cast<Flock> (::dlsym (RTLD_NEXT, "flock"));

    if (next == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }

    return next (fd, operation);
}

namespace fixtures
{
    ScopedNoFileLocks::ScopedNoFileLocks (int error)
    {
        failingWith.store (error);
    }

    ScopedNoFileLocks::~ScopedNoFileLocks()
    {
        failingWith.store (0);
    }
}
