/*
 * Tests the editor's instance-link list overlay and the instance-name field, driving an EditorRig
 * (an editor plus its processor) next to partner processors that share a process-wide link bus.
 * Row clicks go straight to the list model. The tests then check the processor's selected ids, the
 * editor's linkSelection, the LINK button text and the instanceLinkMode and instanceLinkEnable
 * parameters, including how many host gestures the clicks begin. Tick calls let the editor refresh
 * from the bus and from the processor, so several tests check results only after a tick. The name
 * tests begin an edit, end it with the Escape, Return or focus-loss handler, and read back the
 * stored name.
 */
#include <gtest/gtest.h>

#include "EditorFont.h"
#include "EditorRig.h"
#include "RecordingGraphics.h"
#include "RepaintRecorder.h"
#include "engine/Parameters.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Each case runs in its own process (ctest), so it may fill the process-wide link bus freely.
using editorrig::EditorRig;
using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;
using Ids = std::vector<std::uint64_t>;

namespace
{
    // Each partner that exists adds a row to the list: twenty partners give 21 rows, counting
    // NONE. An empty name leaves the partner's default name.
    std::unique_ptr<Processor> makePartner (const juce::String& name = {})
    {
        auto partner = std::make_unique<Processor>();
        if (name.isNotEmpty())
            partner->setInstanceLinkName (name);
        return partner;
    }

    // Counts the gestures the host would see on one parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // Looks the parameter up by ID and listens to it. The destructor removes the listener, so
        // a counter must be destroyed before its processor, as the declaration order in each test
        // ensures.
        GestureCounter (Processor& processor, const char* id) : parameter (*processor.parameters.getParameter (id))
        {
            parameter.addListener (this);
        }

        ~GestureCounter() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override {}
        // Counts only gesture starts, so one begin and end pair adds 1.
        void parameterGestureChanged (int, bool starting) override { begun += starting ? 1 : 0; }

        juce::AudioProcessorParameter& parameter;
        int begun = 0;
    };

    // List rows are endpoint index + 1, because row 0 is NONE. A missing id gives -1, which
    // clickRow's assertion rejects.
    int rowOf (const Editor& editor, std::uint64_t id)
    {
        for (size_t i = 0; i < editor.instanceLinkEndpoints.size(); ++i)
            if (editor.instanceLinkEndpoints[i].id == id)
                return (int) i + 1;
        return -1;
    }

    void clickRow (Editor& editor, int row)
    {
        // An assertion failure here returns from clickRow only, not from the calling test.
        ASSERT_GE (row, 0);
        // Builds a one-click mouse event on the list and passes the row to the model's click
        // handler, as a real click on that row would.
        editor.instanceLinkListModel->listBoxItemClicked (row, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                                                 editor.instanceLinkList.get(), editor.instanceLinkList.get(), juce::Time(), {}, juce::Time(), 1, false));
    }

    std::uint64_t idOf (const Processor& processor) { return processor.instanceLinkId.load(); }

    juce::MemoryBlock stateOf (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST (InstanceLinkList, AloneShowsOnlyNoneHighlightedUnderTheButton)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    // Ticks once before opening the overlay, so the list is built from the bus state.
    rig.tick();
    EditorRig::clickButton (editor.instanceLinkButton);

    EXPECT_TRUE (editor.instanceLinkOverlayOpen);
    EXPECT_TRUE (editor.instanceLinkList->isVisible());
    EXPECT_EQ (editor.instanceLinkListModel->getNumRows(), 1);
    EXPECT_TRUE (editor.linkSelection.empty());   // row 0 "NONE" highlighted
    // At the default preset, the list sits 3 px inside the overlay on each side: 506 + 3 = 509 and
    // 76 - 6 = 70.
    EXPECT_EQ (editor.instanceLinkOverlayBounds, juce::Rectangle<int> (506, 51, 76, 32));
    EXPECT_EQ (editor.instanceLinkList->getBounds(), juce::Rectangle<int> (509, 54, 70, 26));

    EditorRig::clickButton (editor.instanceLinkButton);
    EXPECT_FALSE (editor.instanceLinkOverlayOpen);
    EXPECT_FALSE (editor.instanceLinkList->isVisible());

    // At 150 % the list sits 4 pixels inside (4.5 rounds to 4).
    EditorRig wide (1);
    wide.tick();
    EditorRig::clickButton (wide.editor->instanceLinkButton);
    EXPECT_EQ (wide.editor->instanceLinkList->getX() - wide.editor->instanceLinkOverlayBounds.getX(), 4);
    EXPECT_EQ (wide.editor->instanceLinkList->getY() - wide.editor->instanceLinkOverlayBounds.getY(), 4);
}

