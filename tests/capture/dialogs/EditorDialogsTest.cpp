#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Dialog = Editor::ChoiceDialogComponent;

namespace
{
    std::unique_ptr<Dialog> makeDialog (int buttons, std::function<void()> action = {})
    {
        return std::make_unique<Dialog> ("TITLE", "Message", "ONE", "TWO", action, action,
                                         buttons == 3 ? "THREE" : "", buttons == 3 ? action : nullptr);
    }

    // The red channel of a pixel: the gold's red (0xD9) times the alpha it was drawn with, over opaque black.
    int redAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getRed();
    }

    int brightestRed (const juce::Image& image, juce::Rectangle<int> area)
    {
        int brightest = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = juce::jmax (brightest, redAt (image, x, y));

        return brightest;
    }

    int goldRed (int alpha) { return juce::roundToInt (0xD9 * alpha / 255.0); }

    // A button painted by itself over opaque black.
    juce::Image paintOverBlack (juce::Button& button)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        button.paintEntireComponent (g, false);
        return image;
    }
}

TEST (ChoiceDialog, ButtonRowsAndInsetsFollowTheScale)
{
    struct Case
    {
        int width, height, buttons;
        juce::Rectangle<int> box, button1, button2, button3;
    };

    const Case cases[] {
        // s = 1: 104 + 12 + 104 centred in the 250-pixel content width, the primary button on the right.
        { 700, 304, 2, { 207, 86, 286, 132 }, { 356, 183, 104, 22 }, { 240, 183, 104, 22 }, {} },
        // s = 1: 74 + 8 + 74 + 8 + 74, the third button leftmost.
        { 700, 304, 3, { 207, 86, 286, 132 }, { 395, 183, 74, 22 }, { 313, 183, 74, 22 }, { 231, 183, 74, 22 } },
        // s = 1.5: the vertical inset is 20 (19.5 goes to the even neighbour), the buttons 33 high.
        { 1050, 456, 2, { 310, 129, 429, 198 }, { 533, 274, 156, 33 }, { 359, 274, 156, 33 }, {} },
        { 1400, 608, 3, { 414, 172, 572, 264 }, { 790, 366, 148, 44 }, { 626, 366, 148, 44 }, { 462, 366, 148, 44 } },
        // Narrower than 700 draws at 1, wider than 1400 at 2.
        { 600, 304, 2, { 157, 86, 286, 132 }, { 306, 183, 104, 22 }, { 190, 183, 104, 22 }, {} },
        { 1600, 700, 2, { 514, 218, 572, 264 }, { 812, 412, 208, 44 }, { 580, 412, 208, 44 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", " + juce::String (c.buttons));
        auto dialog = makeDialog (c.buttons);
        dialog->setBounds (0, 0, c.width, c.height);

        EXPECT_EQ (dialog->getBoxBounds(), c.box);
        EXPECT_EQ (dialog->button1.getBounds(), c.button1);
        EXPECT_EQ (dialog->button2.getBounds(), c.button2);
        EXPECT_EQ (dialog->button3.getBounds(), c.button3);
        EXPECT_EQ (dialog->button3.isVisible(), c.buttons == 3);
        EXPECT_EQ (dialog->button3.getParentComponent() != nullptr, c.buttons == 3);
    }
}

TEST (ChoiceDialog, OneScaleFromTheWidth)
{
    struct Case { int width; float scale; };
    const Case cases[] { { 300, 1.0f }, { 699, 1.0f }, { 700, 1.0f }, { 1050, 1.5f }, { 1400, 2.0f }, { 2000, 2.0f } };

    for (const auto& c : cases)
    {
        auto dialog = makeDialog (2);
        dialog->setBounds (0, 0, c.width, 400);
        EXPECT_FLOAT_EQ (dialog->getDialogScale(), c.scale) << c.width;
    }
}

// The labels grow with the box and its buttons: 10 px at 100 %, 15 at 150 %, 20 at 200 % (drawn at 10 px at every
// scale, they stood small in buttons twice their height). A button too low for its label keeps it inside.
TEST (ChoiceDialog, ButtonTextGrowsWithTheScale)
{
    struct Case { int dialogWidth; int buttonHeight; float fontHeight; };
    const Case cases[] { { 700, 22, 10.0f }, { 1050, 33, 15.0f }, { 1400, 44, 20.0f }, { 2000, 44, 20.0f },
                         { 700, 15, 7.2f }, { 1400, 30, 14.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dialogWidth) + ", " + juce::String (c.buttonHeight));
        auto dialog = makeDialog (3);
        dialog->setBounds (0, 0, c.dialogWidth, 600);

        for (auto* button : { &dialog->button1, &dialog->button2, &dialog->button3 })
            EXPECT_FLOAT_EQ (dialog->buttonLookAndFeel.getTextButtonFont (*button, c.buttonHeight).getHeight(), c.fontHeight);

        EXPECT_TRUE (dialog->buttonLookAndFeel.getTextButtonFont (dialog->button1, c.buttonHeight).isBold());
    }

    // Painted: the label of a button at 200 % stands twice as tall as at 100 %.
    const auto inkHeight = [] (int width)
    {
        auto dialog = makeDialog (2);
        dialog->setBounds (0, 0, width, width * 304 / 700);
        const auto image = paintOverBlack (dialog->button1);
        int top = image.getHeight(), bottom = -1;

        // The label's ink: brighter than the button's faint fill, inside its outline.
        for (int y = 3; y < image.getHeight() - 3; ++y)
            for (int x = 3; x < image.getWidth() - 3; ++x)
                if (redAt (image, x, y) > 0x80)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return bottom - top + 1;
    };

    const auto at100 = inkHeight (700), at200 = inkHeight (1400);
    EXPECT_GE (at100, 6);
    EXPECT_NEAR ((double) at200, 2.0 * at100, 2.0) << at100 << " px at 100 %";
}

