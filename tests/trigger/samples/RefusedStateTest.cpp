#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "EditorRig.h"
#include "ProcessorRunner.h"
#include "StateTestSupport.h"
#include "XmlWriter.h"

#include <atomic>
#include <functional>
#include <thread>

// A project state the plug-in could not restore stays the host's, byte for byte, until the user changes that
// instance in its own window or the host restores another state into it.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using statetest::saveState;
    using statetest::restoreState;
    using Editor = NewProjectAudioProcessorEditor;
    using editorrig::EditorRig;

    // Past the bounds (more cells in a matrix than it holds), saved at 150 %.
    juce::MemoryBlock refusedBlock()
    {
        juce::XmlElement root ("PARAMETERS");
        root.setAttribute ("uiScalePreset", 1);
        auto* state = root.createNewChildElement ("matrixState")->createNewChildElement ("slot")->createNewChildElement ("state");
        for (int i = 0; i < 61; ++i)
            state->createNewChildElement ("cell")->setAttribute ("col", i % 12);
        juce::MemoryBlock block;
        xmlwriter::toBinaryState (root, block);
        return block;
    }

    // As JUCE's VST3, LV2 and AU wrappers pass automation on: the value set and announced, no gesture.
    void setAsHostDoes (Processor& processor, const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    // A state another instance saved, at `preset`.
    juce::MemoryBlock stateAtScale (int preset)
    {
        Processor other;
        const auto saved = saveState (other);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        xml->setAttribute ("uiScalePreset", preset);
        juce::MemoryBlock block;
        xmlwriter::toBinaryState (*xml, block);
        return block;
    }

    void processAudio (Processor& processor, double rate)
    {
        ProcessorRunner::prepare (processor, rate, 256);
        juce::AudioBuffer<float> input (2, 4096);
        juce::Random random (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channel, i, (random.nextFloat() - 0.5f) * ((i % 1024) < 64 ? 1.6f : 0.02f));
        ProcessorRunner::processInBlocks (processor, input, { 256, 100, 512 });
    }

    juce::File writeHit (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.6f, 0.01f, 3), 48000.0));
        return file;
    }

    bool says (const Editor& editor, const juce::String& text)
    {
        const auto& overlay = editor.matrixStatusOverlay;
        return overlay.heldTexts.contains (text) || (overlay.visible && overlay.text == text);
    }

    class RefusedState : public ::testing::Test
    {
    protected:
        void SetUp() override { Processor::getSharedUiScalePresetIndex().store (0); }

        fixtures::ScopedTempHome home;
        fixtures::TempFolder samples;
        const juce::MemoryBlock refused = refusedBlock();
    };
}

