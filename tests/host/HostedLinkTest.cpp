#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostSupport.h"

#include <initializer_list>
#include <memory>
#include <utility>

// Two instances in one host process, each with a sample in its first slot, hear one drum stroke: A close to
// the drum and loud, B as bleed, 1 ms later and 14 dB softer. They link through the state the host restores
// (B selects A's id), and B's hit is then rejected as bleed.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int hitAt = 9600;
    constexpr int length = 96 * blockSize;

    struct LinkedInstance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        host::Transport transport { rate };
        juce::AudioBuffer<float> input, output;

        // A new instance, not prepared yet: a host gives it its project's state first. (JUCE's LV2 hosting makes a
        // new instance at every prepareToPlay and gives it the old one's state, which it then holds as its own.)
        void load (const juce::String& format, float hitLevel, int hitOffset)
        {
            juce::String error;
            plugin = host::loadPlugin (format, error);
            ASSERT_NE (plugin, nullptr) << error;

            input.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), length);
            input.clear();
            auto hit = fixtures::makeDecayingNoiseBurst (1, 4800, rate, 1.0f, 0.03, 7);
            hit.applyGain (hitLevel / hit.getMagnitude (0, 0, hit.getNumSamples()));
            for (int channel = 0; channel < 2; ++channel)
                input.addFrom (channel, hitAt + hitOffset, hit, 0, 0, hit.getNumSamples());
            output.makeCopyOf (input);
        }

        void start()
        {
            plugin->setPlayHead (&transport);
            transport.jumpTo (480000);
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            host::setPlainValue (*plugin, "detail", 1.0f); // low threshold: the bleed is detected too
        }

        juce::String linkId()
        {
            const auto xml = host::stateXml (host::processorStateOf (*plugin));
            return xml != nullptr ? xml->getStringAttribute ("instanceLinkId") : juce::String();
        }

        // Restores this instance's own state with a sample file in its first slot and the given selection, as a
        // project's state is restored into a new instance.
        void restoreWith (const juce::File& sample, const juce::String& selectedIds)
        {
            auto xml = host::stateXml (host::processorStateOf (*plugin));
            ASSERT_NE (xml, nullptr);
            xml->setAttribute ("selectedSampleFiles", sample.getFullPathName());
            xml->setAttribute ("selectedInstanceLinkIds", selectedIds);
            host::restoreProcessorState (*plugin, host::stateBlock (*xml));
        }

        void processBlock (int start)
        {
            float* channels[4] {};
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                channels[channel] = output.getWritePointer (channel, start);
            juce::AudioBuffer<float> view (channels, output.getNumChannels(), blockSize);
            juce::MidiBuffer midi;
            host::processGuarded (*plugin, view, midi);
            transport.advance (blockSize);
        }

        float outputPeak() const { return juce::jmax (output.getMagnitude (0, 0, length), output.getMagnitude (1, 0, length)); }
    };

    class HostedLink : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 2400, rate, 0.5f, 0.01, 3), rate));
        }

        // Both instances processed block by block, A first, as a host runs two tracks.
        static void processTogether (LinkedInstance& a, LinkedInstance& b)
        {
            for (int start = 0; start + blockSize <= length; start += blockSize)
            {
                a.processBlock (start);
                b.processBlock (start);
            }
        }

        // Two new instances, A at half scale and B as given; false when either did not load (the failure is said).
        bool loadBoth (LinkedInstance& a, LinkedInstance& b, float levelOfB = 0.5f, int offsetOfB = 0)
        {
            a.load (GetParam(), 0.5f, 0);
            b.load (GetParam(), levelOfB, offsetOfB);
            return ! HasFatalFailure();
        }

        // The stored values of PARAMs of a state's XML.
        static void setParameters (juce::XmlElement& xml, std::initializer_list<std::pair<const char*, double>> values)
        {
            for (auto* param : xml.getChildWithTagNameIterator ("PARAM"))
                for (const auto& [id, value] : values)
                    if (param->getStringAttribute ("id") == id)
                        param->setAttribute ("value", value);
        }

        fixtures::TempFolder folder;
        juce::File sample = folder / "Hit_v01_rr01.wav";
    };
}

