#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // Makes `folder` and every missing folder above it, as a save makes a program's own folder. mkdir never
    // follows a link, so nothing is made where a link on the way leads nowhere (a drive that is not mounted): that
    // fails. False when the folder is not there afterwards; errno then says why (ENOENT: a link on the way leads
    // nowhere, ENOSPC: the disk is full, ENOTDIR: a file stands on the way, EACCES, EROFS).
    bool makeFolders (const juce::File& folder);

    // Whether makeFolders (folder) can succeed as far as can be told without making anything: the folder is there,
    // or the nearest thing on its path that is there is a folder this process may write into. False with errno set
    // as makeFolders would set it (a full disk is learnt only by trying).
    bool canMakeFolders (const juce::File& folder);
}
