#pragma once

namespace platform
{
    // A write past the process's file-size limit (`ulimit -f`, limits.conf `fsize`) raises SIGXFSZ, whose default
    // action ends the program at once: the window gone, the change lost, a cut temporary file left beside the file
    // it was to replace. Ignored, the write fails with EFBIG instead, which the saving code says ("the file would be
    // larger than allowed") and cleans up after. A program calls this first thing at its start, before anything
    // writes; a plug-in leaves its host's signals alone. Idempotent.
    void refuseWritesPastTheSizeLimit();
}
