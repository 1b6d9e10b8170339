/*
 * Picks, starts and renders the sample voices a trigger plays, then mixes their wet sum with the
 * dry input. prepareVoiceBlock sets the block fields (column count, round-robin mode, leveling,
 * polarity, timeout) that the other methods read, and re-resolves the sources of playing voices
 * whose snapshot changed. A trigger runs through startTriggerVoices: per unmuted slot,
 * allowedColumnsOfSlot narrows the loaded columns to the slot's velocity range,
 * nearestPlayableColumn maps the velocity onto a column with samples, a column-level gain is
 * applied, pickRoundRobinSample chooses a sample and startVoice hands it to the pool. Round-robin
 * counters, last picks and the random state persist across blocks until resetRoundRobinState or
 * the timeout clears them.
 */
#include "PluginProcessor.h"
#include "engine/RealtimeMath.h"

// Round robin, the voice pool and the output mix. Audio thread only; no lock, no allocation.

static_assert (NewProjectAudioProcessor::playbackSlotCount == NewProjectAudioProcessor::matrixSlotCount);
static_assert (NewProjectAudioProcessor::playbackColumnCount == NewProjectAudioProcessor::matrixVelocityColumns);

namespace
{
    using Processor = NewProjectAudioProcessor;

    // Used in place of a zero random state, because the xorshift step maps zero to zero and would
    // then return zero forever.
    constexpr std::uint32_t zeroStateReplacement = 0x6d2b79f5u;
    // Cap for the trigger counter, so that incrementing it during a long silence cannot overflow
    // int.
    constexpr int samplesSinceLastTriggerLimit = 0x7ffffffe;
    // Quiet time after which round robin resets when rrReset is 2; prepareVoiceBlock converts it
    // to samples.
    constexpr float roundRobinTimeoutSeconds = 0.45f;

    // A column is playable when it lies inside both the block's column count and the set's layers
    // and holds at least one sample.
    bool isPlayableColumn (const Processor::LayerSet& set, int column, int columnCount) noexcept
    {
        return column >= 0 && column < columnCount && column < (int) set.layers.size()
            && ! set.layers[(size_t) column].samples.empty();
    }

    // The matrix row of a pick, for display.
    int rowOfPick (const Processor::VelocityLayer& layer, int pick) noexcept
    {
        // Uses the layer's row table when it has an entry for the pick, clamped to rows 0..4;
        // otherwise the pick itself, capped at 4, so pick 6 with no table shows row 4.
        if ((int) layer.roundRobinRows.size() > pick)
            return juce::jlimit (0, 4, layer.roundRobinRows[(size_t) pick]);
        return std::min (pick, 4);
    }
}

//==============================================================================
void NewProjectAudioProcessor::prepareVoiceBlock (const BlockValues& block) noexcept
{
    // With no playable slot the column count is 0, and findVoiceSource, startTriggerVoices and
    // nearestPlayableColumn then find nothing for the whole block.
    blockColumnCount = block.anySlotPlayable ? playbackColumnCount : 0;
    blockRoundRobinMode = block.rrMode;
    blockLeveling = block.leveling;
    thresholdTimeoutSamples = realtime::sampleCount (roundRobinTimeoutSeconds, currentSampleRate);
    blockPhaseInvert = block.phaseInvert;

    // A playing voice's source stays valid while its slot pins the same snapshot (same address, same
    // publication) and the column count and polarity are unchanged.
    auto& resolved = resolvedVoiceSources;
    // A change of column count or polarity alters every voice's source, so every slot counts as
    // changed.
    const auto allChanged = resolved.columnCount != blockColumnCount || resolved.phaseInvert != blockPhaseInvert;
    std::array<bool, playbackSlotCount> changed {};
    auto anyChanged = false;
    for (size_t slot = 0; slot < changed.size(); ++slot)
    {
        // A slot is changed when its snapshot pointer or its publication number differs from what
        // the voices were last resolved against.
        changed[slot] = allChanged || resolved.sets[slot] != blockLayerSets[slot]
                        || resolved.publications[slot] != blockLayerSetPublications[slot];
        anyChanged = anyChanged || changed[slot];
    }

    // Nothing changed: every voice keeps the Source it was given earlier.
    if (! anyChanged)
        return;

    // Stored so that the next block compares with this one.
    resolved.sets = blockLayerSets;
    resolved.publications = blockLayerSetPublications;
    resolved.columnCount = blockColumnCount;
    resolved.phaseInvert = blockPhaseInvert;

    for (int index = 0; index < VoicePool::size; ++index)
    {
        const auto& voice = voicePool.voices[(size_t) index];
        // The slot is clamped as findVoiceSource clamps it, so an out-of-range slot field still
        // indexes within `changed`.
        if (voice.active && changed[(size_t) juce::jlimit (0, playbackSlotCount - 1, voice.slot)])
            voicePool.setSource (index, findVoiceSource (voice));
    }
}

