#include "AudioFixtures.h"
#include "CaptureTestSupport.h"
#include "EditorTestSupport.h"
#include "FakeEditorEnvironment.h"
#include "PluginEditor.h"

using namespace capturetest;
using Editor = VelmoraautosamplerAudioProcessorEditor;

namespace
{
    // An editor whose window keeps its picture between paints: every tick paints only the areas it asked for.
    struct ScreenRig
    {
        explicit ScreenRig (int preset)
        {
            processor.uiScalePreset = preset;
            processor.setCaptureSlotInput (2, 2, false);
            editor = std::make_unique<Editor> (processor);
            screen = std::make_unique<editortest::IncrementalScreen> (*editor);
        }

        // One 16 ms tick and the paint of what it asked for; the areas.
        std::vector<juce::Rectangle<int>> tick()
        {
            environment.advanceMs (16.0);
            editor->timerCallback();
            return screen->paintAskedAreas();
        }

        // `ticks` ticks, each frame compared with a whole paint of the same state; `beforeTick` changes the state.
        void expectFramesEqualWholePaints (const char* what, int ticks, const std::function<void (int)>& beforeTick = {})
        {
            for (int i = 0; i < ticks; ++i)
            {
                if (beforeTick)
                    beforeTick (i);

                tick();
                ASSERT_EQ (screen->countDifferencesFromWholePaint(), 0) << what << ", tick " << i;
            }
        }

        juce::Point<float> logical (float x, float y) const
        {
            return juce::Point<float> (x, y) * Editor::scaleForPreset (processor.uiScalePreset);
        }

        fixtures::ScopedTempHome home;
        FakeEditorEnvironment environment;
        Processor processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<editortest::IncrementalScreen> screen;
    };

    // The waveform ring as the audio thread leaves it after `step` blocks of a decaying hit.
    void writeWaveform (Processor& processor, int step)
    {
        for (int i = 0; i < Processor::displayRingLength; ++i)
            processor.displayRing[(size_t) i].store (0.6f * std::exp (-0.05f * (float) ((i + 3 * step) % 60)));

        processor.displayRingLastIndex.store ((3 * step) % Processor::displayRingLength);
        processor.displayRingValid.store (true);
    }

    int areaOf (const std::vector<juce::Rectangle<int>>& areas)
    {
        int total = 0;
        for (const auto& area : areas)
            total += area.getWidth() * area.getHeight();
        return total;
    }
}

