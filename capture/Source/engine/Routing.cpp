/*
 * Holds the capture slot setup: which device input each slot reads, whether it is stereo or
 * enabled, and which slot leads. Setters on the message thread store into per-slot atomics. For a
 * changed slot they then reset its noise floor, recompute the effective lead, reset the detector
 * and replenish take storage. computeRoutingLayout packs the active slots into consecutive
 * channels. Slot names keep a short history stamped with slotNameGeneration under samplesLock, so
 * a name can be read as it was at an earlier generation. The rest sets the matrix size, the
 * standalone input channel map and the default preset state.
 */
#include "PluginProcessor.h"

using Processor = VelmoraautosamplerAudioProcessor;

//==============================================================================
Processor::CaptureSlotName& Processor::CaptureSlotName::operator= (const juce::String& newName)
{
    // Assigning the same name bumps no generation and records nothing.
    if (newName == value)
        return *this;

    // Without an owner there is no generation counter, so the name changes with no history entry.
    if (owner == nullptr)
    {
        value = newName;
        return *this;
    }

    juce::String dropped;   // released after the lock, on this thread

    {
        const std::lock_guard<std::mutex> lock (owner->samplesLock);
        // The generation is bumped under samplesLock, the same lock that guards capturedSamples.
        const auto generation = owner->slotNameGeneration.load (std::memory_order_relaxed) + 1;
        owner->slotNameGeneration.store (generation, std::memory_order_relaxed);

        // The oldest entry's string is moved out so it is destroyed after the lock. The entries
        // then shift down one place, freeing index 0.
        dropped = std::move (history.back().previous);

        for (auto i = history.size() - 1; i > 0; --i)
            history[i] = std::move (history[i - 1]);

        // Index 0 is the newest entry: it holds the name that was current before this generation.
        history[0].generation = generation;
        history[0].previous = value;
        // historySize grows up to the array length; after that, the oldest entry falls off.
        historySize = juce::jmin (historySize + 1, (int) history.size());
        value = newName;
    }

    return *this;
}

juce::String Processor::CaptureSlotName::valueAtGeneration (std::uint32_t generation) const
{
    const juce::String* result = &value;

    // Walks from newest to oldest. With value C, history[0] = (7, B) and history[1] = (4, A):
    // generation 7 or later gives C, 4 to 6 gives B, and below 4 gives A. If the history runs out,
    // the oldest kept name is returned.
    for (int i = 0; i < historySize; ++i)
    {
        if (history[(size_t) i].generation <= generation)
            break;

        result = &history[(size_t) i].previous;
    }

    return *result;
}

//==============================================================================
bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.inputBuses.isEmpty() ? 0 : layouts.inputBuses.getReference (0).size();
    const auto outputs = layouts.outputBuses.isEmpty() ? 0 : layouts.outputBuses.getReference (0).size();
    // Only the first bus in each direction is checked: it needs 1 to maxDeviceInputs input
    // channels and at most two outputs.
    return inputs >= 1 && inputs <= maxDeviceInputs && outputs >= 0 && outputs <= 2;
}

bool Processor::isCaptureSlotActive (int slot) const
{
    if (slot < 0 || slot >= numCaptureSlots)
        return false;

    const auto& state = captureSlots[(size_t) slot];
    // A slot is active only when it has an input and is enabled.
    return state.input.load (std::memory_order_relaxed) >= 0 && state.enabled.load (std::memory_order_relaxed);
}

int Processor::processedChannelForDeviceInput (int deviceChannel, int inputChannels) const noexcept
{
    if (deviceChannel < 0 || deviceChannel >= maxDeviceInputs)
        return -1;

    const auto mapped = inputChannelMap[(size_t) deviceChannel].load (std::memory_order_relaxed);
    // Returns -1 for a device channel that is out of range or unmapped, or that maps past
    // inputChannels.
    return (mapped >= 0 && mapped < inputChannels) ? mapped : -1;
}

void Processor::updateEffectiveLeadSlot()
{
    const auto requested = juce::jlimit (0, numCaptureSlots - 1, requestedLeadSlot);

    // Starting at the requested slot, the first active slot in wrap-around order becomes the lead.
    // For example, a request for 2 with only slot 0 active gives 0.
    for (int offset = 0; offset < numCaptureSlots; ++offset)
    {
        const auto slot = (requested + offset) % numCaptureSlots;

        if (isCaptureSlotActive (slot))
        {
            effectiveLeadSlot.store (slot);
            return;
        }
    }

    // With no active slot, the requested slot is kept as lead.
    effectiveLeadSlot.store (requested);
}

