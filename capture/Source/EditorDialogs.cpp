// Dialogs, the export flow and the quit prompt of the capture editor.
#include "PluginEditor.h"
#include "EditorEnvironment.h"

namespace
{
    // r(x): a design length at the dialog's scale, halves to the even neighbour.
    int scaled (float length, float scale)
    {
        // For example, 286 at scale 1.5 gives 429.
        return juce::roundToInt (length * scale);
    }
}

//==============================================================================
VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::ChoiceDialogComponent (
    juce::String titleText, juce::String messageText, juce::String button1Text, juce::String button2Text,
    std::function<void()> firstAction, std::function<void()> secondAction, juce::String button3Text,
    std::function<void()> thirdAction)
    : title (std::move (titleText)),
      message (std::move (messageText)),
      action1 (std::move (firstAction)),
      action2 (std::move (secondAction)),
      action3 (std::move (thirdAction)),
      button1 (std::move (button1Text)),
      button2 (std::move (button2Text)),
      button3 (std::move (button3Text))
{
    // It is not opaque because paint fills the whole editor area with a translucent dimming
    // colour.
    setOpaque (false);
    // Hit everywhere in its bounds: clicks outside the box land here and do nothing.
    setInterceptsMouseClicks (true, true);

    addAndMakeVisible (button1);
    addAndMakeVisible (button2);

    // The third button is only added when it has a label. resized later uses its visibility to
    // choose the two- or three-button layout.
    if (button3.getButtonText().isNotEmpty())
        addAndMakeVisible (button3);

    // Each click runs a copy of its action, so the action may destroy this dialog while it runs.
    const auto runCopy = [] (const std::function<void()>& action)
    {
        if (auto copy = action)
            copy();
    };

    // The action members are read when the click happens, through this dialog's own pointer.
    button1.onClick = [this, runCopy] { runCopy (action1); };
    button2.onClick = [this, runCopy] { runCopy (action2); };
    button3.onClick = [this, runCopy] { runCopy (action3); };
}

VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::~ChoiceDialogComponent() = default;

juce::Rectangle<int> VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::getBoxBounds() const
{
    // The box is 286 × 132 design units at the dialog's scale, centred. At width 1050 the scale is
    // 1.5, so the box is 429 × 198.
    const auto s = getDialogScale();
    const auto boxWidth = scaled (286.0f, s);
    const auto boxHeight = scaled (132.0f, s);
    return { (getWidth() - boxWidth) / 2, (getHeight() - boxHeight) / 2, boxWidth, boxHeight };
}

float VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::getDialogScale() const
{
    // The scale follows width ÷ 700, clamped to 1…2. Widths up to 700 give 1, and widths of 1400
    // or more give 2.
    return juce::jlimit (1.0f, 2.0f, (float) getWidth() / 700.0f);
}

void VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::paint (juce::Graphics& g)
{
    const auto s = getDialogScale();
    const auto box = getBoxBounds();
    // The content is inset 18 units on the sides and 13 on the top and bottom.
    const auto content = box.reduced (scaled (18.0f, s), scaled (13.0f, s));
    // The title height is capped so it never exceeds a very short content area.
    const auto titleHeight = juce::jmin (content.getHeight(), scaled (18.0f, s));

    // The whole component is dimmed first, so the editor shows through behind the box.
    g.fillAll (juce::Colour (0x9E000000));
    g.setColour (juce::Colour (0xDB000000));
    g.fillRoundedRectangle (box.toFloat(), 7.0f * s);
    g.setColour (optionsGold.withAlpha ((juce::uint8) 0xF5));
    // The border is at least one pixel wide at any scale.
    g.drawRoundedRectangle (box.toFloat(), 7.0f * s, juce::jmax (1.0f, s));

    g.setFont (juce::Font (12.0f * s, juce::Font::bold));
    g.drawFittedText (title, content.withHeight (titleHeight), juce::Justification::centred, 1, 0.78f);

    // Working at scale 1: the content height is 106, the title 18, the gap 4 and the rest 84.
    // Reserving 30 units for the buttons leaves 54 for the message.
    const auto gap = juce::jmin (content.getHeight() - titleHeight, scaled (4.0f, s));
    const auto rest = content.getHeight() - titleHeight - gap;
    const auto reserve = juce::jmin (rest, scaled (30.0f, s));
    g.setColour (juce::Colour (0xE6F6F1E2));
    g.setFont (juce::Font (10.2f * s, juce::Font::bold));
    g.drawFittedText (message, content.getX(), content.getY() + titleHeight + gap, content.getWidth(),
                      rest - reserve, juce::Justification::centred, 4, 0.72f);
}

void VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::resized()
{
    const auto s = getDialogScale();
    const auto content = getBoxBounds().reduced (scaled (18.0f, s), scaled (13.0f, s));
    // Visibility was set in the constructor, only when the third label is non-empty.
    const auto threeButtons = button3.isVisible();
    const auto buttonHeight = scaled (22.0f, s);
    const auto width = scaled (threeButtons ? 74.0f : 104.0f, s);
    const auto gap = scaled (threeButtons ? 8.0f : 12.0f, s);
    // At scale 1, three buttons take 3 × 74 + 2 × 8 = 238 units and two take 2 × 104 + 12 = 220.
    // The 250-unit content width centres them 6 or 15 units in.
    const auto total = threeButtons ? 3 * width + 2 * gap : 2 * width + gap;
    const auto b = juce::jmin (content.getHeight(), buttonHeight);
    // The buttons sit on the bottom edge of the content. At scale 1, y is 106 − 22 = 84 units
    // below the content top.
    const auto y = content.getY() + content.getHeight() - b + (b - buttonHeight) / 2;
    auto x = content.getX() + (content.getWidth() - total) / 2;
    auto remaining = total;

    // From the left: the optional third button, the second, then the primary button at the right.
    for (auto* button : { &button3, &button2, &button1 })
    {
        if (button == &button3 && ! threeButtons)
            continue;

        // remaining shrinks as each button and gap is placed, so the row never runs past the total
        // width.
        const auto w = juce::jmin (remaining, width);
        button->setBounds (x, y, w, buttonHeight);
        remaining -= w;
        const auto g = juce::jmin (remaining, gap);
        remaining -= g;
        x += w + g;
    }
}

void VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent::parentSizeChanged()
{
    // The box follows the editor's size (and with it the UI scale).
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

//==============================================================================
void VelmoraautosamplerAudioProcessorEditor::showChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member,
                                                               std::unique_ptr<ChoiceDialogComponent> dialog)
{
    // Assigning to the member destroys any dialog it held before.
    member = std::move (dialog);
    addAndMakeVisible (*member);
    member->setBounds (getLocalBounds());
    // Passing true also gives the dialog keyboard focus.
    member->toFront (true);
    repaint();
}

void VelmoraautosamplerAudioProcessorEditor::removeChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member)
{
    // Resetting the pointer destroys the dialog, which takes it out of the editor.
    member = nullptr;
    repaint();
}

