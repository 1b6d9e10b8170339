/*
 * Gives the processor a random nonzero instance-link id with no slot yet, and gives up a held slot
 * by setting its index back to -1.
 */
#include "PluginProcessor.h"

void NewProjectAudioProcessor::createInstanceLinkIdentity()
{
    std::uint64_t id = 0;
    while (id == 0)
        id = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();

    instanceLinkId.store (id);
    instanceLinkSlotIndex.store (-1);
}

void NewProjectAudioProcessor::releaseInstanceLinkSlot()
{
    instanceLinkSlotIndex.store (-1);
}
