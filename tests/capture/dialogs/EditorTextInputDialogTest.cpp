/*
 * Tests the text input dialog built over the plugin editor: how its box, field and buttons scale
 * with the editor's size, the field's settings and colours, how Return, Escape, OK and Cancel
 * reach the handlers, how presses outside the box cancel, and what its paint draws. Each test
 * builds a DialogRig. The rig owns the processor, the editor built on it and the dialog, and it
 * records every accepted text and counts cancels. A test checks handler calls by reading those two
 * fields after driving the dialog.
 */
#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using TextDialog = Editor::TextInputDialogComponent;

namespace
{
    // A name dialog over an editor of `width` x `height` that records what it hands on.
    struct DialogRig
    {
        // The defaults match the editor at 100 % (700 x 304). The dialog is made in a lambda that
        // is called at once, so its handlers can capture this. Members initialise in declaration
        // order, so processor and editor exist before the dialog is built on the editor.
        explicit DialogRig (int width = 700, int height = 304, const juce::String& initialText = "Room Kit")
            : editor (processor),
              dialog ([this, initialText]
              {
                  return std::make_unique<TextDialog> (editor, "SAVE PRESET", "Save current parameters.", initialText,
                                                       [this] (juce::String text) { accepted.add (text); },
                                                       [this] { ++cancels; });
              }())
        {
            // The box is centred in these bounds. For example, 308 x 128 in 700 x 304 gives x =
            // (700 - 308) / 2 = 196 and y = (304 - 128) / 2 = 88.
            dialog->setBounds (0, 0, width, height);
        }

        VelmoraautosamplerAudioProcessor processor;
        Editor editor;
        std::unique_ptr<TextDialog> dialog;
        // Every text handed to the accept handler, in order, so tests can check both how many
        // accepts happened and the exact strings.
        juce::StringArray accepted;
        int cancels = 0;
    };
}

TEST (TextInputDialog, PartsFollowTheScale)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> box, field, cancel, ok;
        int messageGap;
    };

    // Box 308 x 128 centred; content inset 18, 13; field at cy + 48; buttons 82 + 10 + 82 at the content's bottom.
    const Case cases[] {
        { 700, 304, { 196, 88, 308, 128 }, { 214, 149, 272, 23 }, { 263, 181, 82, 22 }, { 355, 181, 82, 22 }, 3 },
        // s = 1.5: insets 27 and 20, field 34 high (34.5 to the even 34), gap 4 (4.5 to 4).
        { 1050, 456, { 294, 132, 462, 192 }, { 321, 224, 408, 34 }, { 394, 271, 123, 33 }, { 532, 271, 123, 33 }, 4 },
        { 1400, 608, { 392, 176, 616, 256 }, { 428, 298, 544, 46 }, { 526, 362, 164, 44 }, { 710, 362, 164, 44 }, 6 },
    };

    // Tracing the first case: the content origin is (196 + 18, 88 + 13) = (214, 101). The field
    // starts at y 101 + 48 = 149 and is 308 - 2 * 18 = 272 wide. The buttons take 82 + 10 + 82 =
    // 174, centred in 272, so cancel x = 214 + 49 = 263 and OK x = 263 + 92 = 355.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Each case builds a fresh rig, so no layout from an earlier size carries over.
        DialogRig rig (c.width, c.height);
        auto& dialog = *rig.dialog;

        EXPECT_EQ (dialog.getBoxBounds(), c.box);
        EXPECT_EQ (dialog.textEditor.getBounds(), c.field);
        EXPECT_EQ (dialog.cancelButton.getBounds(), c.cancel);
        EXPECT_EQ (dialog.okButton.getBounds(), c.ok);

        // The font and the message gap both follow the dialog's scale. The font is 11 px bold at
        // 100 %. The gap uses the choice dialog's scaledLength, which gives 3, 4 and 6 for the
        // three cases, so both dialogs round lengths the same way.
        const auto s = dialog.getDialogScale();
        EXPECT_FLOAT_EQ (dialog.textEditor.getFont().getHeight(), 11.0f * s);
        EXPECT_TRUE (dialog.textEditor.getFont().isBold());
        EXPECT_EQ (c.messageGap, Editor::ChoiceDialogComponent::scaledLength (3.0f, s));
    }

    // At scale 1: title at cy + 0, message at cy + 21, field at cy + 48, buttons at cy + 80 and 49 right of cx.
    DialogRig rig;
    // cx, cy is the content origin: the box inset by 18 across and 13 down at scale 1.
    const auto cx = rig.dialog->getBoxBounds().getX() + 18, cy = rig.dialog->getBoxBounds().getY() + 13;
    EXPECT_EQ (rig.dialog->textEditor.getY(), cy + 48);
    EXPECT_EQ (rig.dialog->cancelButton.getY(), cy + 80);
    // 49 is the offset that centres the 174 px button pair in the 272 px content width.
    EXPECT_EQ (rig.dialog->cancelButton.getX(), cx + 49);
}

