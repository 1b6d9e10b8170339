/*
 * Tests EditorEnvironment::current(): it is the desktop implementation unless a
 * FakeEditorEnvironment is alive, and the fake then answers for time, modifier keys, the mouse,
 * menus, file choosers, message boxes, posted work and call-out boxes. The fake holds each request
 * until the test answers it or runs the work. The last test checks that editortest's synthesized
 * presses, drags and releases reach a component's handlers with the positions, click counts and
 * buttons given.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"

TEST (EditorEnvironment, JuceOwnCallsServeWhenNoTestInstalledOne)
{
    auto& environment = EditorEnvironment::current();
    // The cast succeeding shows the default is the desktop implementation.
    EXPECT_NE (dynamic_cast<DesktopEditorEnvironment*> (&environment), nullptr);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    // Read after JUCE's own counter, so a value from the same clock can't be smaller.
    const auto now = environment.getMillisecondCounterHiRes();
    EXPECT_GE (now, before);

    // Posted work goes through JUCE's queue.
    bool ran = false;
    environment.post ([&ran] { ran = true; });
    // Posting doesn't run the work at once; it waits until the message queue is pumped.
    EXPECT_FALSE (ran);
    messagequeue::runPendingMessages();
    EXPECT_TRUE (ran);
}

TEST (EditorEnvironment, AFakeIsInForceForItsLifetime)
{
    {
        FakeEditorEnvironment fake;
        // Constructing the fake is enough to make it current.
        EXPECT_EQ (&EditorEnvironment::current(), &fake);
        fake.nowMs = 5000.0;
        fake.advanceMs (16.0);
        // 5000 plus the 16 advanced gives 5016.
        EXPECT_EQ (EditorEnvironment::current().getMillisecondCounterHiRes(), 5016.0);

        fake.modifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
        EXPECT_TRUE (EditorEnvironment::current().getRealtimeModifiers().isAltDown());
    }

    // Once the fake is destroyed, current() goes back to the desktop implementation.
    EXPECT_NE (dynamic_cast<DesktopEditorEnvironment*> (&EditorEnvironment::current()), nullptr);
}

TEST (EditorEnvironment, FakeMouseIsOverComponentsUnderItOnly)
{
    FakeEditorEnvironment fake;
    juce::Component parent, child, hidden;
    parent.setBounds (100, 50, 300, 200);
    child.setBounds (10, 20, 50, 40);
    hidden.setBounds (10, 20, 50, 40);
    parent.addAndMakeVisible (child);
    parent.addChildComponent (hidden);
    parent.setVisible (true);

    fake.moveMouseTo (child, { 5.0f, 5.0f });
    // The child sits at (10, 20) in the parent, so (5, 5) in the child is (15, 25) in the parent.
    EXPECT_EQ (EditorEnvironment::getMousePositionRelativeTo (parent), juce::Point<float> (15.0f, 25.0f));
    EXPECT_TRUE (fake.isMouseOverOrDragging (child));
    // The parent counts as hovered because the mouse is over its child.
    EXPECT_TRUE (fake.isMouseOverOrDragging (parent));
    // Hidden has the child's bounds but isn't visible, so it isn't hovered.
    EXPECT_FALSE (fake.isMouseOverOrDragging (hidden));

    fake.moveMouseTo (parent, { 200.0f, 150.0f });
    // (200, 150) lies outside the child's area of 10 to 60 across and 20 to 60 down.
    EXPECT_FALSE (fake.isMouseOverOrDragging (child));

    // A drag keeps the dragged component hovered wherever the mouse goes.
    fake.draggedComponent = &child;
    fake.moveMouseAway();
    EXPECT_TRUE (fake.isMouseOverOrDragging (child));
    EXPECT_TRUE (fake.isMouseOverOrDragging (parent));
}

TEST (EditorEnvironment, FakeMenusChoosersCalloutsAndPostedWaitForTheTest)
{
    FakeEditorEnvironment fake;

    juce::PopupMenu menu;
    menu.addItem (1, "100%");
    menu.addItem (2, "150%");
    int chosen = -1;
    EditorEnvironment::current().showPopupMenu (menu, {}, [&chosen] (int id) { chosen = id; });
    ASSERT_EQ (fake.menus.size(), 1u);
    EXPECT_EQ (fake.menus.front().itemTexts(), juce::StringArray ({ "100%", "150%" }));
    // The callback hasn't run: the fake only records the menu until the test chooses.
    EXPECT_EQ (chosen, -1);
    EXPECT_TRUE (fake.chooseMenuItem ("150%"));
    // Choosing by text passes that item's id, 2, to the callback.
    EXPECT_EQ (chosen, 2);
    EXPECT_FALSE (fake.chooseMenuItem (1));

    std::unique_ptr<juce::FileChooser> holder;
    // Prefilled so that an empty answer visibly clears it.
    juce::Array<juce::File> result { juce::File ("/x") };
    EditorEnvironment::current().launchFileChooser (holder, { "Locate", {}, "*.wav", 0 },
                                                    [&result] (const EditorEnvironment::FileChooserAnswer& answer) { result = answer.files; });
    ASSERT_EQ (fake.fileChoosers.size(), 1u);
    EXPECT_EQ (fake.fileChoosers.front().request.title, "Locate");
    // An empty file list answers the chooser as a cancel would.
    EXPECT_TRUE (fake.answerFileChooser ({}));
    EXPECT_TRUE (result.isEmpty());

    EditorEnvironment::current().showMessageBox ("Audio Settings", "Device busy");
    ASSERT_EQ (fake.messageBoxes.size(), 1u);
    EXPECT_EQ (fake.messageBoxes[0].title, "Audio Settings");
    EXPECT_EQ (fake.messageBoxes[0].message, "Device busy");

    int runs = 0;
    EditorEnvironment::current().post ([&] { ++runs; EditorEnvironment::current().post ([&] { ++runs; }); });
    EXPECT_EQ (runs, 0);
    // Work posted while posted work runs is run in the same call, so two runs are counted.
    EXPECT_EQ (fake.runPostedWork(), 2);
    EXPECT_EQ (runs, 2);

    // The safe pointer turns null once the content is deleted, showing the call-out box owned it.
    juce::Component::SafePointer<juce::Component> content;
    {
        auto owned = std::make_unique<juce::Component>();
        owned->setSize (80, 60);
        content = owned.get();
        auto& box = EditorEnvironment::current().launchCallOutBox (std::move (owned), { 10, 10, 20, 20 });
        // The fake parents call-out boxes to its own host component instead of the desktop.
        EXPECT_EQ (box.getParentComponent(), &fake.calloutHost);
        EXPECT_EQ (fake.numOpenCallouts(), 1);
        box.dismiss();
    }

    // Dismissal finishes through the message queue; only after pumping it are the box and its
    // content gone.
    messagequeue::runPendingMessages();
    EXPECT_EQ (fake.numOpenCallouts(), 0);
    EXPECT_EQ (content, nullptr);
}

TEST (EditorEnvironment, SynthesizedMouseEventsReachTheHandlers)
{
    struct Recorder : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { events.add ("down " + e.position.toString() + " " + juce::String (e.getNumberOfClicks())); }
        void mouseDrag (const juce::MouseEvent& e) override { events.add ("drag " + e.position.toString() + " from " + e.getMouseDownPosition().toString()); }
        void mouseUp (const juce::MouseEvent& e) override { events.add ("up " + juce::String (e.mods.isLeftButtonDown() ? "left" : "none")); }
        juce::StringArray events;
    } recorder;

    recorder.setSize (100, 100);
    editortest::Press doubleClick;
    doubleClick.clicks = 2;
    // Two clicks make mouseDown report a click count of 2.
    editortest::mouseDown (recorder, { 10.0f, 20.0f }, doubleClick);
    editortest::mouseDrag (recorder, { 10.0f, 20.0f }, { 30.0f, 40.0f });
    editortest::mouseUp (recorder, { 30.0f, 40.0f });
    // The release still reports the left button, as JUCE gives mouseUp the modifiers of the button
    // being released.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "down 10, 20 2", "drag 30, 40 from 10, 20", "up left" }));
}
