/*
 * Saves the parameter tree as XML wrapped in binary data. It restores that tree only when the
 * stored root tag matches the tree's type.
 */
#include "PluginProcessor.h"

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that does not parse, or that has another root tag, leaves the current parameters
    // untouched.
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
