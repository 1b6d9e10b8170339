#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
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

// Whether a path's bytes come back from its characters. JUCE keeps a name's bytes as they came (a drop's) while it
// reads them as characters wherever it writes the name out, the state's XML included: bytes that are not UTF-8 read
// as other characters (an overlong C1 81 as "A", a Latin-1 E9 before an ASCII byte as U+0009, a lone continuation
// byte as the end of the text), which name another file or none. Bytes JUCE reads as a surrogate or as a code point
// past U+10FFFF (F4-FF and three continuation bytes) come back, and the state's escape keeps them. JUCE's reading
// (CharPointer_UTF8::getAndAdvance) and writing (CharPointer_UTF8::write) are redone here on the raw bytes: JUCE
// 7.0.5 writes past a heap block when it makes a String of such bytes afresh.
inline bool pathKeepsItsBytes (const juce::String& path)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (path.toRawUTF8());
    const auto size = std::strlen (path.toRawUTF8());

    for (size_t i = 0; i < size;)
    {
        const auto start = i;
        const auto lead = (juce::uint32) bytes[i++];
        auto c = lead;

        if (lead >= 0x80)
        {
            juce::uint32 mask = 0x7f, bit = 0x40;
            int extra = 0;
            for (; (lead & bit) != 0 && bit > 0x8; bit >>= 1, mask >>= 1)
                ++extra;

            c = lead & mask;
            for (; extra > 0 && i < size && (bytes[i] & 0xc0) == 0x80; --extra)
                c = (c << 6) | (bytes[i++] & 0x3f);
        }

        if (c == 0)
            return false;

        unsigned char again[4];
        size_t length = 1;
        if (c < 0x80)
        {
            again[0] = (unsigned char) c;
        }
        else
        {
            const int extra = c < 0x800 ? 1 : (c < 0x10000 ? 2 : 3);
            again[0] = (unsigned char) ((0xffu << (7 - extra)) | (c >> (extra * 6)));
            for (int k = extra - 1; k >= 0; --k)
                again[length++] = (unsigned char) (0x80 | (0x3f & (c >> (k * 6))));
        }

        if (length != i - start || std::memcmp (again, bytes + start, length) != 0)
            return false;
    }

    return true;
}
