/*
 * Checks the Processor's capture-slot routing and the plugin facts that go with it. Five slots
 * each hold an input, stereo flag, enabled flag, gains and name. setCaptureSlotInput clamps inputs
 * to 16 device channels and forgets a slot's learned noise floor only on a real change. An
 * effective lead slot is resolved from the requested one whenever slots change, and stored takes
 * freeze the lead. The routing snapshot packs active slots into consecutive capture channels in
 * slot order. Further tests cover matrix dimensions, the standalone input channel map and the
 * factory reset, which keeps the mute and channel map.
 */
#include "CaptureTestSupport.h"

using namespace capturetest;

namespace
{
    // Marks a slot's floor as learned with a chosen level without a learning pass, so tests can
    // see exactly when routing forgets it.
    void learnSlot (Processor& processor, int slot, float floorDb)
    {
        processor.slotNoiseFloorDb[(size_t) slot].store (floorDb);
        processor.slotNoiseFloorLearned[(size_t) slot].store (true);
    }
}

TEST (CaptureRouting, ConstructionDefaults)
{
    Processor processor;

    EXPECT_EQ (processor.getName(), "Pendrel");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());

    EXPECT_FALSE (processor.captureArmed.load());
    // The default take matrix is 12 columns by 5 rows.
    EXPECT_EQ (processor.matrixColumns.load(), 12);
    EXPECT_EQ (processor.matrixRows.load(), 5);
    EXPECT_EQ (processor.retriggerMs, 70);
    EXPECT_EQ (processor.uiScalePreset, 0);
    EXPECT_EQ (processor.requestedLeadSlot, 0);
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 0);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    EXPECT_EQ (processor.learnTargetSlot.load(), -1);
    EXPECT_EQ (processor.currentSampleRate.load(), 44100.0);
    EXPECT_EQ (processor.displayRingLastIndex.load(), -1);
    EXPECT_EQ (processor.previewPosition, -1);

    // By default, device channel n maps to capture channel n for all 16 inputs.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (processor.inputChannelMap[(size_t) channel].load(), channel);

    const char* names[] { "SLOT1", "SLOT2", "SLOT3", "SLOT4", "SLOT5" };

    for (int slot = 0; slot < 5; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& state = processor.captureSlots[(size_t) slot];
        EXPECT_TRUE (state.enabled.load());
        EXPECT_FALSE (state.solo.load());
        EXPECT_FALSE (state.muted.load());
        EXPECT_FALSE (state.stereo.load());
        // Only slot 0 has an input by default (device channel 0); the rest have -1, meaning none.
        EXPECT_EQ (state.input.load(), slot == 0 ? 0 : -1);
        EXPECT_EQ (state.gainDb.load(), 0.0f);
        EXPECT_EQ (state.outputGainDb.load(), 0.0f);
        EXPECT_EQ (state.name.get(), names[slot]);
        // Every slot starts with an unlearned floor at the -80 dB default.
        EXPECT_EQ (processor.slotNoiseFloorDb[(size_t) slot].load(), -80.0f);
        EXPECT_FALSE (processor.slotNoiseFloorLearned[(size_t) slot].load());
    }

    // Every cell of the 5×12 matrix starts empty, shown as -1.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 12; ++column)
            EXPECT_EQ (processor.cellSampleIndex[row][column], -1);

    // Room for at least 60 takes, one per cell of a full 12×5 matrix, is reserved up front.
    EXPECT_GE (processor.capturedSamples.capacity(), 60u);
}

TEST (CaptureRouting, BusLayoutTable)
{
    struct Case { int inputs; int outputs; bool supported; };
    // Inputs are accepted from 1 to 16 discrete channels. Outputs are accepted when disabled or
    // with 1 or 2 channels; 3 outputs is rejected.
    const Case cases[] {
        { 0, 2, false }, { 1, 2, true }, { 2, 2, true }, { 16, 2, true }, { 17, 2, false },
        { 2, 3, false }, { 2, 0, true }, { 1, 1, true }, { 16, 0, true },
    };

    Processor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.inputs == 0 ? juce::AudioChannelSet::disabled()
                                             : juce::AudioChannelSet::discreteChannels (c.inputs));
        layout.outputBuses.add (c.outputs == 0 ? juce::AudioChannelSet::disabled()
                                               : juce::AudioChannelSet::discreteChannels (c.outputs));
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
    }

    juce::AudioProcessor::BusesLayout noBuses;
    // A layout with no buses at all is rejected.
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses));
}

