#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "editor/EditorUiScale.h"
#include "FakeEditorEnvironment.h"
#include "MessageQueue.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PluginTypefaceRegistry.h"
#include "RecordingGraphics.h"
#include "RepaintRecorder.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using editortest::RecordingGraphics;
using Kind = RecordingGraphics::Kind;

namespace
{
    const juce::Colour boxFill (0xFF2B2926);
    const juce::Colour boxOutline (0x73D5BF7A);
    const juce::Colour selectedRowFill (0x24D5BF7A);
    const juce::Colour hoveredRowFill (0x1AD5BF7A);
    const juce::Colour selectedRowText (0xFFF6F1E2);
    const juce::Colour otherRowText (0xE6D5BF7A);

    // An editor at a stored instance preset and process-wide preset (both set after the processor has read the
    // settings file), with the callouts it opens held by the test environment.
    struct ChooserFixture
    {
        ChooserFixture (int instancePreset, int sharedPreset)
        {
            processor.uiScalePresetIndex = instancePreset;
            Processor::getSharedUiScalePresetIndex().store (sharedPreset);
            editor = std::make_unique<Editor> (processor);
        }

        ~ChooserFixture()
        {
            editor = nullptr;
            messagequeue::runPendingMessages();
            Processor::getSharedUiScalePresetIndex().store (0);
        }

        juce::File settingsFile() const { return processor.getUiSettingsFile(); }

        juce::String savedPreset() const
        {
            if (! settingsFile().existsAsFile())
                return {};

            juce::PropertiesFile file (settingsFile(), juce::PropertiesFile::Options());
            return file.getValue ("uiScalePreset");
        }

        juce::CallOutBox* openBox() const { return editor->uiScaleCalloutBox.getComponent(); }

        UiScaleCalloutContent* openContent() const
        {
            auto* box = openBox();
            return box != nullptr ? dynamic_cast<UiScaleCalloutContent*> (box->getChildComponent (0)) : nullptr;
        }

        fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        Processor processor;
        std::unique_ptr<Editor> editor;
    };

    // Paints into an image through the recording context.
    struct Drawing
    {
        explicit Drawing (juce::Rectangle<int> size)
            : image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true),
              recording (image)
        {
        }

        std::vector<RecordingGraphics::Operation> ofKind (Kind kind) const
        {
            std::vector<RecordingGraphics::Operation> found;
            for (const auto& operation : recording.operations)
                if (operation.kind == kind)
                    found.push_back (operation);
            return found;
        }

        juce::Image image;
        RecordingGraphics recording;
    };

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 1 && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 1
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 1 && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= 1;
    }

    bool inside (juce::Rectangle<float> outer, juce::Rectangle<float> inner)
    {
        return outer.expanded (0.01f).contains (inner);
    }
}

//==============================================================================
TEST (UiScaleChooser, ChoosingTwoHundredFromPresetZeroAppliesStoresSavesAndResizes)
{
    ChooserFixture f (0, 0);
    f.editor->setTopLeftPosition (30, 40);
    ASSERT_FALSE (f.settingsFile().existsAsFile());

    f.editor->chooseUiScalePreset (2);

    EXPECT_EQ (f.editor->appliedUiScalePreset, 2);
    EXPECT_EQ (f.processor.uiScalePresetIndex.load(), 2);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (f.savedPreset(), "2");
    EXPECT_EQ (f.editor->getBounds(), juce::Rectangle<int> (30, 40, 1400, 800));
    // The layout ran at the new scale.
    EXPECT_EQ (f.editor->uiScaleButton.getBounds(), juce::Rectangle<int> (1380, 780, 16, 16));
    EXPECT_EQ (f.editor->uiScaleCalloutLookAndFeel.uiScale, 2.0f);
}

