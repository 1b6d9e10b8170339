#pragma once

#include "RealtimeGuard.h"

#include <string>

// Which recorded calls of a guarded block are the code under test's own. A host's or a framework's code around a
// processor (plug-in wrappers, JUCE's device manager and player) locks and allocates in every block; what the
// processor's own functions do there must be clean. Found through the symbol tables of the objects on the stack.
namespace RealtimeAttribution
{
    // True when the stack of a recorded call passes through a member function of a class whose name contains
    // `className` (e.g. "NewProjectAudioProcessor"), in any object loaded in the process.
    bool passesThroughClass (const RealtimeGuard::Violation& violation, const std::string& className);

    // Reads the symbol table of the test program itself for that class ahead of time, so a check made later
    // does not stall the thread that makes it. Optional.
    void prepare (const std::string& className);
}
