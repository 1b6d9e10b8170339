// Layout and UI scale of the capture editor.
#include "PluginEditor.h"
#include "editor/EditorAudioSettings.h"
#include "EditorEnvironment.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;

float Editor::scaleForPreset (int preset) noexcept
{
    // Preset 1 → 1.5, 2 → 2.0, and any other value, including out-of-range ones, → 1.0.
    return preset == 1 ? 1.5f : (preset == 2 ? 2.0f : 1.0f);
}

// Left and top are floored and right and bottom are ceiled, so the scaled rectangle covers every
// pixel the logical one touches. At 1.5, {7, 76, 68, 35} becomes left 10, top 114, right
// ceil(112.5) = 113, bottom ceil(166.5) = 167, so {10, 114, 103, 53}.
juce::Rectangle<int> Editor::toScaled (juce::Rectangle<int> logical) const noexcept
{
    const auto s = scaleForPreset (appliedUiScalePreset);
    const auto left = (int) std::floor ((float) logical.getX() * s);
    const auto top = (int) std::floor ((float) logical.getY() * s);
    return { left, top, (int) std::ceil ((float) logical.getRight() * s) - left,
             (int) std::ceil ((float) logical.getBottom() * s) - top };
}

// Mouse positions are brought into logical units so they can be tested against the stored
// ...Bounds fields, which are never scaled.
juce::Point<float> Editor::toLogical (juce::Point<float> editorPoint) const noexcept
{
    return editorPoint / scaleForPreset (appliedUiScalePreset);
}

void Editor::repaintLogical (juce::Rectangle<int> logical)
{
    // Logical areas that were expanded for repaint can run past the editor's edge, so they are
    // clipped first; nothing is repainted when nothing is left.
    const auto area = toScaled (logical).getIntersection (getLocalBounds());

    if (! area.isEmpty())
        repaint (area);
}

// Every ...Bounds field stays in logical units on a fixed design. Only child components get pixel
// bounds, through toScaled, so this must run again after each scale change.
void Editor::resized()
{
    // Fixed areas in logical pixels: the body, the logo, the display and its learn button.
    bodyBounds = { 0, 69, 700, 205 };
    logoBounds = { 24, 12, 144, 43 };
    displayBounds = { 251, 11, 217, 48 };
    learnButtonBounds = { 335, 45, 48, 10 };

    // Overlays and dialogs cover the whole editor.
    aboutOverlay.setBounds (getLocalBounds());
    // Raised without taking focus, so that it lies above the other children.
    aboutOverlay.toFront (false);
    messageBoxAnchor.setBounds (getLocalBounds());

    // A dialog pointer is null while that dialog is not shown, and a null one is skipped.
    for (auto* dialog : { clearDialog.get(), saveDisabledSlotsDialog.get(), overwriteQuestion.get(), exportCompleteDialog.get(),
                          exportRunningNotice.get(), unexportedSamplesDialog.get(), presetConfirmDialog.get(),
                          presetFallbackDialog.get() })
        if (dialog != nullptr)
            dialog->setBounds (getLocalBounds());

    if (presetNameDialog != nullptr)
        presetNameDialog->setBounds (getLocalBounds());

    // Header buttons: export moves left while settings shows; the preset button sits in the footer.
    if (settingsButton.isVisible())
    {
        settingsButton.setBounds (toScaled ({ 612, 23, 64, 28 }));
        exportButton.setBounds (toScaled ({ 540, 23, 64, 28 }));
    }
    else
    {
        exportButton.setBounds (toScaled ({ 612, 23, 64, 28 }));
    }

    if (presetButton.isVisible())
        presetButton.setBounds (toScaled ({ 275, 283, 150, 14 }));

    noAudioLineBounds = { 10, 282, 256, 16 };

    // Footer help and scale buttons.
    helpButtonBounds = { 661, 283, 14, 14 };
    uiScaleButtonBounds = { 679, 283, 14, 14 };
    // The logical rectangles are kept as fields because hit tests and hints use them; the buttons
    // get their scaled copies.
    helpButton.setBounds (toScaled (helpButtonBounds));
    uiScaleButton.setBounds (toScaled (uiScaleButtonBounds));

    // Left column: listen, clear and the three steppers.
    listenButton.setBounds (toScaled ({ 7, 76, 68, 35 }));
    clearButton.setBounds (toScaled ({ 7, 115, 68, 35 }));
    retriggerStepperBounds = { 7, 154, 68, 35 };
    velocityStepperBounds = { 7, 193, 68, 35 };
    roundRobinStepperBounds = { 7, 232, 68, 35 };

    // Each stepper's slider and label share the same area, so the label lies over its slider.
    for (auto [slider, label, area] : { std::make_tuple (&velocitySlider, &velocityLabel, velocityStepperBounds),
                                        std::make_tuple (&roundRobinSlider, &roundRobinLabel, roundRobinStepperBounds),
                                        std::make_tuple (&retriggerSlider, &retriggerLabel, retriggerStepperBounds) })
    {
        slider->setBounds (toScaled (area));
        label->setBounds (toScaled (area));
    }

    // The status label is never shown, so it takes no room.
    statusLabel.setBounds ({});

    // Slot rows and their meters, then the matrix.
    for (int i = 0; i < numSlots; ++i)
    {
        // Rows are 39 logical pixels apart: slot 0 starts at y 76, slot 1 at 115, slot 2 at 154,
        // level with the left-column controls.
        const auto row = 39 * i;
        slotRowBounds[(size_t) i] = { 79, 76 + row, 62, 35 };
        slotNameBounds[(size_t) i] = { 82, 89 + row, 52, 9 };
        leadStarBounds[(size_t) i] = { 96, 79 + row, 8, 8 };
        soloButtonBounds[(size_t) i] = { 118, 79 + row, 8, 8 };
        muteButtonBounds[(size_t) i] = { 128, 79 + row, 8, 8 };
        slotGainBounds[(size_t) i] = { 96, 100 + row, 40, 8 };
        // Every slot gets the same meter rectangle: one column to the right of the rows.
        slotMeterBounds[(size_t) i] = { 145, 76, 10, 191 };
    }

    matrixBounds = { 161, 76, 529, 191 };

    // An open slot-name editor follows its row.
    if (slotNameEditIndex >= 0)
        beginSlotNameEdit (slotNameEditIndex);

    // The audio settings panel covers everything, dialogs included.
    if (audioSettingsPanel != nullptr)
    {
        // Placed last and raised, so it stays above the overlays and dialogs set earlier.
        audioSettingsPanel->setBounds (getLocalBounds());
        audioSettingsPanel->toFront (false);
    }
}

