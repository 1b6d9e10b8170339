// Keys typed into the editor embedded in a host's window, as a person types them after a click in it: the keys the
// editor does not use reach the host's window once (Space plays a DAW), and the NAME field still takes its typing,
// whose name the host is told of (its project marked modified). The
// host's window is the test's own, made through another X connection as a host's toolkit makes it. ctest runs these
// under `xvfb-run -a` with the other RealWindow cases; everywhere else (no display) they are skipped.
#include <gtest/gtest.h>

#include "HostChangeCounter.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"
#include "platform/EmbeddedWindow.h"
#include "platform/HostKeys.h"

#include <memory>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    using realwindow::clickAt;
    using realwindow::xdotool;

    constexpr juce::Point<int> hostPosition { 60, 60 };

    class RealWindowEditorHostKeys : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override
        {
            if (! realwindow::hasDisplay())
                GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "xdotool is missing";
            realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();

            Processor::getSharedUiScalePresetIndex().store (GetParam());
            processor = std::make_unique<Processor>();
            editor = std::make_unique<Editor> (*processor);

            // As a host's wrapper shows an editor: inside a component of its own that fills the host's window.
            wrapper.setBounds (editor->getLocalBounds());
            wrapper.addAndMakeVisible (*editor);
            host = std::make_unique<realwindow::HostWindow> (wrapper.getBounds() + hostPosition);
            ASSERT_TRUE (host->isOpen());

            wrapper.addToDesktop (0, host->nativeHandle());
            wrapper.setVisible (true);
            ASSERT_TRUE (messagequeue::runUntil ([this] { return wrapper.getPeer() != nullptr && editor->isShowing(); }));
            repainter = std::make_unique<realwindow::SteadyRepaint> (*editor);
            realwindow::waitMs (300);
            platform::refreshEmbeddedWindowPosition (*editor);
        }

        void TearDown() override
        {
            repainter = nullptr;
            wrapper.removeFromDesktop();
            editor = nullptr;
            messagequeue::runPendingMessages();
            host = nullptr;
            processor = nullptr;
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        bool liveMode() const { return processor->parameters.getRawParameterValue ("liveMode")->load() > 0.5f; }

        ::testing::AssertionResult clickLiveMode()
        {
            if (auto result = clickAt (editor->liveModeButton.getScreenBounds().getCentre()); ! result)
                return result;

            if (! messagequeue::runUntil ([this] { return liveMode(); }))
                return ::testing::AssertionFailure() << "the click did not switch Live Mode on";

            return ::testing::AssertionSuccess();
        }

        juce::Component wrapper;
        std::unique_ptr<realwindow::HostWindow> host;
        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<realwindow::SteadyRepaint> repainter;
    };
}

TEST_P (RealWindowEditorHostKeys, KeysTheEditorDoesNotUseReachTheHostAfterAClick)
{
    // The click gives the editor's window the keyboard, as it does in a host.
    ASSERT_TRUE (clickLiveMode());

    struct Case { const char* typed; const char* key; unsigned int modifiers; };
    constexpr unsigned int controlMask = 1u << 2;   // X's ControlMask

    for (const auto& c : { Case { "space", "space", 0 }, Case { "Tab", "Tab", 0 }, Case { "Return", "Return", 0 },
                           Case { "ctrl+s", "s", controlMask } })
    {
        SCOPED_TRACE (c.typed);
        ASSERT_TRUE (xdotool ({ "key", c.typed }));
        const auto key = host->nextKey();
        EXPECT_EQ (key.symbol, host->symbolOf (c.key)) << "the host's window did not get the key";
        EXPECT_EQ (key.modifierState & controlMask, c.modifiers);
        EXPECT_TRUE (key.released);
        EXPECT_TRUE (liveMode()) << "the key pressed the button clicked before";
    }

    // A host hands the keys it does not use back to the plug-in's window (suil in Ardour): such a key goes
    // nowhere, and does not go round between the two until the NAME field opens and takes it.
    ASSERT_TRUE (xdotool ({ "type", "x" }));
    EXPECT_EQ (host->nextKey (3000, wrapper.getWindowHandle()).symbol, host->symbolOf ("x"));
    EXPECT_EQ (host->nextKey (500).symbol, 0u) << "a key the host handed back came to it again";

    ASSERT_TRUE (clickAt (editor->localPointToGlobal (editor->nameCellBounds.getCentre())));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->instanceNameEditor.hasKeyboardFocus (false); }));
    messagequeue::runPendingMessages();
    EXPECT_EQ (editor->instanceNameEditor.getText(), processor->getInstanceLinkName());
    EXPECT_EQ (editor->instanceNameEditor.getHighlightedText(), processor->getInstanceLinkName()) << "NAME opens with the name selected";
}

TEST_P (RealWindowEditorHostKeys, TheNameFieldTakesItsTypingAndTheHostGetsNoneOfIt)
{
    ASSERT_TRUE (clickLiveMode());
    const HostChangeCounter hostsListener (*processor);

    ASSERT_TRUE (clickAt (editor->localPointToGlobal (editor->nameCellBounds.getCentre())));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->instanceNameEditor.hasKeyboardFocus (false); }))
        << "the name field did not take the keyboard";

    // A space inside a name is the field's: none of the typing reaches the host.
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "Snare Top" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return processor->getInstanceLinkName() == "Snare Top"; }))
        << "the name is " << processor->getInstanceLinkName();
    EXPECT_FALSE (editor->instanceNameEditor.isVisible());
    EXPECT_EQ (host->nextKey (500).symbol, 0u) << "a key typed into the name field reached the host";
    EXPECT_EQ (hostsListener.stateChanges, 1) << "the host was not told of the name, so its project is not marked modified";

    // Tab in the field is the field's too (JUCE moves the keyboard on); the edit then ends with Escape or Return.
    ASSERT_TRUE (clickAt (editor->localPointToGlobal (editor->nameCellBounds.getCentre())));
    ASSERT_TRUE (messagequeue::runUntil ([this] { return editor->instanceNameEditor.hasKeyboardFocus (false); }));
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    EXPECT_EQ (host->nextKey (500).symbol, 0u) << "Tab in the name field reached the host";

    if (editor->instanceNameEditor.isVisible())
        ASSERT_TRUE (xdotool ({ "key", "Escape" }));

    ASSERT_TRUE (messagequeue::runUntil ([this] { return ! editor->instanceNameEditor.isVisible(); }));
    EXPECT_EQ (processor->getInstanceLinkName(), "Snare Top");

    // The field closed, Space is the host's again.
    ASSERT_TRUE (xdotool ({ "key", "space" }));
    EXPECT_EQ (host->nextKey().symbol, host->symbolOf ("space"));
    EXPECT_TRUE (liveMode());
}

INSTANTIATE_TEST_SUITE_P (RealWindowScales, RealWindowEditorHostKeys, ::testing::Values (0, 2),
                          [] (const auto& info) { return info.param == 0 ? "At100" : "At200"; });

TEST (RealWindowEditorOwnWindowKeys, AWindowOfItsOwnHasNoHostToHandKeysTo)
{
    if (! realwindow::hasDisplay())
        GTEST_SKIP() << "needs a display (ctest runs this under xvfb-run)";

    realwindow::ignoreXErrorsAsAStandaloneApplicationDoes();
    Processor processor;
    Editor editor (processor);
    ASSERT_TRUE (realwindow::showInWindow (editor));
    EXPECT_FALSE (platform::passKeyToHostWindow (editor, juce::KeyPress (juce::KeyPress::spaceKey)));
    editor.removeFromDesktop();
}
