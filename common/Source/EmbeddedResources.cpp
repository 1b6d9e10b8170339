/*
 * Finds a program's embedded files by name and decodes them into a JUCE image (through libpng's
 * simplified reader) or an SVG drawable. A lookup checks a table of test replacements first, then
 * the build's generated resource list. The table is a function-local static map from file name to
 * a MemoryBlock owned by a ScopedEmbeddedResourceOverride. The override adds its own member on
 * construction and erases the name on destruction, so lookups made while it lives return its
 * bytes.
 */
#include "EmbeddedResources.h"

#include <BinaryData.h>

#include <png.h>

#include <map>

namespace
{
    std::map<juce::String, const juce::MemoryBlock*>& overrides()
    {
        static std::map<juce::String, const juce::MemoryBlock*> replaced;
        return replaced;
    }
}

EmbeddedResource getEmbeddedResource (const juce::String& fileName)
{
    const auto replaced = overrides().find (fileName);

    // A replacement wins over the built-in copy. An empty replacement block has size 0, so the
    // resource it gives fails isValid, which stands for a missing file.
    if (replaced != overrides().end())
        return { replaced->second->getData(), replaced->second->getSize() };

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == BinaryData::originalFilenames[i])
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            // A null block or a non-positive size comes back with size 0, so isValid rejects it.
            return { data, data != nullptr && size > 0 ? (size_t) size : 0 };
        }
    }

    return {};
}

ScopedEmbeddedResourceOverride::ScopedEmbeddedResourceOverride (juce::String name, juce::MemoryBlock data)
    : fileName (std::move (name)), replacement (std::move (data))
{
    // The map holds the address of this object's own member, valid until the destructor erases the
    // name.
    overrides()[fileName] = &replacement;
}

ScopedEmbeddedResourceOverride::~ScopedEmbeddedResourceOverride()
{
    overrides().erase (fileName);
}

juce::Image loadEmbeddedPng (const juce::String& fileName)
{
    const auto resource = getEmbeddedResource (fileName);

    if (! resource.isValid())
        return {};

    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, resource.data, resource.size) == 0)
        return {};

    // BGRA is the byte order of JUCE's PixelARGB in memory on little-endian machines, so the
    // decoded rows can go straight into the image's pixels.
    png.format = PNG_FORMAT_BGRA;

    // Sizes outside 1..16384 per side are turned down before any image is allocated. The reader's
    // state is freed here because png_image_finish_read, which would release it, is not reached.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // The image's own line stride is passed, so libpng writes each row at the bitmap's line
        // spacing.
        if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        // JUCE keeps ARGB pixels premultiplied.
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

            for (int x = 0; x < pixels.width; ++x)
                pixel[x].premultiply();
        }
    }

    return image;
}

std::unique_ptr<juce::Drawable> loadEmbeddedSvg (const juce::String& fileName)
{
    const auto resource = getEmbeddedResource (fileName);

    if (! resource.isValid())
        return nullptr;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (resource.data), (int) resource.size);
    // Text whose root tag is not svg, or whose drawable cannot be built, gives null.
    const auto svg = juce::parseXMLIfTagMatches (text, "svg");
    return svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;
}
