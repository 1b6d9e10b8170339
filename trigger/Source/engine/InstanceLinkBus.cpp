/*
 * Lets plugin instances in one process see each other through a process-wide bus of fixed slots.
 * Claiming, releasing, naming and listing slots all run under busMutex. Hit events are written
 * without the lock into each slot's ring, where slotSequence acts as a stamp: it is zeroed before
 * an event's fields change and set to the hit number afterwards with release order. Ids come from
 * mixing two clocks and are accepted only when no other active slot holds them. Selected peer ids
 * are kept in a fixed atomic array whose count is stored last.
 */
#include "PluginProcessor.h"

#include "platform/Clock.h"

#include <algorithm>

namespace
{
    // The increment of splitmix64: successive multiples spread candidates over the whole 64-bit range.
    constexpr std::uint64_t idSearchStep = 0x9E3779B97F4A7C15ull;
    constexpr int idSearchAttempts = 64;

    using Processor = NewProjectAudioProcessor;

    std::uint64_t mixClocks()
    {
        const auto ticks = VastrinClock::monotonicTicks();
        const auto wallMs = VastrinClock::wallClockMilliseconds();
        // Equal clocks would XOR to 0, which isInstanceLinkIdInUse treats as taken, so 1 is used
        // instead.
        return ticks == wallMs ? 1u : (ticks ^ wallMs);
    }

    bool isOwnedSlotIndex (int index)
    {
        return index >= 0 && index < Processor::instanceLinkSlotCount;
    }

    Processor::InstanceLinkHitEvent& eventOfHit (Processor::InstanceLinkSlot& slot, std::int32_t hitNumber)
    {
        // Hit numbers start at 1, and hit n lives at index (n - 1) modulo the ring size: hit 1 at
        // index 0. This is the index publishHit used when eventCount was n - 1.
        return slot.events[(std::uint32_t) (hitNumber - 1) % (std::uint32_t) Processor::instanceLinkEventCount];
    }

    // Everything of a slot except active, id and name: its ring of events and the event count.
    void clearSlotRing (Processor::InstanceLinkSlot& slot)
    {
        for (auto& event : slot.events)
            event.reset();
        slot.eventCount.store (0, std::memory_order_release);
    }
}