TEST (CaptureRouting, SlotInputClamping)
{
    struct Case { int input; bool stereo; int expectedInput; bool expectedStereo; bool expectedEnabled; };
    // Inputs above 15 clamp to 15 for mono and to 14 for stereo so the pair ends at 15. Any
    // negative input becomes -1, which also forces mono and disabled.
    const Case cases[] {
        { 15, true, 14, true, true },    // a stereo pair at the last input moves down one
        { 20, false, 15, false, true },
        { 20, true, 14, true, true },
        { 14, true, 14, true, true },
        { 3, false, 3, false, true },
        { 0, true, 0, true, true },
        { -1, true, -1, false, false },  // no input: disabled and mono
        { -7, false, -1, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + (c.stereo ? " stereo" : " mono"));
        Processor processor;
        processor.setCaptureSlotInput (2, c.input, c.stereo);
        const auto& slot = processor.captureSlots[2];
        EXPECT_EQ (slot.input.load(), c.expectedInput);
        EXPECT_EQ (slot.stereo.load(), c.expectedStereo);
        EXPECT_EQ (slot.enabled.load(), c.expectedEnabled);
    }
}

TEST (CaptureRouting, SlotOperationsIgnoreSlotsOutsideTheRange)
{
    Processor processor;
    // Slot indices outside 0–4 are ignored by both setters, so no slot gains an input and slot 0
    // stays enabled.
    processor.setCaptureSlotInput (5, 3, false);
    processor.setCaptureSlotInput (-1, 3, false);
    processor.toggleCaptureSlotEnabled (7);
    processor.toggleCaptureSlotEnabled (-2);

    for (int slot = 1; slot < 5; ++slot)
        EXPECT_EQ (processor.captureSlots[(size_t) slot].input.load(), -1);

    EXPECT_TRUE (processor.captureSlots[0].enabled.load());
}

TEST (CaptureRouting, OnlyARealChangeForgetsTheSlotsNoiseFloor)
{
    Processor processor;
    processor.setCaptureSlotInput (1, 4, true);
    learnSlot (processor, 1, -70.0f);

    // Setting the same input and stereo flag again is not a change, so the -70 dB floor survives.
    processor.setCaptureSlotInput (1, 4, true);   // the same again
    EXPECT_TRUE (processor.slotNoiseFloorLearned[1].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[1].load(), -70.0f);

    // Changing only the stereo flag counts as a change and resets the floor to -80 dB unlearned.
    processor.setCaptureSlotInput (1, 4, false);  // mono now
    EXPECT_FALSE (processor.slotNoiseFloorLearned[1].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[1].load(), -80.0f);

    learnSlot (processor, 1, -70.0f);
    processor.setCaptureSlotInput (1, 5, false);  // another input
    EXPECT_FALSE (processor.slotNoiseFloorLearned[1].load());

    // Another slot's floor is untouched.
    learnSlot (processor, 0, -66.0f);
    processor.setCaptureSlotInput (1, 6, false);
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[0].load(), -66.0f);
}

TEST (CaptureRouting, TheLeadOfStoredTakesKeepsItsInput)
{
    Processor processor;
    processor.setCaptureSlotInput (3, 6, false);
    addTake (processor, 0.5f, 0.1f, 0);

    // With a take stored, removing the effective lead's input is refused. Slot 0 keeps input 0 and
    // stays enabled.
    processor.setCaptureSlotInput (0, -1, false);   // slot 0 is the effective lead
    EXPECT_EQ (processor.captureSlots[0].input.load(), 0);
    EXPECT_TRUE (processor.captureSlots[0].enabled.load());

    processor.setCaptureSlotInput (3, -1, true);    // another slot may lose its input
    EXPECT_EQ (processor.captureSlots[3].input.load(), -1);
    EXPECT_FALSE (processor.captureSlots[3].enabled.load());
    EXPECT_FALSE (processor.captureSlots[3].stereo.load());

    // The lead may still be rerouted to another input; only losing its input is refused.
    processor.setCaptureSlotInput (0, 2, true);     // the lead may move to another input
    EXPECT_EQ (processor.captureSlots[0].input.load(), 2);
}

