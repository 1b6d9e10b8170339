/*
 * Drives the matrix side menu through button clicks on an EditorRig and checks both the processor
 * state and the buttons' look properties: slot selection and double-click muting, the accent
 * colours, the priority and mode buttons, undo, the missing-sample overlay, the auto-trim switch
 * and the menu's visibility. Clicks are timed by setting rig.environment.nowMs before each one,
 * which is how the 360 ms pairing rule is probed. Buttons are repainted from processor state by
 * refreshMatrixMenuButtons, so several tests load a matrix first and refresh before reading toggle
 * states.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "MatrixTestSupport.h"
#include "RepaintRecorder.h"
#include "VoicesTestSupport.h"

using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Built from explicit UTF-8 bytes so the expected overlay text has the same character as the
    // editor's message, whatever the source file's encoding.
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    // A slot's automatic matrix with one cell placed by file-name tags and one placed automatically.
    void loadAutomaticWithTag (Processor& processor, int slot)
    {
        Processor::MatrixState state;
        matrixtest::LayerSpec tagged;
        tagged.path = matrixtest::samplePath ("kick_v1");
        // Marked as placed by a file-name tag; the second cell keeps makeCell's default source.
        state.at (0, 0) = matrixtest::makeCell (tagged, Processor::MatrixMappingSource::tag);
        state.at (1, 0) = matrixtest::makeCell (matrixtest::samplePath ("kick_v2"));
        processor.commitMatrixState (slot, Processor::MatrixMappingMode::automatic, state);
    }

    // Puts one present sample at (11, 4) and count missing cells along row 0 from column 0, all in
    // the manual matrix; with count 0 only the present cell is left, and that cell also gives the
    // trim test a decoded layer to compare.
    void placeMissingCells (Processor& processor, int slot, int count)
    {
        Processor::MatrixState state;
        state.at (11, 4) = matrixtest::makeCell (matrixtest::samplePath ("present"));
        for (int i = 0; i < count; ++i)
            state.at (i, 0) = matrixtest::makeMissingCell ("/gone/missing_" + juce::String (i) + ".wav");
        processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
    }
}

TEST (MatrixMenu, SecondClickOnTheSameSlotWithin360MsMutesIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, double>> clicks;   // slot, milliseconds after the first click
        std::array<bool, 4> muted;
        int activeSlot;
    };

    // The pairing rule traced: 0 and 360 ms pair (the bound is inclusive); a third click at 200 ms
    // is the first of a new pair, and the fourth at 300 ms completes it and unmutes; at 0, 500 and
    // 700 ms the 500 ms click is too late to pair and instead pairs with the one at 700 ms.
    const Case cases[] {
        { "exactly 360 ms", { { 2, 0.0 }, { 2, 360.0 } }, { false, false, true, false }, 2 },
        { "360.1 ms is too slow", { { 2, 0.0 }, { 2, 360.1 } }, { false, false, false, false }, 2 },
        { "a third quick click starts a new pair", { { 2, 0.0 }, { 2, 100.0 }, { 2, 200.0 } }, { false, false, true, false }, 2 },
        { "the fourth completes it and unmutes", { { 2, 0.0 }, { 2, 100.0 }, { 2, 200.0 }, { 2, 300.0 } }, { false, false, false, false }, 2 },
        { "slot 1 then slot 2", { { 0, 0.0 }, { 1, 100.0 } }, { false, false, false, false }, 1 },
        { "a slow click re-arms", { { 3, 0.0 }, { 3, 500.0 }, { 3, 700.0 } }, { false, false, false, true }, 3 },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        // Offsets are added to the rig's clock at the start, so each click sees its own time.
        const auto start = rig.environment.nowMs;

        for (const auto& [slot, at] : c.clicks)
        {
            rig.environment.nowMs = start + at;
            // A click always selects its slot; two clicks on different slots never pair, so slot 0
            // then slot 1 only changes the active slot.
            EditorRig::clickButton (rig.editor->matrixSlotButtons[(size_t) slot]);
        }

        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ (rig.processor.slotMuted[slot].load(), c.muted[(size_t) slot]) << c.name << " slot " << slot;

        EXPECT_EQ (rig.processor.activeSlot.load(), c.activeSlot) << c.name;

        for (int slot = 0; slot < 4; ++slot)
        {
            const auto& button = rig.editor->matrixSlotButtons[(size_t) slot];
            // Only the active slot's button is toggled on, while the muted property mirrors the
            // processor's flag for every slot.
            EXPECT_EQ (button.getToggleState(), slot == c.activeSlot) << c.name;
            EXPECT_EQ ((bool) button.getProperties()["matrixSlotMuted"], c.muted[(size_t) slot]) << c.name;
        }
    }
}

TEST (MatrixMenu, MutingClearsFlashesPreviewAndCellDragButUnmutingDoesNot)
{
    EditorRig rig;
    auto& editor = *rig.editor;

    // Puts flash, preview and drag state in non-default values so the test can see what muting
    // clears.
    const auto arm = [&editor]
    {
        editor.matrixCellFlash.fill (0.5f);
        editor.lastPreviewedCell = { 3, 1 };
        editor.cellDragActive = true;
    };

    arm();
    EditorRig::clickButton (editor.matrixSlotButtons[0]);
    EditorRig::clickButton (editor.matrixSlotButtons[0]);
    ASSERT_TRUE (rig.processor.slotMuted[0].load());

    for (int index = 0; index < Processor::matrixCellCount; ++index)
        EXPECT_EQ (editor.matrixCellFlash[(size_t) index], 0.0f) << index;
    EXPECT_EQ (editor.matrixCellFlash[60], 0.5f);   // the hidden row is the timer's
    EXPECT_EQ (editor.lastPreviewedCell, std::make_pair (-1, -1));
    EXPECT_FALSE (editor.cellDragActive);

    // The second double-click unmutes; re-arming first shows that unmuting leaves all three values
    // as they were.
    arm();
    EditorRig::clickButton (editor.matrixSlotButtons[0]);
    EditorRig::clickButton (editor.matrixSlotButtons[0]);
    ASSERT_FALSE (rig.processor.slotMuted[0].load());
    EXPECT_EQ (editor.matrixCellFlash[0], 0.5f);
    EXPECT_EQ (editor.lastPreviewedCell, std::make_pair (3, 1));
    EXPECT_TRUE (editor.cellDragActive);
}

TEST (MatrixMenu, SlotButtonsCarryTheLookProperties)
{
    EditorRig rig;
    // Slot 1 gets content and slot 2 is selected, so the content property is true only for slot 1
    // and slot 2 takes the active colour.
    voicetest::loadColumns (rig.processor, 1, { 0 });
    EditorRig::clickButton (rig.editor->matrixSlotButtons[2]);

    const juce::uint32 activeColours[] { 0xffe75959, 0xfff0dd8a, 0xff91ee85, 0xffdc88eb };
    const juce::uint32 inactiveColours[] { 0xff5a2424, 0xff3f3a24, 0xff294126, 0xff3d2641 };

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& properties = rig.editor->matrixSlotButtons[(size_t) slot].getProperties();
        const auto active = slot == 2;
        // The colour is stored as an int property; casting through int back to uint32 recovers the
        // ARGB bits.
        EXPECT_EQ ((juce::uint32) (int) properties["matrixAccentArgb"], active ? activeColours[slot] : inactiveColours[slot]) << slot;
        EXPECT_TRUE ((bool) properties["matrixExactAccent"]);
        EXPECT_TRUE ((bool) properties["matrixSlotButton"]);
        EXPECT_FALSE ((bool) properties["matrixSlotMuted"]);
        EXPECT_EQ ((bool) properties["matrixSlotHasContent"], slot == 1) << slot;
        // Active slot fills at 0.8, the others at 0.62.
        EXPECT_EQ ((double) properties["matrixFilledFillAlpha"], active ? 0.8 : 0.62) << slot;
        EXPECT_TRUE (rig.editor->matrixSlotButtons[(size_t) slot].isEnabled());
    }

    // The other five buttons carry the active slot's accent.
    for (auto* button : { &rig.editor->autoTrimButton, &rig.editor->matrixModeButton, &rig.editor->matrixUndoButton,
                          &rig.editor->velocityPriorityButton, &rig.editor->roundRobinPriorityButton })
        EXPECT_EQ ((juce::uint32) (int) button->getProperties()["matrixAccentArgb"], 0xff91ee85u);
}

TEST (MatrixMenu, PriorityButtonsFollowModeAndTagPlacedCells)
{
    struct Case
    {
        const char* name;
        std::function<void (Processor&)> load;
        bool editable;
        bool velocityLit, roundRobinLit;
        const char* modeText;
    };

    // Empty automatic slots leave priority editable with V lit; a manual slot disables both and
    // lights neither; a tag-placed cell disables them but still shows the slot's priority.
    const Case cases[] {
        { "empty automatic slot", [] (Processor&) {}, true, true, false, "AUTO" },
        { "manual slot", [] (Processor& p) { voicetest::loadColumns (p, 0, { 0, 1 }); }, false, false, false, "MAN" },
        { "automatic with a tag-placed cell", [] (Processor& p) { loadAutomaticWithTag (p, 0); }, false, true, false, "AUTO" },
        { "tag-placed, round-robin priority",
          [] (Processor& p)
          {
              loadAutomaticWithTag (p, 0);
              // The priority field is shared with the processor, so it is written under
              // matrixMutex like the other direct reads.
              const std::lock_guard<std::mutex> lock (p.matrixMutex);
              p.matrixSlots[0].priority = Processor::MatrixAutoPriority::roundRobinPriority;
          },
          false, false, true, "AUTO" },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        c.load (rig.processor);
        rig.editor->refreshMatrixMenuButtons();
        auto& editor = *rig.editor;

        for (auto* button : { &editor.velocityPriorityButton, &editor.roundRobinPriorityButton })
        {
            EXPECT_EQ (button->isEnabled(), c.editable) << c.name;
            // Disabled buttons keep component alpha 1 and carry 0.34 as a property instead, for
            // the look to fade only what it draws.
            EXPECT_EQ ((double) button->getProperties()["disabledVisualAlpha"], c.editable ? 1.0 : 0.34) << c.name;
            EXPECT_EQ (button->getAlpha(), 1.0f) << c.name;
        }

        EXPECT_EQ (editor.velocityPriorityButton.getToggleState(), c.velocityLit) << c.name;
        EXPECT_EQ (editor.roundRobinPriorityButton.getToggleState(), c.roundRobinLit) << c.name;
        EXPECT_EQ (editor.matrixModeButton.getButtonText(), c.modeText) << c.name;
    }
}

TEST (MatrixMenu, PriorityClickMirrorsTheProcessorWhateverTheButtonToggled)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // Three untagged cells in an automatic slot keep the priority buttons editable.
    Processor::MatrixState state;
    for (int i = 0; i < 3; ++i)
        state.at (i, 0) = matrixtest::makeCell (matrixtest::samplePath ("snare_" + juce::String (i)));
    rig.processor.commitMatrixState (0, Processor::MatrixMappingMode::automatic, state);
    editor.refreshMatrixMenuButtons();

    // V is lit already: clicking it toggles it off, the refresh lights it again.
    ASSERT_TRUE (editor.velocityPriorityButton.getToggleState());
    EditorRig::clickButton (editor.velocityPriorityButton);
    EXPECT_TRUE (editor.velocityPriorityButton.getToggleState());
    EXPECT_FALSE (editor.roundRobinPriorityButton.getToggleState());

    // Clicking R switches the processor's priority, and the refresh lights R alone.
    EditorRig::clickButton (editor.roundRobinPriorityButton);
    EXPECT_FALSE (editor.velocityPriorityButton.getToggleState());
    EXPECT_TRUE (editor.roundRobinPriorityButton.getToggleState());
    // The lock is held to the end of the test, after all editor calls.
    const std::lock_guard<std::mutex> lock (rig.processor.matrixMutex);
    EXPECT_EQ (rig.processor.matrixSlots[0].priority, Processor::MatrixAutoPriority::roundRobinPriority);
}

TEST (MatrixMenu, UndoIsEnabledExactlyWithAnUndoStep)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    EXPECT_FALSE (editor.matrixUndoButton.isEnabled());

    voicetest::loadColumns (rig.processor, 0, { 2, 5 });
    editor.refreshMatrixMenuButtons();
    // One loadColumns call makes exactly one undo step in slot 0.
    ASSERT_EQ (rig.undoSteps (0), 1u);
    EXPECT_TRUE (editor.matrixUndoButton.isEnabled());

    // Another slot's history does not count.
    voicetest::loadColumns (rig.processor, 1, { 2 });
    // Slot 3 has no history, so selecting it disables undo; selecting slot 0 again enables it.
    EditorRig::clickButton (editor.matrixSlotButtons[3]);
    EXPECT_FALSE (editor.matrixUndoButton.isEnabled());
    EditorRig::clickButton (editor.matrixSlotButtons[0]);
    EXPECT_TRUE (editor.matrixUndoButton.isEnabled());

    // Cleared so any flash caused by the undo would show.
    editor.matrixCellFlash.fill (0.0f);
    EditorRig::clickButton (editor.matrixUndoButton);
    EXPECT_EQ (rig.undoSteps (0), 0u);
    EXPECT_FALSE (rig.processor.getCellInfo (0, 2, 0).occupied);
    // With the step undone, the button turns off on the next refresh the click triggers.
    EXPECT_FALSE (editor.matrixUndoButton.isEnabled());
    EXPECT_EQ (rig.flash (2, 0), 0.0f);   // emptied cells do not flash
}

TEST (MatrixMenu, ModeButtonSwitchesTheSlotAndClearsTheWaveCell)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    voicetest::loadColumns (rig.processor, 0, { 0, 1, 2 });
    editor.refreshMatrixMenuButtons();
    ASSERT_EQ (editor.matrixModeButton.getButtonText(), "MAN");

    // Filled so the clearing done by the mode switch can be seen.
    editor.wavePreviewEnvelope.fill (0.7f);
    editor.wavePreviewPointCount = 256;
    EditorRig::clickButton (editor.matrixModeButton);

    EXPECT_EQ (rig.processor.getMatrixMode (0), Processor::MatrixMappingMode::automatic);
    EXPECT_EQ (editor.matrixModeButton.getButtonText(), "AUTO");
    EXPECT_FALSE (editor.matrixModeButton.getToggleState());
    EXPECT_EQ (editor.wavePreviewPointCount, 0);
    EXPECT_EQ (editor.wavePreviewEnvelope[100], 0.0f);
    // After the switch slot 0 is automatic with no tag-placed cells, so priority becomes editable.
    EXPECT_TRUE (editor.velocityPriorityButton.isEnabled());
}

TEST (MatrixMenu, SelectingASlotWithMissingCellsShowsTheCount)
{
    struct Case
    {
        int missing;
        juce::String text;
    };

    // Singular and plural forms are separate; zero missing samples gives empty text.
    const Case cases[] {
        { 3, "3 samples missing " + dash + " double-click to locate" },
        { 1, "1 sample missing " + dash + " double-click to locate" },
        { 0, {} },
    };

    for (const auto& c : cases)
    {
        EditorRig rig;
        placeMissingCells (rig.processor, 2, c.missing);
        EditorRig::clickButton (rig.editor->matrixSlotButtons[2]);

        const auto& overlay = rig.editor->matrixStatusOverlay;
        EXPECT_EQ (overlay.text, c.text) << c.missing;
        EXPECT_EQ (overlay.visible, c.missing > 0) << c.missing;
        if (c.missing > 0)
        {
            // The overlay starts invisible at alpha 0 with 2.2 seconds left to show.
            EXPECT_EQ (overlay.alpha, 0.0f);
            EXPECT_FLOAT_EQ (overlay.secondsLeft, 2.2f);
        }
    }

    // No missing cell leaves a message already showing alone.
    EditorRig rig;
    // A message already showing is not replaced or cleared by selecting a slot without missing
    // cells.
    rig.editor->showSampleStatusOverlay (Editor::SampleStatusOverlayTarget::matrix, "kept");
    EditorRig::clickButton (rig.editor->matrixSlotButtons[1]);
    EXPECT_EQ (rig.editor->matrixStatusOverlay.text, "kept");
}

TEST (MatrixMenu, TrimWithAMissingCellSnapsBackAndReloadsNothing)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // One missing cell in slot 0 makes the trim switch refuse to take effect.
    placeMissingCells (rig.processor, 0, 1);
    const auto undoBefore = rig.undoSteps (0);
    // Read once under the lock; the layer is compared by identity afterwards.
    const auto layerBefore = [&rig]
    {
        const std::lock_guard<std::mutex> lock (rig.processor.matrixMutex);
        return rig.processor.matrixSlots[0].manualState.at (11, 4).layer;
    }();

    ASSERT_FALSE (editor.autoTrimButton.getToggleState());
    EditorRig::clickButton (editor.autoTrimButton);

    // The flag stays off, the button snaps back, and no undo step is added.
    EXPECT_FALSE (rig.processor.sampleAutoTrim.load());
    EXPECT_FALSE (editor.autoTrimButton.getToggleState());
    EXPECT_EQ (rig.undoSteps (0), undoBefore);
    const std::lock_guard<std::mutex> lock (rig.processor.matrixMutex);
    EXPECT_EQ (rig.processor.matrixSlots[0].manualState.at (11, 4).layer, layerBefore);   // not decoded again
}

TEST (MatrixMenu, TrimSwitchesDecodingKeepingUndoCellsAndFlashes)
{
    // Each file is 4410 samples at 44100 Hz: 2205 samples of silence, then a 2205-sample decaying
    // burst, written as 24-bit.
    fixtures::TempFolder folder;
    EditorRig rig;
    auto& editor = *rig.editor;

    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
    {
        // Silence ahead of each hit, so trimming changes the decoded sample.
        const auto file = folder / ("tom_v0" + juce::String (i + 1) + ".wav");
        juce::AudioBuffer<float> audio (1, 4410);
        audio.clear();
        fixtures::mixInto (audio, fixtures::makeDecayingNoiseBurst (1, 2205, 44100.0, 0.8f, 0.01), 2205);
        ASSERT_TRUE (fixtures::writeWav (file, audio, 44100.0, 24));
        files.add (file);
    }

    ASSERT_TRUE (rig.processor.loadSampleLayersInternal (files, nullptr, true, true, nullptr));
    editor.refreshMatrixMenuButtons();

    const auto undoBefore = rig.undoSteps (0);
    const auto before = editor.captureVisibleMatrixFiles (0);
    // Reads the start offset of row 0 in the given column of slot 0's playing matrix, under the
    // lock.
    const auto offsetOf = [&rig] (int column)
    {
        const std::lock_guard<std::mutex> lock (rig.processor.matrixMutex);
        return rig.processor.matrixSlots[0].playingState().at (column, 0).startOffset;
    };
    const auto untrimmed = offsetOf (0);
    ASSERT_TRUE (editor.matrixUndoButton.isEnabled());

    // The first click turns trim on and the second off; each time the undo count, the visible
    // files and the flash levels must stay as they were.
    for (const bool on : { true, false })
    {
        editor.matrixCellFlash.fill (0.0f);
        EditorRig::clickButton (editor.autoTrimButton);

        EXPECT_EQ (rig.processor.sampleAutoTrim.load(), on);
        EXPECT_EQ (editor.autoTrimButton.getToggleState(), on);
        EXPECT_EQ (rig.undoSteps (0), undoBefore);
        EXPECT_TRUE (editor.matrixUndoButton.isEnabled());
        EXPECT_EQ (editor.captureVisibleMatrixFiles (0), before);
        for (int index = 0; index < Processor::matrixCellCount; ++index)
            EXPECT_EQ (editor.matrixCellFlash[(size_t) index], 0.0f) << index;

        if (on)
            EXPECT_GT (offsetOf (0), untrimmed + 1000);   // decoded again with the silence trimmed
        else
            EXPECT_EQ (offsetOf (0), untrimmed);
    }
}

TEST (MatrixMenu, VisibilityFollowsThePanelsAndRepaintsOnlyOnAChange)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& repaints = editortest::RepaintRecorder::install (editor);

    juce::Component* const column[] { &editor.autoTrimButton, &editor.matrixUndoButton, &editor.matrixModeButton,
                                      &editor.velocityPriorityButton, &editor.roundRobinPriorityButton,
                                      &editor.matrixSlotButtons[0], &editor.matrixSlotButtons[1],
                                      &editor.matrixSlotButtons[2], &editor.matrixSlotButtons[3] };

    struct Case
    {
        bool infoOpen;
        float infoAlpha;
        bool browserOpen;
        bool visible;
    };

    // The menu hides while the info panel is open, while its fade is still at 0.5 and while the
    // browser is open; at 0.01 it already shows.
    const Case cases[] {
        { true, 1.0f, false, false },
        { false, 0.5f, false, false },   // still fading out
        { false, 0.01f, false, true },
        { false, 0.0f, true, false },
        { false, 0.0f, false, true },
    };

    for (const auto& c : cases)
    {
        editor.infoPanelOpen = c.infoOpen;
        editor.infoPanelAlpha = c.infoAlpha;
        editor.sampleBrowserOpen = c.browserOpen;
        editor.updateMatrixMenuVisibility();

        for (auto* button : column)
            EXPECT_EQ (button->isVisible(), c.visible);

        // A second update with nothing changed must not repaint anything.
        repaints.clear();
        editor.updateMatrixMenuVisibility();
        EXPECT_TRUE (repaints.areas.empty());
    }

    // Hiding repaints the column grown by 2 px at 100 %.
    repaints.clear();
    editor.setMatrixMenuVisible (false);
    // The union of all nine buttons, grown by 2 px, is the area a hide must repaint.
    auto area = editor.autoTrimButton.getBounds();
    for (auto* button : column)
        area = area.getUnion (button->getBounds());
    EXPECT_TRUE (repaints.covered (area.expanded (2)));
}