TEST (InstanceLinkList, TwentyOthersShowTwelveRowsAndScroll)
{
    EditorRig rig;
    std::vector<std::unique_ptr<Processor>> others;
    for (int i = 0; i < 20; ++i)
        others.push_back (makePartner());

    auto& editor = *rig.editor;
    EditorRig::clickButton (editor.instanceLinkButton);
    rig.tick();

    EXPECT_EQ (editor.instanceLinkListModel->getNumRows(), 21);
    // 6 px of padding above and below plus 12 rows of 20 px gives 252. The 21 rows would need 420
    // px, so the list scrolls.
    EXPECT_EQ (editor.instanceLinkOverlayBounds.getHeight(), 2 * 6 + 12 * 20);
    EXPECT_LT (editor.instanceLinkList->getViewport()->getViewHeight(), 21 * 20);
}

TEST (InstanceLinkList, RowClicksLinkAndUnlinkWithGesturesOnlyWhenNeeded)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;

    auto kick = makePartner ("Kick In");
    std::vector<std::unique_ptr<Processor>> fillers;
    std::unique_ptr<Processor> unnamed;
    // Keeps creating partners until one lands in bus slot 4. The others are kept alive in fillers,
    // so their slots stay taken.
    while (unnamed == nullptr)
    {
        auto next = makePartner();
        if (next->instanceLinkSlotIndex.load() == 4)
            unnamed = std::move (next);
        else
            fillers.push_back (std::move (next));
    }
    {
        // Clears slot 4's name under the bus mutex. With no name, that partner is labelled from
        // its slot, as INST-05.
        auto& bus = Processor::getSharedInstanceLinkBus();
        const std::lock_guard<std::mutex> lock (bus.busMutex);
        bus.slots[4].name = {};
    }

    GestureCounter modeGestures (processor, VastrinParameters::instanceLinkMode);
    GestureCounter enableGestures (processor, VastrinParameters::instanceLinkEnable);
    rig.tick();
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "LINK");
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    // The baseline is read after the first tick, so mode gestures begun by that tick are not
    // counted against the click.
    const auto settledModeGestures = modeGestures.begun;

    clickRow (editor, rowOf (editor, idOf (*kick)));
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), Ids { idOf (*kick) });
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "Kick In");
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");
    EXPECT_EQ (rig.plainValue (VastrinParameters::instanceLinkEnable), 1.0f);
    // Linking from Off begins exactly one mode gesture and one enable gesture.
    EXPECT_EQ (modeGestures.begun, settledModeGestures + 1);
    EXPECT_EQ (enableGestures.begun, 1);

    clickRow (editor, rowOf (editor, idOf (*unnamed)));
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "2 LINKS");
    EXPECT_EQ (modeGestures.begun, settledModeGestures + 1) << "already Hard";
    EXPECT_EQ (enableGestures.begun, 1) << "already on";

    clickRow (editor, rowOf (editor, idOf (*kick)));
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), Ids { idOf (*unnamed) });
    // With one link left, the button shows that partner's label, here the slot fallback, rather
    // than a count.
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "INST-05");
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");

    // Row 0 (NONE) clears the whole selection and sets the mode back to Off and enable to 0.
    clickRow (editor, 0);
    EXPECT_TRUE (processor.getSelectedInstanceLinkIds().empty());
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "LINK");
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    EXPECT_EQ (rig.plainValue (VastrinParameters::instanceLinkEnable), 0.0f);

    // A row beyond the list is ignored.
    clickRow (editor, 99);
    EXPECT_TRUE (processor.getSelectedInstanceLinkIds().empty());
}

