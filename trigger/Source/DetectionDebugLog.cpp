#include "PluginProcessor.h"

void NewProjectAudioProcessor::setUpDetectionDebugLog() {}
void NewProjectAudioProcessor::closeDetectionDebugLog() {}
void NewProjectAudioProcessor::flushDetectionDebugLog() {}