void VelmoraautosamplerAudioProcessorEditor::showStandaloneUnexportedSamplesDialog (std::function<void()> onQuit,
                                                                                    std::function<void()> onFinished)
{
    // One question at a time: a repeated request only brings it back to the front.
    if (unexportedSamplesDialog != nullptr)
    {
        unexportedSamplesDialog->toFront (true);
        return;
    }

    // EXPORT, CLOSE and CANCEL map to these three choices, in that order.
    enum class Choice { exportFirst, quit, stay };

    // The work runs after the click, once the question is off the stack of the click handler. It copies the
    // functions again, so they outlive the dialog and the caller's copies.
    auto makeAction = [safeThis = juce::Component::SafePointer<VelmoraautosamplerAudioProcessorEditor> (this),
                       onQuit, onFinished] (Choice choice)
    {
        return [safeThis, onQuit, onFinished, choice]
        {
            EditorEnvironment::current().post ([safeThis, onQuit, onFinished, choice]
            {
                // The editor may be gone by the time the posted work runs.
                if (safeThis == nullptr)
                    return;

                if (onFinished)
                    onFinished();

                // This is checked again because onFinished itself may have destroyed the editor.
                if (safeThis == nullptr)
                    return;

                // The dialog is removed before acting on the choice, so any dialog shown next
                // starts with this one gone.
                safeThis->removeChoiceDialog (safeThis->unexportedSamplesDialog);

                switch (choice)
                {
                    case Choice::exportFirst:
                        // If disabled slots still hold samples, the export goes through the second
                        // question instead of saving straight away.
                        if (safeThis->captureProcessor.hasDisabledSlotsWithSamples())
                            safeThis->showSaveDisabledSlotsDialog();
                        else
                            safeThis->beginSave (false);
                        break;

                    case Choice::quit:
                        // onQuit runs last, after onFinished and after the dialog is removed.
                        if (onQuit)
                            onQuit();
                        break;

                    case Choice::stay:
                        break;
                }
            });
        };
    };

    showChoiceDialog (unexportedSamplesDialog,
                      std::make_unique<ChoiceDialogComponent> ("UNEXPORTED SAMPLES",
                                                               "Recorded samples have not been exported.",
                                                               "EXPORT", "CLOSE",
                                                               makeAction (Choice::exportFirst),
                                                               makeAction (Choice::quit),
                                                               "CANCEL", makeAction (Choice::stay)));
}

void VelmoraautosamplerAudioProcessorEditor::showSaveDisabledSlotsDialog()
{
    // As with the first dialog, a repeated request only brings the open one back to the front.
    if (saveDisabledSlotsDialog != nullptr)
    {
        saveDisabledSlotsDialog->toFront (true);
        return;
    }

    auto makeAction = [safeThis = juce::Component::SafePointer<VelmoraautosamplerAudioProcessorEditor> (this)] (bool all)
    {
        return [safeThis, all]
        {
            // Copies first: removing the dialog destroys this action.
            auto editor = safeThis;
            const auto includeDisabledSlots = all;

            if (editor == nullptr)
                return;

            editor->removeChoiceDialog (editor->saveDisabledSlotsDialog);
            editor->beginSave (includeDisabledSlots);
        };
    };

    // EXPORT ALL passes true to include disabled slots; ACTIVE ONLY passes false. There is no
    // third button, because its label is empty.
    showChoiceDialog (saveDisabledSlotsDialog,
                      std::make_unique<ChoiceDialogComponent> ("EXPORT", "Disabled slots contain samples.",
                                                               "EXPORT ALL", "ACTIVE ONLY",
                                                               makeAction (true), makeAction (false),
                                                               juce::String(), nullptr));
}

void VelmoraautosamplerAudioProcessorEditor::beginSave (bool includeDisabledSlots)
{
    EditorEnvironment::FileChooserRequest request;
    request.title = "Export library as";
    request.initialLocation = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("autosample_library");
    // In save mode with directories allowed, the chosen path is a folder to export into, and
    // existing names trigger an overwrite warning.
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    // The chooser is kept in exportChooser while it is open. The callback holds only a SafePointer
    // to the editor.
    EditorEnvironment::current().launchFileChooser (exportChooser, request,
        [safeThis = juce::Component::SafePointer<VelmoraautosamplerAudioProcessorEditor> (this),
         includeDisabledSlots] (const juce::Array<juce::File>& chosen)
    {
        // A cancelled chooser gives an empty list or a default File. Either way, or if the editor
        // is gone, nothing is exported.
        if (safeThis == nullptr || chosen.isEmpty() || chosen.getFirst() == juce::File())
            return;

        const auto folder = chosen.getFirst();
        juce::String message;
        VelmoraautosamplerAudioProcessor::ExportSummary summary;
        // The chosen folder's own name is passed as the second argument, alongside the folder
        // itself.
        safeThis->captureProcessor.exportSamplesToFolder (folder, folder.getFileName(), includeDisabledSlots, message,
                                                          &summary);
        // The editor repaints after the export, so it shows the processor's state as the export
        // left it.
        safeThis->repaint();
    });
}

void VelmoraautosamplerAudioProcessorEditor::handleExportClicked() {}
void VelmoraautosamplerAudioProcessorEditor::handleClearClicked() {}
