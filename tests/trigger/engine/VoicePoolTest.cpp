/*
 * Checks VoicePool's two render forms against its per-sample render, sample by sample and bit for
 * bit, then checks how it hands out voices. Each comparison copies one pool after random filling,
 * so both copies start in the same state. It renders the reference with renderSample and the other
 * copy either in random stretches through process, or through beginStretch, moveTo and
 * finishStretch with starts and resets in between. It then compares startCounter and every voice's
 * active flag, position and startOrder. The allocation tests pin which index start returns: free
 * voices first, then ended ones, then the oldest, with the lower index winning a tie.
 */
#include "engine/VoicePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The voice pool alone: its block form against its per-sample form, over pools in every state a voice can be
// in, with voices started and the pool reset in the middle of a stretch.
namespace
{
    // Sample data the sources point into; owned by the test.
    struct Material
    {
        // Draws 4096 values in [-1, 1) for each of six channels from the seeded generator. Voice
        // lengths below stay at or under 3000, which is shorter than these buffers.
        explicit Material (std::mt19937& random)
        {
            std::uniform_real_distribution<float> value (-1.0f, 1.0f);
            for (auto& channel : channels)
            {
                channel.resize (4096);
                for (auto& sample : channel)
                    sample = value (random);
            }
        }

        // Six channels let a stereo source take channel c and (c + 1) % 6 without going out of
        // range.
        std::vector<float> channels[6];
    };

    // A voice and its source in one of the states the render must handle: playing, near its end, past its
    // length, lost by the snapshot, without channels, longer than a shorter replacement sample, mono,
    // negative gain.
    std::pair<VoicePool::PlaybackVoice, VoicePool::Source> randomVoice (std::mt19937& random, const Material& material)
    {
        // Every random choice comes from the one generator in a fixed order, so a seed always
        // rebuilds the same pools and events.
        auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

        VoicePool::PlaybackVoice voice;
        voice.slot = pick (4);
        voice.length = 1 + pick (3000);
        // One voice in four sits at or up to two frames past its length. For example, length 10
        // gives position 10, 11 or 12. The rest sit somewhere before their end.
        voice.position = pick (4) == 0 ? voice.length + pick (3) : pick (voice.length);
        voice.gain = std::uniform_real_distribution<float> (-1.5f, 1.5f) (random);
        voice.velocityColumn = pick (12);
        voice.sampleIndex = pick (5);

        VoicePool::Source source;
        // One source in eight is reported as not found.
        source.found = pick (8) != 0;
        // Half the time the source's gain is the negation of the voice's gain.
        source.gain = voice.gain * (pick (2) == 0 ? 1.0f : -1.0f);
        // One source in five gets 0 .. length frames, which is a sample shorter than the voice
        // expects. The rest match the voice's length.
        source.frames = pick (5) == 0 ? pick (voice.length + 1) : voice.length;
        // Seven sources in eight get channel pointers. The eighth keeps the Source defaults for
        // left and right.
        if (pick (8) != 0)
        {
            const auto channel = pick (6);
            source.left = material.channels[channel].data();
            // One time in three the right channel is the left one, which makes a mono source.
            source.right = pick (3) == 0 ? source.left : material.channels[(channel + 1) % 6].data();
        }
        return { voice, source };
    }

    // Makes VoicePool::size start attempts and skips one in five, so pools range from partly free
    // to full.
    void fillPool (VoicePool& pool, std::mt19937& random, const Material& material)
    {
        for (int index = 0; index < VoicePool::size; ++index)
        {
            if (std::uniform_int_distribution<int> (0, 4) (random) == 0)
                continue; // stays free
            const auto [voice, source] = randomVoice (random, material);
            pool.start (voice, source);
        }
    }

    // Compares the raw bits, so a -0 against a +0 fails and a NaN against the same NaN passes.
    // Float == does the opposite in both cases.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    // The two pools must agree on more than output. If startCounter or a voice's active, position
    // or startOrder differs, later starts and steals would diverge.
    void expectSamePools (const VoicePool& a, const VoicePool& b, int seed)
    {
        EXPECT_EQ (a.startCounter, b.startCounter) << "seed " << seed;
        for (int index = 0; index < VoicePool::size; ++index)
        {
            const auto& x = a.voices[(size_t) index];
            const auto& y = b.voices[(size_t) index];
            EXPECT_EQ (x.active, y.active) << "seed " << seed << ", voice " << index;
            EXPECT_EQ (x.position, y.position) << "seed " << seed << ", voice " << index;
            EXPECT_EQ (x.startOrder, y.startOrder) << "seed " << seed << ", voice " << index;
        }
    }