TEST (InstanceLinkList, SeventeenthLinkIsDroppedByTheProcessor)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    std::vector<std::unique_ptr<Processor>> others;
    for (int i = 0; i < 17; ++i)
        others.push_back (makePartner());
    rig.tick();

    for (const auto& other : others)
        clickRow (editor, rowOf (editor, idOf (*other)));

    EXPECT_EQ (rig.processor.getSelectedInstanceLinkIds().size(), 16u);
    EXPECT_EQ (editor.linkSelection.size(), 16u);
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "16 LINKS");
    // The processor keeps the first sixteen ids. The seventeenth click is dropped, and the
    // editor's selection mirrors the processor.
    EXPECT_FALSE (editor.linkSelection.back() == idOf (*others.back()));

    // With sixteen present links there is nothing to drop: a click that links nothing leaves the mode alone.
    rig.processor.parameters.getParameter (VastrinParameters::instanceLinkMode)->setValueNotifyingHost (1.0f);
    // The mode was set to Off just before (normalised 1.0). A click that adds no link must not
    // switch it back to Hard.
    clickRow (editor, rowOf (editor, idOf (*others.back())));
    rig.tick();
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "16 LINKS");
}

// Saved links to closed partners fill the selection over time; a click on a present instance still links it,
// pushing out the oldest links to absent instances and never a present one.
TEST (InstanceLinkList, FullSelectionOfClosedPartnersMakesRoomOldestFirst)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;
    auto kept = makePartner ("Kept");
    auto kick = makePartner ("Kick In");

    Ids gone;
    // Fifteen ids that no running instance has, standing for saved links to closed partners.
    for (std::uint64_t i = 1; i <= 15; ++i)
        gone.push_back (0x5eed0000ull + i);

    struct Case
    {
        const char* name;
        Ids saved;      // the processor's selection before the click: 16 ids
        Ids expected;   // after the click on "Kick In"
    };

    const auto keptId = idOf (*kept), kickId = idOf (*kick);
    auto absentOnly = gone;
    absentOnly.push_back (0x5eed0099ull);
    // With all sixteen absent, the click drops the oldest (first) id and appends Kick In at the
    // end.
    auto absentAfterKick = absentOnly;
    absentAfterKick.erase (absentAfterKick.begin());
    absentAfterKick.push_back (kickId);

    auto presentFirst = Ids { keptId };
    presentFirst.insert (presentFirst.end(), gone.begin(), gone.end());
    // The present link to Kept stays first. The oldest absent id gives way, and Kick In is
    // appended.
    auto presentKept = Ids { keptId };
    presentKept.insert (presentKept.end(), gone.begin() + 1, gone.end());
    presentKept.push_back (kickId);

    const Case cases[] {
        { "sixteen closed partners", absentOnly, absentAfterKick },
        { "a present link among fifteen closed ones", presentFirst, presentKept },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the selection and ticks, so each case starts with the mode held off before the
        // saved selection is set.
        processor.setSelectedInstanceLinkIds ({});
        rig.tick();   // nothing linked: the mode is held off
        processor.setSelectedInstanceLinkIds (c.saved);
        ASSERT_EQ (processor.getSelectedInstanceLinkIds(), c.saved);
        rig.tick();

        clickRow (editor, rowOf (editor, kickId));
        rig.tick();

        EXPECT_EQ (processor.getSelectedInstanceLinkIds(), c.expected);
        EXPECT_TRUE (std::find (editor.linkSelection.begin(), editor.linkSelection.end(), kickId) != editor.linkSelection.end())
            << "the list highlights the clicked row";
        // The button counts only present links: "2 LINKS" when Kept is also linked, otherwise the
        // name of the single present partner.
        EXPECT_EQ (editor.instanceLinkButton.getButtonText(), c.saved.front() == keptId ? "2 LINKS" : "Kick In");
        EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");
        EXPECT_EQ (rig.plainValue (VastrinParameters::instanceLinkEnable), 1.0f);
    }
}

