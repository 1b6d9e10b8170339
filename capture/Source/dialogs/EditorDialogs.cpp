// The capture editor's question box, its show and remove, and the quit prompt for unexported takes.
#include "PluginEditor.h"
#include "EditorEnvironment.h"
#include "editor/EditorAudioSettings.h"

namespace
{
    using Dialog = VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent;

    int scaled (float length, float scale)
    {
        return Dialog::scaledLength (length, scale);
    }

    // The areas inside the box, shared by painting and layout.
    struct DialogAreas
    {
        juce::Rectangle<int> content, title, message;
    };

    DialogAreas dialogAreas (juce::Rectangle<int> box, float s)
    {
        DialogAreas areas;
        areas.content = box.reduced (scaled (18.0f, s), scaled (13.0f, s));

        const auto& content = areas.content;
        const auto titleHeight = juce::jmin (content.getHeight(), scaled (18.0f, s));
        const auto gap = juce::jmin (content.getHeight() - titleHeight, scaled (4.0f, s));
        const auto rest = content.getHeight() - titleHeight - gap;
        const auto reserve = juce::jmin (rest, scaled (30.0f, s));

        areas.title = content.withHeight (titleHeight);
        areas.message = { content.getX(), content.getY() + titleHeight + gap, content.getWidth(), rest - reserve };
        return areas;
    }

    // Full strength while the button and all its parents are enabled.
    juce::Colour goldFor (const juce::Component& button, juce::uint8 enabledAlpha, juce::uint8 disabledAlpha)
    {
        return optionsGold.withAlpha (button.isEnabled() ? enabledAlpha : disabledAlpha);
    }
}

//==============================================================================
Dialog::ChoiceDialogComponent (juce::String titleText, juce::String messageText, juce::String button1Text,
                               juce::String button2Text, std::function<void()> firstAction,
                               std::function<void()> secondAction, juce::String button3Text,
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
    setOpaque (false);
    // Above every other child of the editor, whatever is brought to the front while it is open (the slot-name
    // field placed again, the About overlay, the settings panel after a new layout): it dims all of them.
    setAlwaysOnTop (true);
    // Hit everywhere in its bounds: clicks outside the box land here and do nothing.
    setInterceptsMouseClicks (true, true);

    // The dialog takes the keys (shown with the focus), so no control of the editor under it keeps them. A focused
    // JUCE button takes Return as a click, so the buttons never take the focus: Return presses the one marked.
    setWantsKeyboardFocus (true);

    for (auto* button : { &button1, &button2, &button3 })
        button->setWantsKeyboardFocus (false);

    // Return answers with the choice that changes nothing: the leftmost button (CANCEL, CLOSE, OK).
    (button3.getButtonText().isNotEmpty() ? button3 : button2).getProperties().set (returnKeyProperty, true);

    button1.setLookAndFeel (&buttonLookAndFeel);
    button2.setLookAndFeel (&buttonLookAndFeel);
    addAndMakeVisible (button1);
    addAndMakeVisible (button2);

    if (button3.getButtonText().isNotEmpty())
    {
        button3.setLookAndFeel (&buttonLookAndFeel);
        addAndMakeVisible (button3);
    }

    // Each click runs a copy of its action, so the action may destroy this dialog while it runs.
    const auto runCopy = [] (const std::function<void()>& action)
    {
        if (auto copy = action)
            copy();
    };

    button1.onClick = [this, runCopy] { runCopy (action1); };
    button2.onClick = [this, runCopy] { runCopy (action2); };
    button3.onClick = [this, runCopy] { runCopy (action3); };
}

juce::TextButton* Dialog::getReturnButton()
{
    for (auto* button : { &button3, &button2 })
        if (button->getProperties()[returnKeyProperty] && button->isVisible() && button->isEnabled())
            return button;

    return nullptr;
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        if (auto* button = getReturnButton())
            if (button->onClick != nullptr)
                button->onClick();   // may destroy this dialog

    return true;
}

