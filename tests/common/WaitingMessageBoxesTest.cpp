#include <gtest/gtest.h>

#include "EditorEnvironment.h"
#include "EditorTestSupport.h"
#include "MessageBoxLook.h"
#include "MessageQueue.h"
#include "RealWindow.h"
#include "WaitingMessageBoxes.h"

#include <memory>

namespace
{
    // Vastrin's colours, with an opaque text colour (found pixel by pixel below).
    const MessageBoxLookAndFeel::Palette waitingPalette { juce::Colour (0xff171612), juce::Colour (0xd9d5bf7a),
                                                          juce::Colour (0xffd5bf7a), juce::Colour (0xfff6f1e2),
                                                          juce::Colour (0xffd5bf7a), false };

    // An editor 700 x 400 showing in a window of its own at `position`, with its message-box anchor.
    struct ShowingEditor
    {
        explicit ShowingEditor (juce::Point<int> position)
        {
            editor.addChildComponent (anchor);
            editor.setSize (700, 400);
            anchor.setBounds (editor.getLocalBounds());
            editor.setTopLeftPosition (position);
            editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor.setVisible (true);
        }

        juce::Component editor;
        MessageBoxAnchor anchor { waitingPalette, 700 };
    };

    juce::TextButton* focusedButton()
    {
        return dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
    }
}

// Without a display no editor shows: a box waits (JUCE could open no window for it) instead of coming up alone.
// What the editor shows after its boxes (the export's summary) comes at once when no box stands or waits, and
// otherwise waits with them: it never stands beside a box.
TEST (WaitingMessageBoxes, ABoxWaitsWhileNoEditorShows)
{
    juce::Component editor;
    MessageBoxAnchor anchor (waitingPalette, 700);
    editor.addChildComponent (anchor);

    EXPECT_EQ (messageboxes::numWaiting(), 0);
    // (shared: the work still waiting when the test ends outlives it)
    const auto ran = std::make_shared<int> (0);
    EditorEnvironment::current().afterMessageBoxes ([ran] { ++*ran; });
    EXPECT_EQ (*ran, 1) << "no box stands or waits";

    EditorEnvironment::current().showMessageBox ("PRESETS NOT READ", "The presets file could not be read");
    EditorEnvironment::current().showMessageBox ("AUDIO FALLBACK", "The audio device did not take the slot inputs");
    EditorEnvironment::current().afterMessageBoxes ([ran] { ++*ran; });
    messagequeue::runPendingMessages();
    EXPECT_EQ (messageboxes::numWaiting(), 2) << "the editor is in no window";
    EXPECT_EQ (*ran, 1) << "the boxes wait for an editor, and the work for the boxes";
}

// A box asked for before any editor exists (Pendrel reading its files at start) comes up once an editor shows,
// over it and in its look; a box asked for meanwhile comes up after it is closed, never under it (JUCE would give
// the hidden later box the first click); none comes up in JUCE's own look.
TEST (RealWindowWaitingMessageBoxes, ABoxAskedForBeforeTheEditorShowsOverItInItsLook)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    EditorEnvironment::current().showMessageBox ("PRESETS NOT READ", "The presets file could not be read:\n/home/x/.config/Pendrel/UserPresets.xml");
    realwindow::waitMs (300);
    EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty()) << "no editor to stand over yet";
    EXPECT_EQ (messageboxes::numWaiting(), 1);

    juce::Component editor;
    MessageBoxAnchor anchor (waitingPalette, 700);
    editor.addChildComponent (anchor);
    editor.setSize (1050, 456);
    anchor.setBounds (editor.getLocalBounds());
    editor.setTopLeftPosition (60, 60);
    editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    realwindow::waitMs (300);
    EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty()) << "the editor's window is not visible yet";

    EditorEnvironment::current().showMessageBox ("SECOND", "Asked for while the first waited");
    const auto workRan = std::make_shared<bool> (false);
    EditorEnvironment::current().afterMessageBoxes ([workRan] { *workRan = true; });
    editor.setVisible (true);

    const auto expectInTheEditorsLook = [&] (juce::AlertWindow& box)
    {
        SCOPED_TRACE (box.getName());
        EXPECT_EQ (&box.getLookAndFeel(), &anchor.getLook());
        EXPECT_FLOAT_EQ (anchor.getLook().getScale(), 1.5f);
        EXPECT_TRUE (editor.getScreenBounds().contains (box.getScreenBounds()));

        // Drawn in the editor's colours: its background inside the outline, its title colour in the title.
        const auto image = editortest::snapshot (box);
        EXPECT_EQ (image.getPixelAt (6, image.getHeight() / 2), waitingPalette.background);
        int titlePixels = 0;

        for (int y = 0; y < image.getHeight() / 2; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                titlePixels += image.getPixelAt (x, y) == waitingPalette.title ? 1 : 0;

        EXPECT_GT (titlePixels, 20);
    };

    for (const juce::String title : { "PRESETS NOT READ", "SECOND" })
    {
        SCOPED_TRACE (title);
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().size() == 1; }));
        realwindow::waitMs (200);
        const auto boxes = realwindow::showingAlertWindows();
        ASSERT_EQ (boxes.size(), 1) << "one box at a time";
        EXPECT_EQ (boxes[0]->getName(), title) << "in the order asked for";
        EXPECT_EQ (messageboxes::numWaiting(), title == "SECOND" ? 0 : 1);
        EXPECT_FALSE (*workRan) << "what comes after the boxes never stands beside one";
        expectInTheEditorsLook (*boxes[0]);
        boxes[0]->exitModalState (0);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::showingAlertWindows().isEmpty()
                                                          || realwindow::showingAlertWindows()[0]->getName() != title; }));
    }

    EXPECT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); }));
    EXPECT_EQ (messageboxes::numWaiting(), 0);
    EXPECT_TRUE (*workRan);
}

