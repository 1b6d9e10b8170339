#include "PluginProcessor.h"

// Trigger scheduling: onset candidates, pending triggers, bleed rejection against linked instances, velocity.

void NewProjectAudioProcessor::resetPendingTriggers() {}
void NewProjectAudioProcessor::resetInstanceLinkRuntime() {}
void NewProjectAudioProcessor::prepareTriggerBlock (const BlockValues&) {}
void NewProjectAudioProcessor::dropStaleOnsetCandidates() {}
void NewProjectAudioProcessor::advanceLinkPublishCooldown() {}
void NewProjectAudioProcessor::processPendingTriggers (const BlockValues&, const SampleFrame&) {}
void NewProjectAudioProcessor::retryPendingTriggerScheduling (const BlockValues&) {}