TEST (ChoiceDialog, ButtonsWearTheDialogLookUntilItGoes)
{
    auto dialog = makeDialog (3);

    for (auto* button : { &dialog->button1, &dialog->button2, &dialog->button3 })
        EXPECT_EQ (&button->getLookAndFeel(), &dialog->buttonLookAndFeel);

    // A two-button dialog leaves its hidden third button alone.
    auto twoButtons = makeDialog (2);
    EXPECT_NE (&twoButtons->button3.getLookAndFeel(), &twoButtons->buttonLookAndFeel);
}

TEST (ChoiceDialog, ButtonsInADisabledParentDrawDimmed)
{
    struct Case { bool enabled; int outlineAlpha; int textAlpha; };
    const Case cases[] { { true, 0xEB, 0xFF }, { false, 0x47, 0x57 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.enabled ? "enabled" : "disabled parent");
        juce::Component parent;
        auto dialog = makeDialog (2);
        parent.addAndMakeVisible (*dialog);
        parent.setBounds (0, 0, 700, 304);
        dialog->setBounds (parent.getLocalBounds());
        parent.setEnabled (c.enabled);

        // The button itself stays enabled: only its parent's state dims it.
        ASSERT_TRUE (dialog->button1.isEnabled() == c.enabled);
        const auto image = paintOverBlack (dialog->button1);

        // The outline runs along the top edge (a 1-pixel line on the half-pixel inset); the text sits in the middle.
        EXPECT_NEAR (redAt (image, image.getWidth() / 2, 0), goldRed (c.outlineAlpha), 3);
        EXPECT_NEAR (brightestRed (image, image.getBounds().reduced (6, 4)), goldRed (c.textAlpha), 3);
    }
}

TEST (ChoiceDialog, HoverAndPressFillTheButtonInGold)
{
    struct Case { bool highlighted, down; int fillAlpha; };
    const Case cases[] { { false, false, 0 }, { true, false, 0x1F }, { false, true, 0x38 }, { true, true, 0x38 } };

    auto dialog = makeDialog (2);
    dialog->setBounds (0, 0, 700, 304);
    auto& button = dialog->button1;

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        dialog->buttonLookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);

        // Inside the outline only the black base and the gold fill show; the colour argument plays no part.
        EXPECT_NEAR (redAt (image, 2, image.getHeight() / 2), goldRed (c.fillAlpha), 2)
            << c.highlighted << c.down;
        EXPECT_LE (image.getPixelAt (2, image.getHeight() / 2).getGreen(), redAt (image, 2, image.getHeight() / 2));
    }
}