Dialog::~ChoiceDialogComponent()
{
    for (auto* button : { &button1, &button2, &button3 })
        button->setLookAndFeel (nullptr);
}

float Dialog::dialogScaleFor (int width) noexcept
{
    return juce::jlimit (1.0f, 2.0f, (float) width / 700.0f);
}

// r(x): a design length at the dialog's scale, halves to the even neighbour.
int Dialog::scaledLength (float length, float scale) noexcept
{
    return juce::roundToInt (length * scale);
}

juce::Rectangle<int> Dialog::centredBox (juce::Rectangle<int> dialogBounds, float width, float height, float scale)
{
    const auto boxWidth = scaledLength (width, scale);
    const auto boxHeight = scaledLength (height, scale);
    return { (dialogBounds.getWidth() - boxWidth) / 2, (dialogBounds.getHeight() - boxHeight) / 2, boxWidth, boxHeight };
}

void Dialog::paintFrame (juce::Graphics& g, juce::Rectangle<int> box, float s, const juce::String& titleText,
                         juce::Rectangle<int> titleArea, bool overAnotherBox)
{
    const auto boxArea = box.toFloat();

    g.fillAll (juce::Colour (0x9E000000));

    // The fill below lets what is under the box show faintly: the editor, never the texts of another box.
    if (overAnotherBox)
    {
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (boxArea, 7.0f * s);
    }

    g.setColour (juce::Colour (0xDB000000));
    g.fillRoundedRectangle (boxArea, 7.0f * s);

    // JUCE's reduced keeps width and height at 0 or more.
    g.setColour (juce::Colour (0x1AF2E8D1));
    g.fillRoundedRectangle (boxArea.reduced (s), 6.0f * s);

    g.setColour (optionsGold.withAlpha ((juce::uint8) 0xF5));
    g.drawRoundedRectangle (boxArea, 7.0f * s, juce::jmax (1.0f, s));

    g.setFont (juce::Font (12.0f * s, juce::Font::bold));
    g.drawFittedText (titleText, titleArea, juce::Justification::centred, 1, 0.78f);
}

float Dialog::getDialogScale() const
{
    return dialogScaleFor (getWidth());
}

juce::Rectangle<int> Dialog::getBoxBounds() const
{
    return centredBox (getLocalBounds(), 286.0f, 132.0f, getDialogScale());
}

void Dialog::paint (juce::Graphics& g)
{
    const auto s = getDialogScale();
    const auto box = getBoxBounds();
    const auto areas = dialogAreas (box, s);

    const auto* editor = dynamic_cast<const VelmoraautosamplerAudioProcessorEditor*> (getParentComponent());
    paintFrame (g, box, s, title, areas.title, editor != nullptr && editor->hasBoxUnder (*this));

    g.setColour (juce::Colour (0xE6F6F1E2));
    g.setFont (juce::Font (10.2f * s, juce::Font::bold));
    g.drawFittedText (message, areas.message, juce::Justification::centred, 4, 0.72f);
}

void Dialog::resized()
{
    const auto s = getDialogScale();
    const auto content = dialogAreas (getBoxBounds(), s).content;
    const auto threeButtons = button3.isVisible();
    const auto buttonHeight = scaled (22.0f, s);
    const auto width = scaled (threeButtons ? 74.0f : 104.0f, s);
    const auto gap = scaled (threeButtons ? 8.0f : 12.0f, s);
    const auto total = threeButtons ? 3 * width + 2 * gap : 2 * width + gap;
    const auto b = juce::jmin (content.getHeight(), buttonHeight);
    const auto y = content.getY() + content.getHeight() - b + (b - buttonHeight) / 2;
    auto x = content.getX() + (content.getWidth() - total) / 2;
    auto remaining = total;

    // From the left: the optional third button, the second, then the primary button at the right.
    for (auto* button : { &button3, &button2, &button1 })
    {
        if (button == &button3 && ! threeButtons)
            continue;

        const auto w = juce::jmin (remaining, width);
        button->setBounds (x, y, w, buttonHeight);
        remaining -= w;
        const auto g = juce::jmin (remaining, gap);
        remaining -= g;
        x += w + g;
    }
}

