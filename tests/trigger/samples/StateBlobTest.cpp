/*
 * Tests the processor's saved state block end to end: the layout JUCE's binary XML wrapper gives
 * it, round trips of parameters, options and matrix cells, and how link identity (id, name, links,
 * LINK setting) is taken or kept on restore. It also checks that damaged, crafted or oversized
 * blocks are refused with the instance unchanged. Small helpers turn a block into a value tree,
 * write a short noise hit, and set or read parameters in plain units. Each test gets its own
 * temporary home and sample folder. Later tests add fields a newer writer may write; these must be
 * read around and, while the result stays within the reader's bounds, saved back where they stood.
 * A refused state is carried beside the instance's own until another restore replaces it.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "CraftedXml.h"
#include "PluginProcessor.h"
#include "StateTestSupport.h"
#include "TextOf.h"
#include "XmlWriter.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
    using Processor = NewProjectAudioProcessor;
    using namespace statetest;

    // The XML inside a state block, as a value tree.
    juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        // getXmlFromBinary returns null for a block it cannot read. The tree is then invalid,
        // which lets tests tell a rejected block from a read one.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    void setParameter (Processor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // Host-facing parameter values are normalised, so the plain value goes through the
        // parameter's range first. An id the processor lacks would give a null pointer here.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float parameterValue (Processor& processor, const char* id)
    {
        // The raw value is the plain, denormalised number, in the same units setParameter takes.
        return processor.parameters.getRawParameterValue (id)->load();
    }

    juce::File writeHit (const fixtures::TempFolder& folder, const juce::String& name, float peak, std::int64_t seed = 1)
    {
        const auto file = folder / name;
        // 4800 frames at 48 kHz is 0.1 s. The seed varies the noise, so files written with
        // different seeds hold different audio. The write's result is not checked, and the path is
        // returned either way.
        fixtures::writeWav (file, fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, peak, 0.02, seed), 48000.0);
        return file;
    }

    class StateBlobTest : public ::testing::Test
    {
    protected:
        // Members are built in declaration order, so each test's home exists before its sample
        // folder, and both go away with the fixture.
        fixtures::ScopedTempHome home;
        fixtures::TempFolder samples;
    };
}

TEST_F (StateBlobTest, BlockIsJucesXmlWrapperWithTheRootPropertiesInOrder)
{
    Processor processor;
    // A fresh processor has no samples, so the block holds default parameters and an empty matrix.
    const auto block = saveState (processor);

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The declared length counts the XML bytes only: the block size less 4 magic bytes, 4 length
    // bytes and 1 trailing zero.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Read from offset 8 for exactly length bytes, so the trailing zero is not part of the text.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    // No newline anywhere means the XML was written on a single line.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto tree = treeOf (block);
    ASSERT_TRUE (tree.hasType ("PARAMETERS"));
    // The root properties must appear in exactly this order, so a change in the writer's order
    // fails here.
    const juce::StringArray expectedOrder { "selectedSampleFiles", "lastDirectory", "sampleAutoTrim", "sampleAutoPhase",
                                            "matrixStateVersion", "instanceLinkId", "instanceLinkName",
                                            "uiScalePreset", "selectedInstanceLinkIds" };
    juce::StringArray order;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        order.add (tree.getPropertyName (i).toString());
    EXPECT_EQ (order, expectedOrder);

    // 5 is this writer's matrix state version. The last test marks a state 4 to select the earlier
    // reading.
    EXPECT_EQ ((int) tree.getProperty ("matrixStateVersion"), 5);
    // The id is stored as upper-case hex of the 64-bit value, read through an int64 cast so the
    // same bits are printed.
    EXPECT_EQ (tree.getProperty ("instanceLinkId").toString(),
               juce::String::toHexString ((juce::int64) processor.instanceLinkId.load()).toUpperCase());
    EXPECT_EQ (tree.getProperty ("instanceLinkName").toString(), processor.getInstanceLinkName());
    // A fresh instance has auto trim off and auto phase on.
    EXPECT_FALSE ((bool) tree.getProperty ("sampleAutoTrim"));
    EXPECT_TRUE ((bool) tree.getProperty ("sampleAutoPhase"));

    // "matrixState" follows the parameters, with four slots of two states each.
    ASSERT_EQ (tree.getNumChildren(), 22);
    EXPECT_TRUE (tree.getChild (21).hasType ("matrixState"));
    const auto matrix = tree.getChild (21);
    ASSERT_EQ (matrix.getNumChildren(), 4);
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto slotTree = matrix.getChild (slot);
        // Slots are written in order 0..3, each carrying its own index as a property.
        EXPECT_EQ ((int) slotTree.getProperty ("index"), slot);
        ASSERT_EQ (slotTree.getNumChildren(), 2);
        EXPECT_EQ (slotTree.getChild (0).getProperty ("name").toString(), "auto");
        EXPECT_EQ (slotTree.getChild (1).getProperty ("name").toString(), "manual");
    }

    // Saving twice does not pile up matrix children.
    restoreState (processor, block);
    EXPECT_EQ (treeOf (saveState (processor)).getNumChildren(), 22);
}

TEST_F (StateBlobTest, ParametersAndOptionsSurviveARoundTrip)
{
    Processor source;
    setParameter (source, "detail", 0.25f);
    setParameter (source, "retrigger", 40.0f);
    setParameter (source, "rrMode", 2.0f);
    setParameter (source, "inputGain", -6.0f);
    setParameter (source, "velocityRangeStart", 0.8f);
    setParameter (source, "velocityRangeEnd", 0.2f);

    Processor restored;
    restoreState (restored, saveState (source));

    EXPECT_NEAR (parameterValue (restored, "detail"), 0.25f, 1e-6f);
    EXPECT_NEAR (parameterValue (restored, "retrigger"), 40.0f, 1e-6f);
    EXPECT_NEAR (parameterValue (restored, "rrMode"), 2.0f, 1e-6f);
    EXPECT_NEAR (parameterValue (restored, "inputGain"), -6.0f, 1e-5f);
    // The flag marking a restore must be clear again once restoreState returns.
    EXPECT_FALSE (restored.stateRestoreInProgress.load());
}

TEST_F (StateBlobTest, LinkIdentityFollowsWhetherTheStoredIdIsStillLive)
{
    auto first = std::make_unique<Processor>();
    const auto firstId = first->instanceLinkId.load();
    // Saved while first lives, so the stored id is still held in the shared bus when the duplicate
    // restores it.
    const auto block = saveState (*first);

    // Duplicated while the source runs: a new id, and the default name follows it.
    Processor duplicate;
    restoreState (duplicate, block);
    EXPECT_NE (duplicate.instanceLinkId.load(), firstId);
    EXPECT_NE (duplicate.instanceLinkId.load(), 0u);
    // The default name is derived from the id, so a new id also brings a new default name.
    EXPECT_EQ (duplicate.getInstanceLinkName(), Processor::makeDefaultInstanceLinkName (duplicate.instanceLinkId.load()));

    // A user-given name survives the new id, made distinct from the source's, which still shows it.
    first->setInstanceLinkName ("Snare Top");
    const auto named = saveState (*first);
    Processor namedDuplicate;
    restoreState (namedDuplicate, named);
    EXPECT_NE (namedDuplicate.instanceLinkId.load(), firstId);
    // The suffix counts up across live holders of the name: the source keeps "Snare Top", the
    // first duplicate takes " 2" and the next " 3".
    EXPECT_EQ (namedDuplicate.getInstanceLinkName(), "Snare Top 2");
    Processor secondDuplicate;
    restoreState (secondDuplicate, named);
    EXPECT_EQ (secondDuplicate.getInstanceLinkName(), "Snare Top 3");

    // Reopened after the source is gone: the stored id is free and taken back.
    first.reset();
    Processor reopened;
    restoreState (reopened, block);
    EXPECT_EQ (reopened.instanceLinkId.load(), firstId);
    // instanceLinkSlotIndex is the bus slot the instance registered in. A negative value means
    // none, hence the check before indexing.
    const auto slot = reopened.instanceLinkSlotIndex.load();
    ASSERT_GE (slot, 0);
    // The bus is process-wide, and the slot at the recorded index must hold the reclaimed id.
    EXPECT_EQ (Processor::getSharedInstanceLinkBus().slots[slot].id.load(), firstId);
}

// Who an instance is (id, name, links, LINK's on/off) comes from a state only where the instance has none yet and the
// state's id is free: its own project's state. An instance that has one (it took one, or its user named or linked
// it) keeps it whatever state arrives; a fresh one given a live instance's state (a copy, or that instance's preset)
// keeps its fresh id and links and takes a distinct name; a kit preset (no id, name or links) brings none of it.
// Each state sets LINK the other way from the loading instance, and Mix, which always comes.
TEST_F (StateBlobTest, WhoAnInstanceIsComesOnlyWithItsOwnState)
{
    // Where the arriving state came from: an instance that is gone, one still alive, or a kit
    // preset stripped of the three identity properties.
    enum class Arriving { projectOfAnInstanceGone, stateOfALiveInstance, kitPreset };
    // What the loading instance ends with: all of the source's identity, only a numbered copy of
    // its name, or none of it.
    enum class Expect { takesAll, takesADistinctName, keepsAll };

    struct Case
    {
        const char* what;
        bool identified;
        Arriving arriving;
        Expect expect;
    };

    const Case cases[] {
        { "fresh, its project's state",             false, Arriving::projectOfAnInstanceGone, Expect::takesAll },
        { "fresh, a copy or a live one's preset",   false, Arriving::stateOfALiveInstance,    Expect::takesADistinctName },
        { "fresh, a kit preset",                    false, Arriving::kitPreset,               Expect::keepsAll },
        { "identified, a preset of an absent one",  true,  Arriving::projectOfAnInstanceGone, Expect::keepsAll },
        { "identified, a live one's preset",        true,  Arriving::stateOfALiveInstance,    Expect::keepsAll },
        { "identified, a kit preset",               true,  Arriving::kitPreset,               Expect::keepsAll },
    };

    // LINK counts as on only when instanceLinkMode is 0 and instanceLinkEnable is above 0.5.
    // setLink writes both, so the pair shows which side's setting won.
    const auto linkOn = [] (Processor& p) { return parameterValue (p, "instanceLinkMode") == 0.0f
                                                   && parameterValue (p, "instanceLinkEnable") > 0.5f; };
    const auto setLink = [] (Processor& p, bool on)
    {
        setParameter (p, "instanceLinkMode", on ? 0.0f : 1.0f);
        setParameter (p, "instanceLinkEnable", on ? 1.0f : 0.0f);
    };

    // The partner only gives identified instances a live id to link to.
    Processor partner;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        Processor loading;
        if (c.identified)
        {
            loading.setInstanceLinkName ("Snare Top");
            loading.setSelectedInstanceLinkIds ({ partner.instanceLinkId.load() });
        }
        // LINK is on exactly for identified instances, and the source gets the opposite setting,
        // so after the restore linkOn shows whether LINK came from the state.
        setLink (loading, c.identified);
        const auto ownId = loading.instanceLinkId.load();
        const auto ownName = loading.getInstanceLinkName();
        // The instance's identity before the restore, compared in the keepsAll and
        // takesADistinctName branches.
        const auto ownLinks = loading.getSelectedInstanceLinkIds();

        auto source = std::make_unique<Processor>();
        source->setInstanceLinkName ("Kick In");
        source->setSelectedInstanceLinkIds ({ 0xA1 });
        setLink (*source, ! c.identified);
        // mix is set on the source to show that ordinary parameters arrive in every case, whatever
        // happens to identity.
        setParameter (*source, "mix", 0.3f);
        const auto sourceId = source->instanceLinkId.load();
        auto state = saveState (*source);

        // A kit preset is the same state with the id, name and links removed, then wrapped again
        // by blockOf.
        if (c.arriving == Arriving::kitPreset)
        {
            auto tree = treeOf (state);
            for (const auto* property : { "instanceLinkId", "instanceLinkName", "selectedInstanceLinkIds" })
                tree.removeProperty (property, nullptr);
            state = blockOf (tree);
        }

        // Except for the live-instance case, the source is destroyed before the restore, so its id
        // is free in the bus.
        if (c.arriving != Arriving::stateOfALiveInstance)
            source.reset();

        restoreState (loading, state);
        // Mix arrives even where identity is refused, because parameters are applied independently
        // of it.
        EXPECT_FLOAT_EQ (parameterValue (loading, "mix"), 0.3f);
        // tookLastStateAsOwn is true only for the fresh instance given a state whose id is free.
        EXPECT_EQ (loading.tookLastStateAsOwn(), c.expect == Expect::takesAll);

        const auto slot = loading.instanceLinkSlotIndex.load();
        ASSERT_GE (slot, 0);
        // Whatever id the instance ends with, its bus slot must hold it, so a taken id replaces
        // the earlier registration.
        EXPECT_EQ (Processor::getSharedInstanceLinkBus().slots[slot].id.load(), loading.instanceLinkId.load());

        switch (c.expect)
        {
            case Expect::takesAll:
                EXPECT_EQ (loading.instanceLinkId.load(), sourceId);
                EXPECT_EQ (loading.getInstanceLinkName(), "Kick In");
                EXPECT_EQ (loading.getSelectedInstanceLinkIds(), std::vector<std::uint64_t> { 0xA1 });
                // Taking the state as its own, the instance also takes the source's LINK setting,
                // which is the opposite of its own.
                EXPECT_EQ (linkOn (loading), ! c.identified);
                break;

            case Expect::takesADistinctName:
                EXPECT_EQ (loading.instanceLinkId.load(), ownId);
                // Only the name is borrowed, numbered to stay distinct from the live source. The
                // id, links and LINK setting stay as the instance had them.
                EXPECT_EQ (loading.getInstanceLinkName(), "Kick In 2");
                EXPECT_EQ (loading.getSelectedInstanceLinkIds(), ownLinks);
                EXPECT_EQ (linkOn (loading), c.identified);
                break;

            case Expect::keepsAll:
                EXPECT_EQ (loading.instanceLinkId.load(), ownId);
                EXPECT_EQ (loading.getInstanceLinkName(), ownName);
                EXPECT_EQ (loading.getSelectedInstanceLinkIds(), ownLinks);
                EXPECT_EQ (linkOn (loading), c.identified);
                break;
        }

        // Once it took anything of who it is, the next state brings nothing of it; a kit preset left it fresh.
        const auto idNow = loading.instanceLinkId.load();
        const auto nameNow = loading.getInstanceLinkName();
        // later is alive while its state is restored, so its id is never free and no case can take
        // it.
        Processor later;
        later.setInstanceLinkName ("Tom");
        setLink (later, true);
        const auto laterState = saveState (later);
        restoreState (loading, laterState);
        // Only a fresh instance that received a kit preset is still fresh, and it takes a distinct
        // name from Tom's live state: "Tom 2".
        const auto stillFresh = ! c.identified && c.arriving == Arriving::kitPreset;
        // The id must be the same after the second restore in every case.
        EXPECT_EQ (loading.instanceLinkId.load() == idNow, true);
        EXPECT_EQ (loading.getInstanceLinkName(), stillFresh ? juce::String ("Tom 2") : nameNow);
    }
}

// A state restored again into the instance that wrote it (a host that restores twice, a snapshot) changes nothing
// of who it is, and one of its user's edits is enough to hold its identity: a name, or links.
TEST_F (StateBlobTest, AnInstanceHoldsItsIdentityFromItsUsersFirstEdit)
{
    Processor source;
    source.setInstanceLinkName ("Kick In");
    source.setSelectedInstanceLinkIds ({ 0xA1 });
    const auto state = saveState (source);
    // Restored into the instance that wrote it: the stored id is its own live one, so name and
    // links stay.
    restoreState (source, state);
    EXPECT_EQ (source.getInstanceLinkName(), "Kick In");
    EXPECT_EQ (source.getSelectedInstanceLinkIds(), std::vector<std::uint64_t> { 0xA1 });

    auto sourceId = source.instanceLinkId.load();
    juce::MemoryBlock gone;
    {
        Processor absent;
        absent.setInstanceLinkName ("Floor Tom");
        gone = saveState (absent);
    }

    // Edit 0 sets only a name and edit 1 only links. Either alone must stop the instance from
    // taking a free state's identity.
    for (const auto edit : { 0, 1 })
    {
        Processor loading;
        if (edit == 0)
            loading.setInstanceLinkName ("Snare Top");
        else
            loading.setSelectedInstanceLinkIds ({ sourceId });
        const auto ownName = loading.getInstanceLinkName();
        restoreState (loading, gone);
        EXPECT_EQ (loading.getInstanceLinkName(), ownName) << edit;
        EXPECT_FALSE (loading.tookLastStateAsOwn()) << edit;
    }
}

TEST_F (StateBlobTest, SelectionAndUiScaleAreReadAsWritten)
{
    Processor processor;
    auto tree = treeOf (saveState (processor));
    // Blanks, a zero id and the same id in two cases read back as one 0xA1. Empty entries and 0
    // are dropped, hex is read regardless of case, and repeats merge.
    tree.setProperty ("selectedInstanceLinkIds", ", ,A1,0,a1", nullptr);
    // Preset 7 is past the highest index and is clamped to 2. It is written to the shared index
    // and to the instance's, and stored in the UI settings file.
    tree.setProperty ("uiScalePreset", 7, nullptr);
    restoreState (processor, blockOf (tree));

    EXPECT_EQ (processor.getSelectedInstanceLinkIds(), std::vector<std::uint64_t> { 0xA1 });
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 2);
    EXPECT_EQ (processor.uiScalePresetIndex.load(), 2);
    ASSERT_TRUE (processor.getUiSettingsFile().existsAsFile());
    EXPECT_TRUE (processor.getUiSettingsFile().loadFileAsString().contains ("uiScalePreset"));

    // Into another new instance (the id left out, so that the state is its own): no links, the scale clamped to 0.
    tree.setProperty ("uiScalePreset", -1, nullptr);
    tree.setProperty ("selectedInstanceLinkIds", "", nullptr);
    tree.removeProperty ("instanceLinkId", nullptr);
    Processor another;
    restoreState (another, blockOf (tree));
    EXPECT_TRUE (another.tookLastStateAsOwn());
    // -1 is clamped up to the lowest index, 0.
    EXPECT_EQ (Processor::getSharedUiScalePresetIndex().load(), 0);
    EXPECT_TRUE (another.getSelectedInstanceLinkIds().empty());
}

// Each malformed block goes straight to setStateInformation. Afterwards detail must still be 0.3,
// the id unchanged and the restore flag clear, so a rejection leaves no partial state behind.
TEST_F (StateBlobTest, RejectedBlocksChangeNothing)
{
    Processor processor;
    setParameter (processor, "detail", 0.3f);
    const auto idBefore = processor.instanceLinkId.load();

    const auto good = saveState (processor);
    const auto* goodBytes = static_cast<const char*> (good.getData());

    // Copies the good block and overwrites bytes 4..7, the length field, with the given value in
    // little-endian order.
    auto withLength = [&] (juce::uint32 length)
    {
        juce::MemoryBlock block (good);
        juce::ByteOrder::littleEndianInt (static_cast<char*> (block.getData()) + 4);
        auto* bytes = static_cast<unsigned char*> (block.getData());
        bytes[4] = (unsigned char) (length & 0xff);
        bytes[5] = (unsigned char) ((length >> 8) & 0xff);
        bytes[6] = (unsigned char) ((length >> 16) & 0xff);
        bytes[7] = (unsigned char) ((length >> 24) & 0xff);
        return block;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Eight bytes is the header alone, with no XML after it.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (goodBytes, 8) });
    // Only the first magic byte differs from the good block.
    cases.push_back ({ "wrong magic", [&] { juce::MemoryBlock b (good); static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    // A declared length of zero leaves no XML to read.
    cases.push_back ({ "length zero", withLength (0) });
    // 0x80000000 has the top bit set, so a reader taking the length as signed 32-bit sees a
    // negative value.
    cases.push_back ({ "length negative", withLength (0x80000000u) });
    // Half the block keeps the header and its full declared length, so the length runs past the
    // data.
    cases.push_back ({ "cut inside the XML", juce::MemoryBlock (goodBytes, good.getSize() / 2) });
    // A valid wrapper around an element named x, with every byte from offset 8 up to the final
    // zero replaced by '#'. The wrapper checks pass, but the text is not XML.
    cases.push_back ({ "not XML", [] { juce::MemoryBlock b; juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("x"), b);
                                       auto* bytes = static_cast<char*> (b.getData());
                                       for (size_t i = 8; i + 1 < b.getSize(); ++i) bytes[i] = '#';
                                       return b; }() });
    // 4096 bytes from a fixed seed, so this case is the same on every run.
    cases.push_back ({ "random bytes", [] { juce::MemoryBlock b (4096); juce::Random r (7);
                                          for (size_t i = 0; i < b.getSize(); ++i) static_cast<char*> (b.getData())[i] = (char) r.nextInt (256);
                                          return b; }() });

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_NEAR (parameterValue (processor, "detail"), 0.3f, 1e-6f) << c.name;
        EXPECT_EQ (processor.instanceLinkId.load(), idBefore) << c.name;
        EXPECT_FALSE (processor.stateRestoreInProgress.load()) << c.name;
    }

    // A null pointer with a non-zero size must be ignored too.
    processor.setStateInformation (nullptr, 100);
    EXPECT_NEAR (parameterValue (processor, "detail"), 0.3f, 1e-6f);
}

// Cells come back at their stored column and row. A cell whose file is gone stays occupied and
// marked missing, showing its stored analysis values.
TEST_F (StateBlobTest, MatrixCellsComeBackAtTheirStoredPlacesAndMissingFilesStay)
{
    const auto kept = writeHit (samples, "kept.wav", 0.8f, 1);
    const auto deleted = writeHit (samples, "deleted.wav", 0.5f, 2);

    // The stored values differ from anything the file would give, so matching them below shows
    // they came from the state.
    auto gone = cellTree (4, 2, deleted);
    gone.setProperty ("peak", 0.5, nullptr);
    gone.setProperty ("rms", 0.125, nullptr);
    gone.setProperty ("sampleRate", 96000.0, nullptr);
    gone.setProperty ("channels", 2, nullptr);
    gone.setProperty ("lengthSamples", 1234, nullptr);
    gone.setProperty ("lengthSeconds", 0.5, nullptr);
    gone.setProperty ("startOffset", 17, nullptr);
    gone.setProperty ("invertPolarity", true, nullptr);
    gone.setProperty ("enabled", false, nullptr);
    gone.setProperty ("source", 1, nullptr);
    // Deleted before the restore, so nothing can be read from the file and only the stored
    // properties remain.
    ASSERT_TRUE (deleted.deleteFile());

    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    restoreState (processor, blockOf (manualSlotState (2, { cellTree (7, 3, kept), gone })));

    // manualSlotState (2, ...) makes slot 2 active and manual, as the two checks below expect.
    EXPECT_EQ (processor.activeSlot.load(), 2);
    EXPECT_EQ (processor.getMatrixMode (2), Processor::MatrixMappingMode::manual);

    const auto present = processor.getCellInfo (2, 7, 3);
    EXPECT_TRUE (present.occupied);
    EXPECT_FALSE (present.missing);
    EXPECT_TRUE (Processor::isSameSampleFile (present.file, kept));
    // The kept file was written with peak 0.8, and its peak is read back within 0.05 of that.
    EXPECT_NEAR (present.peak, 0.8f, 0.05f);

    const auto missing = processor.getCellInfo (2, 4, 2);
    EXPECT_TRUE (missing.occupied);
    EXPECT_TRUE (missing.missing);
    EXPECT_FALSE (missing.enabled);
    // Stored source 1 reads back as MatrixMappingSource::tag.
    EXPECT_EQ (missing.source, Processor::MatrixMappingSource::tag);
    EXPECT_FLOAT_EQ (missing.peak, 0.5f);
    EXPECT_FLOAT_EQ (missing.rms, 0.125f);
    EXPECT_EQ (missing.sampleRate, 96000.0);
    EXPECT_EQ (missing.channels, 2);
    EXPECT_EQ (missing.lengthSamples, 1234);
    EXPECT_EQ (missing.lengthSeconds, 0.5);
    EXPECT_EQ (missing.startOffset, 17);
    EXPECT_TRUE (missing.invertPolarity);

    // Written back as it came in, the missing cell marked so.
    const auto tree = treeOf (saveState (processor));
    // matrixState, then slot 2, then its second state, the manual one.
    const auto manual = tree.getChildWithName ("matrixState").getChild (2).getChild (1);
    ASSERT_EQ (manual.getNumChildren(), 2);
    EXPECT_EQ ((int) manual.getChild (0).getProperty ("col"), 4); // row 2 before row 3
    // The saved order is not the input order: kept was listed first, yet the missing cell comes
    // first.
    EXPECT_TRUE ((bool) manual.getChild (0).getProperty ("missing"));
    EXPECT_EQ (manual.getChild (0).getProperty ("fileName").toString(), "deleted.wav");
    EXPECT_FALSE ((bool) manual.getChild (1).getProperty ("missing"));
}

// Out-of-range places, non-number analysis values, a folder and a FIFO as cell files, and more
// cells than fit must all restore to in-range values. Opening the FIFO for reading would block
// until a writer appears, so reaching the checks shows the restore did not open it.
TEST_F (StateBlobTest, AbsurdStoredValuesAreClampedAndNeverDecodedFromDevices)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    const auto fifo = samples / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Column 14 is past the last column index, 11. The cell below puts column -5 and row 99
    // outside the grid.
    auto far = cellTree (14, 2, file);
    auto near = cellTree (11, 2, file);
    // This cell points at the sample folder itself rather than a file, with a non-number peak and
    // an out-of-range length.
    auto nan = cellTree (-5, 99, samples.get());
    nan.setProperty ("peak", "nan", nullptr);
    nan.setProperty ("lengthSeconds", "1e999", nullptr);
    auto device = cellTree (3, 1, fifo);

    auto tree = manualSlotState (1, { far, near, nan, device });
    auto state = tree.getChild (0).getChild (0).getChild (0);
    // i % 12 and (i / 12) % 5 fill the rows in order: i = 48..55 land on row 4, columns 0..7. None
    // of these files exist.
    for (int i = 0; i < 56; ++i)
        state.appendChild (cellTree (i % 12, (i / 12) % 5, samples / ("none" + juce::String (i) + ".wav")), nullptr);
    // The slot written as 1 is re-indexed to 3, so the checks read slot 3.
    tree.getChild (0).getChild (0).setProperty ("index", 3, nullptr);
    // A non-number range start must come back finite and within 0..1.
    tree.getChild (0).getChild (0).setProperty ("velocityRangeStart", "nan", nullptr);

    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    restoreState (processor, blockOf (tree));

    // Sixty cells are read (a matrix holds no more, and a state of more is refused
    // whole), the later ones winning a place: the four above and the 56 after them, which fill the rows up to
    // column 7 of row 4.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 12; ++col)
            EXPECT_EQ (processor.getCellInfo (3, col, row).occupied, row < 4 || col < 8) << col << "," << row;

    const auto slot3Start = processor.slotVelocityRangeStart[3].load();
    EXPECT_TRUE (std::isfinite (slot3Start));
    EXPECT_GE (slot3Start, 0.0f);
    EXPECT_LE (processor.slotVelocityRangeEnd[3].load(), 1.0f);
}

// When matrixState appears twice only the last applies, so the first one's cell at (0,0) is absent
// and the second's at (5,1) is present.
TEST_F (StateBlobTest, LastMatrixStateWinsAndLegacyListsApplyWithoutOne)
{
    const auto a = writeHit (samples, "a.wav", 0.9f, 3);
    const auto b = writeHit (samples, "b.wav", 0.4f, 4);

    auto tree = manualSlotState (0, { cellTree (0, 0, a) });
    // Appends a copy of a second tree's matrixState, so the root holds two.
    tree.appendChild (manualSlotState (0, { cellTree (5, 1, b) }).getChild (0).createCopy(), nullptr);

    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    restoreState (processor, blockOf (tree));
    EXPECT_FALSE (processor.getCellInfo (0, 0, 0).occupied);
    EXPECT_TRUE (processor.getCellInfo (0, 5, 1).occupied);

    // Legacy: no matrix, a list of files; missing entries are skipped.
    juce::ValueTree legacy ("PARAMETERS");
    // The legacy list is newline-separated full paths. The blank line and the path that does not
    // exist are skipped, leaving one loaded layer.
    legacy.setProperty ("selectedSampleFiles", a.getFullPathName() + "\n  \n" + (samples / "nope.wav").getFullPathName(), nullptr);
    Processor fresh;
    fresh.prepareToPlay (48000.0, 256);
    restoreState (fresh, blockOf (legacy));
    EXPECT_EQ (fresh.getLoadedLayerFiles().size(), 1);
}

// A restore must not hold up the audio thread: processBlock keeps returning while twenty restores
// run.
TEST_F (StateBlobTest, AudioKeepsRunningWhileAStateIsRestored)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    Processor processor;
    processor.prepareToPlay (48000.0, 64);
    const auto block = blockOf (manualSlotState (0, { cellTree (0, 0, file), cellTree (1, 0, file) }));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Each pass clears a two-channel 64-sample buffer, processes it with no MIDI and counts it,
    // until stop is set.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Yields up to 200000 times waiting for the count to pass the given one, then returns the
    // count. If the audio thread stalls, it gives up instead of waiting forever.
    const auto waitForBlocksBeyond = [&] (int count)
    {
        for (int i = 0; i < 200000 && blocks.load() <= count; ++i)
            std::this_thread::yield();
        return blocks.load();
    };

    // The first wait makes sure audio is running before the restores start.
    const auto before = waitForBlocksBeyond (0);
    for (int i = 0; i < 20; ++i)
        restoreState (processor, block);
    const auto after = waitForBlocksBeyond (before);

    stop.store (true);
    audio.join();
    // A higher count shows processBlock ran after the restores, so they did not leave the audio
    // thread blocked.
    EXPECT_GT (after, before);
    // The restored block's second cell must be in place after the loop.
    EXPECT_TRUE (processor.getCellInfo (0, 1, 0).occupied);
}

// Non-number text in a parameter's value restores that parameter to its default rather than NaN or
// infinity, and leaves the other parameters as stored.
TEST_F (StateBlobTest, ParameterValuesThatAreNotNumbersTakeTheirDefaults)
{
    Processor source;
    setParameter (source, "detail", 0.4f);
    auto tree = treeOf (saveState (source));

    const struct { const char* id; const char* text; } poisoned[] {
        { "inputGain", "nan" }, { "output", "inf" }, { "sensitivity", "-inf" }, { "mix", "1e999" }, { "leveling", "NaN" },
    };
    for (const auto& p : poisoned)
        tree.getChildWithProperty ("id", p.id).setProperty ("value", p.text, nullptr);

    Processor restored;
    restored.prepareToPlay (48000.0, 64);
    restoreState (restored, blockOf (tree));

    for (const auto& p : poisoned)
    {
        auto* parameter = restored.parameters.getParameter (p.id);
        // The default is compared in plain units: getDefaultValue is normalised, so it goes
        // through convertFrom0to1.
        EXPECT_EQ (parameterValue (restored, p.id), parameter->convertFrom0to1 (parameter->getDefaultValue())) << p.id;
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << p.id;
    }
    EXPECT_NEAR (parameterValue (restored, "detail"), 0.4f, 1e-6f); // the others as stored

    // Saved back as numbers; and the engine is not silenced (the delayed input passes at "mix" 0).
    const auto saved = treeOf (saveState (restored));
    for (const auto& p : poisoned)
        EXPECT_TRUE (std::isfinite ((double) saved.getChildWithProperty ("id", p.id).getProperty ("value"))) << p.id;

    // With mix at 0, four 4096-sample blocks of constant 0.25 must leave 0.25 at the end of the
    // last block. No NaN reached the signal path.
    setParameter (restored, "mix", 0.0f);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4096; ++i)
                buffer.setSample (channel, i, 0.25f);
        restored.processBlock (buffer, midi);
    }
    EXPECT_EQ (buffer.getSample (0, 4095), 0.25f);
}

// Crafted texts go inside a valid header. Each must be refused with the instance unchanged:
// nesting too deep, long runs of comments or instructions opened by short markers, and more cells
// or states than a restore reads.
TEST_F (StateBlobTest, CraftedTextIsRefusedBeforeParsingOrReadFast)
{
    Processor processor;
    setParameter (processor, "detail", 0.3f);
    const auto idBefore = processor.instanceLinkId.load();

    // Builds a block in JUCE's layout: the magic, then the UTF-8 byte length, then the text and
    // its terminating zero, which the length does not count.
    auto blockOfText = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        const auto utf8 = text.toUTF8();
        const auto length = (juce::uint32) std::strlen (utf8);
        block.append ("VC2!", 4);
        // swapIfBigEndian leaves the value on little-endian machines and swaps it on big-endian
        // ones, so the bytes appended are always little-endian.
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
        block.append (&littleEndian, 4);
        block.append (utf8.getAddress(), length + 1);
        return block;
    };

    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    auto parameters = [&header] (const juce::String& text) { return header + craftedxml::inside ("PARAMETERS", text); };

    // Sixty-one cells is one more than a matrix holds, and nine states in a slot is past what a
    // restore reads.
    const craftedxml::Hostile refused[] {
        { "a hundred thousand levels", parameters (craftedxml::nested (100000)) },
        { "comments opened by \"<!-->\"", parameters (craftedxml::commentRounds (2000, "<!-->", "-->")) },
        { "instructions opened by \"<?>\"", parameters (craftedxml::commentRounds (2000, "<?>", "?>")) },
        { "more cells in a matrix than it holds",
          parameters ("<matrixState><slot><state>" + juce::String::repeatedString ("<cell col=\"0\"/>", 61) + "</state></slot></matrixState>") },
        { "more states in a slot than a restore reads",
          parameters ("<matrixState><slot>" + juce::String::repeatedString ("<state name=\"auto\"/>", 9) + "</slot></matrixState>") },
    };

    auto cases = std::vector<craftedxml::Hostile> (std::begin (refused), std::end (refused));
    // The shared crafted texts, each placed inside a PARAMETERS element, are added after the local
    // ones.
    for (const auto& hostile : craftedxml::hostileTexts ("PARAMETERS"))
        cases.push_back (hostile);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = blockOfText (c.text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (parameterValue (processor, "detail"), 0.3f, 1e-6f);
        EXPECT_EQ (processor.instanceLinkId.load(), idBefore);
        EXPECT_FALSE (processor.stateRestoreInProgress.load());
    }

    // 400,000 "&lt;" in one attribute took JUCE's parser tens of seconds; it reads now, and the value is whole.
    const auto entities = blockOfText (header + "<PARAMETERS lastDirectory=\"/" + craftedxml::entities ("&lt;", 400000) + "\"/>");
    processor.setStateInformation (entities.getData(), (int) entities.getSize());
    EXPECT_EQ (processor.getLastSampleDirectory(), "/" + juce::String::repeatedString ("<", 400000));

    // The plug-in's own blocks pass, matrix included.
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    // A one-cell manual state in slot 1, written by the test writer.
    const auto own = blockOf (manualSlotState (1, { cellTree (0, 0, file) }));
    // parseStateBlock must accept both the test writer's blocks and the processor's own, so its
    // bounds refuse only what lies past them.
    EXPECT_NE (Processor::parseStateBlock (own.getData(), (int) own.getSize()), nullptr);
    const auto saved = saveState (processor);
    EXPECT_NE (Processor::parseStateBlock (saved.getData(), (int) saved.getSize()), nullptr);
}

// A restore reads only each slot's first auto and first manual state, and it decodes a file once
// however many cells list it.
TEST_F (StateBlobTest, ARestoreReadsWhatTheWriterWritesAndDecodesEachFileOnce)
{
    const auto first = writeHit (samples, "first.wav", 0.7f, 5);
    const auto second = writeHit (samples, "second.wav", 0.6f, 6);

    // Two manual cells list first.wav.
    auto tree = manualSlotState (0, { cellTree (0, 0, first), cellTree (1, 0, first) });
    auto matrix = tree.getChildWithName ("matrixState");
    auto slot = matrix.getChild (0);

    // The automatic state lists the same file; a second "manual" state (and more, up to what a restore reads) are
    // not the writer's.
    juce::ValueTree autoState ("state");
    autoState.setProperty ("name", "auto", nullptr);
    autoState.appendChild (cellTree (0, 0, first), nullptr);
    // Inserted at index 0, ahead of the manual state.
    slot.addChild (autoState, 0, nullptr);
    for (int i = 0; i < 6; ++i)
    {
        juce::ValueTree extra ("state");
        // Alternating names give three extra manual and three extra auto states, all holding
        // second.wav at (5,4). None of them may be read.
        extra.setProperty ("name", i % 2 == 0 ? "manual" : "auto", nullptr);
        extra.appendChild (cellTree (5, 4, second), nullptr);
        slot.appendChild (extra, nullptr);
    }

    // Another slot listing the same file.
    auto other = manualSlotState (2, { cellTree (3, 1, first) }).getChildWithName ("matrixState").getChild (0).createCopy();
    matrix.appendChild (other, nullptr);

    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    restoreState (processor, blockOf (tree));

    EXPECT_TRUE (processor.getCellInfo (0, 0, 0).occupied);
    EXPECT_FALSE (processor.getCellInfo (0, 5, 4).occupied); // the extra states were ignored
    EXPECT_TRUE (processor.getCellInfo (2, 3, 1).occupied);

    // One decode of the file, shared by every cell that lists it in every state and slot.
    const std::lock_guard<std::mutex> lock (processor.matrixMutex);
    const auto& slots = processor.matrixSlots;
    // Equal layer pointers show one decoded layer shared by the four cells listing first.wav, in
    // both states and across slots.
    const auto shared = slots[0].manualState.at (0, 0).layer;
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (slots[0].manualState.at (1, 0).layer, shared);
    EXPECT_EQ (slots[0].autoState.at (0, 0).layer, shared);
    EXPECT_EQ (slots[2].manualState.at (3, 1).layer, shared);
    // No cell of any slot or state may hold second.wav, which only the ignored states listed.
    for (const auto& s : slots)
        for (const auto* state : { &s.autoState, &s.manualState })
            for (const auto& cell : state->cells)
                EXPECT_FALSE (cell.occupied && Processor::isSameSampleFile (cell.file, second));
}

TEST_F (StateBlobTest, ALegacyListLongerThanASlotIsReadNoFurtherThanItsRefusal)
{
    // Thousands of lines of 61 distinct existing files: one more than a slot takes, refused as a whole.
    juce::StringArray lines;
    for (int i = 0; i < 61; ++i)
        lines.add (writeHit (samples, "legacy" + juce::String (i) + ".wav", 0.5f, i + 1).getFullPathName());
    juce::StringArray many;
    // Line i names file i % 61, so the 61 files repeat about 164 times over the 10000 lines.
    for (int i = 0; i < 10000; ++i)
        many.add (lines[i % 61]);

    juce::ValueTree legacy ("PARAMETERS");
    legacy.setProperty ("selectedSampleFiles", many.joinIntoString ("\n"), nullptr);
    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    restoreState (processor, blockOf (legacy));
    // Refused as a whole: not even the first sixty load.
    EXPECT_TRUE (processor.getLoadedLayerFiles().isEmpty());

    // Sixty of them load.
    legacy.setProperty ("selectedSampleFiles", juce::StringArray (lines.begin(), 60).joinIntoString ("\n"), nullptr);
    restoreState (processor, blockOf (legacy));
    // The first sixty paths alone load in full.
    EXPECT_EQ (processor.getLoadedLayerFiles().size(), 60);
}

// The test writer must write, and parseStateBlock read back, the largest state this version can
// produce, so the reader's bounds sit above it.
TEST_F (StateBlobTest, TheLargestStateThePluginWritesReadsBackWhole)
{
    // The plug-in's own state, then every cell of every matrix of every slot filled with the longest paths a
    // system gives (4,096 bytes, outside ASCII, written by JUCE as character references), and the legacy list of
    // every one of them.
    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    // Starting from the processor's own saved tree keeps its parameters and root properties.
    auto tree = treeOf (saveState (processor));
    ASSERT_TRUE (tree.isValid());

    juce::StringArray paths;
    auto matrix = tree.getChildWithName ("matrixState");
    // The saved matrix has one child per slot, matrixSlotCount of them.
    ASSERT_EQ (matrix.getNumChildren(), Processor::matrixSlotCount);

    for (auto slot : matrix)
    {
        for (auto state : slot)
        {
            for (int cell = 0; cell < Processor::matrixVelocityColumns * Processor::matrixRoundRobinRows; ++cell)
            {
                // 1300 copies of one three-byte UTF-8 character make 3900 bytes. With the
                // separators and the numbered file name, each path is about 4096 bytes.
                const auto path = "/" + juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe6\xbc\xa2")), 1300)
                                + "/" + juce::String (paths.size()) + ".wav";
                paths.add (path);
                // cell % 12 and cell / 12 give the column and row.
                auto cellState = cellTree (cell % 12, cell / 12, juce::File (path));
                for (const auto* name : { "fileName", "missing", "peak", "rms", "sampleRate", "channels", "lengthSamples",
                                          "lengthSeconds", "startOffset", "invertPolarity" })
                    cellState.setProperty (name, juce::String (name) == "fileName" ? juce::String (paths.size()) + ".wav" : juce::String ("0.123456789"), nullptr);
                state.appendChild (cellState, nullptr);
            }
        }
    }

    // The legacy list repeats every path once more, roughly doubling the block.
    tree.setProperty ("selectedSampleFiles", paths.joinIntoString ("\n"), nullptr);
    const auto block = blockOf (tree);
    const auto read = Processor::parseStateBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (read, nullptr);
    // isEquivalentTo with false requires attribute order to match as well as content.
    EXPECT_TRUE (read->isEquivalentTo (tree.createXml().get(), false));
}

// Controls, noncharacters, a private-use character and characters beyond the Basic Multilingual
// Plane up to U+10FFFF go into a folder name, a file name and the link name. A state the plug-in
// saves must bring each back exactly.
TEST_F (StateBlobTest, EveryCharacterInAFileFolderOrLinkNameRestoresAfterASave)
{
    std::vector<juce::juce_wchar> characters;
    // NUL is left out: a juce::String ends at it.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        characters.push_back (c);
    for (const juce::juce_wchar c : { 0x7f, 0xfffe, 0xffff, 0xfdd0, 0xfdef, 0xe000, 0x1f941, 0x20000, 0xe0001, 0x10ffff })
        characters.push_back (c);

    for (const auto c : characters)
    {
        SCOPED_TRACE ("U+" + juce::String::toHexString ((int) c));
        const auto character = juce::String::charToString (c);
        const auto folder = samples / ("kit" + character + "s");
        // The character sits in both the folder and the file name, so both path parts must
        // survive.
        ASSERT_TRUE (folder.createDirectory());
        const auto file = writeHit (samples, "kit" + character + "s/hit" + character + ".wav", 0.7f);
        ASSERT_TRUE (file.existsAsFile());
        const auto linkName = "Kit" + character + "A";

        // A state an earlier version wrote (JUCE's writer: the character as a reference) restores...
        juce::MemoryBlock saved;
        {
            Processor first;
            // The first restore reads a block from the test writer. The save after it is the
            // plug-in's own.
            restoreState (first, blockOf (manualSlotState (1, { cellTree (2, 1, file) })));
            ASSERT_TRUE (Processor::isSameSampleFile (first.getCellInfo (1, 2, 1).file, file));
            first.setInstanceLinkName (linkName);
            setParameter (first, "detail", 0.3f);
            saved = saveState (first);
        }

        // ... and what the plug-in saves then restores the same, at the project's next opening.
        Processor second;
        restoreState (second, saved);
        // An empty refusal reason shows the plug-in's own block passed every bound of its reader.
        EXPECT_TRUE (second.getRefusedStateReason().isEmpty()) << second.getRefusedStateReason();
        const auto cell = second.getCellInfo (1, 2, 1);
        EXPECT_TRUE (cell.occupied);
        EXPECT_FALSE (cell.missing);
        // Compared as full path strings, so every character came back unchanged.
        EXPECT_EQ (cell.file.getFullPathName(), file.getFullPathName());
        EXPECT_EQ (second.getInstanceLinkName(), linkName);
        EXPECT_NEAR (parameterValue (second, "detail"), 0.3f, 1e-6f);

        // Removed each pass, so the next character starts from an empty folder.
        ASSERT_TRUE (folder.deleteRecursively());
    }
}

// A newer writer may add attributes or child elements at any level. Each addition alone must still
// restore the known parameter and cell.
TEST_F (StateBlobTest, ALaterVersionsAttributeOrChildRestoresTheKnownValues)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    Processor source;
    restoreState (source, blockOf (manualSlotState (1, { cellTree (2, 1, file) })));
    setParameter (source, "detail", 0.3f);
    const auto saved = saveState (source);

    // The first element of that name on the way to the restored cell (any for those above the matrix).
    std::function<juce::XmlElement* (juce::XmlElement&, const char*)> firstTagged = [&] (juce::XmlElement& e, const char* tag) -> juce::XmlElement*
    {
        std::function<bool (const juce::XmlElement&)> holdsCell = [&holdsCell] (const juce::XmlElement& x)
        {
            if (x.hasTagName ("cell"))
                return true;
            for (auto* child = x.getFirstChildElement(); child != nullptr; child = child->getNextElement())
                if (holdsCell (*child))
                    return true;
            return false;
        };

        if (e.hasTagName (tag) && (e.hasTagName ("PARAMETERS") || e.hasTagName ("PARAM") || e.hasTagName ("matrixState") || holdsCell (e)))
            return &e;

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (auto* found = firstTagged (*child, tag))
                return found;

        return nullptr;
    };

    for (const auto* tag : { "PARAMETERS", "PARAM", "matrixState", "slot", "state", "cell" })
    {
        for (const auto child : { false, true })
        {
            SCOPED_TRACE (juce::String (child ? "a child under " : "an attribute on ") + tag);
            // Parsed again each pass, so only one addition is present at a time.
            auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr);
            auto* element = firstTagged (*xml, tag);
            ASSERT_NE (element, nullptr);

            if (child)
                element->createNewChildElement ("laterThing")->setAttribute ("x", "1");
            else
                element->setAttribute ("laterProperty", "1");

            juce::MemoryBlock later;
            // The changed XML is wrapped as a state block by the test writer.
            xmlwriter::toBinaryState (*xml, later);

            Processor restored;
            restoreState (restored, later);
            EXPECT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
            EXPECT_NEAR (parameterValue (restored, "detail"), 0.3f, 1e-6f);
            EXPECT_TRUE (Processor::isSameSampleFile (restored.getCellInfo (1, 2, 1).file, file));
        }
    }
}

// Unknown fields inside the matrix are saved back where they stood, with their slot, state and
// cell. A cell keeps them only while it still holds the same file at that place.
TEST_F (StateBlobTest, ALaterVersionsFieldsInsideTheMatrixStateAreKeptAcrossASave)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    const auto other = writeHit (samples, "other.wav", 0.5f, 2);
    Processor source;
    restoreState (source, blockOf (manualSlotState (1, { cellTree (2, 1, file), cellTree (4, 0, other) })));
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (source).getData(), (int) saveState (source).getSize());
    ASSERT_NE (xml, nullptr);

    // The levels of slot 1's manual state down to its cell in column 2; null from the first that is missing.
    const auto levelsIn = [] (juce::XmlElement& root)
    {
        std::array<juce::XmlElement*, 4> levels {};
        levels[0] = root.getChildByName ("matrixState");
        levels[1] = levels[0] != nullptr ? levels[0]->getChildByAttribute ("index", "1") : nullptr;
        levels[2] = levels[1] != nullptr ? levels[1]->getChildByAttribute ("name", "manual") : nullptr;
        levels[3] = levels[2] != nullptr ? levels[2]->getChildByAttribute ("col", "2") : nullptr;
        return levels;
    };

    // What a later version may add on each level: an attribute and an element of its own, with its own content.
    const auto [matrix, slot, manual, cell] = levelsIn (*xml);
    ASSERT_NE (matrix, nullptr);
    ASSERT_NE (slot, nullptr);
    ASSERT_NE (manual, nullptr);
    // The other file's cell, at column 4 row 0, gets an addition of its own, to check that moving
    // the cell drops it.
    auto* movedCell = manual->getChildByAttribute ("col", "4");
    ASSERT_NE (cell, nullptr);
    ASSERT_NE (movedCell, nullptr);

    const std::pair<juce::XmlElement*, const char*> levels[] { { matrix, "matrixState" }, { slot, "slot" }, { manual, "state" }, { cell, "cell" } };
    // Each level gets an attribute naming its tag, and a laterThing child holding an inner
    // element.
    for (const auto& [element, tag] : levels)
    {
        element->setAttribute ("laterProperty", juce::String (tag) + " later");
        auto* later = element->createNewChildElement ("laterThing");
        later->setAttribute ("of", tag);
        later->createNewChildElement ("inner")->setAttribute ("x", "1");
    }
    movedCell->setAttribute ("laterProperty", "moved away");

    juce::MemoryBlock laterState;
    xmlwriter::toBinaryState (*xml, laterState);

    // Levels 0..2 must always keep their additions. The cell keeps them only when cellKept is
    // true.
    const auto expectKept = [&levels, &levelsIn] (const juce::MemoryBlock& saved, bool cellKept)
    {
        auto read = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
        ASSERT_NE (read, nullptr);
        const auto found = levelsIn (*read);
        const auto *m = found[0], *sl = found[1], *st = found[2];
        ASSERT_NE (m, nullptr);
        ASSERT_NE (sl, nullptr);
        ASSERT_NE (st, nullptr);

        for (size_t i = 0; i < std::size (found); ++i)
        {
            const auto* tag = levels[i].second;
            SCOPED_TRACE (tag);
            ASSERT_NE (found[i], nullptr);
            const bool kept = i < 3 || cellKept;
            EXPECT_EQ (found[i]->getStringAttribute ("laterProperty"), kept ? juce::String (tag) + " later" : juce::String());
            const auto* later = found[i]->getChildByName ("laterThing");
            EXPECT_EQ (later != nullptr, kept);
            if (later != nullptr)
            {
                EXPECT_EQ (later->getStringAttribute ("of"), tag);
                EXPECT_NE (later->getChildByName ("inner"), nullptr);
            }
        }

        // Another slot and state of this version's own take nothing of it.
        EXPECT_FALSE (m->getChildByAttribute ("index", "0")->hasAttribute ("laterProperty"));
        EXPECT_FALSE (sl->getChildByAttribute ("name", "auto")->hasAttribute ("laterProperty"));
    };

    // Restored and saved, twice over: kept where they stood.
    Processor restored;
    restoreState (restored, laterState);
    EXPECT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
    EXPECT_TRUE (Processor::isSameSampleFile (restored.getCellInfo (1, 2, 1).file, file));
    const auto saved = saveState (restored);
    expectKept (saved, true);
    Processor again;
    restoreState (again, saved);
    // Restored from a save and saved again, the additions still stand.
    expectKept (saveState (again), true);

    // A cell the user moved leaves its later fields behind; a cell holding another file takes none.
    EXPECT_TRUE (again.moveMatrixCell (1, 4, 0, 7, 3, false));
    const auto afterMove = saveState (again);
    expectKept (afterMove, true);
    auto movedTree = Processor::parseStateBlock (afterMove.getData(), (int) afterMove.getSize());
    const auto text = movedTree->toString();
    // The moved cell's "moved away" must be gone from the save, while the slot, state and column-2
    // cell keep theirs.
    EXPECT_FALSE (text.contains ("moved away"));
    // Clearing (2,1) and moving the other file into it leaves column 2 holding a different file,
    // which must not take the old cell's additions.
    EXPECT_TRUE (again.clearMatrixCell (1, 2, 1));
    EXPECT_TRUE (again.moveMatrixCell (1, 7, 3, 2, 1, false));
    EXPECT_TRUE (Processor::isSameSampleFile (again.getCellInfo (1, 2, 1).file, other));
    expectKept (saveState (again), false);
}

TEST_F (StateBlobTest, ALaterVersionsFieldsThatWouldPassABoundBesideThisVersionsAreLeftOut)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);

    // A slot of a later version that carries 62 attributes of its own beside "index" and "mode": this version's
    // six beside them would be 68, past the 64 an element may hold.
    auto tree = manualSlotState (1, { cellTree (2, 1, file) });
    auto slotTree = tree.getChildWithName ("matrixState").getChildWithName ("slot");
    // Attributes later0..later61, sixty-two in all.
    for (int i = 0; i < 62; ++i)
        slotTree.setProperty ("later" + juce::String (i), i, nullptr);
    // The state's own later attribute is dropped too, although its element has room: the save
    // leaves out every later field inside the matrix together.
    slotTree.getChildWithName ("state").setProperty ("laterProperty", "kept", nullptr);

    Processor restored;
    restoreState (restored, blockOf (tree));
    ASSERT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();

    // Saved without the later fields inside the matrix (those of the root stay), so that it restores.
    const auto saved = saveState (restored);
    const auto read = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
    ASSERT_NE (read, nullptr);
    // Neither the slot's nor the state's later fields appear in the saved XML.
    EXPECT_FALSE (read->toString().contains ("later0"));
    EXPECT_FALSE (read->toString().contains ("laterProperty"));
    Processor again;
    restoreState (again, saved);
    // The saved block restores without refusal, with the cell in place.
    EXPECT_TRUE (again.getRefusedStateReason().isEmpty());
    EXPECT_TRUE (Processor::isSameSampleFile (again.getCellInfo (1, 2, 1).file, file));
}

// A newer matrix with a fifth slot and a third state: this version reads only its own four slots
// and two states, and writes the rest back unchanged beside them.
TEST_F (StateBlobTest, ALaterVersionsFifthSlotAndThirdStateAreKeptApartFromThisVersionsOwn)
{
    const auto file = writeHit (samples, "hit.wav", 0.7f);
    const auto later = writeHit (samples, "later.wav", 0.5f, 2);

    // Slot 3 automatic and playing; a fifth slot, manual, muted, of a narrow range, with a cell and parts of its
    // own; slot 1 with a third matrix state of a cell.
    auto tree = manualSlotState (1, { cellTree (2, 1, file) });
    auto matrix = tree.getChildWithName ("matrixState");
    // Slot 3 as the newer writer saved it: automatic and not muted, with no priority or range
    // stored.
    juce::ValueTree slot3 ("slot");
    slot3.setProperty ("index", 3, nullptr);
    slot3.setProperty ("mode", 0, nullptr);
    slot3.setProperty ("muted", 0, nullptr);
    matrix.appendChild (slot3, nullptr);

    juce::ValueTree fifth ("slot");
    for (const auto& [name, value] : { std::pair<const char*, juce::var> { "index", 4 }, { "mode", 1 }, { "priority", 1 }, { "muted", 1 },
                                       { "velocityRangeStart", 0.3 }, { "velocityRangeEnd", 0.4 }, { "laterProperty", "fifth" } })
        fifth.setProperty (name, value, nullptr);
    juce::ValueTree fifthState ("state");
    fifthState.setProperty ("name", "manual", nullptr);
    fifthState.appendChild (cellTree (5, 0, later), nullptr);
    fifth.appendChild (fifthState, nullptr);
    matrix.appendChild (fifth, nullptr);

    juce::ValueTree automatic ("state");
    automatic.setProperty ("name", "auto", nullptr);
    juce::ValueTree third ("state");
    // A state named "layered" is not one this version reads.
    third.setProperty ("name", "layered", nullptr);
    third.appendChild (cellTree (7, 2, later), nullptr);
    matrix.getChildWithProperty ("index", 1).appendChild (automatic, nullptr);
    matrix.getChildWithProperty ("index", 1).appendChild (third, nullptr);

    const auto expectOwnAndKept = [&] (Processor& processor, const juce::MemoryBlock& saved)
    {
        // Slot 3 as stored, the fifth read into no slot, slot 1's own matrices only.
        EXPECT_EQ (processor.matrixSlots[3].mode, Processor::MatrixMappingMode::automatic);
        // No priority was stored for slot 3, and it reads as velocityPriority.
        EXPECT_EQ (processor.matrixSlots[3].priority, Processor::MatrixAutoPriority::velocityPriority);
        EXPECT_FALSE (processor.slotMuted[3].load());
        // Slot 3's range stays wider than 0.5, so the fifth slot's 0.1-wide range was not applied
        // to it.
        EXPECT_GT (processor.slotVelocityRangeEnd[3].load() - processor.slotVelocityRangeStart[3].load(), 0.5f);
        for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
            for (int cell = 0; cell < Processor::matrixCellCount; ++cell)
                EXPECT_FALSE (processor.getCellInfo (slot, cell % 12, cell / 12).file == later) << slot << " " << cell;
        EXPECT_TRUE (Processor::isSameSampleFile (processor.getCellInfo (1, 2, 1).file, file));

        // Saved as they stood, apart from this version's four slots and two states.
        const auto read = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
        ASSERT_NE (read, nullptr);
        const auto* savedMatrix = read->getChildByName ("matrixState");
        ASSERT_NE (savedMatrix, nullptr);
        const auto* savedSlot3 = savedMatrix->getChildByAttribute ("index", "3");
        ASSERT_NE (savedSlot3, nullptr);
        EXPECT_EQ (savedSlot3->getIntAttribute ("mode"), 0);
        EXPECT_FALSE (savedSlot3->getBoolAttribute ("muted"));
        EXPECT_FALSE (savedSlot3->hasAttribute ("laterProperty"));
        const auto* savedFifth = savedMatrix->getChildByAttribute ("index", "4");
        ASSERT_NE (savedFifth, nullptr);
        // The fifth slot comes back whole, attribute order included.
        EXPECT_TRUE (savedFifth->isEquivalentTo (fifth.createXml().get(), false));
        const auto* savedSlot1 = savedMatrix->getChildByAttribute ("index", "1");
        ASSERT_NE (savedSlot1, nullptr);
        // Slot 1 holds its manual and auto states plus the layered one.
        EXPECT_EQ (savedSlot1->getNumChildElements(), 3);
        const auto* savedThird = savedSlot1->getChildByAttribute ("name", "layered");
        ASSERT_NE (savedThird, nullptr);
        EXPECT_TRUE (savedThird->isEquivalentTo (third.createXml().get(), false));
    };

    Processor restored;
    restoreState (restored, blockOf (tree));
    EXPECT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
    const auto saved = saveState (restored);
    expectOwnAndKept (restored, saved);

    Processor reopened;
    restoreState (reopened, saved);
    expectOwnAndKept (reopened, saveState (reopened));

    // A fifth slot standing where no index names it (the fifth child) is the same.
    tree.getChildWithName ("matrixState").removeChild (slot3, nullptr);
    fifth.removeProperty ("index", nullptr);
    auto unnamed = tree.getChildWithName ("matrixState");
    // Placeholders are inserted at the front until the index-less fifth slot is the fifth child,
    // so only its position identifies it.
    while (unnamed.indexOf (fifth) < 4)
        unnamed.addChild (juce::ValueTree ("laterThing"), 0, nullptr);
    Processor byPlace;
    restoreState (byPlace, blockOf (tree));
    EXPECT_FALSE (byPlace.slotMuted[3].load());
    EXPECT_EQ (byPlace.matrixSlots[3].mode, Processor::MatrixMappingMode::automatic);
    const auto savedByPlace = Processor::parseStateBlock (saveState (byPlace).getData(), (int) saveState (byPlace).getSize());
    ASSERT_NE (savedByPlace, nullptr);
    // The fifth slot's attribute is kept, and slot 3 still does not take it.
    EXPECT_TRUE (savedByPlace->toString().contains ("laterProperty=\"fifth\""));
    EXPECT_FALSE (savedByPlace->getChildByName ("matrixState")->getChildByAttribute ("index", "3")->hasAttribute ("laterProperty"));
}

// Unknown root attributes and elements are written back only while the result stays within the
// reader's bounds.
TEST_F (StateBlobTest, ALaterVersionsRootPartsAreKeptOnlyWhileTheSaveRestores)
{
    Processor fresh;
    const auto own = treeOf (saveState (fresh));
    ASSERT_TRUE (own.isValid());

    // 61 attributes of a later version's root restore (70 with this version's nine would not): the save leaves
    // them out, and so an element of its own beside them; 50 are kept, with the element.
    for (const auto count : { 50, 61 })
    {
        SCOPED_TRACE (count);
        juce::ValueTree later ("PARAMETERS");
        for (int i = 0; i < count; ++i)
            later.setProperty ("later" + juce::String (i), i, nullptr);
        later.appendChild (juce::ValueTree ("laterThing"), nullptr);

        Processor restored;
        restoreState (restored, blockOf (later));
        ASSERT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
        const auto saved = saveState (restored);
        const auto read = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->hasAttribute ("later0"), count == 50);
        EXPECT_EQ (read->getChildByName ("laterThing") != nullptr, count == 50);
        // instanceLinkId is one of this version's own root properties and is written in both
        // cases.
        EXPECT_TRUE (read->hasAttribute ("instanceLinkId"));
    }

    // Nearly 16 MB of a later version's root attributes beside this version's state: restored and saved as they
    // are, until 60 samples added would take the state past its bound; then saved without them, and it restores.
    constexpr size_t bound = 16 << 20;
    const auto ownBytes = blockOf (own).getSize();
    auto large = own.createCopy();
    // Four values split the room below the bound, less the own state and a 4096-byte margin, so
    // the block stays just under 16 MB.
    const auto valueBytes = (bound - ownBytes - 4096) / 4;
    for (int i = 0; i < 4; ++i)
        large.setProperty ("laterBulk" + juce::String (i), juce::String::repeatedString ("x", (int) valueBytes), nullptr);
    const auto largeBlock = blockOf (large);
    ASSERT_LT (largeBlock.getSize(), bound);

    Processor restored;
    restored.prepareToPlay (48000.0, 256);
    restoreState (restored, largeBlock);
    ASSERT_TRUE (restored.getRefusedStateReason().isEmpty()) << restored.getRefusedStateReason();
    const auto unchanged = saveState (restored);
    // The unchanged save still parses and keeps the bulk attributes.
    EXPECT_NE (Processor::parseStateBlock (unchanged.getData(), (int) unchanged.getSize()), nullptr);
    EXPECT_TRUE (treeOf (unchanged).hasProperty ("laterBulk3"));

    juce::Array<juce::File> files;
    for (int i = 0; i < Processor::matrixCellCount; ++i)
        files.add (writeHit (samples, "a-sample-with-a-rather-long-name-" + juce::String (i) + ".wav", 0.5f, i + 1));
    // Filling every cell of the active slot with long-named files adds enough XML that keeping the
    // bulk would pass the bound.
    ASSERT_TRUE (restored.loadSampleSetIntoActiveSlot (files, nullptr, samples.get().getFullPathName()));

    const auto saved = saveState (restored);
    const auto read = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
    ASSERT_NE (read, nullptr);
    // The bulk attributes are left out of this save, and the reopened instance finds every cell of
    // slot 0 occupied.
    EXPECT_FALSE (read->hasAttribute ("laterBulk0"));
    Processor reopened;
    restoreState (reopened, saved);
    EXPECT_TRUE (reopened.getRefusedStateReason().isEmpty());
    int occupied = 0;
    for (int cell = 0; cell < Processor::matrixCellCount; ++cell)
        occupied += reopened.getCellInfo (0, cell % 12, cell / 12).occupied ? 1 : 0;
    EXPECT_EQ (occupied, Processor::matrixCellCount);
}

// A state past the reader's bounds is refused, and the instance keeps its own values. The refused
// bytes are carried on after its own block in every save until an accepted state replaces them.
TEST_F (StateBlobTest, ARefusedStateIsCarriedBesideTheInstancesOwnUntilAnotherIsRestored)
{
    Processor processor;
    setParameter (processor, "detail", 0.3f);

    // Past the bounds: more cells in a matrix than it holds.
    juce::XmlElement root ("PARAMETERS");
    auto* state = root.createNewChildElement ("matrixState")->createNewChildElement ("slot")->createNewChildElement ("state");
    for (int i = 0; i < 61; ++i)
        state->createNewChildElement ("cell")->setAttribute ("col", i % 12);
    juce::MemoryBlock refused;
    xmlwriter::toBinaryState (root, refused);

    restoreState (processor, refused);
    // The reason names the bound that was crossed, and the count counts refusals.
    EXPECT_TRUE (processor.getRefusedStateReason().contains ("more than 60 <cell> in <state>")) << processor.getRefusedStateReason();
    EXPECT_EQ (processor.getRefusedStateCount(), 1u);
    EXPECT_NEAR (parameterValue (processor, "detail"), 0.3f, 1e-6f);

    // Every save: the instance's own state as JUCE wraps it, then the tag, the length and the bytes the host gave.
    setParameter (processor, "detail", 0.4f);
    const auto saved = saveState (processor);
    // ownLength is the whole wrapped block: the declared length plus nine bytes of magic, length
    // and trailing zero.
    const auto ownLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (saved.getData(), 4)) + 9;
    // After it come an 8-byte tag and an 8-byte little-endian length of the refused bytes (16
    // bytes of framing), then the bytes themselves.
    ASSERT_EQ (saved.getSize(), ownLength + 16 + refused.getSize());
    EXPECT_EQ (std::memcmp (juce::addBytesToPointer (saved.getData(), ownLength), "VastrCS1", 8), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (saved.getData(), ownLength + 8)), (juce::int64) refused.getSize());
    // getCarriedState returns the refused bytes exactly as given.
    EXPECT_EQ (Processor::getCarriedState (saved.getData(), saved.getSize()), refused);

    // JUCE's reading and the reader (as every earlier version has them) end at the state's own length: the
    // instance's own values, the carried bytes passed over.
    const juce::MemoryBlock own (saved.getData(), ownLength);
    // A block cut at its own length has no carried part.
    EXPECT_EQ (Processor::getCarriedState (own.getData(), own.getSize()).getSize(), 0u);
    const auto byJuce = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto byReader = Processor::parseStateBlock (saved.getData(), (int) saved.getSize());
    ASSERT_NE (byJuce, nullptr);
    ASSERT_NE (byReader, nullptr);
    // Readers that stop at the declared length see the same XML as the own block alone.
    EXPECT_TRUE (byReader->isEquivalentTo (byJuce.get(), false));
    EXPECT_TRUE (byReader->isEquivalentTo (Processor::parseStateBlock (own.getData(), (int) own.getSize()).get(), false));
    EXPECT_NEAR ((float) treeOf (saved).getChildWithProperty ("id", "detail").getProperty ("value"), 0.4f, 1e-6f);

    // A reopen carries them on, saying nothing; an earlier version's reopen (its own state only) carries nothing.
    Processor reopened;
    restoreState (reopened, saved);
    EXPECT_NEAR (parameterValue (reopened, "detail"), 0.4f, 1e-6f);
    // A carried state is passed on silently: no reason, and a refusal count of 0.
    EXPECT_TRUE (reopened.getRefusedStateReason().isEmpty());
    EXPECT_EQ (reopened.getRefusedStateCount(), 0u);
    // The reopened instance saves the same carried bytes again.
    EXPECT_EQ (Processor::getCarriedState (saveState (reopened).getData(), saveState (reopened).getSize()), refused);
    // Restoring a block without a carried part drops it from the next save.
    restoreState (reopened, own);
    EXPECT_EQ (Processor::getCarriedState (saveState (reopened).getData(), saveState (reopened).getSize()).getSize(), 0u);

    // Bytes after the state that are not a whole carried state are not taken for one.
    for (const auto cut : { (size_t) 1, (size_t) 8, (size_t) 15, refused.getSize() - 1 })
    {
        // Cutting 1, 8, 15 or all but one of the refused bytes leaves a tail that no longer
        // matches its declared length, so no carried state is found.
        const juce::MemoryBlock shorter (saved.getData(), saved.getSize() - cut);
        EXPECT_EQ (Processor::getCarriedState (shorter.getData(), shorter.getSize()).getSize(), 0u) << cut;
    }

    // A state restored after a refusal ends it.
    restoreState (processor, refused);
    // A second refusal raises the count to 2. The accepted state after it clears both the reason
    // and the carried bytes.
    EXPECT_EQ (processor.getRefusedStateCount(), 2u);
    Processor fresh;
    const auto other = saveState (fresh);
    restoreState (processor, other);
    EXPECT_TRUE (processor.getRefusedStateReason().isEmpty());
    EXPECT_EQ (Processor::getCarriedState (saveState (processor).getData(), saveState (processor).getSize()).getSize(), 0u);
}

// Names holding the escape's own characters: U+FDD1 before text the wide escape never writes (as a3a83d8, the
// release before the wide escape, wrote such a name: the character itself), U+FDD0 and four (as it wrote a U+FDD0:
// escaped). A state this version writes reads them back as they are; one an earlier release wrote reads them as it
// meant them where the forms tell, and U+FDD0 and four hex digits naming a character the escape carries, written by
// a release before a3a83d8 (which escaped nothing), reads as that character. U+FDD1 before the six digits 5e8817e's
// escape writes: EarlierReleaseStatesTest.
TEST_F (StateBlobTest, NamesHoldingTheEscapeCharactersReadAsTheReleaseThatWroteThemMeantThem)
{
    using fixtures::textOf;
    constexpr auto lead = xmlwriter::escapeLead;
    constexpr auto wide = xmlwriter::wideEscapeLead;

    // a3a83d8's writer: U+FDD0 and four uppercase hex digits for the characters it escaped, U+FDD0 among them,
    // then JUCE's bytes (every character past ASCII as a reference).
    const auto a3a83d8Escape = [] (const juce::String& value)
    {
        juce::String escaped;
        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c == lead)
                escaped << juce::String::charToString (lead) << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4);
            else
                escaped << juce::String::charToString (c);
        }
        return escaped;
    };
    // Writes the value unchanged, as JUCE's own writer left names.
    const auto plainJuce = [] (const juce::String& value) { return value; };

    struct Case
    {
        const char* name;
        juce::String value;
        std::function<juce::String (const juce::String&)> earlierWriter;
        juce::String readAs;   // empty: as it is
        // false: the value goes into the link name only, and the cell points at a plain hit.wav.
        bool isFile = true;
    };

    // In the last row the lead and "FFFE", written raw, read back as the single character U+FFFE
    // when the state is marked earlier.
    const Case cases[] {
        { "U+FDD1 and six hex digits up to U+10FFFF, by a3a83d8", textOf ({ 'k', wide, '1', '0', 'F', 'F', 'F', 'F' }), a3a83d8Escape },
        { "U+FDD1 and six lower-case hex digits, by a3a83d8", textOf ({ 'k', wide, '1', '4', 'c', '0', '0', '0' }), a3a83d8Escape },
        { "U+FDD1 and five hex digits, by a3a83d8", textOf ({ 'k', wide, '1', '4', '0', '0', '0', 'x' }), a3a83d8Escape },
        { "U+FDD1 and text, by a3a83d8", textOf ({ 'k', wide, ' ', 'S', 'n', 'a', 'r', 'e' }), a3a83d8Escape },
        { "U+FDD1 and six hex digits past what a name holds, by JUCE's writer", textOf ({ 'k', wide, '4', '0', '0', '0', '0', '0' }), plainJuce },
        { "U+FDD0 and four, by a3a83d8", textOf ({ 'k', lead, 'F', 'F', 'F', 'E' }), a3a83d8Escape },
        { "U+FDD1 then U+FDD0 and four, by a3a83d8", textOf ({ 'k', wide, lead, '0', '0', '4', '1' }), a3a83d8Escape },
        { "a character past U+10FFFF, by a3a83d8", textOf ({ 'k', 0x140000 }), a3a83d8Escape, {}, false },
        { "a control, by a3a83d8", textOf ({ 'k', 0x01 }), a3a83d8Escape, {}, false },
        { "U+FDD0 and four naming an escaped character, by JUCE's writer", textOf ({ 'k', lead, 'F', 'F', 'F', 'E' }), plainJuce,
          textOf ({ 'k', 0xfffe }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // File rows name the file after the value, so the path carries the escape characters as
        // well.
        const auto file = c.isFile ? writeHit (samples, c.value + ".wav", 0.7f) : samples / "hit.wav";
        if (! c.isFile)
            writeHit (samples, "hit.wav", 0.7f);

        // As the earlier release saved it.
        auto cell = cellTree (2, 1, juce::File());
        // The cell's path and the link name both go through the earlier writer. matrixStateVersion
        // 4 marks the state as earlier, which selects the old reading.
        cell.setProperty ("path", c.earlierWriter (file.getFullPathName()), nullptr);
        auto tree = manualSlotState (1, { cell });
        tree.setProperty ("instanceLinkName", c.earlierWriter (c.value), nullptr);
        tree.setProperty ("matrixStateVersion", 4, nullptr);

        auto earlier = std::make_unique<Processor>();
        restoreState (*earlier, blockOf (tree));
        ASSERT_TRUE (earlier->getRefusedStateReason().isEmpty()) << earlier->getRefusedStateReason();
        // Under the earlier reading the value itself is expected, unless readAs names another.
        const auto expected = c.readAs.isEmpty() ? c.value : c.readAs;
        EXPECT_EQ (earlier->getInstanceLinkName(), expected);
        EXPECT_EQ (earlier->getCellInfo (1, 2, 1).file, file);
        EXPECT_FALSE (earlier->getCellInfo (1, 2, 1).missing);

        // As this version saves it: every name back as it is, at the project's next opening.
        earlier->setInstanceLinkName (c.value);
        const auto saved = saveState (*earlier);
        earlier.reset();
        Processor again;
        restoreState (again, saved);
        EXPECT_EQ (again.getInstanceLinkName(), c.value);
        EXPECT_EQ (again.getCellInfo (1, 2, 1).file, file);
        EXPECT_FALSE (again.getCellInfo (1, 2, 1).missing);

        // Deleted so the next row writes its file, possibly hit.wav again, afresh.
        file.deleteFile();
    }
}