TEST (CaptureRouting, EffectiveLeadIsTheFirstActiveSlotFromTheRequestedOne)
{
    struct Case { int requested; std::vector<int> active; int expected; };
    // The search starts at the requested slot and moves upward through the active slots, wrapping
    // after slot 4; if none is active, the requested slot is kept. Example {4, {1, 2}}: slot 4 is
    // inactive, 0 is inactive, 1 is active, so the result is 1.
    const std::vector<Case> cases {
        { 3, { 0, 4 }, 4 },
        { 3, {}, 3 },
        { 0, { 0, 4 }, 0 },
        { 4, { 1, 2 }, 1 },   // wraps around after slot 4
        { 2, { 2 }, 2 },
        { 1, { 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("requested " + juce::String (c.requested));
        Processor processor;
        // Slot 0 loses its default input so that only the listed slots are active. Each listed
        // slot is then routed to the device input of its own number.
        processor.setCaptureSlotInput (0, -1, false);

        for (auto slot : c.active)
            processor.setCaptureSlotInput (slot, slot, false);

        processor.setLeadCaptureSlot (c.requested);
        EXPECT_EQ (processor.requestedLeadSlot, c.requested);
        EXPECT_EQ (processor.effectiveLeadSlot.load(), c.expected);
        EXPECT_EQ (processor.getCaptureSlotInfo (c.expected).isLead, true);
    }
}

TEST (CaptureRouting, LeadFollowsSlotChanges)
{
    Processor processor;
    processor.setCaptureSlotInput (2, 2, false);
    processor.setLeadCaptureSlot (2);
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 2);

    // Disabling slot 2 restarts the search at 2: slots 3 and 4 have no input, so it wraps to slot
    // 0, which is active.
    processor.toggleCaptureSlotEnabled (2);   // disabled: the next active slot from 2 is 0
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 0);

    processor.toggleCaptureSlotEnabled (2);
    // Re-enabling restores slot 2 as lead, because the requested slot was never changed.
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 2);
    EXPECT_EQ (processor.requestedLeadSlot, 2);
}

TEST (CaptureRouting, SetLeadCaptureSlotRulesAndRefusalWhileTakesExist)
{
    Processor processor;
    processor.setCaptureSlotInput (1, 1, false);

    // Requests outside 0–4 leave the requested lead at 0.
    processor.setLeadCaptureSlot (7);
    EXPECT_EQ (processor.requestedLeadSlot, 0);
    processor.setLeadCaptureSlot (-3);
    EXPECT_EQ (processor.requestedLeadSlot, 0);
    processor.setLeadCaptureSlot (1);
    EXPECT_EQ (processor.requestedLeadSlot, 1);
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 1);

    addTake (processor, 0.5f, 0.1f, 0);
    // With a take stored, the lead request is refused, so both requested and effective stay at 1.
    processor.setLeadCaptureSlot (0);
    EXPECT_EQ (processor.requestedLeadSlot, 1);
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 1);
}

