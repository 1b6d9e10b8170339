/*
 * Defines the top of the file system as the browser sees it. "/" is the root, and any folder that
 * is its own parent counts as a root. The root's row name falls back to "/" because its file name
 * is empty. listRootFolders lists visible subfolders, counts unreadable folder names for callers
 * that ask, and sorts the result with the processor's sample-path order.
 */
#include "platform/BrowserRoot.h"

#include "platform/FolderListing.h"
#include "PluginProcessor.h"

#include <algorithm>

namespace VastrinBrowserRoot
{
    juce::File fileSystemRoot()
    {
        return juce::File ("/");
    }

    bool isFileSystemRoot (const juce::File& folder)
    {
        // An empty path is rejected before the own-parent test.
        return folder.getFullPathName().isNotEmpty() && folder.getParentDirectory() == folder;
    }

    juce::String rowName (const juce::File& file)
    {
        const auto name = file.getFileName();
        return name.isNotEmpty() ? name : juce::String ("/");
    }

    juce::Array<juce::File> listRootFolders (const juce::File& root, int* unreadableNames)
    {
        juce::Array<juce::File> folders;
        const auto listing = FolderListing::listFolder (root);
        for (const auto& entry : listing.entries)
            if (entry.isFolder && ! entry.file.getFileName().startsWithChar ('.'))
                folders.add (entry.file);

        // Counting happens only when the caller passes a pointer; the same "." and folder rules as
        // the readable entries apply.
        if (unreadableNames != nullptr)
            *unreadableNames = (int) std::count_if (listing.unreadableNames.begin(), listing.unreadableNames.end(),
                                                    [] (const auto& name) { return name.isFolder && name.bytes[0] != '.'; });

        NewProjectAudioProcessor::sortSampleFilesByPath (folders);
        return folders;
    }
}
