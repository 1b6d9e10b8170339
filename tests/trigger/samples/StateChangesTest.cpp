/*
 * Checks that every change to what the saved state holds is reported to the host's listener, and
 * only once, while no-op edits, restores, opening the editor and writing the state are not
 * reported at all. The first two tests walk a table of `Case` rows and build a fresh `Fixture` for
 * each row, so no row sees another's edits. Each row snapshots the processor's change counts
 * before a `HostChangeCounter` is built, then runs its action. It then compares what the counter
 * heard and how the edit counts moved. The third test instead restores a saved state into a bare
 * processor, opens an editor and writes the state again.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "HostChangeCounter.h"
#include "MatrixTestSupport.h"
#include "VoicesTestSupport.h"
#include "engine/Parameters.h"

#include <array>
#include <functional>
#include <memory>

// Every change of what the saved state holds reaches the host, whichever route made it: a host marks its project
// modified only when told, so a change it was not told of is lost at quit. Each case runs once on a processor with
// a kit; the host's listener must hear it exactly once as a non-parameter state change (or as parameters), and the
// user's edits are counted by kind.
using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Kind = statechanges::Kind;

namespace
{
    // Which route the host must hear: `state` means exactly one non-parameter change, and
    // `parameter` means no such change and at least one parameter change.
    enum class Heard { state, parameter };

    struct Case
    {
        const char* name;
        // An `ASSERT_*` inside `act` only returns from the lambda, so the loop's own checks still
        // run and also report the failed row.
        std::function<void (EditorRig&, const juce::File& sample)> act;
        Heard heard;
        std::optional<Kind> counted;   // none: no edit of the user's is counted
    };

    // Slot 0, shown, in manual mode with a cell at (0, 0); slot 1 with a cell whose file is gone at (1, 0); a sample
    // file to load; another instance to link to.
    struct Fixture
    {
        Fixture()
        {
            // A 50 ms mono burst (2205 samples at 44100 Hz). The rows that load, relink or restore
            // a sample need this file on disk.
            EXPECT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 2205, 44100.0, 0.8f, 0.02), 44100.0));

            // Slot 0's cell at (0, 0) is what the clear, switch-off, move, drag and Alt rows act
            // on. Slot 1's missing cell at (1, 0) is what the relink row targets.
            Processor::MatrixState shown, other;
            shown.at (0, 0) = matrixtest::makeCell (matrixtest::samplePath ("kick"));
            other.at (1, 0) = matrixtest::makeMissingCell (matrixtest::samplePath ("gone"));
            rig.processor.commitMatrixState (0, Processor::MatrixMappingMode::manual, shown);
            rig.processor.commitMatrixState (1, Processor::MatrixMappingMode::manual, other);
            rig.editor->refreshMatrixMenuButtons();   // UNDO enabled
            // This runs before any counter exists, so whatever the editor does on this tick stays
            // out of every row's count.
            rig.tick();
        }

        const fixtures::ScopedTempHome home;   // the UI scale is saved to the UI settings file
        // Members are built in declaration order, so `folder` must stay above `sample`, which is
        // built from it. `home` comes first and is destroyed last, after the rig.
        fixtures::TempFolder folder;
        juce::File sample = folder / "snare_v3.wav";
        // Declared before `rig`, so it is destroyed after the rig's processor when the fixture
        // goes out of scope.
        Processor partner;
        EditorRig rig;
    };

    // Opens the LINK list through the button's handler, then delivers a click on `row` straight to
    // the list model instead of through the mouse.
    void clickLinkRow (Editor& editor, int row)
    {
        editor.handleInstanceLinkButtonClicked();
        // If the list did not open, this returns from the helper only; the caller's checks then
        // see no links edit.
        ASSERT_NE (editor.instanceLinkList, nullptr);
        // A single click with no modifiers, whose event component and originator are both the list
        // itself.
        editor.instanceLinkListModel->listBoxItemClicked (
            row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   editor.instanceLinkList.get(), editor.instanceLinkList.get(), juce::Time(), {}, juce::Time(), 1, false));
    }

    int countOf (const Processor& processor, Kind kind)
    {
        // Cast to `int` so that the caller's before/after difference can go below zero instead of
        // wrapping.
        return (int) processor.getStateChangeCounts().edits[(size_t) kind];
    }
}

TEST (StateChanges, EveryChangeOfTheSavedStateReachesTheHostOnce)
{
    // The first group calls the processor directly. The second drives the editor as a user would,
    // so each route to the same change is checked on its own.
    const Case cases[] {
        // The processor's own calls, as a host's or the editor's code makes them.
        { "a commit", [] (EditorRig& r, const juce::File&) { r.processor.commitMatrixState (1, Processor::MatrixMappingMode::automatic, {}); }, Heard::state, Kind::kit },
        { "a sample set loaded", [] (EditorRig& r, const juce::File& sample)
          { ASSERT_TRUE (r.processor.loadSampleSetIntoActiveSlot ({ sample }, nullptr, sample.getParentDirectory().getFullPathName())); },
          Heard::state, Kind::kit },
        { "the active slot emptied", [] (EditorRig& r, const juce::File&) { ASSERT_TRUE (r.processor.loadSampleSetIntoActiveSlot ({}, nullptr, {})); }, Heard::state, Kind::kit },
        { "a cell cleared", [] (EditorRig& r, const juce::File&) { ASSERT_TRUE (r.processor.clearMatrixCell (0, 0, 0)); }, Heard::state, Kind::kit },
        { "a slot cleared", [] (EditorRig& r, const juce::File&) { r.processor.clearMatrix (0); }, Heard::state, Kind::kit },
        { "a cell switched off", [] (EditorRig& r, const juce::File&) { ASSERT_TRUE (r.processor.toggleMatrixCellEnabled (0, 0, 0)); }, Heard::state, Kind::kit },
        { "an edit undone", [] (EditorRig& r, const juce::File&) { ASSERT_TRUE (r.processor.undoMatrixEdit (0)); }, Heard::state, Kind::kit },
        { "the mapping mode switched", [] (EditorRig& r, const juce::File&) { r.processor.toggleMatrixMappingMode (0); }, Heard::state, Kind::kit },
        { "a cell moved", [] (EditorRig& r, const juce::File&) { ASSERT_TRUE (r.processor.moveMatrixCell (0, 0, 0, 5, 2, false)); }, Heard::state, Kind::kit },
        { "the placement priority", [] (EditorRig& r, const juce::File&) { r.processor.setAutoPriority (0, Processor::MatrixAutoPriority::roundRobinPriority); }, Heard::state, Kind::kit },
        { "a slot muted", [] (EditorRig& r, const juce::File&) { r.processor.toggleSlotMuted (2); }, Heard::state, Kind::kit },
        { "a velocity range", [] (EditorRig& r, const juce::File&) { r.processor.setSlotVelocityRange (0, 0.25f, 0.5f); }, Heard::state, Kind::kit },
        { "automatic trim", [] (EditorRig& r, const juce::File&) { r.processor.setSampleAutoTrim (true); }, Heard::state, Kind::kit },
        { "the instance's name", [] (EditorRig& r, const juce::File&) { r.processor.setInstanceLinkName ("Snare Top"); }, Heard::state, Kind::name },
        { "the links", [] (EditorRig& r, const juce::File&) { r.processor.setSelectedInstanceLinkIds ({ 0x1234 }); }, Heard::state, Kind::links },
        { "the slot shown", [] (EditorRig& r, const juce::File&) { r.processor.setActiveSlot (3); }, Heard::state, Kind::view },
        { "the UI scale", [] (EditorRig& r, const juce::File&) { r.processor.setUiScalePreset (1); }, Heard::state, Kind::view },
        { "a host parameter", [] (EditorRig& r, const juce::File&) { r.processor.parameters.getParameter (VastrinParameters::mix)->setValueNotifyingHost (0.2f); }, Heard::parameter, std::nullopt },

        // The editor's actions, as a person makes them.
        { "NAME typed, Return", [] (EditorRig& r, const juce::File&)
          {
              // Clicking the NAME cell must switch it into editing. The Return handler then
              // commits the typed text as one name edit.
              r.click (EditorRig::centreOf (r.editor->nameCellBounds));
              ASSERT_TRUE (r.editor->instanceNameEditing);
              r.editor->instanceNameEditor.setText ("Kick In");
              r.editor->handleInstanceNameReturnKey();
          }, Heard::state, Kind::name },
        { "a cell dragged onto another", [] (EditorRig& r, const juce::File&)
          {
              // Dragging slot 0's cell from (0, 0) to the empty cell (4, 3) moves it, which is one
              // kit edit.
              r.press (r.cellCentre (0, 0));
              r.drag (r.cellCentre (4, 3));
              r.release (r.cellCentre (4, 3));
          }, Heard::state, Kind::kit },
        { "a cell cleared with Alt", [] (EditorRig& r, const juce::File&) { r.click (r.cellCentre (0, 0), juce::ModifierKeys::altModifier); }, Heard::state, Kind::kit },
        { "a missing cell relinked", [] (EditorRig& r, const juce::File& sample)
          { ASSERT_TRUE (r.processor.relinkMissingSample (1, 1, 0, sample, nullptr)); }, Heard::state, Kind::kit },
        { "a LINK row clicked", [] (EditorRig& r, const juce::File&) { clickLinkRow (*r.editor, 1); }, Heard::state, Kind::links },
        { "UNDO", [] (EditorRig& r, const juce::File&) { EditorRig::clickButton (r.editor->matrixUndoButton); }, Heard::state, Kind::kit },
        { "AUTO", [] (EditorRig& r, const juce::File&) { EditorRig::clickButton (r.editor->matrixModeButton); }, Heard::state, Kind::kit },
        { "R (its handler: the button shows in automatic mode only)", [] (EditorRig& r, const juce::File&)
          { r.editor->handlePriorityClicked (Processor::MatrixAutoPriority::roundRobinPriority); }, Heard::state, Kind::kit },
        { "a slot button", [] (EditorRig& r, const juce::File&) { EditorRig::clickButton (r.editor->matrixSlotButtons[1]); }, Heard::state, Kind::view },
        { "a UI scale chosen", [] (EditorRig& r, const juce::File&) { r.editor->chooseUiScalePreset (2); }, Heard::state, Kind::view },
        { "PHASE", [] (EditorRig& r, const juce::File&) { r.click (EditorRig::centreOf (r.editor->phaseCellBounds)); }, Heard::parameter, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture per row, so undo history, the active slot and counts never carry over
        // between rows.
        Fixture fixture;
        auto& rig = fixture.rig;
        // The snapshot comes before the counter is built, so both measure only the row's action.
        const auto before = rig.processor.getStateChangeCounts();
        HostChangeCounter host (rig.processor);

        c.act (rig, fixture.sample);

        if (c.heard == Heard::state)
        {
            EXPECT_EQ (host.stateChanges, 1);
        }
        else
        {
            EXPECT_EQ (host.stateChanges, 0);
            // A parameter change must reach the host as parameters, never also as a state change.
            EXPECT_FALSE (host.parameterChanges.empty());
        }

        // Only `kit`, `name` and `links` are compared, so the `view` rows are checked only for
        // what the host heard. For example, "the links" must move `links` by 1 and `kit` and
        // `name` by 0. A row with `counted` empty compares unequal to every kind, so all three
        // must stay unchanged.
        for (const auto kind : { Kind::kit, Kind::name, Kind::links })
            EXPECT_EQ (countOf (rig.processor, kind) - (int) before.edits[(size_t) kind], c.counted == kind ? 1 : 0)
                << "kind " << (int) kind;
    }
}

// An edit that changes nothing tells the host nothing, counts no edit and adds no UNDO step: Alt on an empty slot's
// matrix, clearing what is empty, and setting what is already set.
TEST (StateChanges, AnEditThatChangesNothingTellsTheHostNothing)
{
    // Every row here runs with slot 2, which is empty, shown. The priority and velocity rows set
    // the values that slot 0 already has, according to their names.
    const Case cases[] {
        { "Alt on an empty slot's cell", [] (EditorRig& r, const juce::File&) { r.click (r.cellCentre (3, 1), juce::ModifierKeys::altModifier); }, Heard::state, std::nullopt },
        { "Alt on an empty slot's matrix band", [] (EditorRig& r, const juce::File&)
          { r.click (r.editor->matrixBounds.toFloat().getBottomRight() - juce::Point<float> (2.0f, 2.0f), juce::ModifierKeys::altModifier); }, Heard::state, std::nullopt },
        { "an empty slot cleared", [] (EditorRig& r, const juce::File&) { EXPECT_FALSE (r.processor.clearMatrix (2)); }, Heard::state, std::nullopt },
        { "an empty slot emptied", [] (EditorRig& r, const juce::File&) { EXPECT_FALSE (r.processor.loadSampleSetIntoActiveSlot ({}, nullptr, {})); }, Heard::state, std::nullopt },
        { "an empty cell cleared", [] (EditorRig& r, const juce::File&) { EXPECT_FALSE (r.processor.clearMatrixCell (0, 5, 1)); }, Heard::state, std::nullopt },
        { "the placement priority it has", [] (EditorRig& r, const juce::File&) { r.processor.setAutoPriority (0, Processor::MatrixAutoPriority::velocityPriority); }, Heard::state, std::nullopt },
        { "the velocity range it has", [] (EditorRig& r, const juce::File&) { r.processor.setSlotVelocityRange (0, 0.0f, 1.0f); }, Heard::state, std::nullopt },
        { "the slot shown", [] (EditorRig& r, const juce::File&) { r.processor.setActiveSlot (2); }, Heard::state, std::nullopt },
        { "the name it has", [] (EditorRig& r, const juce::File&) { r.processor.setInstanceLinkName (r.processor.getInstanceLinkName()); }, Heard::state, std::nullopt },
        { "the links it has", [] (EditorRig& r, const juce::File&) { r.processor.setSelectedInstanceLinkIds (r.processor.getSelectedInstanceLinkIds()); }, Heard::state, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture fixture;
        auto& rig = fixture.rig;
        // This switch is made before the snapshot and the counter, so it is not measured. It also
        // makes "the slot shown" row a repeat of the current slot.
        rig.processor.setActiveSlot (2);   // empty
        rig.tick();
        const auto before = rig.processor.getStateChangeCounts();
        // Undo depth for every slot, so an edit that adds a step to any slot, not only the one
        // shown, is caught.
        std::array<size_t, Processor::matrixSlotCount> undoBefore {};
        for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
            undoBefore[(size_t) slot] = rig.undoSteps (slot);
        HostChangeCounter host (rig.processor);

        c.act (rig, fixture.sample);

        EXPECT_EQ (host.stateChanges, 0);
        EXPECT_TRUE (host.parameterChanges.empty());
        // The whole `edits` array is compared here, so `view` edits must stay unchanged too,
        // unlike in the first test.
        EXPECT_EQ (rig.processor.getStateChangeCounts().edits, before.edits);
        for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
            EXPECT_EQ (rig.undoSteps (slot), undoBefore[(size_t) slot]) << "slot " << slot;
    }
}

// What the host set itself is no change to tell it of, and neither is opening the editor or what the window works out
// (a sample whose file went away shows as missing when the state is written).
TEST (StateChanges, ARestoreOpeningTheEditorAndAMissingFileTellTheHostNothing)
{
    const fixtures::ScopedTempHome home;
    const fixtures::TempFolder folder;
    const auto sample = folder / "tom_v2.wav";
    ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 2205, 44100.0, 0.8f, 0.02), 44100.0));

    // The source processor lives only inside this block, so the state is restored into a separate
    // instance with no shared objects.
    juce::MemoryBlock state;
    {
        Processor source;
        ASSERT_TRUE (source.loadSampleSetIntoActiveSlot ({ sample }, nullptr, folder.get().getFullPathName()));
        source.setInstanceLinkName ("Floor Tom");
        source.setSelectedInstanceLinkIds ({ 0xABCD });
        source.setActiveSlot (2);
        source.getStateInformation (state);
    }

    FakeEditorEnvironment environment;
    Processor processor;
    const auto before = processor.getStateChangeCounts();
    HostChangeCounter host (processor);

    // A restore is counted under `restores`, never under `edits`, and the host hears nothing of
    // it.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.getInstanceLinkName(), "Floor Tom");
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_EQ (processor.getStateChangeCounts().restores, before.restores + 1);
    EXPECT_EQ (processor.getStateChangeCounts().edits, before.edits);

    {
        // The editor is opened and given one timer callback, then destroyed before the sample file
        // is removed.
        Editor editor (processor);
        editor.timerCallback();
    }

    // With the file gone, the next write has to mark the sample as missing.
    ASSERT_TRUE (sample.deleteFile());
    juce::MemoryBlock written;
    processor.getStateInformation (written);

    // These checks cover everything since the counter was built: the restore, the editor's
    // lifetime and the state write.
    EXPECT_EQ (host.stateChanges, 0);
    EXPECT_TRUE (host.parameterChanges.empty());
    EXPECT_EQ (processor.getStateChangeCounts().edits, before.edits);
}