//==============================================================================
void NewProjectAudioProcessor::InstanceLinkHitEvent::reset()
{
    // The stamp goes to 0 first, and the fence orders it before the field stores, the same order
    // publishHit uses.
    slotSequence.store (0, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    sampleTime.store (-1, std::memory_order_relaxed);
    strength.store (0.0f, std::memory_order_relaxed);
    timeMs.store (0, std::memory_order_relaxed);
    sequence.store (0, std::memory_order_relaxed);
    state.store (0, std::memory_order_relaxed);
}

std::int32_t NewProjectAudioProcessor::InstanceLinkSlot::publishHit (std::atomic<std::uint64_t>& eventSequence,
                                                                     std::int64_t hitSampleTime, float hitStrength,
                                                                     std::uint32_t hitTimeMs)
{
    // eventCount is read relaxed and written back without a read-modify-write, so a slot takes
    // hits from one writer at a time.
    const auto n = eventCount.load (std::memory_order_relaxed);
    // The sequence is shared by all slots through the caller's counter, and the first event gets
    // 1.
    const auto sequenceNumber = eventSequence.fetch_add (1, std::memory_order_acq_rel) + 1;

    auto& event = events[n % (std::uint32_t) instanceLinkEventCount];
    event.slotSequence.store (0, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    event.sampleTime.store (hitSampleTime, std::memory_order_relaxed);
    event.strength.store (juce::jlimit (0.0f, 1.0f, hitStrength), std::memory_order_relaxed);
    event.timeMs.store (hitTimeMs, std::memory_order_relaxed);
    event.sequence.store (sequenceNumber, std::memory_order_relaxed);
    // State 1 is the published bit, which markHit keeps.
    event.state.store (1, std::memory_order_relaxed);

    const auto hitNumber = (std::int32_t) (n + 1);
    // The stamp is set last with release, then the count, so both follow every field store above.
    event.slotSequence.store (hitNumber, std::memory_order_release);
    eventCount.store (n + 1, std::memory_order_release);
    return hitNumber;
}

void NewProjectAudioProcessor::InstanceLinkSlot::raiseHitStrength (std::int32_t hitNumber, float hitStrength)
{
    // Hit numbers below 1 never name an event.
    if (hitNumber <= 0)
        return;

    auto& event = eventOfHit (*this, hitNumber);
    // If the ring has since reused this event for a later hit, the stamp differs and the call does
    // nothing.
    if (event.slotSequence.load (std::memory_order_relaxed) != hitNumber)
        return;

    const auto raised = juce::jlimit (0.0f, 1.0f, hitStrength);
    // Strength only rises: a weaker later value is ignored, and values are clamped to 0..1.
    if (raised > event.strength.load (std::memory_order_relaxed))
        event.strength.store (raised, std::memory_order_relaxed);
}

void NewProjectAudioProcessor::InstanceLinkSlot::markHit (std::int32_t hitNumber, std::int32_t decisionBit)
{
    if (hitNumber <= 0)
        return;

    auto& event = eventOfHit (*this, hitNumber);
    if (event.slotSequence.load (std::memory_order_relaxed) != hitNumber)
        return;

    // Fired and suppressed exclude each other; the published bit stays.
    const auto previous = event.state.load (std::memory_order_relaxed);
    // For example, state 1|2 marked with 4 becomes 1|4.
    event.state.store ((previous & ~(2 | 4)) | decisionBit, std::memory_order_relaxed);
}

void NewProjectAudioProcessor::InstanceLinkSlot::clearEvents()
{
    clearSlotRing (*this);
}

//==============================================================================
NewProjectAudioProcessor::SharedInstanceLinkBus& NewProjectAudioProcessor::getSharedInstanceLinkBus()
{
    // One bus exists per process, shared by every instance in it, and the function-local static is
    // initialised once even under concurrent first calls.
    static SharedInstanceLinkBus bus;
    return bus;
}

bool NewProjectAudioProcessor::isInstanceLinkIdInUse (std::uint64_t id, int selfSlot)
{
    // Treating 0 as taken keeps it from ever being chosen as an id.
    if (id == 0)
        return true;

    auto& bus = getSharedInstanceLinkBus();
    const std::lock_guard<std::mutex> lock (bus.busMutex);

    for (int index = 0; index < instanceLinkSlotCount; ++index)
    {
        if (index == selfSlot)
            continue;

        const auto& slot = bus.slots[index];
        if (slot.active.load() && slot.id.load() == id)
            return true;
    }

    return false;
}

juce::String NewProjectAudioProcessor::makeDefaultInstanceLinkName (std::uint64_t id)
{
    // The name uses the low 16 bits as four upper-case hex digits: an id ending in 0x2a gives
    // "INST-002A".
    return "INST-" + juce::String::toHexString ((int) (id & 0xffffu)).toUpperCase().paddedLeft ('0', 4);
}

std::uint64_t NewProjectAudioProcessor::createUniqueInstanceLinkId (int selfSlot)
{
    auto multiplier = idSearchStep;

    for (int attempt = 0; attempt < idSearchAttempts; ++attempt)
    {
        // Both the clock mix and the multiplier change between attempts, so a collision is
        // unlikely to repeat.
        const auto candidate = mixClocks() ^ multiplier;
        if (! isInstanceLinkIdInUse (candidate, selfSlot))
            return candidate;

        multiplier += idSearchStep;
    }

    // isInstanceLinkIdInUse refuses 0, so the walk never returns it.
    auto candidate = mixClocks();
    // At most the slot count of ids are active, so this walk ends.
    while (isInstanceLinkIdInUse (candidate, selfSlot))
        candidate += idSearchStep;

    return candidate;
}

//==============================================================================
void NewProjectAudioProcessor::claimInstanceLinkSlot()
{
    auto& bus = getSharedInstanceLinkBus();
    const std::lock_guard<std::mutex> lock (bus.busMutex);

    // The first inactive slot is taken, and its ring is cleared before it becomes active.
    for (int index = 0; index < instanceLinkSlotCount; ++index)
    {
        auto& slot = bus.slots[index];
        if (slot.active.load())
            continue;

        clearSlotRing (slot);
        slot.id.store (instanceLinkId.load());
        slot.name = instanceLinkName;
        slot.active.store (true);
        instanceLinkSlotIndex.store (index);
        return;
    }

    // With every slot taken, the index is -1 and the instance stays off the bus.
    instanceLinkSlotIndex.store (-1);
}

void NewProjectAudioProcessor::releaseInstanceLinkSlot()
{
    const auto index = instanceLinkSlotIndex.load();
    if (! isOwnedSlotIndex (index))
        return;

    auto& bus = getSharedInstanceLinkBus();
    const std::lock_guard<std::mutex> lock (bus.busMutex);

    auto& slot = bus.slots[index];
    // Under the lock, the slot stops being active before its id, ring and name are cleared.
    slot.active.store (false);
    slot.id.store (0);
    clearSlotRing (slot);
    slot.name = {};
}

//==============================================================================
juce::String NewProjectAudioProcessor::normaliseInstanceLinkName (const juce::String& name, std::uint64_t id)
{
    auto normalised = name.trim();
    // Trimming again after the cut keeps a cut name from ending in a space.
    if (normalised.length() > maxInstanceLinkNameLength)
        normalised = normalised.substring (0, maxInstanceLinkNameLength).trim();

    // A name that is empty after trimming becomes the id's default name.
    return normalised.isNotEmpty() ? normalised : makeDefaultInstanceLinkName (id);
}

juce::String NewProjectAudioProcessor::makeDistinctInstanceLinkName (const juce::String& name) const
{
    const auto wanted = normaliseInstanceLinkName (name, instanceLinkId.load());
    const auto ownSlot = instanceLinkSlotIndex.load();

    juce::StringArray shown;
    {
        auto& bus = getSharedInstanceLinkBus();
        const std::lock_guard<std::mutex> lock (bus.busMutex);

        for (int index = 0; index < instanceLinkSlotCount; ++index)
            if (index != ownSlot && bus.slots[index].active.load())
                shown.add (bus.slots[index].name);
    }

    if (! shown.contains (wanted))
        return wanted;

    // At most 31 others: one of the first 32 numbers is free.
    for (int number = 2;; ++number)
    {
        const auto suffix = " " + juce::String (number);
        // The base is shortened so that base plus suffix still fits in the maximum length, and
        // "Kick" taken becomes "Kick 2".
        const auto candidate = wanted.substring (0, maxInstanceLinkNameLength - suffix.length()).trim() + suffix;
        if (! shown.contains (candidate))
            return candidate;
    }
}

void NewProjectAudioProcessor::setInstanceLinkName (const juce::String& name)
{
    const auto normalised = normaliseInstanceLinkName (name, instanceLinkId.load());

    {
        auto& bus = getSharedInstanceLinkBus();
        const std::lock_guard<std::mutex> lock (bus.busMutex);

        // An unchanged name returns before marking the identity or reporting a change.
        if (normalised == instanceLinkName)
            return;

        instanceLinkName = normalised;

        const auto index = instanceLinkSlotIndex.load();
        if (isOwnedSlotIndex (index))
            bus.slots[index].name = normalised;
    }

    holdsIdentity.store (true);

    stateChanged (statechanges::Kind::name);
}

juce::String NewProjectAudioProcessor::getInstanceLinkName() const
{
    juce::String name;
    {
        auto& bus = getSharedInstanceLinkBus();
        const std::lock_guard<std::mutex> lock (bus.busMutex);
        name = instanceLinkName;
    }

    name = name.trim();
    // The stored name may be empty, in which case the default derived from the id is shown.
    return name.isNotEmpty() ? name : makeDefaultInstanceLinkName (instanceLinkId.load());
}

void NewProjectAudioProcessor::setSelectedInstanceLinkIds (const std::vector<std::uint64_t>& ids)
{
    const auto ownId = instanceLinkId.load();
    std::uint64_t taken[maxSelectedInstanceLinkIds] {};
    int count = 0;

    for (const auto id : ids)
    {
        // The first maxSelectedInstanceLinkIds usable ids are kept in the given order, after
        // dropping 0, the own id and repeats.
        if (count == maxSelectedInstanceLinkIds)
            break;
        if (id == 0 || id == ownId || std::find (taken, taken + count, id) != taken + count)
            continue;
        taken[count++] = id;
    }

    // An unchanged selection reports no change.
    if (std::vector<std::uint64_t> (taken, taken + count) == getSelectedInstanceLinkIds())
        return;

    // All entries are zeroed before the new ones are written, so no id from a longer earlier list
    // remains; the count is stored last.
    for (auto& entry : selectedInstanceLinkIds)
        entry.store (0);
    for (int i = 0; i < count; ++i)
        selectedInstanceLinkIds[i].store (taken[i]);
    numSelectedInstanceLinkIds.store (count);
    holdsIdentity.store (true);

    stateChanged (statechanges::Kind::links);
}

std::vector<std::uint64_t> NewProjectAudioProcessor::getSelectedInstanceLinkIds() const
{
    // The count is clamped to the array, and zero entries are skipped.
    const auto count = juce::jlimit (0, (int) maxSelectedInstanceLinkIds, numSelectedInstanceLinkIds.load());

    std::vector<std::uint64_t> ids;
    ids.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
        if (const auto id = selectedInstanceLinkIds[i].load(); id != 0)
            ids.push_back (id);

    return ids;
}

std::vector<NewProjectAudioProcessor::InstanceLinkEndpoint> NewProjectAudioProcessor::getInstanceLinkEndpoints() const
{
    std::vector<InstanceLinkEndpoint> endpoints;
    endpoints.reserve ((size_t) instanceLinkSlotCount);

    const auto ownId = instanceLinkId.load();
    auto& bus = getSharedInstanceLinkBus();
    const std::lock_guard<std::mutex> lock (bus.busMutex);

    for (int index = 0; index < instanceLinkSlotCount; ++index)
    {
        const auto& slot = bus.slots[index];
        const auto id = slot.id.load();
        // Inactive slots, id 0 and the own id are not listed as endpoints.
        if (! slot.active.load() || id == 0 || id == ownId)
            continue;

        // An unnamed slot is shown by its number: slot index 2 gives "INST-03".
        auto name = slot.name.isNotEmpty() ? slot.name : "INST-" + juce::String (index + 1).paddedLeft ('0', 2);
        endpoints.push_back ({ id, std::move (name) });
    }

    return endpoints;
}
