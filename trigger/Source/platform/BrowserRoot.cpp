#include "BrowserRoot.h"

#include "../PluginProcessor.h"

namespace VastrinBrowserRoot
{
    juce::File fileSystemRoot()
    {
        return juce::File ("/");
    }

    bool isFileSystemRoot (const juce::File& folder)
    {
        return folder.getFullPathName().isNotEmpty() && folder.getParentDirectory() == folder;
    }

    juce::String rowName (const juce::File& file)
    {
        const auto name = file.getFileName();
        return name.isNotEmpty() ? name : juce::String ("/");
    }

    juce::Array<juce::File> listRootFolders (const juce::File& root)
    {
        juce::Array<juce::File> folders;
        if (! root.isDirectory())
            return folders;

        for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
            if (! entry.getFile().getFileName().startsWithChar ('.'))
                folders.add (entry.getFile());

        NewProjectAudioProcessor::sortSampleFilesByPath (folders);
        return folders;
    }
}
