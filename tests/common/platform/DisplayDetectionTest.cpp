#include <gtest/gtest.h>

#include "platform/DisplayDetection.h"

#include <cstdlib>
#include <dlfcn.h>

// Run on an X server of its own that resets whenever its last client leaves (plain `xvfb-run`): the check and then
// the program's own connection, as a standalone start makes them, one start after another. A check that closed its
// connection before the program opened one lost the program's window about one start in ten.
TEST (RealWindowResettingServer, EveryStartGetsItsConnection)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr);

    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE (x11, nullptr);
    auto openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
    ASSERT_NE (openDisplay, nullptr);
    ASSERT_NE (closeDisplay, nullptr);

    int checksRefused = 0, programConnectionsRefused = 0;

    for (int start = 0; start < 100; ++start)
    {
        const platform::DisplayConnectionCheck check;

        if (! check.isDisplayAvailable())
        {
            ++checksRefused;
            continue;
        }

        // JUCE opens its own right away; the program quits with the check's connection closed last.
        if (void* programConnection = openDisplay (nullptr))
            closeDisplay (programConnection);
        else
            ++programConnectionsRefused;
    }

    EXPECT_EQ (checksRefused, 0);
    EXPECT_EQ (programConnectionsRefused, 0);
}
