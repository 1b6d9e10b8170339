/*
 * Builds the embedded Inter regular and bold typefaces once per process and gives them out through
 * a look-and-feel. The look answers for the default sans-serif name and for the name Inter. Each
 * face's data is first opened by FreeType in a throwaway library and only then handed to JUCE, and
 * a face JUCE returns without a name counts as missing. makeEmbeddedInterTheDefaultFace installs a
 * static look over the process-wide registry as the default, but only when the given registry has
 * both faces and the current default is not already such a look.
 */
#include "PluginTypefaceRegistry.h"
#include "EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
    // JUCE 7 on Linux dereferences the face of data that FreeType cannot open, so the data is tried first.
    bool isLoadableFace (const void* data, size_t size)
    {
        FT_Library library = nullptr;

        // Each check uses a library of its own, so nothing is kept between checks.
        if (FT_Init_FreeType (&library) != 0)
            return false;

        FT_Face face = nullptr;
        const auto opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;

        // Only a face that opened is released; the library is released either way.
        if (opened)
            FT_Done_Face (face);

        FT_Done_FreeType (library);
        return opened;
    }

    juce::Typeface::Ptr makeFace (const void* data, size_t size)
    {
        if (data == nullptr || size == 0 || ! isLoadableFace (data, size))
            return nullptr;

        auto face = juce::Typeface::createSystemTypefaceFor (data, size);
        return face != nullptr && face->getName().isNotEmpty() ? face : nullptr;
    }

    const juce::String interFamily ("Inter");
}

PluginTypefaceRegistry::PluginTypefaceRegistry()
{
    const auto regular = getEmbeddedResource ("Inter-Regular.otf");
    // A missing file gives null data and size 0, which makeFace turns into a null face.
    regularTypeface = makeFace (regular.data, regular.size);

    const auto bold = getEmbeddedResource ("Inter-Bold.otf");
    boldTypeface = makeFace (bold.data, bold.size);
}

PluginTypefaceRegistry::PluginTypefaceRegistry (const void* regularData, size_t regularSize, const void* boldData,
                                                size_t boldSize)
    : regularTypeface (makeFace (regularData, regularSize)),
      boldTypeface (makeFace (boldData, boldSize))
{
}

PluginTypefaceRegistry::~PluginTypefaceRegistry()
{
    boldTypeface = nullptr;
    regularTypeface = nullptr;
}

PluginTypefaceRegistry& getPluginTypefaceRegistry()
{
    // Built on first use, from the embedded files.
    static PluginTypefaceRegistry registry;
    return registry;
}

//==============================================================================
EmbeddedTypefaceLookAndFeel::EmbeddedTypefaceLookAndFeel (const PluginTypefaceRegistry& faces)
    : registry (faces)
{
}

juce::Typeface::Ptr EmbeddedTypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // Used only when both faces loaded. A font named with the default sans-serif name or Inter
    // then gets the bold or the regular face by its bold flag alone, so an italic font gets the
    // upright face.
    if (registry.hasBothFaces() && (name == juce::Font::getDefaultSansSerifFontName() || name == interFamily))
        return font.isBold() ? registry.boldTypeface : registry.regularTypeface;

    // Every other name, or a registry lacking a face, goes to JUCE's own lookup.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void EmbeddedTypefaceLookAndFeel::makeDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);

    // Inter becomes the default sans-serif name only when both faces exist; otherwise the system
    // default stays.
    if (registry.hasBothFaces())
        setDefaultSansSerifTypefaceName (interFamily);

    // Faces looked up before this point were another look's.
    juce::Typeface::clearTypefaceCache();
}

bool makeEmbeddedInterTheDefaultFace (const PluginTypefaceRegistry& registry)
{
    if (! registry.hasBothFaces())
        return false;

    // Lives until the process ends, like the registry whose faces it hands out.
    static EmbeddedTypefaceLookAndFeel lookAndFeel (getPluginTypefaceRegistry());

    // A default that hands out the faces already (an application's own, ApplicationLookAndFeel) stays.
    if (dynamic_cast<EmbeddedTypefaceLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr)
        lookAndFeel.makeDefault();

    // True means the faces exist, whether or not this call made the look the default.
    return true;
}