TEST (UiScaleChooser, SavesOnlyWhenTheInstanceOrTheClampedSharedPresetChanges)
{
    struct Case
    {
        const char* name;
        int instancePreset, sharedPreset, row;
        bool saves;
        int expectedPreset, expectedShared;
        juce::Rectangle<int> expectedSize;
    };

    const Case cases[] {
        { "the row both stores hold", 1, 1, 1, false, 1, 1, { 1050, 600 } },
        { "shared -1 counts as 0", 0, -1, 0, false, 0, -1, { 700, 400 } },
        { "shared 5 counts as 2", 2, 5, 2, false, 2, 5, { 1400, 800 } },
        { "shared -1, instance differs", 1, -1, 0, true, 0, 0, { 700, 400 } },
        { "shared 5, instance differs", 0, 5, 2, true, 2, 2, { 1400, 800 } },
        { "instance holds it, shared differs", 1, 0, 1, true, 1, 1, { 1050, 600 } },
        { "a row past the last is 200 %", 0, 0, 7, true, 2, 2, { 1400, 800 } },
        { "a negative row is 200 %", 2, 2, -1, false, 2, 2, { 1400, 800 } },
    };

    for (const auto& c : cases)
    {
        ChooserFixture f (c.instancePreset, c.sharedPreset);

        f.editor->chooseUiScalePreset (c.row);

        EXPECT_EQ (f.settingsFile().existsAsFile(), c.saves) << c.name;
        if (c.saves)
        {
            EXPECT_EQ (f.savedPreset(), juce::String (c.expectedPreset)) << c.name;
        }
        EXPECT_EQ (f.editor->appliedUiScalePreset, c.expectedPreset) << c.name;
        EXPECT_EQ (f.processor.uiScalePresetIndex.load(), c.expectedPreset) << c.name;
        EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), c.expectedShared) << c.name;
        EXPECT_EQ (f.editor->getLocalBounds(), c.expectedSize) << c.name;
    }
}

TEST (UiScaleChooser, AnotherEditorFollowsOnItsNextTickOnlyByResizing)
{
    ChooserFixture f (0, 0);
    Processor otherProcessor;
    otherProcessor.uiScalePresetIndex = 0;
    Processor::getSharedUiScalePresetIndex().store (0);
    Editor other (otherProcessor);
    ASSERT_EQ (other.getLocalBounds(), juce::Rectangle<int> (700, 400));

    f.editor->chooseUiScalePreset (2);
    f.settingsFile().deleteFile();
    otherProcessor.inputMeterPeak.store (0.5f);

    other.timerCallback();

    EXPECT_EQ (other.appliedUiScalePreset, 2);
    EXPECT_EQ (other.getLocalBounds(), juce::Rectangle<int> (1400, 800));
    EXPECT_EQ (other.uiScaleButton.getBounds(), juce::Rectangle<int> (1380, 780, 16, 16));
    // Nothing else in that tick: the meter peak waits in the processor, and nothing is stored or saved.
    EXPECT_EQ (otherProcessor.inputMeterPeak.load(), 0.5f);
    EXPECT_EQ (other.inputLevelDb, -60.0f);
    EXPECT_EQ (otherProcessor.uiScalePresetIndex.load(), 0);
    EXPECT_FALSE (f.settingsFile().existsAsFile());

    // The next tick runs the rest at the new scale.
    other.timerCallback();
    EXPECT_EQ (otherProcessor.inputMeterPeak.load(), 0.0f);
    EXPECT_GT (other.inputLevelDb, -60.0f);
    EXPECT_EQ (other.getLocalBounds(), juce::Rectangle<int> (1400, 800));
}

TEST (UiScaleChooser, AnUnwritableSettingsFileStillAppliesTheChoice)
{
    // A folder where the file belongs cannot be written, not even by root.
    ChooserFixture f (0, 0);
    ASSERT_TRUE (f.settingsFile().createDirectory());

    f.editor->chooseUiScalePreset (1);

    EXPECT_TRUE (f.settingsFile().isDirectory());
    EXPECT_EQ (f.editor->appliedUiScalePreset, 1);
    EXPECT_EQ (f.processor.uiScalePresetIndex.load(), 1);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 1);
    EXPECT_EQ (f.editor->getLocalBounds(), juce::Rectangle<int> (1050, 600));
}