// A host restores instances one by one while windows may be open: a saved link to an instance that comes later
// must survive the refresh of an editor ticking in the meantime.
TEST (InstanceLinkList, SavedLinkToALaterInstanceSurvivesTheRefresh)
{
    // The partner as it was saved, and an id whose instance never comes back.
    juce::MemoryBlock partnerState;
    // The partner is saved and then destroyed, so its id exists only in the saved state until it
    // is restored.
    std::uint64_t partnerId = 0;
    {
        auto partner = makePartner ("Kick In");
        partnerId = idOf (*partner);
        partnerState = stateOf (*partner);
    }
    const std::uint64_t goneId = 0x5eed5eed5eedull;

    juce::MemoryBlock savedState;
    {
        Processor saved;
        saved.setSelectedInstanceLinkIds ({ partnerId, goneId });
        // Normalised 0.0 selects Hard. The saved instance is stored with linking on.
        saved.parameters.getParameter (VastrinParameters::instanceLinkMode)->setValueNotifyingHost (0.0f);
        saved.parameters.getParameter (VastrinParameters::instanceLinkEnable)->setValueNotifyingHost (1.0f);
        savedState = stateOf (saved);
    }

    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;
    rig.tick();
    processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

    // Several ticks pass while neither linked instance exists. The selection must survive all of
    // them unpruned.
    for (int i = 0; i < 5; ++i)
        rig.tick();

    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { partnerId, goneId }));
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");
    // The editor shows only present links, so the highlight and button stay empty while the
    // processor keeps both ids.
    EXPECT_TRUE (editor.linkSelection.empty());
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "LINK");

    // The partner arrives.
    Processor partner;
    // Restoring the saved state brings back the original id, as the assertion checks, so this
    // instance becomes the missing partner.
    partner.setStateInformation (partnerState.getData(), (int) partnerState.getSize());
    ASSERT_EQ (idOf (partner), partnerId);
    // A second present instance, used later for a click that adds a third id.
    auto other = makePartner ("Snare");
    rig.tick();

    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "Kick In");
    // Only the present partner is highlighted. The absent id stays out of the editor's selection.
    EXPECT_EQ (editor.linkSelection, Ids { partnerId });
    {
        // What a reopen would restore (the instance runs on here, so the state itself is read).
        const auto state = stateOf (processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        // Ids are saved as upper-case hex joined by commas, in selection order, with the absent id
        // kept.
        EXPECT_EQ (xml->getStringAttribute ("selectedInstanceLinkIds"),
                   juce::String::toHexString ((juce::int64) partnerId).toUpperCase() + ","
                       + juce::String::toHexString ((juce::int64) goneId).toUpperCase());
    }

    // A row click changes only its own id.
    clickRow (editor, rowOf (editor, idOf (*other)));
    // A new link is appended after the existing ids.
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { partnerId, goneId, idOf (*other) }));
    clickRow (editor, rowOf (editor, partnerId));
    // Unlinking the partner removes only its id and keeps the others in order.
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { goneId, idOf (*other) }));

    // "NONE" empties it all, and the next tick finds the mode off.
    clickRow (editor, 0);
    rig.tick();
    EXPECT_TRUE (processor.getSelectedInstanceLinkIds().empty());
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Off");
}

TEST (InstanceLinkList, ClosedPartnerLeavesTheListAndButtonButStaysSaved)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto partner = makePartner ("Kick In");
    const auto partnerId = idOf (*partner);
    rig.tick();
    clickRow (editor, rowOf (editor, partnerId));
    ASSERT_EQ (editor.instanceLinkButton.getButtonText(), "Kick In");

    // Destroying the partner takes it off the bus. After the next tick its row and the button
    // label are gone.
    partner.reset();
    rig.tick();

    EXPECT_EQ (editor.instanceLinkListModel->getNumRows(), 1);
    EXPECT_TRUE (editor.linkSelection.empty());
    EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "LINK");
    // The saved selection and the Hard mode stay unchanged although nothing present is linked.
    EXPECT_EQ (rig.processor.getSelectedInstanceLinkIds(), Ids { partnerId });
    EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), "Hard");
}

