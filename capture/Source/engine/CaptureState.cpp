#include "PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdlib>

using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    const char* const stateTag = "VELMORA_AUTOSAMPLER_STATE";

    // A preset or state may come from anywhere: text that reads as a number that is not finite ("nan", "inf",
    // "1e999") counts as a missing attribute, so it takes the default instead of reaching the engine.
    bool holdsFiniteNumber (const juce::XmlElement& element, const char* name)
    {
        return element.hasAttribute (name) && std::isfinite (element.getDoubleAttribute (name));
    }

    double readDouble (const juce::XmlElement& element, const char* name, double fallback)
    {
        return holdsFiniteNumber (element, name) ? element.getDoubleAttribute (name) : fallback;
    }

    // The leading decimal digits after optional white space and sign, as JUCE reads integers, but held at the
    // ends of the int range instead of wrapping around.
    int readInt (const juce::XmlElement& element, const char* name, int fallback)
    {
        if (! holdsFiniteNumber (element, name))
            return fallback;

        const auto value = std::strtoll (element.getStringAttribute (name).toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
    }
}

juce::String Processor::defaultCaptureSlotName (int slotIndex)
{
    return "SLOT" + juce::String (slotIndex + 1);
}

bool Processor::isLegacyDefaultCaptureSlotName (const juce::String& name, int slotIndex)
{
    return name.trim().equalsIgnoreCase ("SL" + juce::String (slotIndex + 1));
}

std::unique_ptr<juce::XmlElement> Processor::createStateXml() const
{
    auto root = std::make_unique<juce::XmlElement> (stateTag);
    root->setAttribute ("columns", matrixColumns.load());
    root->setAttribute ("rows", matrixRows.load());
    root->setAttribute ("retriggerMs", retriggerMs);
    root->setAttribute ("leadSlot", requestedLeadSlot);
    root->setAttribute ("uiScalePreset", juce::jlimit (0, 2, uiScalePreset));

    auto* slots = root->createNewChildElement ("SLOTS");

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        const auto& state = captureSlots[(size_t) slot];
        auto* element = slots->createNewChildElement ("SLOT");
        element->setAttribute ("index", slot);
        element->setAttribute ("name", state.name.get());
        element->setAttribute ("enabled", state.enabled.load() ? 1 : 0);
        element->setAttribute ("solo", state.solo.load() ? 1 : 0);
        element->setAttribute ("muted", state.muted.load() ? 1 : 0);
        element->setAttribute ("stereo", state.stereo.load() ? 1 : 0);
        element->setAttribute ("input", state.input.load());
        // The double overload writes the shortest text that reads back to the same value.
        element->setAttribute ("gainDb", (double) state.gainDb.load());
        element->setAttribute ("outputGainDb", (double) state.outputGainDb.load());
        element->setAttribute ("noiseFloorDb", (double) slotNoiseFloorDb[(size_t) slot].load());
        element->setAttribute ("noiseFloorLearned", slotNoiseFloorLearned[(size_t) slot].load() ? 1 : 0);
    }

    return root;
}

void Processor::applyStateXml (const juce::XmlElement& element)
{
    if (! element.getTagName().equalsIgnoreCase (stateTag))
        return;

    matrixColumns.store (juce::jlimit (1, maxMatrixColumns, readInt (element, "columns", maxMatrixColumns)));
    matrixRows.store (juce::jlimit (1, maxMatrixRows, readInt (element, "rows", maxMatrixRows)));
    relayMatrixAfterDimensionChange();

    retriggerMs = juce::jlimit (20, 500, readInt (element, "retriggerMs", 70));
    uiScalePreset = juce::jlimit (0, 2, readInt (element, "uiScalePreset", juce::jlimit (0, 2, uiScalePreset)));

    const juce::XmlElement* slotList = nullptr;

    for (auto* child : element.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("SLOTS"))
        {
            slotList = child;
            break;
        }
    }

    if (slotList != nullptr)
    {
        for (auto* slotElement : slotList->getChildIterator())
        {
            const auto slot = readInt (*slotElement, "index", -1);

            if (slot < 0 || slot >= numCaptureSlots)
                continue;

            auto& state = captureSlots[(size_t) slot];

            auto name = slotElement->getStringAttribute ("name", defaultCaptureSlotName (slot)).trim();

            if (name.isEmpty() || isLegacyDefaultCaptureSlotName (name, slot))
                name = defaultCaptureSlotName (slot);

            state.name = name;
            state.enabled.store (slotElement->getBoolAttribute ("enabled", true));
            state.solo.store (slotElement->getBoolAttribute ("solo", false));
            state.muted.store (slotElement->getBoolAttribute ("muted", false));
            state.stereo.store (slotElement->getBoolAttribute ("stereo", false));
            // Taken as it stands: an input the device cannot deliver simply records silence. Inputs past the 16
            // device channels are kept as 16, which no device delivers either, so `input + 1` cannot overflow.
            state.input.store (juce::jmin (readInt (*slotElement, "input", slot == 0 ? 0 : -1), maxDeviceInputs));
            state.gainDb.store (0.0f);
            state.outputGainDb.store ((float) juce::jlimit (-68.0, 0.0, readDouble (*slotElement, "outputGainDb", 0.0)));

            // A floor that is not a finite number counts as absent, so the slot must be learned again.
            const auto hasFloor = holdsFiniteNumber (*slotElement, "noiseFloorDb");
            const auto floorDb = juce::jlimit (-96.0, -30.0, readDouble (*slotElement, "noiseFloorDb", -80.0));
            storeNoiseFloor (slot, (float) floorDb, slotElement->getBoolAttribute ("noiseFloorLearned", hasFloor));
        }
    }

    setLeadCaptureSlot (readInt (element, "leadSlot", 0));
    resetDetectorState();
    replenishTakeStorage();
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = createStateXml())
        xmlwriter::toBinaryState (*xml, destData);
}

std::vector<xmlreader::Element> Processor::stateSchemaElements (const juce::String& parentTag)
{
    juce::StringArray rootParents;
    if (parentTag.isNotEmpty())
        rootParents.add (parentTag);

    return {
        { stateTag, rootParents, { "columns", "rows", "retriggerMs", "leadSlot", "uiScalePreset" }, false, false, 1 },
        { "SLOTS", { stateTag }, {}, false, false, 1 },
        { "SLOT", { "SLOTS" }, { "index", "name", "enabled", "solo", "muted", "stereo", "input", "gainDb", "outputGainDb",
                                 "noiseFloorDb", "noiseFloorLearned" },
          false, false, numCaptureSlots },
    };
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    static const xmlreader::Schema schema = []
    {
        xmlreader::Schema s;
        s.kind = "Pendrel state";
        s.limits.maxBytes = 1 << 20;
        // Room for a later version's element below each of ours, and a few of them.
        s.limits.maxDepth = 4;
        s.limits.maxElements = 64;
        s.limits.maxAttributesPerElement = 16;
        s.limits.maxAttributeBytes = 64 * 1024;
        s.limits.maxDistinctNames = 64;
        s.elements = stateSchemaElements ({});
        return s;
    }();

    if (const auto xml = xmlreader::readBinaryState (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0, schema).xml)
        applyStateXml (*xml);
}