TEST (CaptureRouting, RoutingSnapshotTable)
{
    struct SlotSetup { int slot; int input; bool stereo; };
    struct Case
    {
        const char* name;
        std::vector<SlotSetup> slots;   // slot 0 loses its input unless listed
        int lead;
        std::array<int, 5> channelStart;
        std::array<int, 5> channelCount;
        int total, leadStart, leadCount, leadSlot;
    };

    // Active slots take consecutive channel ranges in slot order: 2 channels for stereo, 1 for
    // mono, and start -1 with count 0 when unrouted. Example "mono 1 and stereo 4": slot 1 is at
    // 0×1 and slot 4 at 1×2, for a total of 3. Lead 4 gives start 1, count 2. With no active slot
    // the lead still reports start 0, count 1.
    const std::vector<Case> cases {
        { "stereo 0, mono 2, lead 2", { { 0, 0, true }, { 2, 5, false } }, 2,
          { 0, -1, 2, -1, -1 }, { 2, 0, 1, 0, 0 }, 3, 2, 1, 2 },
        { "stereo 0, mono 2, lead 0", { { 0, 0, true }, { 2, 5, false } }, 0,
          { 0, -1, 2, -1, -1 }, { 2, 0, 1, 0, 0 }, 3, 0, 2, 0 },
        { "all five stereo, lead 3", { { 0, 0, true }, { 1, 2, true }, { 2, 4, true }, { 3, 6, true }, { 4, 8, true } }, 3,
          { 0, 2, 4, 6, 8 }, { 2, 2, 2, 2, 2 }, 10, 6, 2, 3 },
        { "mono 1 and stereo 4, lead 4", { { 1, 0, false }, { 4, 1, true } }, 4,
          { -1, 0, -1, -1, 1 }, { 0, 1, 0, 0, 2 }, 3, 1, 2, 4 },
        { "no active slot", {}, 0,
          { -1, -1, -1, -1, -1 }, { 0, 0, 0, 0, 0 }, 0, 0, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        processor.setCaptureSlotInput (0, -1, false);

        for (const auto& s : c.slots)
            processor.setCaptureSlotInput (s.slot, s.input, s.stereo);

        processor.setLeadCaptureSlot (c.lead);
        processor.captureSlots[3].name = "Snare Top";

        const auto routing = processor.getCaptureRoutingSnapshot();
        EXPECT_EQ (routing.channelStart, c.channelStart);
        EXPECT_EQ (routing.channelCount, c.channelCount);
        EXPECT_EQ (routing.totalChannels, c.total);
        EXPECT_EQ (routing.leadChannelStart, c.leadStart);
        EXPECT_EQ (routing.leadChannelCount, c.leadCount);
        EXPECT_EQ (routing.leadSlot, c.leadSlot);

        // Names travel with every snapshot, routed or not.
        EXPECT_EQ (routing.slotName[0], "SLOT1");
        EXPECT_EQ (routing.slotName[3], "Snare Top");
        EXPECT_EQ (routing.slotName[4], "SLOT5");
    }
}

TEST (CaptureRouting, AnUnroutedEffectiveLeadFallsBackToTheFirstRoutedSlot)
{
    // Inputs set while takes exist cannot move the lead away, but disabling can leave it unrouted.
    Processor processor;
    processor.setCaptureSlotInput (2, 3, false);
    processor.setLeadCaptureSlot (2);
    // Forcing the effective lead to slot 4, which has no input, makes the snapshot fall back to
    // the first routed slot. That is slot 0, mono on its default input, at channel 0, count 1.
    processor.effectiveLeadSlot.store (4);   // as if the lead were resolved before slot 4 lost its input

    const auto routing = processor.getCaptureRoutingSnapshot();
    EXPECT_EQ (routing.leadSlot, 0);
    EXPECT_EQ (routing.leadChannelStart, 0);
    EXPECT_EQ (routing.leadChannelCount, 1);
}

TEST (CaptureRouting, SlotInfo)
{
    Processor processor;

    // Indices outside 0–4 give an empty info: all flags false, input -1, peak -100 dB and an empty
    // name.
    for (auto slot : { 5, -1, 100 })
    {
        const auto info = processor.getCaptureSlotInfo (slot);
        EXPECT_FALSE (info.hasInput);
        EXPECT_FALSE (info.enabled);
        EXPECT_FALSE (info.active);
        EXPECT_FALSE (info.isLead);
        EXPECT_EQ (info.input, -1);
        EXPECT_EQ (info.peakDb, -100.0f);
        EXPECT_TRUE (info.name.isEmpty());
    }

    // Slot 1 is enabled but has no input, so it is not active.
    const auto withoutInput = processor.getCaptureSlotInfo (1);
    EXPECT_FALSE (withoutInput.hasInput);
    EXPECT_TRUE (withoutInput.enabled);
    EXPECT_FALSE (withoutInput.active);
    EXPECT_EQ (withoutInput.name, "SLOT2");

    processor.setCaptureSlotInput (3, 7, true);
    processor.captureSlots[3].solo.store (true);
    processor.captureSlots[3].outputGainDb.store (-12.0f);
    processor.slotPeakLevels[3].store (0.5f);
    const auto info = processor.getCaptureSlotInfo (3);
    EXPECT_TRUE (info.hasInput);
    EXPECT_TRUE (info.active);
    EXPECT_TRUE (info.stereo);
    EXPECT_TRUE (info.solo);
    EXPECT_FALSE (info.muted);
    EXPECT_FALSE (info.isLead);
    EXPECT_EQ (info.input, 7);
    EXPECT_EQ (info.outputGainDb, -12.0f);
    // peakDb is 20·log10 of the stored peak, so 0.5 gives about -6.02 dB.
    EXPECT_NEAR (info.peakDb, -6.0206f, 1.0e-3f);
    EXPECT_EQ (processor.slotPeakLevels[3].load(), 0.5f) << "reading the info does not reset the peak";

    // 1e-12 (-240 dB) and 1e-6 (-120 dB) both lie below the -100 dB floor, so both read as -100.
    processor.slotPeakLevels[3].store (1.0e-12f);
    EXPECT_EQ (processor.getCaptureSlotInfo (3).peakDb, -100.0f);
    processor.slotPeakLevels[3].store (1.0e-6f);
    EXPECT_NEAR (processor.getCaptureSlotInfo (3).peakDb, -120.0f + 20.0f, 1.0e-3f);
}

TEST (CaptureRouting, ToggleNeedsAnInputAndForgetsTheFloor)
{
    Processor processor;
    // Toggling a slot with no input is ignored.
    processor.toggleCaptureSlotEnabled (1);   // no input: nothing changes
    EXPECT_TRUE (processor.captureSlots[1].enabled.load());

    learnSlot (processor, 0, -60.0f);
    // Toggling a routed slot flips enabled and resets its floor to -80 dB unlearned.
    processor.toggleCaptureSlotEnabled (0);
    EXPECT_FALSE (processor.captureSlots[0].enabled.load());
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_EQ (processor.slotNoiseFloorDb[0].load(), -80.0f);

    // Takes do not block enabling or disabling.
    addTake (processor, 0.5f, 0.1f, 0);
    processor.toggleCaptureSlotEnabled (0);
    EXPECT_TRUE (processor.captureSlots[0].enabled.load());
}

TEST (CaptureRouting, MatrixDimensionsClampAndDisarmWhenFull)
{
    Processor processor;
    // Columns clamp to 1–12 and rows to 1–5. Here 0 becomes 1 and 9 becomes 5, then 40 becomes 12
    // and -2 becomes 1.
    processor.setMatrixDimensions (0, 9);
    EXPECT_EQ (processor.matrixColumns.load(), 1);
    EXPECT_EQ (processor.matrixRows.load(), 5);

    processor.setMatrixDimensions (40, -2);
    EXPECT_EQ (processor.matrixColumns.load(), 12);
    EXPECT_EQ (processor.matrixRows.load(), 1);

    processor.setMatrixDimensions (12, 5);

    for (int i = 0; i < 5; ++i)
        addTake (processor, 0.1f * (float) (i + 1), 0.05f, i);

    arm (processor);
    // Shrinking to one column of five rows leaves no free cell for the five stored takes. This
    // sets matrixFull and disarms capture; widening to two columns clears matrixFull again.
    processor.setMatrixDimensions (1, 5);   // the five takes fill the single column
    EXPECT_TRUE (processor.matrixFull.load());
    EXPECT_FALSE (processor.captureArmed.load());

    processor.setMatrixDimensions (2, 5);
    EXPECT_FALSE (processor.matrixFull.load());
}

TEST (CaptureRouting, InputChannelMapFromActiveDeviceInputs)
{
    Processor processor;
    learnSlot (processor, 0, -60.0f);

    juce::BigInteger active;
    // Active device channels are numbered in ascending order: channel 0 maps to 0, 3 to 1 and 4 to
    // 2. Every other channel maps to -1, and bit 20 lies outside the 16 channels.
    active.setBit (0);
    active.setBit (3);
    active.setBit (4);
    active.setBit (20);   // above 15: ignored
    processor.setStandaloneInputChannelMap (active);

    for (int channel = 0; channel < 16; ++channel)
    {
        const auto expected = channel == 0 ? 0 : channel == 3 ? 1 : channel == 4 ? 2 : -1;
        EXPECT_EQ (processor.inputChannelMap[(size_t) channel].load(), expected) << channel;
    }

    // The map changed, so the floors of the old layout are gone.
    EXPECT_FALSE (processor.slotNoiseFloorLearned[0].load());

    // The same set again disturbs nothing.
    learnSlot (processor, 0, -60.0f);
    arm (processor);
    // An identical set is not a change, so the learned floor and the armed state both survive.
    processor.setStandaloneInputChannelMap (active);
    EXPECT_TRUE (processor.slotNoiseFloorLearned[0].load());
    EXPECT_TRUE (processor.captureArmed.load());

    // An empty set maps every channel to -1.
    processor.setStandaloneInputChannelMap ({});
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (processor.inputChannelMap[(size_t) channel].load(), -1);
}

TEST (CaptureRouting, FactoryResetKeepsOutputMuteAndChannelMap)
{
    Processor processor;
    juce::BigInteger active;
    // setRange(2, 4, true) marks device channels 2 to 5 active, so channel 2 becomes capture
    // channel 0 and channel 0 is unmapped.
    active.setRange (2, 4, true);
    processor.setStandaloneInputChannelMap (active);
    processor.outputMuted.store (true);

    processor.setMatrixDimensions (3, 2);
    processor.retriggerMs = 300;
    processor.uiScalePreset = 2;
    processor.setCaptureSlotInput (4, 9, true);
    processor.captureSlots[4].name = "Room";
    processor.captureSlots[0].solo.store (true);
    processor.captureSlots[0].outputGainDb.store (-20.0f);
    processor.setLeadCaptureSlot (4);
    learnSlot (processor, 4, -50.0f);
    processor.slotPeakLevels[4].store (0.7f);
    processor.inputPeakLevel.store (0.7f);
    processor.displaySlot.store (4);
    processor.pendingNoiseFloorLearnRequest.store (2);
    processor.displayRingValid.store (true);
    processor.displayRingLastIndex.store (7);
    addTake (processor, 0.5f, 0.1f, 0);
    arm (processor);

    // The reset restores every construction default checked below and clears takes and arming. It
    // keeps outputMuted and the input channel map as they were.
    processor.resetToDefaultPresetState();

    EXPECT_TRUE (processor.outputMuted.load());
    EXPECT_EQ (processor.inputChannelMap[2].load(), 0);
    EXPECT_EQ (processor.inputChannelMap[0].load(), -1);

    EXPECT_FALSE (processor.captureArmed.load());
    EXPECT_EQ (takeCount (processor), 0);
    EXPECT_EQ (processor.matrixColumns.load(), 12);
    EXPECT_EQ (processor.matrixRows.load(), 5);
    EXPECT_EQ (processor.retriggerMs, 70);
    EXPECT_EQ (processor.uiScalePreset, 0);
    EXPECT_EQ (processor.pendingNoiseFloorLearnRequest.load(), -1);
    EXPECT_EQ (processor.learnTargetSlot.load(), -1);
    EXPECT_EQ (processor.learnSlotMask.load(), 0);
    EXPECT_EQ (processor.learnSamplesRemaining.load(), 0);
    EXPECT_EQ (processor.requestedLeadSlot, 0);
    EXPECT_EQ (processor.effectiveLeadSlot.load(), 0);
    EXPECT_EQ (processor.inputPeakLevel.load(), 0.0f);
    EXPECT_EQ (processor.displaySlot.load(), 0);
    EXPECT_FALSE (processor.displayRingValid.load());
    EXPECT_EQ (processor.displayRingLastIndex.load(), -1);

    for (int slot = 0; slot < 5; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto& state = processor.captureSlots[(size_t) slot];
        EXPECT_EQ (state.input.load(), slot == 0 ? 0 : -1);
        EXPECT_TRUE (state.enabled.load());
        EXPECT_FALSE (state.stereo.load());
        EXPECT_FALSE (state.solo.load());
        EXPECT_EQ (state.outputGainDb.load(), 0.0f);
        EXPECT_EQ (state.name.get(), "SLOT" + juce::String (slot + 1));
        EXPECT_FALSE (processor.slotNoiseFloorLearned[(size_t) slot].load());
        EXPECT_EQ (processor.slotNoiseFloorDb[(size_t) slot].load(), -80.0f);
        EXPECT_EQ (processor.slotPeakLevels[(size_t) slot].load(), 0.0f);
    }
}