//==============================================================================
TEST (InstanceName, FieldSitsUnderTheCaptionOfTheNameCell)
{
    struct Case
    {
        int preset;
        juce::Rectangle<int> bounds;
    };

    // Field bounds for preset 0 and for preset 1, the larger size.
    for (const auto& c : { Case { 0, { 615, 117, 68, 9 } }, Case { 1, { 923, 175, 102, 13 } } })
    {
        EditorRig rig (c.preset);
        // Whatever the closed field held, it opens with the name, selected whole (typing replaces it).
        rig.editor->instanceNameEditor.setText ("xyz");
        rig.editor->beginInstanceNameEdit();
        EXPECT_TRUE (rig.editor->instanceNameEditing);
        EXPECT_TRUE (rig.editor->instanceNameEditor.isVisible());
        EXPECT_EQ (rig.editor->instanceNameEditor.getBounds(), c.bounds) << c.preset;
        EXPECT_EQ (rig.editor->instanceNameEditor.getText(), rig.processor.getInstanceLinkName());
        EXPECT_EQ (rig.editor->instanceNameEditor.getHighlightedText(), rig.processor.getInstanceLinkName());
    }

    // A NAME cell lower than 16 pixels leaves the field no height.
    EditorRig low;
    // A 12 px cell, below the 16 px the field needs, gives an editor height of 0.
    low.editor->nameCellBounds = { 600, 100, 80, 12 };
    low.editor->beginInstanceNameEdit();
    EXPECT_EQ (low.editor->instanceNameEditor.getHeight(), 0);
}

TEST (InstanceName, EscapeKeepsReturnAndFocusLossStore)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;
    // The default name is derived from the instance's id. The whitespace-only case expects it
    // back.
    const auto defaultName = Processor::makeDefaultInstanceLinkName (idOf (processor));
    processor.setInstanceLinkName ("Kick In");

    struct Case
    {
        const char* typed;
        // A pointer to the handler that ends the edit, called through the editor below, so one
        // loop covers Escape, Return and focus loss.
        void (Editor::*end)();
        juce::String stored;
    };

    // Escape keeps the old name. Return and focus loss store the typed text trimmed, cut to 24
    // characters, or the default name when nothing but spaces remains.
    const Case cases[] {
        { "Snare Top", &Editor::handleInstanceNameEscapeKey, "Kick In" },
        { "Snare Top", &Editor::handleInstanceNameReturnKey, "Snare Top" },
        { "  Tom 1  ", &Editor::handleInstanceNameFocusLost, "Tom 1" },
        { "abcdefghijklmnopqrstuvwxyz0123", &Editor::handleInstanceNameReturnKey, "abcdefghijklmnopqrstuvwx" },
        { "     ", &Editor::handleInstanceNameReturnKey, defaultName },
    };

    for (const auto& c : cases)
    {
        editor.beginInstanceNameEdit();
        editor.instanceNameEditor.setText (c.typed);
        (editor.*c.end)();
        EXPECT_FALSE (editor.instanceNameEditing) << c.typed;
        EXPECT_FALSE (editor.instanceNameEditor.isVisible()) << c.typed;
        EXPECT_EQ (processor.getInstanceLinkName(), c.stored) << c.typed;
    }

    // Without a running edit the handlers store nothing.
    editor.instanceNameEditor.setText ("Stray");
    editor.handleInstanceNameReturnKey();
    editor.handleInstanceNameFocusLost();
    EXPECT_EQ (processor.getInstanceLinkName(), defaultName);
}

