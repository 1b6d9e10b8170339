// libFuzzer target of the reader of outside XML (scripts/fuzz builds and runs it; ctest does not). The first byte
// picks a schema: one that names its elements, or one open to any element within the bounds. Whatever the reader
// accepts must survive the programs' writer and read back the same, and nothing may crash, leak or run past the bounds.
#include "XmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    xmlreader::Schema namedSchema()
    {
        xmlreader::Schema s;
        s.kind = "named";
        s.limits.maxBytes = 1 << 16;
        s.limits.maxDepth = 5;
        s.limits.maxElements = 256;
        s.limits.maxAttributesPerElement = 8;
        s.limits.maxAttributeBytes = 256;
        s.limits.maxDistinctNames = 32;
        s.elements = {
            { "L", {}, { "v" } },
            { "P", { "L" }, { "name", "id" }, false, false, 16 },
            { "S", { "P" }, { "a", "b" }, false, false, 2 },
            { "*", { "L", "P" }, {}, true, true },
        };
        return s;
    }

    xmlreader::Schema openSchema()
    {
        xmlreader::Schema s;
        s.kind = "open";
        s.limits.maxBytes = 1 << 16;
        s.limits.maxDepth = 12;
        s.limits.maxElements = 1024;
        s.limits.maxAttributesPerElement = 32;
        s.limits.maxAttributeBytes = 4096;
        s.limits.maxDistinctNames = 128;
        s.elements = { { "*", {}, {}, true, true } };
        return s;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const auto named = namedSchema();
    static const auto open = openSchema();

    if (size == 0)
        return 0;

    const auto& schema = (data[0] & 1) != 0 ? open : named;
    const auto result = xmlreader::read (data + 1, size - 1, schema);

    if ((result.xml == nullptr) == result.error.isEmpty())
        std::abort();

    if (result.xml != nullptr)
    {
        // What the programs write of it, the reader reads back the same, and the writer writes JUCE's bytes for a
        // tree that holds nothing to escape.
        const auto written = xmlwriter::toBytes (*result.xml);
        const auto again = xmlreader::read (written.getData(), written.getSize(), open);

        if (again.xml == nullptr || ! again.xml->isEquivalentTo (result.xml.get(), false))
            std::abort();

        const auto byJuce = result.xml->toString();
        if (! written.toString().contains ("&#64976;") && ! written.toString().contains ("&#64977;")
            && (byJuce.getNumBytesAsUTF8() != written.getSize() || std::memcmp (byJuce.toRawUTF8(), written.getData(), written.getSize()) != 0))
            std::abort();
    }

    return 0;
}