// A host may restore a project on its own thread while the user picks a scale: the instance's preset is shared
// by both (run under scripts/sanitize tsan to see the two threads meet). Whatever order they took, the preset
// stays a valid one, and the restore that comes last is what the instance keeps.
TEST (UiScaleChooser, ARestoreOnTheHostThreadMeetsTheChooser)
{
    ChooserFixture f (0, 0);

    const auto stateWithScale = [] (int preset)
    {
        juce::ValueTree tree ("PARAMETERS");
        tree.setProperty ("uiScalePreset", preset, nullptr);
        juce::MemoryBlock block;
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };
    const juce::MemoryBlock states[] { stateWithScale (1), stateWithScale (2) };

    std::atomic<bool> started { false };
    std::thread host ([&]
    {
        started.store (true);
        for (int i = 0; i < 40; ++i)
            f.processor.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
    });

    while (! started.load())
        std::this_thread::yield();
    for (int i = 0; i < 40; ++i)
        f.editor->chooseUiScalePreset (i % 3);
    host.join();

    EXPECT_GE (f.processor.uiScalePresetIndex.load(), 0);
    EXPECT_LE (f.processor.uiScalePresetIndex.load(), 2);

    f.processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    EXPECT_EQ (f.processor.uiScalePresetIndex.load(), 1);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 1);
    EXPECT_EQ (f.savedPreset(), "1");
}

//==============================================================================
TEST (UiScaleChooser, LinuxHasNoNativePanelSoTheButtonOpensTheCallout)
{
    ChooserFixture f (1, 1);
    auto& repaints = editortest::RepaintRecorder::install (*f.editor);

    f.editor->uiScaleButton.onClick();

    // The native panel was asked first and put nothing up.
    ASSERT_NE (f.editor->nativeUiScalePopup, nullptr);
    EXPECT_FALSE (f.editor->nativeUiScalePopup->isShowing());
    EXPECT_FALSE (f.editor->nativeUiScalePopup->show());

    ASSERT_EQ (f.environment.numOpenCallouts(), 1);
    auto* box = f.openBox();
    auto* content = f.openContent();
    ASSERT_NE (box, nullptr);
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (f.editor->uiScaleOverlayOpen);

    // The box's look, no arrow, and the content at preset 1.
    EXPECT_EQ (&box->getLookAndFeel(), &f.editor->uiScaleCalloutLookAndFeel);
    EXPECT_EQ (box->getBorderSize(), 12);
    EXPECT_EQ (content->getWidth(), 114);
    EXPECT_EQ (content->getHeight(), 117);
    EXPECT_EQ (content->selectedIndex, 1);
    EXPECT_EQ (content->hoveredRow, -1);
    EXPECT_EQ (content->uiScale, 1.5f);
    bool clicks = false, childClicks = false;
    content->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);

    // The 1 x 1 target lies 6 pixels right of and below the button's bottom-right corner.
    const auto button = f.editor->uiScaleButton.getScreenBounds();
    EXPECT_EQ (f.environment.lastCalloutTarget,
               juce::Rectangle<int> (button.getRight() + 6, button.getBottom() + 6, 1, 1));

    // The button's area grown by 6 is repainted, clipped to the editor.
    const juce::Rectangle<int> grown (1029, 579, 21, 21);
    EXPECT_NE (std::find (repaints.areas.begin(), repaints.areas.end(), grown), repaints.areas.end());

    // Asking again while open opens nothing more.
    f.editor->setUiScaleOverlayOpen (true);
    EXPECT_EQ (f.environment.callouts.size(), 1u);
}

TEST (UiScaleChooser, ARowClickAppliesSavesAndClosesAtOnce)
{
    ChooserFixture f (0, 0);
    f.editor->setUiScaleOverlayOpen (true);
    auto* content = f.openContent();
    ASSERT_NE (content, nullptr);
    juce::Component::SafePointer<juce::CallOutBox> box (f.openBox());

    const auto row = content->getRowBounds (2).toFloat().getCentre();
    editortest::mouseMove (*content, row);
    EXPECT_EQ (content->hoveredRow, 2);
    editortest::click (*content, row);

    EXPECT_EQ (f.editor->appliedUiScalePreset, 2);
    EXPECT_EQ (f.processor.uiScalePresetIndex.load(), 2);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (f.savedPreset(), "2");
    EXPECT_EQ (f.editor->getLocalBounds(), juce::Rectangle<int> (1400, 800));

    // Closed for the editor right after the click, while the box itself goes on the next turn of the loop.
    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
    EXPECT_EQ (f.editor->uiScaleCalloutBox.getComponent(), nullptr);
    EXPECT_NE (box.getComponent(), nullptr);

    messagequeue::runPendingMessages();
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_EQ (f.environment.numOpenCallouts(), 0);
    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
}