//==============================================================================
void Dialog::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (juce::Colour (0x6B000000));
    g.fillRoundedRectangle (area, 4.0f);

    if (highlighted || down)
    {
        g.setColour (optionsGold.withAlpha ((juce::uint8) (down ? 0x38 : 0x1F)));
        g.fillRoundedRectangle (area, 4.0f);
    }

    g.setColour (goldFor (button, 0xEB, 0x47));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Font Dialog::ButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // 10 px at 100 %, grown with the box and its buttons: the button's parent is its dialog, as wide as the editor.
    const auto* dialog = button.getParentComponent();
    const auto s = dialogScaleFor (dialog != nullptr ? dialog->getWidth() : 0);
    return juce::Font (juce::jmin ((float) buttonHeight * 0.48f, 10.0f * s), juce::Font::bold);
}

void Dialog::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colour = goldFor (button, 0xFF, 0x57);
    auto area = juce::Rectangle<int> (4, 1, juce::jmax (0, button.getWidth() - 8), juce::jmax (0, button.getHeight() - 2));
    g.setFont (font);
    g.setColour (colour);

    // The button Return presses carries the Return sign after its text, the two centred together.
    if (button.getProperties()[returnKeyProperty])
    {
        const auto h = font.getHeight();
        const auto signWidth = 0.9f * h, gap = 0.45f * h;
        const auto textWidth = juce::jmin ((float) area.getWidth() - signWidth - gap, font.getStringWidthFloat (button.getButtonText()));
        const auto left = (float) area.getX() + ((float) area.getWidth() - textWidth - gap - signWidth) / 2.0f;
        const auto textArea = juce::Rectangle<float> (left, (float) area.getY(), textWidth, (float) area.getHeight());
        const auto sign = juce::Rectangle<float> (textArea.getRight() + gap, (float) area.getCentreY() - 0.4f * h, signWidth, 0.7f * h);

        g.drawFittedText (button.getButtonText(), textArea.getSmallestIntegerContainer(), juce::Justification::centred, 1, 0.72f);

        // ↵: down from the top right, across to the left, an arrow head there.
        juce::Path path;
        path.startNewSubPath (sign.getRight(), sign.getY());
        path.lineTo (sign.getRight(), sign.getBottom());
        path.lineTo (sign.getX(), sign.getBottom());
        const auto head = 0.28f * h;
        juce::Path arrow;
        arrow.addTriangle (sign.getX() - 0.1f * h, sign.getBottom(), sign.getX() + head, sign.getBottom() - head,
                           sign.getX() + head, sign.getBottom() + head);
        g.strokePath (path, juce::PathStrokeType (juce::jmax (1.0f, 0.12f * h)));
        g.fillPath (arrow);
        return;
    }

    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred, 1, 0.72f);
}

//==============================================================================
void VelmoraautosamplerAudioProcessorEditor::showChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member,
                                                               std::unique_ptr<ChoiceDialogComponent> dialog)
{
    member = std::move (dialog);
    addAndMakeVisible (*member);
    member->setBounds (getLocalBounds());
    member->toFront (true);
    repaint();
}

void VelmoraautosamplerAudioProcessorEditor::removeChoiceDialog (std::unique_ptr<ChoiceDialogComponent>& member)
{
    const auto hadFocus = member != nullptr && member->hasKeyboardFocus (true);
    member = nullptr;
    repaint();

    // The keys go to the box that is now in front, or to the editor (never to a control under a box).
    if (hadFocus && isShowing())
        grabKeyboardFocus();
}

bool VelmoraautosamplerAudioProcessorEditor::isOpenBox (const juce::Component& child) const
{
    return child.isVisible()
        && (dynamic_cast<const ChoiceDialogComponent*> (&child) != nullptr
            || dynamic_cast<const TextInputDialogComponent*> (&child) != nullptr || &child == audioSettingsPanel.get());
}

