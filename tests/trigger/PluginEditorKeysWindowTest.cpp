// Keys typed into the editor's real window, as a person types them after clicking: ctest runs these under
// `xvfb-run -a` (with the other RealWindow cases); everywhere else (no display) they are skipped.
#include <gtest/gtest.h>

#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"

#include <memory>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    using realwindow::clickAt;
    using realwindow::pressKey;
    using realwindow::xdotool;

    // Runs each case at two UI scale presets, 0 and 2, named At100 and At200 at the bottom of the
    // file.
    class RealWindowEditorKeys : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            if (! realwindow::hasDisplay())
                GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";
            realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

            // Stored before the processor and editor are made, so the editor is built at this
            // preset.
            Processor::getSharedUiScalePresetIndex().store (GetParam());
            processor = std::make_unique<Processor>();
            editor = std::make_unique<Editor> (*processor);
            ASSERT_TRUE (realwindow::showInWindow (*editor));
            repainter = std::make_unique<realwindow::SteadyRepaint> (*editor);
        }

        void TearDown() override
        {
            // Torn down in reverse: the repainter first, then the editor, which holds a reference
            // to the processor, with pending messages run before the processor goes.
            repainter = nullptr;
            editor = nullptr;
            messagequeue::runPendingMessages();
            processor = nullptr;
            // Reset to 0 so later tests start from the first preset.
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        // Reads the raw parameter value; anything above 0.5 counts as on.
        bool liveMode() const { return processor->parameters.getRawParameterValue ("liveMode")->load() > 0.5f; }

        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<realwindow::SteadyRepaint> repainter;
    };
}

TEST_P (RealWindowEditorKeys, AClickedButtonTakesNoKeys)
{
    // The click gives the window the keyboard; runUntil keeps the message loop going until the
    // parameter changes.
    ASSERT_TRUE (clickAt (editor->liveModeButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return liveMode(); })) << "the click did not switch Live Mode on";

    // One key at a time: two presses of a button would cancel out.
    for (const auto* key : { "Return", "space", "a" })
    {
        ASSERT_TRUE (pressKey (key));
        // Had the clicked button kept the keyboard, Return or Space would have toggled Live Mode
        // back off.
        EXPECT_TRUE (liveMode()) << key << " switched Live Mode off";
    }

    // A matrix slot button clicked, then Return and Space: only the click changed the slot.
    auto& slot = editor->matrixSlotButtons[2];
    ASSERT_TRUE (clickAt (slot.getScreenBounds().getCentre()));
    // Waits for the processor to switch to slot 2 before recording the button's state.
    ASSERT_TRUE (messagequeue::runUntil ([this] { return processor->activeSlot.load() == 2; }));
    // Taken after the click, so any change after Return could only come from the key.
    const auto clickedState = slot.getToggleState();
    ASSERT_TRUE (pressKey ("Return"));
    EXPECT_EQ (slot.getToggleState(), clickedState);
    EXPECT_EQ (processor->activeSlot.load(), 2);
    EXPECT_TRUE (liveMode());
}

TEST_P (RealWindowEditorKeys, TheNameCellTakesTypingAndReturnEndsIt)
{
    ASSERT_TRUE (clickAt (editor->liveModeButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return liveMode(); }));

    // nameCellBounds is in the editor's own coordinates and is turned into screen coordinates for
    // the click.
    ASSERT_TRUE (clickAt (editor->localPointToGlobal (editor->nameCellBounds.getCentre())));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->instanceNameEditor.hasKeyboardFocus (false); }))
        << "the name field did not take the keyboard";

    // Types with 30 ms between characters; the space belongs to the name.
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "Snare Top" }));
    ASSERT_TRUE (pressKey ("Return"));
    // Return ends the edit, and the name then reaches the processor.
    ASSERT_TRUE (messagequeue::runUntil ([this] { return processor->getInstanceLinkName() == "Snare Top"; }))
        << "the name is " << processor->getInstanceLinkName();
    // The field hides once the edit ends.
    EXPECT_FALSE (editor->instanceNameEditor.isVisible());

    // Return again, the field closed: nothing is pressed.
    ASSERT_TRUE (pressKey ("Return"));
    // With the field closed, the second Return neither toggles Live Mode nor reopens the edit to
    // change the name.
    EXPECT_TRUE (liveMode());
    EXPECT_EQ (processor->getInstanceLinkName(), "Snare Top");
}

INSTANTIATE_TEST_SUITE_P (RealWindowScales, RealWindowEditorKeys, ::testing::Values (0, 2),
                          [] (const auto& info) { return info.param == 0 ? "At100" : "At200"; });
