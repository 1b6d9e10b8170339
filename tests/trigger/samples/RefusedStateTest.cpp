/*
 * Checks that a saved state the processor refuses to restore is written back unchanged beside the
 * instance's own state, whatever happens to the instance afterwards. Each test restores the block
 * built by refusedBlock. It then drives the processor through host automation, editor gestures,
 * audio processing or other instances. Finally it saves and uses parseStateBlock and
 * getCarriedState to confirm two things: the save still reads as the instance's own state, and the
 * refused bytes ride along beside it. The fixture resets the shared UI scale preset before each
 * test. Other tests cover ending the carry with another restored state, a later editor still
 * showing the held message, and a host thread saving while automation and a user change race.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "ParameterLog.h"
#include "ProcessorRunner.h"
#include "StateTestSupport.h"
#include "XmlWriter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A project state the plug-in could not restore is carried, byte for byte, beside the instance's own state in
// every save and on through a reopen, until the host restores another state into the instance. Whatever is set
// meanwhile, by any route, is in the save.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using statetest::saveState;
    using statetest::restoreState;
    using Editor = NewProjectAudioProcessorEditor;
    using editorrig::EditorRig;
    using editortest::ParameterLog;

    // Past the bounds (more cells in a matrix than it holds), saved at 150 %.
    juce::MemoryBlock refusedBlock()
    {
        juce::XmlElement root ("PARAMETERS");
        root.setAttribute ("uiScalePreset", 1);
        auto* state = root.createNewChildElement ("matrixState")->createNewChildElement ("slot")->createNewChildElement ("state");
        // 61 cells, one more than the 60 named in the refusal reason asserted below; col cycles
        // through 0 to 11, so only the count is out of bounds.
        for (int i = 0; i < 61; ++i)
            state->createNewChildElement ("cell")->setAttribute ("col", i % 12);
        juce::MemoryBlock block;
        // Encoded with the same helper that builds the other test states, so what differs from a
        // normal save is the content, not the wrapping.
        xmlwriter::toBinaryState (root, block);
        return block;
    }

    // As JUCE's VST3, LV2 and AU wrappers pass automation on: the value set and announced, no gesture.
    void setAsHostDoes (Processor& processor, const char* id, float normalised)
    {
        // setValueNotifyingHost sets the value and informs listeners, with no beginChangeGesture
        // or endChangeGesture around it.
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    // A state another instance saved, at `preset`.
    juce::MemoryBlock stateAtScale (int preset)
    {
        Processor other;
        const auto saved = saveState (other);
        // Decodes another instance's save so only the scale preset attribute can be changed before
        // re-encoding.
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        xml->setAttribute ("uiScalePreset", preset);
        juce::MemoryBlock block;
        xmlwriter::toBinaryState (*xml, block);
        return block;
    }

    void processAudio (Processor& processor, double rate)
    {
        // Prepared at the given rate with 256-frame blocks. The processing below then uses blocks
        // of 256, 100 and 512, so uneven block sizes are exercised too.
        ProcessorRunner::prepare (processor, rate, 256);
        juce::AudioBuffer<float> input (2, 4096);
        // Seeded, so every run feeds the same audio.
        juce::Random random (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channel, i, (random.nextFloat() - 0.5f) * ((i % 1024) < 64 ? 1.6f : 0.02f));
        ProcessorRunner::processInBlocks (processor, input, { 256, 100, 512 });
    }

    juce::File writeHit (const juce::File& file)
    {
        // writeWav is given an existing folder. A failed write is only recorded, and the file is
        // returned anyway.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.6f, 0.01f, 3), 48000.0));
        return file;
    }

    bool says (const Editor& editor, const juce::String& text)
    {
        const auto& overlay = editor.matrixStatusOverlay;
        // A message counts as said when the overlay holds it among its held texts or is visibly
        // showing it now.
        return overlay.heldTexts.contains (text) || (overlay.visible && overlay.text == text);
    }

    std::vector<float> valuesOf (Processor& processor)
    {
        std::vector<float> values;
        // Collected in getParameters order; expectValues compares by index, so both instances must
        // list their parameters in the same order.
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    void expectValues (Processor& processor, const std::vector<float>& values)
    {
        const auto parameters = processor.getParameters();
        // A size mismatch stops here, before indexing past either list.
        ASSERT_EQ ((size_t) parameters.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (parameters[(int) i]->getValue(), values[i], 1e-5f) << parameters[(int) i]->getName (64);
    }

    // The instance's own state, as this version and every earlier one reads a save.
    bool restoresHere (const juce::MemoryBlock& block)
    {
        // A non-null parse means the block reads as this instance's own state, whatever else it
        // carries.
        return Processor::parseStateBlock (block.getData(), (int) block.getSize()) != nullptr;
    }

    juce::MemoryBlock carriedBy (const juce::MemoryBlock& block)
    {
        // An empty block when nothing is carried, as the second test checks with getSize() == 0.
        return Processor::getCarriedState (block.getData(), block.getSize());
    }

    // A drag of a knob from its centre, released or not.
    void dragKnob (juce::Slider& knob, float down, bool release)
    {
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        editortest::mouseDown (knob, centre);
        // A vertical drag of `down` pixels from the centre; without a release the gesture stays
        // open.
        editortest::mouseDrag (knob, centre, centre.translated (0.0f, down));
        if (release)
        {
            editortest::Press how;
            // The release reports where the press began, so it closes the same drag.
            how.downPosition = centre;
            editortest::mouseUp (knob, centre.translated (0.0f, down), how);
        }
    }

    void openEditor (EditorRig& rig)
    {
        rig.editor = std::make_unique<Editor> (rig.processor);
        // The timer is stopped so that only rig.tick advances the editor, one tick at a time.
        rig.editor->stopTimer();
        rig.tick();
    }

    class RefusedState : public ::testing::Test
    {
    protected:
        // The preset index is reached through the class rather than an instance, so a value left
        // by one test would otherwise reach the next.
        void SetUp() override { Processor::getSharedUiScalePresetIndex().store (0); }

        fixtures::ScopedTempHome home;
        fixtures::TempFolder samples;
        // Built fresh for each test and compared byte for byte with what saves carry.
        const juce::MemoryBlock refused = refusedBlock();
    };
}

TEST_F (RefusedState, EveryChangeByAnyRouteIsSavedWithTheRefusedBytesBesideIt)
{
    const auto kick = writeHit (samples / "kick.wav");

    // name labels the trace, happen drives the rig and check inspects the reopened instance; by
    // default check inspects nothing.
    struct Event
    {
        const char* name;
        std::function<void (EditorRig&)> happen;
        std::function<void (Processor& reopened)> check = [] (Processor&) {};
    };

    const Event events[] {
        { "nothing", [] (EditorRig&) {} },
        { "a value the host sets with no editor", [] (EditorRig& rig)
          {
              // The window is closed first, so the change arrives with no editor listening.
              rig.editor = nullptr;
              setAsHostDoes (rig.processor, "mix", 0.25f);
          },
          [] (Processor& p) { EXPECT_NEAR (p.parameters.getParameter ("mix")->getValue(), 0.25f, 1e-5f); } },
        { "automation on every parameter, the window open", [] (EditorRig& rig)
          {
              for (auto* parameter : rig.processor.getParameters())
                  parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
              rig.tick();
          } },
        { "audio processed, re-prepared at another rate, automation during audio", [] (EditorRig& rig)
          {
              // Audio at 48 kHz, an automation change, then a re-preparation at 44.1 kHz.
              processAudio (rig.processor, 48000.0);
              setAsHostDoes (rig.processor, "output", 0.3f);
              processAudio (rig.processor, 44100.0);
          } },
        { "another instance restored at another scale", [] (EditorRig&)
          {
              // This instance and its scale preset 2 reach the rig's instance, if at all, only
              // through what instances share, such as the preset index reset per event.
              Processor other;
              restoreState (other, stateAtScale (2));
          } },
        { "the host turns the link on with the window open", [] (EditorRig& rig)
          {
              // The mode is set before the link is enabled.
              setAsHostDoes (rig.processor, "instanceLinkMode", 0.0f);
              setAsHostDoes (rig.processor, "instanceLinkEnable", 1.0f);
              rig.tick();
          } },
        { "the host turns the link on, then the window opens", [] (EditorRig& rig)
          {
              rig.editor = nullptr;
              setAsHostDoes (rig.processor, "instanceLinkMode", 0.0f);
              setAsHostDoes (rig.processor, "instanceLinkEnable", 1.0f);
              // The editor is built after the change, so it must take the link state from the
              // processor when it starts.
              openEditor (rig);
          } },
        { "a knob pressed, its window closed before the release, then automation on it", [] (EditorRig& rig)
          {
              // The drag is left unreleased, so a gesture is open when the editor is destroyed.
              // The closing window must end it, as the openGestures check later requires, and the
              // automation after it must still land at 0.8.
              dragKnob (rig.editor->mixKnob, 40.0f, false);
              rig.editor = nullptr;
              setAsHostDoes (rig.processor, "mix", 0.8f);
          },
          [] (Processor& p) { EXPECT_NEAR (p.parameters.getParameter ("mix")->getValue(), 0.8f, 1e-5f); } },
        { "the HPF cell pressed, its window closed before the release, then automation on it", [] (EditorRig& rig)
          {
              const auto start = EditorRig::centreOf (rig.editor->hpfCellBounds);
              rig.press (start);
              // A 30-pixel horizontal drag from the cell's centre, likewise left unreleased before
              // the editor goes.
              rig.drag (start.translated (30.0f, 0.0f));
              rig.editor = nullptr;
              setAsHostDoes (rig.processor, "inputHPF", 0.2f);
          },
          [] (Processor& p) { EXPECT_NEAR (p.parameters.getParameter ("inputHPF")->getValue(), 0.2f, 1e-5f); } },
        { "a knob turned in the window", [] (EditorRig& rig) { dragKnob (rig.editor->mixKnob, 40.0f, true); } },
        { "a sample dropped on the matrix", [&kick] (EditorRig& rig)
          {
              const auto at = rig.editor->matrixBounds.getCentre();
              // fileDragEnter comes before filesDropped, in the same order as a real drag.
              rig.editor->fileDragEnter ({ kick.getFullPathName() }, at.x, at.y);
              rig.editor->filesDropped ({ kick.getFullPathName() }, at.x, at.y);
          },
          [&kick] (Processor& p)
          {
              int found = 0;
              for (int cell = 0; cell < Processor::matrixCellCount; ++cell)
                  found += p.getCellInfo (0, cell % 12, cell / 12).file == kick ? 1 : 0;
              EXPECT_EQ (found, 1);
          } },
        { "a slot muted, the matrix mode switched", [] (EditorRig& rig)
          {
              rig.editor->handleMatrixSlotClicked (2);
              rig.editor->handleMatrixSlotClicked (2);
              // The check expects slot 2 muted after the two clicks and its mode manual after the
              // mode click.
              rig.editor->handleMatrixModeClicked();
          },
          [] (Processor& p)
          {
              EXPECT_TRUE (p.slotMuted[2].load());
              EXPECT_EQ (p.matrixSlots[2].mode, Processor::MatrixMappingMode::manual);
          } },
        { "the instance renamed", [] (EditorRig& rig)
          {
              rig.editor->beginInstanceNameEdit();
              rig.editor->instanceNameEditor.setText ("Snare top");
              // The name goes through the editor's begin, set and commit path and must come back
              // from the reopened state.
              rig.editor->commitInstanceNameEdit();
          },
          [] (Processor& p) { EXPECT_EQ (p.getInstanceLinkName(), "Snare top"); } },
    };

    for (const auto& event : events)
    {
        SCOPED_TRACE (event.name);
        // Reset for every event, since an earlier event may have left another preset index.
        Processor::getSharedUiScalePresetIndex().store (0);
        // Held so that it ends before the reopen, as a project's instance does.
        auto held = std::make_unique<EditorRig>();
        auto& rig = *held;
        // Logs attach before the refused state is restored, so they see every gesture from the
        // restore onwards.
        std::vector<std::unique_ptr<ParameterLog>> logs;
        for (auto* parameter : rig.processor.getParameters())
            logs.push_back (std::make_unique<ParameterLog> (*parameter));

        restoreState (rig.processor, refused);
        // One tick lets the editor pick up the refusal. An ASSERT failing here ends the whole
        // test, not just this event.
        rig.tick();
        const auto message = Editor::formatRefusedStateMessage (rig.processor.getRefusedStateReason());
        ASSERT_TRUE (rig.processor.getRefusedStateReason().contains ("more than 60 <cell> in <state>"));
        ASSERT_TRUE (says (*rig.editor, message));

        event.happen (rig);

        // The instance's own state, the refused bytes beside it, the same at every save.
        const auto values = valuesOf (rig.processor);
        const auto saved = saveState (rig.processor);
        EXPECT_TRUE (restoresHere (saved));
        EXPECT_EQ (carriedBy (saved), refused);
        // A second save must match the first byte for byte, so neither the carried bytes nor the
        // instance's state drift between saves.
        EXPECT_EQ (saveState (rig.processor), saved);

        // Still true, so still said.
        if (rig.editor != nullptr)
        {
            // Ticked first, so the editor has caught up with whatever the event did.
            rig.tick();
            EXPECT_TRUE (says (*rig.editor, message));
        }

        // A window closed leaves no gesture open in the host.
        rig.editor = nullptr;
        // The message lists each parameter's logged events, to show which gesture was left open.
        for (const auto& log : logs)
            EXPECT_EQ (log->openGestures(), 0) << log->parameter.getName (64) << ": " << log->events.joinIntoString (" ");

        // Reopened: every value back, the refused bytes carried on, nothing said again.
        logs.clear();
        held.reset();
        Processor reopened;
        restoreState (reopened, saved);
        expectValues (reopened, values);
        event.check (reopened);
        // The bytes are still carried, yet the reopened instance reports no refusal of its own, so
        // no message appears.
        EXPECT_TRUE (reopened.getRefusedStateReason().isEmpty());
        // Saving the reopened instance must carry the same refused bytes on again.
        const auto again = saveState (reopened);
        EXPECT_TRUE (restoresHere (again));
        EXPECT_EQ (carriedBy (again), refused);

        FakeEditorEnvironment environment;
        Editor later (reopened);
        later.stopTimer();
        // A fresh editor on the reopened instance must not show the old message.
        EXPECT_FALSE (says (later, message));
    }
}

TEST_F (RefusedState, AnotherStateFromTheHostEndsWhatIsCarriedAndItsMessage)
{
    EditorRig rig;
    restoreState (rig.processor, refused);
    rig.tick();
    const auto message = Editor::formatRefusedStateMessage (rig.processor.getRefusedStateReason());
    ASSERT_TRUE (says (*rig.editor, message));
    // One refusal so far.
    EXPECT_EQ (rig.processor.getRefusedStateCount(), 1u);

    // Another refused state takes the place of the first.
    juce::XmlElement other ("PARAMETERS");
    // 65 attributes, which the refusal reason checked below describes as more than 64.
    for (int i = 0; i < 65; ++i)
        other.setAttribute ("a" + juce::String (i), i);
    juce::MemoryBlock secondRefused;
    xmlwriter::toBinaryState (other, secondRefused);
    restoreState (rig.processor, secondRefused);
    EXPECT_EQ (rig.processor.getRefusedStateCount(), 2u);
    // The second refusal replaces the first: the count rises to 2 and only the new bytes are
    // carried.
    EXPECT_EQ (carriedBy (saveState (rig.processor)), secondRefused);

    // A state of another instance, one that carries nothing: nothing carried, the message withdrawn.
    Processor another;
    // A default instance's save carries nothing, so restoring it ends the carrying and clears the
    // reason.
    restoreState (rig.processor, saveState (another));
    const auto own = saveState (rig.processor);
    EXPECT_TRUE (restoresHere (own));
    EXPECT_EQ (carriedBy (own).getSize(), 0u);
    EXPECT_TRUE (rig.processor.getRefusedStateReason().isEmpty());
    rig.tick();
    EXPECT_FALSE (says (*rig.editor, message));
    // Neither refusal's message may remain, the first or the second.
    EXPECT_FALSE (says (*rig.editor, Editor::formatRefusedStateMessage (
                                         juce::String ("Vastrin state: line 1: more than 64 attributes in <PARAMETERS>"))));
    Editor later (rig.processor);
    later.stopTimer();
    // An editor built now finds nothing held to show.
    EXPECT_FALSE (later.matrixStatusOverlay.held);
}

TEST_F (RefusedState, AnEditorOpenedLaterShowsTheHeldMessage)
{
    FakeEditorEnvironment environment;
    Processor processor;
    restoreState (processor, refused);

    // Opened and closed before, a change made meanwhile by the host or in the window: the next one says it all
    // the same.
    for (int opening = 0; opening < 3; ++opening)
    {
        // A new editor on each pass, each built after the previous one is gone.
        Editor editor (processor);
        editor.stopTimer();
        // The message is held from construction; no timer tick is needed.
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (editor.matrixStatusOverlay.text,
                   juce::String (juce::CharPointer_UTF8 ("Saved state not restored \xe2\x80\x94 Vastrin state: line 1: more than 60 <cell> in <state>; "
                                                         "it is kept in the project beside the current settings, which are saved as they are")));
        setAsHostDoes (processor, "detail", 0.7f);
        processor.toggleSlotMuted (0);   // as the editor's slot button does
        // With the timer stopped, one callback by hand lets the editor react to the host's and the
        // user's changes.
        editor.timerCallback();
        EXPECT_TRUE (says (editor, editor.matrixStatusOverlay.text));
    }
}

TEST_F (RefusedState, AHostThreadSavesWhileAutomationRunsAndTheUserChangesIt)
{
    Processor processor;
    restoreState (processor, refused);

    std::atomic<bool> done { false };
    // saves counts all saves, mutedSaves counts those with slot 1 muted and the refused bytes
    // carried, and otherSaves counts saves that failed to parse or lost the carried bytes.
    std::atomic<int> saves { 0 }, mutedSaves { 0 }, otherSaves { 0 };

    // The host's thread saves over and over; automation moves a parameter from another (as an audio thread does).
    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto xml = Processor::parseStateBlock (block.getData(), (int) block.getSize());
            // A save that fails to parse or carries other bytes is counted as a failure. The
            // test's result rests on this count staying at 0.
            if (xml == nullptr || carriedBy (block) != refused)
                ++otherSaves;
            else if (auto* slot = xml->getChildByName ("matrixState")->getChildByAttribute ("index", "1"); slot->getBoolAttribute ("muted"))
                ++mutedSaves;
            ++saves;
        }
    });
    std::thread automation ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            processor.parameters.getParameter ("mix")->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });

    // Twenty saves first, so the user's change lands while saves and automation are already
    // racing.
    while (saves.load() < 20)
        std::this_thread::yield();

    processor.toggleSlotMuted (1);   // the user's change, from the message thread

    // Waits until twenty saves show slot 1 muted, so the change must reach saves made under
    // contention.
    while (mutedSaves.load() < 20)
        std::this_thread::yield();

    // Both threads are stopped and joined before the counts are read.
    done = true;
    host.join();
    automation.join();

    EXPECT_EQ (otherSaves.load(), 0);
}
