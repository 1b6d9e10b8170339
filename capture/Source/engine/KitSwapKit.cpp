#include "KitSwapKit.h"

namespace KitSwap::detail
{
    bool Kit::anyStaged() const
    {
        for (size_t i = 0; i < journal.newKit.size(); ++i)
            if (isStaged (i))
                return true;

        return false;
    }

    bool Kit::isNewInFolder (size_t i) const
    {
        const auto& file = journal.newKit[i];

        switch (journal.form)
        {
            case Journal::Form::content:
                return places.holdsContentOf (Root::folder, file);

            case Journal::Form::inode:
            {
                const auto entry = places.slotIn (Root::folder, file.file.folderName).entry (file.file.fileName);
                return entry.kind == Kind::file && entry.inode == file.inode;
            }

            case Journal::Form::place:
                break;
        }

        // Moved in, and the old file of its name (if any) set aside or, once every new file is in, removed.
        const auto old = oldByKey().find (keyOf (file.file, ignoreCase));
        return places.holdsFile (Root::folder, file.file) && ! isStaged (i)
            && (old == oldByKey().end() || places.holdsFile (Root::aside, journal.oldKit[old->second]) || ! anyStaged());
    }

    bool Kit::holdsStagedNewFileOf (const juce::String& name) const
    {
        for (size_t i = 0; i < journal.newKit.size(); ++i)
        {
            const auto& file = journal.newKit[i];

            if (folded (file.file.folderName, ignoreCase) == folded (name, ignoreCase) && isStaged (i)
                && (journal.form != Journal::Form::content || places.holdsContentOf (Root::staging, file)))
                return true;
        }

        return false;
    }
}
