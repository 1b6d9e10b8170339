#include "engine/VoicePool.h"

#include <algorithm>

namespace
{
    // With up to 64 sample streams in use and short blocks, the hardware prefetcher has little time to lock
    // on: a rendered voice asks for the start of its next stretch (a prefetch never faults, so the
    // addresses may lie past the end).
    constexpr int prefetchFrames = 64;
    constexpr int framesPerCacheLine = 16;

    void prefetchStretch (const float* left, const float* right, int numSamples) noexcept
    {
        for (int frame = numSamples; frame < numSamples + prefetchFrames; frame += framesPerCacheLine)
        {
            __builtin_prefetch (left + frame);
            __builtin_prefetch (right + frame);
        }
    }

    // Voices that sound through a whole stretch, added to the output together: every output sample still
    // receives them one after another in pool order, but the sum is loaded and stored once per group.
    constexpr int maxGroupSize = 4;

    struct VoiceGroup
    {
        const float* left[maxGroupSize] {};
        const float* right[maxGroupSize] {};
        float gain[maxGroupSize] {};
        int size = 0;
    };

    template <int groupSize>
    void addGroupChannel (const float* const* sources, const float* gains, float* out, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto sum = out[i];
            for (int voice = 0; voice < groupSize; ++voice)
                sum += gains[voice] * sources[voice][i];
            out[i] = sum;
        }
    }

    template <int groupSize>
    void addGroup (const VoiceGroup& group, float* left, float* right, int numSamples) noexcept
    {
        addGroupChannel<groupSize> (group.left, group.gain, left, numSamples);
        addGroupChannel<groupSize> (group.right, group.gain, right, numSamples);
    }

    void addAndEmpty (VoiceGroup& group, float* left, float* right, int numSamples) noexcept
    {
        switch (group.size)
        {
            case 1: addGroup<1> (group, left, right, numSamples); break;
            case 2: addGroup<2> (group, left, right, numSamples); break;
            case 3: addGroup<3> (group, left, right, numSamples); break;
            case 4: addGroup<4> (group, left, right, numSamples); break;
            default: break;
        }
        group.size = 0;
    }
}

void VoicePool::reset() noexcept
{
    renderPendingStretch();
    for (auto& voice : voices)
        voice = PlaybackVoice {};
}

int VoicePool::start (PlaybackVoice voice, const Source& source) noexcept
{
    renderPendingStretch();

    auto chosen = 0;
    auto foundFree = false;
    for (int index = 0; index < size; ++index)
    {
        if (! voices[(size_t) index].active)
        {
            chosen = index;
            foundFree = true;
            break;
        }
    }

    if (! foundFree)
        for (int index = 1; index < size; ++index)
            if (voices[(size_t) index].startOrder < voices[(size_t) chosen].startOrder)
                chosen = index;

    voice.active = true;
    voice.startOrder = startCounter++;
    voices[(size_t) chosen] = voice;
    sources[(size_t) chosen] = source;
    return chosen;
}

void VoicePool::setSource (int index, const Source& source) noexcept
{
    renderPendingStretch();
    sources[(size_t) index] = source;
}

//==============================================================================
void VoicePool::renderSample (float& left, float& right) noexcept
{
    left = 0.0f;
    right = 0.0f;

    for (int index = 0; index < size; ++index)
    {
        auto& voice = voices[(size_t) index];
        if (! voice.active)
            continue;

        if (voice.position >= voice.length)
        {
            voice.active = false;
            continue;
        }

        // A slot that lost the sample ends the voice.
        const auto& source = sources[(size_t) index];
        if (! source.found)
        {
            voice.active = false;
            continue;
        }

        const auto frame = voice.position++;
        // No channels, or frames past a shorter replacement sample: silence until the voice's own length.
        if (source.left == nullptr || frame >= source.frames)
            continue;

        left += source.gain * source.left[frame];
        right += source.gain * source.right[frame];
    }
}

void VoicePool::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    VoiceGroup group;
    for (int index = 0; index < size; ++index)
    {
        auto& voice = voices[(size_t) index];
        if (! voice.active)
            continue;

        // A voice that ends, falls silent or has no sample within the stretch goes alone, after the group
        // before it and before any voice after it.
        const auto& source = sources[(size_t) index];
        const auto wholeStretch = source.found && source.left != nullptr && voice.length - voice.position >= numSamples
                                  && source.frames - voice.position >= numSamples;
        if (! wholeStretch)
        {
            addAndEmpty (group, left, right, numSamples);
            renderVoice (voice, source, left, right, numSamples);
            continue;
        }

        group.left[group.size] = source.left + voice.position;
        group.right[group.size] = source.right + voice.position;
        group.gain[group.size] = source.gain;
        prefetchStretch (group.left[group.size], group.right[group.size], numSamples);
        voice.position += numSamples;

        if (++group.size == maxGroupSize)
            addAndEmpty (group, left, right, numSamples);
    }

    addAndEmpty (group, left, right, numSamples);
}

// The stretch form of one voice's steps in renderSample, sample for sample the same.
void VoicePool::renderVoice (PlaybackVoice& voice, const Source& source, float* left, float* right,
                             int numSamples) noexcept
{
    const auto remaining = voice.length - voice.position;
    if (remaining <= 0 || ! source.found)
    {
        voice.active = false;
        return;
    }

    // The voice advances one frame per sample until it reaches its length; the sample after that ends it.
    const auto advance = std::min (numSamples, remaining);
    const auto first = voice.position;
    voice.position += advance;
    if (advance < numSamples)
        voice.active = false;

    if (source.left == nullptr)
        return;

    const auto audible = std::min (first + advance, source.frames) - first;
    const auto gain = source.gain;
    const auto* sourceLeft = source.left + first;
    const auto* sourceRight = source.right + first;
    for (int i = 0; i < audible; ++i)
    {
        left[i] += gain * sourceLeft[i];
        right[i] += gain * sourceRight[i];
    }

    prefetchStretch (sourceLeft, sourceRight, advance);
}

//==============================================================================
void VoicePool::beginStretch (float* left, float* right) noexcept
{
    stretchLeft = left;
    stretchRight = right;
    stretchRendered = 0;
    stretchCursor = 0;
}

void VoicePool::renderPendingStretch() noexcept
{
    if (stretchLeft == nullptr || stretchCursor <= stretchRendered)
        return;

    process (stretchLeft + stretchRendered, stretchRight + stretchRendered, stretchCursor - stretchRendered);
    stretchRendered = stretchCursor;
}

void VoicePool::finishStretch (int numSamples) noexcept
{
    stretchCursor = numSamples;
    renderPendingStretch();
    stretchLeft = nullptr;
    stretchRight = nullptr;
    stretchRendered = 0;
    stretchCursor = 0;
}
