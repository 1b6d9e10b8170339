// Matrix change snapshots and cell flashes of the plug-in editor.
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

Editor::MatrixFileSnapshot Editor::captureVisibleMatrixFiles (int) const { return {}; }
void Editor::flashChangedMatrixCells (const MatrixFileSnapshot&, int) {}
bool Editor::getLoadedMatrixVelocityStepRange (int& first, int& end) const
{
    first = 0;
    end = 0;
    return false;
}
