#pragma once

#include "KitSwapKit.h"

// The recovery's decisions: whether the files of a cut-off export's kit lie at a point its replacement can have
// reached, so that it is finished, undone or set aside. They read where files lie; they move nothing.
namespace KitSwap::detail
{
    // Whether every file lies where some point of the journal's replacement put it: each new file staged
    // (whole) or in the folder, each old one in the folder or aside (or removed once every new file is in),
    // and nothing else of their names in the way.
    bool isWhereItSays (const Kit& kit);

    // Undoing: new files move back before old ones and the staged ones are then removed, so a new file may
    // be gone. Each old file aside must find its name free, or held by a new file that moves back; a file of
    // a new name left in the folder is that new file or the old one that never went aside.
    bool canGoBack (const Kit& kit);

    // Whether a recovery cut off while it moved what it keeps had done what its journal's `after` says: finished,
    // every new file is in the folder; undone, they are back in the staging folder; cut off while writing, the
    // journal names no file. Else (a journal planted or changed, files changed since) it is not said as done.
    bool keptAfterHolds (const Kit& kit);
}
