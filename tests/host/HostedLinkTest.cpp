#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostSupport.h"

#include <memory>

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

        void prepare (const juce::String& format, float hitLevel, int hitOffset)
        {
            juce::String error;
            plugin = host::loadPlugin (format, error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->setPlayHead (&transport);
            transport.jumpTo (480000);
            plugin->setRateAndBufferSizeDetails (rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);

            input.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), length);
            input.clear();
            auto hit = fixtures::makeDecayingNoiseBurst (1, 4800, rate, 1.0f, 0.03, 7);
            hit.applyGain (hitLevel / hit.getMagnitude (0, 0, hit.getNumSamples()));
            for (int channel = 0; channel < 2; ++channel)
                input.addFrom (channel, hitAt + hitOffset, hit, 0, 0, hit.getNumSamples());
            output.makeCopyOf (input);
        }

        juce::String linkId()
        {
            const auto xml = host::stateXml (host::processorStateOf (*plugin));
            return xml != nullptr ? xml->getStringAttribute ("instanceLinkId") : juce::String();
        }

        // Restores this instance's own state with a sample file in its first slot and the given selection, as a
        // project's state is restored: before the instance runs (an LV2 takes a state restored into an instance that
        // ran as a preset, which leaves its links).
        void restoreWith (const juce::File& sample, const juce::String& selectedIds)
        {
            auto xml = host::stateXml (host::processorStateOf (*plugin));
            ASSERT_NE (xml, nullptr);
            xml->setAttribute ("selectedSampleFiles", sample.getFullPathName());
            xml->setAttribute ("selectedInstanceLinkIds", selectedIds);
            host::restoreProcessorState (*plugin, host::stateBlock (*xml));
            host::setPlainValue (*plugin, "detail", 1.0f); // low threshold: the bleed is detected too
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
        a.prepare (GetParam(), 0.5f, 0);
        b.prepare (GetParam(), 0.1f, 48);
        if (HasFatalFailure())
            return;

        a.restoreWith (sample, {});
        const auto idOfA = a.linkId();
        ASSERT_TRUE (idOfA.isNotEmpty()) << "the state names the instance's link id";
        b.restoreWith (sample, c.bSelectsA ? idOfA : juce::String());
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
    a.prepare (GetParam(), 0.5f, 0);
    b.prepare (GetParam(), 0.5f, 0);
    if (HasFatalFailure())
        return;

    const auto stateOfA = host::processorStateOf (*a.plugin);
    const auto xmlOfA = host::stateXml (stateOfA);
    ASSERT_NE (xmlOfA, nullptr);
    const auto idOfA = xmlOfA->getStringAttribute ("instanceLinkId");
    ASSERT_TRUE (idOfA.isNotEmpty());
    EXPECT_EQ (xmlOfA->getStringAttribute ("instanceLinkName"), "INST-" + idOfA.getLastCharacters (4).paddedLeft ('0', 4));

    // A duplicated instance whose source still runs takes a new id, and the default name of that id (states restored
    // as a project's are, before the instances run).
    host::restoreProcessorState (*b.plugin, stateOfA);
    const auto xmlOfB = host::stateXml (host::processorStateOf (*b.plugin));
    ASSERT_NE (xmlOfB, nullptr);
    const auto idOfB = xmlOfB->getStringAttribute ("instanceLinkId");
    EXPECT_NE (idOfB, idOfA);
    EXPECT_NE (idOfB.getHexValue64(), 0);
    EXPECT_EQ (xmlOfB->getStringAttribute ("instanceLinkName"), "INST-" + idOfB.getLastCharacters (4).paddedLeft ('0', 4));

    // A user-given name survives the new id; selections travel with the state.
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

INSTANTIATE_TEST_SUITE_P (Formats, HostedLink, ::testing::ValuesIn (host::formats));
