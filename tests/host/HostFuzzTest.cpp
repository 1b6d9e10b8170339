/*
 * Each format named in host::formats gets a HostFuzz fixture that loads one plug-in instance and
 * makes the fixture's transport its play head. prepare re-prepares the instance for a session and
 * resets the non-finite counter. processBlock fills a block, processes it through
 * host::processGuarded, advances the transport and checks the output. The counter holds samples
 * since the last block that carried a non-finite input, so a failure is only reported once that
 * input must have left the look-ahead. The editor test uses no fixture: an audio thread processes
 * blocks while the message thread opens and closes editors.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "HostSupport.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

// Host-level fuzzing, bounded by iteration counts and seeded, so a failure repeats: random automation every
// block, hostile input, layout changes between preparations, random and mutated state blocks, editors
// opened and closed while audio runs. Nothing may crash, the processor's own code stays real-time safe, and
// no output sample is NaN or infinite unless the host itself fed a non-finite input sample, which then only
// reaches the output at its own delayed position.
namespace
{
    // processBlock uses this bound: it checks output only when more than maxLatency plus the
    // current block size have passed since the last non-finite input.
    constexpr int maxLatency = 8192; // the longest look-ahead: a non-finite input is out of the engine after it

    // none fills like silence; only the last test uses it, to mean no hostile burst at all.
    enum class InputKind
    {
        silence,
        noise,
        quietNoise,
        fullScaleSquare,
        fullScaleClicks,
        fullScaleDc,
        denormals,
        huge,
        nonFinite,
        none
    };

    // Fills a host block (every input channel, side-chain included) with one kind of signal; true when it holds a
    // non-finite sample.
    bool fillInput (juce::AudioBuffer<float>& block, int inputChannels, InputKind kind, juce::Random& random)
    {
        // Cleared first so channels past inputChannels, which exist only as outputs in the shared
        // buffer, start at zero.
        block.clear();
        bool nonFinite = false;
        for (int channel = 0; channel < inputChannels; ++channel)
        {
            auto* data = block.getWritePointer (channel);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                switch (kind)
                {
                    case InputKind::silence:
                    case InputKind::none: data[i] = 0.0f; break;
                    case InputKind::noise: data[i] = random.nextFloat() * 2.0f - 1.0f; break;
                    case InputKind::quietNoise: data[i] = (random.nextFloat() * 2.0f - 1.0f) * 1.0e-4f; break;
                    // Runs of 37 samples at +1 then 37 at -1, a period of 74 samples, about 649 Hz
                    // at 48 kHz.
                    case InputKind::fullScaleSquare: data[i] = ((i / 37) % 2 == 0) ? 1.0f : -1.0f; break;
                    // On average one sample in 200 is a full-scale click of random sign.
                    case InputKind::fullScaleClicks: data[i] = random.nextInt (200) == 0 ? (random.nextBool() ? 1.0f : -1.0f) : 0.0f; break;
                    case InputKind::fullScaleDc: data[i] = 1.0f; break;
                    // 1e-41 is below the smallest normal float (about 1.18e-38), so every sample
                    // is subnormal.
                    case InputKind::denormals: data[i] = (random.nextBool() ? 1.0f : -1.0f) * 1.0e-41f; break;
                    // Finite but far beyond full scale, so any gain or sum in the engine can
                    // overflow to infinity.
                    case InputKind::huge: data[i] = (random.nextBool() ? 1.0f : -1.0f) * 1.0e20f; break;
                    case InputKind::nonFinite:
                    {
                        // Three of the four values are non-finite; the flag is set only when one
                        // of them was actually drawn.
                        const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity(), 0.5f };
                        data[i] = values[random.nextInt (4)];
                        nonFinite = nonFinite || ! std::isfinite (data[i]);
                        break;
                    }
                }
            }
        }
        return nonFinite;
    }

    InputKind randomInputKind (juce::Random& random)
    {
        // 3 rolls in 100 give non-finite input; the other 97 pick evenly among eight kinds, and
        // none is never picked here.
        const auto roll = random.nextInt (100);
        if (roll < 3)
            return InputKind::nonFinite;
        const InputKind kinds[] { InputKind::silence, InputKind::noise, InputKind::quietNoise, InputKind::fullScaleSquare,
                                  InputKind::fullScaleClicks, InputKind::fullScaleDc, InputKind::denormals, InputKind::huge };
        return kinds[random.nextInt ((int) std::size (kinds))];
    }

    // A normalised value: mostly anywhere, sometimes the ends of the range.
    float randomNormalised (juce::Random& random)
    {
        // 0 and 1 each come up one time in six; the other four cases give any value in [0, 1).
        switch (random.nextInt (6))
        {
            case 0: return 0.0f;
            case 1: return 1.0f;
            default: return random.nextFloat();
        }
    }

    void automateRandomParameters (juce::AudioPluginInstance& plugin, juce::Random& random)
    {
        const auto& parameters = plugin.getParameters();
        // Counts down from a draw of 0 to 4, so between zero and four parameters change per block,
        // with repeats allowed.
        for (int n = random.nextInt (5); --n >= 0;)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (randomNormalised (random));
    }

    // The layouts a VST3 host may choose between preparations (LV2 hosts get the one layout of the description).
    juce::AudioProcessor::BusesLayout randomLayout (juce::Random& random)
    {
        const auto mono = juce::AudioChannelSet::mono();
        const auto stereo = juce::AudioChannelSet::stereo();
        const juce::AudioChannelSet sidechains[] { juce::AudioChannelSet::disabled(), mono, stereo };
        // The output always has the main input's channel count; the side-chain is drawn on its
        // own.
        const auto main = random.nextBool() ? mono : stereo;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (main);
        layout.inputBuses.add (sidechains[random.nextInt (3)]);
        layout.outputBuses.add (main);
        return layout;
    }

    struct Session
    {
        double rate;
        int maxBlock;
    };

    Session randomSession (juce::Random& random)
    {
        // Block sizes include 1 and odd sizes such as 17 and 333, so per-sample and uneven
        // processing are exercised.
        const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        const int blocks[] { 1, 17, 64, 256, 333, 512, 1024, 4096 };
        return { rates[random.nextInt ((int) std::size (rates))], blocks[random.nextInt ((int) std::size (blocks))] };
    }

    class HostFuzz : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            plugin = host::loadPlugin (GetParam(), error);
            ASSERT_NE (plugin, nullptr) << error;
            plugin->setPlayHead (&transport);
        }

        void TearDown() override
        {
            if (plugin != nullptr)
                plugin->setPlayHead (nullptr);
        }

        // Selects the format's seeds, and whether layouts change between sessions.
        bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

        void prepare (const Session& session)
        {
            // Resources are released before the new rate and block size are set, as a host does
            // between sessions.
            plugin->releaseResources();
            plugin->setRateAndBufferSizeDetails (session.rate, session.maxBlock);
            plugin->prepareToPlay (session.rate, session.maxBlock);
            // Half the maximum reads as long ago while leaving room for the later additions of
            // block sizes without overflow.
            samplesSinceNonFiniteInput = std::numeric_limits<int>::max() / 2;
        }

        // One block of `size` samples of the given kind; checks the output. False ends the run.
        bool processBlock (int size, InputKind kind, juce::Random& random, const std::string& where)
        {
            // One buffer as wide as the larger side, as hosts process in place; only the input
            // channels are filled.
            const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            juce::AudioBuffer<float> block (channels, size);
            const auto nonFinite = fillInput (block, plugin->getTotalNumInputChannels(), kind, random);

            juce::MidiBuffer midi;
            // A false result is recorded with its location and ends the run, since later blocks
            // would no longer say anything.
            if (! host::processGuarded (*plugin, block, midi))
            {
                ADD_FAILURE() << where;
                return false;
            }
            // The transport moves on by the samples just processed, so the play head position
            // follows the audio.
            transport.advance (size);

            // Output may only be non-finite while a non-finite input sample can still be in the look-ahead.
            juce::AudioBuffer<float> output (block.getArrayOfWritePointers(), plugin->getTotalNumOutputChannels(), size);
            // A block holding any non-finite input restarts the count at zero, so that block's own
            // samples count as still inside the look-ahead.
            if (nonFinite)
                samplesSinceNonFiniteInput = 0;
            else
                samplesSinceNonFiniteInput += size;

            int badChannel = -1, badSample = -1;
            // Example at 256-sample blocks: after a non-finite block the count reaches 8704 on the
            // 34th clean block, the first value above 8192 + 256, and checks resume there.
            if (samplesSinceNonFiniteInput > maxLatency + size && ! host::allFinite (output, &badChannel, &badSample))
            {
                ADD_FAILURE() << where << ": output sample " << badSample << " of channel " << badChannel << " is "
                              << output.getSample (badChannel, badSample);
                return false;
            }
            return true;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        host::Transport transport { 48000.0 };
        int samplesSinceNonFiniteInput = 0;
    };
}

TEST_P (HostFuzz, RandomAutomationEveryBlockHostileInputAndLayoutChangesBetweenPreparations)
{
    // Fixed seeds so a failure repeats; each format gets its own sequence.
    juce::Random random (isVst3() ? 1701 : 1702);

    for (int sessionIndex = 0; sessionIndex < 6; ++sessionIndex)
    {
        const auto session = randomSession (random);
        // The layout is changed only on a released instance; prepare releases once more, which
        // does no harm.
        plugin->releaseResources();
        if (isVst3())
        {
            const auto layout = randomLayout (random);
            ASSERT_TRUE (plugin->setBusesLayout (layout)) << "session " << sessionIndex;
        }
        prepare (session);

        for (int blockIndex = 0; blockIndex < 160; ++blockIndex)
        {
            automateRandomParameters (*plugin, random);

            // The transport starts, stops and loops back now and then.
            if (random.nextInt (40) == 0)
                transport.playing = ! transport.playing;
            if (random.nextInt (60) == 0)
                transport.jumpTo (random.nextInt (48000));

            // One block in four is the full maximum; the rest are anywhere from 1 to the maximum.
            const auto size = random.nextInt (4) == 0 ? session.maxBlock : 1 + random.nextInt (session.maxBlock);
            const auto where = std::string ("session ") + std::to_string (sessionIndex) + " (" + std::to_string ((int) session.rate)
                               + " Hz, blocks up to " + std::to_string (session.maxBlock) + "), block " + std::to_string (blockIndex);
            if (! processBlock (size, randomInputKind (random), random, where))
                return;
        }

        // After hostile input the engine still passes clean audio cleanly.
        for (int blockIndex = 0; blockIndex < 2 * maxLatency / session.maxBlock + 2; ++blockIndex)
            if (! processBlock (session.maxBlock, InputKind::noise, random, "clean tail of session " + std::to_string (sessionIndex)))
                return;
        host::pumpMessages (10);
    }
}

TEST_P (HostFuzz, RandomAndMutatedStateBlocksRestoreWithoutHarm)
{
    juce::Random random (isVst3() ? 2701 : 2702);
    fixtures::TempFolder folder;

    // Files that restored states may name: a real sample, a broken one, an empty one and a folder.
    const auto sample = folder / "Kick_v01_rr01.wav";
    // Named with the velocity and round-robin markers that the other paths imitate, so restored
    // states can point at a real file.
    ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, 0.8f, 0.05), 48000.0));
    (folder / "broken_v02.wav").replaceWithText ("RIFF....WAVEfmt garbage");
    (folder / "empty.wav").create();
    (folder / "afolder.wav").createDirectory();
    // A real file, one with broken contents, an empty one, a folder, a missing file, an empty
    // string, a relative path and the real path in another case.
    const juce::String paths[] { sample.getFullPathName(), (folder / "broken_v02.wav").getFullPathName(),
                                 (folder / "empty.wav").getFullPathName(), (folder / "afolder.wav").getFullPathName(),
                                 (folder / "missing_v03.wav").getFullPathName(), "", "relative/path.wav",
                                 sample.getFullPathName().toUpperCase() };
    // Empty and blank text, words, overflowing and negative numbers, hex, comma lists, a
    // 5000-character string and non-ASCII UTF-8.
    const juce::String nastyValues[] { "", " ", "nan", "inf", "-inf", "1e309", "-1e309", "-1", "0", "1", "2", "7", "12", "13",
                                       "99999999999999999999", "FFFFFFFFFFFFFFFF", "0x10", ",,,", " A1 , 0, a1,,zz ",
                                       juce::String::repeatedString ("x", 5000), juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac") };

    // One draw in three gives a path, the rest a hostile value, so any attribute may receive
    // either.
    const auto nasty = [&] { return random.nextInt (3) == 0 ? paths[random.nextInt ((int) std::size (paths))]
                                                              : nastyValues[random.nextInt ((int) std::size (nastyValues))]; };

    plugin->setRateAndBufferSizeDetails (48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);
    // Taken after preparing; more than 8 bytes is required because the stored-length case
    // overwrites bytes 4 to 7.
    const auto valid = host::processorStateOf (*plugin);
    ASSERT_GT (valid.getSize(), 8u);

    // A state with a full matrix tree around the valid parameters, to mutate further.
    const auto structured = [&]
    {
        // When the valid state does not parse as XML, the mutations build on a bare PARAMETERS
        // element instead.
        auto xml = host::stateXml (valid);
        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement> ("PARAMETERS");
        auto* matrix = xml->createNewChildElement ("matrixState");
        matrix->setAttribute ("activeSlot", nasty());
        for (int s = random.nextInt (6); --s >= 0;)
        {
            // One slot in eight gets a wrong tag, so the reader meets elements it does not expect.
            auto* slot = matrix->createNewChildElement (random.nextInt (8) == 0 ? "other" : "slot");
            for (const auto* name : { "index", "mode", "priority", "velocityRangeStart", "velocityRangeEnd", "muted" })
                if (random.nextBool())
                    slot->setAttribute (name, nasty());
            for (int t = random.nextInt (3); --t >= 0;)
            {
                auto* state = slot->createNewChildElement ("state");
                state->setAttribute ("name", random.nextBool() ? "manual" : nasty());
                for (int c = random.nextInt (8); --c >= 0;)
                {
                    auto* cell = state->createNewChildElement ("cell");
                    for (const auto* name : { "col", "row", "enabled", "source", "peak", "rms", "sampleRate", "channels",
                                              "lengthSamples", "lengthSeconds", "startOffset", "invertPolarity", "missing" })
                        if (random.nextBool())
                            cell->setAttribute (name, nasty());
                    // Every cell names a path, so the loader always has a file to try whatever
                    // else was dropped.
                    cell->setAttribute ("path", paths[random.nextInt ((int) std::size (paths))]);
                }
            }
        }
        // Each top-level attribute is set half the time; selectedSampleFiles always lists the real
        // sample first, then a hostile second line.
        for (const auto* name : { "selectedSampleFiles", "selectedSampleFile", "lastDirectory", "sampleAutoTrim", "sampleAutoPhase",
                                  "instanceLinkId", "instanceLinkName", "uiScalePreset", "selectedInstanceLinkIds" })
            if (random.nextBool())
                xml->setAttribute (name, juce::String (name) == "selectedSampleFiles" ? paths[0] + "\n" + nasty() : nasty());
        // One PARAM in four gets a hostile value in place of its saved one.
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (random.nextInt (4) == 0)
                param->setAttribute ("value", nasty());
        // A lambda, so each call draws a new random tree.
        return host::stateBlock (*xml);
    };

    for (int iteration = 0; iteration < 120; ++iteration)
    {
        juce::MemoryBlock block;
        switch (random.nextInt (6))
        {
            case 0: // random bytes
                // Up to 299 bytes of pure noise, including an empty block.
                block.setSize ((size_t) random.nextInt (300));
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = (char) random.nextInt (256);
                break;
            case 1: // flipped bytes
                block = random.nextBool() ? valid : structured();
                // One to eight bytes overwritten at random positions, which may repeat; the block
                // is never empty, so the index draw is valid.
                for (int n = 1 + random.nextInt (8); --n >= 0;)
                    block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
                break;
            case 2: // cut short or run long, the stored length kept
                block = random.nextBool() ? valid : structured();
                // New size anywhere from empty to twice as long; true zero-fills the added bytes,
                // and the stored length is left as it was.
                block.setSize ((size_t) random.nextInt ((int) block.getSize() * 2 + 1), true);
                break;
            case 3: // stored length rewritten
            {
                block = valid;
                // Lengths of zero, one, the signed and unsigned maxima, and four times the real
                // size, written little-endian into bytes 4 to 7.
                const juce::uint32 lengths[] { 0u, 1u, 0x7fffffffu, 0xffffffffu, (juce::uint32) block.getSize() * 4u };
                const auto length = juce::ByteOrder::swapIfBigEndian (lengths[random.nextInt ((int) std::size (lengths))]);
                block.copyFrom (&length, 4, 4);
                break;
            }
            default: // well-formed, with hostile values and matrix trees
                block = structured();
                break;
        }

        // The block is restored through the same call a host uses, whatever its contents.
        host::restoreProcessorState (*plugin, block);
        host::pumpMessages (1);

        // The instance keeps working: it processes, saves and restores its own state again.
        juce::AudioBuffer<float> audio (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 256);
        // Three blocks of clicks show that processing after a bad restore neither fails nor yields
        // non-finite output.
        for (int b = 0; b < 3; ++b)
        {
            fillInput (audio, plugin->getTotalNumInputChannels(), InputKind::fullScaleClicks, random);
            juce::MidiBuffer midi;
            ASSERT_TRUE (host::processGuarded (*plugin, audio, midi)) << "after state " << iteration;
            ASSERT_TRUE (host::allFinite (audio)) << "after state " << iteration;
        }
        // Its own state, which restores, whatever it refused (a refused block is carried after it).
        const auto saved = host::processorStateOf (*plugin);
        // Whatever was restored, the instance's own saved state must parse as XML and restore
        // again.
        EXPECT_NE (host::stateXml (saved), nullptr) << "state " << iteration;
        host::restoreProcessorState (*plugin, saved);
    }
}

TEST (HostFuzzVst3, EditorsOpenAndCloseWhileAudioRuns)
{
    // JUCE's LV2 hosting needs an X display for any plug-in UI; the VST3 view is a plain component.
    juce::String error;
    // Only VST3 here, for the display reason above.
    auto plugin = host::loadPlugin ("VST3", error);
    ASSERT_NE (plugin, nullptr) << error;

    plugin->setRateAndBufferSizeDetails (48000.0, 128);
    plugin->prepareToPlay (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 }, unsafeBlocks { 0 };
    // The audio thread has its own seed and counters; atomics because the main thread reads them
    // after join.
    std::thread audio ([&]
    {
        juce::Random random (3701);
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        // Bounded by a block count as well, should the message thread stall.
        for (int n = 0; n < 200000 && ! stop.load(); ++n)
        {
            // Clicks and noise only: finite input, so every output block must be finite.
            fillInput (block, 2, random.nextBool() ? InputKind::fullScaleClicks : InputKind::noise, random);
            if (! host::processGuarded (*plugin, block, midi))
                ++unsafeBlocks;
            if (! host::allFinite (block))
                ++nonFiniteBlocks;
            ++blocks;
        }
    });

    // Each cycle creates, resizes and destroys an editor; the width changes per cycle so each open
    // also sees a new size.
    for (int cycle = 0; cycle < 25; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "cycle " << cycle;
        editor->setBounds (0, 0, 600 + cycle, 400);
        host::pumpMessages (20); // the editor's timers run while audio flows
        editor.reset();
        host::pumpMessages (5);
    }

    // Stopped and joined before the counters are read, so the totals are final.
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (unsafeBlocks.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
}

TEST_P (HostFuzz, AfterNonFiniteOrHugeInputTheNextHitStillPlaysItsSample)
{
    fixtures::TempFolder folder;
    const auto sample = folder / "Hit_v01_rr01.wav";
    ASSERT_TRUE (fixtures::writeWav (sample, fixtures::makeDecayingNoiseBurst (1, 2400, 48000.0, 0.5f, 0.01, 3), 48000.0));

    juce::Random random (4701);
    for (const auto kind : { InputKind::nonFinite, InputKind::huge, InputKind::fullScaleDc, InputKind::fullScaleSquare, InputKind::none })
    {
        // A fresh instance per kind, with the sample in its first slot.
        juce::String error;
        // The old instance is destroyed by the assignment below, so it stops using the transport
        // first.
        plugin->setPlayHead (nullptr);
        plugin = host::loadPlugin (GetParam(), error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->setPlayHead (&transport);
        // prepare also resets the non-finite counter for the new instance.
        prepare ({ 48000.0, 256 });
        auto xml = host::stateXml (host::processorStateOf (*plugin));
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("selectedSampleFiles", sample.getFullPathName());
        host::restoreProcessorState (*plugin, host::stateBlock (*xml));
        host::setPlainValue (*plugin, "detail", 1.0f);
        const auto latency = host::learnLatency (*plugin, 256);

        // A burst of hostile input, then silence until it has left the look-ahead and the detector settled.
        if (kind != InputKind::none)
            for (int block = 0; block < 8; ++block)
                ASSERT_TRUE (processBlock (256, kind, random, "hostile burst"));
        // Example: with a latency of 1024 samples, (2048 + 48000) / 256 gives 195 silent blocks,
        // about a second plus twice the look-ahead.
        for (int block = 0; block < (2 * latency + 48000) / 256; ++block)
            ASSERT_TRUE (processBlock (256, InputKind::silence, random, "silence after the burst"));

        // One clean hit: the sample plays and every output sample is finite.
        const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        // 40 blocks (10240 samples) leave room for the 4800-sample hit placed at sample 256 and
        // for the latency before it is heard.
        juce::AudioBuffer<float> hit (channels, 256 * 40);
        hit.clear();
        auto burst = fixtures::makeDecayingNoiseBurst (1, 4800, 48000.0, 0.6f, 0.03, 9);
        for (int channel = 0; channel < 2; ++channel)
            hit.copyFrom (channel, 256, burst, 0, 0, burst.getNumSamples());
        const auto output = host::processInBlocks (*plugin, hit, { 256 }, {}, &transport);
        EXPECT_TRUE (host::allFinite (output)) << "after input kind " << (int) kind;
        // Either channel peaking above 0.05 counts as the sample having played.
        EXPECT_GT (juce::jmax (output.getMagnitude (0, 0, output.getNumSamples()), output.getMagnitude (1, 0, output.getNumSamples())), 0.05f)
            << "the hit after input kind " << (int) kind << " played nothing";
    }
}

// Each test of the fixture runs once per format listed in host::formats.
INSTANTIATE_TEST_SUITE_P (Formats, HostFuzz, ::testing::ValuesIn (host::formats));