TEST (UiScaleChooser, DismissingTheBoxClosesWithoutAChoice)
{
    // The box closes itself on a click outside it, on Escape and when the process loses the foreground.
    ChooserFixture f (1, 1);
    f.editor->setUiScaleOverlayOpen (true);
    ASSERT_NE (f.openBox(), nullptr);

    f.openBox()->dismiss();
    EXPECT_TRUE (f.editor->uiScaleOverlayOpen);   // until the content is destroyed
    messagequeue::runPendingMessages();

    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
    EXPECT_EQ (f.editor->uiScaleCalloutBox.getComponent(), nullptr);
    EXPECT_EQ (f.environment.numOpenCallouts(), 0);
    EXPECT_EQ (f.editor->appliedUiScalePreset, 1);
    EXPECT_FALSE (f.settingsFile().existsAsFile());

    // It opens again afterwards.
    f.editor->uiScaleButton.onClick();
    EXPECT_TRUE (f.editor->uiScaleOverlayOpen);
    EXPECT_EQ (f.environment.numOpenCallouts(), 1);
}

TEST (UiScaleChooser, TheButtonClosesAnOpenCallout)
{
    ChooserFixture f (0, 0);
    f.editor->uiScaleButton.onClick();
    ASSERT_TRUE (f.editor->uiScaleOverlayOpen);

    f.editor->uiScaleButton.onClick();
    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
    messagequeue::runPendingMessages();
    EXPECT_EQ (f.environment.numOpenCallouts(), 0);
    EXPECT_FALSE (f.settingsFile().existsAsFile());
}

TEST (UiScaleChooser, HandlersOfADestroyedEditorDoNothing)
{
    ChooserFixture f (0, 0);
    f.editor->setUiScaleOverlayOpen (true);
    juce::Component::SafePointer<UiScaleCalloutContent> content (f.openContent());
    ASSERT_NE (content.getComponent(), nullptr);

    f.editor = nullptr;
    ASSERT_NE (content.getComponent(), nullptr);   // the box closes on a later turn of the loop

    content->onSelect (2);
    EXPECT_EQ (f.processor.uiScalePresetIndex.load(), 0);
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 0);
    EXPECT_FALSE (f.settingsFile().existsAsFile());

    messagequeue::runPendingMessages();   // the content goes and its close handler finds no editor
    EXPECT_EQ (content.getComponent(), nullptr);
    EXPECT_EQ (f.environment.numOpenCallouts(), 0);
}

TEST (UiScaleChooser, MarkingClosedWithNothingOpenDoesNothing)
{
    ChooserFixture f (0, 0);
    auto& repaints = editortest::RepaintRecorder::install (*f.editor);

    f.editor->markUiScaleOverlayClosed();
    EXPECT_TRUE (repaints.areas.empty());

    // The platform panel's dismiss only runs the editor's step: it clears a set flag and repaints once.
    NativeUiScalePopup popup (*f.editor);
    popup.dismiss();
    EXPECT_TRUE (repaints.areas.empty());

    f.editor->uiScaleOverlayOpen = true;
    popup.dismiss();
    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
    EXPECT_EQ (repaints.areas, (std::vector<juce::Rectangle<int>> { { 686, 386, 14, 14 } }));
}

