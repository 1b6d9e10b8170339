/*
 * Exercises the process-wide instance-link bus through NewProjectAudioProcessor. Each processor
 * constructed gets a nonzero unique id, a default name derived from that id, and the lowest free
 * of 32 slots, or index -1 once all are taken. Destroying a processor clears its slot so the next
 * one can claim it. Other cases cover name trimming and its 24-character limit, filtering and
 * capping of the selected-id list at 16, the listing of other live endpoints, and each slot's ring
 * of hit events. The ring's hits are numbered both per slot and by a bus-wide sequence.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// Each case runs in its own process, so the process-wide bus starts with every slot free.
namespace
{
    using Processor = NewProjectAudioProcessor;
    using Ids = std::vector<std::uint64_t>;

    // Returns the shared bus by reference, so tests read and overwrite live slot state.
    Processor::SharedInstanceLinkBus& bus() { return Processor::getSharedInstanceLinkBus(); }

    // Indexes slots by the processor's slot index, so it is used only on processors that hold a
    // slot.
    Processor::InstanceLinkSlot& slotOf (const Processor& processor)
    {
        return bus().slots[processor.instanceLinkSlotIndex.load()];
    }

    // The name is copied under busMutex, the same lock the tests take below when they overwrite a
    // slot's name directly.
    juce::String slotName (int index)
    {
        const std::lock_guard<std::mutex> lock (bus().busMutex);
        return bus().slots[index].name;
    }

    // A cleared entry has sampleTime -1 and every other field zero.
    void expectEventIsEmpty (const Processor::InstanceLinkHitEvent& event)
    {
        EXPECT_EQ (event.sampleTime.load(), -1);
        EXPECT_EQ (event.strength.load(), 0.0f);
        EXPECT_EQ (event.timeMs.load(), 0u);
        EXPECT_EQ (event.sequence.load(), 0u);
        EXPECT_EQ (event.state.load(), 0);
        EXPECT_EQ (event.slotSequence.load(), 0);
    }

    class InstanceLinkBusTest : public ::testing::Test
    {
    protected:
        fixtures::ScopedTempHome home;

        // Instances are built in order, so in a fresh process instance i claims slot i.
        std::vector<std::unique_ptr<Processor>> makeInstances (int count)
        {
            std::vector<std::unique_ptr<Processor>> instances;
            for (int i = 0; i < count; ++i)
                instances.push_back (std::make_unique<Processor>());
            return instances;
        }
    };
}

TEST_F (InstanceLinkBusTest, DefaultNamesUseTheLastFourHexDigits)
{
    // The name ends in the low 16 bits as four uppercase hex digits with zero padding. For
    // example, 0xAB gives 00AB, and 0x10000 gives 0000.
    const struct { std::uint64_t id; const char* name; } cases[] {
        { 0x12345u, "INST-2345" },
        { 0xABu, "INST-00AB" },
        { 0x5u, "INST-0005" },
        { 0x7766554433ABCDu, "INST-ABCD" },
        { 0xFFFFFFFFFFFFFFFFu, "INST-FFFF" },
        { 0x10000u, "INST-0000" },
        { 0xdeadbeefu, "INST-BEEF" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Processor::makeDefaultInstanceLinkName (c.id), c.name) << std::hex << c.id;
}

TEST_F (InstanceLinkBusTest, ManyInstancesGetUniqueIdsDefaultNamesAndTheLowestFreeSlots)
{
    // Forty instances: the first 32 take slots 0 to 31, and the other 8 get -1 but still receive
    // ids and names.
    auto instances = makeInstances (40);

    std::set<std::uint64_t> ids;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const auto& instance = *instances[i];
        const auto id = instance.instanceLinkId.load();
        EXPECT_NE (id, 0u);
        ids.insert (id);

        EXPECT_EQ (instance.getInstanceLinkName(), Processor::makeDefaultInstanceLinkName (id));
        EXPECT_EQ (instance.instanceLinkSlotIndex.load(), i < 32 ? (int) i : -1) << i;
        EXPECT_TRUE (instance.getSelectedInstanceLinkIds().empty());
        EXPECT_EQ (instance.numSelectedInstanceLinkIds.load(), 0);
    }
    // The set is as large as the instance list only if no two ids are equal.
    EXPECT_EQ (ids.size(), instances.size());

    for (int index = 0; index < 32; ++index)
    {
        const auto& slot = bus().slots[index];
        EXPECT_TRUE (slot.active.load());
        EXPECT_EQ (slot.id.load(), instances[(size_t) index]->instanceLinkId.load());
        EXPECT_EQ (slotName (index), instances[(size_t) index]->getInstanceLinkName());
        EXPECT_EQ (slot.eventCount.load(), 0u);
    }
}

TEST_F (InstanceLinkBusTest, IdInUseTestHonoursZeroAndTheCallersOwnSlot)
{
    auto instances = makeInstances (2);
    const auto firstId = instances[0]->instanceLinkId.load();
    const auto firstSlot = instances[0]->instanceLinkSlotIndex.load();

    // Id 0 counts as in use from any slot. A live id counts as in use unless the caller passes the
    // slot that holds it.
    EXPECT_TRUE (Processor::isInstanceLinkIdInUse (0, -1));
    EXPECT_TRUE (Processor::isInstanceLinkIdInUse (0, firstSlot));
    EXPECT_TRUE (Processor::isInstanceLinkIdInUse (firstId, -1));
    EXPECT_TRUE (Processor::isInstanceLinkIdInUse (firstId, instances[1]->instanceLinkSlotIndex.load()));
    EXPECT_FALSE (Processor::isInstanceLinkIdInUse (firstId, firstSlot));

    // Starts at 0x1234 and steps past either instance's id to find one nobody holds.
    std::uint64_t unused = 0x1234;
    while (unused == firstId || unused == instances[1]->instanceLinkId.load())
        ++unused;
    EXPECT_FALSE (Processor::isInstanceLinkIdInUse (unused, -1));

    // A fresh id never collides with a live one, whichever slot asks.
    for (int selfSlot : { -1, 0, 1 })
    {
        const auto id = Processor::createUniqueInstanceLinkId (selfSlot);
        EXPECT_NE (id, 0u);
        EXPECT_FALSE (Processor::isInstanceLinkIdInUse (id, -1));
    }
}

TEST_F (InstanceLinkBusTest, TheThirtyThirdInstanceHasNoSlotButStillWorks)
{
    // The 33rd instance finds all 32 slots taken.
    auto instances = makeInstances (33);
    auto& last = *instances.back();
    ASSERT_EQ (last.instanceLinkSlotIndex.load(), -1);

    // No slot holds its id and nobody lists it.
    for (const auto& slot : bus().slots)
        EXPECT_NE (slot.id.load(), last.instanceLinkId.load());
    for (const auto& endpoint : instances.front()->getInstanceLinkEndpoints())
        EXPECT_NE (endpoint.id, last.instanceLinkId.load());

    // It still lists the others, keeps a name and a selection, and processes audio.
    EXPECT_EQ (last.getInstanceLinkEndpoints().size(), 32u);
    last.setInstanceLinkName ("Overheads");
    EXPECT_EQ (last.getInstanceLinkName(), "Overheads");
    last.setSelectedInstanceLinkIds ({ instances[0]->instanceLinkId.load() });
    EXPECT_EQ (last.getSelectedInstanceLinkIds(), (Ids { instances[0]->instanceLinkId.load() }));

    // Runs one audio block through the unslotted instance. Every output sample must be finite.
    last.prepareToPlay (48000.0, 256);
    auto buffer = fixtures::makeImpulse (2, 256, 10, 0.8f);
    juce::MidiBuffer midi;
    last.processBlock (buffer, midi);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    last.releaseResources();

    // Its destruction must leave the slots of the others alone.
    instances.pop_back();
    for (const auto& slot : bus().slots)
        EXPECT_TRUE (slot.active.load());
}

TEST_F (InstanceLinkBusTest, AReleasedSlotIsClearedAndTakenByTheNextInstance)
{
    auto instances = makeInstances (32);
    auto& leaving = *instances[4];
    ASSERT_EQ (leaving.instanceLinkSlotIndex.load(), 4);

    // Leave traces in the ring so that the clearing shows.
    auto& slot = slotOf (leaving);
    // Three hits raise the slot's eventCount to 3 and the bus-wide sequence by 3.
    for (int i = 0; i < 3; ++i)
        slot.publishHit (bus().eventSequence, 1000 + i, 0.5f, 77);
    const auto sequenceBefore = bus().eventSequence.load();
    ASSERT_EQ (slot.eventCount.load(), 3u);

    // This temporary is destroyed at the end of the statement. Since it got no slot, releasing it
    // frees nothing.
    EXPECT_EQ (Processor().instanceLinkSlotIndex.load(), -1); // bus full

    // Erasing destroys the instance in slot 4.
    instances.erase (instances.begin() + 4);
    EXPECT_FALSE (bus().slots[4].active.load());
    EXPECT_EQ (bus().slots[4].id.load(), 0u);
    EXPECT_EQ (bus().slots[4].eventCount.load(), 0u);
    EXPECT_TRUE (slotName (4).isEmpty());
    for (const auto& event : bus().slots[4].events)
        expectEventIsEmpty (event);
    EXPECT_EQ (bus().eventSequence.load(), sequenceBefore); // the bus-wide counter only grows

    // Slot 4 is now the only free slot, and the newcomer claims it with its own id and name.
    auto newcomer = std::make_unique<Processor>();
    EXPECT_EQ (newcomer->instanceLinkSlotIndex.load(), 4);
    EXPECT_TRUE (bus().slots[4].active.load());
    EXPECT_EQ (bus().slots[4].id.load(), newcomer->instanceLinkId.load());
    EXPECT_EQ (slotName (4), newcomer->getInstanceLinkName());
    EXPECT_EQ (bus().slots[4].eventCount.load(), 0u);

    // Leaving again frees it for the next one.
    newcomer.reset();
    // Once freed again, slot 4 goes to the next temporary processor.
    EXPECT_EQ (Processor().instanceLinkSlotIndex.load(), 4);
}

TEST_F (InstanceLinkBusTest, NamesAreTrimmedLimitedAndDefaulted)
{
    Processor processor;
    const auto defaultName = Processor::makeDefaultInstanceLinkName (processor.instanceLinkId.load());
    const auto index = processor.instanceLinkSlotIndex.load();
    ASSERT_GE (index, 0);

    // The name is trimmed, cut to 24 characters, then trimmed again. For example, the first 24
    // characters of the second cut case end in a space, which is dropped to leave 23. Blank input
    // falls back to the default name.
    const struct { juce::String given; juce::String stored; } cases[] {
        { "Kick In", "Kick In" },
        { "  \tSnare Top \n", "Snare Top" },
        { "      ", defaultName },
        { "", defaultName },
        { "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx" },  // 30 characters: the first 24
        { "abcdefghijklmnopqrstuvw xyz", "abcdefghijklmnopqrstuvw" },     // the cut leaves a space last
        { "exactly twenty-four char", "exactly twenty-four char" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 30),
          juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 24) }, // counted in characters
        { "Tom 1", "Tom 1" },
    };

    for (const auto& c : cases)
    {
        processor.setInstanceLinkName (c.given);
        EXPECT_EQ (processor.getInstanceLinkName(), c.stored) << c.given;
        EXPECT_EQ (slotName (index), c.stored) << c.given;
        EXPECT_LE (processor.getInstanceLinkName().length(), 24);
    }
}

TEST_F (InstanceLinkBusTest, SettingTheSameNameAgainLeavesTheSlotAlone)
{
    Processor processor;
    const auto index = processor.instanceLinkSlotIndex.load();
    processor.setInstanceLinkName ("Room");

    // Mark the slot's copy: a second identical set must not write it again.
    {
        const std::lock_guard<std::mutex> lock (bus().busMutex);
        bus().slots[index].name = "marker";
    }
    // "  Room " trims to "Room", the name already held, so the slot is not written and the marker
    // stays. "Room 2" differs and is written.
    processor.setInstanceLinkName ("  Room ");
    EXPECT_EQ (slotName (index), "marker");

    processor.setInstanceLinkName ("Room 2");
    EXPECT_EQ (slotName (index), "Room 2");
}

TEST_F (InstanceLinkBusTest, SelectionDropsZeroOwnIdAndDuplicatesAndKeepsSixteen)
{
    Processor processor;
    const auto own = processor.instanceLinkId.load();
    const std::uint64_t a = own ^ 0x1111, b = own ^ 0x2222;

    // Zero, the processor's own id and the repeated a are dropped, and the remaining order is
    // kept: {a, b}.
    processor.setSelectedInstanceLinkIds ({ a, 0, own, a, b });
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { a, b }));
    EXPECT_EQ (processor.numSelectedInstanceLinkIds.load(), 2);

    Ids many;
    // XOR with a nonzero i << 20 gives 20 distinct ids, none equal to own. Only the first 16 are
    // kept.
    for (std::uint64_t i = 1; i <= 20; ++i)
        many.push_back (own ^ (i << 20));
    processor.setSelectedInstanceLinkIds (many);
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), Ids (many.begin(), many.begin() + 16));

    // A shorter selection leaves no stale entries behind.
    processor.setSelectedInstanceLinkIds ({ b });
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { b }));
    // Entries past the new count are zeroed in the raw array, not merely ignored.
    EXPECT_EQ (processor.selectedInstanceLinkIds[0].load(), b);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (processor.selectedInstanceLinkIds[i].load(), 0u) << i;

    processor.setSelectedInstanceLinkIds ({});
    EXPECT_TRUE (processor.getSelectedInstanceLinkIds().empty());

    // Zero entries in the raw array are left out of the copy.
    processor.selectedInstanceLinkIds[0].store (a);
    processor.selectedInstanceLinkIds[2].store (b);
    processor.numSelectedInstanceLinkIds.store (3);
    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), (Ids { a, b }));
}

TEST_F (InstanceLinkBusTest, EndpointsListTheOtherLiveInstancesInSlotOrder)
{
    // Slots 0 to 3 are claimed, and the instance in slot 2 is named Snare. After the erase, the
    // vector holds the instances in slots 0, 2 and 3.
    auto instances = makeInstances (4);
    instances[2]->setInstanceLinkName ("Snare");
    instances.erase (instances.begin() + 1); // slot 1 becomes free

    // A claimed slot whose name was emptied is listed by its number.
    {
        const std::lock_guard<std::mutex> lock (bus().busMutex);
        bus().slots[3].name = {};
    }

    const auto endpoints = instances[0]->getInstanceLinkEndpoints();
    ASSERT_EQ (endpoints.size(), 2u);
    EXPECT_EQ (endpoints[0].id, instances[1]->instanceLinkId.load());
    EXPECT_EQ (endpoints[0].name, "Snare");
    EXPECT_EQ (endpoints[1].id, instances[2]->instanceLinkId.load());
    EXPECT_EQ (endpoints[1].name, "INST-04");

    // No instance lists itself or a zero id.
    for (const auto& instance : instances)
        for (const auto& endpoint : instance->getInstanceLinkEndpoints())
        {
            EXPECT_NE (endpoint.id, instance->instanceLinkId.load());
            EXPECT_NE (endpoint.id, 0u);
        }
}

TEST_F (InstanceLinkBusTest, RingEntriesFollowTheWriteProtocol)
{
    Processor first, second;
    auto& mine = slotOf (first);
    auto& theirs = slotOf (second);
    const auto base = bus().eventSequence.load(); // 0 in a fresh process

    // publishHit returns the slot's own sequence, giving 1, 1, 2 here, while the bus counter
    // numbers hits across slots as base + 1, + 2, + 3. Strength is clamped to the range 0 to 1, so
    // 1.7 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ (mine.publishHit (bus().eventSequence, 500, 1.7f, 1234), 1);
    EXPECT_EQ (theirs.publishHit (bus().eventSequence, 600, 0.2f, 1235), 1);
    EXPECT_EQ (mine.publishHit (bus().eventSequence, 900, -0.5f, 1236), 2);

    const auto& hit1 = mine.events[0];
    EXPECT_EQ (hit1.sampleTime.load(), 500);
    EXPECT_EQ (hit1.strength.load(), 1.0f); // clamped at publication
    EXPECT_EQ (hit1.timeMs.load(), 1234u);
    EXPECT_EQ (hit1.sequence.load(), base + 1);
    // A published entry has state 1 and slotSequence equal to the returned number.
    EXPECT_EQ (hit1.state.load(), 1);
    EXPECT_EQ (hit1.slotSequence.load(), 1);
    EXPECT_EQ (theirs.events[0].sequence.load(), base + 2);
    EXPECT_EQ (mine.events[1].sequence.load(), base + 3);
    EXPECT_EQ (mine.events[1].strength.load(), 0.0f);
    EXPECT_EQ (mine.eventCount.load(), 2u);

    // The owner's raise never lowers and never exceeds 1; its marks exclude each other.
    mine.raiseHitStrength (2, 0.4f);
    mine.raiseHitStrength (2, 0.3f);
    EXPECT_EQ (mine.events[1].strength.load(), 0.4f);
    mine.raiseHitStrength (2, 3.0f);
    EXPECT_EQ (mine.events[1].strength.load(), 1.0f);

    // Mark 2 and mark 4 each replace the other, while the published bit 1 is kept.
    mine.markHit (2, 2);
    EXPECT_EQ (mine.events[1].state.load(), 1 | 2);
    mine.markHit (2, 4);
    EXPECT_EQ (mine.events[1].state.load(), 1 | 4);

    // Hit 34 overwrites the entry of hit 2: updates for hit 2 no longer land.
    for (int k = 3; k <= 34; ++k)
        mine.publishHit (bus().eventSequence, 1000 + k, 0.1f, 2000);
    EXPECT_EQ (mine.eventCount.load(), 34u);
    EXPECT_EQ (mine.events[1].slotSequence.load(), 34);
    // The entry now carries slotSequence 34, so updates addressed to 2 leave it at strength 0.1
    // and state 1.
    mine.raiseHitStrength (2, 0.9f);
    mine.markHit (2, 2);
    EXPECT_EQ (mine.events[1].strength.load(), 0.1f);
    EXPECT_EQ (mine.events[1].state.load(), 1);

    // The owner's link reset empties the ring but keeps the slot.
    mine.clearEvents();
    EXPECT_EQ (mine.eventCount.load(), 0u);
    for (const auto& event : mine.events)
        expectEventIsEmpty (event);
    EXPECT_TRUE (mine.active.load());
    EXPECT_EQ (mine.id.load(), first.instanceLinkId.load());
    EXPECT_EQ (slotName (first.instanceLinkSlotIndex.load()), first.getInstanceLinkName());
    // 3 + 32 hits give base + 35, and clearEvents does not roll the bus counter back.
    EXPECT_EQ (bus().eventSequence.load(), base + 35);
}

TEST_F (InstanceLinkBusTest, NameReadsNeverRaceRenames)
{
    Processor processor;
    const juce::String names[] { "Kick In", "Kick Out", "Snare Top" };
    std::atomic<bool> stop { false };

    // A second thread renames 2000 times while the main thread reads the name concurrently.
    std::thread renamer ([&]
    {
        for (int i = 0; i < 2000; ++i)
            processor.setInstanceLinkName (names[i % 3]);
        stop.store (true);
    });

    // A host thread saving state meanwhile reads only whole names.
    while (! stop.load())
    {
        const auto name = processor.getInstanceLinkName();
        // The default name is allowed because a read can land before the first rename.
        EXPECT_TRUE (name == names[0] || name == names[1] || name == names[2]
                     || name == Processor::makeDefaultInstanceLinkName (processor.instanceLinkId.load()))
            << name;
    }
    renamer.join();
    // The last rename is i = 1999, and 1999 % 3 = 1, so names[1] remains.
    EXPECT_EQ (processor.getInstanceLinkName(), names[1]);
}
