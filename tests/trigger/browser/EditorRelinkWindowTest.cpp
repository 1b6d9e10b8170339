// Relinking a missing sample through JUCE's own file chooser (a desktop without zenity or kdialog) in a real
// window, driven with xdotool: ctest runs this under `xvfb-run -a`; without a display it is skipped.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "BrowserTestSupport.h"
#include "MatrixTestSupport.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RealWindow.h"

#include <memory>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

// The chooser opens in the missing file's old folder, where an unzipped pack left names that are not UTF-8: it
// lists the readable ones only (JUCE's listing, patched, skips the rest), and the file picked there is relinked.
TEST (RealWindowJuceChooser, RelinkListsOnlyReadableNamesAndRelinksThePickedFile)
{
    if (const auto why = realwindow::juceChooser::whyItCannotRunHere(); why.isNotEmpty())
        GTEST_SKIP() << why;

    realwindow::StepRecorder steps ("vastrin-relink-chooser");

    fixtures::TempFolder pack;
    browsertest::writeSample (pack / "kick.wav");
    browsertest::writeSample (pack / "snare.wav");
    browsertest::makeFolder (pack / "Loops");
    fixtures::ForeignNames foreign (pack.get());
    foreign.addFile ("\xc1\x81x.wav");
    foreign.addFile ("caf\xe9.wav");
    foreign.addFolder ("d\xe9mo");

    Processor::getSharedUiScalePresetIndex().store (0);
    Processor processor;
    Processor::MatrixState state;
    state.at (0, 0) = matrixtest::makeMissingCell ((pack / "kick_old.wav").getFullPathName());
    ASSERT_TRUE (processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, state));

    auto editor = std::make_unique<Editor> (processor);
    realwindow::SteadyRepaint repainter (*editor);
    ASSERT_TRUE (realwindow::showInWindow (*editor));

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (steps.run ("chooser-lists-readable-names", [&]
    {
        // A double click on the missing cell, as a person asks for its new place.
        const auto layout = Editor::computeMatrixLayout (editor->matrixBounds, editor->getUiScale());
        const auto cell = editor->localPointToGlobal (juce::Point<float> (layout.originX + layout.gap + layout.cellWidth / 2.0f,
                                                                          layout.originY + layout.gap + layout.cellHeight / 2.0f)).roundToInt();
        ASSERT_TRUE (realwindow::xdotool ({ "mousemove", juce::String (cell.x), juce::String (cell.y), "click", "--repeat", "2", "1" }));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return (dialog = realwindow::juceChooser::find()) != nullptr && dialog->isShowing(); }));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::juceChooser::listedNames (*dialog).size() >= 3; }));
        realwindow::waitMs (300);

        auto names = realwindow::juceChooser::listedNames (*dialog);
        names.sort (false);
        EXPECT_EQ (names.joinIntoString ("|"), "Loops|kick.wav|snare.wav");
    }));

    ASSERT_TRUE (steps.run ("picked-file-relinked", [&]
    {
        ASSERT_TRUE (realwindow::juceChooser::clickRow (*dialog, "kick.wav"));
        auto* open = realwindow::findButton (*dialog, "Open");
        ASSERT_NE (open, nullptr);
        ASSERT_TRUE (realwindow::clickAt (open->getScreenBounds().getCentre()));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return realwindow::juceChooser::find() == nullptr; }));
        ASSERT_TRUE (messagequeue::runUntil ([&] { return ! processor.getCellInfo (0, 0, 0).missing; }));

        EXPECT_EQ (processor.getCellInfo (0, 0, 0).file, pack / "kick.wav");
        EXPECT_EQ (editor->matrixStatusOverlay.text, "Relinked: kick.wav");
        realwindow::waitMs (300);
    }));

    editor = nullptr;
    messagequeue::runPendingMessages();
}