Processor::CaptureRouting Processor::computeRoutingLayout() const
{
    CaptureRouting routing;
    const auto lead = effectiveLeadSlot.load (std::memory_order_relaxed);
    int offset = 0;

    // Channels are packed in slot order: with slot 0 stereo and slot 2 mono active, the starts are
    // 0 and 2, and there are 3 channels in total.
    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        const auto& state = captureSlots[(size_t) slot];
        const auto input = state.input.load (std::memory_order_relaxed);

        if (input < 0 || ! state.enabled.load (std::memory_order_relaxed))
            continue;

        const auto count = state.stereo.load (std::memory_order_relaxed) ? 2 : 1;
        routing.channelStart[(size_t) slot] = offset;
        routing.channelCount[(size_t) slot] = count;

        if (slot == lead)
        {
            routing.leadChannelStart = offset;
            routing.leadChannelCount = count;
            routing.leadSlot = slot;
        }

        offset += count;
    }

    routing.totalChannels = offset;

    if (offset == 0)
        return routing;

    // A lead that is not among the routed slots has no start of its own, so the first routed slot
    // takes over as lead.
    if (lead >= 0 && lead < numCaptureSlots && routing.channelStart[(size_t) lead] >= 0)
        return routing;

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        if (routing.channelStart[(size_t) slot] >= 0)
        {
            routing.leadSlot = slot;
            routing.leadChannelStart = routing.channelStart[(size_t) slot];
            routing.leadChannelCount = routing.channelCount[(size_t) slot];
            break;
        }
    }

    return routing;
}

Processor::CaptureRouting Processor::getCaptureRoutingSnapshot() const
{
    // The layout comes from atomics without a lock; only the names are added here.
    auto routing = computeRoutingLayout();

    for (int slot = 0; slot < numCaptureSlots; ++slot)
        routing.slotName[(size_t) slot] = captureSlots[(size_t) slot].name.get();

    return routing;
}

Processor::CaptureSlotInfo Processor::getCaptureSlotInfo (int slot) const
{
    CaptureSlotInfo info;

    if (slot < 0 || slot >= numCaptureSlots)
        return info;

    const auto& state = captureSlots[(size_t) slot];
    info.input = state.input.load();
    info.hasInput = info.input >= 0;
    info.enabled = state.enabled.load();
    info.active = info.hasInput && info.enabled;
    info.stereo = state.stereo.load();
    info.isLead = slot == effectiveLeadSlot.load();
    info.solo = state.solo.load();
    info.muted = state.muted.load();
    info.gainDb = state.gainDb.load();
    info.outputGainDb = state.outputGainDb.load();
    info.name = state.name.get();

    const auto peak = slotPeakLevels[(size_t) slot].load();
    // Peak as dB with a floor of -100: 0.5 gives about -6.0 dB, and 0 or tiny values give -100.
    info.peakDb = peak > 1.0e-9f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return info;
}

void Processor::setLeadCaptureSlot (int slot)
{
    {
        const std::lock_guard<std::mutex> lock (samplesLock);

        // The lead cannot change once takes exist.
        if (! capturedSamples.empty())
            return;
    }

    // Out-of-range slots fall back to slot 0.
    requestedLeadSlot = (slot >= 0 && slot < numCaptureSlots) ? slot : 0;
    updateEffectiveLeadSlot();
}

void Processor::setCaptureSlotInput (int slot, int input, bool stereo)
{
    if (slot < 0 || slot >= numCaptureSlots)
        return;

    if (input < 0 && slot == effectiveLeadSlot.load())
    {
        // The lead of existing takes cannot lose its input.
        const std::lock_guard<std::mutex> lock (samplesLock);

        if (! capturedSamples.empty())
            return;
    }

    auto& state = captureSlots[(size_t) slot];
    const auto previousInput = state.input.load();
    const auto previousStereo = state.stereo.load();
    const auto previousEnabled = state.enabled.load();

    // A negative input clears and disables the slot; a larger input is clamped to the last device
    // channel.
    auto newInput = input < 0 ? -1 : juce::jmin (input, maxDeviceInputs - 1);
    const auto newEnabled = newInput >= 0;
    const auto newStereo = newInput >= 0 && stereo;

    // A stereo pair must lie within channels 0..15.
    if (newStereo && newInput == maxDeviceInputs - 1)
        newInput = maxDeviceInputs - 2;

    state.input.store (newInput);
    state.enabled.store (newEnabled);
    state.stereo.store (newStereo);

    // Any change of input, width or enabled state makes the slot's floor unlearned. If the slot is
    // part of a running learn, the whole learn is cancelled.
    if (newInput != previousInput || newStereo != previousStereo || newEnabled != previousEnabled)
    {
        storeNoiseFloor (slot, -80.0f, false);

        if ((learnSlotMask.load() & (1 << slot)) != 0)
            invalidateLearnedNoiseFloors();
    }

    // The lead is recomputed against the new slot state before the detector and take storage are
    // reset.
    updateEffectiveLeadSlot();
    resetDetectorState();
    replenishTakeStorage();
}

