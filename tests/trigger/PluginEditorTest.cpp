/*
 * Checks the trigger plugin's editor against a live processor: how the matrix overlay counts
 * missing samples, and that opening a window keeps a restored phase setting without telling the
 * host. It also covers how every button, knob, label and list is set up, that fonts and embedded
 * pictures load, and that broken pictures still leave a working editor. Each test builds a
 * Processor, may alter its matrix or state, then constructs an Editor on it and reads the editor's
 * public members. Several tests stop the editor's timer and call timerCallback themselves, so
 * overlay updates happen at a known point. The helpers in the anonymous namespace write matrix
 * cells directly under the processor's matrixMutex, so no sample file has to exist.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "FakeEditorEnvironment.h"
#include "HostChangeCounter.h"
#include "EditorRig.h"
#include "MessageQueue.h"
#include "ParameterLog.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PluginTypefaceRegistry.h"
#include "XmlWriter.h"

using Editor = NewProjectAudioProcessorEditor;
using Processor = NewProjectAudioProcessor;

namespace
{
    // Built from explicit UTF-8 bytes so the expected overlay text matches the editor's separator
    // character byte for byte.
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    // Marks cells of a slot's automatic or manual matrix as occupied, missing or without a decoded sample.
    struct CellSetup
    {
        // Chooses the slot's manualState when true and its autoState when false.
        bool manual;
        int column, row;
        // Copied into cell.missing; the first test still counts a cell whose flag is false,
        // because occupy leaves its layer null.
        bool missingFlag;
    };

    // Holds matrixMutex for the whole write, so no reader sees a half-filled cell. The file name
    // is built from the column, so column 5 gives /samples/kick_5.wav, and the layer is cleared so
    // the cell has a file but no decoded sample.
    void occupy (Processor& processor, int slot, const CellSetup& setup)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        auto& state = setup.manual ? processor.matrixSlots[(size_t) slot].manualState : processor.matrixSlots[(size_t) slot].autoState;
        auto& cell = state.at (setup.column, setup.row);
        cell.file = juce::File ("/samples/kick_" + juce::String (setup.column) + ".wav");
        cell.occupied = true;
        cell.missing = setup.missingFlag;
        cell.layer = nullptr;   // no decoded sample
    }

    // Attaches a silent one-channel, 16-frame layer to a cell. Only the layer pointer changes, so
    // it must follow occupy on the same cell to produce an occupied cell with audio.
    void giveDecodedSample (Processor& processor, int slot, bool manual, int column, int row)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        auto& state = manual ? processor.matrixSlots[(size_t) slot].manualState : processor.matrixSlots[(size_t) slot].autoState;
        auto layer = std::make_shared<Processor::SampleLayer>();
        layer->audio.setSize (1, 16);
        layer->audio.clear();
        state.at (column, row).layer = layer;
    }

    // Under the same mutex, sets which of the slot's two matrices the slot plays from.
    void setMode (Processor& processor, int slot, Processor::MatrixMappingMode mode)
    {
        const std::lock_guard<std::mutex> lock (processor.matrixMutex);
        processor.matrixSlots[(size_t) slot].mode = mode;
    }

}

// Each case fills slot 2 and expects the overlay to count only cells in the matrix its mode
// selects. In the second case the two automatic cells are ignored and only the manual one counts,
// giving 1. In the third case cell (5,2) has its flag false but no layer, so it still counts,
// giving 3.
TEST (TriggerEditor, MissingSampleMessageCountsThePlayingMatrixOnly)
{
    struct Case
    {
        const char* name;
        Processor::MatrixMappingMode mode;
        std::vector<CellSetup> cells;
        juce::String expected;
    };

    const auto manual = Processor::MatrixMappingMode::manual;
    const auto automatic = Processor::MatrixMappingMode::automatic;
    const Case cases[] {
        { "one missing in manual", manual, { { true, 0, 0, true } }, "1 sample missing " + dash + " double-click to locate" },
        { "auto matrix not counted in manual mode", manual, { { true, 1, 0, true }, { false, 2, 0, true }, { false, 3, 1, true } },
          "1 sample missing " + dash + " double-click to locate" },
        { "three missing", automatic, { { false, 0, 0, true }, { false, 5, 2, false }, { false, 11, 4, true } },
          "3 samples missing " + dash + " double-click to locate" },
        { "none", automatic, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        // Slot 2 is made active so the overlay reports on the slot the cases fill.
        processor.setActiveSlot (2);
        setMode (processor, 2, c.mode);

        for (const auto& cell : c.cells)
            occupy (processor, 2, cell);

        // A cell whose file exists but holds no decoded sample counts as missing; one with its sample does not.
        occupy (processor, 2, { c.mode == manual, 6, 3, false });
        giveDecodedSample (processor, 2, c.mode == manual, 6, 3);

        Editor editor (processor);
        // The expected text is read at construction, with no timer tick, so the editor fills the
        // overlay in its constructor.
        EXPECT_EQ (editor.matrixStatusOverlay.text, c.expected);
        EXPECT_EQ (editor.matrixStatusOverlay.visible, c.expected.isNotEmpty());
        // Alpha starts at zero in every case; only visibility and secondsLeft depend on whether
        // there is a message.
        EXPECT_EQ (editor.matrixStatusOverlay.alpha, 0.0f);
        EXPECT_FLOAT_EQ (editor.matrixStatusOverlay.secondsLeft, c.expected.isNotEmpty() ? 2.2f : 0.0f);
        // Missing samples are reported on the matrix overlay only, never on the bin overlay.
        EXPECT_FALSE (editor.binStatusOverlay.visible);
    }
}

// A project saved with the phase inverted keeps it when its window opens, and the host is told of no change.
TEST (TriggerEditor, OpeningKeepsTheSavedPhaseAndTellsTheHostNothing)
{
    for (const bool inverted : { true, false })
    {
        SCOPED_TRACE (inverted ? "saved inverted" : "saved normal");
        // The state comes from a separate processor in its own scope, so the processor under test
        // receives it only through setStateInformation.
        juce::MemoryBlock saved;
        {
            Processor original;
            original.parameters.getParameter ("phaseInvert")->setValueNotifyingHost (inverted ? 1.0f : 0.0f);
            original.getStateInformation (saved);
        }

        Processor processor;
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        auto* phase = processor.parameters.getParameter ("phaseInvert");
        ASSERT_NE (phase, nullptr);
        // Confirms the restore before any editor exists, so the checks below measure only what the
        // editor does.
        ASSERT_EQ (phase->getValue(), inverted ? 1.0f : 0.0f);

        // Attached after the restore, so the restore's own notifications are not counted, only
        // those from opening and closing the editor.
        HostChangeCounter host (processor);
        {
            Editor editor (processor);
            // Runs queued messages so any asynchronous work the editor posted while opening has
            // happened before the checks.
            messagequeue::runPendingMessages();
            EXPECT_EQ (phase->getValue(), inverted ? 1.0f : 0.0f);
            EXPECT_EQ (editor.phaseButton.getToggleState(), inverted);
        }
        // Checked again after the editor is destroyed, so closing the window must not change the
        // value either.
        EXPECT_EQ (phase->getValue(), inverted ? 1.0f : 0.0f);
        EXPECT_TRUE (host.parameterChanges.empty());
        EXPECT_EQ (host.stateChanges, 0);
    }
}

// A table gives, for each button, its parent, text, component ID, visibility, whether clicking
// toggles it, its look-and-feel and whether it has a click handler; the checks after the table
// cover states, tooltips, properties, knobs, labels and lists.
TEST (TriggerEditor, ControlsAreSetUpAsTheirTableSays)
{
    Processor processor;
    // Stored before the editor is built, so the check on autoTrimButton's toggle state shows the
    // button takes its starting state from the processor.
    processor.sampleAutoTrim.store (true);
    Editor editor (processor);

    struct Case
    {
        juce::Button* button;
        const char* text;
        const char* id;
        bool visible;
        bool toggles;
        bool buttonLook;
        bool hasHandler = true;   // the live-mode and phase buttons follow their attachments only
    };

    auto& e = editor;
    const Case cases[] {
        { &e.sampleBrowserButton, "SAMPLES", "", true, false, true },
        { &e.uiScaleButton, "", "uiScaleButton", true, false, true },
        { &e.autoTrimButton, "TRIM", "autoTrimButton", true, true, true },
        { &e.matrixModeButton, "AUTO", "", true, false, true },
        { &e.velocityPriorityButton, "V", "", true, true, true },
        { &e.roundRobinPriorityButton, "R", "", true, true, true },
        { &e.matrixUndoButton, "UNDO", "", true, false, true },
        { &e.matrixSlotButtons[0], "1", "", true, true, true },
        { &e.matrixSlotButtons[3], "4", "", true, true, true },
        { &e.liveModeButton, "Live Mode", "liveModeButton", true, true, true, false },
        { &e.instanceLinkButton, "LINK", "", true, false, true },
        { &e.phaseButton, "", "phaseButton", false, true, true, false },   // the first layout hides it
        { &e.loadBinButton, "LOAD BIN", "", false, false, true },
        { &e.browserCancelButton, "", "", false, false, true },
        { &e.browserBackButton, "<", "", false, false, true },
        { &e.browserUpButton, "UP", "", false, false, true },
        { &e.browserPlacesButton, "PLACES", "", false, false, true },
        { &e.browserPreviewButton, "PREVIEW", "", false, true, true },
        { &e.addSelectedToBinButton, "ADD SEL", "", false, false, true },
        { &e.addAllToBinButton, "ADD ALL", "", false, false, true },
        { &e.removeFromBinButton, "REMOVE", "", false, false, true },
        { &e.clearBinButton, "CLEAR", "", false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Every button in the table is a direct child of the editor, not of a panel.
        EXPECT_EQ (c.button->getParentComponent(), &editor);
        EXPECT_EQ (c.button->getButtonText(), c.text);
        EXPECT_EQ (c.button->getComponentID(), c.id);
        EXPECT_EQ (c.button->isVisible(), c.visible);
        EXPECT_EQ (c.button->getClickingTogglesState(), c.toggles);
        // buttonLook is true in every row, so all of these buttons share controlButtonLookAndFeel.
        EXPECT_EQ (&c.button->getLookAndFeel() == &editor.controlButtonLookAndFeel, c.buttonLook);
        // No button takes the keyboard: Return or Space would press the one clicked last, unseen.
        EXPECT_FALSE (c.button->getWantsKeyboardFocus());
        EXPECT_FALSE (c.button->getMouseClickGrabsKeyboardFocus());
        // Only the live-mode and phase rows expect no onClick.
        EXPECT_EQ (c.button->onClick != nullptr, c.hasHandler);
    }

    EXPECT_TRUE (editor.autoTrimButton.getToggleState());
    // A fresh processor has nothing to undo, and the button starts disabled.
    EXPECT_FALSE (editor.matrixUndoButton.isEnabled());
    EXPECT_TRUE (editor.browserPreviewButton.getToggleState());
    EXPECT_EQ (editor.uiScaleButton.getTooltip(), "UI Scale");
    EXPECT_TRUE (editor.liveModeButton.getTooltip().startsWith ("Studio Mode is active.\n"));
    EXPECT_EQ (editor.liveModeButton.getEdgeIndent(), 3);

    // Reads the component's NamedValueSet. An absent key gives a void var, which casts to 0 or
    // false, so a false result cannot tell absence from a stored false.
    const auto property = [] (juce::Component& c, const char* key) { return c.getProperties()[key]; };
    EXPECT_EQ ((double) property (editor.sampleBrowserButton, "buttonCornerSize"), 6.0);
    EXPECT_EQ ((double) property (editor.autoTrimButton, "toggleOffAlpha"), 0.32);
    EXPECT_FALSE ((bool) property (editor.autoTrimButton, "iconOnlyToggle"));
    EXPECT_TRUE ((bool) property (editor.matrixModeButton, "plainButtonText"));
    EXPECT_EQ ((double) property (editor.matrixUndoButton, "disabledVisualAlpha"), 0.38);
    // The first menu refresh writes the priority buttons' own value: editable on an empty automatic slot.
    EXPECT_EQ ((double) property (editor.velocityPriorityButton, "disabledVisualAlpha"), 1.0);
    EXPECT_TRUE ((bool) property (editor.matrixSlotButtons[2], "matrixSlotButton"));
    EXPECT_EQ ((double) property (editor.liveModeButton, "toggleOnAlpha"), 0.9);
    EXPECT_TRUE ((bool) property (editor.loadBinButton, "browserPrimaryAction"));
    EXPECT_TRUE ((bool) property (editor.browserCancelButton, "browserCloseAction"));
    EXPECT_TRUE ((bool) property (editor.clearBinButton, "browserBinAction"));
    // contains is used here because absence must be told apart from a stored false.
    EXPECT_FALSE (editor.browserUpButton.getProperties().contains ("browserBinAction"));

    // Knobs and captions.
    Editor::AnimatedKnobSlider* knobs[] { &e.inputKnob, &e.thresholdKnob, &e.depthKnob, &e.holdKnob, &e.levelingKnob, &e.mixKnob, &e.outputKnob };
    // All seven knobs share one style, look-and-feel and fill colour; only the leveling knob has a
    // click handler.
    for (auto* knob : knobs)
    {
        EXPECT_TRUE (knob->isVisible());
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (&knob->getLookAndFeel(), &editor.knobLookAndFeel);
        EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xFFD5BF7A));
        EXPECT_EQ (knob->onClick != nullptr, knob == &editor.levelingKnob);
    }

    EXPECT_EQ (editor.thresholdLabel.getText(), "THRESHOLD");
    EXPECT_EQ (editor.thresholdLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFC9C9C9));
    EXPECT_EQ (editor.thresholdLabel.getFont().getHeight(), 10.0f);   // 15 / 1.5

    // Knobs follow their parameters.
    EXPECT_NEAR (editor.holdKnob.getValue(), (double) processor.parameters.getRawParameterValue ("retrigger")->load(), 1e-6);

    // The name field and the browser's labels.
    EXPECT_FALSE (editor.instanceNameEditor.isVisible());
    EXPECT_EQ (editor.instanceNameEditor.getTextToShowWhenEmpty(), "Instance Name");
    EXPECT_EQ (editor.instanceNameEditor.getFont().getHeight(), 13.0f);
    EXPECT_TRUE (editor.instanceNameEditor.getFont().isBold());
    EXPECT_EQ (editor.sampleBrowserTitleLabel.getText(), "LOAD SAMPLES");
    EXPECT_EQ (editor.binLabel.getText(), "BIN");
    EXPECT_EQ (editor.binLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFC48768));

    // Lists: names, rows, selection and colours; all hidden.
    for (int i = 0; i < 4; ++i)
    {
        // Four browser columns, each model holding its own position as columnIndex.
        auto& list = *editor.browserColumnLists[(size_t) i];
        EXPECT_EQ (list.getName(), "SampleBrowserColumn" + juce::String (i));
        EXPECT_EQ (list.getRowHeight(), 19);
        EXPECT_FALSE (list.isVisible());
        EXPECT_EQ (list.findColour (juce::ListBox::outlineColourId), juce::Colour (0x66D5BF7A));
        EXPECT_EQ (list.getViewport()->getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFFD9C186));
        EXPECT_EQ (editor.browserColumnModels[(size_t) i]->columnIndex, i);
    }

    EXPECT_EQ (editor.binList->getName(), "SampleBrowserBin");
    // The bin's model uses -1 as its column index, apart from the four browser columns 0 to 3.
    EXPECT_EQ (editor.binListModel->columnIndex, -1);
    EXPECT_EQ (editor.binList->findColour (juce::ListBox::textColourId), juce::Colour (0xFFC48768));
    EXPECT_EQ (editor.instanceLinkList->getName(), "InstanceLinkList");
    EXPECT_EQ (editor.instanceLinkList->getRowHeight(), 20);
    EXPECT_EQ (editor.instanceLinkList->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF8F2F2F));

    // The bubble: added hidden, on top, never in the way of the mouse.
    EXPECT_EQ (editor.tooltipBubble.getParentComponent(), &editor);
    EXPECT_FALSE (editor.tooltipBubble.isVisible());
    EXPECT_TRUE (editor.tooltipBubble.isAlwaysOnTop());

    EXPECT_EQ (editor.sampleBrowserPopupLookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF171612));
    // The editor ticks every 16 ms from construction, which is why other tests stop the timer
    // before calling timerCallback by hand.
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 16);
    EXPECT_TRUE (editor.isOpaque());
}

TEST (TriggerEditor, LevelingKnobClickSelectsAndASecondClickDeselects)
{
    Processor processor;
    Editor editor (processor);
    ASSERT_EQ (editor.selectedKnob, nullptr);

    // The handler is called directly with the knob as its argument, with no mouse events; each
    // call flips selectedKnob between this knob and null.
    editor.levelingKnob.onClick (editor.levelingKnob);
    EXPECT_EQ (editor.selectedKnob, &editor.levelingKnob);
    editor.levelingKnob.onClick (editor.levelingKnob);
    EXPECT_EQ (editor.selectedKnob, nullptr);
}

TEST (TriggerEditor, DefaultFontsAreTheEmbeddedInterFaces)
{
    Processor processor;
    // Building an editor loads the faces into the shared registry, so the registry is checked only
    // after this.
    Editor first (processor);
    auto& registry = getPluginTypefaceRegistry();
    ASSERT_TRUE (registry.hasBothFaces());

    EXPECT_EQ (first.inputLabel.getFont().getTypefacePtr(), registry.regularTypeface);
    EXPECT_EQ (first.inputLabel.getFont().getTypefacePtr()->getName(), "Inter");
    EXPECT_EQ (first.binLabel.getFont().getTypefacePtr(), registry.boldTypeface);

    // Closing and reopening reuses the one registry and its faces.
    auto* regular = registry.regularTypeface.get();
    {
        Editor second (processor);
        // getPluginTypefaceRegistry returns the same object for every editor.
        EXPECT_EQ (&getPluginTypefaceRegistry(), &registry);
    }
    Editor third (processor);
    // The raw pointer is unchanged after the second editor closed, so the faces were kept, not
    // reloaded.
    EXPECT_EQ (getPluginTypefaceRegistry().regularTypeface.get(), regular);
    EXPECT_EQ (third.outputLabel.getFont().getTypefacePtr().get(), regular);
}

TEST (TriggerEditor, EmbeddedPicturesDecode)
{
    Processor processor;
    Editor editor (processor);

    ASSERT_TRUE (editor.backgroundImage.isValid());
    EXPECT_EQ (editor.backgroundImage.getWidth(), 2800);
    EXPECT_EQ (editor.backgroundImage.getHeight(), 1600);
    ASSERT_NE (editor.logoDrawable, nullptr);
    EXPECT_GT (editor.logoDrawable->getDrawableBounds().getWidth(), 300.0f);
    ASSERT_NE (editor.liveModeButton.getNormalImage(), nullptr);
    EXPECT_NE (editor.liveModeButton.getDownImage(), nullptr);

    // The logo is drawn in its box over the background.
    const auto image = editortest::snapshot (editor);
    // scaledRect maps a box in design coordinates to the editor's current size, so the same box
    // works at any UI scale.
    const auto logoBox = editor.scaledRect ({ 17, 11, 156, 46 });
    int gold = 0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = logoBox.getY(); y < logoBox.getBottom(); ++y)
        for (int x = logoBox.getX(); x < logoBox.getRight(); ++x)
            gold += pixels.getPixelColour (x, y).getRed() > 150 ? 1 : 0;
    EXPECT_GT (gold, 200);
}

TEST (TriggerEditor, DamagedPicturesLeaveTheEditorUsable)
{
    const auto garbage = editortest::bytesOf ("\x89PNG\r\n\x1a\n this is not an image");
    // Each override replaces an embedded resource for this test's lifetime: the background and
    // logo with bytes that cannot decode as their formats, the icon with an empty block.
    ScopedEmbeddedResourceOverride background ("background.png", garbage);
    ScopedEmbeddedResourceOverride logo ("logo.svg", editortest::bytesOf ("PK\x03\x04 not a drawing"));
    ScopedEmbeddedResourceOverride icon ("live_mode_icon.svg", juce::MemoryBlock ());

    Processor processor;
    Editor editor (processor);
    EXPECT_FALSE (editor.backgroundImage.isValid());
    EXPECT_EQ (editor.logoDrawable, nullptr);
    EXPECT_EQ (editor.liveModeButton.getNormalImage(), nullptr);

    // It still paints, ticks and works its controls.
    const auto image = editortest::snapshot (editor);
    EXPECT_EQ (image.getWidth(), editor.getWidth());
    // Called by hand to show a tick with no pictures does not fail; painting was already checked
    // by the snapshot.
    editor.timerCallback();
    editor.levelingKnob.onClick (editor.levelingKnob);
    EXPECT_EQ (editor.selectedKnob, &editor.levelingKnob);
}

TEST (TriggerEditor, DestroyedWithTheUiScaleCalloutOpenClosesItWithoutCallingBack)
{
    // The fake environment counts callouts launched through EditorEnvironment::current, so the
    // test can see whether one is still open.
    FakeEditorEnvironment environment;
    Processor processor;
    auto editor = std::make_unique<Editor> (processor);

    auto& box = EditorEnvironment::current().launchCallOutBox (std::make_unique<juce::Component>(), { 0, 0, 10, 10 });
    // The box uses a look-and-feel owned by the editor, so it must be closed before that editor is
    // gone.
    box.setLookAndFeel (&editor->uiScaleCalloutLookAndFeel);
    // Registering the box as uiScaleCalloutBox is what lets the editor's destructor find and close
    // it.
    editor->uiScaleCalloutBox = &box;
    ASSERT_EQ (environment.numOpenCallouts(), 1);

    editor = nullptr;
    // Closing may be posted as a message, so pending messages run before the count is checked.
    messagequeue::runPendingMessages();
    EXPECT_EQ (environment.numOpenCallouts(), 0);
}

TEST (TriggerEditor, AHostStateRefusedIsSaidInALine)
{
    // Gives the test a temporary home directory for the duration of the test.
    const fixtures::ScopedTempHome home;
    FakeEditorEnvironment environment;
    NewProjectAudioProcessor processor;

    // One attribute past the bound on the root: refused by the scan before expat.
    juce::XmlElement root ("PARAMETERS");
    // 65 attributes, one more than the 64 allowed by the bound named in the expected message.
    for (int i = 0; i < 65; ++i)
        root.setAttribute ("a" + juce::String (i), i);
    juce::MemoryBlock refused;
    xmlwriter::toBinaryState (root, refused);

    // The expected line comes from the processor's own reason through the editor's formatter, so
    // most checks do not depend on its wording; one check below pins the full text.
    const auto line = [&processor]
    {
        return NewProjectAudioProcessorEditor::formatRefusedStateMessage (processor.getRefusedStateReason());
    };

    // Refused while an editor is open: its next tick says it, once.
    {
        NewProjectAudioProcessorEditor editor (processor);
        // Stopped so the only tick is the explicit one after the refused restore.
        editor.stopTimer();
        EXPECT_FALSE (editor.matrixStatusOverlay.visible);
        processor.setStateInformation (refused.getData(), (int) refused.getSize());
        editor.timerCallback();
        EXPECT_TRUE (editor.matrixStatusOverlay.visible);
        EXPECT_EQ (editor.matrixStatusOverlay.text, line());
        EXPECT_EQ (editor.matrixStatusOverlay.text,
                   juce::String (juce::CharPointer_UTF8 ("Saved state not restored \xe2\x80\x94 Vastrin state: line 1: more than 64 attributes "
                                                         "in <PARAMETERS>; it is kept in the project beside the current settings, which are saved as they are")));
    }

    // Refused before the editor opened: it says so at once.
    processor.setStateInformation (refused.getData(), (int) refused.getSize());
    {
        NewProjectAudioProcessorEditor editor (processor);
        editor.stopTimer();
        EXPECT_TRUE (editor.matrixStatusOverlay.visible);
        EXPECT_EQ (editor.matrixStatusOverlay.text, line());
    }
}

// A press whose window closes before its release (the host closes the view, the user closes it by a key) would
// leave its gesture open in the host, which then treats every later value of that parameter as the user's drag.
TEST (TriggerEditor, APressTheWindowsClosingCutsOffEndsItsGesture)
{
    const fixtures::ScopedTempHome home;

    struct Case
    {
        const char* name;
        const char* parameter;
        // Leaves the press held: no case releases inside its press function.
        std::function<void (editorrig::EditorRig&)> press;
    };

    // Presses at the centre of an area and drags by an offset, with no release.
    const auto dragFromCentre = [] (editorrig::EditorRig& rig, juce::Rectangle<int> area, juce::Point<float> by)
    {
        const auto start = editorrig::EditorRig::centreOf (area);
        rig.press (start);
        rig.drag (start + by);
    };

    const Case cases[] {
        { "a knob", "mix", [] (editorrig::EditorRig& rig)
          {
              auto& knob = rig.editor->mixKnob;
              const auto centre = knob.getLocalBounds().getCentre().toFloat();
              // The knob takes mouse events on itself rather than through the rig, so its press is
              // sent directly.
              editortest::mouseDown (knob, centre);
              editortest::mouseDrag (knob, centre, centre.translated (0.0f, 30.0f));
          } },
        { "the HPF cell", "inputHPF", [&] (editorrig::EditorRig& rig) { dragFromCentre (rig, rig.editor->hpfCellBounds, { 20.0f, 0.0f }); } },
        { "the LPF cell", "inputLPF", [&] (editorrig::EditorRig& rig) { dragFromCentre (rig, rig.editor->lpfCellBounds, { -20.0f, 0.0f }); } },
        { "the velocity curve", "velocityCurve", [&] (editorrig::EditorRig& rig) { dragFromCentre (rig, rig.editor->velocityCurveBounds, { 0.0f, -20.0f }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editorrig::EditorRig rig;
        // Records the gesture begin and end events of that one parameter.
        editortest::ParameterLog log (*rig.processor.parameters.getParameter (c.parameter));

        c.press (rig);
        // The held press must have opened exactly one gesture; the event log is printed on
        // failure.
        ASSERT_EQ (log.openGestures(), 1) << log.events.joinIntoString (" ");
        // Destroying the editor mid-press must close the gesture, and end must be the last event
        // logged.
        rig.editor = nullptr;
        EXPECT_EQ (log.openGestures(), 0) << log.events.joinIntoString (" ");
        EXPECT_EQ (log.events[log.events.size() - 1], "end");

        // Released in a window: one gesture, ended once.
        rig.editor = std::make_unique<Editor> (rig.processor);
        rig.editor->stopTimer();
        log.events.clear();
        c.press (rig);
        // The knob is released by its own mouseUp, with Press carrying where it went down; the
        // other controls release through the rig at the last pressed point.
        if (juce::String (c.name) == "a knob")
        {
            auto& knob = rig.editor->mixKnob;
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            editortest::Press how;
            how.downPosition = centre;
            editortest::mouseUp (knob, centre.translated (0.0f, 30.0f), how);
        }
        else
        {
            rig.release (rig.lastDown);
        }
        rig.editor = nullptr;
        // One begin and one end, even though the editor is destroyed after the release, so
        // destruction must not send a second end.
        EXPECT_EQ (log.countOf ("begin"), 1);
        EXPECT_EQ (log.countOf ("end"), 1);
    }
}