TEST (TextInputDialog, FieldSettingsAndTheSharedButtonLook)
{
    DialogRig rig;
    auto& dialog = *rig.dialog;
    auto& field = dialog.textEditor;

    // The initial text passed to the constructor appears unchanged in the field.
    EXPECT_EQ (field.getText(), "Room Kit");
    EXPECT_FALSE (field.isMultiLine());
    // The field is single-line and Return adds no new line, which leaves Return free to accept the
    // dialog.
    EXPECT_FALSE (field.getReturnKeyStartsNewLine());
    EXPECT_EQ (field.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (field.getLeftIndent(), 6);
    EXPECT_EQ (field.getTopIndent(), 1);
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xB8000000));
    EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), juce::Colour (0x9ED9C186));
    EXPECT_EQ (field.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFFD9C186));
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x4CD9C186));

    EXPECT_EQ (dialog.cancelButton.getButtonText(), "CANCEL");
    EXPECT_EQ (dialog.okButton.getButtonText(), "OK");
    EXPECT_LT (dialog.cancelButton.getX(), dialog.okButton.getX());

    for (auto* button : { &dialog.cancelButton, &dialog.okButton })
    {
        // Both buttons use the dialog's own buttonLookAndFeel. They also refuse keyboard focus, so
        // clicking them does not take focus from the field.
        EXPECT_EQ (&button->getLookAndFeel(), &dialog.buttonLookAndFeel);
        EXPECT_FALSE (button->getWantsKeyboardFocus());
    }

    // The same look as the choice dialog's buttons: 10 px bold text at 100 %, 20 px at 200 %.
    EXPECT_FLOAT_EQ (dialog.buttonLookAndFeel.getTextButtonFont (dialog.okButton, dialog.okButton.getHeight()).getHeight(), 10.0f);
    // A second rig at 200 % checks that the shared button font scales with button height: 44 px
    // buttons get 20 px text.
    DialogRig large (1400, 608);
    EXPECT_EQ (large.dialog->okButton.getHeight(), 44);
    EXPECT_FLOAT_EQ (large.dialog->buttonLookAndFeel.getTextButtonFont (large.dialog->okButton, 44).getHeight(), 20.0f);

    // Any characters and any length.
    const auto longName = juce::String::repeatedString ("<Kit & \"Room\"> ", 40);
    // Markup-like characters in a 600-character string (15 characters x 40) pass through setText
    // and getText unaltered.
    field.setText (longName);
    EXPECT_EQ (field.getText(), longName);
}

