/*
 * Hooks for the scope ring, hit display, meter peaks and cell and browser previews; each returns
 * without doing anything, so none of these feeds reaches the editor through them.
 */
#include "PluginProcessor.h"

// Editor feeds: meters, scope frames, cell and browser previews.

void NewProjectAudioProcessor::resetScopeRing() {}
void NewProjectAudioProcessor::clearScopeHitDisplay() {}
void NewProjectAudioProcessor::dropPendingCellPreview() {}
void NewProjectAudioProcessor::startRequestedCellPreview (const BlockValues&) {}
void NewProjectAudioProcessor::loadBrowserPreviewForBlock() {}
void NewProjectAudioProcessor::releaseBrowserPreviewForBlock() {}
void NewProjectAudioProcessor::startRequestedBrowserPreview() {}
// The sample passed by reference is left unchanged, so no browser preview is mixed in.
void NewProjectAudioProcessor::addBrowserPreviewSample (StereoSample&) {}
void NewProjectAudioProcessor::accumulateScopeFrame (const BlockValues&, const SampleFrame&) {}
void NewProjectAudioProcessor::publishMeterPeaks (const BlockValues&, float, float) {}
void NewProjectAudioProcessor::recordTriggerHitDisplay (std::int64_t, const TriggerVoiceStart&, float, float) {}