    // A voice of `length` frames whose sample the snapshot still has (silent: no channels).
    std::pair<VoicePool::PlaybackVoice, VoicePool::Source> plainVoice (int length)
    {
        VoicePool::PlaybackVoice voice;
        voice.length = length;
        VoicePool::Source source;
        source.found = true;
        return { voice, source };
    }

    // What happens at one sample besides rendering: nothing, a voice start (stealing when the pool is full),
    // or a reset.
    enum class Event { none, start, reset };
}

// For 200 seeds, renders 1 .. 701 samples with renderSample on one pool and through process on a
// copy of it.
TEST (VoicePool, BlockFormEqualsPerSampleFormBitForBit)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        std::mt19937 random ((unsigned) seed);
        const Material material (random);

        VoicePool perSample;
        fillPool (perSample, random, material);
        // The copy is taken after filling, so both pools hold the same voices before either
        // renders.
        auto block = perSample;

        const auto length = 1 + std::uniform_int_distribution<int> (0, 700) (random);
        std::vector<float> expectedLeft ((size_t) length), expectedRight ((size_t) length);
        for (int i = 0; i < length; ++i)
            perSample.renderSample (expectedLeft[(size_t) i], expectedRight[(size_t) i]);

        // The same samples as stretches of random lengths.
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        for (int done = 0; done < length;)
        {
            // Stretches of 1 .. 301 samples are cut short at the end. For example, with 5 samples
            // left and a draw of 200, the stretch is 5.
            const auto stretch = std::min (length - done, 1 + std::uniform_int_distribution<int> (0, 300) (random));
            block.process (left.data() + done, right.data() + done, stretch);
            done += stretch;
        }

        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (sameBits (left[(size_t) i], expectedLeft[(size_t) i])) << "seed " << seed << ", sample " << i;
            ASSERT_TRUE (sameBits (right[(size_t) i], expectedRight[(size_t) i])) << "seed " << seed << ", sample " << i;
        }
        expectSamePools (block, perSample, seed);
    }
}

// Same comparison with an event possible at every sample. The per-sample pool applies the event
// and then renders that sample. The stretch pool calls moveTo(i) first, so it must render exactly
// samples before i with the old voices.
TEST (VoicePool, StartsAndResetsInsideAStretchRenderTheSamplesBeforeThem)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        std::mt19937 random ((unsigned) (1000 + seed));
        const Material material (random);

        VoicePool perSample;
        fillPool (perSample, random, material);
        auto lazy = perSample;

        const auto length = 1 + std::uniform_int_distribution<int> (0, 512) (random);
        std::vector<Event> events ((size_t) length, Event::none);
        std::vector<std::pair<VoicePool::PlaybackVoice, VoicePool::Source>> starts ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const auto draw = std::uniform_int_distribution<int> (0, 99) (random);
            // Draws 0 .. 7 start a voice (8 %), draw 8 resets (1 %), and anything else does
            // nothing.
            events[(size_t) i] = draw < 8 ? Event::start : (draw == 8 ? Event::reset : Event::none);
            // A voice is drawn for every sample, even where no start uses it, so each sample costs
            // the generator the same number of draws.
            starts[(size_t) i] = randomVoice (random, material);
        }

        std::vector<float> expectedLeft ((size_t) length), expectedRight ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            if (events[(size_t) i] == Event::start)
                perSample.start (starts[(size_t) i].first, starts[(size_t) i].second);
            else if (events[(size_t) i] == Event::reset)
                perSample.reset();
            perSample.renderSample (expectedLeft[(size_t) i], expectedRight[(size_t) i]);
        }

        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        // The output pointers given here are where moveTo and finishStretch write the samples they
        // catch up on.
        lazy.beginStretch (left.data(), right.data());
        for (int i = 0; i < length; ++i)
        {
            lazy.moveTo (i);
            if (events[(size_t) i] == Event::start)
                lazy.start (starts[(size_t) i].first, starts[(size_t) i].second);
            else if (events[(size_t) i] == Event::reset)
                lazy.reset();
        }
        // Renders whatever lies between the last moveTo and the end of the stretch.
        lazy.finishStretch (length);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (sameBits (left[(size_t) i], expectedLeft[(size_t) i])) << "seed " << seed << ", sample " << i;
            ASSERT_TRUE (sameBits (right[(size_t) i], expectedRight[(size_t) i])) << "seed " << seed << ", sample " << i;
        }
        expectSamePools (lazy, perSample, seed);
    }
}

