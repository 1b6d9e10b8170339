#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

// An embedded PNG decoded into an ARGB image; an invalid image when the file is missing or damaged.
// JUCE 7.0.5 built against the system's libpng crashes on a damaged PNG (its error handler returns into a
// finished setjmp), so the picture is decoded with libpng's own guarded reader instead.
juce::Image loadEmbeddedPng (const juce::String& fileName);

// An embedded SVG parsed into a drawable; null when the file is missing or is not an SVG document. The text is
// parsed as XML only (JUCE's createFromImageData would first try it as a picture).
std::unique_ptr<juce::Drawable> loadEmbeddedSvg (const juce::String& fileName);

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