// Unlike prepareVoiceBlock, this re-resolves every active voice whether or not its slot changed.
void NewProjectAudioProcessor::resolveAllVoiceSources() noexcept
{
    for (int index = 0; index < VoicePool::size; ++index)
        if (voicePool.voices[(size_t) index].active)
            voicePool.setSource (index, findVoiceSource (voicePool.voices[(size_t) index]));
}

// Looks the voice's sample up again in this block's snapshot. It returns a not-found Source, so
// the voice ends at its next frame, when the slot has no set, the block has no columns, or the
// clamped column has no samples. Column and sample index are clamped, so a replacement set with
// fewer entries still yields a sample: velocityColumn 7 with 4 columns reads column 3.
NewProjectAudioProcessor::VoiceSource NewProjectAudioProcessor::findVoiceSource (const PlaybackVoice& voice) const noexcept
{
    VoiceSource source;

    const auto columnCount = blockColumnCount;
    const auto* set = blockLayerSets[(size_t) juce::jlimit (0, playbackSlotCount - 1, voice.slot)];
    const auto column = std::max (0, std::min (voice.velocityColumn, columnCount - 1));
    if (set == nullptr || columnCount < 1 || column >= (int) set->layers.size()
        || set->layers[(size_t) column].samples.empty())
        return source;

    const auto& samples = set->layers[(size_t) column].samples;
    const auto& sample = samples[(size_t) juce::jlimit (0, (int) samples.size() - 1, voice.sampleIndex)];
    const auto channels = sample.audio.getNumChannels();

    // frames comes from the sample found now, which may be shorter than the length the voice
    // started with.
    source.found = true;
    source.frames = sample.audio.getNumSamples();
    // "phaseInvert" flips the samples, not the dry signal.
    source.gain = sample.invertPolarity != blockPhaseInvert ? -voice.gain : voice.gain;
    if (channels > 0)
    {
        source.left = sample.audio.getReadPointer (0);
        // A mono sample reads its one channel for both sides.
        source.right = channels > 1 ? sample.audio.getReadPointer (1) : source.left;
    }
    return source;
}

//==============================================================================
void NewProjectAudioProcessor::resetVoices()
{
    // The pool's start counter is not reset, so start order keeps increasing.
    voicePool.reset();
}

void NewProjectAudioProcessor::resetRoundRobinState()
{
    // Counters restart at 0, so cycle mode begins again at the first sample; -1 marks no last
    // pick, so no-repeat mode draws from every sample next.
    for (auto& row : roundRobinCounters)
        row.fill (0);
    for (auto& row : lastRoundRobinPicks)
        row.fill (-1);
}

void NewProjectAudioProcessor::seedRoundRobinRandom (std::uint32_t seed)
{
    // A seed of 0 is accepted, because drawRoundRobinRandom replaces a zero state before stepping.
    roundRobinRandomState = seed;
}

void NewProjectAudioProcessor::restartThresholdTimeout()
{
    samplesSinceLastTrigger = 0;
}

void NewProjectAudioProcessor::advanceRoundRobinTimeout (const BlockValues& block)
{
    // One count per call. The count saturates at the limit instead of overflowing.
    if (samplesSinceLastTrigger < samplesSinceLastTriggerLimit)
        ++samplesSinceLastTrigger;

    // In rrReset mode 2, once thresholdTimeoutSamples calls pass without a voice start (startVoice
    // and restartThresholdTimeout zero the count), the round-robin state is cleared and counting
    // starts over.
    if (block.rrReset == 2 && samplesSinceLastTrigger >= thresholdTimeoutSamples)
    {
        resetRoundRobinState();
        samplesSinceLastTrigger = 0;
    }
}

