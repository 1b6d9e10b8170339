#include "PluginProcessor.h"

// Onset tracker: acceptance of hits and placement of their onsets.

void NewProjectAudioProcessor::resetOnsetTracker() {}
void NewProjectAudioProcessor::advanceAcceptedHitAge() {}
void NewProjectAudioProcessor::runOnsetTracker (const BlockValues&, SampleFrame&) {}
