#pragma once

class NewProjectAudioProcessorEditor;

// The UI-scale chooser's native panel. Linux has no native panel of this kind: show() puts none up, so the
// chooser falls back to its callout box. The editor owns one (created on first use) and tears it down first
// thing in its destructor, without any call back into the dying editor.
struct NativeUiScalePopup
{
    explicit NativeUiScalePopup (NewProjectAudioProcessorEditor& owner) : editor (&owner) {}
    ~NativeUiScalePopup();

    // True when a native panel is on screen after the call; false when none could be put up (then nothing exists).
    bool show();
    // Closes a panel that is up, then tells the editor that the chooser is closed.
    void dismiss();
    // Closes a panel that is up without telling the editor (its destruction).
    void tearDown();

    bool isShowing() const noexcept { return false; }

    NewProjectAudioProcessorEditor* editor;
};