void Processor::toggleCaptureSlotEnabled (int slot)
{
    if (slot < 0 || slot >= numCaptureSlots)
        return;

    auto& state = captureSlots[(size_t) slot];

    if (state.input.load() < 0)
        return;

    // Toggling resets the slot's floor, whether the slot turns on or off.
    state.enabled.store (! state.enabled.load());
    storeNoiseFloor (slot, -80.0f, false);

    updateEffectiveLeadSlot();
    resetDetectorState();
    replenishTakeStorage();
}

void Processor::relayMatrixAfterDimensionChange()
{
    bool full = false;

    {
        const std::lock_guard<std::mutex> lock (samplesLock);
        rebuildMatrixLocked();
        // Full means filled cells reach columns × rows. Shrinking the matrix below the number of
        // placed takes therefore also marks it full and disarms capture.
        full = countFilledCellsLocked() >= matrixColumns.load() * matrixRows.load();
        matrixFull.store (full);
    }

    if (full)
        captureArmed.store (false);
}

void Processor::setMatrixDimensions (int columns, int rows)
{
    // Both sizes are clamped to at least 1 and at most the matrix maximums.
    matrixColumns.store (juce::jlimit (1, maxMatrixColumns, columns));
    matrixRows.store (juce::jlimit (1, maxMatrixRows, rows));
    relayMatrixAfterDimensionChange();
}

void Processor::setStandaloneInputChannelMap (const juce::BigInteger& activeInputs)
{
    bool changed = false;
    int below = 0;

    for (int channel = 0; channel < maxDeviceInputs; ++channel)
    {
        // Active device channels get consecutive buffer indices: with inputs 0, 3 and 4 active,
        // they map to 0, 1 and 2, and every other input maps to -1.
        const auto entry = activeInputs[channel] ? below++ : -1;

        // exchange stores the entry and returns the old one in a single step, so a change is
        // detected without a separate read.
        if (inputChannelMap[(size_t) channel].exchange (entry) != entry)
            changed = true;
    }

    // The learned floors belong to the old channel layout.
    if (changed)
        invalidateLearnedNoiseFloors();
}

void Processor::setDefaultSlots()
{
    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        auto& state = captureSlots[(size_t) slot];
        state.enabled.store (true);
        state.solo.store (false);
        state.muted.store (false);
        state.stereo.store (false);
        state.input.store (slot == 0 ? 0 : -1);
        state.gainDb.store (0.0f);
        state.outputGainDb.store (0.0f);
        state.name = defaultCaptureSlotName (slot);
    }
}

void Processor::resetToDefaultPresetState()
{
    captureArmed.store (false);
    // Takes are cleared first, then the matrix returns to its largest size.
    clearSamples();

    matrixColumns.store (maxMatrixColumns);
    matrixRows.store (maxMatrixRows);
    relayMatrixAfterDimensionChange();

    retriggerMs = 70;
    uiScalePreset = 0;

    // The learn is cancelled under the guard, as in invalidateLearnedNoiseFloors. Capture was
    // already disarmed above.
    lockNoiseFloorWrites();
    pendingNoiseFloorLearnRequest.store (-1);
    learnTargetSlot.store (-1);
    learnSlotMask.store (0);
    learnSamplesRemaining.store (0);
    learnResetRequested.store (true);
    unlockNoiseFloorWrites();

    setDefaultSlots();

    for (int slot = 0; slot < numCaptureSlots; ++slot)
    {
        // Floors are reset after the default slots are in place, so each slot starts unlearned.
        storeNoiseFloor (slot, -80.0f, false);
        slotPeakLevels[(size_t) slot].store (0.0f);
    }

    requestedLeadSlot = 0;
    effectiveLeadSlot.store (0);
    inputPeakLevel.store (0.0f);
    displaySlot.store (0);

    clearOverviewRing();
    previewDisplayCountdown.store (0);
    // Flags the partly built overview point for reset, since displayPointPeak and its countdown
    // are not touched here.
    overviewPointResetRequested.store (true);

    resetDetectorState();
    replenishTakeStorage();
}
