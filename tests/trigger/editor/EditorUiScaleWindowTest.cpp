// The UI-scale chooser in real windows, driven through the X server with xdotool: ctest runs these under
// `xvfb-run -a` as an entry of their own; everywhere else (no display) they are skipped.
#include <gtest/gtest.h>

#include "editor/EditorUiScale.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"

#include <memory>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    using realwindow::hasDisplay;
    using realwindow::ignoreXErrorsAsAStandaloneApplicationDoes;
    using realwindow::SteadyRepaint;
    using realwindow::waitMs;

    using realwindow::clickAt;
    using realwindow::xdotool;

    // Mouse presses that reach the editor or any of its children.
    struct PressCounter : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };

    // An editor in a desktop window of its own with the keyboard focus, as a standalone or host shows it.
    class RealWindowUiScaleChooser : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! hasDisplay())
                GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";

            ignoreXErrorsAsAStandaloneApplicationDoes();
            Processor::getSharedUiScalePresetIndex().store (0);
            processor = std::make_unique<Processor>();
            processor->uiScalePresetIndex = 0;
            Processor::getSharedUiScalePresetIndex().store (0);

            editor = std::make_unique<Editor> (*processor);
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            editor->setVisible (true);
            editor->toFront (true);
            editor->addMouseListener (&presses, true);
            repainter = std::make_unique<SteadyRepaint> (*editor);

            ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
            ASSERT_TRUE (messagequeue::runUntil ([] { return juce::Process::isForegroundProcess(); }))
                << "the editor's window did not get the keyboard focus";
        }

        void TearDown() override
        {
            repainter = nullptr;
            if (editor != nullptr)
                editor->removeMouseListener (&presses);

            editor = nullptr;
            messagequeue::runPendingMessages();
            processor = nullptr;
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        ::testing::AssertionResult openWithTheButton()
        {
            // Right after the editor changed its size the X server may not have resized its window yet, and a
            // click there misses: like a person, click again when nothing opened.
            const auto isOpen = [this] { return box() != nullptr && box()->isShowing(); };

            for (int attempt = 0; attempt < 3 && ! isOpen(); ++attempt)
            {
                if (auto result = clickAt (editor->uiScaleButton.getScreenBounds().getCentre()); ! result)
                    return result;

                messagequeue::runUntil (isOpen, 2000);
            }

            if (! isOpen())
                return ::testing::AssertionFailure() << "the callout did not open";

            // The box ignores dismissal clicks in its first 200 ms. The opening click itself is not counted.
            waitMs (300);
            presses.presses = 0;
            return ::testing::AssertionSuccess();
        }

        // Moves the pointer onto a row of the open box as a hand does: into the box, then a little further (JUCE
        // reports the entering step as an enter only), until the row shows the hover.
        ::testing::AssertionResult pointAtRow (int row)
        {
            if (content() == nullptr)
                return ::testing::AssertionFailure() << "no callout open";

            const auto target = content()->localPointToGlobal (content()->getRowBounds (row).getCentre());

            for (const auto dx : { -4, 0 })
                if (auto result = xdotool ({ "mousemove", juce::String (target.x + dx), juce::String (target.y) }); ! result)
                    return result;

            if (! messagequeue::runUntil ([this, row] { return content() != nullptr && content()->hoveredRow == row; }))
                return ::testing::AssertionFailure() << "row " << row << " shows no hover";

            return ::testing::AssertionSuccess();
        }

        juce::CallOutBox* box() const { return editor->uiScaleCalloutBox.getComponent(); }

        UiScaleCalloutContent* content() const
        {
            auto* b = box();
            return b != nullptr ? dynamic_cast<UiScaleCalloutContent*> (b->getChildComponent (0)) : nullptr;
        }

        bool waitUntilClosed()
        {
            return messagequeue::runUntil ([this] { return ! editor->uiScaleOverlayOpen && juce::Desktop::getInstance().getNumComponents() == 1; });
        }

        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<SteadyRepaint> repainter;
        PressCounter presses;
    };
}

TEST_F (RealWindowUiScaleChooser, OpensFromTheButtonAndStaysOpen)
{
    ASSERT_TRUE (openWithTheButton());
    auto* b = box();
    ASSERT_NE (b, nullptr);
    ASSERT_NE (content(), nullptr);

    // A window of its own beside the editor's, pointing just right of and below the button.
    EXPECT_TRUE (b->isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 2);
    EXPECT_EQ (content()->getWidth(), 76);
    EXPECT_EQ (content()->selectedIndex, 0);

    // JUCE closes a desktop callout while the process is not in the foreground: it is, so the box stays.
    waitMs (800);
    EXPECT_NE (box(), nullptr);
    EXPECT_TRUE (editor->uiScaleOverlayOpen);
    EXPECT_TRUE (juce::Process::isForegroundProcess());
}

TEST_F (RealWindowUiScaleChooser, ARowClickAppliesTheScaleAndCloses)
{
    ASSERT_TRUE (openWithTheButton());
    ASSERT_NE (content(), nullptr);

    ASSERT_TRUE (pointAtRow (2));
    ASSERT_TRUE (xdotool ({ "click", "1" }));

    EXPECT_TRUE (waitUntilClosed());
    EXPECT_EQ (editor->appliedUiScalePreset, 2);
    EXPECT_EQ (processor->uiScalePresetIndex.load(), 2);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (40, 40, 1400, 800));
    EXPECT_EQ (presses.presses, 0);

    // And back to 100 % from the button's new place.
    ASSERT_TRUE (openWithTheButton());
    ASSERT_NE (content(), nullptr);
    EXPECT_EQ (content()->getWidth(), 152);
    ASSERT_TRUE (pointAtRow (0));
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    EXPECT_TRUE (waitUntilClosed());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (40, 40, 700, 400));
}

TEST_F (RealWindowUiScaleChooser, AClickOutsideClosesWithoutAChoiceAndGoesNoFurther)
{
    ASSERT_TRUE (openWithTheButton());

    // On the editor, well away from the box.
    ASSERT_TRUE (clickAt (editor->localPointToGlobal (juce::Point<int> (200, 200))));

    EXPECT_TRUE (waitUntilClosed());
    EXPECT_EQ (presses.presses, 0);
    EXPECT_EQ (editor->appliedUiScalePreset, 0);
    EXPECT_EQ (editor->getWidth(), 700);

    // The editor takes clicks again once the box is gone.
    ASSERT_TRUE (clickAt (editor->localPointToGlobal (juce::Point<int> (200, 200))));
    EXPECT_EQ (presses.presses, 1);
}

TEST_F (RealWindowUiScaleChooser, EscapeClosesWithoutAChoice)
{
    ASSERT_TRUE (openWithTheButton());
    ASSERT_TRUE (xdotool ({ "key", "Escape" }));

    EXPECT_TRUE (waitUntilClosed());
    EXPECT_EQ (editor->appliedUiScalePreset, 0);
    EXPECT_EQ (processor->uiScalePresetIndex.load(), 0);
}

TEST_F (RealWindowUiScaleChooser, ClosingTheEditorWithTheCalloutOpenIsClean)
{
    ASSERT_TRUE (openWithTheButton());
    juce::Component::SafePointer<juce::CallOutBox> open (box());

    editor->removeMouseListener (&presses);
    repainter = nullptr;
    editor = nullptr;

    EXPECT_TRUE (messagequeue::runUntil ([&open] { return open == nullptr; }));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    EXPECT_EQ (processor->uiScalePresetIndex.load(), 0);
}
