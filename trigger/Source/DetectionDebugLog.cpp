/*
 * Setup, close, flush and record calls of the detection debug log all do nothing.
 */
#include "PluginProcessor.h"

void NewProjectAudioProcessor::setUpDetectionDebugLog() {}
void NewProjectAudioProcessor::closeDetectionDebugLog() {}
void NewProjectAudioProcessor::flushDetectionDebugLog() {}
void NewProjectAudioProcessor::pushSignalDebugRecord (const BlockValues&, const SampleFrame&) {}
