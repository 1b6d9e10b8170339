#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Folder listings that never hand JUCE a name it cannot hold, and count the names left out. JUCE 7.0.5 makes each
// directory entry's name with String (CharPointer_UTF8), which sizes the buffer by decoding and then copies the raw
// bytes: a name that is not well-formed UTF-8 (a Latin-1 name from an unzipped sample pack, a lone continuation
// byte, an overlong form) writes past the heap block. The build patches JUCE's own listing (DirectoryIterator,
// RangedDirectoryIterator, File::findChildFiles) to skip such names by the same rule as isWellFormedUtf8, but
// silently; the programs' own listings come through here: POSIX opendir/readdir, each name checked before a
// juce::String is made of it.
namespace FolderListing
{
    struct Entry
    {
        juce::File file;
        bool isFolder = false;   // a folder, or a link to one
        bool isFile = false;     // a regular file, or a link to one
    };

    // An entry whose name is not well-formed UTF-8. It cannot be named through juce::File, so it is only counted.
    struct UnreadableName
    {
        std::string bytes;
        bool isFolder = false;
    };

    struct Listing
    {
        bool readable = false;                        // the folder was opened and read to its end
        std::vector<Entry> entries;                   // in the file system's order; "." and ".." left out
        std::vector<UnreadableName> unreadableNames;  // left out of `entries`
    };

    // The direct children of `folder`, files and folders, hidden ones included. A missing folder, one without
    // read permission, or a file lists nothing and is not `readable`.
    Listing listFolder (const juce::File& folder);

    // The names in the folder open at `folderDescriptor` (the descriptor is left as it is), for code that works
    // relative to a folder it holds open rather than through paths.
    struct Names
    {
        bool readable = false;            // the folder was read to its end
        juce::StringArray names;          // in the file system's order; "." and ".." left out
        size_t unreadableNames = 0;       // names left out because they are not well-formed UTF-8
    };

    Names listNames (int folderDescriptor);

    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates, values above U+10FFFF or stray
    // bytes): exactly the names whose decoded length matches their byte length. JUCE's own
    // CharPointer_UTF8::isValidString lets overlong forms through, which still overrun the copy.
    bool isWellFormedUtf8 (const char* bytes, size_t length) noexcept;
}
