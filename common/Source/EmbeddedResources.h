#pragma once

#include <juce_core/juce_core.h>

// The files a program carries inside itself (typefaces, pictures), found by their file name, e.g.
// "Inter-Regular.otf". Each program embeds its own copies; the build names each data block after its file.
struct EmbeddedResource
{
    const void* data = nullptr;
    size_t size = 0;

    bool isValid() const noexcept { return data != nullptr && size > 0; }
};

// The embedded file of that name, or an empty resource when there is none.
EmbeddedResource getEmbeddedResource (const juce::String& fileName);

// Replaces one embedded file for its lifetime (tests of damaged or missing resources). Message thread only.
class ScopedEmbeddedResourceOverride
{
public:
    ScopedEmbeddedResourceOverride (juce::String fileName, juce::MemoryBlock replacement);
    ~ScopedEmbeddedResourceOverride();

private:
    juce::String fileName;
    juce::MemoryBlock replacement;
    JUCE_DECLARE_NON_COPYABLE (ScopedEmbeddedResourceOverride)
};
