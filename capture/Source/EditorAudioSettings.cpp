// Audio settings panel of the capture editor.
#include "EditorAudioSettings.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::showStandaloneAudioSettings() {}
void Editor::closeStandaloneAudioSettings() {}