// A question (three answers) waits and stands as a box does: over the editor, in its look; the keyboard starts on
// its last answer, so Return gives that one, and each answer reaches the asker.
TEST (RealWindowWaitingMessageBoxes, AQuestionStandsOverTheEditorAndReturnGivesItsLastAnswer)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    ShowingEditor showing ({ 500, 300 });
    auto& editor = showing.editor;
    auto& anchor = showing.anchor;

    const auto question = juce::MessageBoxOptions()
                              .withIconType (juce::MessageBoxIconType::QuestionIcon)
                              .withTitle ("Settings saved by another Vastrin window")
                              .withMessage ("Replace them?")
                              .withButton ("Replace")
                              .withButton ("Keep the other's")
                              .withButton ("Not now");

    struct Case
    {
        const char* how;
        int answer;
    };

    for (const auto& c : { Case { "Return", 0 }, Case { "Replace", 1 }, Case { "Keep the other's", 2 } })
    {
        SCOPED_TRACE (c.how);
        const auto answer = std::make_shared<int> (-1);
        messageboxes::askOverEditor (question, [answer] (int given) { *answer = given; });
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().size() == 1; }));
        auto* box = realwindow::showingAlertWindows()[0];
        EXPECT_EQ (&box->getLookAndFeel(), &anchor.getLook());
        // A window manager places the box on its own time, and the box is then moved over the editor.
        EXPECT_TRUE (messagequeue::runUntil ([&] { return editor.getScreenBounds().contains (box->getScreenBounds().getCentre()); }))
            << box->getScreenBounds().toString() << " over " << editor.getScreenBounds().toString();

        // The keys come to the box once its window has the X server's focus, late on a loaded machine.
        ASSERT_TRUE (messagequeue::runUntil ([&] { return focusedButton() != nullptr && box->isParentOf (focusedButton()); }))
            << "no button of the box has the keys";
        auto* focused = focusedButton();
        EXPECT_EQ (focused->getButtonText(), "Not now");

        if (juce::String (c.how) == "Return")
            static_cast<juce::Component*> (focused)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else
            box->triggerButtonClick (c.how);

        ASSERT_TRUE (messagequeue::runUntil ([answer] { return *answer >= 0; }));
        EXPECT_EQ (*answer, c.answer);
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); }));
    }
}