TEST (UiScaleChooser, TheNativePanelIsUnavailableOnLinux)
{
    ChooserFixture f (0, 0);
    NativeUiScalePopup popup (*f.editor);

    EXPECT_FALSE (popup.show());
    EXPECT_FALSE (popup.isShowing());
    EXPECT_FALSE (f.editor->uiScaleOverlayOpen);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

//==============================================================================
TEST (UiScaleCalloutContent, RowsAndSizeAtEachScale)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> size;
        juce::Rectangle<int> rows[3];
    };

    const Case cases[] {
        { 1.0f, { 76, 78 }, { { 8, 8, 60, 18 }, { 8, 26, 60, 18 }, { 8, 44, 60, 18 } } },
        { 1.5f, { 114, 117 }, { { 12, 12, 90, 27 }, { 12, 39, 90, 27 }, { 12, 66, 90, 27 } } },
        { 2.0f, { 152, 156 }, { { 16, 16, 120, 36 }, { 16, 52, 120, 36 }, { 16, 88, 120, 36 } } },
        { 0.5f, { 76, 78 }, { { 8, 8, 60, 18 }, { 8, 26, 60, 18 }, { 8, 44, 60, 18 } } },
        { 9.0f, { 152, 156 }, { { 16, 16, 120, 36 }, { 16, 52, 120, 36 }, { 16, 88, 120, 36 } } },
    };

    for (const auto& c : cases)
    {
        UiScaleCalloutContent content;
        content.uiScale = c.scale;
        content.setBounds (UiScaleCalloutContent::getSizeForScale (c.scale));
        EXPECT_EQ (content.getLocalBounds(), c.size) << c.scale;

        for (int row = 0; row < 3; ++row)
            EXPECT_EQ (content.getRowBounds (row), c.rows[row]) << c.scale << " row " << row;
    }

    // Too small a content: rows take what is left of the inner area, then nothing.
    UiScaleCalloutContent small;
    small.setSize (76, 40);
    EXPECT_EQ (small.getRowBounds (0), juce::Rectangle<int> (8, 8, 60, 18));
    EXPECT_EQ (small.getRowBounds (1), juce::Rectangle<int> (8, 26, 60, 6));
    EXPECT_TRUE (small.getRowBounds (2).isEmpty());
    EXPECT_EQ (small.getRowAt ({ 10.0f, 33.0f }), -1);
}

TEST (UiScaleCalloutContent, MovesHoverAndRepaintOnlyOnChange)
{
    UiScaleCalloutContent content;
    content.setBounds (UiScaleCalloutContent::getSizeForScale (1.0f));
    auto& repaints = editortest::RepaintRecorder::install (content);

    editortest::mouseMove (content, { 20.0f, 10.0f });
    EXPECT_EQ (content.hoveredRow, 0);
    EXPECT_EQ (repaints.areas.size(), 1u);

    editortest::mouseMove (content, { 50.0f, 25.9f });   // truncated to 25: still row 0
    EXPECT_EQ (content.hoveredRow, 0);
    EXPECT_EQ (repaints.areas.size(), 1u);

    editortest::mouseMove (content, { 30.0f, 66.0f });   // inside the inner area, below the last row
    EXPECT_EQ (content.hoveredRow, -1);
    EXPECT_EQ (repaints.areas.size(), 2u);

    editortest::mouseMove (content, { 40.0f, 68.0f });
    EXPECT_EQ (repaints.areas.size(), 2u);

    editortest::mouseMove (content, { 67.9f, 44.0f });   // x truncated to 67: the last pixel of row 2
    EXPECT_EQ (content.hoveredRow, 2);
    EXPECT_EQ (repaints.areas.size(), 3u);

    content.mouseExit (editortest::mouseEvent (content, { 90.0f, 44.0f }));
    EXPECT_EQ (content.hoveredRow, -1);
    EXPECT_EQ (repaints.areas.size(), 4u);
    content.mouseExit (editortest::mouseEvent (content, { 90.0f, 44.0f }));
    EXPECT_EQ (repaints.areas.size(), 4u);
    for (const auto& area : repaints.areas)
        EXPECT_EQ (area, content.getLocalBounds());
}

TEST (UiScaleCalloutContent, ReleasesSelectOnlyOnARow)
{
    UiScaleCalloutContent content;
    content.setBounds (UiScaleCalloutContent::getSizeForScale (1.0f));
    std::vector<int> selected;

    editortest::mouseUp (content, { 30.0f, 30.0f });   // no handler: nothing happens

    content.onSelect = [&selected] (int row) { selected.push_back (row); };

    const struct { juce::Point<float> at; int row; } releases[] {
        { { 30.0f, 66.0f }, -1 },   // below the last row
        { { 4.0f, 30.0f }, -1 },    // in the left padding
        { { 68.0f, 30.0f }, -1 },   // right edge of the rows is outside
        { { 8.0f, 8.0f }, 0 },
        { { 67.5f, 43.9f }, 1 },
        { { 30.0f, 44.0f }, 2 },
    };

    for (const auto& r : releases)
    {
        selected.clear();
        editortest::mouseUp (content, r.at);
        EXPECT_EQ (selected, r.row < 0 ? std::vector<int>() : std::vector<int> { r.row }) << r.at.toString();
    }
}

