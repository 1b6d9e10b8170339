#include <gtest/gtest.h>

#include "EditorEnvironment.h"
#include "MessageBoxLook.h"
#include "MessageQueue.h"
#include "RealWindow.h"

#include <memory>

namespace
{
    const MessageBoxLookAndFeel::Palette palette { juce::Colour (0xff12110e), juce::Colour (0xf5d9c186),
                                                   juce::Colour (0xffd9c186), juce::Colour (0xfff6f1e2),
                                                   juce::Colour (0xffd9c186), true };
}

// Fonts, buttons and the icon grow with the editor's scale (JUCE's own box keeps its sizes at every scale).
TEST (MessageBoxLook, SizesFollowTheUiScaleWithinOneToTwo)
{
    MessageBoxLookAndFeel look (palette);

    struct Case
    {
        float asked, used;
    };

    for (const auto& c : { Case { 1.0f, 1.0f }, Case { 1.5f, 1.5f }, Case { 2.0f, 2.0f }, Case { 0.5f, 1.0f },
                           Case { 3.0f, 2.0f } })
    {
        SCOPED_TRACE (c.asked);
        look.setScale (c.asked);
        EXPECT_EQ (look.getScale(), c.used);
        EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 13.0f * c.used);
        EXPECT_TRUE (look.getAlertWindowTitleFont().isBold());
        EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 12.0f * c.used);
        EXPECT_TRUE (look.getAlertWindowMessageFont().isBold()) << "the palette asks for a bold message";
        EXPECT_EQ (look.getAlertWindowButtonHeight(), juce::roundToInt (24.0f * c.used));
    }

    auto plain = palette;
    plain.boldMessage = false;
    EXPECT_FALSE (MessageBoxLookAndFeel (plain).getAlertWindowMessageFont().isBold());
}

// A question of three answers (replace another's work, drop this one's, not now) has no default: none takes Return,
// and the keyboard focus starts on the last, which Escape presses too (JUCE starts it on the first, and Return
// presses a focused button). (JUCE lays a box out on a display.)
TEST (RealWindowMessageBox, OfThreeAnswersReturnPressesOnlyTheLast)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    MessageBoxLookAndFeel look (palette);
    const std::unique_ptr<juce::AlertWindow> box (look.createAlertWindow ("Settings saved by another Vastrin window", "?",
                                                                          "Replace", "Keep the other's", "Not now",
                                                                          juce::MessageBoxIconType::QuestionIcon, 3, nullptr));
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    EXPECT_FALSE (static_cast<juce::Component&> (*box).keyPressed (returnKey)) << "no button takes Return";

    const auto traverser = box->createKeyboardFocusTraverser();
    auto* focusedFirst = dynamic_cast<juce::TextButton*> (traverser->getDefaultComponent (box.get()));
    ASSERT_NE (focusedFirst, nullptr);
    EXPECT_EQ (focusedFirst->getButtonText(), "Not now");
    EXPECT_TRUE (focusedFirst->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Tab goes on to the answers that act, in their order.
    auto* next = dynamic_cast<juce::TextButton*> (traverser->getNextComponent (focusedFirst));
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->getButtonText(), "Replace");

    for (auto* child : box->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            EXPECT_FALSE (button->isRegisteredForShortcut (returnKey)) << button->getButtonText();
        }
    }
}

// The parts of a box as JUCE sizes it at 100 % and 200 %: the icon beside the title, small, wholly inside the
// box; the text right of it; both above the buttons.
TEST (MessageBoxLook, TheIconAndTheTextStayInsideTheBoxAboveTheButtons)
{
    MessageBoxLookAndFeel look (palette);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        look.setScale (scale);

        // Box sizes of a two-line message at these scales (JUCE's layout: text + 120 wide, text + 60 + button high).
        const juce::Point<float> text (360.0f * scale, 66.0f * scale);
        const juce::Rectangle<int> box (0, 0, juce::roundToInt (text.x) + 120, juce::roundToInt (text.y) + 60 + look.getAlertWindowButtonHeight());
        const auto buttonTop = juce::roundToInt ((float) box.getHeight() * 0.95f) - look.getAlertWindowButtonHeight();
        const auto titleLine = 16.0f * scale;
        const auto layout = look.layoutBox (box, buttonTop, text, titleLine, true);

        EXPECT_TRUE (box.toFloat().contains (layout.icon)) << layout.icon.toString();
        EXPECT_TRUE (box.toFloat().contains (layout.text)) << layout.text.toString();
        EXPECT_LE (layout.icon.getHeight(), titleLine * 1.2f + 0.01f);
        EXPECT_GE (layout.icon.getX(), 14.0f * scale - 0.01f) << "clear of the box's edge";
        EXPECT_LE (layout.icon.getRight(), layout.text.getX());
        EXPECT_FLOAT_EQ (layout.icon.getCentreY(), layout.text.getY() + titleLine * 0.5f) << "beside the title's line";
        EXPECT_FLOAT_EQ (layout.text.getWidth(), text.x);
        EXPECT_LE (layout.text.getBottom(), (float) buttonTop);
        EXPECT_LE (layout.icon.getBottom(), (float) buttonTop);

        // Centred: as much room left of the icon as right of the text.
        EXPECT_NEAR (layout.icon.getX() - (float) box.getX(), (float) box.getRight() - layout.text.getRight(), 0.01f);

        // Without an icon the text takes the middle alone.
        const auto bare = look.layoutBox (box, buttonTop, text, titleLine, false);
        EXPECT_TRUE (bare.icon.isEmpty());
        EXPECT_NEAR (bare.text.getCentreX(), (float) box.getCentreX(), 0.5f);
    }
}