TEST_P (HostedLink, AnInstanceSelectingAnotherThroughItsStateRejectsTheBleedOfItsStroke)
{
    const struct
    {
        const char* name;
        bool bSelectsA;
        bool bHard;
        bool bPlays;
    } cases[] {
        { "B selects A, Hard", true, true, false },
        { "B selects A, Off", true, false, true },
        { "B selects nobody, Hard", false, true, true },
    };

    for (const auto& c : cases)
    {
        LinkedInstance a, b;
        if (! loadBoth (a, b, 0.1f, 48))
            return;

        a.restoreWith (sample, {});
        const auto idOfA = a.linkId();
        ASSERT_TRUE (idOfA.isNotEmpty()) << "the state names the instance's link id";
        b.restoreWith (sample, c.bSelectsA ? idOfA : juce::String());
        a.start();
        b.start();
        host::setPlainValue (*b.plugin, "instanceLinkMode", c.bHard ? 0.0f : 1.0f);
        host::pumpMessages (20);

        processTogether (a, b);

        EXPECT_GT (a.outputPeak(), 0.05f) << c.name << ": A plays its sample";
        if (c.bPlays)
            EXPECT_GT (b.outputPeak(), 0.01f) << c.name << ": B plays its sample";
        else
            EXPECT_EQ (b.outputPeak(), 0.0f) << c.name << ": B's hit is bleed";
    }
}

TEST_P (HostedLink, TheStateOfOneInstanceRestoredIntoAnotherGetsItsOwnLinkIdentity)
{
    LinkedInstance a, b;
    if (! loadBoth (a, b))
        return;

    const auto stateOfA = host::processorStateOf (*a.plugin);
    const auto xmlOfA = host::stateXml (stateOfA);
    ASSERT_NE (xmlOfA, nullptr);
    const auto idOfA = xmlOfA->getStringAttribute ("instanceLinkId");
    ASSERT_TRUE (idOfA.isNotEmpty());
    EXPECT_EQ (xmlOfA->getStringAttribute ("instanceLinkName"), "INST-" + idOfA.getLastCharacters (4).paddedLeft ('0', 4));

    // A duplicated instance whose source still runs takes a new id, and the default name of that id.
    host::restoreProcessorState (*b.plugin, stateOfA);
    const auto xmlOfB = host::stateXml (host::processorStateOf (*b.plugin));
    ASSERT_NE (xmlOfB, nullptr);
    const auto idOfB = xmlOfB->getStringAttribute ("instanceLinkId");
    EXPECT_NE (idOfB, idOfA);
    EXPECT_NE (idOfB.getHexValue64(), 0);
    EXPECT_EQ (xmlOfB->getStringAttribute ("instanceLinkName"), "INST-" + idOfB.getLastCharacters (4).paddedLeft ('0', 4));

    // A new instance's own state (its id) brings its name and selection.
    auto named = host::stateXml (stateOfA);
    named->setAttribute ("instanceLinkName", "Kick In");
    named->setAttribute ("selectedInstanceLinkIds", idOfB);
    host::restoreProcessorState (*a.plugin, host::stateBlock (*named));
    const auto xmlOfNamed = host::stateXml (host::processorStateOf (*a.plugin));
    ASSERT_NE (xmlOfNamed, nullptr);
    EXPECT_EQ (xmlOfNamed->getStringAttribute ("instanceLinkId"), idOfA) << "the instance keeps its own id";
    EXPECT_EQ (xmlOfNamed->getStringAttribute ("instanceLinkName"), "Kick In");
    EXPECT_EQ (xmlOfNamed->getStringAttribute ("selectedInstanceLinkIds"), idOfB);
}

