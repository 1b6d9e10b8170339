#include "EmbeddedResources.h"

#include <BinaryData.h>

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

    if (replaced != overrides().end())
        return { replaced->second->getData(), replaced->second->getSize() };

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName == BinaryData::originalFilenames[i])
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            return { data, data != nullptr && size > 0 ? (size_t) size : 0 };
        }
    }

    return {};
}

ScopedEmbeddedResourceOverride::ScopedEmbeddedResourceOverride (juce::String name, juce::MemoryBlock data)
    : fileName (std::move (name)), replacement (std::move (data))
{
    overrides()[fileName] = &replacement;
}

ScopedEmbeddedResourceOverride::~ScopedEmbeddedResourceOverride()
{
    overrides().erase (fileName);
}