TEST (ChoiceDialog, PaintsTheDimmedEditorTheBoxAndItsTexts)
{
    auto dialog = makeDialog (2);
    dialog->setBounds (0, 0, 700, 304);
    juce::Image image (juce::Image::ARGB, 700, 304, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        dialog->paintEntireComponent (g, false);
    }

    // Outside the box: white under black at alpha 0x9E.
    EXPECT_NEAR (image.getPixelAt (20, 20).getRed(), 255 - 0x9E, 2);

    // Inside the box, away from the texts: the box fill and the faint inner sheen over the dimmed white.
    const auto dimmed = (255 - 0x9E) / 255.0;
    const auto boxed = dimmed * (1.0 - 0xDB / 255.0);
    const auto sheen = boxed * (1.0 - 0x1A / 255.0) + 0xF2 / 255.0 * 0x1A / 255.0;
    EXPECT_NEAR (image.getPixelAt (212, 160).getRed(), juce::roundToInt (sheen * 255.0), 2);

    // The box outline in gold (a 1-pixel line across the top edge at y 86), the title in gold, the message in
    // the light text colour.
    const auto outline = image.getPixelAt (350, 85);
    EXPECT_GT (outline.getRed(), outline.getBlue() + 25);
    EXPECT_GT (outline.getRed(), 140);
    const auto box = dialog->getBoxBounds();
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { box.getX() + 18, box.getY() + 13, 250, 18 },
                                                     image.getPixelAt (212, 160), 30), 20);
    EXPECT_GT (editortest::countPixelsDifferentFrom (image, { box.getX() + 18, box.getY() + 35, 250, 40 },
                                                     image.getPixelAt (212, 160), 30), 20);
}

TEST (ChoiceDialog, ClicksOutsideTheBoxAndKeysOtherThanReturnDoNothing)
{
    FakeEditorEnvironment environment;
    VelmoraautosamplerAudioProcessor processor;
    Editor editor (processor);
    editor.setVisible (true);

    int actions = 0;
    editor.clearDialog = makeDialog (3, [&actions] { ++actions; });
    editor.addAndMakeVisible (*editor.clearDialog);
    editor.clearDialog->setBounds (editor.getLocalBounds());
    auto& dialog = *editor.clearDialog;

    // The dimmed area and the box outside the buttons belong to the dialog, not to the editor underneath.
    for (const auto point : { juce::Point<int> (5, 5), juce::Point<int> (40, 290), juce::Point<int> (350, 110),
                              juce::Point<int> (220, 195) })
    {
        EXPECT_EQ (editor.getComponentAt (point), &dialog) << point.toString();
        editortest::click (dialog, point.toFloat());
    }

    EXPECT_EQ (editor.getComponentAt (dialog.button1.getBounds().getCentre()), &dialog.button1);

    // The dialog takes the focus from the editor's controls, no button of its own can take it, and every key
    // stops at the dialog; only Return presses anything.
    EXPECT_TRUE (dialog.getWantsKeyboardFocus());

    for (const auto key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::spaceKey),
                            juce::KeyPress ('a'), juce::KeyPress ('o') })
        EXPECT_TRUE (dialog.keyPressed (key));

    for (auto* button : { &dialog.button1, &dialog.button2, &dialog.button3 })
        EXPECT_FALSE (button->getWantsKeyboardFocus());

    environment.runPostedWork();
    EXPECT_EQ (actions, 0);
    EXPECT_NE (editor.clearDialog, nullptr);
}

