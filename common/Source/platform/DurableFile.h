#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // Creates `target`, which must not exist yet (not even as a dangling link), holding `content`: the bytes go to a
    // temporary file of this process beside it, are flushed to the disk and read back, and only a complete copy
    // takes the name. A file system without hard links or a rename that replaces nothing (exFAT) gets the bytes
    // written again under a name made by O_EXCL. False, with no file made, no temporary file left and errno saying
    // why (EEXIST: the name is taken), when anything fails.
    bool createFileDurably (const juce::File& target, const juce::MemoryBlock& content);

    // Replaces `target` by `content` so that a failure at any point (a full disk, a file-size limit, a folder that
    // cannot be written, a crash) leaves the old file whole: the bytes go to a temporary file of this process
    // beside the target, are flushed to the disk and read back, and only a complete copy is renamed over the
    // target. A symbolic link is followed as the kernel resolves it (a relative link from the folder it really
    // lies in, through any linked folders): the file it names is replaced and the link stays; the file keeps its
    // permissions (and its owner, where the process may set it). False, with the target untouched and no
    // temporary file left, when anything fails; errno then says why (ENOENT: a folder on the way is missing, as a
    // link into a drive not mounted; no folder is ever made).
    bool replaceFileDurably (const juce::File& target, const juce::MemoryBlock& content);

    // The file that replaceFileDurably (target) replaces: the end of the chain of links, resolved as the kernel
    // does, the path itself when it is no link. Empty, with errno set, for a loop or a folder on the way that does
    // not exist. Every path to one file gives the same answer, so a lock placed beside it is shared.
    juce::File resolveReplacedFile (const juce::File& target);

    // Why a replace failed, from its errno, as a short phrase for the user ("the disk is full").
    juce::String describeReplaceFailure (int error);

    // Reads the file open at `fd` from its start into `bytes`: true when it holds exactly `size` bytes (a file that
    // grew or shrank since its size was taken is not read whole).
    bool readWholeFile (int fd, size_t size, juce::MemoryBlock& bytes);

    // Writes `content` into the empty file open for reading and writing at `fd`, flushes it to the disk and reads
    // it back through the descriptor: true only when the disk gives back exactly these bytes.
    bool writeToDisk (int fd, const juce::MemoryBlock& content);

    // Flushes a file's bytes to the disk (after it was written and closed). False when it cannot be opened or
    // the disk reports a failure.
    bool syncFileToDisk (const juce::File& file);

    // Flushes a folder's entries to the disk, so that files made, renamed into or removed from it stay so after a
    // power loss. False when it cannot be opened or flushed (some file systems cannot flush a folder).
    bool syncFolderToDisk (const juce::File& folder);
}
