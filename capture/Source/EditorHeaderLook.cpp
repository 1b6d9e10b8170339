// Header look-and-feel of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

Editor::HeaderControlLookAndFeel::HeaderControlLookAndFeel() {}