// Return answers with the leftmost button, the one that leaves things as they are (CANCEL, CLOSE, OK), and that
// button carries the Return sign; a box without buttons (EXPORTING) takes Return and does nothing.
TEST (ChoiceDialog, ReturnPressesTheLeftmostButtonWhichShowsTheReturnSign)
{
    for (const int buttons : { 2, 3 })
    {
        SCOPED_TRACE (juce::String (buttons) + " buttons");
        juce::StringArray pressed;
        Dialog dialog ("T", "M", "ONE", "TWO", [&pressed] { pressed.add ("ONE"); }, [&pressed] { pressed.add ("TWO"); },
                       buttons == 3 ? "THREE" : "", [&pressed] { pressed.add ("THREE"); });
        dialog.setBounds (0, 0, 700, 304);
        auto& marked = buttons == 3 ? dialog.button3 : dialog.button2;

        EXPECT_EQ (dialog.getReturnButton(), &marked);

        for (auto* button : { &dialog.button1, &dialog.button2, &dialog.button3 })
            EXPECT_EQ ((bool) button->getProperties()[Dialog::returnKeyProperty], button == &marked);

        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (pressed, juce::StringArray (buttons == 3 ? "THREE" : "TWO"));

        // The sign: the marked button draws gold further right than the same text unmarked.
        const auto rightmostGold = [] (juce::TextButton& button)
        {
            const auto image = paintOverBlack (button);

            for (int x = image.getWidth() - 3; x > 2; --x)
                if (brightestRed (image, { x, 3, 1, image.getHeight() - 6 }) > goldRed (0x80))
                    return x;

            return -1;
        };

        const auto withSign = rightmostGold (marked);
        marked.getProperties().remove (Dialog::returnKeyProperty);
        const auto without = rightmostGold (marked);
        EXPECT_GT (without, 0);
        EXPECT_GT (withSign, without + 5);
    }

    int ran = 0;
    Dialog notice ("EXPORTING", "M", "", "", [&ran] { ++ran; }, [&ran] { ++ran; }, "", nullptr);
    notice.button1.setVisible (false);
    notice.button2.setVisible (false);
    EXPECT_EQ (notice.getReturnButton(), nullptr);
    EXPECT_TRUE (notice.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (ran, 0);
}

// No button of the editor keeps the keys after a click: Return, Space and a letter after a click on LISTEN change
// nothing; with a box open, a key that reaches the editor goes to the box in front, never to a button under it.
TEST (ChoiceDialog, KeysReachingTheEditorPressNoButtonAndGoToTheBoxInFront)
{
    FakeEditorEnvironment environment;
    VelmoraautosamplerAudioProcessor processor;
    Editor editor (processor);

    for (auto* button : { &editor.listenButton, &editor.clearButton, &editor.exportButton, &editor.helpButton,
                          &editor.uiScaleButton, &editor.settingsButton, &editor.presetButton })
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getButtonText();

    EXPECT_TRUE (editor.getWantsKeyboardFocus());

    int clicks = 0;
    editor.listenButton.onClick = [&clicks] { ++clicks; };

    for (const auto key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                            juce::KeyPress ('l') })
        editor.keyPressed (key);

    messagequeue::runPendingMessages();
    EXPECT_EQ (clicks, 0);

    // Two boxes: the one in front answers.
    juce::StringArray answered;
    editor.clearDialog = std::make_unique<Dialog> ("BEHIND", "M", "GO", "STAY", [&answered] { answered.add ("behind GO"); },
                                                   [&answered] { answered.add ("behind STAY"); }, "", nullptr);
    editor.addAndMakeVisible (*editor.clearDialog);
    editor.overwriteQuestion = std::make_unique<Dialog> ("FRONT", "M", "GO", "STAY", [&answered] { answered.add ("front GO"); },
                                                         [&answered] { answered.add ("front STAY"); }, "", nullptr);
    editor.addAndMakeVisible (*editor.overwriteQuestion);

    EXPECT_EQ (editor.getFrontBox(), editor.overwriteQuestion.get());
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (answered, juce::StringArray ("front STAY"));
    EXPECT_EQ (clicks, 0);
}

TEST (ChoiceDialog, AnActionMayDestroyItsDialog)
{
    std::unique_ptr<Dialog> dialog;
    int ran = 0;
    auto destroy = [&dialog, &ran]
    {
        dialog = nullptr;
        ++ran;
    };
    dialog = std::make_unique<Dialog> ("T", "M", "A", "B", destroy, destroy, "C", destroy);

    dialog->button3.triggerClick();
    messagequeue::runPendingMessages();
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (dialog, nullptr);

    // An empty action makes the click do nothing.
    dialog = std::make_unique<Dialog> ("T", "M", "A", "B", nullptr, nullptr, "", nullptr);
    dialog->button1.onClick();
    dialog->button2.onClick();
    EXPECT_NE (dialog, nullptr);
}