// Start order counts from 1: two starts leave startCounter at 3 after a reset. So 32 starts give
// orders 1 .. 32, and order 0 is older than any real start.
TEST (VoicePool, AFullPoolStealsTheOldestVoiceAndTheLowerIndexAmongEquals)
{
    VoicePool pool;
    const auto [voice, source] = plainVoice (100);
    for (int index = 0; index < VoicePool::size; ++index)
        EXPECT_EQ (pool.start (voice, source), index) << "free voices are taken in pool order";

    // Voices 7 and 3 are made equally and maximally old. The steal must pick index 3.
    pool.voices[7].startOrder = 0;
    pool.voices[3].startOrder = 0;
    EXPECT_EQ (pool.start (voice, source), 3) << "the oldest, the lower index among equals";
    // The stolen voice takes the next order, which follows the 32 orders already handed out.
    EXPECT_EQ (pool.voices[3].startOrder, VoicePool::size + 1);

    // Voice 20 becomes free while voice 7 is still the oldest. A free voice must win over a steal.
    pool.voices[20].active = false;
    EXPECT_EQ (pool.start (voice, source), 20) << "a free voice before any steal";
}

// Voice 10 holds a 16-frame sample and the rest hold 100000-frame samples, so after 32 rendered
// samples only voice 10 has ended.
TEST (VoicePool, AVoiceThatPlayedToItsEndIsTakenBeforeAnyIsStolen)
{
    VoicePool pool;
    const auto [longVoice, longSource] = plainVoice (100000);
    const auto [shortVoice, shortSource] = plainVoice (16);
    for (int index = 0; index < VoicePool::size; ++index)
        pool.start (index == 10 ? shortVoice : longVoice, index == 10 ? shortSource : longSource);
    // Starts into an empty pool take consecutive orders in index order.
    const auto firstOrder = pool.voices[0].startOrder;
    for (int index = 1; index < VoicePool::size; ++index)
        EXPECT_EQ (pool.voices[(size_t) index].startOrder, firstOrder + index);

    // Rendered past the short voice's length: it ends, and its place is the next start's.
    std::vector<float> left (32), right (32);
    pool.process (left.data(), right.data(), 32);
    EXPECT_FALSE (pool.voices[10].active);
    EXPECT_EQ (pool.start (longVoice, longSource), 10);
    // Orders firstOrder .. firstOrder + 31 are taken, so the reused voice gets firstOrder + 32.
    EXPECT_EQ (pool.voices[10].startOrder, firstOrder + 32);

    // Full again: the oldest is cut and starts from the beginning.
    EXPECT_EQ (pool.start (longVoice, longSource), 0);
    EXPECT_EQ (pool.voices[0].startOrder, firstOrder + 33);
    EXPECT_EQ (pool.voices[0].position, 0);
    EXPECT_EQ (pool.start (longVoice, longSource), 1);
}

TEST (VoicePool, ResetRestsEveryVoiceAndKeepsTheStartCounter)
{
    VoicePool pool;
    auto [voice, source] = plainVoice (10);
    // Non-default position and gain give reset something to clear.
    voice.position = 4;
    voice.gain = -0.5f;
    pool.start (voice, source);
    pool.start (voice, source);

    pool.reset();
    for (const auto& rested : pool.voices)
    {
        EXPECT_FALSE (rested.active);
        EXPECT_EQ (rested.position, 0);
        EXPECT_EQ (rested.length, 0);
        EXPECT_EQ (rested.gain, 1.0f);
        EXPECT_EQ (rested.startOrder, 0);
    }
    // Reset clears each voice but not the counter, which stays at 3 after starts numbered 1 and 2.
    EXPECT_EQ (pool.startCounter, 3);
}
