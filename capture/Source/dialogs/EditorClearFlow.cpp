// The clear flow of the capture editor: the question, CLEAR ALL, CURRENT SLOT and CANCEL.
#include "PluginEditor.h"

using Editor = VelmoraautosamplerAudioProcessorEditor;
using Processor = VelmoraautosamplerAudioProcessor;

namespace
{
    bool holdsNoSlot (const Processor::CapturedSample& take)
    {
        for (const auto count : take.channelCount)
            if (count > 0)
                return false;

        return true;
    }

    bool marksSlotAbsent (const Processor::CapturedSample& take, size_t slot)
    {
        return take.channelStart[slot] == -1 && take.channelCount[slot] == 0 && take.slotPeak[slot] == 0.0f
               && take.slotRms[slot] == 0.0f;
    }

    // What CURRENT SLOT leaves of one take: the take itself when the slot is already absent from it, a copy with
    // the slot's channels silenced and the slot marked absent, or nothing when no slot is left in it. The copy
    // keeps the channel layout and the take's own levels, so the loudness order stays as captured.
    Processor::TakePtr withoutSlot (const Processor::TakePtr& take, int slotIndex)
    {
        const auto slot = (size_t) slotIndex;

        if (marksSlotAbsent (*take, slot))
            return holdsNoSlot (*take) ? nullptr : take;

        auto copy = std::make_shared<Processor::CapturedSample> (*take);
        const auto start = copy->channelStart[slot];
        const auto count = copy->channelCount[slot];

        for (int channel = juce::jmax (0, start); count > 0 && channel < start + count; ++channel)
            if (channel < copy->audio.getNumChannels())
                copy->audio.clear (channel, 0, copy->audio.getNumSamples());

        copy->channelStart[slot] = -1;
        copy->channelCount[slot] = 0;
        copy->slotPeak[slot] = 0.0f;
        copy->slotRms[slot] = 0.0f;

        return holdsNoSlot (*copy) ? nullptr : Processor::TakePtr (std::move (copy));
    }
}

void Editor::handleClearClicked()
{
    showClearDialog();
}

void Editor::showClearDialog()
{
    if (clearDialog != nullptr)
    {
        clearDialog->toFront (true);
        return;
    }

    auto clearAll = makeDialogAction (&Editor::clearDialog, "CLEARED",
                                      [] (Editor& editor) { editor.captureProcessor.clearSamples(); });
    auto currentSlot = makeDialogAction (&Editor::clearDialog, "SLOT CLEARED",
                                         [] (Editor& editor) { editor.clearSelectedSlotSamples(); });
    auto cancel = makeDialogAction (&Editor::clearDialog);

    showChoiceDialog (clearDialog,
                      std::make_unique<ChoiceDialogComponent> ("CLEAR SAMPLES",
                                                               "This will permanently remove recorded samples.",
                                                               "CLEAR ALL", "CURRENT SLOT", std::move (clearAll),
                                                               std::move (currentSlot), "CANCEL", std::move (cancel)));
}

void Editor::clearSelectedSlotSamples()
{
    const auto slot = selectedSlot;

    if (slot < 0 || slot >= numSlots)
        return;

    auto& p = captureProcessor;

    // Stored takes are shared and never written, and the audio thread needs samplesLock to store a take: the
    // copies without the slot are made outside the lock, which covers only putting them in place. `seen` keeps
    // every earlier take alive until after the lock, so nothing is allocated or freed under it. The audio thread
    // only appends takes, so what it stored between the two visits is prepared on a further round.
    std::vector<Processor::TakePtr> seen, kept;
    seen.reserve ((size_t) Processor::maxStoredTakes);
    kept.reserve ((size_t) Processor::maxStoredTakes);

    int filledCells = 0;
    bool anythingLeft = false;
    int columns = 1, rows = 1;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (p.samplesLock);

            for (auto i = seen.size(); i < p.capturedSamples.size(); ++i)
                seen.push_back (p.capturedSamples[i]);
        }

        for (auto i = kept.size(); i < seen.size(); ++i)
            kept.push_back (withoutSlot (seen[i], slot));

        const std::lock_guard<std::mutex> lock (p.samplesLock);
        auto& takes = p.capturedSamples;

        if (takes.size() != seen.size())
            continue;

        // The remaining takes keep their relative order.
        size_t remaining = 0;

        for (auto& take : kept)
            if (take != nullptr)
                takes[remaining++] = std::move (take);

        takes.resize (remaining);
        p.rebuildMatrixLocked();

        // Every one of the 60 cells counts, whatever the current matrix size.
        filledCells = p.countFilledCellsLocked();
        anythingLeft = ! takes.empty() || filledCells > 0;
        columns = p.matrixColumns.load();
        rows = p.matrixRows.load();
        break;
    }

    // Only after samplesLock: the two locks are never held together.
    p.stopPreview();

    if (! anythingLeft)
        p.hasUnexportedSamples.store (false);

    p.matrixFull.store (filledCells >= columns * rows);
    // A capture in progress is abandoned.
    p.resetDetectorState();

    seen.clear();
    // The audio thread stores takes only into spare storage: refill what the erased takes freed.
    p.replenishTakeStorage();
}