juce::Component* VelmoraautosamplerAudioProcessorEditor::getFrontBox()
{
    const auto& children = getChildren();

    for (int i = children.size(); --i >= 0;)
        if (isOpenBox (*children.getUnchecked (i)))
            return children.getUnchecked (i);

    return nullptr;
}

bool VelmoraautosamplerAudioProcessorEditor::hasBoxUnder (const juce::Component& box) const
{
    for (auto* child : getChildren())
    {
        if (child == &box)
            return false;

        if (isOpenBox (*child))
            return true;
    }

    return false;
}

juce::Component* VelmoraautosamplerAudioProcessorEditor::getOpenQuestion()
{
    for (auto* question : { clearDialog.get(), saveDisabledSlotsDialog.get(), overwriteQuestion.get(), exportRunningNotice.get(),
                            unexportedSamplesDialog.get(), presetConfirmDialog.get() })
        if (question != nullptr)
            return question;

    return presetNameDialog.get();
}

bool VelmoraautosamplerAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (auto* dialog = dynamic_cast<ChoiceDialogComponent*> (getFrontBox()))
        return dialog->keyPressed (key);

    // Nothing else here takes a key; the keys a clicked button would have taken stop here.
    return key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey;
}

void VelmoraautosamplerAudioProcessorEditor::focusGained (FocusChangeType)
{
    auto* box = getFrontBox();

    if (box == nullptr)
        return;

    if (auto* nameDialog = dynamic_cast<TextInputDialogComponent*> (box))
        nameDialog->textEditor.grabKeyboardFocus();
    else
        box->grabKeyboardFocus();
}

std::function<void()> VelmoraautosamplerAudioProcessorEditor::makeDialogAction (
    DialogMember member, juce::String statusWord, std::function<void (VelmoraautosamplerAudioProcessorEditor&)> work)
{
    return [safeThis = juce::Component::SafePointer<VelmoraautosamplerAudioProcessorEditor> (this), member,
            statusWord, work]
    {
        // Copies first: removing the dialog destroys this action and what it holds.
        auto editor = safeThis;
        const auto word = statusWord;
        const auto doWork = work;

        if (editor == nullptr)
            return;

        if (doWork)
            doWork (*editor);

        if (word.isEmpty())
        {
            editor->removeChoiceDialog (editor.getComponent()->*member);
            return;
        }

        editor->flashMessage = word;
        editor->removeChoiceDialog (editor.getComponent()->*member);
        editor->updateControlState();
        editor->repaint();
    };
}

std::function<void()> VelmoraautosamplerAudioProcessorEditor::makePostedDialogAction (
    DialogMember member, std::function<void (VelmoraautosamplerAudioProcessorEditor&)> work)
{
    return [safeThis = juce::Component::SafePointer<VelmoraautosamplerAudioProcessorEditor> (this), member, work]
    {
        EditorEnvironment::current().post ([safeThis, member, work]
        {
            if (safeThis == nullptr)
                return;

            safeThis->removeChoiceDialog (safeThis.getComponent()->*member);

            if (work)
                work (*safeThis);
        });
    };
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
                if (safeThis == nullptr)
                    return;

                if (onFinished)
                    onFinished();

                if (safeThis == nullptr)
                    return;

                safeThis->removeChoiceDialog (safeThis->unexportedSamplesDialog);

                switch (choice)
                {
                    case Choice::exportFirst:
                        // After a message box the quit took down and gives back (an earlier export's DISK FULL):
                        // the chooser never opens beside it.
                        EditorEnvironment::current().afterMessageBoxes ([safeThis]
                        {
                            if (safeThis == nullptr)
                                return;

                            if (safeThis->captureProcessor.hasDisabledSlotsWithSamples())
                                safeThis->showSaveDisabledSlotsDialog();
                            else
                                safeThis->beginSave (false);
                        });
                        break;

                    case Choice::quit:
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
