// The capture editor's in-window box for one line of text (a preset name).
#include "PluginEditor.h"

using TextDialog = VelmoraautosamplerAudioProcessorEditor::TextInputDialogComponent;
using ChoiceDialog = VelmoraautosamplerAudioProcessorEditor::ChoiceDialogComponent;

namespace
{
    // Uses the choice dialog's scaling, so both dialogs size their parts alike at a given scale.
    int scaledInBox (float length, float scale)
    {
        return ChoiceDialog::scaledLength (length, scale);
    }

    // The box's areas, computed by one function for both paint and resized, so the painted message
    // and the placed field agree.
    struct TextDialogAreas
    {
        juce::Rectangle<int> content, title, message, field;
    };

    // The content is the box less 18 (side) and 13 (top and bottom) scaled lengths. Each height is
    // clamped to what the content has left, so no area starts or ends below it, even in a tiny
    // box.
    TextDialogAreas textDialogAreas (juce::Rectangle<int> box, float s)
    {
        TextDialogAreas areas;
        areas.content = box.reduced (scaledInBox (18.0f, s), scaledInBox (13.0f, s));

        const auto& content = areas.content;
        const auto titleHeight = juce::jmin (content.getHeight(), scaledInBox (18.0f, s));
        // Never more than what the title leaves, so the message height below stays zero or more.
        const auto gap = juce::jmin (content.getHeight() - titleHeight, scaledInBox (3.0f, s));
        // The field sits at a fixed offset from the content's top, not under the message. With a
        // content 102 high and unscaled lengths, the title is 0–18, the message 21–45 and the
        // field 48–71.
        const auto fieldOffset = juce::jmin (content.getHeight(), scaledInBox (48.0f, s));

        areas.title = content.withHeight (titleHeight);
        areas.message = { content.getX(), content.getY() + titleHeight + gap, content.getWidth(),
                          juce::jmin (content.getHeight() - titleHeight - gap, scaledInBox (24.0f, s)) };
        areas.field = { content.getX(), content.getY() + fieldOffset, content.getWidth(),
                        juce::jmin (content.getHeight() - fieldOffset, scaledInBox (23.0f, s)) };
        return areas;
    }
}