TEST_F (RefusedState, EverythingThatIsNoChangeOfTheUsersToThatInstanceHandsBackTheHostsBytes)
{
    struct Event
    {
        const char* name;
        std::function<void (Processor&)> happen;
    };

    const Event events[] {
        { "nothing", [] (Processor&) {} },
        { "automation sets a parameter", [] (Processor& p) { setAsHostDoes (p, "mix", 0.25f); } },
        { "automation on every parameter", [] (Processor& p)
          {
              for (auto* parameter : p.getParameters())
                  parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.1f : 0.9f);
          } },
        { "the host sets a parameter to its own value", [] (Processor& p)
          {
              auto* detail = p.parameters.getParameter ("detail");
              detail->setValueNotifyingHost (detail->getValue());
          } },
        { "audio processed", [] (Processor& p) { processAudio (p, 48000.0); } },
        { "re-prepared at another rate, automation during audio", [] (Processor& p)
          {
              processAudio (p, 48000.0);
              setAsHostDoes (p, "output", 0.3f);
              processAudio (p, 44100.0);
          } },
        { "another instance restored at another scale", [] (Processor&)
          {
              Processor other;
              restoreState (other, stateAtScale (2));
              ASSERT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
          } },
        { "another program rewrote the shared scale, then a new instance", [this] (Processor&)
          {
              const auto file = home.get().getChildFile (".config/VELMORA_DSP/Vastrin/ui_settings.properties");
              file.getParentDirectory().createDirectory();
              juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
              settings.setValue ("uiScalePreset", 2);
              ASSERT_TRUE (settings.save());
              Processor newOne;
              ASSERT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
          } },
        { "another instance edited, renamed, linked and a favourite marked", [this] (Processor& p)
          {
              Processor other;
              ASSERT_TRUE (other.loadSampleSetIntoActiveSlot ({ writeHit (samples / "other.wav") }, nullptr, samples.get().getFullPathName()));
              other.toggleSlotMuted (0);
              other.setInstanceLinkName ("Overheads");
              other.setSelectedInstanceLinkIds ({ p.instanceLinkId.load() });
              other.toggleSampleBrowserFavoriteFolder (samples.get());
              auto* mix = other.parameters.getParameter ("mix");
              mix->beginChangeGesture();
              mix->setValueNotifyingHost (0.1f);
              mix->endChangeGesture();
          } },
        { "its window opened, ticked, its scale chosen, and closed", [] (Processor& p)
          {
              FakeEditorEnvironment environment;
              Editor editor (p);
              editor.stopTimer();
              for (int i = 0; i < 5; ++i)
                  editor.timerCallback();
              editor.chooseUiScalePreset (2);
              editor.timerCallback();
          } },
    };

    for (const auto& event : events)
    {
        SCOPED_TRACE (event.name);
        Processor::getSharedUiScalePresetIndex().store (0);
        Processor processor;
        restoreState (processor, refused);
        ASSERT_TRUE (processor.getRefusedStateReason().contains ("more than 60 <cell> in <state>")) << processor.getRefusedStateReason();

        event.happen (processor);

        EXPECT_EQ (saveState (processor), refused);
        EXPECT_EQ (saveState (processor), refused);
        EXPECT_FALSE (processor.getRefusedStateReason().isEmpty());
    }
}

TEST_F (RefusedState, AChangeInItsWindowOrAnotherStateFromTheHostReplacesIt)
{
    const auto kick = writeHit (samples / "kick.wav");

    struct Change
    {
        const char* name;
        std::function<void (EditorRig&)> make;
    };

    const Change changes[] {
        { "a knob turned", [] (EditorRig& rig)
          {
              auto& knob = rig.editor->mixKnob;
              const auto centre = knob.getLocalBounds().getCentre().toFloat();
              editortest::mouseDown (knob, centre);
              editortest::mouseDrag (knob, centre, centre.translated (0.0f, 40.0f));
              editortest::Press release;
              release.downPosition = centre;
              editortest::mouseUp (knob, centre.translated (0.0f, 40.0f), release);
          } },
        { "PHASE clicked", [] (EditorRig& rig) { EditorRig::clickButton (rig.editor->phaseButton); } },
        { "a sample dropped on the matrix", [&kick] (EditorRig& rig)
          {
              const auto at = rig.editor->matrixBounds.getCentre();
              rig.editor->fileDragEnter ({ kick.getFullPathName() }, at.x, at.y);
              rig.editor->filesDropped ({ kick.getFullPathName() }, at.x, at.y);
          } },
        { "the matrix mode switched", [] (EditorRig& rig) { rig.editor->handleMatrixModeClicked(); } },
        { "a slot muted", [] (EditorRig& rig)
          {
              rig.editor->handleMatrixSlotClicked (2);
              rig.editor->handleMatrixSlotClicked (2);
          } },
        { "the instance renamed", [] (EditorRig& rig)
          {
              rig.editor->beginInstanceNameEdit();
              rig.editor->instanceNameEditor.setText ("Snare top");
              rig.editor->commitInstanceNameEdit();
          } },
        { "the host restores another state", [] (EditorRig& rig)
          {
              Processor other;
              restoreState (rig.processor, saveState (other));
          } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        EditorRig rig;
        restoreState (rig.processor, refused);
        rig.tick();
        const auto message = Editor::formatRefusedStateMessage (rig.processor.getRefusedStateReason());
        ASSERT_TRUE (says (*rig.editor, message));

        // Opening the window, and a click that changes nothing (a slot chosen), leave it held.
        rig.editor->handleMatrixSlotClicked (1);
        rig.tick (400);
        ASSERT_EQ (saveState (rig.processor), refused);

        change.make (rig);
        const auto own = saveState (rig.processor);
        EXPECT_NE (own, refused);
        EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize()) != nullptr);
        EXPECT_TRUE (rig.processor.getRefusedStateReason().isEmpty());
        EXPECT_EQ (saveState (rig.processor), own);

        // The message is no longer true: gone at the next tick, and an editor opened now says nothing.
        rig.tick();
        EXPECT_FALSE (says (*rig.editor, message));
        Editor later (rig.processor);
        later.stopTimer();
        EXPECT_FALSE (says (later, message));
    }
}