//==============================================================================
NewProjectAudioProcessor::AllowedColumns NewProjectAudioProcessor::allowedColumnsOfSlot (const LayerSet& set,
                                                                                        int slot) const noexcept
{
    // Maps the slot's velocity range onto the span of loaded columns. With columns 1..4 loaded out
    // of 6, lo is 1 and count is 4; a range of 0.25..1.0 gives lowIndex 1 and highCount 4, so
    // columns 2..4 are allowed.
    const auto columnCount = blockColumnCount;

    // Loaded span: from the lowest to the highest column that has samples.
    int first = -1, last = -1;
    const auto scanEnd = std::min ((int) set.layers.size(), columnCount);
    for (int column = 0; column < scanEnd; ++column)
    {
        if (set.layers[(size_t) column].samples.empty())
            continue;
        if (first < 0)
            first = column;
        last = column;
    }

    // When no column is loaded, the span is every column of the block.
    auto lo = first < 0 ? 0 : first;
    const auto hi = first < 0 ? columnCount : last + 1;
    lo = std::min (lo, columnCount - 1);
    const auto hiClamped = hi <= lo ? lo + 1 : std::min (hi, columnCount);
    const auto count = std::max (1, hiClamped - lo);

    // The slot's velocity range as fractions of that span.
    const auto rangeStart = juce::jlimit (0.0f, 1.0f, slotVelocityRangeStart[slot].load (std::memory_order_relaxed));
    const auto rangeEnd = juce::jlimit (0.0f, 1.0f, slotVelocityRangeEnd[slot].load (std::memory_order_relaxed));

    const auto lowIndex = juce::jlimit (0, count - 1, realtime::roundHalfEven (rangeStart * (float) count));
    // highCount is how many columns from lo the range reaches, kept above lowIndex so the result
    // is never empty. With start and end both 0.5 over 4 columns, lowIndex is 2 and highCount is
    // raised from 2 to 3, which allows only column lo+2.
    auto highCount = std::min (count, realtime::roundHalfEven (rangeEnd * (float) count));
    if (highCount <= lowIndex)
        highCount = lowIndex + 1;

    return { lo + lowIndex, lo + highCount - 1 };
}

// Returns -1 when the block has no columns or no allowed column has samples. A target at or below
// the range scans up from the first allowed column, and one at or above it scans down from the
// last. An inner target searches outward, so with allowed 1..5, target 3 and samples only in
// columns 2 and 4, column 2 is chosen.
int NewProjectAudioProcessor::nearestPlayableColumn (const LayerSet& set, int target,
                                                     AllowedColumns allowed) const noexcept
{
    const auto columnCount = blockColumnCount;
    if (columnCount < 1)
        return -1;

    // These are clamped copies used for scanning, while the target is compared with the unclamped
    // bounds.
    const auto fA = juce::jlimit (0, columnCount - 1, allowed.first);
    const auto lA = std::max (fA, std::min (allowed.last, columnCount - 1));

    if (target <= allowed.first)
    {
        for (int column = fA; column <= lA; ++column)
            if (isPlayableColumn (set, column, columnCount))
                return column;
        return -1;
    }

    if (target >= allowed.last)
    {
        for (int column = lA; column >= fA; --column)
            if (isPlayableColumn (set, column, columnCount))
                return column;
        return -1;
    }

    if (isPlayableColumn (set, target, columnCount))
        return target;

    // Outward from the target; at equal distance the lower column wins.
    for (int distance = 1; distance < columnCount; ++distance)
    {
        const auto below = target - distance;
        const auto above = target + distance;

        // Stops once both directions have left the allowed range.
        if (below < fA && above > lA)
            break;
        if (below >= fA && isPlayableColumn (set, below, columnCount))
            return below;
        if (above <= lA && isPlayableColumn (set, above, columnCount))
            return above;
    }

    return -1;
}

// Xorshift step with shifts 13, 17 and 5. The state must stay nonzero for the sequence to
// continue.
std::uint32_t NewProjectAudioProcessor::drawRoundRobinRandom() noexcept
{
    auto x = roundRobinRandomState;
    if (x == 0)
        x = zeroStateReplacement;

    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    roundRobinRandomState = x;
    return x;
}