// A quit request that asks its own question in the window takes the standing box down unanswered; the box and what
// waits behind it stay held while the question is open. When the user stays, the box comes back as it was, then the
// next one, then the work after them; a program that quits never shows them again.
TEST (RealWindowWaitingMessageBoxes, AQuitTakesTheStandingBoxDownAndItComesBackWhenTheUserStays)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    ShowingEditor showing ({ 300, 200 });

    const auto answers = std::make_shared<juce::Array<int>>();
    const auto workRan = std::make_shared<bool> (false);
    const auto question = juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon)
                              .withTitle ("DISK FULL").withMessage ("Some files could not be written: the disk is full.")
                              .withButton ("OK");
    messageboxes::askOverEditor (question, [answers] (int answer) { answers->add (answer); });
    EditorEnvironment::current().showMessageBox ("SECOND", "Asked for after the first");
    EditorEnvironment::current().afterMessageBoxes ([workRan] { *workRan = true; });

    const auto standing = [] { return realwindow::showingAlertWindows().size() == 1 ? realwindow::showingAlertWindows()[0]->getName() : juce::String(); };
    ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() == "DISK FULL"; }));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "taken down" : "taken down again, and a second request while held");
        messageboxes::holdBackForQuit();

        if (round == 1)
        {
            messageboxes::holdBackForQuit();
        }

        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); }));
        realwindow::waitMs (300);
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty()) << "no box stands over the quit's question";
        EXPECT_EQ (messageboxes::numWaiting(), 2 + round);
        EXPECT_TRUE (answers->isEmpty()) << "a box taken down gives no answer";
        EXPECT_FALSE (*workRan);

        EditorEnvironment::current().showMessageBox (round == 0 ? "THIRD" : "FOURTH", "Asked for while they were held");
        realwindow::waitMs (300);
        EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());

        messageboxes::resumeHeldBack();
        ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() == "DISK FULL"; })) << "the box came back first";
        EXPECT_EQ (&realwindow::showingAlertWindows()[0]->getLookAndFeel(), &showing.anchor.getLook()) << "over the editor in its look";
        EXPECT_FALSE (*workRan);
    }

    // The user reads it and closes it: its answer comes once, then the boxes after it in order, then the work.
    realwindow::showingAlertWindows()[0]->exitModalState (1);

    for (const juce::String title : { "SECOND", "THIRD", "FOURTH" })
    {
        ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() == title; })) << title;
        realwindow::showingAlertWindows()[0]->exitModalState (0);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() != title; }));
    }

    ASSERT_TRUE (messagequeue::runUntil ([workRan] { return *workRan; }));
    EXPECT_EQ (*answers, juce::Array<int> ({ 1 }));
    EXPECT_EQ (messageboxes::numWaiting(), 0);

    // A quit that goes through: the box taken down never shows again.
    EditorEnvironment::current().showMessageBox ("DISK FULL", "Some files could not be written: the disk is full.");
    ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() == "DISK FULL"; }));
    messageboxes::holdBackForQuit();
    realwindow::waitMs (500);
    EXPECT_TRUE (realwindow::showingAlertWindows().isEmpty());
    EXPECT_EQ (messageboxes::numWaiting(), 1);
    messageboxes::resumeHeldBack();   // (the next test case in this process finds the boxes as they were)
    ASSERT_TRUE (messagequeue::runUntil ([&] { return standing() == "DISK FULL"; }));
    realwindow::showingAlertWindows()[0]->exitModalState (0);
    EXPECT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); }));
}

// What waits on a box's being read (a note of a kept state, removed then) runs once the user closed it, by its
// button or by Return, and not where the program's quit closed it (JUCE cancelling its modal boxes).
TEST (RealWindowWaitingMessageBoxes, ABoxIsReadOnlyWhenItsUserClosedIt)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    const ShowingEditor showing ({ 500, 300 });

    struct Case
    {
        const char* how;
        bool read;
    };

    for (const auto& c : { Case { "OK", true }, Case { "Return", true }, Case { "the quit", false } })
    {
        SCOPED_TRACE (c.how);
        const auto read = std::make_shared<int> (0);
        messageboxes::showOverEditor ("Another Vastrin window's work kept", "Kept in: /home/u/.config/a.state", [read] { ++*read; });
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().size() == 1; }));
        auto* box = realwindow::showingAlertWindows()[0];

        if (juce::String (c.how) == "OK")
        {
            box->triggerButtonClick ("OK");
        }
        else if (juce::String (c.how) == "Return")
        {
            ASSERT_TRUE (messagequeue::runUntil ([&] { return focusedButton() != nullptr && box->isParentOf (focusedButton()); }))
                << "no button of the box has the keys";
            static_cast<juce::Component*> (focusedButton())->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
        else
        {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        }

        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty() && messageboxes::numWaiting() == 0; }));
        messagequeue::runPendingMessages();
        EXPECT_EQ (*read, c.read ? 1 : 0);
    }
}