TEST_F (RefusedState, AnEditorOpenedLaterShowsTheHeldMessageWhichSaysHowItIsReplaced)
{
    FakeEditorEnvironment environment;
    Processor processor;
    restoreState (processor, refused);

    // Opened and closed before: the next one says it all the same, until a change in it.
    for (int opening = 0; opening < 2; ++opening)
    {
        Editor editor (processor);
        editor.stopTimer();
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (editor.matrixStatusOverlay.text,
                   juce::String (juce::CharPointer_UTF8 ("Saved state not restored \xe2\x80\x94 Vastrin state: line 1: more than 60 <cell> in <state>; "
                                                         "the host keeps it until a change in this window replaces it")));
    }

    // Automation while no window is open changes nothing of that.
    setAsHostDoes (processor, "detail", 0.7f);
    {
        Editor editor (processor);
        editor.stopTimer();
        EXPECT_TRUE (editor.matrixStatusOverlay.held);
        EXPECT_EQ (saveState (processor), refused);
    }

    // Given up, it goes; a held message waiting behind it stays and follows.
    {
        Editor editor (processor);
        editor.stopTimer();
        const auto message = editor.matrixStatusOverlay.text;
        editor.showHeldSampleStatusOverlay (Editor::SampleStatusOverlayTarget::matrix, "Another held message");
        ASSERT_EQ (editor.matrixStatusOverlay.heldTexts, (juce::StringArray { message, juce::String ("Another held message") }));

        processor.toggleSlotMuted (0);   // as the editor's slot button does
        editor.timerCallback();
        EXPECT_FALSE (says (editor, message));
        EXPECT_EQ (editor.matrixStatusOverlay.heldTexts, (juce::StringArray { juce::String ("Another held message") }));
    }
}

TEST_F (RefusedState, AHostThreadSavesWhileAutomationRunsAndTheUserChangesIt)
{
    Processor processor;
    restoreState (processor, refused);

    std::atomic<bool> done { false };
    std::atomic<int> refusedSaves { 0 }, ownSaves { 0 }, otherSaves { 0 };

    // The host's thread saves over and over; automation moves a parameter from another (as an audio thread does).
    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            if (block == refused)
                ++refusedSaves;
            else if (Processor::parseStateBlock (block.getData(), (int) block.getSize()) != nullptr)
                ++ownSaves;
            else
                ++otherSaves;
        }
    });
    std::thread automation ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            processor.parameters.getParameter ("mix")->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });

    while (refusedSaves.load() < 20)
        std::this_thread::yield();

    processor.toggleSlotMuted (1);   // the user's change, from the message thread

    const auto ownBefore = ownSaves.load();
    while (ownSaves.load() < ownBefore + 20)
        std::this_thread::yield();

    done = true;
    host.join();
    automation.join();

    EXPECT_EQ (otherSaves.load(), 0);
    EXPECT_NE (saveState (processor), refused);
    EXPECT_TRUE (processor.getRefusedStateReason().isEmpty());
}