int NewProjectAudioProcessor::pickRoundRobinSample (int slot, int column, int sampleCount) noexcept
{
    // Counters and last picks are kept per slot and column, so each column follows its own cycle.
    auto& counter = roundRobinCounters[(size_t) slot][(size_t) column];
    auto& lastPick = lastRoundRobinPicks[(size_t) slot][(size_t) column];
    const auto n = (std::uint32_t) sampleCount;

    // Maps a 32-bit draw onto 0..range-1 by taking the high 32 bits of range × draw, without a
    // division; for example, range 3 and a draw of 2^31 gives 1.
    const auto randomIndex = [this] (std::uint32_t range) {
        return (int) (((std::uint64_t) range * (std::uint64_t) drawRoundRobinRandom()) >> 32);
    };

    int pick = 0;

    // Mode 0 cycles, mode 1 picks at random, and any other mode picks at random without repeating;
    // with one sample, that last case leaves the pick at 0.
    if (blockRoundRobinMode == 0)
    {
        // Cycle: the counter wraps at 2^32.
        const auto count = (std::uint32_t) counter;
        // The counter is taken modulo the current sample count, so a column whose sample count
        // changed continues from the same counter; counter 7 with 3 samples plays sample 1.
        pick = (int) (count % n);
        counter = (int) (count + 1u);
    }
    else if (blockRoundRobinMode == 1)
    {
        pick = n == 1 ? 0 : randomIndex (n);
    }
    else if (n > 1)
    {
        // Random No-Repeat: draw among the others and skip over the last pick.
        if (lastPick < 0 || lastPick >= sampleCount)
        {
            // With no valid last pick (first trigger, after a reset, or a sample count that shrank
            // past it), every sample can be drawn.
            pick = randomIndex (n);
        }
        else
        {
            // r covers n-1 values, and values at or past the last pick shift up by one, so the
            // last pick is never repeated and each other sample is equally likely; for example, n
            // 4, last 1 and r 1 picks 2. With two samples, the other one is taken without a draw.
            const auto r = n == 2 ? 0 : randomIndex (n - 1);
            pick = r < lastPick ? r : r + 1;
        }
    }

    // The pick is recorded in every mode, so after a switch to no-repeat the sample picked just
    // before the switch is still avoided.
    lastPick = pick;
    return pick;
}

NewProjectAudioProcessor::TriggerVoiceStart NewProjectAudioProcessor::startTriggerVoices (float velocityPosition,
                                                                                         float voiceGain)
{
    // At most one voice starts per slot, in slot order. result describes the first voice that
    // started, and started stays false if none did.
    TriggerVoiceStart result;
    const auto columnCount = blockColumnCount;
    if (columnCount < 1)
        return result;

    for (int slot = 0; slot < playbackSlotCount; ++slot)
    {
        const auto* set = blockLayerSets[(size_t) slot];
        if (slotMuted[slot].load (std::memory_order_relaxed) || set == nullptr || set->layers.empty())
            continue;

        const auto allowed = allowedColumnsOfSlot (*set, slot);
        // velocityPosition spreads over the allowed columns: allowed 2..5 at 0.5 gives 3.5, which
        // rounds half to even to 4.
        const auto position = (float) allowed.first + (float) (allowed.last - allowed.first) * velocityPosition;
        const auto target = juce::jlimit (allowed.first, allowed.last, realtime::roundHalfEven (position));

        const auto column = nearestPlayableColumn (*set, target, allowed);
        if (column < 0)
            continue;

        // Column level: follow the velocity across the columns' levels, or bring every column to the
        // loudest column's peak.
        auto gain = voiceGain;
        const auto& levels = set->columnLevels;
        const auto& peaks = set->columnPeaks;

        // The gain is multiplied by the level interpolated at the velocity's position over the
        // chosen column's level, limited to 0.35..2.5. Position 1.5 between levels 0.2 and 0.4
        // gives 0.3, and a chosen column at 0.6 then halves the gain.
        if (blockLeveling > 0.001f && levels.size() == (size_t) playbackColumnCount && levels[(size_t) column] > 0.0001f)
        {
            const auto i0 = juce::jlimit (0, columnCount - 1, (int) std::floor (position));
            const auto i1 = std::min (i0 + 1, columnCount - 1);
            const auto fraction = juce::jlimit (0.0f, 1.0f, position - (float) i0);
            const auto level = levels[(size_t) i0] + (levels[(size_t) i1] - levels[(size_t) i0]) * fraction;
            gain *= juce::jlimit (0.35f, 2.5f, level / levels[(size_t) column]);
        }
        else if (blockLeveling <= 0.001f && peaks.size() == (size_t) columnCount && peaks[(size_t) column] > 0.0001f)
        {
            // Without leveling, the gain is multiplied by the reciprocal of the column's peak,
            // limited to 0.5..16; a peak of 0.25 gives ×4.
            gain *= juce::jlimit (0.5f, 16.0f, 1.0f / peaks[(size_t) column]);
        }

        const auto& layer = set->layers[(size_t) column];
        const auto sampleCount = (int) layer.samples.size();
        if (sampleCount == 0)
            continue;

        // The pick is drawn before startVoice runs, so a pick whose sample has no frames still
        // advances the round robin.
        const auto pick = pickRoundRobinSample (slot, column, sampleCount);
        const auto row = rowOfPick (layer, pick);

        if (startVoice (slot, set, column, pick, gain) && ! result.started)
            result = { true, column, row, gain };
    }

    return result;
}

