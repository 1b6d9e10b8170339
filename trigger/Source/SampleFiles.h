#pragma once

#include <juce_core/juce_core.h>

// Sample files are referenced by full path and compared ignoring letter case on every platform, so a set
// saved on a case-insensitive file system finds its files again. juce::File's own comparison is
// case-sensitive on Linux: use these helpers wherever sample paths are compared.
namespace sampleFiles
{
    inline bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    inline bool containsFile (const juce::Array<juce::File>& files, const juce::File& file)
    {
        for (const auto& candidate : files)
            if (sameFile (candidate, file))
                return true;
        return false;
    }

    // ".wav", ".aif", ".aiff", ".flac" and ".mp3", in any letter case.
    inline bool hasSupportedExtension (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"
            || extension == ".mp3";
    }
}
