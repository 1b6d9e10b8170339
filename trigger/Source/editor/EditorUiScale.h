#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The rows of the UI-scale chooser's callout box: "100%", "150%" and "200%" for presets 0, 1 and 2. The box
// owns it; a release on a row reports the row, and its destruction (the box closing for whatever reason)
// reports the close. Message thread only.
class UiScaleCalloutContent : public juce::Component
{
public:
    static constexpr int rowCount = 3;

    ~UiScaleCalloutContent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The row's rectangle in the content, empty when the content is too small to hold it.
    juce::Rectangle<int> getRowBounds (int row) const;
    // The row holding a position (coordinates truncated towards zero), -1 for none.
    int getRowAt (juce::Point<float>) const;
    // The size the content takes at a scale: 76 x 78 at 1.0, 114 x 117 at 1.5, 152 x 156 at 2.0.
    static juce::Rectangle<int> getSizeForScale (float scale);
    // The row of a preset: 0 and 1 their own, anything else 2.
    static int rowForPreset (int preset) noexcept { return preset == 0 ? 0 : (preset == 1 ? 1 : 2); }

    int selectedIndex = 0;
    int hoveredRow = -1;
    float uiScale = 1.0f;
    std::function<void (int)> onSelect;
    std::function<void()> onClosed;
};
