#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace editortest
{
    // Records every area a component (or one of its children) asks to repaint, without a window: JUCE hands
    // each repaint of a visible component to its cached image first. The component owns the recorder and paints
    // nothing while it is installed, so take snapshots of another instance.
    class RepaintRecorder : public juce::CachedComponentImage
    {
    public:
        // Makes the component visible and installs a recorder that it owns.
        static RepaintRecorder& install (juce::Component& target)
        {
            auto* recorder = new RepaintRecorder (target);
            target.setVisible (true);
            target.setCachedComponentImage (recorder);
            recorder->clear();
            return *recorder;
        }

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.push_back (component.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
        void releaseResources() override {}

        void clear() { areas.clear(); }

        // True when some recorded area covers `area` completely.
        bool covered (juce::Rectangle<int> area) const
        {
            for (const auto& a : areas)
                if (a.contains (area))
                    return true;
            return false;
        }

        std::vector<juce::Rectangle<int>> areas;

    private:
        explicit RepaintRecorder (juce::Component& target) : component (target) {}
        juce::Component& component;
    };
}
