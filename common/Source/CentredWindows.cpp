#include "CentredWindows.h"

namespace
{
    // A manager that keeps putting the window elsewhere gets its way after this many returns.
    constexpr int maxReturns = 8;

    // `over` may be a hidden child that only marks out an area of its window (a message box's anchor): what must
    // show is the window that holds it, whose place on the screen gives it one.
    void centre (juce::TopLevelWindow& window, juce::Component& over)
    {
        if (&over != &window && over.getTopLevelComponent()->isShowing())
            window.centreAroundComponent (&over, window.getWidth(), window.getHeight());
    }

    // Puts the window back where it was centred whenever it is moved from there without the user's hand (a window
    // manager placing it, in its own time). A move made with a mouse button down is the user's: the window then stays
    // where it goes.
    class KeepOver final : private juce::ComponentListener
    {
    public:
        static void attach (juce::TopLevelWindow& window, juce::Component& over) { (new KeepOver (window, over))->place(); }

    private:
        KeepOver (juce::TopLevelWindow& w, juce::Component& o) : window (&w), over (&o) { w.addComponentListener (this); }

        void place()
        {
            const juce::ScopedValueSetter<bool> placingNow (placing, true);
            centre (*window, *over);
            placed = window->getScreenPosition();
        }

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool) override
        {
            if (! wasMoved || placing)
                return;

            if (over == nullptr || juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
            {
                finish();
                return;
            }

            if (window->getScreenPosition().getDistanceFrom (placed) <= 2)
                return;

            if (returnsLeft-- == 0)
            {
                finish();
                return;
            }

            place();
        }

        void componentBeingDeleted (juce::Component&) override { finish(); }

        // JUCE's listener lists allow a listener to leave from inside its own call.
        void finish()
        {
            window->removeComponentListener (this);
            delete this;
        }

        juce::TopLevelWindow* window;
        juce::Component::SafePointer<juce::Component> over;
        juce::Point<int> placed;
        bool placing = false;
        int returnsLeft = maxReturns;
    };
}

namespace centredwindows
{
    void centreOver (juce::TopLevelWindow& window, juce::Component& over)
    {
        KeepOver::attach (window, over);
    }
}