// Every frame the window shows, painted only where the tick asked, equals a whole repaint of the same state:
// at rest, listening with hits, previews, fades, a slot change, help hints and under a dialog, at 100 % and 200 %.
TEST (CaptureEditorRepaints, EveryFrameEqualsAWholeRepaint)
{
    for (const auto preset : { 0, 2 })
    {
        SCOPED_TRACE (preset == 0 ? "100 %" : "200 %");
        ScreenRig rig (preset);
        auto& editor = *rig.editor;
        auto& processor = rig.processor;

        rig.expectFramesEqualWholePaints ("idle", 5);

        // Listening: learned floors, a free cell with the pulsing target, meters and the waveform moving, takes
        // arriving in the matrix.
        processor.slotNoiseFloorLearned[0].store (true);
        processor.slotNoiseFloorLearned[2].store (true);
        processor.slotNoiseFloorDb[0].store (-71.4f);
        arm (processor);
        rig.expectFramesEqualWholePaints ("listening with hits", 40, [&] (int i)
        {
            writeWaveform (processor, i);
            processor.slotPeakLevels[0].store (i % 8 == 0 ? 0.7f : 0.0f);

            if (i % 10 == 5)
                addTake (processor, 0.2f + 0.05f * (float) i, 0.05f, i, { 1, 0, 2, 0, 0 });
        });

        // Previews flash their cells, and the flashes fade.
        processor.captureArmed.store (false);
        rig.expectFramesEqualWholePaints ("previews", 40, [&] (int i)
        {
            if (i % 13 == 0)
                editor.cellFlash[(size_t) (i % 4)] = 1.0f;
        });

        // Fades: the learn panel in the display, the learn hint, the About overlay in and out.
        processor.pendingNoiseFloorLearnRequest.store (0);
        rig.expectFramesEqualWholePaints ("learn panel", 25);
        processor.pendingNoiseFloorLearnRequest.store (-1);
        editor.learnHintFlash = 1.0f;
        rig.expectFramesEqualWholePaints ("learn panel closing", 30);

        editor.openAboutOverlay();
        rig.expectFramesEqualWholePaints ("About opening", 20);
        editor.aboutOverlayOpen = false;
        rig.expectFramesEqualWholePaints ("About closing", 20);

        // The selection slides to the stereo slot and the matrix follows it cell by cell.
        editor.selectCaptureSlot (2);
        rig.expectFramesEqualWholePaints ("slot change", 40);

        // Help hints follow the mouse; the steppers light under it.
        editor.helpButton.setToggleState (true, juce::sendNotification);
        rig.expectFramesEqualWholePaints ("help hints", 12, [&] (int i)
        {
            rig.environment.moveMouseTo (editor, rig.logical (40.0f + 30.0f * (float) i, 100.0f + 12.0f * (float) i));
            editor.updateManualControlHover (rig.environment.mouseScreenPosition / Editor::scaleForPreset (preset));
        });
        editor.helpButton.setToggleState (false, juce::sendNotification);
        rig.expectFramesEqualWholePaints ("help off", 3);

        // A dialog over the panel while the meters keep moving under it.
        editor.clearButton.onClick();
        ASSERT_NE (editor.clearDialog, nullptr);
        rig.expectFramesEqualWholePaints ("under the clear dialog", 20, [&] (int i)
        {
            writeWaveform (processor, i);
            processor.slotPeakLevels[2].store (i % 5 == 0 ? 1.2f : 0.0f);
        });
    }
}

// At rest nothing is repainted; an animation repaints its own area only.
TEST (CaptureEditorRepaints, AnIdleWindowRepaintsNothingAndAnimationsOnlyTheirArea)
{
    ScreenRig rig (0);
    auto& editor = *rig.editor;
    auto& processor = rig.processor;

    for (int i = 0; i < 5; ++i)
        rig.tick();

    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE (rig.tick().empty()) << "idle tick " << i;

    // A flash fading in one cell repaints around that cell.
    addTake (processor, 0.3f, 0.05f, 0);
    rig.tick();
    editor.cellFlash[0] = 1.0f;
    const auto cell = editor.toScaled (editor.getCellBounds (editor.matrixBounds, 0, 0).getSmallestIntegerContainer());

    for (int i = 0; i < 10; ++i)
    {
        const auto areas = rig.tick();
        ASSERT_FALSE (areas.empty());

        for (const auto& area : areas)
            EXPECT_TRUE (cell.expanded (8).contains (area)) << area.toString();
    }

    // The pulsing target repaints its cell's neighbourhood on every tick, far less than the matrix.
    processor.slotNoiseFloorLearned[0].store (true);
    processor.slotNoiseFloorLearned[2].store (true);
    arm (processor);
    rig.tick();
    rig.tick();
    ASSERT_TRUE (editor.captureReady);

    for (int i = 0; i < 10; ++i)
    {
        const auto areas = rig.tick();
        ASSERT_FALSE (areas.empty());
        EXPECT_LT (areaOf (areas), editor.toScaled (editor.matrixBounds).getWidth() * editor.toScaled (editor.matrixBounds).getHeight() / 3);
    }
}

// The comparison has teeth: a repaint that never happens leaves the old picture, and the check sees it.
TEST (CaptureEditorRepaints, AMissedRepaintShowsAsADifference)
{
    ScreenRig rig (0);
    auto& processor = rig.processor;
    rig.tick();

    addTake (processor, 0.3f, 0.05f, 0);
    rig.editor->timerCallback();
    rig.screen->forgetAskedAreas();
    EXPECT_GT (rig.screen->countDifferencesFromWholePaint(), 0);
}
