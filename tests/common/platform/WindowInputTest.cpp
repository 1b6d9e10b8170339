// Keys that Xlib has already read from the X server while JUCE was not reading (a paint waiting for its completion
// reads whatever came with it) reach the window without new traffic. A real X server: ctest runs the RealWindow
// cases under xvfb-run.
// gtest first: X's macros (None) clash with its names.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessageQueue.h"
#include "RealWindow.h"
#include "platform/WindowInput.h"

TEST (RealWindowStrandedInput, KeysXlibReadAlongWithAPaintReachTheFocusedFieldWithoutNewTraffic)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";
    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

    juce::TextEditor field;
    field.setSize (300, 40);
    ASSERT_TRUE (realwindow::showInWindow (field));
    ASSERT_TRUE (realwindow::clickAt (field.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([&field] { return field.hasKeyboardFocus (true) && realwindow::hasTheXFocus (field); }));

    // Typed while the message thread is busy, then read into Xlib's queue, as JUCE's wait for a paint's completion
    // reads them: the connection holds no new bytes, so JUCE's reader is not called for them.
    ASSERT_TRUE (realwindow::xdotoolWhileBusy ({ "type", "ab" }));
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
        ASSERT_GT (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready), 0);
    }
    EXPECT_EQ (field.getText(), "");

    platform::deliverInputAlreadyRead();
    EXPECT_EQ (field.getText(), "ab");

    // Nothing left: a second call finds the queue empty and does nothing.
    platform::deliverInputAlreadyRead();
    EXPECT_EQ (field.getText(), "ab");

    field.removeFromDesktop();
}
