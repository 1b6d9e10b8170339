// Keys typed into Pendrel's real window after a click, as a person types them: ctest runs these under `xvfb-run -a`
// (with the other RealWindow cases); everywhere else (no display) they are skipped.
#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "EditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "RealWindow.h"

#include <memory>

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    using realwindow::clickAt;
    using realwindow::pressKey;

    class RealWindowPendrelKeys : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            if (! realwindow::hasDisplay())
                GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";
            realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

            processor = std::make_unique<Processor>();
            processor->uiScalePreset = GetParam();
            // The first slot's floor learned: LISTEN arms.
            processor->slotNoiseFloorLearned[0].store (true);
            editor = std::make_unique<Editor> (*processor);
            ASSERT_TRUE (realwindow::showInWindow (*editor));
            repainter = std::make_unique<realwindow::SteadyRepaint> (*editor);
        }

        void TearDown() override
        {
            repainter = nullptr;
            editor = nullptr;
            messagequeue::runPendingMessages();
            processor = nullptr;
        }

        bool listening() const { return processor->captureArmed.load(); }

        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<realwindow::SteadyRepaint> repainter;
    };
}

TEST_P (RealWindowPendrelKeys, AClickedButtonTakesNoKeys)
{
    ASSERT_TRUE (clickAt (editor->listenButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return listening(); })) << "the click on LISTEN did not start listening";

    // One key at a time: two presses of LISTEN would cancel out.
    for (const auto* name : { "Return", "space", "l" })
    {
        ASSERT_TRUE (pressKey (name));
        EXPECT_TRUE (listening()) << name << " stopped listening";
        EXPECT_EQ (editor->listenButton.getButtonText(), "STOP");
    }

    // STOP clicked: the keys do not start it again.
    ASSERT_TRUE (clickAt (editor->listenButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return ! listening(); })) << "the click on STOP did not stop listening";

    for (const auto* name : { "Return", "space" })
    {
        ASSERT_TRUE (pressKey (name));
        EXPECT_FALSE (listening()) << name << " started listening";
    }
}

// A question opened over the window takes Return for its marked button, even after a click on a button under it
// gave the window the focus last.
TEST_P (RealWindowPendrelKeys, ReturnAnswersTheQuestionInFrontNotTheButtonBehindIt)
{
    capturetest::addTake (*processor, 0.2f, 0.05f, 0);
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearButton.isEnabled(); }));
    ASSERT_TRUE (clickAt (editor->clearButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearDialog != nullptr; })) << "CLEAR asked nothing";

    ASSERT_TRUE (pressKey ("Return"));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearDialog == nullptr; })) << "Return left the question open";
    EXPECT_EQ (processor->getCaptureStats().capturedCount, 1) << "Return cleared the takes";
    EXPECT_FALSE (listening());

    // No second question came from the button behind it.
    ASSERT_TRUE (pressKey ("Return"));
    EXPECT_EQ (editor->clearDialog, nullptr);
}

// A message box that came over the question (a device that delivers no audio) and was closed, by its button or by
// Escape: the keys go back to the question, and Return answers it.
TEST_P (RealWindowPendrelKeys, ReturnAnswersTheQuestionAgainOnceABoxOverItIsClosed)
{
    if (GetParam() != 0)
        GTEST_SKIP() << "the keys' way does not change with the scale";

    capturetest::addTake (*processor, 0.2f, 0.05f, 0);
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearButton.isEnabled(); }));

    for (const auto* closing : { "OK", "Escape", "Return" })
    {
        SCOPED_TRACE (closing);
        ASSERT_TRUE (clickAt (editor->clearButton.getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearDialog != nullptr; })) << "CLEAR asked nothing";

        EditorEnvironment::current().showMessageBox ("NO AUDIO", "The device delivers no audio.");
        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().size() == 1; }));
        auto* box = realwindow::showingAlertWindows()[0];
        ASSERT_TRUE (messagequeue::runUntil ([box] { return box->hasKeyboardFocus (true) && realwindow::hasTheXFocus (*box); }))
            << "the box has not the keys";

        // A key closes it wherever the pointer is: here off the window, where the X server hands the keys to the
        // window under the pointer once the box is gone.
        if (juce::String (closing) == "OK")
            ASSERT_TRUE (clickAt (realwindow::findButton (*box, "OK")->getScreenBounds().getCentre()));
        else
            ASSERT_TRUE (realwindow::xdotool ({ "mousemove", "0", "0" }) && pressKey (closing));

        ASSERT_TRUE (messagequeue::runUntil ([] { return realwindow::showingAlertWindows().isEmpty(); })) << "the box stayed";
        ASSERT_NE (editor->clearDialog, nullptr) << "closing the box answered the question";
        EXPECT_TRUE (messagequeue::runUntil ([this] { return editor->clearDialog->hasKeyboardFocus (true)
                                                             && realwindow::hasTheXFocus (*editor->clearDialog); }))
            << "the question has not the keys back";

        ASSERT_TRUE (pressKey ("Return"));
        ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->clearDialog == nullptr; })) << "Return left the question open";
        EXPECT_EQ (processor->getCaptureStats().capturedCount, 1) << "Return cleared the takes";
    }
}

INSTANTIATE_TEST_SUITE_P (RealWindowScales, RealWindowPendrelKeys, ::testing::Values (0, 2),
                          [] (const auto& info) { return info.param == 0 ? "At100" : "At200"; });