TEST (UiScaleCalloutContent, ClosingRunsTheCloseHandlerOnce)
{
    int closed = 0;
    {
        UiScaleCalloutContent content;
        content.onClosed = [&closed] { ++closed; };
    }
    EXPECT_EQ (closed, 1);

    UiScaleCalloutContent withoutHandler;   // destroyed without one: nothing to run
}

TEST (UiScaleCalloutContent, PaintsSelectedAndHoveredRowsInTheirColours)
{
    struct Case
    {
        const char* name;
        int selected, hovered;
        std::vector<std::pair<int, juce::Colour>> fills;   // row, colour
    };

    const Case cases[] {
        { "hover on another row", 1, 0, { { 0, hoveredRowFill }, { 1, selectedRowFill } } },
        { "hover on the selected row", 1, 1, { { 1, selectedRowFill } } },
        { "no hover", 2, -1, { { 2, selectedRowFill } } },
    };

    for (const auto& c : cases)
    {
        UiScaleCalloutContent content;
        content.uiScale = 1.5f;
        content.setBounds (UiScaleCalloutContent::getSizeForScale (1.5f));
        content.selectedIndex = c.selected;
        content.hoveredRow = c.hovered;

        Drawing drawing (content.getLocalBounds());
        juce::Graphics g (drawing.recording);
        content.paint (g);

        const auto fills = drawing.ofKind (Kind::path);
        ASSERT_EQ (fills.size(), c.fills.size()) << c.name;

        for (size_t i = 0; i < fills.size(); ++i)
        {
            const auto row = content.getRowBounds (c.fills[i].first).toFloat();
            EXPECT_EQ (fills[i].colour, c.fills[i].second) << c.name;
            EXPECT_TRUE (fills[i].bounds.getSmallestIntegerContainer() == row.toNearestInt()) << c.name;
        }

        // Each row's label inside its row, ivory on the selected row and gold on the others.
        const auto glyphs = drawing.ofKind (Kind::glyph);
        ASSERT_EQ (glyphs.size(), 12u) << c.name;   // "100%", "150%", "200%"

        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const auto row = (int) i / 4;
            EXPECT_EQ (glyphs[i].colour, row == c.selected ? selectedRowText : otherRowText) << c.name << " row " << row;
            EXPECT_TRUE (inside (content.getRowBounds (row).toFloat(), glyphs[i].bounds)) << c.name << " row " << row;
        }

        // Labels start at the row's left edge and sit about the middle of it.
        const auto first = glyphs[0].bounds;
        const auto row0 = content.getRowBounds (0).toFloat();
        EXPECT_NEAR (first.getX(), row0.getX(), 2.0f) << c.name;
        EXPECT_NEAR (first.getCentreY(), row0.getCentreY(), row0.getHeight() / 4.0f) << c.name;
    }
}

//==============================================================================
TEST (UiScaleCalloutLook, BorderCornerAndBoxColoursAtEachScale)
{
    struct Case
    {
        float scale;
        int border;
        float corner;
        float thickness;
    };

    const Case cases[] { { 1.0f, 8, 10.0f, 1.0f }, { 1.5f, 12, 15.0f, 2.0f }, { 2.0f, 16, 20.0f, 2.0f },
                         { 0.25f, 8, 10.0f, 1.0f }, { 4.0f, 16, 20.0f, 2.0f } };

    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setBounds (0, 0, 800, 800);
        juce::Component content;
        content.setBounds (UiScaleCalloutContent::getSizeForScale (c.scale));

        Editor::UiScaleCalloutLookAndFeel look;
        look.uiScale = c.scale;
        {
            juce::CallOutBox box (content, { 300, 300, 1, 1 }, &parent);
            box.setLookAndFeel (&look);
            box.setArrowSize (0.0f);

            EXPECT_EQ (look.getCallOutBoxBorderSize (box), c.border) << c.scale;
            EXPECT_EQ (box.getBorderSize(), c.border) << c.scale;
            EXPECT_EQ (look.getCallOutBoxCornerSize (box), c.corner) << c.scale;

            Drawing drawing (box.getLocalBounds());
            juce::Graphics g (drawing.recording);
            box.paint (g);

            // A filled box, then its outline, and nothing else (no arrow, no shadow image).
            const auto& operations = drawing.recording.operations;
            ASSERT_EQ (operations.size(), 2u) << c.scale;
            EXPECT_EQ (operations[0].colour, boxFill) << c.scale;
            EXPECT_EQ (operations[1].colour, boxOutline) << c.scale;
            EXPECT_EQ (operations[0].kind, Kind::path);
            EXPECT_EQ (operations[1].kind, Kind::path);

            // The outline's stroke reaches half its thickness beyond the fill on every side.
            EXPECT_NEAR (operations[1].bounds.getWidth() - operations[0].bounds.getWidth(), c.thickness, 0.01f) << c.scale;
            EXPECT_NEAR (operations[1].bounds.getHeight() - operations[0].bounds.getHeight(), c.thickness, 0.01f) << c.scale;

            // The fill lies around the content, inside the box.
            const auto contentArea = box.getLocalArea (&content, content.getLocalBounds()).toFloat();
            EXPECT_TRUE (operations[0].bounds.contains (contentArea)) << c.scale;
            EXPECT_TRUE (inside (box.getLocalBounds().toFloat(), operations[1].bounds)) << c.scale;

            box.setLookAndFeel (nullptr);
        }
    }
}

