#pragma once

namespace fixtures
{
    // While it lives, every flock of this process (and of children it forks meanwhile) fails with `error`, as on a
    // file system that has no locks (ENOLCK: an NFS home whose lock daemon does not answer; EOPNOTSUPP). The test
    // programs' own flock (NoFileLocks.cpp) stands in for the C library's and hands every other call on to it.
    class ScopedNoFileLocks
    {
    public:
        explicit ScopedNoFileLocks (int error);
        ~ScopedNoFileLocks();

        ScopedNoFileLocks (const ScopedNoFileLocks&) = delete;
        ScopedNoFileLocks& operator= (const ScopedNoFileLocks&) = delete;
    };
}
