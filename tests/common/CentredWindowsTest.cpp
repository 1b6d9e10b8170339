#include <gtest/gtest.h>

#include "CentredWindows.h"
#include "MessageQueue.h"
#include "RealWindow.h"

namespace
{
    juce::String windowIdOf (juce::Component& window)
    {
        return juce::String ((juce::pointer_sized_uint) window.getWindowHandle());
    }

    bool centredOn (juce::Component& window, juce::Component& owner)
    {
        return window.getScreenBounds().getCentre().getDistanceFrom (owner.getScreenBounds().getCentre()) <= 2;
    }
}

// A window centred over its owner goes back over it when something other than the user's hand moves it off, however
// late (a window manager places a new window in its own time: seconds on a loaded machine); one the user drags away
// with the mouse stays where it is put. The owner is an editor in a window, or a hidden child marking out the editor's
// area (a message box's anchor): it never shows itself, yet the box goes over it.
TEST (RealWindowCentredWindows, AWindowMovedOffItsOwnerGoesBackUnlessTheUserDraggedIt)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    for (const bool hiddenOwner : { false, true })
    {
        SCOPED_TRACE (hiddenOwner ? "a hidden child of a showing window" : "a showing window");

        juce::Component editor, anchor;
        editor.setSize (700, 400);
        editor.addChildComponent (anchor);
        anchor.setBounds (editor.getLocalBounds());
        auto& owner = hiddenOwner ? anchor : editor;
        ASSERT_TRUE (realwindow::showInWindow (editor));
        ASSERT_EQ (owner.isShowing(), ! hiddenOwner);

        juce::TopLevelWindow box ("Centred box", true);
        box.setSize (320, 120);
        box.setVisible (true);
        ASSERT_TRUE (messagequeue::runUntil ([&] { return box.isShowing(); }));

        // (where a window manager may have put it already, or the screen's corner on a bare X server)
        centredwindows::centreOver (box, owner);
        EXPECT_TRUE (centredOn (box, owner)) << box.getScreenBounds().toString();

        // Moved to the corner long after it showed, as a late window manager places it.
        realwindow::waitMs (1000);
        ASSERT_TRUE (realwindow::xdotool ({ "windowmove", windowIdOf (box), "0", "0" }));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return centredOn (box, owner); }))
            << box.getScreenBounds().toString() << " over " << owner.getScreenBounds().toString();

        // Dragged with a button held: it stays (JUCE sees the move, and nothing moves it back).
        ASSERT_TRUE (realwindow::xdotool ({ "mousemove", "5", "5", "mousedown", "1" }));
        ASSERT_TRUE (realwindow::xdotool ({ "windowmove", windowIdOf (box), "60", "700" }));
        EXPECT_TRUE (messagequeue::runUntil ([&] { return ! box.getScreenBounds().intersects (owner.getScreenBounds()); }))
            << box.getScreenBounds().toString() << " over " << owner.getScreenBounds().toString();
        EXPECT_TRUE (realwindow::xdotool ({ "mouseup", "1" }));
    }
}
