// A window embedded in another program's window, as a host shows a plug-in editor, after the host's window moved:
// a real X server (ctest runs the RealWindow cases under xvfb-run), the pointer moved with xdotool. The host's window
// belongs to another X connection, as a host's own toolkit's does.
// gtest first: X's macros (None) clash with its names.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorEnvironment.h"
#include "MessageQueue.h"
#include "RealWindow.h"
#include "platform/EmbeddedWindow.h"

namespace
{
    using realwindow::hasDisplay;
    using realwindow::waitMs;
    using realwindow::xdotool;

    constexpr juce::Point<int> embeddedOffset { 50, 40 };

    // The host's top-level window, made and moved through a connection of its own, and a component in a window of
    // its own inside it.
    class RealWindowEmbeddedWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";
            realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

            // JUCE's own connection is open first, so its X11 library is loaded.
            ASSERT_NE (juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
            x11 = juce::X11Symbols::getInstance();
            hostDisplay = x11->xOpenDisplay (nullptr);
            ASSERT_NE (hostDisplay, nullptr);

            const auto root = x11->xDefaultRootWindow (hostDisplay);
            XSetWindowAttributes attributes {};
            attributes.override_redirect = True;   // placed where asked, with or without a window manager
            hostWindow = x11->xCreateWindow (hostDisplay, root, 100, 100, 400, 300, 0, CopyFromParent, InputOutput,
                                             nullptr, CWOverrideRedirect, &attributes);
            x11->xMapWindow (hostDisplay, hostWindow);
            x11->xSync (hostDisplay, False);

            embedded.setBounds (embeddedOffset.x, embeddedOffset.y, 200, 150);
            embedded.addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
            embedded.setVisible (true);
            ASSERT_TRUE (messagequeue::runUntil ([this] { return embedded.getPeer() != nullptr && embedded.isShowing(); }));

            // The pointer rests inside the embedded window, where it stays while the host's window moves a little
            // under it: no crossing event tells JUCE that its window moved.
            ASSERT_TRUE (xdotool ({ "mousemove", juce::String (restingPointer.x), juce::String (restingPointer.y) }));
            waitMs (300);

            // The host moves its window; the embedded window keeps its place inside it.
            x11->xMoveResizeWindow (hostDisplay, hostWindow, hostPosition.x, hostPosition.y, 400, 300);
            x11->xSync (hostDisplay, False);
            waitMs (300);
        }

        void TearDown() override
        {
            embedded.removeFromDesktop();
            messagequeue::runPendingMessages();

            if (hostDisplay != nullptr)
            {
                if (hostWindow != 0)
                    x11->xDestroyWindow (hostDisplay, hostWindow);
                x11->xCloseDisplay (hostDisplay);
            }
        }

        // Where the embedded window lies on the screen now.
        juce::Point<int> embeddedOnScreen() const { return hostPosition + embeddedOffset; }

        const juce::Point<int> hostPosition { 130, 120 };   // from (100, 100)
        const juce::Point<int> restingPointer { 250, 220 };
        juce::X11Symbols* x11 = nullptr;
        ::Display* hostDisplay = nullptr;
        ::Window hostWindow = 0;
        juce::Component embedded;
    };
}

TEST_F (RealWindowEmbeddedWindow, ThePointerIsReadInTheEmbeddedWindowsOwnCoordinates)
{
    const auto check = [this] (juce::Point<int> local)
    {
        const auto position = platform::pointerPositionIn (embedded);
        ASSERT_TRUE (position.has_value());
        EXPECT_EQ (position->roundToInt(), local);
        EXPECT_EQ (EditorEnvironment::current().getMousePositionIn (embedded).roundToInt(), local);
    };

    check (restingPointer - embeddedOnScreen());

    // Moved within the window: still no crossing event.
    const auto onScreen = embeddedOnScreen() + juce::Point<int> (150, 120);
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (onScreen.x), juce::String (onScreen.y) }));
    check ({ 150, 120 });
}

TEST_F (RealWindowEmbeddedWindow, ItsScreenPositionIsTheHostWindowsAfterARefresh)
{
    platform::refreshEmbeddedWindowPosition (embedded);
    EXPECT_EQ (embedded.getScreenPosition(), embeddedOnScreen());

    // Moved again, long after the embedded window was made (JUCE may read the first move along with the window's
    // making on a loaded machine): JUCE 7.0.5 still places it where the host's window was.
    const juce::Point<int> movedAgain { 170, 150 };
    x11->xMoveResizeWindow (hostDisplay, hostWindow, movedAgain.x, movedAgain.y, 400, 300);
    x11->xSync (hostDisplay, False);
    waitMs (300);
    EXPECT_EQ (embedded.getScreenPosition(), embeddedOnScreen());

    platform::refreshEmbeddedWindowPosition (embedded);
    EXPECT_EQ (embedded.getScreenPosition(), movedAgain + embeddedOffset);
}

TEST (EmbeddedWindow, AComponentInNoWindowHasNoPointerPositionAndNothingToRefresh)
{
    juce::Component loose;
    loose.setBounds (0, 0, 10, 10);
    EXPECT_FALSE (platform::pointerPositionIn (loose).has_value());
    platform::refreshEmbeddedWindowPosition (loose);
    EXPECT_EQ (loose.getScreenPosition(), juce::Point<int>());
}
