/*
 * Tests the knob's click handling and where the live-mode button puts its image. clicksAfter
 * presses an AnimatedKnobSlider at its centre, drags it along a path, releases it and counts the
 * onClick calls; every release must leave clickArmed false. The button tests size a
 * LiveModeDrawableButton and check both getImageBounds and where the drawable button actually
 * places its icon.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "PluginEditor.h"

using Editor = NewProjectAudioProcessorEditor;

namespace
{
    // A knob with a click counter; `path` is the pointer's way after the press at (30, 30).
    int clicksAfter (std::initializer_list<juce::Point<float>> path)
    {
        Editor::AnimatedKnobSlider knob;
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setSize (60, 60);

        int clicks = 0;
        knob.onClick = [&clicks] (Editor::AnimatedKnobSlider&) { ++clicks; };

        const juce::Point<float> press (30.0f, 30.0f);
        editortest::mouseDown (knob, press);
        auto last = press;

        for (auto point : path)
        {
            // Passes the press position along with each new point, so each step is measured from
            // the press rather than from the previous point.
            editortest::mouseDrag (knob, press, point);
            last = point;
        }

        editortest::Press release;
        release.downPosition = press;
        // The release carries the press position as its down position, matching what the drags
        // reported.
        editortest::mouseUp (knob, last, release);
        // Checked on every path: a release disarms the click whether or not it fired.
        EXPECT_FALSE (knob.clickArmed);
        return clicks;
    }
}

TEST (TriggerEditor, KnobPressAndReleaseFiresOnClickOnce)
{
    EXPECT_EQ (clicksAfter ({}), 1);
}

TEST (TriggerEditor, KnobClickSurvivesSmallDragsOnly)
{
    // Distances are rounded with halves to even before the 4 px test: 3.5 counts as 4.
    EXPECT_EQ (clicksAfter ({ { 33.0f, 30.0f } }), 1);
    // 3.4 rounds to 3 and keeps the click.
    EXPECT_EQ (clicksAfter ({ { 30.0f, 33.4f } }), 1);
    EXPECT_EQ (clicksAfter ({ { 33.5f, 30.0f } }), 0);
    EXPECT_EQ (clicksAfter ({ { 35.0f, 30.0f } }), 0);
    EXPECT_EQ (clicksAfter ({ { 33.0f, 34.0f } }), 0);   // 5 px diagonally
    // Back at the press point does not arm the click again.
    EXPECT_EQ (clicksAfter ({ { 35.0f, 30.0f }, { 30.0f, 30.0f } }), 0);
    // No point leaves the 4 px limit; the farthest, (32, 31), is sqrt 5 = 2.2 px from the press.
    EXPECT_EQ (clicksAfter ({ { 31.0f, 30.0f }, { 32.0f, 31.0f }, { 30.0f, 30.0f } }), 1);
}

TEST (TriggerEditor, KnobWithoutHandlerIgnoresClicksAndStillTurns)
{
    Editor::AnimatedKnobSlider knob;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    knob.setSize (60, 60);

    // With no onClick handler, a press and release never arms the click.
    editortest::click (knob, { 30.0f, 30.0f });
    EXPECT_FALSE (knob.clickArmed);

    // A drag upward turns it whether or not a click is armed.
    editortest::mouseDown (knob, { 30.0f, 30.0f });
    editortest::mouseDrag (knob, { 30.0f, 30.0f }, { 30.0f, 10.0f });
    editortest::Press release;
    release.downPosition = { 30.0f, 30.0f };
    editortest::mouseUp (knob, { 30.0f, 10.0f }, release);
    // Dragging 20 px upward raises the value above 0.5.
    EXPECT_GT (knob.getValue(), 0.5);
}

TEST (TriggerEditor, LiveModeButtonImageKeepsAProportionalMargin)
{
    Editor::LiveModeDrawableButton button ("Live", juce::DrawableButton::ImageOnButtonBackground);

    // Each case pairs a button size with the expected image rectangle. The margin is 2 px for the
    // small sizes and 18 % of the side at 23 and 46 px: 23 x 0.18 = 4.14, which leaves 23 - 8.28 =
    // 14.72. Sizes under 4 px give an empty image rather than a negative one.
    const std::pair<juce::Point<int>, juce::Rectangle<float>> cases[] {
        { { 10, 30 }, { 2.0f, 2.0f, 6.0f, 26.0f } },
        { { 3, 3 }, { 2.0f, 2.0f, 0.0f, 0.0f } },
        { { 0, 0 }, { 2.0f, 2.0f, 0.0f, 0.0f } },
        { { 23, 23 }, { 4.14f, 4.14f, 14.72f, 14.72f } },
        { { 46, 46 }, { 8.28f, 8.28f, 29.44f, 29.44f } },
    };

    for (auto [size, expected] : cases)
    {
        // The same button is resized for each case, and getImageBounds follows its current size.
        button.setSize (size.x, size.y);
        const auto bounds = button.getImageBounds();
        EXPECT_NEAR (bounds.getX(), expected.getX(), 0.001f) << size.x;
        EXPECT_NEAR (bounds.getY(), expected.getY(), 0.001f) << size.x;
        EXPECT_NEAR (bounds.getWidth(), expected.getWidth(), 0.001f) << size.x;
        EXPECT_NEAR (bounds.getHeight(), expected.getHeight(), 0.001f) << size.x;
    }
}

TEST (TriggerEditor, LiveModeButtonFitsItsIconIntoTheImageBounds)
{
    // The drawable button places its current image inside getImageBounds (the virtual call reaches ours).
    Editor::LiveModeDrawableButton button ("Live", juce::DrawableButton::ImageOnButtonBackground);
    juce::DrawableRectangle square;
    square.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    square.setFill (juce::Colours::white);
    button.setImages (&square);
    button.setSize (46, 46);

    const auto* shown = button.getCurrentImage();
    ASSERT_NE (shown, nullptr);
    // Maps the drawable's own bounds through its transform and into the button's coordinates,
    // which gives where the icon is actually drawn.
    const auto placed = shown->getDrawableBounds().transformedBy (shown->getTransform()).translated ((float) shown->getX(), (float) shown->getY());
    // 8.28 and 29.44 are the image bounds at 46 px, so the square is scaled to fill them.
    EXPECT_NEAR (placed.getX(), 8.28f, 0.01f);
    EXPECT_NEAR (placed.getWidth(), 29.44f, 0.01f);
}
