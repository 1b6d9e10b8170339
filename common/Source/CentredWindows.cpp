#include "CentredWindows.h"

namespace
{
    // Past the time a window manager takes to take a new window on, short of the time a person takes to move it.
    constexpr int recentreDelaysMs[] { 30, 100, 250, 500 };

    void centre (juce::TopLevelWindow& window, juce::Component& over)
    {
        if (&over != &window && over.isShowing())
            window.centreAroundComponent (&over, window.getWidth(), window.getHeight());
    }
}

namespace centredwindows
{
    void centreOver (juce::TopLevelWindow& window, juce::Component& over)
    {
        centre (window, over);

        for (const auto delay : recentreDelaysMs)
        {
            juce::Timer::callAfterDelay (delay, [window = juce::Component::SafePointer<juce::TopLevelWindow> (&window),
                                                 over = juce::Component::SafePointer<juce::Component> (&over)]
            {
                if (window != nullptr && over != nullptr && window->isShowing())
                    centre (*window, *over);
            });
        }
    }
}