TEST (TextInputDialog, ReturnAndOkAcceptTheTextAsTypedEscapeAndCancelCancel)
{
    // Spaces around the initial text let the test show that the accepted text is passed on
    // untrimmed.
    DialogRig rig (700, 304, "  Kit  ");
    auto& dialog = *rig.dialog;

    // The keys stay in the field: consumed, so JUCE passes neither on to the editor.
    // The field hands its keys on through its own message.
    EXPECT_TRUE (dialog.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Acceptance from the field arrives as a message, so the handler only runs once pending
    // messages are processed. Without this step, accepted would still be empty.
    messagequeue::runPendingMessages();
    EXPECT_EQ (rig.accepted, juce::StringArray ("  Kit  "));
    EXPECT_TRUE (dialog.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    messagequeue::runPendingMessages();
    EXPECT_EQ (rig.cancels, 1);

    // An empty field still accepts and hands on the empty string; it is not refused.
    dialog.textEditor.setText ({});
    dialog.okButton.onClick();
    EXPECT_EQ (rig.accepted, juce::StringArray ({ "  Kit  ", "" }));
    dialog.cancelButton.onClick();
    EXPECT_EQ (rig.cancels, 2);

    // Without handlers nothing happens.
    TextDialog silent (rig.editor, "T", "M", "x", {}, {});
    // Both handlers here are empty std::function objects. The test passes if accept and cancel
    // return without invoking anything.
    silent.accept();
    silent.cancel();
}

TEST (TextInputDialog, APressOutsideTheHalfOpenBoxCancels)
{
    DialogRig rig;
    auto& dialog = *rig.dialog;
    // The dialog sits at 0, 0, so box coordinates and mouse-down positions share one space.
    const auto box = dialog.getBoxBounds();

    // The box is half-open: a point is inside when getX <= x < getRight and getY <= y < getBottom,
    // after truncation. getRight() - 0.25 truncates to the last column and stays inside, while
    // getRight() and getBottom() themselves fall outside and cancel.
    struct Case { juce::Point<float> position; bool cancels; };
    const Case cases[] {
        { { 20.0f, 20.0f }, true },
        { box.getPosition().toFloat(), false },
        { { (float) box.getX() + 5.0f, (float) box.getY() + 100.0f }, false },   // beside the buttons
        { { (float) box.getRight() - 0.25f, (float) box.getY() + 4.0f }, false },  // truncated to the last column
        { { (float) box.getRight(), (float) box.getY() + 4.0f }, true },
        { { (float) box.getX() + 4.0f, (float) box.getBottom() }, true },
        { { (float) box.getX() - 1.0f, (float) box.getY() + 4.0f }, true },
    };

    for (const auto& c : cases)
    {
        // Counting against the previous total isolates each press. After all cases, no press may
        // have accepted.
        const auto before = rig.cancels;
        editortest::mouseDown (dialog, c.position);
        EXPECT_EQ (rig.cancels - before, c.cancels ? 1 : 0) << c.position.toString();
    }

    EXPECT_TRUE (rig.accepted.isEmpty());
}

TEST (TextInputDialog, PaintsTheSharedFrameAndItsTexts)
{
    DialogRig rig;
    auto& dialog = *rig.dialog;
    juce::Image image (juce::Image::ARGB, 700, 304, true);
    {
        juce::Graphics g (image);
        // The image is filled white first, so dimming shows as a drop in the red channel.
        g.fillAll (juce::Colours::white);
        dialog.paint (g);
    }

    // Outside the box: white dimmed by black at 0x9E, as in the choice dialog.
    EXPECT_NEAR (image.getPixelAt (20, 20).getRed(), 255 - 0x9E, 2);

    // The gold outline across the box's top edge; title and message drawn inside.
    const auto box = dialog.getBoxBounds();
    // This pixel sits on the box's top edge at its centre column. Gold shows as red well above
    // blue, whereas dimmed white would have equal channels.
    const auto outline = image.getPixelAt (box.getCentreX(), box.getY());
    EXPECT_GT (outline.getRed(), outline.getBlue() + 25);
    // This pixel lies inside the box away from any text; it serves as the background the text
    // bands are compared against.
    const auto inside = image.getPixelAt (box.getX() + 6, box.getY() + 60);
    // The title band (content origin, 18 high) and the message band from cy + 21 (24 high) must
    // each hold more than 20 pixels that differ from the background. That shows text was drawn in
    // both.
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { box.getX() + 18, box.getY() + 13, 272, 18 }, inside, 30), 20);
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { box.getX() + 18, box.getY() + 34, 272, 24 }, inside, 30), 20);
}