// A state loaded while the window is open ("Load a saved state..." of the standalone program, a host's preset) brings
// its own name: the NAME cell shows it at the next tick, not after the window is opened again.
TEST (InstanceName, TheCellShowsTheNameOfAStateLoadedWhileTheWindowIsOpen)
{
    juce::MemoryBlock state;
    {
        Processor saved;
        saved.setInstanceLinkName ("Room Left");
        saved.getStateInformation (state);
    }

    EditorRig rig;
    auto& editor = *rig.editor;
    // Installed before the first tick and cleared after it, so only repaints caused by the state
    // load are counted.
    auto& recorder = editortest::RepaintRecorder::install (editor);
    rig.tick();
    recorder.clear();

    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    rig.tick();
    EXPECT_TRUE (recorder.covered (editor.nameCellBounds)) << "the NAME cell was not painted again";

    // What it paints there.
    editor.setCachedComponentImage (nullptr);
    const auto s = editor.getUiScale();
    const juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    editortest::RecordingGraphics recording (image);
    juce::Graphics g (recording);
    editor.paintEntireComponent (g, false);
    // The cell's bold font size is picked by UI scale from 12, 18 and 24. findText must use the
    // same font to find the name.
    const auto font = makeEditorFont (editormetrics::byScale (s, 12.0f, 18.0f, 24.0f), juce::Font::bold);
    const auto found = recording.findText ("Room Left", font);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_TRUE (editor.nameCellBounds.toFloat().contains (found[0]));

    // Nothing new: nothing painted again.
    auto& again = editortest::RepaintRecorder::install (editor);
    // A tick with nothing changed must not repaint the NAME cell.
    rig.tick();
    EXPECT_FALSE (again.covered (editor.nameCellBounds));
}

// The LINK cell follows what plays while the window is open: the instance's own project's state turns linking on at
// the next tick; a preset (here one saved by an unlinked instance) leaves it on, both the mode and the cell; the host
// turning the mode off shows at the next tick too.
TEST (InstanceLinkList, TheLinkCellFollowsLinkingWhileTheWindowIsOpen)
{
    // The partner stays alive for the whole test, so a state that links to it has a present link
    // to show.
    auto kick = makePartner ("Kick In");

    juce::MemoryBlock own, unlinkedPreset;
    {
        Processor saved;
        saved.setInstanceLinkName ("Snare Top");
        saved.setSelectedInstanceLinkIds ({ idOf (*kick) });
        // 0.0 is Hard. This state has linking on and a link to Kick In.
        saved.parameters.getParameter (VastrinParameters::instanceLinkMode)->setValueNotifyingHost (0.0f);
        saved.parameters.getParameter (VastrinParameters::instanceLinkEnable)->setValueNotifyingHost (1.0f);
        own = stateOf (saved);

        Processor unlinked;
        unlinked.setInstanceLinkName ("Overheads");
        unlinkedPreset = stateOf (unlinked);
    }

    EditorRig rig;
    auto& editor = *rig.editor;
    auto& processor = rig.processor;
    rig.tick();
    EXPECT_FALSE (editor.isInstanceLinkShownOn());

    struct Step
    {
        const char* what;
        std::function<void()> action;
        bool on;
    };

    const Step steps[] {
        { "its own project's state", [&] { processor.setStateInformation (own.getData(), (int) own.getSize()); }, true },
        { "an unlinked instance's preset", [&] { processor.setStateInformation (unlinkedPreset.getData(), (int) unlinkedPreset.getSize()); }, true },
        { "the host turning the mode off", [&] { processor.parameters.getParameter (VastrinParameters::instanceLinkMode)->setValueNotifyingHost (1.0f); }, false },
    };

    // Tracks the previous expectation, so a repaint of the LINK cell is required only when the
    // shown state changes.
    bool shownBefore = false;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        auto& recorder = editortest::RepaintRecorder::install (editor);
        step.action();
        rig.tick();

        EXPECT_EQ (editor.isInstanceLinkShownOn(), step.on);
        EXPECT_EQ (rig.choiceText (VastrinParameters::instanceLinkMode), step.on ? "Hard" : "Off");
        if (step.on != shownBefore)
            EXPECT_TRUE (recorder.covered (editor.linkCellBounds)) << "the LINK cell was not painted again";
        EXPECT_EQ (editor.instanceLinkButton.getButtonText(), "Kick In");
        // The test expects the name to stay Snare Top after the Overheads preset loads.
        EXPECT_EQ (processor.getInstanceLinkName(), "Snare Top");
        shownBefore = step.on;
    }
}
