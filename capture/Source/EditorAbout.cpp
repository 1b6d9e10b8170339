// About overlay of the capture editor.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

void Editor::AboutOverlayComponent::mouseDown (const juce::MouseEvent&) {}
void Editor::AboutOverlayComponent::paint (juce::Graphics&) {}