bool NewProjectAudioProcessor::startVoice (int slot, const LayerSet* snapshot, int velocityColumn, int sampleIndex,
                                           float gain)
{
    const auto columnCount = blockColumnCount;
    // Returns false without touching the pool when the snapshot, column or sample is missing or
    // the sample has no frames.
    if (snapshot == nullptr || columnCount < 1)
        return false;

    const auto column = std::min (velocityColumn, columnCount - 1);
    if (column < 0 || column >= (int) snapshot->layers.size())
        return false;

    const auto& layer = snapshot->layers[(size_t) column];
    const auto sampleCount = (int) layer.samples.size();
    if (sampleCount == 0)
        return false;

    const auto index = juce::jlimit (0, sampleCount - 1, sampleIndex);
    const auto& sample = layer.samples[(size_t) index];
    const auto frames = sample.audio.getNumSamples();
    if (frames <= 0)
        return false;

    const auto row = rowOfPick (layer, index);

    PlaybackVoice voice;
    voice.slot = juce::jlimit (0, playbackSlotCount - 1, slot);
    // The start offset is clamped into the audio, so the voice has at least one frame to play.
    voice.position = juce::jlimit (0, frames - 1, sample.startOffset);
    voice.length = frames;
    voice.gain = gain;
    voice.velocityColumn = column;
    voice.sampleIndex = index;
    voice.roundRobinRow = row;
    // The pool places the voice in a free slot or in the oldest one, with its source resolved in
    // this block's snapshot.
    voicePool.start (voice, findVoiceSource (voice));

    recordVoiceStartDisplay (voice.slot, column, row);
    // Each started voice restarts the round-robin timeout.
    samplesSinceLastTrigger = 0;
    return true;
}

//==============================================================================
NewProjectAudioProcessor::StereoSample NewProjectAudioProcessor::renderVoices (const BlockValues&)
{
    StereoSample wet;
    // Per-sample form: the block values are not read here.
    voicePool.renderSample (wet.left, wet.right);
    return wet;
}

NewProjectAudioProcessor::StereoSample NewProjectAudioProcessor::mixOutputSample (const BlockValues& block,
                                                                                  StereoSample wet,
                                                                                  StereoSample dry)
{
    // At "mix" 0 the delayed dry input passes unchanged, without the output gain.
    if (! (block.mix > 0.0f))
        return dry;

    // At "mix" 1 the dry signal is absent: it is left out rather than multiplied by 0, so a NaN or infinite
    // input sample cannot reach a fully wet output.
    const auto dryGain = 1.0f - block.mix;
    if (dryGain == 0.0f)
        return { wet.left * block.mix * block.outputGain, wet.right * block.mix * block.outputGain };

    // At mix 0.25 the result is a quarter wet plus three quarters dry, then multiplied by the
    // output gain.
    return { (wet.left * block.mix + dry.left * dryGain) * block.outputGain,
             (wet.right * block.mix + dry.right * dryGain) * block.outputGain };
}

void NewProjectAudioProcessor::mixOutputChunk (const BlockValues& block, const float* wet, const float* dry, float* out,
                                               int length) noexcept
{
    // mixOutputSample's cases, each as one loop over the chunk (the same floats, sample for sample).
    if (! (block.mix > 0.0f))
    {
        // The dry signal is copied as is, without the output gain, as in mixOutputSample; a length
        // of 0 writes nothing.
        std::copy (dry, dry + length, out);
        return;
    }

    const auto mix = block.mix;
    const auto outputGain = block.outputGain;
    const auto dryGain = 1.0f - mix;
    if (dryGain == 0.0f)
    {
        for (int k = 0; k < length; ++k)
            out[k] = wet[k] * mix * outputGain;
        return;
    }

    for (int k = 0; k < length; ++k)
        out[k] = (wet[k] * mix + dry[k] * dryGain) * outputGain;
}
