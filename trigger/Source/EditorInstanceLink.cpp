// Instance-link list, name field, link button state and name editing of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

// One row more than the endpoint count, so an empty endpoint list still gives a single row.
int Editor::InstanceLinkListModel::getNumRows() { return 1 + (int) editor.instanceLinkEndpoints.size(); }
// Rows are neither painted nor respond to clicks.
void Editor::InstanceLinkListModel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}
void Editor::InstanceLinkListModel::listBoxItemClicked (int, const juce::MouseEvent&) {}

// The button, overlay and name-field handlers below all return without doing anything.
void Editor::handleInstanceLinkButtonClicked() {}
void Editor::updateInstanceLinkOverlayBounds() {}
void Editor::handleInstanceNameReturnKey() {}
void Editor::handleInstanceNameEscapeKey() {}
void Editor::handleInstanceNameFocusLost() {}

void Editor::refreshInstanceLinkButtonState() {}
void Editor::beginInstanceNameEdit() {}
void Editor::commitInstanceNameEdit() {}
