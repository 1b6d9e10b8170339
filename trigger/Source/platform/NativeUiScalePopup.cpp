/*
 * show() never puts a panel up and tearDown() has nothing to close, so dismiss() reduces to
 * telling the editor that the chooser is closed.
 */
#include "platform/NativeUiScalePopup.h"
#include "PluginEditor.h"

NativeUiScalePopup::~NativeUiScalePopup()
{
    tearDown();
}

bool NativeUiScalePopup::show()
{
    return false;
}

void NativeUiScalePopup::dismiss()
{
    tearDown();
    editor->markUiScaleOverlayClosed();
}

void NativeUiScalePopup::tearDown()
{
}
