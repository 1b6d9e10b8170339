#include "PluginProcessor.h"

// Onset detector signals: suppressor, side-chain gate, detection filters, band analysis and trigger signal.

void NewProjectAudioProcessor::resetOnsetDetector (bool) {}
void NewProjectAudioProcessor::prepareDetectorBlock (const BlockValues&) {}
void NewProjectAudioProcessor::runSustainSuppressor (const BlockValues&, SampleFrame&) {}
void NewProjectAudioProcessor::runSidechainGate (const BlockValues&, SampleFrame&) {}
void NewProjectAudioProcessor::runDetectionFilters (const BlockValues&, SampleFrame&) {}
void NewProjectAudioProcessor::computeDetectorSignals (const BlockValues&, SampleFrame&) {}
