#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

// Sample files by their paths. Paths compare exactly, as NewProjectAudioProcessor::isSameSampleFile does: on a
// case-sensitive file system Kick.wav and kick.wav are two files.

// A set of sample files for duplicate checks that stay cheap on folders of thousands of files: a hashed lookup
// in place of a search of every file before.
class SampleFileSet
{
public:
    SampleFileSet() = default;

    explicit SampleFileSet (const juce::Array<juce::File>& files)
    {
        paths.reserve ((size_t) files.size());
        for (const auto& file : files)
            insert (file);
    }

    // True when the file was not in the set yet.
    bool insert (const juce::File& file) { return paths.insert (file.getFullPathName()).second; }
    bool contains (const juce::File& file) const { return paths.count (file.getFullPathName()) > 0; }
    int size() const noexcept { return (int) paths.size(); }

private:
    std::unordered_set<juce::String> paths;   // JUCE supplies std::hash<juce::String>
};

// The path of a sample's folder: its path up to the last "/". A file directly in "/" lies in "/", not in "".
inline juce::String folderPartOfSamplePath (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash == 0 ? juce::String ("/") : path.substring (0, juce::jmax (0, slash));
}

// A file that names an existing folder (a default-constructed file names none).
inline bool isExistingFolder (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.isDirectory();
}

// An existing folder named by an absolute path, else nothing: a path saved on another system (or a relative one)
// names no folder here.
inline juce::File existingFolderAt (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    return folder.isDirectory() ? folder : juce::File();
}