// A box opened over another is drawn whole: nothing of the box under it (its title, message, field or buttons)
// shows through the one in front, at 100 % and 200 %. The quit box once showed the text of the FOLDER ALREADY
// EXISTS question under it. Each editor is rendered twice, over the question and over the same box with nothing
// in it; inside the front box the two must not differ.
TEST (ChoiceDialog, ABoxOverAnotherHidesItWhole)
{
    FakeEditorEnvironment environment;
    VelmoraautosamplerAudioProcessor processor;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Room Kit");

    // The box under the quit box, emptied of everything it shows or not.
    const std::function<void (Editor&, bool)> lowerBoxes[] {
        [folder] (Editor& editor, bool shown)
        {
            editor.askToOverwrite (folder, false);
            ASSERT_NE (editor.overwriteQuestion, nullptr);

            if (! shown)
            {
                auto& question = *editor.overwriteQuestion;
                question.title = question.message = {};
                question.button1.setVisible (false);
                question.button2.setVisible (false);
            }
        },
        [] (Editor& editor, bool shown)
        {
            editor.showPresetNameDialog ("SAVE PRESET AS", "Name the preset.", "Room Kit", [] (juce::String) {});
            ASSERT_NE (editor.presetNameDialog, nullptr);

            if (! shown)
            {
                auto& nameDialog = *editor.presetNameDialog;
                nameDialog.title = nameDialog.message = {};

                for (auto* child : nameDialog.getChildren())
                    child->setVisible (false);
            }
        },
    };

    for (const auto preset : { Editor::scale100, Editor::scale200 })
    {
        processor.uiScalePreset = preset;

        for (size_t lower = 0; lower < std::size (lowerBoxes); ++lower)
        {
            SCOPED_TRACE (juce::String (preset) + " / box " + juce::String ((int) lower));

            const auto render = [&] (bool lowerShown, bool withQuitBox)
            {
                Editor editor (processor);
                lowerBoxes[lower] (editor, lowerShown);

                if (withQuitBox)
                    editor.showStandaloneUnexportedSamplesDialog ({}, {});

                const auto box = withQuitBox ? editor.unexportedSamplesDialog->getBoxBounds() : juce::Rectangle<int>();
                return std::make_pair (editortest::snapshot (editor), box);
            };

            // The lower box alone shows its texts inside where the quit box goes.
            const auto [front, box] = render (true, true);
            const auto [frontOverEmpty, sameBox] = render (false, true);
            ASSERT_EQ (box, sameBox);
            EXPECT_GT (editortest::countDifferentPixels (render (true, false).first, render (false, false).first, box, 30), 100);

            EXPECT_EQ (editortest::countDifferentPixels (front, frontOverEmpty, box, 2), 0)
                << "pixels of the box under the quit box show through it";
        }
    }
}

TEST (ChoiceDialog, EditorRefitsOpenDialogsToItsScale)
{
    FakeEditorEnvironment environment;
    VelmoraautosamplerAudioProcessor processor;
    Editor editor (processor);
    editor.showClearDialog();
    ASSERT_NE (editor.clearDialog, nullptr);
    EXPECT_EQ (editor.clearDialog->getBounds(), juce::Rectangle<int> (0, 0, 700, 304));

    editor.applyUiScalePreset (Editor::scale200, false);
    EXPECT_EQ (editor.clearDialog->getBounds(), juce::Rectangle<int> (0, 0, 1400, 608));
    EXPECT_EQ (editor.clearDialog->button1.getHeight(), 44);
}

// Everything under an open dialog darkens by the same factor (its 0x9E black), slot rows, steppers, matrix and
// header alike, whatever comes to the front after it opened: the slot-name field placed again, the About overlay,
// a new layout. Each pixel outside the box is the undimmed editor's pixel times 1 - 0x9E / 255.
TEST (ChoiceDialog, DimsTheWholeEditorEvenlyWhateverComesToTheFrontLater)
{
    FakeEditorEnvironment environment;
    VelmoraautosamplerAudioProcessor processor;
    processor.setCaptureSlotInput (1, 1, false);
    processor.setCaptureSlotInput (2, 2, false);

    for (int i = 0; i < 6; ++i)
        capturetest::addTake (processor, 0.1f + 0.1f * (float) i, 0.05f, i, { 1, 1, 0, 0, 0 });

    for (const auto preset : { Editor::scale100, Editor::scale200 })
    {
        SCOPED_TRACE (preset);
        processor.uiScalePreset = preset;
        Editor editor (processor);
        editor.beginSlotNameEdit (0);
        const auto undimmed = editortest::snapshot (editor);

        editor.showStandaloneUnexportedSamplesDialog ({}, {});
        ASSERT_NE (editor.unexportedSamplesDialog, nullptr);
        editor.beginSlotNameEdit (0);
        editor.aboutOverlay.toFront (false);
        editor.resized();
        EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), editor.unexportedSamplesDialog.get());

        const auto dimmed = editortest::snapshot (editor);
        const auto box = editor.unexportedSamplesDialog->getBoxBounds().expanded (2);
        const auto keep = 1.0f - (float) 0x9E / 255.0f;
        int wrong = 0;

        for (int y = 0; y < dimmed.getHeight(); ++y)
        {
            for (int x = 0; x < dimmed.getWidth(); ++x)
            {
                if (box.contains (x, y))
                    continue;

                const auto before = undimmed.getPixelAt (x, y), after = dimmed.getPixelAt (x, y);
                const auto near = [keep] (juce::uint8 was, juce::uint8 now) { return std::abs ((float) now - keep * (float) was) <= 2.0f; };

                if (! (near (before.getRed(), after.getRed()) && near (before.getGreen(), after.getGreen())
                       && near (before.getBlue(), after.getBlue())))
                    ++wrong;
            }
        }

        EXPECT_EQ (wrong, 0) << "pixels outside the box not dimmed evenly";
    }
}
