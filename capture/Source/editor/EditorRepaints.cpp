// What the refresh repaints: each painted region of the main panel with what it draws from. A region repaints
// only when that changed since the tick before, so an idle window repaints nothing and an animation repaints its
// own area. Every value a painter reads for a region belongs in that region's state here.
#include "PluginEditor.h"
#include "EditorEnvironment.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    constexpr int numCells = Processor::maxMatrixRows * Processor::maxMatrixColumns;

    // Region numbers of the tracker.
    enum Region
    {
        headerDisplay,
        slotRowsAndMeter,
        selectedMeter,
        velocityStepper,
        roundRobinStepper,
        retriggerStepper,
        takeMatrix,
        nextTakeTarget,
        helpBubble,
        noAudioLine,
        firstSlotRow,
        firstCell = firstSlotRow + Editor::numSlots
    };

    void addSlotInfo (PaintState& state, const Processor::CaptureSlotInfo& info)
    {
        state.add (info.hasInput).add (info.active).add (info.stereo).add (info.isLead).add (info.solo).add (info.muted)
            .add (info.outputGainDb).add (info.name);
    }
}

void Editor::repaintChangedRegions()
{
    auto& p = captureProcessor;
    const auto bounds = getLocalBounds();
    const auto scaled = [this, bounds] (juce::Rectangle<int> logical) { return toScaled (logical).getIntersection (bounds); };
    const auto sel = juce::jlimit (0, numSlots - 1, selectedSlot);

    // The header display (paintHeaderDisplay): the selected slot's learn state and floor, the tick's copy of the
    // waveform in drawing order, and the learn, flash and hint animations.
    {
        PaintState state;
        state.add (sel).add (p.learnSamplesRemaining.load()).add (p.learnSlotMask.load()).add (p.learnTargetSlot.load())
            .add (p.pendingNoiseFloorLearnRequest.load()).add (p.currentSampleRate.load()).add (p.learnDurationSamples.load())
            .add (p.slotNoiseFloorDb[(size_t) sel].load()).add (p.slotNoiseFloorLearned[(size_t) sel].load())
            .add (learnOverlayAmount).add (learnOverlayContentAmount).add (noiseFloorFlash).add (learnHintFlash)
            .add (waveformLastIndex >= 0).add (waveformSlot).add (waveformValid).add (waveformShowsPreview);

        if (waveformLastIndex >= 0)
            for (int i = 0; i < Processor::displayRingLength; ++i)
                state.add (waveformPoints[(size_t) ((waveformLastIndex + 1 + i) % Processor::displayRingLength)]);

        repaints.update (headerDisplay, scaled (displayBounds), state);
    }

    // The slot rows (paintSlotRows): the selection's joined outline spans every row and the meter column, so the
    // selection and the row states it blends move all of it; a row's own content moves its row only.
    const auto hasTakes = p.hasRecordedSamples();
    std::array<Processor::CaptureSlotInfo, numSlots> infos;

    for (int i = 0; i < numSlots; ++i)
        infos[(size_t) i] = p.getCaptureSlotInfo (i);

    {
        PaintState state;
        state.add (sel);

        for (int i = 0; i < numSlots; ++i)
            state.add (slotSelectAmount[(size_t) i]).add (infos[(size_t) i].active);

        auto area = slotRowBounds[0];

        for (int i = 0; i < numSlots; ++i)
            area = area.getUnion (slotRowBounds[(size_t) i]).getUnion (slotMeterBounds[(size_t) i]);

        repaints.update (slotRowsAndMeter, scaled (area.expanded (3)), state);
    }

    for (int i = 0; i < numSlots; ++i)
    {
        PaintState state;
        addSlotInfo (state, infos[(size_t) i]);
        state.add (hasTakes).add (slotNameEditIndex == i);
        repaints.update (firstSlotRow + i, scaled (slotRowBounds[(size_t) i].expanded (2)), state);
    }

    {
        PaintState state;
        state.add (slotMeterDb[(size_t) sel]).add (slotPeakHoldDb[(size_t) sel]);
        repaints.update (selectedMeter, scaled (slotMeterBounds[(size_t) sel].expanded (1)), state);
    }

    // The steppers (paintSteppers).
    {
        const auto stepper = [&] (int region, juce::Rectangle<int> area, const juce::Slider& slider, bool hovered)
        {
            PaintState state;
            state.add ((int) slider.getValue()).add (hovered);
            repaints.update (region, scaled (area.expanded (2)), state);
        };

        stepper (velocityStepper, velocityStepperBounds, velocitySlider, velocityStepperHovered);
        stepper (roundRobinStepper, roundRobinStepperBounds, roundRobinSlider, roundRobinStepperHovered);
        stepper (retriggerStepper, retriggerStepperBounds, retriggerSlider, retriggerStepperHovered);
    }

    // The take matrix (paintTakeMatrix). What tints every cell, the red LISTEN frame and the slide between two
    // slots (drawn from the clock, so it repaints on every tick while it runs) move the whole matrix.
    const auto columns = p.matrixColumns.load();
    const auto rows = p.matrixRows.load();
    const auto armed = p.captureArmed.load();
    const auto prev = juce::jlimit (0, numSlots - 1, previousSelectedSlot);
    const auto sliding = slotSlideProgress < 1.0f && prev != sel;
    bool anyInput = false;

    for (const auto& info : infos)
        anyInput = anyInput || info.hasInput;

    {
        PaintState state;
        state.add (columns).add (rows).add (armed).add (anyInput).add (sel).add (prev).add (hasTakes)
            .add (infos[(size_t) sel].active).add (infos[(size_t) sel].outputGainDb)
            .add (infos[(size_t) prev].active).add (infos[(size_t) prev].outputGainDb).add (sliding);

        if (sliding)
            state.add (EditorEnvironment::current().getMillisecondCounterHiRes());

        repaints.update (takeMatrix, scaled (matrixBounds.expanded (3)), state);
    }

    // Each cell with its takes and its preview flash, whose glow reaches a few pixels past the cell.
    for (int row = 0; row < Processor::maxMatrixRows; ++row)
    {
        for (int column = 0; column < Processor::maxMatrixColumns; ++column)
        {
            const auto index = row * Processor::maxMatrixColumns + column;
            PaintState state;

            if (anyInput)
            {
                const auto selCell = p.getCellInfoForSlot (sel, column, row);
                const auto prevCell = p.getCellInfoForSlot (prev, column, row);
                state.add (selCell.hasSample).add (selCell.peak).add (prevCell.hasSample).add (prevCell.peak)
                    .add (cellFlash[(size_t) index]);
            }

            const auto cell = getCellBounds (matrixBounds, column, row).getSmallestIntegerContainer();
            repaints.update (firstCell + index, scaled (cell.expanded (6)), state);
        }
    }

    // The pulsing target follows the clock while it shows: its cell and the reach of its glow at the full pulse.
    {
        PaintState state;
        juce::Rectangle<int> area;
        const auto shown = captureReady && armed && anyInput && infos[(size_t) sel].active && nextCaptureColumn >= 0
                           && nextCaptureColumn < columns && nextCaptureRow >= 0 && nextCaptureRow < rows;

        if (shown)
        {
            const auto target = getCellBounds (matrixBounds, nextCaptureColumn, nextCaptureRow);
            const auto unit = juce::jmax (1.5f, target.getHeight() * 0.073f);
            area = target.expanded (2.6f * unit + 18.0f + 3.0f).getSmallestIntegerContainer();
            state.add (EditorEnvironment::current().getMillisecondCounterHiRes());
        }

        repaints.update (nextTakeTarget, scaled (area), state);
    }

    // The footer's NO AUDIO line (paintNoAudioLine).
    {
        PaintState state;

        for (const auto& name : silentDeviceSaid)
            state.add (name);

        repaints.update (noAudioLine, scaled (noAudioLineBounds.expanded (2)), state);
    }

    // The help bubble (paintOverChildren) follows the mouse.
    {
        PaintState state;
        juce::Rectangle<int> area;

        if (helpModeEnabled && helpHintText.isNotEmpty())
        {
            area = getHelpBubbleBounds().expanded (2);
            state.add (helpHintText);
        }

        repaints.update (helpBubble, scaled (area), state);
    }
}
