#pragma once

#include <juce_core/juce_core.h>

// The top of the file system as the sample browser shows it. On Linux the root is "/" and it reads "/"; at the
// root the browser lists the folders found there, since Linux has no small fixed set of top folders to offer.
namespace VastrinBrowserRoot
{
    // The folder the browser walks up to: "/".
    juce::File fileSystemRoot();

    // Whether `folder` is the top of its file system (it is its own parent).
    bool isFileSystemRoot (const juce::File& folder);

    // The text of a row, menu entry or tooltip naming `file`: its name, or "/" for the root, whose name is empty.
    juce::String rowName (const juce::File& file);

    // What the browser lists for the root folder `root`: the folders directly inside it, names beginning with "."
    // left out, in the browser's name order (NewProjectAudioProcessor::compareSampleFilePaths). An unreadable or
    // missing folder lists nothing. Folders whose names are not UTF-8 are left out and counted in `unreadableNames`.
    juce::Array<juce::File> listRootFolders (const juce::File& root, int* unreadableNames = nullptr);
}