void Editor::applyUiScalePreset (UiScalePreset preset, bool persist)
{
    // Stored before setSize, so the resized() that setSize triggers computes toScaled with the new
    // factor.
    appliedUiScalePreset = preset;

    if (persist)
        captureProcessor.uiScalePreset = preset == scale100 ? 0 : (preset == scale150 ? 1 : 2);

    uiScaleButton.setButtonText ({});

    const auto s = scaleForPreset (preset);

    for (auto* button : { &listenButton, &clearButton, &exportButton, &helpButton, &uiScaleButton, &settingsButton, &presetButton })
    {
        // The look reads this property to scale button corners when a control asks for it. The
        // repaint picks up the change even when setSize leaves the size unchanged and resized()
        // does not run.
        button->getProperties().set ("uiScale", (double) s);
        button->repaint();
    }

    // JUCE calls resized() only when the size actually changes, so applying the current preset
    // again does not lay out anew.
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

juce::PopupMenu Editor::createUiScaleMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&headerLookAndFeel);
    // Item ids start at 1 because a popup result of 0 means it was dismissed.
    menu.addItem (1, "100%", true, appliedUiScalePreset == scale100);
    menu.addItem (2, "150%", true, appliedUiScalePreset == scale150);
    menu.addItem (3, "200%", true, appliedUiScalePreset == scale200);
    return menu;
}

void Editor::showUiScaleMenu()
{
    // Items grow with the scale: 22, 33 or 44 high and at least 72, 108 or 144 wide.
    const auto s = scaleForPreset (appliedUiScalePreset);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&uiScaleButton)
                             .withStandardItemHeight (juce::roundToInt (22.0f * s))
                             .withMinimumWidth (juce::roundToInt (72.0f * s));

    // The callback can come after the editor is gone, so it holds a SafePointer and does nothing
    // once that is null. A dismissed menu (result 0) also changes nothing.
    EditorEnvironment::current().showPopupMenu (createUiScaleMenu(), options,
                                                [safeThis = juce::Component::SafePointer<Editor> (this)] (int result)
    {
        if (safeThis == nullptr || result == 0)
            return;

        // Any id other than 1 or 2 is taken as 200%, and the choice is persisted.
        safeThis->applyUiScalePreset (result == 1 ? scale100 : (result == 2 ? scale150 : scale200), true);
    });
}
