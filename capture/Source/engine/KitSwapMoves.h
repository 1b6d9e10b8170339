#pragma once

#include "KitSwapPlaces.h"

// The swap's moves: the old kit aside and the new one in, or back again, each safe to run again on what a cut-off
// run left; and the hidden folders emptied down to what an export writes there.
namespace KitSwap::detail
{
    struct Kit;

    // Empties and removes the staging folder, down to what an export writes there. With `keepJournal` the
    // journal stays, for the next export to finish the job.
    void clearStaging (Places& places, const juce::String& base, bool keepJournal);

    // The export's own replacement (a live kit) removes the old files it set aside; a recovery removes none, it only
    // takes the slot folders left empty and the aside folder when empty. What stays there the recovery moves into
    // the leftovers folder its box names.
    void removeAside (const Kit& kit);

    // Moves the old kit aside and the new one in, flushes both to the disk, then removes the old kit when the
    // replacement is the export's own (`removeAside`). Safe to run again on what a cut-off run left. With
    // `allOrNothing` it stops at the first move that fails, or at a new file that is neither staged nor in the
    // folder, and answers false, leaving everything where it is for `rollBack`.
    bool rollForward (Kit& kit, bool allOrNothing, std::vector<bool>* landed);

    // Removes the slot folders of the old kit that the new kit does not use, when they hold nothing else.
    void removeEmptyOldSlots (Kit& kit);

    // Moves the new files that went in back into the staging folder and the old kit back from the side, and
    // removes the slot folders the replacement made when they are empty again: only a folder whose new files
    // are back in the staging folder, whole, so a journal made by hand removes no folder of the user's. Safe to
    // run again. False when something could not go back: it stays where it is, and so does the aside folder.
    bool rollBack (Kit& kit);
}