TEST (MessageBoxLook, TheWarningIconStaysInItsArea)
{
    const juce::Rectangle<float> area (20.0f, 30.0f, 18.0f, 18.0f);
    const auto icon = MessageBoxLookAndFeel::createWarningIcon (area);

    EXPECT_TRUE (area.expanded (0.01f).contains (icon.getBounds())) << icon.getBounds().toString();

    // The mark is cut out: the middle of the bar is not filled, the triangle beside it is.
    EXPECT_FALSE (icon.contains (area.getCentreX(), area.getY() + 0.5f * area.getHeight()));
    EXPECT_TRUE (icon.contains (area.getCentreX() - 0.15f * area.getWidth(), area.getY() + 0.7f * area.getHeight()));
}

// The scale is the anchor's width over the editor's design width; no anchor of an editor off screen is used.
TEST (MessageBoxLook, AnAnchorTakesItsScaleFromItsWidth)
{
    juce::Component editor;
    MessageBoxAnchor anchor (palette, 700);
    editor.addChildComponent (anchor);

    for (const auto& [width, scale] : { std::pair { 700, 1.0f }, std::pair { 1050, 1.5f }, std::pair { 1400, 2.0f } })
    {
        anchor.setBounds (0, 0, width, 304);
        EXPECT_FLOAT_EQ (anchor.getLook().getScale(), scale) << width;
    }

    EXPECT_EQ (&anchor.getLookAndFeel(), &anchor.getLook());
    EXPECT_EQ (MessageBoxAnchor::findShowing(), nullptr) << "its editor is in no window";
}

// The environment's message box on a real desktop (ctest runs RealWindow cases under xvfb-run; skipped without a
// display): over the showing editor that holds the anchor, in the anchor's look at its scale, whole, and gone with
// its OK button; the Return key closes it too.
TEST (RealWindowMessageBox, StandsOverTheEditorInItsLookAtEveryScale)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Component editor;
        MessageBoxAnchor anchor (palette, 700);
        editor.addChildComponent (anchor);
        editor.setSize (juce::roundToInt (700 * scale), juce::roundToInt (304 * scale));
        anchor.setBounds (editor.getLocalBounds());
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        EXPECT_EQ (MessageBoxAnchor::findShowing(), &anchor);

        EditorEnvironment::current().showMessageBox ("EXPORT FAILED", "Cannot create output folder:\n/tmp/a/b/Kit\nThe takes are kept.");
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (editor) != nullptr; }));
        auto* box = dynamic_cast<juce::AlertWindow*> (realwindow::otherWindow (editor));
        ASSERT_NE (box, nullptr);

        EXPECT_EQ (&box->getLookAndFeel(), &anchor.getLook());
        EXPECT_FLOAT_EQ (anchor.getLook().getScale(), scale);
        EXPECT_TRUE (editor.getScreenBounds().contains (box->getScreenBounds()))
            << box->getScreenBounds().toString() << " over " << editor.getScreenBounds().toString();
        // Centred over it, also where a window manager places new windows by its own rules.
        EXPECT_TRUE (messagequeue::runUntil ([&] { return box->getScreenBounds().getCentre().getDistanceFrom (editor.getScreenBounds().getCentre()) <= 2; }))
            << box->getScreenBounds().toString() << " over " << editor.getScreenBounds().toString();

        auto* ok = realwindow::findButton (*box, "OK");
        ASSERT_NE (ok, nullptr);
        EXPECT_TRUE (box->getLocalBounds().contains (ok->getBounds()));
        EXPECT_EQ (ok->getHeight(), juce::roundToInt (24.0f * scale));

        realwindow::waitMs (200);
        realwindow::peer::click (*ok);
        EXPECT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (editor) == nullptr; }));
    }
}

// The editor goes while its box is open (the program quits): the box is closed and keeps no look that is gone.
TEST (RealWindowMessageBox, ClosesWhenItsEditorGoes)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    auto editor = std::make_unique<juce::Component>();
    auto anchor = std::make_unique<MessageBoxAnchor> (palette, 700);
    editor->addChildComponent (*anchor);
    editor->setSize (700, 304);
    anchor->setBounds (editor->getLocalBounds());
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    ASSERT_TRUE (messagequeue::runUntil ([&] { return editor->isShowing(); }));

    EditorEnvironment::current().showMessageBox ("AUDIO SETTINGS", "Device busy");
    ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::otherWindow (*editor) != nullptr; }));
    juce::Component::SafePointer<juce::Component> box (realwindow::otherWindow (*editor));

    anchor = nullptr;
    ASSERT_NE (box.getComponent(), nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_TRUE (messagequeue::runUntil ([&] { return box == nullptr; }));
    editor = nullptr;
}
