// Scope history and columns of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

void Editor::ensureScopeColumnBuffers (int) {}
void Editor::addScopeFrame (const NewProjectAudioProcessor::ScopeFrame&, float) {}
void Editor::pushScopeColumn (float, std::uint8_t, float, float, float, float) {}