TEST (UiScaleCalloutLook, ColoursReachThePixels)
{
    ChooserFixture f (1, 1);
    f.editor->setUiScaleOverlayOpen (true);
    auto* box = f.openBox();
    auto* content = f.openContent();
    ASSERT_NE (content, nullptr);
    content->hoveredRow = 2;

    const auto image = editortest::snapshot (*box);
    const auto at = [&] (juce::Point<int> contentPoint) { return image.getPixelAt (box->getLocalPoint (content, contentPoint).x,
                                                                                     box->getLocalPoint (content, contentPoint).y); };

    // Opaque box colour in the padding; row fills blended over it.
    EXPECT_EQ (at ({ 4, 4 }), boxFill);
    // Right-hand parts of the rows, away from the labels.
    EXPECT_TRUE (near (at ({ 90, 50 }), boxFill.overlaidWith (selectedRowFill))) << at ({ 90, 50 }).toDisplayString (true);
    EXPECT_TRUE (near (at ({ 90, 78 }), boxFill.overlaidWith (hoveredRowFill))) << at ({ 90, 78 }).toDisplayString (true);
    EXPECT_EQ (at ({ 90, 24 }), boxFill);   // row 0: neither selected nor hovered
}

// Message boxes over this editor take its scale with it, in Vastrin's colours.
TEST (UiScaleChooser, MessageBoxesFollowTheEditorsScaleInItsColours)
{
    FakeEditorEnvironment environment;
    Processor processor;
    processor.uiScalePresetIndex = 0;
    Processor::getSharedUiScalePresetIndex().store (0);
    Editor editor (processor);

    EXPECT_FALSE (editor.messageBoxAnchor.isVisible());
    EXPECT_EQ (editor.messageBoxAnchor.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getScale(), 1.0f);
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getPalette().title, juce::Colour (0xffd5bf7a));
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getPalette().background, juce::Colour (0xff171612));

    Processor::getSharedUiScalePresetIndex().store (2);
    editor.timerCallback();
    EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (1400, 800));
    EXPECT_EQ (editor.messageBoxAnchor.getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.messageBoxAnchor.getLook().getScale(), 2.0f);
    Processor::getSharedUiScalePresetIndex().store (0);
}

// A plug-in shares its process with its host: Vastrin's editor leaves the default look-and-feel as it found it, so
// JUCE's own boxes keep whatever look the default gives them; its message boxes take its look through its anchor.
TEST (UiScaleChooser, TheEditorLeavesTheDefaultLookAndFeelAlone)
{
    FakeEditorEnvironment environment;
    // The faces' look, which the editor's typeface step installs once per copy of JUCE (the plug-in's own).
    ASSERT_TRUE (makeEmbeddedInterTheDefaultFace (getPluginTypefaceRegistry()));
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();

    {
        Processor processor;
        Editor editor (processor);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
        EXPECT_EQ (dynamic_cast<MessageBoxLookAndFeel*> (before), nullptr);
        EXPECT_NE (&editor.messageBoxAnchor.getLook(), before);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}