// Snare and Kick link to each other through their projects' states. Then presets arrive into Snare, after it ran:
// Kick's own (unlinked, LINK off, Mix 0.3) and a kit preset: each changes Snare's sound only; its id, name, links and
// LINK stay, its link names a live instance, and Kick's link to it still holds. A third instance given Kick's state
// (a copy) gets an id and a name of its own.
TEST_P (HostedLink, APresetChangesTheSoundAndNotWhoTheInstanceIs)
{
    LinkedInstance kick, snare;
    if (! loadBoth (kick, snare))
        return;

    const auto kickId = kick.linkId(), snareId = snare.linkId();

    const auto restoreOwn = [] (LinkedInstance& instance, const juce::String& name, const juce::String& links, bool linkOn)
    {
        auto xml = host::stateXml (host::processorStateOf (*instance.plugin));
        xml->setAttribute ("instanceLinkName", name);
        xml->setAttribute ("selectedInstanceLinkIds", links);
        setParameters (*xml, { { "instanceLinkMode", linkOn ? 0.0 : 1.0 }, { "instanceLinkEnable", linkOn ? 1.0 : 0.0 } });
        host::restoreProcessorState (*instance.plugin, host::stateBlock (*xml));
    };

    restoreOwn (kick, "Kick In", snareId, true);
    restoreOwn (snare, "Snare Top", kickId, true);
    kick.start();
    snare.start();
    processTogether (kick, snare);

    const auto kickPreset = [&]
    {
        auto xml = host::stateXml (host::processorStateOf (*kick.plugin));
        xml->setAttribute ("selectedInstanceLinkIds", "");
        setParameters (*xml, { { "instanceLinkMode", 1.0 }, { "instanceLinkEnable", 0.0 }, { "mix", 0.3 } });
        return xml;
    }();

    auto kitPreset = std::make_unique<juce::XmlElement> (*kickPreset);
    for (const auto* attribute : { "instanceLinkId", "instanceLinkName", "selectedInstanceLinkIds" })
        kitPreset->removeAttribute (attribute);

    for (const auto* preset : { kickPreset.get(), kitPreset.get() })
    {
        SCOPED_TRACE (preset == kitPreset.get() ? "a kit preset" : "Kick's preset");
        host::restoreProcessorState (*snare.plugin, host::stateBlock (*preset));
        host::pumpMessages (20);
        processTogether (kick, snare);

        const auto snareNow = host::stateXml (host::processorStateOf (*snare.plugin));
        ASSERT_NE (snareNow, nullptr);
        EXPECT_EQ (snareNow->getStringAttribute ("instanceLinkId"), snareId);
        EXPECT_EQ (snareNow->getStringAttribute ("instanceLinkName"), "Snare Top");
        EXPECT_EQ (snareNow->getStringAttribute ("selectedInstanceLinkIds"), kickId) << "its link names the live Kick";
        const auto* mode = snareNow->getChildByAttribute ("id", "instanceLinkMode");
        const auto* enable = snareNow->getChildByAttribute ("id", "instanceLinkEnable");
        const auto* mix = snareNow->getChildByAttribute ("id", "mix");
        ASSERT_TRUE (mode != nullptr && enable != nullptr && mix != nullptr);
        EXPECT_EQ (mode->getDoubleAttribute ("value"), 0.0) << "LINK stays on";
        EXPECT_EQ (enable->getDoubleAttribute ("value"), 1.0);
        EXPECT_NEAR (mix->getDoubleAttribute ("value"), 0.3, 1e-6) << "the preset's sound plays";

        const auto kickNow = host::stateXml (host::processorStateOf (*kick.plugin));
        EXPECT_EQ (kickNow->getStringAttribute ("selectedInstanceLinkIds"), snareId);
    }

    LinkedInstance copy;
    copy.load (GetParam(), 0.5f, 0);
    if (HasFatalFailure())
        return;
    host::restoreProcessorState (*copy.plugin, host::processorStateOf (*kick.plugin));
    const auto copyNow = host::stateXml (host::processorStateOf (*copy.plugin));
    ASSERT_NE (copyNow, nullptr);
    EXPECT_NE (copyNow->getStringAttribute ("instanceLinkId"), kickId);
    EXPECT_NE (copyNow->getStringAttribute ("instanceLinkId"), snareId);
    EXPECT_EQ (copyNow->getStringAttribute ("instanceLinkName"), "Kick In 2");
    EXPECT_EQ (copyNow->getStringAttribute ("selectedInstanceLinkIds"), "");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedLink, ::testing::ValuesIn (host::formats));