TextDialog::TextInputDialogComponent (VelmoraautosamplerAudioProcessorEditor& owner, juce::String titleText,
                                      juce::String messageText, juce::String initialText,
                                      std::function<void (juce::String)> acceptAction,
                                      std::function<void()> cancelAction)
    : editor (owner),
      title (std::move (titleText)),
      message (std::move (messageText)),
      onAccept (std::move (acceptAction)),
      onCancel (std::move (cancelAction))
{
    setOpaque (false);
    // Above every other child of the editor, as the choice dialog: it dims all of them.
    setAlwaysOnTop (true);
    // Children get their clicks. Clicks anywhere else in the dialog's bounds stop here instead of
    // reaching the editor's controls, and mouseDown cancels on those outside the box.
    setInterceptsMouseClicks (true, true);

    // Return and Escape stay in the field: neither reaches the editor under the dialog.
    textEditor.setJustification (juce::Justification::centredLeft);
    // The initial name comes selected, so typing replaces it.
    textEditor.setSelectAllWhenFocused (true);
    textEditor.setIndents (6, 1);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setEscapeAndReturnKeysConsumed (true);

    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xB8000000));
    textEditor.setColour (juce::TextEditor::outlineColourId, optionsGold.withAlpha ((juce::uint8) 0x9E));
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, optionsGold);
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFF6F1E2));
    textEditor.setColour (juce::TextEditor::highlightColourId, optionsGold.withAlpha ((juce::uint8) 0x4C));
    textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFF6F1E2));

    // Sent without a change notification.
    textEditor.setText (initialText, false);
    textEditor.onReturnKey = [this] { accept(); };
    textEditor.onEscapeKey = [this] { cancel(); };
    addAndMakeVisible (textEditor);

    // As in the choice dialog, the buttons never take the focus: it stays in the field.
    for (auto* button : { &cancelButton, &okButton })
    {
        button->setLookAndFeel (&buttonLookAndFeel);
        button->setWantsKeyboardFocus (false);
    }

    cancelButton.onClick = [this] { cancel(); };
    okButton.onClick = [this] { accept(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (okButton);

    // Removed again in the destructor. Until then, globalFocusChanged sees every focus change on
    // the desktop.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TextDialog::~TextInputDialogComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // The buttons stop pointing at buttonLookAndFeel before the members are destroyed.
    cancelButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
}

void TextDialog::globalFocusChanged (juce::Component* focused)
{
    auto* owner = getParentComponent();

    // Focus may leave the editor freely. Only a move to another of the editor's components outside
    // this dialog is pulled back to the field, and only while the dialog shows.
    if (focused != nullptr && owner != nullptr && isShowing() && owner->isParentOf (focused) && ! isParentOf (focused))
        textEditor.grabKeyboardFocus();
}

void TextDialog::accept()
{
    // The text is passed as typed, untrimmed. The dialog does nothing else here, and the action
    // decides what follows.
    if (onAccept)
        onAccept (textEditor.getText());
}

void TextDialog::cancel()
{
    if (onCancel)
        onCancel();
}

float TextDialog::getDialogScale() const
{
    return ChoiceDialog::dialogScaleFor (getWidth());
}

juce::Rectangle<int> TextDialog::getBoxBounds() const
{
    return ChoiceDialog::centredBox (getLocalBounds(), 308.0f, 128.0f, getDialogScale());
}

void TextDialog::mouseDown (const juce::MouseEvent& e)
{
    // Truncated (JUCE's own integer position rounds); half open: the box's right and bottom edge pixels are outside.
    const auto position = e.position.toInt();

    // A press inside the box but off the field and buttons does nothing.
    if (! getBoxBounds().contains (position))
        cancel();
}

void TextDialog::paint (juce::Graphics& g)
{
    const auto s = getDialogScale();
    const auto box = getBoxBounds();
    const auto areas = textDialogAreas (box, s);

    ChoiceDialog::paintFrame (g, box, s, title, areas.title, editor.hasBoxUnder (*this));

    g.setColour (juce::Colour (0xDBF6F1E2));
    g.setFont (juce::Font (9.8f * s, juce::Font::bold));
    // At most two lines, squeezed to 78% width before the message is cut.
    g.drawFittedText (message, areas.message, juce::Justification::centred, 2, 0.78f);
}

void TextDialog::resized()
{
    const auto s = getDialogScale();
    const auto areas = textDialogAreas (getBoxBounds(), s);
    const auto& content = areas.content;

    textEditor.setBounds (areas.field);

    const auto buttonHeight = scaledInBox (22.0f, s);
    const auto width = scaledInBox (82.0f, s);
    const auto gap = scaledInBox (10.0f, s);
    const auto total = 2 * width + gap;
    const auto b = juce::jmin (content.getHeight(), buttonHeight);
    // With room, the buttons sit on the content's bottom edge. When the content is shorter than a
    // button, b is its height, and the buttons centre on it and overflow both edges. Example: a
    // content 10 high and buttons 22 high give y = top − 6.
    const auto y = content.getY() + content.getHeight() - b + (b - buttonHeight) / 2;
    // Centred: with buttons 82 wide and a gap of 10, total is 174, and a content 272 wide puts the
    // first button 49 in. A narrower content pushes x left of it.
    const auto x = content.getX() + (content.getWidth() - total) / 2;

    const auto cancelWidth = juce::jmin (total, width);
    const auto gapWidth = juce::jmin (total - cancelWidth, gap);
    const auto okWidth = juce::jmin (total - cancelWidth - gapWidth, width);
    cancelButton.setBounds (x, y, cancelWidth, buttonHeight);
    okButton.setBounds (x + cancelWidth + gapWidth, y, okWidth, buttonHeight);

    // The font of the text already there as well as of what is typed next.
    textEditor.applyFontToAllText (juce::Font (11.0f * s, juce::Font::bold), true);
}
