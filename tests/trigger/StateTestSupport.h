#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Saved states built by hand, for the tests of restoring them.
namespace statetest
{
    // The state a host would save now, and a state handed to the plug-in as a host restores it.
    inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // JUCE's binary wrapper around a tree, as getStateInformation writes it.
    inline juce::MemoryBlock blockOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    inline juce::ValueTree cellTree (int col, int row, const juce::File& file)
    {
        juce::ValueTree cell ("cell");
        cell.setProperty ("col", col, nullptr);
        cell.setProperty ("row", row, nullptr);
        cell.setProperty ("enabled", true, nullptr);
        cell.setProperty ("source", 3, nullptr);
        cell.setProperty ("path", file.getFullPathName(), nullptr);
        return cell;
    }

    // A state of one slot holding the given cells in its manual matrix.
    inline juce::ValueTree manualSlotState (int slot, const std::vector<juce::ValueTree>& cells)
    {
        juce::ValueTree root ("PARAMETERS");
        juce::ValueTree matrix ("matrixState");
        matrix.setProperty ("activeSlot", slot, nullptr);
        juce::ValueTree slotTree ("slot");
        slotTree.setProperty ("index", slot, nullptr);
        slotTree.setProperty ("mode", 1, nullptr);
        juce::ValueTree state ("state");
        state.setProperty ("name", "manual", nullptr);
        for (const auto& cell : cells)
            state.appendChild (cell, nullptr);
        slotTree.appendChild (state, nullptr);
        matrix.appendChild (slotTree, nullptr);
        root.appendChild (matrix, nullptr);
        return root;
    }
}
